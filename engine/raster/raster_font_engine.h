// The raster device's font engine: loads font files through FreeType, keeps
// the most recently used font files and sized fonts for the whole document,
// and their glyph bitmaps in one cache within a memory budget.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/raster/glyph_cache.h"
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
  // Font files kept loaded after their last sized font is gone, so that a
  // font met again on a later page is neither written out nor parsed anew.
  // Bounded by count and by the bytes of their programs on disk (FreeType
  // keeps about that much of a face in memory).
  static constexpr int kKeptFontFiles = 32;
  static constexpr int64_t kKeptFontFileBytes = int64_t{8} << 20;

  // With enable clear no loader is made and every load fails.
  RasterFontEngine(bool enable, bool antiAliasGlyphs);
  ~RasterFontEngine();
  RasterFontEngine(const RasterFontEngine&) = delete;
  RasterFontEngine& operator=(const RasterFontEngine&) = delete;

  // The file of the first cached sized font whose key names the same
  // program, else the first kept file that does; null when none.
  RasterFontFile* FindFontFile(const FontFileKey& key) const;
  // Keeps file loaded (one reference) as the most recently used kept file;
  // the least recently used ones are let go beyond the bounds above.
  void KeepFontFile(RasterFontFile* file);
  int KeptFontFileCount() const { return static_cast<int>(kept_.size()); }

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

  // The glyph bitmaps of all sized fonts.
  const GlyphCache& Glyphs() const { return glyphs_; }
  void SetGlyphCacheBudget(int64_t budget) { glyphs_.SetBudget(budget); }

 private:
  // Declared first so that it goes last: the fonts hold entries in it.
  GlyphCache glyphs_;
  RasterFont* fonts_[kSizedFonts] = {};
  struct KeptFile {
    RasterFontFile* file;  // holds one reference
    int64_t bytes;         // the program's size on disk
  };
  std::vector<KeptFile> kept_;  // most recently used first
  int64_t keptBytes_ = 0;
  FreeTypeFontLoader* loader_ = nullptr;
};

}  // namespace morvenda::raster
