#include "engine/raster/raster_bitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/document/memory.h"

namespace morvenda::raster {

namespace {

using document::GMemException;

void PutLe16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

int BitsPerPixel(BitmapMode mode) {
  switch (mode) {
    case BitmapMode::Bilevel:
      return 1;
    case BitmapMode::Gray8:
      return 8;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24:
      return 24;
  }
  return 8;
}

// Row bytes before padding, in 64 bits so that no width can overflow them;
// -1 for a bitmap without pixels in a row.
int64_t RowBytes(int width, BitmapMode mode) {
  if (width <= 0) return -1;
  switch (mode) {
    case BitmapMode::Bilevel:
      return (static_cast<int64_t>(width) + 7) / 8;
    case BitmapMode::Gray8:
      return width;
    case BitmapMode::Rgb24:
    case BitmapMode::Bgr24:
      return 3 * static_cast<int64_t>(width);
  }
  assert(false && "unknown bitmap mode");
  return -1;
}

int64_t RoundUp4(int64_t bytes) { return bytes <= 0 ? 0 : (bytes + 3) / 4 * 4; }

}  // namespace

RasterBitmap::RasterBitmap(int width, int height, int rowPadding, BitmapMode mode, bool withAlpha,
                           bool topDown)
    : width(width), height(height), mode(mode) {
  // Callers always pass a positive padding and height; the guards keep a
  // release build from dividing by zero or sizing a negative block.
  assert(rowPadding > 0);
  assert(height > 0);
  if (rowPadding <= 0) rowPadding = 1;
  const int64_t rowCount = height > 0 ? height : 0;

  int64_t rowStride = RowBytes(width, mode);
  if (rowStride > 0) rowStride = (rowStride + rowPadding - 1) / rowPadding * rowPadding;
  // Every size is formed in 64 bits and refused before anything is allocated:
  // a page too large for a BMP header (or for the memory helpers' int sizes)
  // must fail here rather than yield a short block that drawing runs past.
  if (rowStride > INT32_MAX) throw GMemException();
  const int64_t imageSize = rowCount * RoundUp4(rowStride);
  const int64_t blockSize = kHeaderSize + imageSize + kSpareBytes;
  if (blockSize > INT32_MAX) throw GMemException();
  stride = static_cast<int>(rowStride);

  block = static_cast<uint8_t*>(document::MemAlloc(static_cast<int>(blockSize)));
  rows = block + kHeaderSize;
  WriteFileHeaders(block, BitsPerPixel(mode), width, static_cast<int>(rowCount), stride);
  // A bitmap without row bytes keeps stride -1 and its rows pointer at the
  // pixel data: flipping it would point before the block.
  if (!topDown && stride > 0 && rowCount > 0) {
    rows += static_cast<ptrdiff_t>(rowCount - 1) * stride;
    stride = -stride;
  }

  if (withAlpha && width > 0 && rowCount > 0) {
    try {
      alpha = static_cast<uint8_t*>(document::MemAllocArray(static_cast<int>(rowCount), width));
      touchedRows = static_cast<uint8_t*>(document::MemAlloc(static_cast<int>(rowCount)));
    } catch (...) {
      document::MemFree(alpha);
      document::MemFree(block);
      throw;
    }
    // Until the first erase every row counts as touched.
    std::memset(touchedRows, 1, static_cast<size_t>(rowCount));
  }
}

RasterBitmap::~RasterBitmap() {
  document::MemFree(block);
  document::MemFree(alpha);
  document::MemFree(touchedRows);
}

void RasterBitmap::ReadPixel(int x, int y, uint8_t* out) const {
  if (x < 0 || x >= width || y < 0 || y >= height) return;
  ReadRowPixel(rows + static_cast<ptrdiff_t>(y) * stride, mode, x, out);
}

void RasterBitmap::WriteFileHeaders(uint8_t* block, int bitsPerPixel, int width, int height,
                                    int stride) {
  // The constructor has bounded the image size to INT32_MAX, so the 32-bit
  // fields hold it exactly.
  int64_t magnitude = stride < 0 ? -static_cast<int64_t>(stride) : stride;
  if (width <= 0) magnitude = 0;
  const uint32_t imageSize =
      static_cast<uint32_t>(static_cast<int64_t>(height) * RoundUp4(magnitude));
  std::memset(block, 0, kHeaderSize);
  block[0] = 'B';
  block[1] = 'M';
  PutLe32(block + 2, kHeaderSize + imageSize);
  PutLe32(block + 10, kHeaderSize);
  PutLe32(block + 14, 40);
  PutLe32(block + 18, static_cast<uint32_t>(width));
  PutLe32(block + 22, static_cast<uint32_t>(height));
  PutLe16(block + 26, 1);
  PutLe16(block + 28, static_cast<uint32_t>(bitsPerPixel));
  PutLe32(block + 34, imageSize);
}

int64_t RasterBitmap::ExportStride() const {
  if (width <= 0) return 0;
  return RoundUp4(stride < 0 ? -static_cast<int64_t>(stride) : stride);
}

int RasterBitmap::GetDibBlockSize() const {
  return static_cast<int>(kHeaderSize + static_cast<int64_t>(height) * ExportStride());
}

uint8_t* RasterBitmap::GetDibBlock() {
  if (dibFlag == kExportedFlag) return block;
  const size_t spread = static_cast<size_t>(ExportStride());
  const size_t used = width > 0 ? static_cast<size_t>(stride < 0 ? -stride : stride) : 0;
  if (spread > used && height > 0) {
    uint8_t* pixels = block + kHeaderSize;
    // From the last memory row back to the first: a row's new place never
    // covers a row still waiting to move. The padding is cleared so that no
    // stale heap bytes end up in the exported picture.
    for (size_t i = static_cast<size_t>(height); i-- > 0;) {
      std::memmove(pixels + i * spread, pixels + i * used, used);
      std::memset(pixels + i * spread + used, 0, spread - used);
    }
  }
  dibFlag = kExportedFlag;
  return block;
}

}  // namespace morvenda::raster
