/*
 * Follows a path from its points to covered pixels. FlatPath applies the matrix and turns curves
 * into straight segments, SortSegments orders them, and a PathScanner built on the result answers
 * with spans, hit tests or rows of quarter-pixel samples. For antialiasing, ScaleForAntialias
 * comes before the sort, and the scanner is made last because it reads the finished segments. The
 * scanner is given a pointer to the FlatPath, which therefore has to outlive it. Many tests gather
 * spans into a PixelSet, so whole shapes can be compared at once.
 */
#include "engine/raster/scan_converter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "engine/raster/raster_bitmap.h"
#include "tests/support/raster_test_helpers.h"

namespace morvenda::raster {
namespace {

using testing::Coverage;

using PixelSet = std::set<std::pair<int, int>>;  // (x, y)

const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

// Reversed visits the same corners the other way round, which flips the winding direction. Both
// fill rules must still cover the same pixels for a single rectangle.
void AddRect(RasterPath* path, double x0, double y0, double x1, double y1, bool reversed) {
  path->MoveTo(x0, y0);
  if (reversed) {
    path->LineTo(x0, y1);
    path->LineTo(x1, y1);
    path->LineTo(x1, y0);
  } else {
    path->LineTo(x1, y0);
    path->LineTo(x1, y1);
    path->LineTo(x0, y1);
  }
  path->CloseSubpath();
}

// Every pixel the scanner's spans cover, row by row over its box.
PixelSet ScanPixels(const RasterPath& path, bool evenOdd) {
  FlatPath flat(path, kIdentity, 1.0, true);
  flat.SortSegments();
  PathScanner scanner(&flat, evenOdd);
  PixelSet pixels;
  for (int y = scanner.yMin; y <= scanner.yMax; ++y) {
    int x0, x1;
    // Each call hands out the next span of the row, with both ends inclusive, and false means the
    // row is used up. The set would hide a pixel reported twice.
    while (scanner.ScanSpan(y, &x0, &x1)) {
      for (int x = x0; x <= x1; ++x) pixels.insert({x, y});
    }
  }
  return pixels;
}

PixelSet RectPixels(int x0, int y0, int x1, int y1) {
  PixelSet pixels;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) pixels.insert({x, y});
  }
  return pixels;
}

struct RectCase {
  double x0, y0, x1, y1;
  bool reversed;
  bool evenOdd;
  int expectX0, expectY0, expectX1, expectY1;  // covered pixels, inclusive
};

// Edges are inclusive: a coordinate v lies in column floor(v), and the right
// and bottom edges of a square at 20 still touch column and row 20.
TEST(ScanConverterTest, FilledRectangleCoversTouchedPixels) {
  // The last case needs a true floor: -2.5 lies in column -3, where truncation would give -2. Its
  // bottom edge at 3.999 is still in row 3, so the shape is one row high.
  const RectCase cases[] = {
      {10, 10, 20, 20, false, false, 10, 10, 20, 20},
      {10, 10, 20, 20, true, false, 10, 10, 20, 20},
      {10, 10, 20, 20, false, true, 10, 10, 20, 20},
      {10, 10, 20, 20, true, true, 10, 10, 20, 20},
      {10.3, 10.7, 19.6, 20.2, false, false, 10, 10, 19, 20},
      {-2.5, 3, 1.5, 3.999, false, false, -3, 3, 1, 3},
  };
  for (const RectCase& c : cases) {
    RasterPath path;
    AddRect(&path, c.x0, c.y0, c.x1, c.y1, c.reversed);
    EXPECT_EQ(ScanPixels(path, c.evenOdd),
              RectPixels(c.expectX0, c.expectY0, c.expectX1, c.expectY1))
        << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1 << " reversed " << c.reversed
        << " evenOdd " << c.evenOdd;
  }
  RasterPath square;
  AddRect(&square, 10, 10, 20, 20, false);
  EXPECT_EQ(ScanPixels(square, false).size(), 121u);
}

