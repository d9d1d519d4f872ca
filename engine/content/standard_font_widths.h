// Glyph-width tables of the 14 standard fonts, built once for the lifetime of
// the engine settings.
#pragma once

namespace morvenda::content {

// The width tables themselves come with the simple fonts; until then Build and
// Free keep the lifecycle the settings rely on and hold no tables.
class StandardFontWidths {
 public:
  static void Build();
  static void Free();
};

}  // namespace morvenda::content
