/*
 * Checks that a cloned solid colour pattern still gives the same three colour bytes once its
 * original is destroyed, even at a negative x and a very large y.
 */
#include "engine/raster/raster_pattern.h"

#include <gtest/gtest.h>

#include <memory>

namespace morvenda::raster {
namespace {

TEST(RasterPatternTest, CloneOutlivesItsOriginal) {
  const uint8_t color[3] = {10, 20, 30};
  auto original = std::make_unique<SolidColorPattern>(color);
  std::unique_ptr<RasterPattern> clone(original->Clone());
  original.reset();  // AddressSanitizer reports any use of the original's bytes
  uint8_t out[3] = {0, 0, 0};
  clone->ColorAt(-5, 1 << 30, out);
  EXPECT_EQ(out[0], 10);
  EXPECT_EQ(out[1], 20);
  EXPECT_EQ(out[2], 30);
  EXPECT_TRUE(clone->IsUniform());
}

}  // namespace
}  // namespace morvenda::raster
