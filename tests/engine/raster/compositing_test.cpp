// Compositing, copying and flattening whole bitmaps: expected bytes follow
// from the pipeline's arithmetic (div255 and the compositing variants) on
// small bitmaps filled by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

#include "engine/raster/pixel_pipeline.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/raster_pattern.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::raster {
namespace {

// One default-built set serves all the rasterizers here. The only test that paints on a Bilevel
// bitmap through the blend is the threshold test, and it expects a plain cut at 128.
const HalftoneParams kHalftone;

// Address of a pixel's first byte in memory order, so blue comes first in Bgr24. It holds for the
// one-byte and three-byte modes only: Bilevel packs eight pixels into a byte, so those tests index
// rows directly. Steps between rows go by stride, which need not equal width times the bytes per
// pixel.
uint8_t* Pixel(RasterBitmap& b, int x, int y) {
  return b.rows + y * b.stride + x * (b.mode == BitmapMode::Gray8 ? 1 : 3);
}

// The alpha plane is one byte per pixel with rows exactly width apart, unlike the colour rows.
// That is why the tests can copy it whole with one memcpy but copy colour row by row. The bitmap
// must have been built with an alpha plane.
uint8_t& Alpha(RasterBitmap& b, int x, int y) { return b.alpha[y * b.width + x]; }

// Reads through ReadPixel and returns the first component only. That is enough for the Rgb24 tests
// that use it, because they paint nothing but black and white.
int Gray(const RasterBitmap& b, int x, int y) {
  uint8_t out[3] = {0, 0, 0};
  b.ReadPixel(x, y, out);
  return out[0];
}

// Callers dereference the returned pointer inside the call, so the path lives until that full
// expression ends and no longer.
std::unique_ptr<RasterPath> Rectangle(double x0, double y0, double x1, double y1) {
  auto path = std::make_unique<RasterPath>();
  path->MoveTo(x0, y0);
  path->LineTo(x1, y0);
  path->LineTo(x1, y1);
  path->LineTo(x0, y1);
  path->CloseSubpath();
  return path;
}

// --- FlattenOntoPaper -------------------------------------------------------

struct FlattenCase {
  // Also becomes the test's name suffix, so it must be unique within the suite and keep to
  // letters, digits and underscores.
  const char* label;
  BitmapMode mode;
  uint8_t colour[3];  // red, green, blue (gray modes: the first)
  uint8_t alpha;
  uint8_t paper[3];
  uint8_t memory[3];  // expected bytes of the pixel in memory order
};

// GoogleTest finds this by argument-dependent lookup and prints the label on a failure instead of
// dumping the struct's bytes.
void PrintTo(const FlattenCase& c, std::ostream* os) { *os << c.label; }

// Serves the TEST_P cases, which run as Pixels/FlattenTest. The plain TEST(FlattenTest, ...) cases
// below share only the name and do not use this class as their fixture.
class FlattenTest : public ::testing::TestWithParam<FlattenCase> {};

TEST_P(FlattenTest, BlendsOverThePaperAndMakesTheBitmapOpaque) {
  const FlattenCase& c = GetParam();
  RasterBitmap bitmap(5, 3, 1, c.mode, true, true);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  // The erase colour is given as red, green, blue in every mode, while the bytes compared below
  // are in memory order, so a swapped channel shows up.
  rasterizer.Erase(c.colour, c.alpha);
  rasterizer.FlattenOntoPaper(c.paper);
  const int bytes = c.mode == BitmapMode::Gray8 ? 1 : 3;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(std::memcmp(Pixel(bitmap, x, y), c.memory, bytes), 0) << x << "," << y;
      EXPECT_EQ(Alpha(bitmap, x, y), 255);
    }
  }
}