TEST(ScanConverterTest, OverlapFilledUnderNonZeroAndEmptyUnderEvenOdd) {
  RasterPath path;
  AddRect(&path, 10, 10, 20, 20, false);
  AddRect(&path, 15, 15, 25, 25, false);
  PixelSet both = RectPixels(10, 10, 20, 20);
  PixelSet second = RectPixels(15, 15, 25, 25);
  both.insert(second.begin(), second.end());
  EXPECT_EQ(ScanPixels(path, false), both);

  // Inside the overlap only the pixels its edges touch remain.
  PixelSet evenOdd = both;
  // The squares share columns and rows 15 to 20. Edges run along 15 and 20, which stay covered, so
  // only the 4 by 4 block from 16 to 19 drops out.
  for (const auto& p : RectPixels(16, 16, 19, 19)) evenOdd.erase(p);
  EXPECT_EQ(ScanPixels(path, true), evenOdd);
}

TEST(ScanConverterTest, ClosedTwoPointSubpathMarksOnePixel) {
  RasterPath path;
  path.MoveTo(5.5, 7.25);
  path.CloseSubpath();
  FlatPath flat(path, kIdentity, 1.0, true);
  ASSERT_EQ(flat.count, 1);
  // Closing a single point makes a segment from the point to itself, which is both horizontal and
  // vertical. It still marks pixel (5, 7), whereas a MoveTo that is never closed leaves no segment
  // at all.
  EXPECT_EQ(flat.segments[0].flags, kSegmentHorizontal | kSegmentVertical);
  EXPECT_EQ(ScanPixels(path, false), (PixelSet{{5, 7}}));
}

TEST(ScanConverterTest, MatrixCarriesThePathIntoDeviceSpace) {
  RasterPath path;
  AddRect(&path, 1, 1, 2, 2, false);
  const double scaleAndShift[6] = {10, 0, 0, 10, 5, 0};  // x' = 10x + 5, y' = 10y
  FlatPath flat(path, scaleAndShift, 1.0, true);
  flat.SortSegments();
  PathScanner scanner(&flat, false);
  EXPECT_EQ(scanner.xMin, 15);
  EXPECT_EQ(scanner.xMax, 25);
  EXPECT_EQ(scanner.yMin, 10);
  EXPECT_EQ(scanner.yMax, 20);
}

TEST(ScanConverterTest, OpenSubpathIsClosedOnlyForFills) {
  RasterPath path;
  path.MoveTo(0, 0);
  path.LineTo(10, 0);
  path.LineTo(10, 10);
  // The last argument asks for open subpaths to be closed. Three points give two lines, and a fill
  // needs a third line back to the start.
  EXPECT_EQ(FlatPath(path, kIdentity, 1.0, true).count, 3);
  EXPECT_EQ(FlatPath(path, kIdentity, 1.0, false).count, 2);
}

TEST(ScanConverterTest, StraightCurveGivesOneSegmentAndCurvesStopAt1024) {
  RasterPath straight;
  straight.MoveTo(0, 0);
  straight.CurveTo(5, 5, 5, 5, 10, 10);  // both controls on the chord's midpoint
  EXPECT_EQ(FlatPath(straight, kIdentity, 1.0, false).count, 1);

  RasterPath bent;
  bent.MoveTo(0, 0);
  bent.CurveTo(0, 100, 100, 100, 100, 0);
  // A flatness of 0 is never met by a real curve.
  FlatPath never(bent, kIdentity, 0.0, false);
  // With a flatness of 0 or NaN the test for being flat enough never succeeds here, so only the
  // segment cap ends the subdivision.
  EXPECT_EQ(never.count, kMaxCurveSegments);
  FlatPath wild(bent, kIdentity, std::numeric_limits<double>::quiet_NaN(), false);
  EXPECT_EQ(wild.count, kMaxCurveSegments);
}

