#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <ostream>
#include <set>
#include <utility>
#include <vector>

#include "engine/raster/rasterizer.h"
#include "engine/raster/scan_converter.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};
const double kIdentity[6] = {1, 0, 0, 1, 0, 0};

using Pixels = std::set<std::pair<int, int>>;

// A white Gray8 page without anti-aliasing, so that pixel sets follow the
// inclusive-edge rule exactly.
class TestPage {
 public:
  explicit TestPage(int width = 50, int height = 40, bool antialias = false)
      : bitmap(width, height, 1, BitmapMode::Gray8, true, false),
        rasterizer(&bitmap, antialias, HalftoneParams()) {
    rasterizer.Erase(kWhite, 255);
  }

  int Gray(int x, int y) const { return bitmap.rows[y * bitmap.stride + x]; }
  Pixels Painted() const {
    Pixels out;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        if (Gray(x, y) != 255) out.insert({x, y});
      }
    }
    return out;
  }

  RasterBitmap bitmap;
  Rasterizer rasterizer;
};

Pixels Box(int x0, int y0, int x1, int y1) {
  Pixels out;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  }
  return out;
}

void Polyline(RasterPath* path, std::initializer_list<std::pair<double, double>> points,
              bool close) {
  bool first = true;
  for (const auto& p : points) {
    if (first) {
      path->MoveTo(p.first, p.second);
    } else {
      path->LineTo(p.first, p.second);
    }
    first = false;
  }
  if (close) path->CloseSubpath();
}

// The subpaths of a path as point lists.
std::vector<std::vector<std::pair<double, double>>> Subpaths(const RasterPath& path) {
  std::vector<std::vector<std::pair<double, double>>> out;
  for (int i = 0; i < path.count; ++i) {
    if (path.flags[i] & kPathFirst) out.emplace_back();
    out.back().push_back({path.points[i].x, path.points[i].y});
  }
  return out;
}

int CountFlag(const RasterPath& path, uint8_t flag) {
  int n = 0;
  for (int i = 0; i < path.count; ++i) n += (path.flags[i] & flag) ? 1 : 0;
  return n;
}

// ---------------------------------------------------------------------------
// Caps: a horizontal segment from (10, 20) to (30, 20) of width 2.

struct CapCase {
  const char* label;
  int cap;
  Pixels expected;
};

void PrintTo(const CapCase& c, std::ostream* os) { *os << c.label; }

class CapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(CapTest, OutlineCoversTheCapShape) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(2);
  r.SetCapStyle(GetParam().cap);
  RasterPath path;
  Polyline(&path, {{10, 20}, {30, 20}}, false);
  EXPECT_EQ(r.StrokePath(path), RasterResult::Ok);
  EXPECT_EQ(page.Painted(), GetParam().expected);
}

Pixels RoundCapped() {
  // Half discs of radius 1 flatten to two lines through (9, 20) and (31, 20),
  // which touch rows 19 and 20 of the outer columns.
  Pixels p = Box(10, 19, 30, 21);
  p.insert({{9, 19}, {9, 20}, {31, 19}, {31, 20}});
  return p;
}

