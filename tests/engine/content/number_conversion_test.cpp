/*
 * A table of doubles checks that ClampToInt32 truncates toward zero, saturates at the int32_t
 * limits and maps NaN to 0.
 */
#include "engine/content/number_conversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvenda::content {
namespace {

// Casting NaN or an out-of-range double such as 3e9 to int32_t is undefined behaviour, so clamping
// must come first.
TEST(NumberConversionTest, ClampsBeforeConverting) {
  const struct {
    double in;
    int32_t out;
  } rows[] = {
      {0, 0},
      {2.9, 2},
      {-2.9, -2},
      {2147483646.5, 2147483646},
      {3e9, INT32_MAX},
      {-3e9, INT32_MIN},
      {std::numeric_limits<double>::infinity(), INT32_MAX},
      {-std::numeric_limits<double>::infinity(), INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& row : rows) EXPECT_EQ(ClampToInt32(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace morvenda::content
