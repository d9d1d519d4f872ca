// Patterns that a pattern colour names. Only the abstract interface lives
// here for now; the tiling and shading patterns and their factory come with
// the pattern objects.
#pragma once

#include <memory>

namespace morvenda::content {

// A pattern as the graphics state holds it: type 1 tiling, 2 shading.
class Pattern {
 public:
  virtual ~Pattern() = default;

  // A new, independent deep copy.
  virtual std::unique_ptr<Pattern> Clone() const = 0;

  int PatternType() const { return patternType_; }

 protected:
  explicit Pattern(int patternType) : patternType_(patternType) {}
  Pattern(const Pattern&) = default;
  Pattern& operator=(const Pattern&) = default;

 private:
  int patternType_;
};

}  // namespace morvenda::content
