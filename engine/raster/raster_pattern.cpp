/*
 * Holds a pattern's single colour as three bytes copied at construction, so the caller's array may
 * go, and returns them for any pixel.
 */
#include "engine/raster/raster_pattern.h"

namespace morvenda::raster {

SolidColorPattern::SolidColorPattern(const uint8_t* color) {
  color_[0] = color[0];
  color_[1] = color[1];
  color_[2] = color[2];
}

RasterPattern* SolidColorPattern::Clone() const { return new SolidColorPattern(color_); }

void SolidColorPattern::ColorAt(int /*x*/, int /*y*/, uint8_t* out) const {
  out[0] = color_[0];
  out[1] = color_[1];
  out[2] = color_[2];
}

}  // namespace morvenda::raster
