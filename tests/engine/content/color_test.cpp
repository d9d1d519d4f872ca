/*
 * Checks the conversion of color operands to fixed-point components, in which 65536 stands for
 * 1.0, and the clamping that brings results into 0 to 65536.
 */
#include "engine/content/color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace morvenda::content {
namespace {

// The product with 65536 is cut toward zero: 1.2 gives 78643.2 and so 78643, and -0.00001 gives
// -0.65536 and so 0, where rounding would give -1.
TEST(ColorTest, OperandsBecomeComponentsWithoutOverflow) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const double kInf = std::numeric_limits<double>::infinity();
  const struct {
    double operand;
    ColorComponent component;
  } rows[] = {
      {0.5, 32768},
      {1.0, 65536},
      {1.2, 78643},  // not limited to 1: later stages clamp
      {-0.00001, 0},
      {-0.5, -32768},
      {32767, 32767 * 65536},
      {1e10, 32767 * 65536},  // a damaged operand is held at the limit
      {-1e10, -32767 * 65536},
      {kInf, 32767 * 65536},
      {-kInf, -32767 * 65536},
      {kNaN, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(DoubleToColorComponent(row.operand), row.component) << row.operand;
  }
}

// Both ways to drop the fraction end in the same clamp: 65535.6 rounds to 65536 but truncates to
// 65535, and -0.7 would round to -1 but ends at 0.
TEST(ColorTest, ConversionResultsAreLimited) {
  const double kNaN = std::numeric_limits<double>::quiet_NaN();
  const struct {
    double raw;
    ColorComponent rounded;
    ColorComponent truncated;
  } rows[] = {
      {19660.8, 19661, 19660}, {0.4, 0, 0},           {-0.7, 0, 0},
      {65535.6, 65536, 65535}, {65536, 65536, 65536}, {6.5e12, 65536, 65536},
      {-6.5e12, 0, 0},         {kNaN, 0, 0},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(RoundToClampedComponent(row.raw), row.rounded) << row.raw;
    EXPECT_EQ(TruncateToClampedComponent(row.raw), row.truncated) << row.raw;
  }
  EXPECT_EQ(ClampColorComponent(-5), 0);
  EXPECT_EQ(ClampColorComponent(0x18000), 0x10000);
  EXPECT_EQ(ClampColorComponent(1234), 1234);
}

}  // namespace
}  // namespace morvenda::content
