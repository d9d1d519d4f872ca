// What FreeType makes of a font program in memory. The library is loaded at
// run time, so the tests that use this need no build dependency on it.
#pragma once

#include <string>
#include <vector>

namespace morvenda::testing {

struct FreeTypeProbe {
  bool libraryFound = false;      // libfreetype.so.6 could be loaded
  bool started = false;           // its entry points were found and it initialised
  bool opened = false;            // the font opened from memory
  std::vector<int> failedGlyphs;  // glyphs that did not load (unscaled, unhinted)
};

// Opens font and loads glyphs 0 to glyphCount - 1.
FreeTypeProbe ProbeWithFreeType(const std::string& font, int glyphCount);

}  // namespace morvenda::testing
