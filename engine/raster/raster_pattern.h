// Colour sources of the rasterizer: the current state has one for filling and
// one for stroking, and the pixel pipeline asks it for each pixel's colour.
#pragma once

#include <cstdint>

namespace morvenda::raster {

// A colour per device pixel, in the renderer's colour convention (one gray
// byte, or red, green, blue).
class RasterPattern {
 public:
  virtual RasterPattern* Clone() const = 0;  // a new copy owned by the caller
  virtual ~RasterPattern() = default;
  // Writes three bytes; gray modes read only the first.
  virtual void ColorAt(int x, int y, uint8_t* out) const = 0;
  // True when ColorAt gives the same colour everywhere, so a run can fetch it
  // once instead of once per pixel.
  virtual bool IsUniform() const = 0;
};

// One colour everywhere.
class SolidColorPattern : public RasterPattern {
 public:
  // Copies three bytes.
  explicit SolidColorPattern(const uint8_t* color);

  RasterPattern* Clone() const override;
  void ColorAt(int x, int y, uint8_t* out) const override;
  bool IsUniform() const override { return true; }

 private:
  uint8_t color_[3];
};

}  // namespace morvenda::raster