// Array elements left out are zero and, for Gray8, never compared. For the half green case, green
// is div255(127 x 255 + 128 x 255) = 255, while red and blue are 127. That result reads the same
// in either channel order; the red paper case is the one that pins the order, since {255, 0, 0}
// must land as 0, 0, 255.
INSTANTIATE_TEST_SUITE_P(
    Pixels, FlattenTest,
    ::testing::Values(
        // A page that was only erased becomes exactly the paper.
        FlattenCase{"erased_gray", BitmapMode::Gray8, {17}, 0, {200}, {200}},
        FlattenCase{"erased_rgb", BitmapMode::Rgb24, {1, 2, 3}, 0, {10, 20, 30}, {10, 20, 30}},
        FlattenCase{
            "erased_bgr_red_paper", BitmapMode::Bgr24, {9, 9, 9}, 0, {255, 0, 0}, {0, 0, 255}},
        FlattenCase{"opaque_keeps_colour", BitmapMode::Gray8, {77}, 255, {255}, {77}},
        // div255(127 x 255 + 128 x 0) = 127
        FlattenCase{"half_black_over_white", BitmapMode::Gray8, {0}, 128, {255}, {127}},
        FlattenCase{"half_green_over_white_bgr",
                    BitmapMode::Bgr24,
                    {0, 255, 0},
                    128,
                    {255, 255, 255},
                    {127, 255, 127}}),
    [](const auto& info) { return std::string(info.param.label); });

// Rows of mixed alpha runs (long enough for the eight-at-a-time steps, with
// odd starts) give per pixel what the blend formula gives.
TEST(FlattenTest, RunsOfEveryKindGiveTheFormulaPerPixel) {
  // 53 is six eights and five over, so even a run filling the whole row would leave a remainder
  // for the one-at-a-time path.
  const int width = 53;
  for (BitmapMode mode : {BitmapMode::Gray8, BitmapMode::Rgb24, BitmapMode::Bgr24}) {
    RasterBitmap bitmap(width, 4, 1, mode, true, false);
    // Seeded afresh for each mode, and the generator's sequence is fixed by the standard, so a
    // failure repeats. Rgb24 and Bgr24 draw the same number of values and therefore get identical
    // bytes.
    std::mt19937 random(7);
    const int bytes = mode == BitmapMode::Gray8 ? 1 : 3;
    for (int y = 0; y < 4; ++y) {
      int x = 0;
      while (x < width) {
        // Runs are 1 to 19 pixels long and cut at the row's end. Kind 0 is fully transparent, 1
        // fully opaque, and 2 gives each pixel its own random alpha.
        const int run = 1 + static_cast<int>(random() % 19);
        const uint8_t kind = static_cast<uint8_t>(random() % 3);
        for (int i = 0; i < run && x < width; ++i, ++x) {
          Alpha(bitmap, x, y) = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(random());
          for (int k = 0; k < bytes; ++k) Pixel(bitmap, x, y)[k] = static_cast<uint8_t>(random());
        }
      }
    }
    // Flattening overwrites both colour and alpha, so the inputs of the formula have to be saved
    // first.
    RasterBitmap copy(width, 4, 1, mode, true, false);
    std::memcpy(copy.alpha, bitmap.alpha, static_cast<size_t>(width) * 4);
    for (int y = 0; y < 4; ++y) std::memcpy(Pixel(copy, 0, y), Pixel(bitmap, 0, y), width * bytes);

    const uint8_t paper[3] = {240, 130, 20};
    Rasterizer rasterizer(&bitmap, false, kHalftone);
    rasterizer.FlattenOntoPaper(paper);
    // The paper's bytes in memory order.
    const uint8_t under[3] = {mode == BitmapMode::Bgr24 ? paper[2] : paper[0], paper[1],
                              mode == BitmapMode::Bgr24 ? paper[0] : paper[2]};
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < width; ++x) {
        const int a = Alpha(copy, x, y);
        for (int k = 0; k < bytes; ++k) {
          // The ends of the range need no special case: alpha 0 gives the paper's byte and alpha
          // 255 the pixel's own.
          const int expected = Div255((255 - a) * under[k] + a * Pixel(copy, x, y)[k]);
          ASSERT_EQ(Pixel(bitmap, x, y)[k], expected)
              << "mode " << static_cast<int>(mode) << " at " << x << "," << y << " byte " << k;
        }
        ASSERT_EQ(Alpha(bitmap, x, y), 255);
      }
    }
  }
}

