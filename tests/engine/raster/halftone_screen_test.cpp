/*
 * Builds threshold screens from a parameter block, then checks their public fields and the bits
 * they decide. Params fills in the kind, size and radius, a test may change gamma or limits, and
 * the constructor turns the block into a matrix with its smallest and largest threshold. Small
 * matrices are compared with literals, larger ones with fixture files. The DecideBit test reads
 * its expected bits off the dispersed matrix of size 4.
 */
#include "engine/raster/halftone_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

HalftoneParams Params(HalftoneKind kind, int size, int radius = 2) {
  HalftoneParams params;
  params.kind = kind;
  params.size = size;
  params.dotRadius = radius;
  return params;
}

// Each matrix, stored row by row, holds 17k once for k = 0 to 15. The entry for k = 0 is stored as
// 1, which is why minThreshold is 1 and not 0.
TEST(HalftoneScreenTest, SizeFourMatrices) {
  const std::vector<uint8_t> dispersed = {17, 255, 34, 204, 153, 85,  170, 102,
                                          51, 221, 1,  238, 187, 119, 136, 68};
  const std::vector<uint8_t> clustered = {136, 1,   85,  221, 34,  170, 255, 119,
                                          68,  204, 153, 17,  238, 102, 51,  187};
  HalftoneParams params = Params(HalftoneKind::DispersedDot, 4);
  HalftoneScreen d(&params);
  EXPECT_EQ(d.size, 4);
  EXPECT_EQ(d.thresholds, dispersed);
  EXPECT_EQ(d.minThreshold, 1);
  EXPECT_EQ(d.maxThreshold, 255);
  params.kind = HalftoneKind::ClusteredDot;
  HalftoneScreen c(&params);
  EXPECT_EQ(c.thresholds, clustered);
}

// Matrices that make_raster_fixtures.py built the slow literal way.
TEST(HalftoneScreenTest, MatchesIndependentBuilds) {
  struct Case {
    HalftoneKind kind;
    int size, radius;
    const char* fixture;
  };
  const Case cases[] = {
      {HalftoneKind::DispersedDot, 16, 2, "raster/screen_dispersed_16.bin"},
      {HalftoneKind::ClusteredDot, 10, 2, "raster/screen_clustered_10.bin"},
      {HalftoneKind::RandomizedClusteredDot, 100, 2, "raster/screen_randomized_100_r2.bin"},
      {HalftoneKind::RandomizedClusteredDot, 20, 3, "raster/screen_randomized_20_r3.bin"},
      {HalftoneKind::RandomizedClusteredDot, 8, 4, "raster/screen_randomized_8_r4.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string expected = testing::ReadWholeFile(testing::FixturePath(c.fixture));
    ASSERT_EQ(expected.size(), static_cast<size_t>(c.size * c.size));
    HalftoneParams params = Params(c.kind, c.size, c.radius);
    HalftoneScreen screen(&params);
    ASSERT_EQ(screen.size, c.size);
    // Byte equality holds for the randomized kind too: the same size and radius must give the same
    // dots each time.
    EXPECT_EQ(std::string(screen.thresholds.begin(), screen.thresholds.end()), expected);
  }
}

TEST(HalftoneScreenTest, RequestedSizes) {
  struct Case {
    HalftoneKind kind;
    int requested, radius, size;
  };
  // The dispersed kind goes up to a power of two (5 becomes 8), the clustered kind down to an even
  // size (7 becomes 6), neither below 2. The randomized kind keeps the request unless twice the
  // radius is larger; for a radius of INT_MAX that product does not fit an int, and the size must
  // still end at kMaxSize.
  const Case cases[] = {
      {HalftoneKind::DispersedDot, 5, 2, 8},
      {HalftoneKind::DispersedDot, 1, 2, 2},  // below 2 the formula would divide by zero
      {HalftoneKind::DispersedDot, -7, 2, 2},
      {HalftoneKind::DispersedDot, INT_MAX, 2, HalftoneScreen::kMaxSize},
      {HalftoneKind::ClusteredDot, 7, 2, 6},
      {HalftoneKind::ClusteredDot, 1, 2, 2},
      {HalftoneKind::ClusteredDot, INT_MIN, 2, 2},
      {HalftoneKind::RandomizedClusteredDot, 3, 2, 4},  // at least 2 x radius
      {HalftoneKind::RandomizedClusteredDot, 0, 0, 2},
      {HalftoneKind::RandomizedClusteredDot, 5, -3, 5},
      {HalftoneKind::RandomizedClusteredDot, 10, INT_MAX, HalftoneScreen::kMaxSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << static_cast<int>(c.kind) << " " << c.requested);
    HalftoneParams params = Params(c.kind, c.requested, c.radius);
    HalftoneScreen screen(&params);
    EXPECT_EQ(screen.size, c.size);
    EXPECT_EQ(screen.thresholds.size(), static_cast<size_t>(c.size) * c.size);
  }
  HalftoneScreen defaults(nullptr);
  EXPECT_EQ(defaults.size, 2);
}

TEST(HalftoneScreenTest, GammaAndLimits) {
  HalftoneParams params = Params(HalftoneKind::DispersedDot, 16);
  const HalftoneScreen plain(&params);
  const auto at128 = std::find(plain.thresholds.begin(), plain.thresholds.end(), 128);
  ASSERT_NE(at128, plain.thresholds.end());
  const size_t index = at128 - plain.thresholds.begin();

  params.gamma = 2.0;
  const HalftoneScreen squared(&params);
  // 255 x (128 / 255)^2 is 64.25, stored as 64.
  EXPECT_EQ(squared.thresholds[index], 64);
  // The entry 1 maps to 0, but the black limit is never below 1: value 0 stays black.
  EXPECT_EQ(squared.minThreshold, 1);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) EXPECT_EQ(squared.DecideBit(x, y, 0), 0);
  }

  // Limits outside 0..1 are held to a byte rather than wrapped.
  params.gamma = 1.0;
  params.whiteLimit = 1.5;
  params.blackLimit = -2.0;
  EXPECT_EQ(HalftoneScreen(&params).thresholds, plain.thresholds);
  // Converting a NaN to an integer is undefined in C++, so only the construction and the size are
  // checked here, no threshold.
  params.whiteLimit = std::nan("");
  params.gamma = std::nan("");
  const HalftoneScreen odd(&params);
  EXPECT_EQ(odd.size, 16);

  params = Params(HalftoneKind::DispersedDot, 16);
  params.blackLimit = 0.5;  // 128
  params.whiteLimit = 0.8;  // 204
  const HalftoneScreen limited(&params);
  EXPECT_EQ(limited.minThreshold, 128);
  EXPECT_EQ(limited.maxThreshold, 204);
  for (size_t k = 0; k < plain.thresholds.size(); ++k) {
    const int v = plain.thresholds[k];
    // With these limits 17 becomes 128, 153 stays 153 and 255 becomes 204.
    const int expected = v < 128 ? 128 : (v >= 204 ? 204 : v);
    EXPECT_EQ(limited.thresholds[k], expected) << k;
  }
}