INSTANTIATE_TEST_SUITE_P(Caps, CapTest,
                         ::testing::Values(CapCase{"butt", 0, Box(10, 19, 30, 21)},
                                           CapCase{"round", 1, RoundCapped()},
                                           CapCase{"square", 2, Box(9, 19, 31, 21)},
                                           CapCase{"unknown_is_butt", 7, Box(10, 19, 30, 21)}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Joins and the miter limit.

TEST(StrokeJoinTest, MiterLimitAtARightAngle) {
  // Width 4 around (10,10)-(30,10)-(30,30): the miter tip is (32, 8); the
  // bevel runs from (30, 8) to (32, 10). sqrt(2) = 1.41421.
  for (double limit : {1.414, 1.415}) {
    TestPage page;
    Rasterizer& r = page.rasterizer;
    r.SetStrokeWidth(4);
    r.SetStrokeMiter(limit);
    RasterPath path;
    Polyline(&path, {{10, 10}, {30, 10}, {30, 30}}, false);
    r.StrokePath(path);
    const bool tip = limit > 1.4143;
    EXPECT_EQ(page.Gray(32, 8), tip ? 0 : 255) << limit;
    EXPECT_EQ(page.Gray(32, 9), 0) << limit;
    EXPECT_EQ(page.Gray(33, 8), 255) << limit;
  }
}

TEST(StrokeJoinTest, TurningBackAlwaysBevels) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(4);
  r.SetStrokeMiter(1e6);
  RasterPath path;
  Polyline(&path, {{10, 10}, {30, 10}, {10, 10}}, false);
  r.StrokePath(path);
  int rightmost = -1;
  for (const auto& p : page.Painted()) rightmost = std::max(rightmost, p.first);
  EXPECT_EQ(rightmost, 30);
}

TEST(StrokeJoinTest, ClosedSubpathsGetJoinsOpenOnesGetCaps) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(3);
  r.SetCapStyle(1);  // round caps show up as curve control points
  RasterPath closed, open;
  Polyline(&closed, {{10, 10}, {30, 10}, {20, 30}}, true);
  Polyline(&open, {{10, 10}, {30, 10}, {20, 30}, {10, 10}}, false);

  auto closedOutline = r.BuildStrokeOutline(closed, false);
  EXPECT_EQ(CountFlag(*closedOutline, kPathFirst), 6);  // 3 sides + 3 joins
  EXPECT_EQ(CountFlag(*closedOutline, kPathControl), 0);

  auto openOutline = r.BuildStrokeOutline(open, false);
  EXPECT_EQ(CountFlag(*openOutline, kPathFirst), 5);    // 3 sides + 2 joins
  EXPECT_EQ(CountFlag(*openOutline, kPathControl), 8);  // two caps of two curves

  r.SetJoinStyle(1);
  auto roundJoins = r.BuildStrokeOutline(closed, false);
  EXPECT_EQ(CountFlag(*roundJoins, kPathControl), 3 * 8);  // a circle of four curves per join

  RasterPath onePoint;
  onePoint.MoveTo(5, 5);
  EXPECT_EQ(r.BuildStrokeOutline(onePoint, false)->count, 0);
}

TEST(StrokeJoinTest, BuildStrokeOutlineCanFlattenAndDash) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(2);
  const double dashes[2] = {3, 2};
  r.SetDashPattern(dashes, 2, 0);
  RasterPath path;
  Polyline(&path, {{0, 10}, {10, 10}}, false);
  // Two dashes, each one rectangle; undashed it would be one.
  EXPECT_EQ(CountFlag(*r.BuildStrokeOutline(path, true), kPathFirst), 2);
  EXPECT_EQ(CountFlag(*r.BuildStrokeOutline(path, false), kPathFirst), 1);
}

// ---------------------------------------------------------------------------
// Dashes.

using Dashes = std::vector<std::vector<std::pair<double, double>>>;

Dashes Dash(Rasterizer& r, const RasterPath& path, std::vector<double> pattern, double phase) {
  r.SetDashPattern(pattern.data(), static_cast<int>(pattern.size()), phase);
  auto dashed = r.ApplyLineDash(path);
  EXPECT_NE(dashed, nullptr);
  return dashed == nullptr ? Dashes() : Subpaths(*dashed);
}

TEST(DashTest, PhaseShiftsThePattern) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  RasterPath line;
  Polyline(&line, {{0, 0}, {10, 0}}, false);
  EXPECT_EQ(Dash(r, line, {3, 2}, 0), (Dashes{{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}));
  EXPECT_EQ(Dash(r, line, {3, 2}, 4), (Dashes{{{1, 0}, {4, 0}}, {{6, 0}, {9, 0}}}));
  // Rounding makes this phase equal to the pattern length; the walk wraps.
  EXPECT_EQ(Dash(r, line, {3, 2}, -1e-17), (Dashes{{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}}));
  EXPECT_EQ(Dash(r, line, {3, 2}, 14), (Dashes{{{1, 0}, {4, 0}}, {{6, 0}, {9, 0}}}));
  // An odd count repeats with on and off exchanged: [3] is 3 on, 3 off, so
  // phase 4 starts 1 into a gap.
  EXPECT_EQ(Dash(r, line, {3}, 4), (Dashes{{{2, 0}, {5, 0}}, {{8, 0}, {10, 0}}}));
}

TEST(DashTest, EachSubpathRestartsAndDashesTurnCorners) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  RasterPath two;
  Polyline(&two, {{0, 0}, {10, 0}}, false);
  Polyline(&two, {{0, 5}, {10, 5}}, false);
  EXPECT_EQ(Dash(r, two, {3, 2}, 0),
            (Dashes{{{0, 0}, {3, 0}}, {{5, 0}, {8, 0}}, {{0, 5}, {3, 5}}, {{5, 5}, {8, 5}}}));
  RasterPath corner;
  Polyline(&corner, {{0, 0}, {4, 0}, {4, 4}}, false);
  EXPECT_EQ(Dash(r, corner, {5, 1}, 0), (Dashes{{{0, 0}, {4, 0}, {4, 1}}, {{4, 2}, {4, 4}}}));
}

