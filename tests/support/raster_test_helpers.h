// Small helpers the raster tests share: the coverage of an anti-aliased cell
// and a font file key that is just a number.
#pragma once

#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_font.h"

namespace morvenda::testing {

// Sub-pixels set in the 4 x 4 cell of device column x.
inline int Coverage(const raster::RasterBitmap& buffer, int x) {
  int count = 0;
  for (int row = 0; row < 4; ++row) {
    for (int sx = 0; sx < 4; ++sx) {
      const int bit = 4 * x + sx;
      if (buffer.rows[row * buffer.stride + bit / 8] & (0x80 >> (bit % 8))) ++count;
    }
  }
  return count;
}

// Keys of the same number name the same font program.
class NumberKey : public raster::FontFileKey {
 public:
  explicit NumberKey(int number) : number_(number) {}
  bool SameFontAs(const FontFileKey& other) const override {
    return number_ == static_cast<const NumberKey&>(other).number_;
  }

 private:
  int number_;
};

}  // namespace morvenda::testing
