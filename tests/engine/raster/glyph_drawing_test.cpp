// Glyph drawing: bitmaps placed at their origin pixel and composited through
// the pixel pipeline with their coverage as shape, under the clip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/document/memory.h"
#include "engine/raster/raster_font.h"
#include "engine/raster/raster_path.h"
#include "engine/raster/rasterizer.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// A white Gray8 page of width x height, no alpha plane.
struct GlyphPage {
  GlyphPage(int width, int height, bool antialias = false)
      : bitmap(width, height, 1, BitmapMode::Gray8, false, true),
        rasterizer(&bitmap, antialias, HalftoneParams()) {
    rasterizer.Erase(kWhite, 255);
  }
  int Gray(int x, int y) const {
    uint8_t p[3];
    bitmap.ReadPixel(x, y, p);
    return p[0];
  }
  RasterBitmap bitmap;
  Rasterizer rasterizer;
};

// The expected gray of a black glyph pixel of coverage c over white: a =
// floor(c / 255 x 255 + 0.5), then (255 - a) x 255 / 255.
int CompositeOverWhite(int coverage, double opacity = 1.0) {
  const int a = static_cast<int>(coverage / 255.0 * opacity * 255 + 0.5);
  return (255 - a) * 255 / 255;
}

// A 3 x 2 anti-aliased glyph whose origin is its pixel (1, 1).
std::vector<uint8_t> kCoverage = {0, 128, 255, 64, 200, 10};
RenderedGlyph AntialiasedGlyph() {
  RenderedGlyph glyph;
  glyph.xOffset = 1;
  glyph.yOffset = 1;
  glyph.width = 3;
  glyph.height = 2;
  glyph.antiAliased = true;
  glyph.data = kCoverage.data();
  return glyph;
}

TEST(BlitGlyphTest, CoverageBecomesShape) {
  GlyphPage page(20, 10);
  RenderedGlyph glyph = AntialiasedGlyph();
  EXPECT_EQ(page.rasterizer.BlitGlyph(10, 5, glyph), RasterResult::Ok);
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 3; ++col) {
      EXPECT_EQ(page.Gray(9 + col, 4 + row), CompositeOverWhite(kCoverage[row * 3 + col]))
          << col << "," << row;
    }
  }
  EXPECT_EQ(page.Gray(8, 4), 255);
  EXPECT_EQ(page.Gray(12, 5), 255);
  EXPECT_EQ(page.Gray(9, 6), 255);
}

TEST(BlitGlyphTest, OpacityScalesTheCoverage) {
  GlyphPage page(20, 10);
  page.rasterizer.SetFillOpacity(0.5);
  page.rasterizer.BlitGlyph(10, 5, AntialiasedGlyph());
  EXPECT_EQ(page.Gray(11, 4), CompositeOverWhite(255, 0.5));
  EXPECT_EQ(page.Gray(10, 4), CompositeOverWhite(128, 0.5));
}

TEST(BlitGlyphTest, OneBitGlyphsPaintTheirSetBits) {
  GlyphPage page(20, 10);
  // 10 pixels wide, 2 bytes a row: 1000000001 / 0110000000.
  uint8_t bits[] = {0x80, 0x40, 0x60, 0x00};
  RenderedGlyph glyph;
  glyph.width = 10;
  glyph.height = 2;
  glyph.data = bits;
  page.rasterizer.BlitGlyph(2, 3, glyph);
  std::vector<std::pair<int, int>> painted;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      if (page.Gray(x, y) != 255) {
        EXPECT_EQ(page.Gray(x, y), 0);
        painted.push_back({x, y});
      }
    }
  }
  EXPECT_EQ(painted, (std::vector<std::pair<int, int>>{{2, 3}, {11, 3}, {3, 4}, {4, 4}}));
}

TEST(BlitGlyphTest, ClippedGlyphsKeepOnlyTheInside) {
  GlyphPage page(20, 10);
  RasterPath clip;
  // A triangle: only pixels whose centre-left test lies inside it remain.
  clip.MoveTo(10, 0);
  clip.LineTo(20, 0);
  clip.LineTo(20, 10);
  clip.CloseSubpath();
  page.rasterizer.IntersectClip(clip, false);
  uint8_t full[8 * 8];
  std::memset(full, 255, sizeof(full));
  RenderedGlyph glyph;
  glyph.width = 8;
  glyph.height = 8;
  glyph.antiAliased = true;
  glyph.data = full;
  page.rasterizer.BlitGlyph(8, 1, glyph);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      const bool inGlyph = x >= 8 && x < 16 && y >= 1 && y < 9;
      const bool inClip = page.rasterizer.state->clip->TestPixel(x, y);
      EXPECT_EQ(page.Gray(x, y), inGlyph && inClip ? 0 : 255) << x << "," << y;
    }
  }
}