TEST(DashTest, UnusablePatternsStrokeSolid) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<std::vector<double>> patterns = {{3, -1}, {0, 0}, {nan, 2}, {0.0001}};
  TestPage reference;
  RasterPath line;
  Polyline(&line, {{0.5, 5.5}, {10000.5, 5.5}}, false);  // long enough to bound [0.0001]
  reference.rasterizer.StrokePath(line);
  ASSERT_EQ(reference.Painted(), Box(0, 5, 49, 5));
  for (const auto& pattern : patterns) {
    TestPage page;
    Rasterizer& r = page.rasterizer;
    r.SetDashPattern(pattern.data(), static_cast<int>(pattern.size()), 0);
    EXPECT_EQ(r.ApplyLineDash(line), nullptr) << pattern[0];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(r.StrokePath(line), RasterResult::Ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(page.Painted(), reference.Painted()) << pattern[0];
  }
}

TEST(DashTest, ManyPointsWithFewDashesStayDashed) {
  // The bound is on dash boundaries, not on the path's own points.
  TestPage page;
  Rasterizer& r = page.rasterizer;
  RasterPath dense;
  dense.MoveTo(0, 0);
  for (int i = 1; i <= 300000; ++i) dense.LineTo(i * 0.0001, 0);
  const double dashes[2] = {3, 2};
  r.SetDashPattern(dashes, 2, 0);
  auto dashed = r.ApplyLineDash(dense);
  ASSERT_NE(dashed, nullptr);
  EXPECT_EQ(CountFlag(*dashed, kPathFirst), 6);  // 30 long, one dash per 5
}

TEST(DashTest, OnlyTheVisiblePartIsWalked) {
  // Twenty million units of [3 2] would be eight million dash boundaries;
  // off the page the pattern only advances, so the page still shows dashes
  // in step with the line's start: 0.5 + 5k to 3.5 + 5k.
  TestPage page;
  Rasterizer& r = page.rasterizer;
  const double dashes[2] = {3, 2};
  r.SetDashPattern(dashes, 2, 0);
  RasterPath line;
  Polyline(&line, {{-1e7 + 0.5, 10.5}, {1e7 + 0.5, 10.5}}, false);
  const auto start = std::chrono::steady_clock::now();
  r.StrokePath(line);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  Pixels expected;
  for (int k = 0; k < 10; ++k) {
    for (const auto& p : Box(5 * k, 10, 5 * k + 3, 10)) expected.insert(p);
  }
  EXPECT_EQ(page.Painted(), expected);

  // The same with a width: a dash cut at the edge of the walked box ends
  // out of sight, so the visible dashes are whole rectangles.
  TestPage wide;
  wide.rasterizer.SetDashPattern(dashes, 2, 0);
  wide.rasterizer.SetStrokeWidth(2);
  wide.rasterizer.StrokePath(line);
  Pixels expectedWide;
  for (int k = 0; k < 10; ++k) {
    for (const auto& p : Box(5 * k, 9, 5 * k + 3, 11)) expectedWide.insert(p);
  }
  EXPECT_EQ(wide.Painted(), expectedWide);
}

TEST(DashTest, DashedStrokeDrawsOnlyTheDashes) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  const double dashes[2] = {3, 2};
  r.SetDashPattern(dashes, 2, 0);
  RasterPath line;
  Polyline(&line, {{10.5, 5.5}, {20.5, 5.5}}, false);
  r.StrokePath(line);  // hairline dashes 10.5-13.5 and 15.5-18.5
  Pixels expected = Box(10, 5, 13, 5);
  for (const auto& p : Box(15, 5, 18, 5)) expected.insert(p);
  EXPECT_EQ(page.Painted(), expected);
}

// ---------------------------------------------------------------------------
// Stroke adjustment.