// Finishing steps over rows nothing touched since the erase. Rows reached by
// an anti-aliased translucent fill and by a copied rectangle are flattened by
// the formula; every other row is exactly the paper it was erased to.
TEST(FlattenTest, OnlyUntouchedRowsAreSteppedOver) {
  const int width = 37, height = 20;
  const uint8_t paper[3] = {250, 240, 230};
  for (BitmapMode mode : {BitmapMode::Gray8, BitmapMode::Bgr24}) {
    RasterBitmap bitmap(width, height, 1, mode, true, true);
    Rasterizer rasterizer(&bitmap, true, kHalftone);
    // Erasing to the paper's own colour at alpha 0 is what lets an untouched row be stepped over:
    // its bytes are already the flattened result and only its alpha has to become 255.
    rasterizer.Erase(paper, 0);
    const uint8_t teal[3] = {0, 128, 128};
    rasterizer.ReplaceFillPattern(new SolidColorPattern(teal));
    // At 0.6 even fully covered pixels stay translucent, so every row the fill reaches needs real
    // blending. The rectangle touches rows 2 to 6, with row 2 half covered and row 6 a quarter.
    rasterizer.SetFillOpacity(0.6);
    rasterizer.FillPath(*Rectangle(3.3, 2.5, 30.7, 6.25), false);
    RasterBitmap source(width, 3, 1, mode, true, true);
    for (int y = 0; y < 3; ++y) {
      // Only the first byte of each pixel is set, which is blue in Bgr24. The largest value is 7 x
      // 36 + 2 = 254, so nothing wraps.
      for (int x = 0; x < width; ++x) Pixel(source, x, y)[0] = static_cast<uint8_t>(7 * x + y);
    }
    // Lands on columns 5 to 24 of rows 14 and 15, leaving untouched rows between it and the fill
    // and after it.
    rasterizer.CopyRect(source, 0, 0, 5, 14, 20, 2);

    const int bytes = mode == BitmapMode::Gray8 ? 1 : 3;
    RasterBitmap before(width, height, 1, mode, true, true);
    std::memcpy(before.alpha, bitmap.alpha, static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
      std::memcpy(Pixel(before, 0, y), Pixel(bitmap, 0, y), static_cast<size_t>(width) * bytes);
    }
    rasterizer.FlattenOntoPaper(paper);
    const uint8_t under[3] = {mode == BitmapMode::Bgr24 ? paper[2] : paper[0], paper[1],
                              mode == BitmapMode::Bgr24 ? paper[0] : paper[2]};
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const int a = Alpha(before, x, y);
        for (int k = 0; k < bytes; ++k) {
          const int expected = Div255((255 - a) * under[k] + a * Pixel(before, x, y)[k]);
          ASSERT_EQ(Pixel(bitmap, x, y)[k], expected) << x << "," << y << " byte " << k;
        }
        ASSERT_EQ(Alpha(bitmap, x, y), 255);
      }
    }
    // The fill's edge rows were partly covered and the copied rows hold
    // their copied colour under alpha 0, which the paper replaces.
    EXPECT_GT(Alpha(before, 10, 2), 0);
    EXPECT_LT(Alpha(before, 10, 2), 255);
    // Before flattening, this pixel held source column 1 of row 0, which is 7. A row wrongly taken
    // as untouched would still show that 7.
    EXPECT_EQ(Pixel(bitmap, 6, 14)[0], under[0]);
  }
}

TEST(FlattenTest, BilevelThresholdsTheBlendWithoutHalftone) {
  RasterBitmap bitmap(4, 1, 1, BitmapMode::Bilevel, true, true);
  Rasterizer rasterizer(&bitmap, false, kHalftone);
  // Pixels 0 and 2 white (set), 1 and 3 black.
  bitmap.rows[0] = 0xA0;
  // Chosen so that each pixel tells a different story: white below the threshold, black fully
  // transparent, white above it, and black opaque.
  const uint8_t alphas[4] = {100, 0, 200, 255};
  std::memcpy(bitmap.alpha, alphas, 4);
  const uint8_t black[3] = {0, 0, 0};
  rasterizer.FlattenOntoPaper(black);
  // White at 100 over black paper is 100 (< 128, cleared); black at alpha 0
  // is the black paper; white at 200 is 200 (set); black opaque stays black.
  EXPECT_EQ(bitmap.rows[0] & 0xF0, 0x20);
  for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.alpha[x], 255);
}