TEST(BlitGlyphTest, GlyphsOutsideTheClipOrOverTheEdge) {
  GlyphPage page(20, 10);
  page.rasterizer.state->clip->IntersectRect(0, 0, 9.999, 9.999);
  EXPECT_EQ(page.rasterizer.BlitGlyph(15, 5, AntialiasedGlyph()), RasterResult::Ok);
  for (int x = 10; x < 20; ++x) EXPECT_EQ(page.Gray(x, 4), 255);
  // Hanging over the top-left corner: only the part on the page is painted.
  EXPECT_EQ(page.rasterizer.BlitGlyph(0, 0, AntialiasedGlyph()), RasterResult::Ok);
  EXPECT_EQ(page.Gray(0, 0), CompositeOverWhite(200));
  EXPECT_EQ(page.Gray(1, 0), CompositeOverWhite(10));
  // Far away and huge offsets: nothing, no overflow.
  RenderedGlyph far = AntialiasedGlyph();
  far.xOffset = -2000000000;
  EXPECT_EQ(page.rasterizer.BlitGlyph(2000000000, 5, far), RasterResult::Ok);
}

// A font that hands out one 1 x 1 full-coverage glyph, freshly allocated,
// and remembers the fractions it was asked for.
class FakeFile : public RasterFontFile {
 public:
  struct Key : FontFileKey {
    bool SameFontAs(const FontFileKey&) const override { return false; }
  };
  FakeFile() : RasterFontFile(new Key, "", false) {}
  RasterFont* InstantiateFont(const double*, const double*) override { return nullptr; }
};

class FakeFont : public RasterFont {
 public:
  explicit FakeFont(bool fails)
      : RasterFont(new FakeFile, kIdentity, kIdentity, true), fails(fails) {}
  bool FetchGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) override {
    lastCode = code;
    lastX = xFraction;
    lastY = yFraction;
    return !fails && RenderGlyph(code, xFraction, yFraction, glyph);
  }
  bool RenderGlyph(int, int, int, RenderedGlyph* glyph) override {
    glyph->width = glyph->height = 1;
    glyph->antiAliased = true;
    glyph->data = static_cast<uint8_t*>(document::MemAlloc(1));
    glyph->data[0] = 255;
    glyph->freeData = true;
    return true;
  }
  RasterPath* ExtractGlyphOutline(int) override { return nullptr; }

  static constexpr double kIdentity[4] = {1, 0, 0, 1};
  bool fails;
  int lastCode = -1, lastX = -1, lastY = -1;
};

TEST(DrawGlyphTest, QuarterPixelFractionsAndTheWholePixel) {
  struct Case {
    double x, y;
    int column, row, fx, fy;
  };
  const Case cases[] = {
      {10.6, 3.0, 10, 3, 2, 0},
      {4.99, 5.25, 4, 5, 3, 1},
      {-1e-17, 2.5, -1, 2, 3, 2},  // a tiny negative floors to -1 and stays below 4
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    GlyphPage page(20, 10);
    FakeFont font(false);
    EXPECT_EQ(page.rasterizer.DrawGlyph(c.x, c.y, 7, &font), RasterResult::Ok);
    EXPECT_EQ(font.lastCode, 7);
    EXPECT_EQ(font.lastX, c.fx);
    EXPECT_EQ(font.lastY, c.fy);
    if (c.column >= 0) {
      EXPECT_EQ(page.Gray(c.column, c.row), 0);
    }
  }
}

TEST(DrawGlyphTest, MatrixPlacesTheGlyphAndFailuresAreReported) {
  GlyphPage page(20, 10);
  page.rasterizer.SetTransform(2, 0, 0, -1, 1, 9);
  FakeFont font(false);
  page.rasterizer.DrawGlyph(3, 2, 1, &font);  // device (7, 7)
  EXPECT_EQ(page.Gray(7, 7), 0);
  FakeFont missing(true);
  EXPECT_EQ(page.rasterizer.DrawGlyph(3, 2, 1, &missing), RasterResult::GlyphMissing);
  page.rasterizer.SetTransform(std::nan(""), 0, 0, 1, 0, 0);
  EXPECT_EQ(page.rasterizer.DrawGlyph(3, 2, 1, &font), RasterResult::Ok);
  page.rasterizer.SetTransform(1e300, 0, 0, 1e300, 0, 0);
  EXPECT_EQ(page.rasterizer.DrawGlyph(1e300, 1e300, 1, &font), RasterResult::Ok);
}

TEST(DrawGlyphTest, GivenBitmapsLandOnTheWholePixel) {
  GlyphPage page(20, 10);
  page.rasterizer.SetTransform(1, 0, 0, 1, 0.75, 0);
  RenderedGlyph glyph = AntialiasedGlyph();
  EXPECT_EQ(page.rasterizer.DrawGlyphBitmap(5, 5, glyph), RasterResult::Ok);
  // floor(5.75) = 5: origin pixel (5, 5), the bitmap from (4, 4).
  EXPECT_EQ(page.Gray(5, 4), CompositeOverWhite(128));
  EXPECT_EQ(page.Gray(6, 4), 0);
}

}  // namespace
}  // namespace morvenda::raster
