#include "engine/content/color.h"

namespace morvenda::content {

namespace {

// Operands beyond this would leave the int32 range once scaled by 65536.
constexpr double kOperandLimit = 32767.0;

}  // namespace

ColorComponent DoubleToColorComponent(double v) {
  if (!(v == v)) return 0;
  if (v > kOperandLimit) v = kOperandLimit;
  if (v < -kOperandLimit) v = -kOperandLimit;
  return static_cast<ColorComponent>(v * 65536.0);
}

ColorComponent RoundToClampedComponent(double raw) {
  // Compare in double first: anything below -0.5 rounds to at most 0 and
  // anything above 0x10000 to at least 0x10000, and NaN fails both tests.
  if (!(raw > -0.5)) return 0;
  if (raw >= 65536.0) return kColorComponentOne;
  return ClampColorComponent(static_cast<ColorComponent>(raw + 0.5));
}

ColorComponent TruncateToClampedComponent(double raw) {
  if (!(raw > 0)) return 0;
  if (raw >= 65536.0) return kColorComponentOne;
  return static_cast<ColorComponent>(raw);
}

}  // namespace morvenda::content
