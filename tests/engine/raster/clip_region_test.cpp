/*
 * Checks how a clip region shrinks as rectangles and paths are intersected with it, and what its
 * pixel, span and rectangle queries answer afterwards. Most tests start from PageRegion and pass
 * paths through the identity matrix, so path coordinates can be read as pixels. Upright rectangles
 * must only move the bounds, while slanted shapes are kept as paths, after which ClassifyRect
 * answers partial even for a rectangle well inside. The last test clips a buffer with four
 * sub-columns and four sub-rows to the pixel, where full coverage is 16.
 */
#include "engine/raster/clip_region.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_path.h"
#include "tests/support/raster_test_helpers.h"

namespace morvenda::raster {
namespace {

using testing::Coverage;

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// The base region of a page of the given size.
ClipRegion PageRegion(int width, int height, bool antialias) {
  // Bounds are inclusive, so a width of 100 must end just short of 100: 99.999 falls in pixel 99,
  // whereas 100 itself would let in a column beyond the page.
  return ClipRegion(0, 0, width - 0.001, height - 0.001, antialias);
}

// Corners of the rectangle (x0, y0)-(x1, y1) rotated by degrees about (cx, cy).
void RotatedRect(RasterPath* out, double x0, double y0, double x1, double y1, double degrees,
                 bool close) {
  RasterPath& path = *out;
  // At 0 degrees the cosine is exactly 1 and the sine 0, so the corners come out unchanged and the
  // tests can compare the resulting bounds for equality.
  const double r = degrees * M_PI / 180, c = std::cos(r), s = std::sin(r);
  const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  const double corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    const double dx = corners[i][0] - cx, dy = corners[i][1] - cy;
    const double x = cx + c * dx - s * dy, y = cy + s * dx + c * dy;
    if (i == 0) {
      path.MoveTo(x, y);
    } else {
      path.LineTo(x, y);
    }
  }
  if (close) path.CloseSubpath();
}

TEST(ClipRegionTest, BaseRegionEndsAtTheLastPixel) {
  ClipRegion region = PageRegion(100, 50, false);
  EXPECT_TRUE(region.TestPixel(0, 0));
  EXPECT_TRUE(region.TestPixel(99, 49));
  EXPECT_FALSE(region.TestPixel(100, 49));
  EXPECT_FALSE(region.TestPixel(99, 50));
  EXPECT_FALSE(region.TestPixel(-1, 0));
  EXPECT_EQ(region.xMaxPixel, 99);
  EXPECT_EQ(region.yMaxPixel, 49);
  EXPECT_EQ(region.ClassifyRect(10, 10, 20, 20), kClipAllInside);
  // x1 + 1 = 100 > 99.999: a fill touching the last column is tested pixel
  // by pixel, and its last pixels still pass.
  EXPECT_EQ(region.ClassifyRect(90, 10, 99, 20), kClipPartial);
  EXPECT_EQ(region.ClassifySpan(90, 99, 10), kClipPartial);
  EXPECT_EQ(region.ClassifyRect(100, 10, 120, 20), kClipAllOutside);
  EXPECT_EQ(region.ClassifyRect(-20, -20, -1, -1), kClipAllOutside);
  EXPECT_EQ(region.ClassifyRect(-5, 10, 5, 20), kClipPartial);
}

TEST(ClipRegionTest, IntersectRectTakesCornersInEitherOrderAndOnlyNarrows) {
  ClipRegion region = PageRegion(100, 100, false);
  EXPECT_EQ(region.IntersectRect(50, 60, 10, 20), 0);
  EXPECT_EQ(region.xMin, 10);
  EXPECT_EQ(region.xMax, 50);
  EXPECT_EQ(region.yMin, 20);
  EXPECT_EQ(region.yMax, 60);
  EXPECT_EQ(region.xMinPixel, 10);
  EXPECT_EQ(region.yMaxPixel, 60);

  region.IntersectRect(0, 0, 1000, 1000);  // wider: no change
  EXPECT_EQ(region.xMin, 10);
  EXPECT_EQ(region.xMax, 50);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so a bound that moves only when the new one compares as
  // narrower stays where it was.
  region.IntersectRect(nan, nan, nan, nan);
  EXPECT_EQ(region.xMin, 10);
  EXPECT_EQ(region.yMax, 60);
  EXPECT_TRUE(region.TestPixel(50, 60));
  EXPECT_FALSE(region.TestPixel(51, 60));
}

TEST(ClipRegionTest, HugeBoundsSaturateThePixelBounds) {
  // These values do not fit an int, and converting such a double is undefined in C++, so the pixel
  // bounds have to be saturated first. The test asks for large values of the right sign, not for
  // exact limits.
  ClipRegion region(-1e30, -1e300, 1e30, std::numeric_limits<double>::infinity(), false);
  EXPECT_LT(region.xMinPixel, -1000000);
  EXPECT_GT(region.xMaxPixel, 1000000);
  EXPECT_GT(region.yMaxPixel, 1000000);
  EXPECT_TRUE(region.TestPixel(0, 0));
  EXPECT_EQ(region.ClassifyRect(0, 0, 10, 10), kClipAllInside);
  ClipRegion nanRegion(std::numeric_limits<double>::quiet_NaN(), 0, 10, 10, false);
  // A NaN in the base rectangle leaves the region empty, unlike a NaN given to IntersectRect,
  // which changes nothing.
  EXPECT_TRUE(nanRegion.IsEmpty());
  EXPECT_FALSE(nanRegion.TestPixel(5, 5));
}

// A rectangle clip, open or closed, under either anti-aliasing setting,
// only narrows the rectangle.
TEST(ClipRegionTest, RectanglePathNarrowsWithoutAddingAPath) {
  for (bool antialias : {false, true}) {
    for (bool close : {false, true}) {
      ClipRegion region = PageRegion(100, 100, antialias);
      RasterPath path;
      RotatedRect(&path, 20, 30, 60, 70, 0, close);
      region.IntersectPath(path, kIdentity, 1.0, false);
      EXPECT_EQ(region.PathCount(), 0) << antialias << close;
      EXPECT_EQ(region.xMin, 20);
      EXPECT_EQ(region.xMax, 60);
      EXPECT_EQ(region.yMin, 30);
      EXPECT_EQ(region.yMax, 70);
      EXPECT_EQ(region.ClassifyRect(25, 35, 55, 65), kClipAllInside);
      EXPECT_EQ(region.ClassifyRect(10, 35, 55, 65), kClipPartial);
    }
    // The same rectangle traced with a vertical side first.
    ClipRegion region = PageRegion(100, 100, antialias);
    RasterPath path;
    // Starting at another corner and going round by the vertical side must still be recognised as
    // a rectangle, with the same bounds and no path added.
    path.MoveTo(60, 70);
    path.LineTo(60, 30);
    path.LineTo(20, 30);
    path.LineTo(20, 70);
    region.IntersectPath(path, kIdentity, 1.0, true);
    EXPECT_EQ(region.PathCount(), 0);
    EXPECT_EQ(region.xMin, 20);
    EXPECT_EQ(region.yMax, 70);
  }
}

TEST(ClipRegionTest, RotatedRectangleAddsAPathAndMakesEveryTouchPartial) {
  for (bool antialias : {false, true}) {
    ClipRegion region = PageRegion(100, 100, antialias);
    RasterPath path;
    RotatedRect(&path, 20, 30, 60, 70, 3, true);
    region.IntersectPath(path, kIdentity, 1.0, false);
    EXPECT_EQ(region.PathCount(), 1);
    EXPECT_EQ(region.ClassifyRect(38, 48, 42, 52), kClipPartial);  // even well inside
    EXPECT_EQ(region.ClassifyRect(0, 0, 99, 99), kClipPartial);
    EXPECT_TRUE(region.TestPixel(40, 50));
    EXPECT_FALSE(region.TestPixel(19, 30));  // left of the turned edge (x = 21.02 there)
    EXPECT_FALSE(region.TestPixel(10, 50));
    // The span query looks at the paths in its row and can still answer inside, where the
    // rectangle query above settles for partial. In row 50 the left edge lies near x = 20, so a
    // span from 30 is inside and one from 10 crosses the edge.
    EXPECT_EQ(region.ClassifySpan(30, 50, 50), kClipAllInside);
    EXPECT_EQ(region.ClassifySpan(10, 50, 50), kClipPartial);

    ClipRegion copy(region);  // a saved state's copy answers alike
    EXPECT_EQ(copy.PathCount(), 1);
    EXPECT_TRUE(copy.TestPixel(40, 50));
    EXPECT_FALSE(copy.TestPixel(19, 30));
  }
}

TEST(ClipRegionTest, EmptyPathEmptiesTheRegion) {
  ClipRegion region = PageRegion(100, 100, false);
  RasterPath lonePoint;
  // A single point encloses no area, so intersecting with it must leave nothing, not be skipped as
  // if no clip were given.
  lonePoint.MoveTo(50, 50);
  region.IntersectPath(lonePoint, kIdentity, 1.0, false);
  EXPECT_TRUE(region.IsEmpty());
  // The steps run from -1 through 9 to 99, so the samples include pixels off the page as well as
  // its last row and column.
  for (int y = -1; y <= 100; y += 10) {
    for (int x = -1; x <= 100; x += 10) EXPECT_FALSE(region.TestPixel(x, y));
  }
  EXPECT_EQ(region.ClassifyRect(0, 0, 99, 99), kClipAllOutside);
  EXPECT_EQ(region.ClassifySpan(0, 99, 50), kClipAllOutside);
}

// Two diamonds overlapping in x: a pixel is in the region exactly when both
// paths hold it (and the rectangle does).
TEST(ClipRegionTest, PathClipsIntersect) {
  auto diamond = [](RasterPath* out, double cx, double cy, double r) {
    RasterPath& path = *out;
    path.MoveTo(cx, cy - r);
    path.LineTo(cx + r, cy);
    path.LineTo(cx, cy + r);
    path.LineTo(cx - r, cy);
    path.CloseSubpath();
  };
  RasterPath left, right;
  diamond(&left, 40, 50, 20);
  diamond(&right, 60, 50, 20);
  ClipRegion region = PageRegion(100, 100, false);
  region.IntersectPath(left, kIdentity, 1.0, false);
  region.IntersectPath(right, kIdentity, 1.0, true);
  // The lower bound 51.5 falls in pixel row 51, which still counts as inside; hence y <= 51 in the
  // expected value.
  region.IntersectRect(0, 0, 99.999, 51.5);
  ASSERT_EQ(region.PathCount(), 2);
  // Regions with one path each supply the expected answer for every pixel, so the test does not
  // depend on how the edges of a diamond are rounded.
  ClipRegion onlyLeft = PageRegion(100, 100, false);
  onlyLeft.IntersectPath(left, kIdentity, 1.0, false);
  ClipRegion onlyRight = PageRegion(100, 100, false);
  onlyRight.IntersectPath(right, kIdentity, 1.0, true);
  int inside = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      const bool expected = onlyLeft.TestPixel(x, y) && onlyRight.TestPixel(x, y) && y <= 51;
      EXPECT_EQ(region.TestPixel(x, y), expected) << x << "," << y;
      inside += expected;
    }
  }
  // Without this, a region that rejected every pixel, alone and combined, would pass the
  // comparison above.
  EXPECT_GT(inside, 0);
  EXPECT_TRUE(region.TestPixel(50, 45));
  EXPECT_FALSE(region.TestPixel(30, 50));  // only in the left diamond
  EXPECT_FALSE(region.TestPixel(50, 60));  // below the rectangle
}