// Projects the point onto the segment's line and clamps t to 0..1, so a point beyond an end is
// measured to that end. A zero-length segment takes t = 0, which avoids dividing by zero and
// measures to its single point.
double DistanceToSegment(double px, double py, const FlatSegment& s) {
  const double dx = s.x1 - s.x0, dy = s.y1 - s.y0;
  const double length2 = dx * dx + dy * dy;
  double t = length2 > 0 ? ((px - s.x0) * dx + (py - s.y0) * dy) / length2 : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(px - (s.x0 + t * dx), py - (s.y0 + t * dy));
}

TEST(ScanConverterTest, FlattenedCurveStaysWithinFlatness) {
  const double p[4][2] = {{0, 100}, {55.2285, 100}, {100, 55.2285}, {100, 0}};  // quarter circle
  for (double flatness : {0.25, 1.0, 4.0}) {
    RasterPath path;
    path.MoveTo(p[0][0], p[0][1]);
    path.CurveTo(p[1][0], p[1][1], p[2][0], p[2][1], p[3][0], p[3][1]);
    FlatPath flat(path, kIdentity, flatness, false);
    ASSERT_GT(flat.count, 1);
    EXPECT_EQ(flat.segments[0].x0, 0);
    EXPECT_EQ(flat.segments[0].y0, 100);
    EXPECT_EQ(flat.segments[flat.count - 1].x1, 100);
    EXPECT_EQ(flat.segments[flat.count - 1].y1, 0);
    // Neighbouring pieces must share their end point exactly, as even a rounding difference would
    // leave the outline open.
    for (int i = 1; i < flat.count; ++i) {
      EXPECT_EQ(flat.segments[i].x0, flat.segments[i - 1].x1);
      EXPECT_EQ(flat.segments[i].y0, flat.segments[i - 1].y1);
    }
    // Every point of the curve lies within flatness of the polyline.
    double worst = 0;
    // Samples the exact cubic at 1001 parameter values and keeps the largest distance to the
    // nearest piece.
    for (int k = 0; k <= 1000; ++k) {
      const double t = k / 1000.0, u = 1 - t;
      const double bx = u * u * u * p[0][0] + 3 * u * u * t * p[1][0] + 3 * u * t * t * p[2][0] +
                        t * t * t * p[3][0];
      const double by = u * u * u * p[0][1] + 3 * u * u * t * p[1][1] + 3 * u * t * t * p[2][1] +
                        t * t * t * p[3][1];
      double best = 1e9;
      for (int i = 0; i < flat.count; ++i) {
        best = std::fmin(best, DistanceToSegment(bx, by, flat.segments[i]));
      }
      worst = std::fmax(worst, best);
    }
    EXPECT_LE(worst, flatness) << "flatness " << flatness;
    // A coarser tolerance gives fewer pieces than a finer one would need.
    if (flatness == 4.0) {
      EXPECT_LE(flat.count, 8);
    }
  }
}

// Prepares a path for quarter-pixel scanning over one device row: 40 pixels become 160 sample
// columns by 4 sample rows. Paths given to it should stay left of deviceWidth, or their coverage
// is cut off at the buffer's edge.
struct AntialiasFixture {
  explicit AntialiasFixture(const RasterPath& path, int deviceWidth = 40)
      : flat(path, kIdentity, 1.0, true),
        buffer(4 * deviceWidth, 4, 1, BitmapMode::Bilevel, false, true) {
    // The scanner clears only the bytes of its own box; start from a clean
    // buffer so that the columns around the path can be checked too.
    std::memset(buffer.rows, 0, 4 * static_cast<size_t>(buffer.stride));
    flat.ScaleForAntialias();
    flat.SortSegments();
    // The scanner is made here rather than in the initializer list because flat has to be scaled
    // and sorted first. It points at the member flat, which is declared earlier and so is
    // destroyed later.
    scanner = std::make_unique<PathScanner>(&flat, false);
  }
  FlatPath flat;
  RasterBitmap buffer;
  std::unique_ptr<PathScanner> scanner;
};