TEST(StrokeAdjustTest, SnapsTheSidesOfATwoSegmentPath) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(2.4);
  r.SetStrokeAdjustment(true);
  RasterPath path;
  Polyline(&path, {{10.3, 20.2}, {30.6, 20.2}, {30.6, 40.7}}, false);
  auto outline = r.BuildStrokeOutline(path, false);
  ASSERT_EQ(outline->count, 15);
  ASSERT_EQ(outline->hintCount, 3);
  // The horizontal side runs from 19.0 to 21.4: width 2, snapped to 19 and
  // 20.99 with the centre line at 19.995. The vertical one from 29.4 to 31.8
  // snaps to 29 and 30.99, centre 29.995.
  FlatPath flat(*outline, kIdentity, 1, true);
  const std::vector<std::pair<double, double>> starts = {
      {10.3, 20.99},    {10.3, 19},      {29.995, 19},  {29.995, 20.99},  // side 0
      {29.995, 19.995}, {29.995, 19},    {30.99, 19},   {30.99, 19.995},  // miter join
      {29, 19.995},     {30.99, 19.995}, {30.99, 40.7}, {29, 40.7}};      // side 1
  ASSERT_EQ(flat.count, static_cast<int>(starts.size()));
  for (int i = 0; i < flat.count; ++i) {
    EXPECT_NEAR(flat.segments[i].x0, starts[i].first, 1e-9) << i;
    EXPECT_NEAR(flat.segments[i].y0, starts[i].second, 1e-9) << i;
  }
  r.StrokePath(path);
  EXPECT_EQ(page.Gray(15, 19), 0);
  EXPECT_EQ(page.Gray(15, 20), 0);
  EXPECT_EQ(page.Gray(15, 21), 255);  // unadjusted, 21.4 would reach row 21
  EXPECT_EQ(page.Gray(29, 35), 0);
  EXPECT_EQ(page.Gray(30, 35), 0);
  EXPECT_EQ(page.Gray(31, 35), 255);
}

TEST(StrokeAdjustTest, ClosedRectangleSnapsToWholePixels) {
  for (bool adjust : {false, true}) {
    TestPage page;
    Rasterizer& r = page.rasterizer;
    r.SetStrokeWidth(2.4);
    r.SetStrokeAdjustment(adjust);
    RasterPath path;
    Polyline(&path, {{10.3, 10.2}, {30.6, 10.2}, {30.6, 30.7}, {10.3, 30.7}}, true);
    r.StrokePath(path);
    // Sides: top 9.0..11.4, right 29.4..31.8, bottom 29.5..31.9, left
    // 9.1..11.5. Snapped: top rows 9-10, right columns 29-30, bottom rows
    // 30-31, left columns 9-10.
    Pixels expected = adjust ? Box(9, 9, 30, 31) : Box(9, 9, 31, 31);
    const Pixels hole = adjust ? Box(11, 11, 28, 29) : Box(12, 12, 28, 28);
    for (const auto& p : hole) expected.erase(p);
    EXPECT_EQ(page.Painted(), expected) << adjust;
  }
}

// ---------------------------------------------------------------------------
// Hairlines.

struct HairlineCase {
  const char* label;
  double x0, y0, x1, y1;
  std::vector<std::pair<int, std::pair<int, int>>> rows;  // row, first and last column
};

void PrintTo(const HairlineCase& c, std::ostream* os) { *os << c.label; }

class HairlineTest : public ::testing::TestWithParam<HairlineCase> {};

