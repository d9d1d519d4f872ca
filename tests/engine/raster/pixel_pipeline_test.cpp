#include "engine/raster/pixel_pipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <set>
#include <utility>

#include "engine/raster/rasterizer.h"

namespace morvenda::raster {
namespace {

using content::BlendMode;

const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kBlack[3] = {0, 0, 0};

// A white page with an alpha plane and its rasterizer.
class TestPage {
 public:
  TestPage(int width, int height, BitmapMode mode, bool antialias, uint8_t alphaValue = 255,
           const HalftoneParams& halftone = HalftoneParams())
      : bitmap(width, height, 1, mode, true, false), rasterizer(&bitmap, antialias, halftone) {
    rasterizer.Erase(kWhite, alphaValue);
  }

  int Gray(int x, int y) const {
    uint8_t p[3];
    bitmap.ReadPixel(x, y, p);
    return p[0];
  }
  int Alpha(int x, int y) const { return bitmap.alpha[y * bitmap.width + x]; }
  // The pixels that are no longer white.
  std::set<std::pair<int, int>> Painted() const {
    std::set<std::pair<int, int>> out;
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

void AddRect(RasterPath* path, double x0, double y0, double x1, double y1) {
  path->MoveTo(x0, y0);
  path->LineTo(x1, y0);
  path->LineTo(x1, y1);
  path->LineTo(x0, y1);
  path->CloseSubpath();
}

std::set<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> out;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) out.insert({x, y});
  }
  return out;
}

// ---------------------------------------------------------------------------
// Which pixels a fill covers: pixel (x, y) is [x, x+1) x [y, y+1) and edges
// are inclusive, so a pixel an edge touches is painted.

struct CoverageCase {
  const char* label;
  double x0, y0, x1, y1;
  int px0, py0, px1, py1;  // expected painted box, inclusive
};

void PrintTo(const CoverageCase& c, std::ostream* os) { *os << c.label; }

class FillCoverageTest : public ::testing::TestWithParam<CoverageCase> {};

TEST_P(FillCoverageTest, PaintsExactlyTheTouchedPixels) {
  const CoverageCase& c = GetParam();
  TestPage page(30, 24, BitmapMode::Gray8, false, 0);
  RasterPath path;
  AddRect(&path, c.x0, c.y0, c.x1, c.y1);
  EXPECT_EQ(page.rasterizer.FillPath(path, false), RasterResult::Ok);
  EXPECT_EQ(page.Painted(), Box(c.px0, c.py0, c.px1, c.py1));
  // A plain opaque fill stores the colour and alpha 255; the rest keeps alpha 0.
  EXPECT_EQ(page.Gray(c.px0, c.py0), 0);
  EXPECT_EQ(page.Alpha(c.px0, c.py0), 255);
  EXPECT_EQ(page.Alpha(c.px1, c.py1), 255);
  if (c.px1 + 1 < 30) {
    EXPECT_EQ(page.Alpha(c.px1 + 1, c.py1), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, FillCoverageTest,
    ::testing::Values(CoverageCase{"integer_square", 10, 10, 20, 20, 10, 10, 20, 20},
                      CoverageCase{"reversed_corners", 20, 20, 10, 10, 10, 10, 20, 20},
                      CoverageCase{"fractional", 10.5, 10.25, 12.75, 11.5, 10, 10, 12, 11},
                      // Touches the last column: partial against the base
                      // region, still painted up to column 29.
                      CoverageCase{"last_column", 25, 2, 30, 5, 25, 2, 29, 5},
                      CoverageCase{"off_the_top_left", -5, -5, 2, 2, 0, 0, 2, 2},
                      CoverageCase{"huge", -1e300, -1e300, 1e300, 1e300, 0, 0, 29, 23}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FillPathTest, FillRulesOnOverlappingSquares) {
  for (bool evenOdd : {false, true}) {
    TestPage page(50, 50, BitmapMode::Gray8, false);
    RasterPath path;
    AddRect(&path, 10, 10, 30, 30);
    AddRect(&path, 20, 20, 40, 40);  // same direction
    page.rasterizer.FillPath(path, evenOdd);
    EXPECT_EQ(page.Gray(15, 15), 0) << evenOdd;
    EXPECT_EQ(page.Gray(35, 35), 0) << evenOdd;
    // Inside both: winding 2 is inside only for non-zero.
    EXPECT_EQ(page.Gray(25, 25), evenOdd ? 255 : 0);
    // Edges of the overlap are touched, so they are painted under both rules.
    EXPECT_EQ(page.Gray(20, 25), 0);
    EXPECT_EQ(page.Gray(30, 25), 0);
  }
}

TEST(FillPathTest, EmptyPathAndFillOutsideTheClip) {
  TestPage page(20, 20, BitmapMode::Gray8, false);
  RasterPath empty;
  EXPECT_EQ(page.rasterizer.FillPath(empty, false), RasterResult::PathEmpty);
  RasterPath outside;
  AddRect(&outside, 25, 25, 40, 40);
  EXPECT_EQ(page.rasterizer.FillPath(outside, false), RasterResult::Ok);
  RasterPath notANumber;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  AddRect(&notANumber, nan, 2, 5, nan);
  EXPECT_EQ(page.rasterizer.FillPath(notANumber, false), RasterResult::Ok);
  EXPECT_TRUE(page.Painted().empty());
}

// ---------------------------------------------------------------------------
// Anti-aliasing: coverage of a 4 x 4 cell, shape = (count / 16)^1.5, then
// a = floor(shape x 255 + 0.5) and an opaque black source over white gives
// ((255 - a) x 255) / 255.

struct EdgeCase {
  const char* label;
  double right;  // right edge of the rectangle from x = 10
  int x, y;      // probed pixel
  int expected;  // gray
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.label; }

class AntialiasEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(AntialiasEdgeTest, CoverageBecomesShape) {
  const EdgeCase& c = GetParam();
  TestPage page(30, 30, BitmapMode::Gray8, true);
  RasterPath path;
  AddRect(&path, 10, 10, c.right, 20);
  page.rasterizer.FillPath(path, false);
  EXPECT_EQ(page.Gray(c.x, c.y), c.expected);
  EXPECT_EQ(page.Alpha(c.x, c.y), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, AntialiasEdgeTest,
    ::testing::Values(EdgeCase{"interior", 20.5, 15, 15, 0},
                      // Right edge at 20.5: sub-pixels 80..82 of each sub-row, 12 of 16.
                      EdgeCase{"three_quarters", 20.5, 20, 15, 89},
                      // Right edge at 20.25: 8 of 16, shape 0.354, a = 90.
                      EdgeCase{"half", 20.25, 20, 15, 165},
                      // The bottom edge touches sub-row 80 only: 4 of 16, a = 32.
                      EdgeCase{"bottom_row", 20.5, 15, 20, 223},
                      EdgeCase{"corner", 20.5, 20, 20, 234},  // 3 of 16, a = 21
                      EdgeCase{"outside_right", 20.5, 21, 15, 255},
                      EdgeCase{"outside_below", 20.5, 15, 21, 255}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(FillPathTest, AntialiasedFillUnderAPartialClip) {
  TestPage page(30, 30, BitmapMode::Gray8, true);
  RasterPath clip;
  // A rectangle only narrows the clip rectangle; its fractional right edge
  // still cuts sub-pixels out of the anti-aliased rows.
  AddRect(&clip, 5, 5, 15.5, 15);
  page.rasterizer.IntersectClip(clip, false);
  ASSERT_EQ(page.rasterizer.state->clip->PathCount(), 0);
  RasterPath fill;
  AddRect(&fill, 0, 0, 29, 29);
  page.rasterizer.FillPath(fill, false);
  EXPECT_EQ(page.Gray(5, 5), 0);
  EXPECT_EQ(page.Gray(10, 15), 0);
  EXPECT_EQ(page.Gray(15, 10), 89);  // sub-pixels 60..62 kept: 12 of 16
  EXPECT_EQ(page.Gray(16, 10), 255);
  EXPECT_EQ(page.Gray(4, 10), 255);
  EXPECT_EQ(page.Gray(10, 16), 255);
}

// ---------------------------------------------------------------------------
// Clipping through the rasterizer.

TEST(FillPathTest, ClipIntersectionAndRestore) {
  TestPage page(40, 40, BitmapMode::Gray8, false);
  Rasterizer& r = page.rasterizer;
  r.PushState();
  RasterPath rect, triangle, fill;
  AddRect(&rect, 5, 5, 15, 15);
  triangle.MoveTo(0, 0);
  triangle.LineTo(20, 0);
  triangle.LineTo(0, 20);
  triangle.CloseSubpath();
  AddRect(&fill, 0, 0, 39, 39);

  r.IntersectClip(triangle, false);
  r.FillPath(fill, false);
  // Row y of the triangle reaches column 20 - y: 21 + 20 + ... + 1 pixels.
  EXPECT_EQ(page.Painted().size(), 231u);

  r.Erase(kWhite, 255);
  r.IntersectClip(rect, false);
  r.FillPath(fill, false);
  // 5 <= x, y <= 15 and x <= 20 - y: 11 + 10 + ... + 1.
  std::set<std::pair<int, int>> expected;
  for (int y = 5; y <= 15; ++y) {
    for (int x = 5; x <= 15 && x <= 20 - y; ++x) expected.insert({x, y});
  }
  EXPECT_EQ(expected.size(), 66u);
  EXPECT_EQ(page.Painted(), expected);

  ASSERT_EQ(r.PopState(), RasterResult::Ok);
  r.Erase(kWhite, 255);
  r.FillPath(fill, false);
  EXPECT_EQ(page.Painted().size(), 1600u);
}

// ---------------------------------------------------------------------------
// The pixel pipeline on one pixel: mode, destination, source, opacity,
// shape, soft mask, backdrop, blend function -> memory bytes and alpha.

struct CompositeCase {
  const char* label;
  BitmapMode mode;
  uint8_t destination[3];  // red, green, blue (or gray)
  int destinationAlpha;
  uint8_t source[3];
  double opacity;
  double shape;  // < 0: no shape
  int softMask;  // < 0: none
  int backdrop;  // < 0: not in a group
  BlendMode blend;
  uint8_t memory[3];  // expected bytes in memory order
  int alpha;
};

void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.label; }

class CompositeTest : public ::testing::TestWithParam<CompositeCase> {};

TEST_P(CompositeTest, WritesTheFormulaResult) {
  const CompositeCase& c = GetParam();
  TestPage page(4, 2, c.mode, false);
  Rasterizer& r = page.rasterizer;
  r.Erase(c.destination, static_cast<uint8_t>(c.destinationAlpha));
  if (c.softMask >= 0) {
    auto* mask = new RasterBitmap(4, 2, 1, BitmapMode::Gray8, false, false);
    std::memset(mask->rows, c.softMask, 4);
    std::memset(mask->rows + mask->stride, c.softMask, 4);
    r.ReplaceSoftMask(mask);
  }
  RasterBitmap backdrop(6, 4, 1, BitmapMode::Gray8, true, false);
  if (c.backdrop >= 0) {
    std::memset(backdrop.alpha, c.backdrop, 24);
    r.SetGroupBackdrop(&backdrop, 1, 1);
  }
  r.UseBlendFunction(BlendFunctionFor(c.blend));

  PaintCursor cursor;
  r.StartPaintCursor(&cursor, 1, 1, nullptr, c.source, c.opacity, c.shape >= 0);
  if (c.shape >= 0) cursor.shape = c.shape;
  r.PaintPixel(&cursor);
  EXPECT_EQ(cursor.x, 2);

  const uint8_t* at = page.bitmap.rows + page.bitmap.stride + (c.mode == BitmapMode::Gray8 ? 1 : 3);
  const int n = c.mode == BitmapMode::Gray8 ? 1 : 3;
  for (int i = 0; i < n; ++i) EXPECT_EQ(at[i], c.memory[i]) << "byte " << i;
  EXPECT_EQ(page.Alpha(1, 1), c.alpha);
  // The neighbour is untouched.
  EXPECT_EQ(page.Alpha(2, 1), c.destinationAlpha);
}

constexpr BitmapMode kGray = BitmapMode::Gray8;
constexpr BitmapMode kRgb = BitmapMode::Rgb24;
constexpr BitmapMode kBgr = BitmapMode::Bgr24;
constexpr BlendMode kNormal = BlendMode::Normal;

INSTANTIATE_TEST_SUITE_P(
    Table, CompositeTest,
    ::testing::Values(
        CompositeCase{"opaque_black", kGray, {255}, 0, {0}, 1.0, -1, -1, -1, kNormal, {0}, 255},
        CompositeCase{
            "half_over_transparent", kGray, {200}, 0, {77}, 0.5, -1, -1, -1, kNormal, {77}, 128},
        // Over a transparent pixel the source comes out as it is, with a
        // = floor(0.3 x 255 + 0.5) = 77 as the result's alpha; a shape too
        // small to give a byte leaves colour 0 under alpha 0.
        CompositeCase{"shape_over_transparent_rgb", kRgb, {9, 8, 7}, 0, {200, 100, 50}, 1.0, 0.3,
                      -1, -1, kNormal, {200, 100, 50}, 77},
        CompositeCase{"vanishing_shape_over_transparent", kGray, {90}, 0, {200}, 1.0, 0.001, -1,
                      -1, kNormal, {0}, 0},
        CompositeCase{
            "half_black_over_white", kGray, {255}, 255, {0}, 0.5, -1, -1, -1, kNormal, {127}, 255},
        CompositeCase{"bgr_red_plain",
                      kBgr,
                      {255, 255, 255},
                      255,
                      {255, 0, 0},
                      1.0,
                      -1,
                      -1,
                      -1,
                      kNormal,
                      {0, 0, 255},
                      255},
        CompositeCase{"rgb_red_plain",
                      kRgb,
                      {255, 255, 255},
                      255,
                      {255, 0, 0},
                      1.0,
                      -1,
                      -1,
                      -1,
                      kNormal,
                      {255, 0, 0},
                      255},
        CompositeCase{"half_coverage_shape",
                      kGray,
                      {255},
                      255,
                      {0},
                      1.0,
                      0.35355339059327373,
                      -1,
                      -1,
                      kNormal,
                      {165},
                      255},
        CompositeCase{
            "soft_mask_128", kGray, {255}, 255, {0}, 1.0, -1, 128, -1, kNormal, {127}, 255},
        CompositeCase{
            "soft_mask_and_shape", kGray, {255}, 255, {0}, 0.5, 0.5, 200, -1, kNormal, {205}, 255},
        // The backdrop raises aT but the alpha plane gets aR.
        CompositeCase{"backdrop", kGray, {0}, 0, {255}, 0.5, -1, -1, 255, kNormal, {128}, 128},
        CompositeCase{"multiply_plain",
                      kGray,
                      {200},
                      255,
                      {100},
                      1.0,
                      -1,
                      -1,
                      -1,
                      BlendMode::Multiply,
                      {78},
                      255},
        // Plain with a blend function: div255((255 - dA) s + dA B).
        CompositeCase{"multiply_plain_dA_128",
                      kGray,
                      {200},
                      128,
                      {100},
                      1.0,
                      -1,
                      -1,
                      -1,
                      BlendMode::Multiply,
                      {89},
                      255},
        CompositeCase{"multiply_half",
                      kGray,
                      {200},
                      255,
                      {100},
                      0.5,
                      -1,
                      -1,
                      -1,
                      BlendMode::Multiply,
                      {138},
                      255},
        CompositeCase{"rgb_half",
                      kRgb,
                      {10, 200, 255},
                      255,
                      {250, 0, 100},
                      0.5,
                      -1,
                      -1,
                      -1,
                      kNormal,
                      {130, 99, 177},
                      255},
        CompositeCase{"bgr_half",
                      kBgr,
                      {10, 200, 255},
                      255,
                      {250, 0, 100},
                      0.5,
                      -1,
                      -1,
                      -1,
                      kNormal,
                      {177, 99, 130},
                      255},
        CompositeCase{"rgb_screen_half_dA_64",
                      kRgb,
                      {10, 200, 255},
                      64,
                      {250, 0, 100},
                      0.5,
                      -1,
                      -1,
                      -1,
                      BlendMode::Screen,
                      {202, 80, 162},
                      160},
        // Opacities outside 0..1 are clamped.
        CompositeCase{
            "opacity_above_one", kGray, {255}, 255, {0}, 7.0, -1, -1, -1, kNormal, {0}, 255},
        CompositeCase{
            "opacity_below_zero", kGray, {90}, 40, {0}, -3.0, -1, -1, -1, kNormal, {90}, 40}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PixelPipelineTest, RoundedDivisionBy255) {
  // Exact on multiples of 255; elsewhere a shift-only rounding that may land
  // on the far side of a half by at most 1/255.
  for (int k = 0; k <= 255; ++k) ASSERT_EQ(Div255(255 * k), k) << k;
  for (int v = 0; v <= 65025; ++v) {
    ASSERT_LE(std::fabs(Div255(v) - v / 255.0), 0.5 + 1.0 / 255) << v;
  }
  EXPECT_EQ(Div255(33023), 129);  // 129.502: the shift rounds down here
}

TEST(PixelPipelineTest, SkipAndRunsAdvanceTheCursor) {
  TestPage page(20, 2, BitmapMode::Bilevel, false);
  PaintCursor cursor;
  page.rasterizer.StartPaintCursor(&cursor, 6, 1, nullptr, kBlack, 1.0, false);
  page.rasterizer.SkipPixel(&cursor);
  page.rasterizer.PaintPixel(&cursor);  // x = 7, last bit of the first byte
  page.rasterizer.PaintPixel(&cursor);  // x = 8, first bit of the next
  EXPECT_EQ(cursor.x, 9);
  EXPECT_EQ(cursor.bitMask, 0x40);
  EXPECT_EQ(page.Gray(6, 1), 255);
  EXPECT_EQ(page.Gray(7, 1), 0);
  EXPECT_EQ(page.Gray(8, 1), 0);
  page.rasterizer.PaintRun(&cursor, 10, 17, 1);
  const uint8_t* row = page.bitmap.rows + page.bitmap.stride;
  EXPECT_EQ(row[0], 0xFE);
  EXPECT_EQ(row[1], 0x40);  // 8 black, 9 white, 10..15 black
  EXPECT_EQ(row[2], 0x3F);  // 16, 17 black
  EXPECT_EQ(cursor.x, 18);
}

// ---------------------------------------------------------------------------
// Bilevel pages: every painted pixel is decided by the halftone screen.

TEST(FillPathTest, BilevelFillsFollowTheScreen) {
  HalftoneParams dispersed4;
  dispersed4.size = 4;  // 17 255 34 204 / 153 85 170 102 / 51 221 1 238 / 187 119 136 68
  TestPage page(16, 8, BitmapMode::Bilevel, false, 255, dispersed4);
  Rasterizer& r = page.rasterizer;
  RasterPath black, gray;
  AddRect(&black, 8, 0, 15, 3);
  r.FillPath(black, false);
  const uint8_t mid[3] = {128, 128, 128};
  r.ReplaceFillPattern(new SolidColorPattern(mid));
  AddRect(&gray, 0, 0, 3, 3);
  r.FillPath(gray, false);
  const int stride = page.bitmap.stride;
  // White where the threshold is at most 128.
  const uint8_t expected[4] = {0xA0 | 0x0F, 0x50 | 0x0F, 0xA0 | 0x0F, 0x50 | 0x0F};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(page.bitmap.rows[y * stride], expected[y]) << y;
    EXPECT_EQ(page.bitmap.rows[y * stride + 1], 0x00) << y;  // black clears every bit
  }
  EXPECT_EQ(page.bitmap.rows[4 * stride], 0xFF);
}

// A colour per column, to see that a non-uniform pattern is asked per pixel.
class ColumnPattern : public RasterPattern {
 public:
  RasterPattern* Clone() const override { return new ColumnPattern(); }
  void ColorAt(int x, int y, uint8_t* out) const override {
    out[0] = static_cast<uint8_t>(10 * x);
    out[1] = static_cast<uint8_t>(y);
    out[2] = 7;
  }
  bool IsUniform() const override { return false; }
};

TEST(FillPathTest, NonUniformPatternAndColourOrder) {
  for (bool antialias : {false, true}) {
    TestPage page(12, 6, BitmapMode::Bgr24, antialias);
    Rasterizer& r = page.rasterizer;
    r.ReplaceFillPattern(new ColumnPattern());
    RasterPath path;
    AddRect(&path, 2, 1, 9, 5);
    r.FillPath(path, false);
    for (int x = 2; x <= 8; ++x) {
      const uint8_t* at = page.bitmap.rows + 3 * page.bitmap.stride + 3 * x;
      EXPECT_EQ(at[0], 7) << x;
      EXPECT_EQ(at[1], 3) << x;
      EXPECT_EQ(at[2], 10 * x) << x;
    }
    const uint8_t red[3] = {255, 0, 0};
    r.ReplaceFillPattern(new SolidColorPattern(red));
    RasterPath small;
    AddRect(&small, 0, 0, 1, 1);
    r.FillPath(small, false);
    if (!antialias) {
      const uint8_t* at = page.bitmap.rows;
      EXPECT_EQ(at[0], 0);
      EXPECT_EQ(at[1], 0);
      EXPECT_EQ(at[2], 255);
    }
  }
}

// Whole spans and fully covered cells take a faster road than single
// pixels; their bytes must still be the pipeline's: opacity 0.5 (a = 128)
// over (10, 200, 255) at alpha 64 gives aR 160 and (202, 40, 131); a second
// coat over that gives aR 208 and (231, 15, 111).
TEST(FillPathTest, TranslucentSpansFollowThePixelFormula) {
  const uint8_t background[3] = {10, 200, 255};
  const uint8_t source[3] = {250, 0, 100};
  for (BitmapMode mode : {BitmapMode::Gray8, BitmapMode::Rgb24, BitmapMode::Bgr24}) {
    for (bool antialias : {false, true}) {
      TestPage page(40, 12, mode, antialias);
      Rasterizer& r = page.rasterizer;
      r.Erase(background, 64);
      r.ReplaceFillPattern(new SolidColorPattern(source));
      r.SetFillOpacity(0.5);
      RasterPath path;
      AddRect(&path, 1, 1, 38, 10);
      for (int coat = 1; coat <= 2; ++coat) {
        r.FillPath(path, false);
        uint8_t got[3];
        page.bitmap.ReadPixel(20, 5, got);
        const bool gray = mode == BitmapMode::Gray8;
        if (coat == 1) {
          EXPECT_EQ(got[0], 202) << static_cast<int>(mode) << antialias;
          if (!gray) {
            EXPECT_EQ(got[1], 40);
            EXPECT_EQ(got[2], 131);
          }
          EXPECT_EQ(page.Alpha(20, 5), 160);
        } else {
          EXPECT_EQ(got[0], 231) << static_cast<int>(mode) << antialias;
          if (!gray) {
            EXPECT_EQ(got[1], 15);
            EXPECT_EQ(got[2], 111);
          }
          EXPECT_EQ(page.Alpha(20, 5), 208);
        }
        // Every interior pixel agrees with the probed one.
        for (int x = 2; x <= 37; ++x) {
          uint8_t other[3];
          page.bitmap.ReadPixel(x, 5, other);
          ASSERT_EQ(std::memcmp(other, got, gray ? 1 : 3), 0) << x;
        }
      }
    }
  }
}

// One colour that does not say so: the pipeline then takes every pixel
// through PaintPixel, which the run roads must match byte for byte.
class HiddenSolidPattern : public RasterPattern {
 public:
  explicit HiddenSolidPattern(const uint8_t* colour) : colour_{colour[0], colour[1], colour[2]} {}
  RasterPattern* Clone() const override { return new HiddenSolidPattern(colour_); }
  void ColorAt(int, int, uint8_t* out) const override { std::memcpy(out, colour_, 3); }
  bool IsUniform() const override { return false; }

 private:
  uint8_t colour_[3];
};

TEST(FillPathTest, RunRoadsMatchPixelByPixelPainting) {
  uint32_t seed = 99;
  auto next = [&seed](double lo, double hi) {
    seed = seed * 1664525u + 1013904223u;
    return lo + (hi - lo) * (seed >> 8) / 16777216.0;
  };
  const uint8_t colour[3] = {200, 30, 90};
  for (BitmapMode mode :
       {BitmapMode::Bilevel, BitmapMode::Gray8, BitmapMode::Rgb24, BitmapMode::Bgr24}) {
    for (bool antialias : {false, true}) {
      for (double opacity : {1.0, 0.6}) {
        TestPage fast(90, 60, mode, antialias, 100), slow(90, 60, mode, antialias, 100);
        fast.rasterizer.ReplaceFillPattern(new SolidColorPattern(colour));
        slow.rasterizer.ReplaceFillPattern(new HiddenSolidPattern(colour));
        for (TestPage* page : {&fast, &slow}) page->rasterizer.SetFillOpacity(opacity);
        for (int shape = 0; shape < 12; ++shape) {
          RasterPath path;
          path.MoveTo(next(-10, 100), next(-10, 70));
          for (int k = 0; k < 5; ++k) path.LineTo(next(-10, 100), next(-10, 70));
          path.CloseSubpath();
          const bool evenOdd = shape % 2 == 1;
          fast.rasterizer.FillPath(path, evenOdd);
          slow.rasterizer.FillPath(path, evenOdd);
        }
        const size_t rowBytes = static_cast<size_t>(std::abs(fast.bitmap.stride));
        for (int y = 0; y < 60; ++y) {
          ASSERT_EQ(std::memcmp(fast.bitmap.rows + y * fast.bitmap.stride,
                                slow.bitmap.rows + y * slow.bitmap.stride, rowBytes),
                    0)
              << "mode " << static_cast<int>(mode) << " aa " << antialias << " opacity " << opacity
              << " row " << y;
        }
        ASSERT_EQ(std::memcmp(fast.bitmap.alpha, slow.bitmap.alpha, 90 * 60), 0);
      }
    }
  }
}

#ifndef NDEBUG
TEST(FillPathDeathTest, NoDrawingWhileTheBitmapIsHandedOut) {
  TestPage page(5, 3, BitmapMode::Bgr24, false);
  page.bitmap.GetDibBlock();  // rows now sit at the BMP stride
  RasterPath path;
  AddRect(&path, 0, 0, 4, 2);
  EXPECT_DEATH(page.rasterizer.FillPath(path, false), "IsExported");
}
#endif

TEST(FillPathTest, SoftMaskSmallerThanTheBitmapDrawsNothing) {
  TestPage page(8, 8, BitmapMode::Gray8, false);
  page.rasterizer.ReplaceSoftMask(new RasterBitmap(4, 4, 1, BitmapMode::Gray8, false, false));
  RasterPath path;
  AddRect(&path, 0, 0, 7, 7);
  EXPECT_EQ(page.rasterizer.FillPath(path, false), RasterResult::Ok);
  EXPECT_TRUE(page.Painted().empty());
}

}  // namespace
}  // namespace morvenda::raster