// Quarter pixels under the inclusive rule: the left edge at x = 10.5 sets
// sub-columns 42 and 43 of pixel 10, the right edge at 20 sub-column 80 of
// pixel 20, and the bottom edge at y = 4 only sub-row 16, the top sub-row of
// device row 4.
TEST(ScanConverterTest, AntialiasedEdgeCoverage) {
  RasterPath path;
  AddRect(&path, 10.5, 0, 20, 4, false);
  AntialiasFixture f(path);
  int x0, x1;
  f.scanner->RenderAntialiasRow(&f.buffer, &x0, &x1, 0);
  EXPECT_EQ(x0, 10);
  EXPECT_EQ(x1, 20);
  EXPECT_EQ(Coverage(f.buffer, 9), 0);
  // Two sub-columns over four sub-rows give 8 of 16 samples. Pixel 20 has one sub-column, hence 4.
  EXPECT_EQ(Coverage(f.buffer, 10), 8);
  for (int x = 11; x < 20; ++x) EXPECT_EQ(Coverage(f.buffer, x), 16) << x;
  EXPECT_EQ(Coverage(f.buffer, 20), 4);
  EXPECT_EQ(Coverage(f.buffer, 21), 0);
  // Half coverage is the shape 0.5^1.5 of the rasterizer's ramp.
  EXPECT_NEAR(std::pow(Coverage(f.buffer, 10) / 16.0, 1.5), 0.3536, 0.0001);

  // Only the top sub-row is touched here, so the counts fall to a quarter: 2, 4 and 1.
  f.scanner->RenderAntialiasRow(&f.buffer, &x0, &x1, 4);
  EXPECT_EQ(Coverage(f.buffer, 10), 2);
  EXPECT_EQ(Coverage(f.buffer, 15), 4);
  EXPECT_EQ(Coverage(f.buffer, 20), 1);

  f.scanner->RenderAntialiasRow(&f.buffer, &x0, &x1, 5);
  // Device row 5 starts at sub-row 20, below the path's last sub-row 16. Such a row reports an
  // empty range, with x0 greater than x1.
  EXPECT_GT(x0, x1);
}

// The sum of coverage over a large triangle is its area, give or take the
// quarter-pixel band its inclusive edges add along the outline.
TEST(ScanConverterTest, AntialiasedCoverageMatchesArea) {
  RasterPath path;
  path.MoveTo(2.3, 1.1);
  path.LineTo(37.7, 9.6);
  path.LineTo(12.2, 38.4);
  path.CloseSubpath();
  AntialiasFixture f(path);
  double covered = 0;
  for (int y = 0; y < 40; ++y) {
    int x0, x1;
    f.scanner->RenderAntialiasRow(&f.buffer, &x0, &x1, y);
    // Rows 0 and 39 miss the triangle and return an empty range, so this loop does nothing for
    // them.
    for (int x = x0; x <= x1; ++x) covered += Coverage(f.buffer, x) / 16.0;
  }
  const double area = 0.5 * std::fabs((37.7 - 2.3) * (38.4 - 1.1) - (12.2 - 2.3) * (9.6 - 1.1));
  const double perimeter = std::hypot(35.4, 8.5) + std::hypot(25.5, 28.8) + std::hypot(9.9, 37.3);
  // The area is about 618 pixels and the perimeter about 113, so the sum must lie between 618 and
  // 675. It has to exceed the area because a sample counts as soon as the outline touches it.
  EXPECT_GT(covered, area);
  EXPECT_LT(covered, area + perimeter * 0.5);
}