// --- CopyRect ---------------------------------------------------------------

TEST(CopyRectTest, CopiesMemoryBytesAndClearsTheCopiedAlpha) {
  // Each source byte is y x 40 + i with i below 18, at most 137, so no two are equal and a shift
  // by a row, pixel or channel is caught.
  RasterBitmap source(6, 4, 1, BitmapMode::Bgr24, true, true);
  for (int y = 0; y < 4; ++y) {
    for (int i = 0; i < 18; ++i)
      source.rows[y * source.stride + i] = static_cast<uint8_t>(y * 40 + i);
  }
  RasterBitmap dest(5, 5, 1, BitmapMode::Bgr24, true, false);
  Rasterizer rasterizer(&dest, false, kHalftone);
  const uint8_t white[3] = {255, 255, 255};
  rasterizer.Erase(white, 255);
  // Source (2, 1) goes to destination (1, 2), so destination (x, y) reads source (x + 1, y - 1).
  // The first copied pixel holds 40 + 6 = 46, then 47 and 48.
  ASSERT_EQ(rasterizer.CopyRect(source, 2, 1, 1, 2, 3, 2), RasterResult::Ok);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x < 4 && y >= 2 && y < 4;
      const uint8_t* expected = inside ? Pixel(source, x + 1, y - 1) : white;
      EXPECT_EQ(std::memcmp(Pixel(dest, x, y), expected, 3), 0) << x << "," << y;
      EXPECT_EQ(Alpha(dest, x, y), inside ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(CopyRectTest, BilevelBitsMoveToAnyColumn) {
  RasterBitmap source(16, 1, 1, BitmapMode::Bilevel, false, true);
  source.rows[0] = 0xB3;  // 1011 0011
  source.rows[1] = 0x00;
  RasterBitmap dest(16, 1, 1, BitmapMode::Bilevel, false, true);
  // Starting from all ones makes both kinds of error visible: a zero that was not copied, and a
  // neighbouring bit that was cleared.
  dest.rows[0] = 0xFF;
  dest.rows[1] = 0xFF;
  Rasterizer rasterizer(&dest, false, kHalftone);
  // Source columns 1..6 (0 1 1 0 0 1) to destination columns 5..10.
  ASSERT_EQ(rasterizer.CopyRect(source, 1, 0, 5, 0, 6, 1), RasterResult::Ok);
  EXPECT_EQ(dest.rows[0], 0xFB);  // 1111 1011
  EXPECT_EQ(dest.rows[1], 0x3F);  // 0011 1111
}

TEST(CopyRectTest, RectanglesPastEitherBitmapAreCutToBoth) {
  RasterBitmap source(4, 4, 1, BitmapMode::Gray8, true, true);
  std::memset(source.rows, 9, static_cast<size_t>(source.stride) * 4);
  RasterBitmap dest(4, 4, 1, BitmapMode::Gray8, true, true);
  Rasterizer rasterizer(&dest, false, kHalftone);
  const uint8_t white[3] = {255, 255, 255};
  rasterizer.Erase(white, 255);
  // The first source column inside the bitmap is 0, two steps in, which would be destination
  // column 4, already past the edge. The cut rectangle is empty, and that still counts as Ok.
  EXPECT_EQ(rasterizer.CopyRect(source, -2, 1, 2, -1, 100, 100), RasterResult::Ok);
  EXPECT_EQ(Gray(dest, 2, 0), 255);  // source column -2 lies outside
  EXPECT_EQ(Gray(dest, 3, 0), 255);
  // Only one pixel survives the cut: source (0, 0) to destination (3, 3). Its alpha drops to 0,
  // while its left neighbour keeps the erased 255.
  rasterizer.CopyRect(source, 0, 0, 3, 3, 1 << 30, 1 << 30);
  EXPECT_EQ(Gray(dest, 3, 3), 9);
  EXPECT_EQ(Alpha(dest, 3, 3), 0);
  EXPECT_EQ(Alpha(dest, 2, 3), 255);
}

// --- CompositeBitmap --------------------------------------------------------

TEST(CompositeTest, DifferentModesAnswerModeDiffersAndChangeNothing) {
  RasterBitmap gray(3, 3, 1, BitmapMode::Gray8, true, true);
  RasterBitmap rgb(3, 3, 1, BitmapMode::Rgb24, true, true);
  Rasterizer rasterizer(&rgb, false, kHalftone);
  const uint8_t colour[3] = {10, 20, 30};
  rasterizer.Erase(colour, 77);
  // Takes whole rows, padding included, so a refused call that wrote anywhere in them would be
  // noticed.
  std::vector<uint8_t> before(rgb.rows, rgb.rows + 3 * rgb.stride);
  EXPECT_EQ(rasterizer.CompositeBitmap(gray, 0, 0, 0, 0, 3, 3, false, false),
            RasterResult::ModeDiffers);
  EXPECT_EQ(rasterizer.CopyRect(gray, 0, 0, 0, 0, 3, 3), RasterResult::ModeDiffers);
  EXPECT_EQ(std::vector<uint8_t>(rgb.rows, rgb.rows + 3 * rgb.stride), before);
  EXPECT_EQ(Alpha(rgb, 1, 1), 77);
}

TEST(CompositeTest, TransparentGroupLeavesTheDestinationWhereItHasAlpha) {
  RasterBitmap group(4, 1, 1, BitmapMode::Gray8, true, true);
  Rasterizer groupRasterizer(&group, false, kHalftone);
  const uint8_t white[3] = {255, 255, 255};
  groupRasterizer.Erase(white, 0);
  RasterBitmap dest(4, 1, 1, BitmapMode::Gray8, true, true);
  Rasterizer rasterizer(&dest, false, kHalftone);
  const uint8_t gray[3] = {50, 50, 50};
  rasterizer.Erase(gray, 200);
  // Columns 0 and 1 keep alpha 200 and columns 2 and 3 get 0, so a single call exercises both
  // outcomes.
  Alpha(dest, 2, 0) = 0;
  Alpha(dest, 3, 0) = 0;
  ASSERT_EQ(rasterizer.CompositeBitmap(group, 0, 0, 0, 0, 4, 1, false, false), RasterResult::Ok);
  EXPECT_EQ(Gray(dest, 0, 0), 50);
  EXPECT_EQ(Alpha(dest, 0, 0), 200);
  EXPECT_EQ(Gray(dest, 1, 0), 50);
  // Where both alphas are 0 the colour becomes 0.
  EXPECT_EQ(Gray(dest, 2, 0), 0);
  EXPECT_EQ(Alpha(dest, 2, 0), 0);
}

// One source pixel over an opaque white destination, in Gray8.
struct CompositeCase {
  const char* label;
  int sourceGray;
  int sourceAlpha;  // -1: the source has no alpha plane
  // 0.5 has to act as 128, not 127: (255 - 128) x 255 / 255 gives the expected 127, whereas 127
  // would give 128.
  double fillOpacity;
  int expectedGray;
  int expectedAlpha;
};

void PrintTo(const CompositeCase& c, std::ostream* os) { *os << c.label; }

class CompositePixelTest : public ::testing::TestWithParam<CompositeCase> {};

// The source is one pixel placed in the middle of a 3 x 3 destination, so the corner check shows
// that nothing spills outside the rectangle.
TEST_P(CompositePixelTest, SourceAlphaIsTheShape) {
  const CompositeCase& c = GetParam();
  RasterBitmap source(1, 1, 1, BitmapMode::Gray8, c.sourceAlpha >= 0, true);
  source.rows[0] = static_cast<uint8_t>(c.sourceGray);
  // Without an alpha plane there is nothing to write to, and the pixel must then count as opaque.
  if (c.sourceAlpha >= 0) source.alpha[0] = static_cast<uint8_t>(c.sourceAlpha);
  RasterBitmap dest(3, 3, 1, BitmapMode::Gray8, true, true);
  Rasterizer rasterizer(&dest, false, kHalftone);
  const uint8_t white[3] = {255, 255, 255};
  rasterizer.Erase(white, 255);
  rasterizer.SetFillOpacity(c.fillOpacity);
  ASSERT_EQ(rasterizer.CompositeBitmap(source, 0, 0, 1, 1, 1, 1, false, false), RasterResult::Ok);
  EXPECT_EQ(Gray(dest, 1, 1), c.expectedGray);
  EXPECT_EQ(Alpha(dest, 1, 1), c.expectedAlpha);
  EXPECT_EQ(Gray(dest, 0, 0), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, CompositePixelTest,
    ::testing::Values(CompositeCase{"opaque_replaces", 30, 255, 1.0, 30, 255},
                      // a = 128: ((255 - 128) x 255 + 128 x 0) / 255 = 127
                      CompositeCase{"half_alpha_black", 0, 128, 1.0, 127, 255},
                      CompositeCase{"half_opacity_black", 0, 255, 0.5, 127, 255},
                      CompositeCase{"no_alpha_plane_is_opaque", 30, -1, 1.0, 30, 255},
                      CompositeCase{"transparent_leaves_it", 0, 0, 1.0, 255, 255}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CompositeTest, ClipCutsTheGroupUnlessNoClipIsAsked) {
  RasterBitmap group(4, 4, 1, BitmapMode::Gray8, true, true);
  Rasterizer groupRasterizer(&group, false, kHalftone);
  const uint8_t black[3] = {0, 0, 0};
  groupRasterizer.Erase(black, 255);
  // The destination and its rasterizer are rebuilt on each pass, so neither the clip nor the black
  // pixels of the first pass reach the second.
  for (bool noClip : {false, true}) {
    RasterBitmap dest(4, 4, 1, BitmapMode::Gray8, true, true);
    Rasterizer rasterizer(&dest, false, kHalftone);
    const uint8_t white[3] = {255, 255, 255};
    rasterizer.Erase(white, 255);
    rasterizer.IntersectClip(*Rectangle(0, 0, 2, 4), false);
    rasterizer.CompositeBitmap(group, 0, 0, 0, 0, 4, 4, noClip, false);
    EXPECT_EQ(Gray(dest, 1, 2), 0);
    EXPECT_EQ(Gray(dest, 3, 2), noClip ? 0 : 255);
  }
}

TEST(CompositeTest, RectanglesPastEitherBitmapAreCutToBoth) {
  RasterBitmap group(5, 5, 1, BitmapMode::Rgb24, true, true);
  Rasterizer groupRasterizer(&group, false, kHalftone);
  const uint8_t black[3] = {0, 0, 0};
  groupRasterizer.Erase(black, 255);
  RasterBitmap dest(4, 4, 1, BitmapMode::Rgb24, true, true);
  Rasterizer rasterizer(&dest, false, kHalftone);
  const uint8_t white[3] = {255, 255, 255};
  rasterizer.Erase(white, 255);
  // Destination (x, y) reads source (x + 3, y - 2), so only columns 0 and 1 of rows 2 and 3 are
  // painted; (1, 3) comes from source (4, 1).
  rasterizer.CompositeBitmap(group, 0, 0, -3, 2, 5, 5, false, false);
  EXPECT_EQ(Gray(dest, 1, 3), 0);
  EXPECT_EQ(Gray(dest, 2, 3), 255);  // source column 5 lies outside
  EXPECT_EQ(Gray(dest, 1, 1), 255);
  // Column 3 is still white here. Source (3, 3) goes to destination (3, 0), and only source rows 3
  // and 4 exist, so rows 0 and 1 are painted. Asking for no clip must not switch off the cut to
  // the bitmaps.
  rasterizer.CompositeBitmap(group, 3, 3, 3, 0, 1 << 30, 1 << 30, true, false);
  EXPECT_EQ(Gray(dest, 3, 0), 0);
  EXPECT_EQ(Gray(dest, 3, 2), 255);  // source row 5 lies outside
}

// A half-transparent black fill in a non-isolated group over opaque white
// shows the same as in an isolated group: the backdrop that the group
// started with is not counted twice.
TEST(CompositeTest, NonIsolatedGroupShowsLikeAnIsolatedOneInNormalBlending) {
  // Indexed by isolated: entry 0 is the non-isolated group, entry 1 the isolated one.
  int results[2] = {0, 0};
  for (int isolated = 0; isolated < 2; ++isolated) {
    RasterBitmap page(8, 8, 1, BitmapMode::Gray8, true, true);
    Rasterizer pageRasterizer(&page, false, kHalftone);
    const uint8_t white[3] = {255, 255, 255};
    pageRasterizer.Erase(white, 255);
    RasterBitmap group(4, 4, 1, BitmapMode::Gray8, true, true);
    Rasterizer groupRasterizer(&group, false, kHalftone);
    if (isolated) {
      const uint8_t black[3] = {0, 0, 0};
      groupRasterizer.Erase(black, 0);
    } else {
      // The copy gives the group the page's colour with alpha 0, and it must come before the fill,
      // which blends with it. The offset 2, 2 has to agree in the copy, the backdrop and the final
      // composite. The page must outlive the group's painting.
      groupRasterizer.CopyRect(page, 2, 2, 0, 0, 4, 4);
      groupRasterizer.SetGroupBackdrop(&page, 2, 2);
    }
    groupRasterizer.SetFillOpacity(0.5);
    groupRasterizer.FillPath(*Rectangle(0, 0, 4, 4), false);
    // The last argument asks for the backdrop to be taken out again. In the non-isolated group the
    // fill leaves gray 127 at alpha 128; the correction adds (127 - 255) x 127 / 128 = -127, which
    // gives back black 0. Composited at 128 over white, that is 127, as in the isolated group.
    pageRasterizer.CompositeBitmap(group, 0, 0, 2, 2, 4, 4, false, !isolated);
    results[isolated] = Gray(page, 3, 3);
    EXPECT_EQ(Alpha(page, 3, 3), 255);
    EXPECT_EQ(Gray(page, 0, 0), 255);
  }
  EXPECT_EQ(results[1], 127);
  EXPECT_EQ(results[0], results[1]);
}

// Freeing a non-isolated group's colour of its backdrop can overshoot 0..255
// when the group pixel is almost transparent and far from the backdrop: the
// colour is clamped, never wrapped. With group alpha 64 over an opaque
// backdrop the correction adds (Cn - C0) x 255 x 191 / (64 x 255) = +-761,
// and the clamped source is then composited with shape 64 / 255.
TEST(CompositeTest, GroupCorrectionClampsTheFreedColour) {
  struct Row {
    uint8_t backdrop, group;
    // Exact values matter, because wrapping would miss only narrowly: 255 + 761 = 1016 would wrap
    // to 248 and give about 62 instead of 64, and -761 would wrap to 7 and give about 192 instead
    // of 191.
    int expected;  // ((255 - 64) x backdrop + 64 x clamped) / 255
  };
  for (const Row& row : {Row{0, 255, 64}, Row{255, 0, 191}}) {
    RasterBitmap page(1, 1, 1, BitmapMode::Gray8, true, true);
    Rasterizer pageRasterizer(&page, false, kHalftone);
    const uint8_t backdrop[3] = {row.backdrop, row.backdrop, row.backdrop};
    pageRasterizer.Erase(backdrop, 255);
    RasterBitmap group(1, 1, 1, BitmapMode::Gray8, true, true);
    *Pixel(group, 0, 0) = row.group;
    // The group pixel is set by hand, since reaching such a colour at so low an alpha is not
    // something an ordinary fill over this backdrop would produce.
    Alpha(group, 0, 0) = 64;
    ASSERT_EQ(pageRasterizer.CompositeBitmap(group, 0, 0, 0, 0, 1, 1, false, true),
              RasterResult::Ok);
    EXPECT_EQ(Gray(page, 0, 0), row.expected) << int{row.group};
    EXPECT_EQ(Alpha(page, 0, 0), 255);
  }
}

}  // namespace
}  // namespace morvenda::raster