TEST_P(HairlineTest, RowRunsWithoutGapsOrOverlaps) {
  const HairlineCase& c = GetParam();
  Pixels expected;
  for (const auto& row : c.rows) {
    for (int x = row.second.first; x <= row.second.second; ++x) expected.insert({x, row.first});
  }
  for (bool reversed : {false, true}) {
    TestPage page;
    RasterPath path;
    if (reversed) {
      Polyline(&path, {{c.x1, c.y1}, {c.x0, c.y0}}, false);
    } else {
      Polyline(&path, {{c.x0, c.y0}, {c.x1, c.y1}}, false);
    }
    EXPECT_EQ(page.rasterizer.StrokePath(path), RasterResult::Ok);
    EXPECT_EQ(page.Painted(), expected) << reversed;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, HairlineTest,
    ::testing::Values(
        HairlineCase{
            "shallow", 0.5, 0.5, 10.5, 3.5, {{0, {0, 1}}, {1, {2, 4}}, {2, {5, 7}}, {3, {8, 10}}}},
        HairlineCase{"shallow_leftwards",
                     10.5,
                     0.5,
                     0.5,
                     3.5,
                     {{0, {9, 10}}, {1, {6, 8}}, {2, {3, 5}}, {3, {0, 2}}}},
        HairlineCase{"steep",
                     2.5,
                     0.5,
                     4.5,
                     10.5,
                     {{0, {2, 2}},
                      {1, {2, 2}},
                      {2, {2, 2}},
                      {3, {3, 3}},
                      {4, {3, 3}},
                      {5, {3, 3}},
                      {6, {3, 3}},
                      {7, {3, 3}},
                      {8, {4, 4}},
                      {9, {4, 4}},
                      {10, {4, 4}}}},
        HairlineCase{"horizontal", 3.2, 7.9, 12.8, 7.1, {{7, {3, 12}}}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(HairlineClipTest, ClippedAndHugeHairlines) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  RasterPath clip;
  Polyline(&clip, {{0, 0}, {5, 0}, {5, 5}, {0, 5}}, true);
  r.PushState();
  r.IntersectClip(clip, false);
  RasterPath line;
  Polyline(&line, {{0.5, 0.5}, {10.5, 3.5}}, false);
  r.StrokePath(line);
  EXPECT_EQ(page.Painted(), (Pixels{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}, {5, 2}}));
  r.PopState();

  // Lines over a hundred million rows or columns return at once and draw
  // only what falls on the page.
  r.Erase(kWhite, 255);
  const auto start = std::chrono::steady_clock::now();
  RasterPath tall, wide;
  Polyline(&tall, {{5.5, -1e8}, {6.5, 1e8}}, false);
  Polyline(&wide, {{-1e8, 3.5}, {1e8, 5.5}}, false);
  r.StrokePath(tall);
  r.StrokePath(wide);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  int painted = 0;
  for (const auto& p : page.Painted()) painted += p.second != 4 ? 1 : 0;
  EXPECT_EQ(painted, 39);  // one pixel in every row but row 4
  EXPECT_EQ(page.Painted().count({0, 4}), 1u);
  EXPECT_EQ(page.Painted().count({49, 4}), 1u);
}

TEST(HairlineClipTest, HairlinesComposite) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeOpacity(0.5);
  RasterPath line;
  Polyline(&line, {{2.5, 2.5}, {8.5, 2.5}}, false);
  r.StrokePath(line);
  EXPECT_EQ(page.Gray(5, 2), 127);  // ((255 - 128) x 255) / 255
}

// ---------------------------------------------------------------------------
// Thin and degenerate strokes.

TEST(StrokePathTest, ThinWidthIsAnOutlineNotAHairline) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  r.SetStrokeWidth(0.0001);
  RasterPath line;
  Polyline(&line, {{10, 20.5}, {30, 20.5}}, false);
  r.StrokePath(line);
  EXPECT_EQ(page.Painted(), Box(10, 20, 30, 20));
}

TEST(StrokePathTest, EmptyAndUnreasonablePaths) {
  TestPage page(50, 40, true);
  Rasterizer& r = page.rasterizer;
  RasterPath empty;
  EXPECT_EQ(r.StrokePath(empty), RasterResult::PathEmpty);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const auto start = std::chrono::steady_clock::now();
  for (double width : {0.0, 1.0, 1e300, -3.0, nan, inf}) {
    r.SetStrokeWidth(width);
    r.SetStrokeMiter(nan);
    r.SetCapStyle(1);
    r.SetJoinStyle(1);
    RasterPath path;
    Polyline(&path, {{nan, 3}, {1e300, -1e300}, {4, inf}, {10, 10}}, true);
    // A curve this wild flattens to 1024 lines; with a page-sized round join
    // at each of them the fill has millions of segments, which is slow but
    // bounded, so it is kept to the ordinary widths here.
    if (!(std::fabs(width) > 1e6)) {
      path.MoveTo(5, 5);
      path.CurveTo(1e308, 0, -1e308, 40, 20, 20);
    }
    EXPECT_EQ(r.StrokePath(path), RasterResult::Ok) << width;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(StrokePathTest, CurvesAreFlattenedInUserSpace) {
  TestPage page;
  Rasterizer& r = page.rasterizer;
  RasterPath curve;
  curve.MoveTo(0, 0);
  curve.CurveTo(5, 0, 5, 0, 10, 0);  // flat already: one line
  auto flat = Rasterizer::FlattenCurves(curve, *r.state, 1.0);
  EXPECT_EQ(flat->count, 2);
  // Scaled by 100 the same bend must be cut finer.
  RasterPath bend;
  bend.MoveTo(0, 0);
  bend.CurveTo(0, 1, 1, 1, 1, 0);
  const int unscaled = Rasterizer::FlattenCurves(bend, *r.state, 1.0)->count;
  r.SetTransform(100, 0, 0, 100, 0, 0);
  auto scaled = Rasterizer::FlattenCurves(bend, *r.state, 1.0);
  EXPECT_GT(scaled->count, unscaled);
  EXPECT_EQ(scaled->points[scaled->count - 1].x, 1);  // still user space
  EXPECT_FALSE(scaled->flags[scaled->count - 1] & kPathClosed);
  bend.CloseSubpath();
  auto closed = Rasterizer::FlattenCurves(bend, *r.state, 1.0);
  EXPECT_TRUE(closed->flags[closed->count - 1] & kPathClosed);
}

}  // namespace
}  // namespace morvenda::raster
