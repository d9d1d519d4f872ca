// The raster device's font engine: loads font files through FreeType and
// keeps the sixteen most recently used sized fonts.
#pragma once

#include <cstdint>

#include "engine/raster/raster_font.h"

namespace morvenda::raster {

class FreeTypeFontLoader;

// Owns the sized fonts (and so, through their references, the font files)
// and the FreeType loader. Every Load operation returns null when there is no
// loader or loading fails; on success the new file owns key, on failure the
// caller deletes it.
class RasterFontEngine {
 public:
  static constexpr int kSizedFonts = 16;

  // With enable clear no loader is made and every load fails.
  RasterFontEngine(bool enable, bool antiAliasGlyphs);
  ~RasterFontEngine();
  RasterFontEngine(const RasterFontEngine&) = delete;
  RasterFontEngine& operator=(const RasterFontEngine&) = delete;

  // The file of the first cached sized font whose key names the same
  // program; a file is found only while one of its sized fonts is listed.
  RasterFontFile* FindFontFile(const FontFileKey& key) const;

  RasterFontFile* LoadNamedGlyphFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                         const char* const* names);
  RasterFontFile* LoadCidCompactFontFile(FontFileKey* key, const char* path, bool deleteOnRelease);
  // map, when given, as for LoadTrueTypeFontFile: CIDs to glyphs.
  RasterFontFile* LoadCidOpenTypeFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                          uint16_t* map = nullptr, int length = 0);
  // map is a MemAlloc block: the file owns it on success, and it is freed
  // here when the load fails.
  RasterFontFile* LoadTrueTypeFontFile(FontFileKey* key, const char* path, bool deleteOnRelease,
                                       uint16_t* map, int length, bool drawGlyphZero = false);

  // The sized font of file for the text matrix (2 by 2) under the device
  // transform (its 2 by 2 part is used), from the list or new. The engine
  // keeps ownership; the pointer stays valid until a later call can evict it.
  RasterFont* GetSizedFont(RasterFontFile* file, const double textMatrix[4],
                           const double transform[4]);

  // Entry i of the most-recently-used list, or null.
  RasterFont* SizedFontAt(int index) const { return fonts_[index]; }
  FreeTypeFontLoader* Loader() const { return loader_; }

 private:
  RasterFont* fonts_[kSizedFonts] = {};
  FreeTypeFontLoader* loader_ = nullptr;
};

}  // namespace morvenda::raster