TEST(ScanConverterTest, BoundsInQuarterPixelsTruncateTowardsZero) {
  RasterPath path;
  AddRect(&path, -1.25, -1.25, 1.75, 1.75, false);
  AntialiasFixture f(path);
  EXPECT_EQ(f.scanner->xMin, -5);
  EXPECT_EQ(f.scanner->xMax, 7);
  int xMin, yMin, xMax, yMax;
  // Dividing by 4 truncates: -5 / 4 gives -1, where a floor would give -2, and 7 / 4 gives 1. Code
  // using these bounds cannot assume a floor for negative coordinates.
  f.scanner->GetBoundsAntialiased(&xMin, &yMin, &xMax, &yMax);
  EXPECT_EQ(xMin, -1);
  EXPECT_EQ(yMin, -1);
  EXPECT_EQ(xMax, 1);
  EXPECT_EQ(yMax, 1);
}

TEST(ScanConverterTest, ClipAntialiasRowClearsOutsideThePath) {
  RasterPath path;
  AddRect(&path, 10.5, 0, 20, 4, false);
  AntialiasFixture f(path);
  // All samples start set because clipping only clears bits. Inside the asked columns the counts
  // then equal those of rendering the path: 8, 16 and 4.
  std::memset(f.buffer.rows, 0xFF, 4 * static_cast<size_t>(f.buffer.stride));
  f.scanner->ClipAntialiasRow(&f.buffer, 5, 30, 0);
  EXPECT_EQ(Coverage(f.buffer, 4), 16);  // outside the asked columns: untouched
  EXPECT_EQ(Coverage(f.buffer, 5), 0);
  EXPECT_EQ(Coverage(f.buffer, 10), 8);
  EXPECT_EQ(Coverage(f.buffer, 15), 16);
  EXPECT_EQ(Coverage(f.buffer, 20), 4);
  EXPECT_EQ(Coverage(f.buffer, 30), 0);
  EXPECT_EQ(Coverage(f.buffer, 31), 16);
}

TEST(ScanConverterTest, TestPointAndTestSpanFollowTheRule) {
  RasterPath path;
  AddRect(&path, 10, 10, 20, 20, false);
  AddRect(&path, 15, 15, 25, 25, false);
  for (bool evenOdd : {false, true}) {
    FlatPath flat(path, kIdentity, 1.0, true);
    flat.SortSegments();
    PathScanner scanner(&flat, evenOdd);
    // The spans serve as the reference for TestPoint, which must agree with them pixel by pixel,
    // including a margin of two pixels around both squares.
    const PixelSet inside = ScanPixels(path, evenOdd);
    for (int y = 8; y <= 27; ++y) {
      for (int x = 8; x <= 27; ++x) {
        EXPECT_EQ(scanner.TestPoint(x, y), inside.count({x, y}) == 1) << x << "," << y;
      }
    }
    EXPECT_TRUE(scanner.TestSpan(10, 20, 12));
    // Column 21 is outside the first square on row 12, and a single uncovered pixel fails the
    // whole span.
    EXPECT_FALSE(scanner.TestSpan(10, 21, 12));
    // Under even-odd, columns 16 to 19 of row 17 are uncovered, so the span fails; under non-zero
    // the overlap is filled and it passes.
    EXPECT_EQ(scanner.TestSpan(10, 25, 17), !evenOdd);  // through the overlap
    EXPECT_TRUE(scanner.TestSpan(16, 19, 15));          // the second square's top edge
  }
}

TEST(ScanConverterTest, RowsMayBeAskedInAnyOrder) {
  RasterPath path;
  path.MoveTo(3, 0);
  path.LineTo(30, 29);
  path.LineTo(0, 25);
  path.CloseSubpath();
  path.MoveTo(5, 5);
  path.LineTo(8, 5);
  path.LineTo(8, 8);
  path.CloseSubpath();
  // The small triangle makes some rows cross four edges. Reading from the bottom up must give the
  // same pixels, so the scanner may not rely on rows being asked in rising order.
  const PixelSet forward = ScanPixels(path, true);
  FlatPath flat(path, kIdentity, 1.0, true);
  flat.SortSegments();
  PathScanner scanner(&flat, true);
  PixelSet backward;
  for (int y = scanner.yMax; y >= scanner.yMin; --y) {
    int x0, x1;
    while (scanner.ScanSpan(y, &x0, &x1)) {
      for (int x = x0; x <= x1; ++x) backward.insert({x, y});
    }
  }
  EXPECT_EQ(backward, forward);
}

