// The imaging kit's working picture for raster output: a page taken from its
// BMP image, reduced to gray or a palette, turned, resampled, then handed to
// one of the encoders.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace morvenda::imaging {

class DibImage;

using RgbColor = std::array<uint8_t, 3>;

// Rows run top to bottom without padding. A 24-bit picture keeps red, green,
// blue per pixel; a picture of 1, 4 or 8 bits keeps one palette index per
// pixel (one byte each, whatever the depth) and a palette of 2, 16 or 256
// entries.
class RasterImage {
 public:
  // No picture may hold more bytes than this: every encoder's sizes and every
  // loop bound then fit comfortably in 64-bit arithmetic.
  static constexpr int64_t kMaxPixelBytes = 0x7FFFFFFF;

  // Copies a loaded 24-bit BMP picture, resolution included. False (picture
  // unchanged) when the source is not valid.
  bool CreateFromDib(const DibImage& dib);
  // Builds a picture from pixels in this class's own layout; for tests and
  // encoders' callers. False when the sizes disagree or are out of range.
  bool CreateFromPixels(int width, int height, int bitsPerPixel, std::vector<uint8_t> pixels,
                        std::vector<RgbColor> palette = {});

  bool IsValid() const { return width_ > 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // 1, 4, 8 (palette indices) or 24 (colour).
  int BitsPerPixel() const { return bitsPerPixel_; }
  int BytesPerPixel() const { return bitsPerPixel_ == 24 ? 3 : 1; }
  size_t RowBytes() const { return static_cast<size_t>(width_) * BytesPerPixel(); }
  const uint8_t* Row(int y) const { return pixels_.data() + RowBytes() * static_cast<size_t>(y); }
  const std::vector<uint8_t>& Pixels() const { return pixels_; }
  const std::vector<RgbColor>& Palette() const { return palette_; }
  // An 8-bit picture whose palette is the ramp 0..255 of gray levels, so an
  // index is its own gray level.
  bool IsGrayRamp() const;
  // Colour of pixel (x, y), y from the top.
  RgbColor ColorAt(int x, int y) const;

  void SetXDpi(int dpi) { xDpi_ = dpi; }
  void SetYDpi(int dpi) { yDpi_ = dpi; }
  int XDpi() const { return xDpi_; }
  int YDpi() const { return yDpi_; }

  // Becomes 8-bit gray, level (77 R + 150 G + 29 B) >> 8.
  void GrayScale();
  // Maps every pixel to the nearest (RGB distance) of the first colours
  // entries of palette, stored at bits (1, 4 or 8) per pixel. A null palette
  // means the standard one of that depth: black and white for 1 bit, a gray
  // ramp otherwise. False (picture unchanged) for a bad depth or count.
  bool DecreaseBpp(int bits, const RgbColor* palette, int colors);

  // Quarter turns; width and height change places.
  void RotateRight();
  void RotateLeft();
  // Turns clockwise by degrees about the centre onto the smallest canvas that
  // holds the turned picture; uncovered corners are white (the nearest palette
  // colour to white). False (unchanged) for a non-finite angle or a canvas
  // beyond the size limit.
  bool Rotate(double degrees);
  // Nearest pixel: new (x, y) takes old (x * oldWidth / width, y * oldHeight
  // / height). The same size changes nothing. False (unchanged) for a size
  // that is not positive or beyond the size limit.
  bool Resample(int width, int height);

 private:
  // Index of the palette colour nearest to c.
  uint8_t NearestIndex(const RgbColor& c) const;
  // RotateRight (clockwise) or RotateLeft.
  void TurnQuarter(bool clockwise);

  int width_ = 0;
  int height_ = 0;
  int bitsPerPixel_ = 24;
  std::vector<uint8_t> pixels_;
  std::vector<RgbColor> palette_;
  int xDpi_ = 96;
  int yDpi_ = 96;
};

// Bytes of a picture of this size and depth, or -1 when it passes the limit.
int64_t PixelBytesFor(int64_t width, int64_t height, int bytesPerPixel);

}  // namespace morvenda::imaging
