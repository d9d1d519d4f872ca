// Loaded font programs and sized fonts of the raster renderer: the identity
// of a font file, a loaded file shared by reference count, and a font at one
// matrix with its glyph bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/document/byte_string.h"
#include "engine/raster/glyph_cache.h"

namespace morvenda::raster {

class RasterFont;
class RasterPath;

// Identity by which a loaded font file is found again.
class FontFileKey {
 public:
  virtual ~FontFileKey();
  // True when both keys name the same font program.
  virtual bool SameFontAs(const FontFileKey& other) const = 0;
};

// One glyph bitmap handed to the rasterizer. The bitmap's left column lies
// xOffset pixels left of the glyph origin and its top row yOffset pixels
// above it; rows run top-down, width bytes each when anti-aliased (coverage
// 0-255), else (width + 7) / 8 bytes with the leftmost pixel in the most
// significant bit. When freeData is set the receiver frees data with
// document::MemFree; otherwise data belongs to the glyph cache and stays
// valid only until the next fetch from any font sharing that cache.
struct RenderedGlyph {
  int xOffset = 0;
  int yOffset = 0;
  int width = 0;
  int height = 0;
  bool antiAliased = false;
  uint8_t* data = nullptr;
  bool freeData = false;
};

// Bytes of one bitmap row in the layout above.
inline int GlyphRowBytes(int width, bool antiAliased) {
  return antiAliased ? width : (width + 7) / 8;
}

// A loaded font program, shared by the sized fonts made from it. It deletes
// itself when the last of them lets go, and removes its file from disk then
// when it was a temporary copy.
class RasterFontFile {
 public:
  RasterFontFile(const RasterFontFile&) = delete;
  RasterFontFile& operator=(const RasterFontFile&) = delete;

  // A new sized font of this file (the caller owns it).
  virtual RasterFont* InstantiateFont(const double deviceMatrix[4], const double textMatrix[4]) = 0;

  void AddRef() { ++refCount_; }
  // Drops one reference; the file deletes itself when the count falls from
  // 1 to 0. A release without a reference changes nothing, so a stray call
  // can never free a file another font still uses.
  void Release();
  int RefCount() const { return refCount_; }

  const FontFileKey& Key() const { return *key_; }
  const document::ByteString& FileName() const { return fileName_; }
  bool DeletesFileOnRelease() const { return deleteOnRelease_; }

 protected:
  // Takes ownership of key.
  RasterFontFile(FontFileKey* key, const char* fileName, bool deleteOnRelease);
  virtual ~RasterFontFile();

 private:
  std::unique_ptr<FontFileKey> key_;
  document::ByteString fileName_;
  bool deleteOnRelease_;
  int refCount_ = 0;
};

// A font file at one device matrix and text matrix. Its glyph bitmaps are
// kept in a GlyphCache: the engine's, shared by all its sized fonts, or a
// private one for a font made on its own.
class RasterFont {
 public:
  virtual ~RasterFont();
  RasterFont(const RasterFont&) = delete;
  RasterFont& operator=(const RasterFont&) = delete;

  // A glyph at quarter-pixel offsets xFraction, yFraction (0-3), from the
  // cache when present. False when the glyph cannot be rendered.
  virtual bool FetchGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph);
  // A new bitmap (freeData set), bypassing the cache.
  virtual bool RenderGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) = 0;
  // The glyph's outline in the space of the text matrix, or null.
  virtual RasterPath* ExtractGlyphOutline(int code) = 0;

  // Sizes the cells from the glyph box; run once right after construction.
  void SetUpGlyphCache();
  // Keeps this font's glyphs in cache from now on (which must outlive the
  // font); what the font kept so far is dropped.
  void ShareGlyphCache(GlyphCache* cache);
  GlyphCache& Cache();
  int64_t CachedGlyphCount() const { return static_cast<int64_t>(glyphs_.size()); }

  RasterFontFile* File() const { return file_; }
  const double* DeviceMatrix() const { return deviceMatrix_; }
  const double* TextMatrix() const { return textMatrix_; }
  bool IsAntiAliased() const { return antiAliased_; }
  int GlyphBoxXMin() const { return xMin_; }
  int GlyphBoxYMin() const { return yMin_; }
  int GlyphBoxXMax() const { return xMax_; }
  int GlyphBoxYMax() const { return yMax_; }
  // The box that holds every glyph, 3 pixels larger each way; tall cells
  // get no sub-pixel variants.
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  // Sub-pixel variants pay off only for small anti-aliased glyphs.
  static constexpr int kMaxSubpixelCellHeight = 50;

 protected:
  // Takes one reference on file.
  RasterFont(RasterFontFile* file, const double deviceMatrix[4], const double textMatrix[4],
             bool antiAliased);
  void SetGlyphBox(int xMin, int yMin, int xMax, int yMax);

 private:
  friend class GlyphCache;
  // Drops the entry from this font's table; the cache frees it.
  void ForgetCachedGlyph(uint64_t key) { glyphs_.erase(key); }
  void DropCachedGlyphs();

  RasterFontFile* file_;
  double deviceMatrix_[4];
  double textMatrix_[4];
  bool antiAliased_;
  int xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  // Entries by code and fractions; the entries belong to the cache.
  std::unordered_map<uint64_t, CachedGlyph*> glyphs_;
  GlyphCache* cache_ = nullptr;
  std::unique_ptr<GlyphCache> ownCache_;  // made on the first fetch when none is shared
};

}  // namespace morvenda::raster
