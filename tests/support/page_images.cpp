/*
 * Paints a picture pixel by pixel into the renderer's bitmap and returns a copy of its BMP block,
 * so that writer tests know the colour of every pixel.
 */
#include "tests/support/page_images.h"

#include "engine/raster/raster_bitmap.h"

namespace morvenda::testing {

Rgb PatternColor(int x, int y) {
  // The casts keep the low 8 bits, so the values wrap: x = 7 gives 270, stored as 14.
  return Rgb{static_cast<uint8_t>(x * 37 + 11), static_cast<uint8_t>(y * 53 + 5),
             static_cast<uint8_t>((x + y) * 19)};
}

std::vector<uint8_t> MakePageImage(int width, int height,
                                   const std::function<Rgb(int, int)>& color) {
  // Row padding 1, as the page device draws, so the export spreads the rows.
  raster::RasterBitmap bitmap(width, height, 1, raster::BitmapMode::Bgr24, false, false);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bitmap.rows + static_cast<int64_t>(y) * bitmap.stride;
    for (int x = 0; x < width; ++x) {
      const Rgb c = color(x, y);
      // The bitmap holds blue first, Rgb red first.
      row[3 * x] = c[2];
      row[3 * x + 1] = c[1];
      row[3 * x + 2] = c[0];
    }
  }
  const uint8_t* block = bitmap.GetDibBlock();
  // Copied because the bitmap is destroyed on return.
  return std::vector<uint8_t>(block, block + bitmap.GetDibBlockSize());
}

}  // namespace morvenda::testing
