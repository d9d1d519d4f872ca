// Patterns that a pattern colour names: tiling patterns, whose cell is a
// content stream painted over and over, and shading patterns, which wrap a
// shading. Built from the page resources when a pattern colour is selected.
#pragma once

#include <memory>

#include "engine/content/affine_matrix.h"
#include "engine/document/value.h"

namespace morvenda::content {

class Shading;

// A pattern as the graphics state holds it: type 1 tiling, 2 shading.
class Pattern {
 public:
  virtual ~Pattern() = default;

  // A new pattern from a resolved pattern value (a dictionary, or a stream
  // with its dictionary), or null for a wrong kind or an unknown type; the
  // factory itself reports nothing. identity names the pattern's object
  // ({0, 0} when it is direct): a tiling pattern whose cell paints with
  // itself is then recognised even when each look-up gives a new stream.
  static std::unique_ptr<Pattern> CreateFromValue(const document::PdfValue& value,
                                                  document::ObjectRef identity = {});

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

// Pattern type 1: a cell of content repeated at fixed steps.
class TilingPattern : public Pattern {
 public:
  // Null (unreported) unless value is a stream. Wrong or missing entries
  // are reported and replaced by their defaults.
  static std::unique_ptr<TilingPattern> Parse(const document::PdfValue& value);

  ~TilingPattern() override;
  std::unique_ptr<Pattern> Clone() const override;

  int PaintType() const { return paintType_; }  // 1 coloured, 2 uncoloured
  int TilingType() const { return tilingType_; }
  // The cell box: x minimum, y minimum, x maximum, y maximum.
  const double* Box() const { return box_; }
  double XStep() const { return xStep_; }
  double YStep() const { return yStep_; }
  // A dictionary, or Null.
  const document::PdfValue& Resources() const { return resources_; }
  const AffineMatrix& PatternMatrix() const { return matrix_; }
  // The pattern's own stream; its data is the cell's content.
  const document::PdfValue& Content() const { return content_; }
  document::ObjectRef Identity() const { return identity_; }
  void SetIdentity(document::ObjectRef identity) { identity_ = identity; }

 private:
  TilingPattern();
  TilingPattern(const TilingPattern& other);

  int paintType_ = 1;
  int tilingType_ = 1;
  double box_[4] = {0, 0, 1, 1};
  double xStep_ = 1;
  double yStep_ = 1;
  AffineMatrix matrix_;
  // Both share their dictionary and stream with the file's objects.
  document::PdfValue resources_;
  document::PdfValue content_;
  document::ObjectRef identity_{0, 0};
};

// Pattern type 2: a shading painted in pattern space.
class ShadingPattern : public Pattern {
 public:
  // Null unless value is a dictionary with a shading that can be built.
  static std::unique_ptr<ShadingPattern> Parse(const document::PdfValue& value);

  ~ShadingPattern() override;
  std::unique_ptr<Pattern> Clone() const override;

  Shading* GetShading() const { return shading_.get(); }
  const AffineMatrix& PatternMatrix() const { return matrix_; }

 private:
  ShadingPattern(std::unique_ptr<Shading> shading, const AffineMatrix& matrix);

  std::unique_ptr<Shading> shading_;  // never null
  AffineMatrix matrix_;
};

}  // namespace morvenda::content