TEST(ClipRegionTest, AntialiasRowIsClearedOutsideRectangleAndPaths) {
  const int width = 40;
  // The buffer holds a single pixel row at four times the resolution both ways, so it is 160 bits
  // wide and 4 rows high.
  RasterBitmap buffer(4 * width, 4, 1, BitmapMode::Bilevel, false, true);
  ClipRegion region = PageRegion(width, 40, true);
  region.IntersectRect(10.5, 0, 30.25, 39);
  // All bits are set beforehand, so a bit missing afterwards was cleared by the clip. The same
  // fill is needed again before the second call, which would otherwise start from the bits the
  // first one left.
  std::memset(buffer.rows, 0xFF, 4 * static_cast<size_t>(buffer.stride));
  int x0 = 0, x1 = width - 1;
  region.ClipAntialiasRow(&buffer, &x0, &x1, 5);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(x1, 30);
  EXPECT_EQ(Coverage(buffer, 9), 0);
  EXPECT_EQ(Coverage(buffer, 10), 8);  // sub-columns 42, 43 left
  EXPECT_EQ(Coverage(buffer, 20), 16);
  EXPECT_EQ(Coverage(buffer, 30), 8);  // floor(4 * 30.25) = 121: sub-columns 120, 121
  EXPECT_EQ(Coverage(buffer, 31), 0);

  // A path clears what lies outside it: the triangle's inclusive edges.
  RasterPath triangle;
  triangle.MoveTo(15, 0);
  triangle.LineTo(25, 0);
  triangle.LineTo(25, 39);
  triangle.CloseSubpath();
  region.IntersectPath(triangle, kIdentity, 1.0, false);
  std::memset(buffer.rows, 0xFF, 4 * static_cast<size_t>(buffer.stride));
  x0 = 0;
  x1 = width - 1;
  region.ClipAntialiasRow(&buffer, &x0, &x1, 0);
  EXPECT_EQ(Coverage(buffer, 14), 0);
  // The slanted edge moves 10 / 39 of a pixel per row, about 0.19 down to the start of the last
  // sub-row. That is less than one sub-column, so all four sub-rows still begin in sub-column 60
  // and the pixel stays full.
  EXPECT_EQ(Coverage(buffer, 15), 16);
  EXPECT_EQ(Coverage(buffer, 25), 4);  // the vertical edge at sub-column 100
  EXPECT_EQ(Coverage(buffer, 26), 0);
  EXPECT_TRUE(region.TestPixel(20, 0));
  // At y = 35 the slanted edge has reached x = 15 + 350 / 39, about 23.97, so pixel 20 is now to
  // the left of the triangle.
  EXPECT_FALSE(region.TestPixel(20, 35));
}

}  // namespace
}  // namespace morvenda::raster
