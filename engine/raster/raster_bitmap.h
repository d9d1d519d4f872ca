// The renderer's pixel store: rows held inside one heap block that starts with
// a complete BMP file and information header, so a finished page leaves as an
// in-memory BMP image without being copied.
#pragma once

#include <cassert>
#include <cstdint>

namespace morvenda::raster {

// Pixel layout of a bitmap. The values are stored as ints by callers.
enum class BitmapMode : int32_t {
  Bilevel = 0,  // 1 bit, most significant bit first, a set bit is white
  Gray8 = 1,    // one gray byte
  Rgb24 = 2,    // red, green, blue
  Bgr24 = 3,    // blue, green, red
};

// Colour bytes a pixel of the mode carries between the renderer's parts:
// one gray byte, or red, green, blue.
inline int ColorComponentCount(BitmapMode mode) {
  return (mode == BitmapMode::Rgb24 || mode == BitmapMode::Bgr24) ? 3 : 1;
}

// Pixel x of a row in the mode: one gray byte (a Bilevel bit gives 0 or
// 255) or red, green, blue, whatever the memory order.
inline void ReadRowPixel(const uint8_t* row, BitmapMode mode, int x, uint8_t* out) {
  switch (mode) {
    case BitmapMode::Bilevel:
      out[0] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      break;
    case BitmapMode::Gray8:
      out[0] = row[x];
      break;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24: {
      const uint8_t* pixel = row + 3 * static_cast<intptr_t>(x);
      const bool bgr = mode == BitmapMode::Bgr24;
      out[0] = pixel[bgr ? 2 : 0];
      out[1] = pixel[1];
      out[2] = pixel[bgr ? 0 : 2];
      break;
    }
  }
}

// A page, group, mask or glyph bitmap; the rasterizer reads and writes its
// fields directly.
class RasterBitmap {
 public:
  static constexpr int kHeaderSize = 54;      // 14-byte file + 40-byte info header
  static constexpr int kSpareBytes = 102400;  // room after the rows, never exported
  static constexpr int kExportedFlag = 888;   // dibFlag once rows sit at the BMP stride

  // Throws GMemException when the block (headers, rows at the 4-byte stride
  // and the spare bytes) or the alpha plane would pass what a BMP header and
  // the memory helpers can state (INT32_MAX bytes).
  RasterBitmap(int width, int height, int rowPadding, BitmapMode mode, bool withAlpha,
               bool topDown);
  ~RasterBitmap();

  RasterBitmap(const RasterBitmap&) = delete;
  RasterBitmap& operator=(const RasterBitmap&) = delete;

  // One gray byte (Bilevel, Gray8) or red, green, blue; nothing outside.
  void ReadPixel(int x, int y, uint8_t* out) const;

  // The 54 header bytes; the image size uses the stride's magnitude.
  static void WriteFileHeaders(uint8_t* block, int bitsPerPixel, int width, int height, int stride);

  // 54 + height rows at the 4-byte stride; the spare bytes are not counted.
  int GetDibBlockSize() const;

  // The whole BMP image. Spreads the rows to the 4-byte stride once; from then
  // on the pixel accessors no longer address the rows until the bitmap is
  // erased for a new page.
  uint8_t* GetDibBlock();

  bool IsExported() const { return dibFlag == kExportedFlag; }

  // Drawing code calls this before it touches the rows: after GetDibBlock the
  // stride no longer matches the memory layout.
  void AssertDrawable() const { assert(!IsExported()); }

  int dibFlag = 0;
  uint8_t* block = nullptr;  // owned: headers, rows, spare bytes
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes from a picture row to the one below; negative bottom-up
  BitmapMode mode = BitmapMode::Gray8;
  uint8_t* rows = nullptr;   // first byte of the picture's top row
  uint8_t* alpha = nullptr;  // owned or null: width x height, top row first
  // Owned or null (with alpha): a flag per row that any drawing may have
  // touched since the bitmap was last erased, so that finishing the page
  // can step over the rows still as they were erased.
  uint8_t* touchedRows = nullptr;
  // What the last erase left in every untouched pixel: its colour (one gray
  // byte, or red, green, blue) and alpha; -1 before any erase.
  uint8_t erasedColour[3] = {0, 0, 0};
  int erasedAlpha = -1;

  // Marks rows first..last (inside the bitmap) as touched.
  void TouchRows(int first, int last) {
    if (touchedRows == nullptr || first > last) return;
    for (int y = first; y <= last; ++y) touchedRows[y] = 1;
  }

 private:
  // Magnitude of the stride rounded up to 4; 0 when the bitmap has no row bytes.
  int64_t ExportStride() const;
};

}  // namespace morvenda::raster
