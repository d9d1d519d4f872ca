// The sixteen blend modes, in the order and with the numbers the graphics
// state stores and the renderer's blend functions are indexed by.
#pragma once

#include <cstdint>

namespace morvenda::content {

enum class BlendMode : int32_t {
  Normal = 0,
  Multiply = 1,
  Screen = 2,
  Overlay = 3,
  Darken = 4,
  Lighten = 5,
  ColorDodge = 6,
  ColorBurn = 7,
  HardLight = 8,
  SoftLight = 9,
  Difference = 10,
  Exclusion = 11,
  Hue = 12,
  Saturation = 13,
  Color = 14,
  Luminosity = 15,
};

}  // namespace morvenda::content
