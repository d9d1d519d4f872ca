// Row helpers the encoders share: packed palette rows, colour rows and the
// bilevel test.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/raster_image.h"

namespace morvenda::imaging {

// Row y's indices packed at bits per pixel (1, 4 or 8), leftmost pixel in the
// high bits, the last byte padded with zero bits.
void PackIndexRow(const RasterImage& image, int y, int bits, uint8_t* out);
// Row y as red, green, blue (palette pictures expanded).
void ColorRow(const RasterImage& image, int y, uint8_t* out);
// Row y as gray levels: the indices of a gray ramp, else (77 R + 150 G +
// 29 B) >> 8 of each colour.
void GrayRow(const RasterImage& image, int y, uint8_t* out);
// Row y as one byte per pixel, 1 where the pixel is dark (below mid-gray).
void DarkRow(const RasterImage& image, int y, uint8_t* out);

inline uint8_t GrayLevel(const RgbColor& c) {
  return static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8);
}

}  // namespace morvenda::imaging
