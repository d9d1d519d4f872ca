// Safe conversions of doubles read from a file into integers.
#pragma once

#include <cstdint>

namespace morvenda::content {

// v truncated toward zero, after limiting it to the int32 range; NaN gives 0.
// Every double that becomes a count, a flag or a coordinate index goes through
// here, since converting an out-of-range double is undefined behaviour.
inline int32_t ClampToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace morvenda::content