TEST(HalftoneScreenTest, DecideBitOnTheDefaultScreen) {
  // The device's 72 dpi screen: dispersed dot, size 4, gamma 1, limits 0 and 1.
  HalftoneParams params = Params(HalftoneKind::DispersedDot, 4);
  const HalftoneScreen screen(&params);
  auto countSet = [&](int value) {
    int set = 0;
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) set += screen.DecideBit(x, y, value);
    }
    return set;
  };
  EXPECT_EQ(countSet(0), 0);
  EXPECT_EQ(countSet(255), 16);
  // The thresholds up to 128 are those for k = 0 to 7, so half of the 16 cells are set.
  EXPECT_EQ(countSet(128), 8);
  // Row 0 is 17 255 34 204: x = -1 reads column 1 (255), not column 3 (204).
  EXPECT_EQ(screen.DecideBit(3, 0, 210), 1);
  EXPECT_EQ(screen.DecideBit(1, 0, 210), 0);
  EXPECT_EQ(screen.DecideBit(-1, 0, 210), 0);
  // y = -1 reads row 1 (153 85 170 102), not row 3 (187 119 136 68).
  EXPECT_EQ(screen.DecideBit(0, -1, 160), 1);
  EXPECT_EQ(screen.DecideBit(0, 3, 160), 0);
  // The tiling holds across the whole coordinate range.
  EXPECT_EQ(screen.DecideBit(INT_MIN, INT_MIN, 100), screen.DecideBit(0, 0, 100));
  // INT_MAX leaves 3 when divided by 4, hence cell (3, 3). INT_MIN is a multiple of 4, but its
  // magnitude does not fit an int, so plain negation cannot fold it.
  EXPECT_EQ(screen.DecideBit(INT_MAX, INT_MAX, 200), screen.DecideBit(3, 3, 200));
}

// The original is deleted before the copy is read, so a copy sharing its storage would read freed
// memory. The expected values are saved first for the same reason.
TEST(HalftoneScreenTest, CopyOwnsItsMatrix) {
  HalftoneParams params = Params(HalftoneKind::ClusteredDot, 4);
  auto* original = new HalftoneScreen(&params);
  const HalftoneScreen copy(*original);
  const std::vector<uint8_t> expected = original->thresholds;
  delete original;
  EXPECT_EQ(copy.thresholds, expected);
  EXPECT_EQ(copy.minThreshold, 1);
  EXPECT_EQ(copy.maxThreshold, 255);
}

}  // namespace
}  // namespace morvenda::raster