// Outline points of a stroke: a vertical side pair at x = 10.2 and 10.6.
void AddHintedBar(RasterPath* path, double left, double right) {
  path->MoveTo(left, 0);
  path->LineTo(left, 10);
  path->LineTo(right, 10);
  path->LineTo(right, 0);
  path->CloseSubpath();
}

TEST(ScanConverterTest, HintOfNarrowWidthSnapsFarSideToOnePixel) {
  RasterPath path;
  AddHintedBar(&path, 10.2, 10.6);
  // The first two numbers name the two side segments by their starting points, and the last two
  // give the range of points to move.
  path.RecordStrokeHint(0, 2, 0, 4);
  FlatPath flat(path, kIdentity, 1.0, true);
  ASSERT_EQ(flat.count, 4);
  EXPECT_DOUBLE_EQ(flat.segments[0].x0, 10.0);   // sLo = floor(10.2 + 0.5)
  // The far side stops 0.01 short of 11. At exactly 11 the inclusive edge rule would touch column
  // 11 as well and make the bar two pixels wide.
  EXPECT_DOUBLE_EQ(flat.segments[2].x0, 10.99);  // sLo + 1 - 0.01
  EXPECT_DOUBLE_EQ(flat.segments[0].y0, 0.0);    // the other axis stays
}

TEST(ScanConverterTest, OneSkewHintDisablesEveryHint) {
  RasterPath path;
  AddHintedBar(&path, 10.2, 10.6);
  path.MoveTo(0, 0);
  path.LineTo(3, 4);
  path.LineTo(5, 9);
  path.RecordStrokeHint(0, 2, 0, 4);
  path.RecordStrokeHint(5, 6, 5, 7);  // sides not axis-aligned
  FlatPath flat(path, kIdentity, 1.0, false);
  // The first hint is valid by itself, yet its bar keeps 10.2 and 10.6, because one unusable hint
  // drops the whole set.
  EXPECT_DOUBLE_EQ(flat.segments[0].x0, 10.2);
  EXPECT_DOUBLE_EQ(flat.segments[2].x0, 10.6);

  RasterPath outOfRange;
  AddHintedBar(&outOfRange, 10.2, 10.6);
  outOfRange.RecordStrokeHint(0, 2, 0, 4);
  outOfRange.RecordStrokeHint(4, 1000, 0, 4);  // names points the path lacks
  FlatPath unsnapped(outOfRange, kIdentity, 1.0, true);
  EXPECT_DOUBLE_EQ(unsnapped.segments[0].x0, 10.2);
}

