// Loaded font programs and sized fonts of the raster renderer: the identity
// of a font file, a loaded file shared by reference count, and a font at one
// matrix with its small set-associative cache of glyph bitmaps.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_string.h"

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
// document::MemFree; otherwise data belongs to the font's cache and stays
// valid only until the next fetch from that font.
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

// One cache cell's description. Ranks within a set are always a permutation
// of 0..7, 0 being the most recently used.
struct GlyphCacheTag {
  int code = 0;
  int16_t xFraction = 0;
  int16_t yFraction = 0;
  int rank = 0;
  bool valid = false;
  int xOffset = 0;
  int yOffset = 0;
  int width = 0;
  int height = 0;
};

// A font file at one device matrix and text matrix, with the glyph cache.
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

  // Sizes the cache from the glyph box; run once right after construction.
  void SetUpGlyphCache();

  RasterFontFile* File() const { return file_; }
  const double* DeviceMatrix() const { return deviceMatrix_; }
  const double* TextMatrix() const { return textMatrix_; }
  bool IsAntiAliased() const { return antiAliased_; }
  int GlyphBoxXMin() const { return xMin_; }
  int GlyphBoxYMin() const { return yMin_; }
  int GlyphBoxXMax() const { return xMax_; }
  int GlyphBoxYMax() const { return yMax_; }
  int CellWidth() const { return cellWidth_; }
  int CellHeight() const { return cellHeight_; }
  int64_t CellBytes() const { return cellBytes_; }
  int Sets() const { return sets_; }
  static constexpr int kWays = 8;

  // Cells above this size are not kept: a huge heading would otherwise pin
  // megabytes per sized font, times sixteen fonts. Such glyphs go out uncached.
  static constexpr int64_t kMaxCellBytes = 256 * 1024;

 protected:
  // Takes one reference on file.
  RasterFont(RasterFontFile* file, const double deviceMatrix[4], const double textMatrix[4],
             bool antiAliased);
  void SetGlyphBox(int xMin, int yMin, int xMax, int yMax);

 private:
  RasterFontFile* file_;
  double deviceMatrix_[4];
  double textMatrix_[4];
  bool antiAliased_;
  int xMin_ = 0, yMin_ = 0, xMax_ = 0, yMax_ = 0;
  uint8_t* cacheData_ = nullptr;  // sets x kWays cells of cellBytes_, MemAlloc block
  std::vector<GlyphCacheTag> tags_;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int64_t cellBytes_ = 0;
  int sets_ = 0;  // 0 when the cells would be too large to keep
};

}  // namespace morvenda::raster
