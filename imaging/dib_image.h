// The imaging kit's picture: a device-independent bitmap built from a BMP
// image in memory or on disk, which the page writers turn and draw.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/metafile_device.h"

namespace morvenda::imaging {

// Resolution in dots per inch as a BMP header stores it: pixels per metre,
// rounded to the nearest integer (72 dpi gives 2835).
int32_t PixelsPerMetre(int dpi);

// A bottom-up, uncompressed 24-bit picture: a 40-byte information header of
// its own and rows at the 4-byte stride. Other layouts are refused.
class DibImage {
 public:
  static constexpr size_t kInfoHeaderSize = 40;
  static constexpr size_t kFileHeaderSize = 14;
  // Every size and offset of a BMP file and of the metafile records that carry
  // one is at most 32 bits; a picture stays below 2 GiB so all of them fit.
  static constexpr int64_t kMaxBitsBytes = 0x7FFFFFFF;

  // From an information header followed by the rows (a BMP image without its
  // file header), size bytes in all. The header is copied; the rows are
  // borrowed, so they must outlive the image or its next turn.
  bool CreateFromDib(const uint8_t* dib, size_t size);
  // From a BMP file; the rows are read into memory the image owns.
  bool LoadBmpFile(const std::string& path);

  bool IsValid() const { return bits_ != nullptr; }

  // Turns the picture clockwise by degrees about its centre onto the smallest
  // canvas that holds it; the uncovered corners are white. Quarter turns are
  // exact. False (picture unchanged) when the angle is not finite or the
  // turned picture would be too large.
  bool RotateFree(double degrees);

  void SetXResolution(int dpi);
  void SetYResolution(int dpi);
  int32_t XPixelsPerMetre() const;
  int32_t YPixelsPerMetre() const;

  int Width() const { return width_; }
  int Height() const { return height_; }
  size_t RowStride() const { return stride_; }

  // Red, green and blue of pixel (x, y), y counted from the top.
  void ReadPixel(int x, int y, uint8_t rgb[3]) const;

  // The header and rows as StretchDIBits takes them.
  DibView View() const;

  // Stretches the whole picture into the rectangle, with the stretch mode
  // that keeps colours intact.
  void Draw(MetafileDevice& device, int x, int y, int width, int height) const;

 private:
  // Checks an information header and everything after it (available bytes);
  // on success takes its width, height and stride, and gives the offset of the
  // rows from the header and their byte count.
  bool AdoptHeader(const uint8_t* header, uint64_t available, uint64_t& rowsOffset,
                   uint64_t& rowsBytes);

  std::array<uint8_t, kInfoHeaderSize> header_{};
  const uint8_t* bits_ = nullptr;  // the rows, borrowed or in ownedBits_
  size_t bitsSize_ = 0;
  std::vector<uint8_t> ownedBits_;
  int width_ = 0;
  int height_ = 0;
  size_t stride_ = 0;
};

}  // namespace morvenda::imaging