TEST(ScanConverterTest, HugeAndNanCoordinatesAreSafe) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // The time limit at the end catches a scanner or flattener whose work grows with the size of the
  // coordinates.
  const auto start = std::chrono::steady_clock::now();

  RasterPath huge;
  AddRect(&huge, -1e300, -1e300, 1e300, 1e300, false);
  FlatPath hugeFlat(huge, kIdentity, 1.0, true);
  hugeFlat.ScaleForAntialias();
  hugeFlat.SortSegments();
  PathScanner hugeScanner(&hugeFlat, false);
  // 1e300 does not fit an int, and converting it would be undefined behaviour. Coordinates are
  // held to kDeviceCoordinateLimit first and then multiplied by 4 for the samples.
  EXPECT_EQ(hugeScanner.xMin, -4 * static_cast<int>(kDeviceCoordinateLimit));
  EXPECT_EQ(hugeScanner.yMax, 4 * static_cast<int>(kDeviceCoordinateLimit));
  RasterBitmap buffer(4 * 50, 4, 1, BitmapMode::Bilevel, false, true);
  int x0, x1;
  hugeScanner.RenderAntialiasRow(&buffer, &x0, &x1, 10);
  // The path is far wider than the buffer, so the reported range is cut to the buffer's 50 pixels,
  // 0 to 49.
  EXPECT_EQ(x0, 0);
  EXPECT_EQ(x1, 49);
  EXPECT_EQ(Coverage(buffer, 49), 16);

  // A NaN corner drops the two segments that touch it; the rest still scan.
  RasterPath withNan;
  withNan.MoveTo(0, 0);
  withNan.LineTo(10, 0);
  withNan.LineTo(nan, 10);
  withNan.LineTo(0, 10);
  withNan.CloseSubpath();
  FlatPath nanFlat(withNan, kIdentity, 1.0, true);
  EXPECT_EQ(nanFlat.count, 2);
  nanFlat.SortSegments();
  PathScanner nanScanner(&nanFlat, false);
  for (int y = -2; y < 12; ++y) {
    while (nanScanner.ScanSpan(y, &x0, &x1)) EXPECT_LE(x0, x1);
  }

  RasterPath curve;
  curve.MoveTo(0, 0);
  curve.CurveTo(nan, 1, 2, inf, 3, 3);
  // A NaN control point drops the entire curve rather than some of its pieces. For infinite
  // control points only the segment cap is checked.
  EXPECT_EQ(FlatPath(curve, kIdentity, 1.0, false).count, 0);
  RasterPath infCurve;
  infCurve.MoveTo(0, 0);
  infCurve.CurveTo(inf, 1, 2, -inf, 3, 3);
  EXPECT_LE(FlatPath(infCurve, kIdentity, 1.0, false).count, kMaxCurveSegments);

  const double infMatrix[6] = {inf, 0, 0, nan, 0, 0};
  RasterPath square;
  AddRect(&square, 1, 1, 2, 2, false);
  // The NaN in the matrix makes each transformed y NaN, so every segment is dropped.
  EXPECT_EQ(FlatPath(square, infMatrix, 1.0, true).count, 0);

  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
}

TEST(ScanConverterTest, EmptyPathHasAnEmptyBox) {
  RasterPath path;
  path.MoveTo(3, 3);  // a lone point draws nothing
  FlatPath flat(path, kIdentity, 1.0, true);
  EXPECT_EQ(flat.count, 0);
  PathScanner scanner(&flat, false);
  // The box is inverted, minimum above maximum, so a loop from yMin to yMax runs zero times.
  // Direct queries must still answer false.
  EXPECT_GT(scanner.xMin, scanner.xMax);
  EXPECT_GT(scanner.yMin, scanner.yMax);
  int x0, x1;
  EXPECT_FALSE(scanner.ScanSpan(3, &x0, &x1));
  EXPECT_FALSE(scanner.TestPoint(3, 3));
}

TEST(ScanConverterTest, BitRunsSetAndClearExactBits) {
  uint8_t row[4] = {0, 0, 0, 0};
  // The end is exclusive and bit 0 is the highest bit of the first byte. Bits 3 to 20 give 0x1F,
  // 0xFF and 0xF8.
  SetBitRun(row, 3, 21);
  EXPECT_EQ(row[0], 0x1F);
  EXPECT_EQ(row[1], 0xFF);
  EXPECT_EQ(row[2], 0xF8);
  EXPECT_EQ(row[3], 0x00);
  // Clears bit 5 alone, which is 0x04 in the byte: 0x1F becomes 0x1B.
  ClearBitRun(row, 5, 6);
  EXPECT_EQ(row[0], 0x1B);
  SetBitRun(row, 30, 30);  // empty run
  EXPECT_EQ(row[3], 0x00);
}

}  // namespace
}  // namespace morvenda::raster
