// Colour values as they cross from the interpreter to the renderer: 16.16
// fixed-point components and colours of up to 32 of them.
#pragma once

#include <cstdint>

namespace morvenda::content {

// One component in 16.16 fixed point: 0x10000 is 1.0. L*a*b* components use
// the same format on their own scale (L* 100 is 0x640000).
using ColorComponent = int32_t;

constexpr ColorComponent kColorComponentOne = 0x10000;
constexpr int kMaxColorComponents = 32;

// A colour of any space; a space of n components uses the first n. All 32
// start at zero so that no reader ever sees garbage.
struct ComponentColor {
  ColorComponent c[kMaxColorComponents] = {};
};

// The component for an operand value v: trunc(v * 65536), not limited to 0..1
// (1.2 stays 78643), but first held inside +-32767 so that a damaged operand
// cannot overflow the 32-bit integer; NaN gives 0.
ColorComponent DoubleToColorComponent(double v);

inline double ColorComponentToDouble(ColorComponent x) { return x / 65536.0; }

// Limits a raw component to 0..0x10000.
inline ColorComponent ClampColorComponent(ColorComponent x) {
  return x < 0 ? 0 : (x > kColorComponentOne ? kColorComponentOne : x);
}

// A conversion result given in raw component units (1.0 = 65536.0):
// rounded (add 0.5, truncate) or truncated, then limited to 0..0x10000. The
// limit is applied in double first, so huge or NaN inputs never reach the
// integer conversion; NaN gives 0.
ColorComponent RoundToClampedComponent(double raw);
ColorComponent TruncateToClampedComponent(double raw);

}  // namespace morvenda::content
