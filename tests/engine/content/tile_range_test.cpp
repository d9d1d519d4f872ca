// The tile range of a tiling pattern over a clip box, and the cases that must
// paint nothing rather than divide by zero or run without end.
#include "engine/content/tile_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace morvenda::content {
namespace {

TEST(TileRangeTest, CoversTheClipBoxWithWholeCells) {
  // Identity mapping; clip 0..100 x 0..50; cells of 20 x 20 with box (0,0,10,10).
  const double clip[4] = {0, 0, 100, 50};
  const double cell[4] = {0, 0, 10, 10};
  TileRange range;
  ASSERT_EQ(ComputeTileRange(AffineMatrix{}, clip, cell, 20, 20, &range), TileRangeResult::Ok);
  // i0 = ceil((0 - 10) / 20) = 0, i1 = floor(100 / 20) + 1 = 6; rows 0..3.
  EXPECT_EQ(range.firstColumn, 0);
  EXPECT_EQ(range.endColumn, 6);
  EXPECT_EQ(range.firstRow, 0);
  EXPECT_EQ(range.endRow, 3);

  // A negative step tiles exactly as the positive one.
  TileRange negative;
  ASSERT_EQ(ComputeTileRange(AffineMatrix{}, clip, cell, -20, -20, &negative), TileRangeResult::Ok);
  EXPECT_EQ(negative.firstColumn, range.firstColumn);
  EXPECT_EQ(negative.endColumn, range.endColumn);
  EXPECT_EQ(negative.endRow, range.endRow);

  // A pattern matrix that scales by 2 maps the device box to half the size.
  AffineMatrix half{0.5, 0, 0, 0.5, 0, 0};
  ASSERT_EQ(ComputeTileRange(half, clip, cell, 20, 20, &range), TileRangeResult::Ok);
  EXPECT_EQ(range.endColumn, 3);  // floor(50 / 20) + 1
}

TEST(TileRangeTest, DegenerateInputsPaintNothing) {
  const double page[4] = {0, 0, 612, 792};
  const double cell[4] = {0, 0, 1, 1};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  TileRange range;
  EXPECT_EQ(ComputeTileRange(AffineMatrix{}, page, cell, 0, 10, &range), TileRangeResult::BadStep);
  EXPECT_EQ(ComputeTileRange(AffineMatrix{}, page, cell, 10, nan, &range),
            TileRangeResult::BadStep);
  EXPECT_EQ(ComputeTileRange(AffineMatrix{}, page, cell, inf, 10, &range),
            TileRangeResult::BadStep);
  // 0.001 steps over a page would be some 10^11 cells.
  EXPECT_EQ(ComputeTileRange(AffineMatrix{}, page, cell, 0.001, 0.001, &range),
            TileRangeResult::TooMany);
  // Huge coordinates are clamped, never converted out of range.
  AffineMatrix huge{1e300, 0, 0, 1e300, 0, 0};
  EXPECT_EQ(ComputeTileRange(huge, page, cell, 1, 1, &range), TileRangeResult::TooMany);
  AffineMatrix broken{nan, 0, 0, 1, 0, 0};
  EXPECT_EQ(ComputeTileRange(broken, page, cell, 1, 1, &range), TileRangeResult::TooMany);
  const double empty[4] = {10, 0, 5, 10};
  EXPECT_EQ(ComputeTileRange(AffineMatrix{}, empty, cell, 1, 1, &range),
            TileRangeResult::EmptyClip);
}

}  // namespace
}  // namespace morvenda::content
