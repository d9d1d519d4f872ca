// The raster device's Type 3 glyph caches: glyph procedures run once per
// font, matrix and code, cached glyphs look like the procedure drawn
// straight onto the page, and what cannot be cached is drawn straight.
#include "engine/raster/type3_glyph_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/graphics_state.h"
#include "engine/content/pdf_font.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using testing::MemoryDocument;
using testing::TestPdf;

const uint8_t kWhite[3] = {255, 255, 255};

// --- the cache on its own ---

TEST(Type3GlyphCacheTest, DefaultBoxAtAWholePixelGivesCellsOf33By48) {
  Type3CellGeometry cell;
  ASSERT_TRUE(Type3GlyphCache::CellForDeviceBox(100 - 5, 200 - 30, 100 + 25, 200 + 15, 100, 200,
                                                true, &cell));
  EXPECT_EQ(cell.x, -5);
  EXPECT_EQ(cell.y, -30);
  EXPECT_EQ(cell.width, 33);
  EXPECT_EQ(cell.height, 48);
}

TEST(Type3GlyphCacheTest, SetCountFollowsTheCellBytes) {
  struct Case {
    int side;  // device box side; the cell adds 3
    bool antiAliased;
    int glyphBytes;
    int sets;
  };
  const Case cases[] = {
      {7, true, 100, 8},   {17, true, 400, 4},  {27, true, 900, 2},
      {30, true, 1089, 1}, {27, false, 120, 8}, {61, false, 512, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.side);
    Type3CellGeometry cell;
    ASSERT_TRUE(
        Type3GlyphCache::CellForDeviceBox(0, 0, c.side, c.side, 0, 0, c.antiAliased, &cell));
    const double m[4] = {1, 0, 0, 1};
    Type3GlyphCache cache(1, 0, m, &cell, true, c.antiAliased);
    EXPECT_EQ(cache.glyphBytes, c.glyphBytes);
    EXPECT_EQ(cache.setCount, c.sets);
    EXPECT_EQ(cache.tags.size(), static_cast<size_t>(c.sets * 8));
  }
}

TEST(Type3GlyphCacheTest, BoxesThatCannotBeCachedGetNoCells) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* label;
    double xMin, yMin, xMax, yMax;
  };
  const Case cases[] = {
      {"huge", 0, 0, 1e7, 1e7},
      {"too many bytes", 0, 0, 4000, 4000},
      {"infinite", 0, 0, inf, 10},
      {"not a number", nan, 0, 10, 10},
      {"far from the origin", 1e12, 1e12, 1e12 + 5, 1e12 + 5},
  };
  for (const Case& c : cases) {
    Type3CellGeometry cell;
    EXPECT_FALSE(
        Type3GlyphCache::CellForDeviceBox(c.xMin, c.yMin, c.xMax, c.yMax, 0, 0, true, &cell))
        << c.label;
  }
  const double m[4] = {1, 0, 0, 1};
  Type3GlyphCache none(1, 0, m, nullptr, true, true);
  EXPECT_FALSE(none.HasCells());
  EXPECT_EQ(none.FindCell(65), -1);
  EXPECT_EQ(none.ReserveCell(65), -1);
}

TEST(Type3GlyphCacheTest, ANinthGlyphInAFullSetReplacesTheOldestInserted) {
  Type3CellGeometry cell;
  ASSERT_TRUE(Type3GlyphCache::CellForDeviceBox(0, 0, 40, 40, 0, 0, true, &cell));  // one set
  const double m[4] = {1, 0, 0, 1};
  Type3GlyphCache cache(1, 0, m, &cell, true, true);
  ASSERT_EQ(cache.setCount, 1);
  for (uint32_t code = 10; code < 18; ++code) {
    const int reserved = cache.ReserveCell(code);
    // Reserved but not filled: nothing is found yet.
    EXPECT_EQ(cache.FindCell(code), -1);
    cache.MarkFilled(reserved);
    EXPECT_EQ(cache.FindCell(code), reserved);
  }
  ASSERT_GE(cache.FindCell(10), 0);  // found since, which does not make it younger
  cache.MarkFilled(cache.ReserveCell(18));
  EXPECT_EQ(cache.FindCell(10), -1);
  for (uint32_t code = 11; code <= 18; ++code) EXPECT_GE(cache.FindCell(code), 0) << code;
}

// --- the device with a hand-written Type 3 font ---

// Glyph procedures of the test font, 100 x 100 glyph units, by code.
const char* const kSquare = "100 0 0 0 100 100 d1 20 20 60 60 re f";           // a
const char* const kTriangle = "100 0 0 0 100 100 d1 5 5 m 95 10 l 40 93 l f";  // b
const char* const kRed = "100 0 d0 1 0 0 rg 10 10 80 80 re f";                 // c
// A glyph that sets its own colours, which a cached glyph ignores.
const char* const kColoured = "100 0 0 0 100 100 d1 1 0 0 rg 0 g 10 10 80 80 re f";  // d
const char* const kStroked = "100 0 0 0 100 100 d1 30 30 40 40 re S";                // e
// A glyph box far larger than the font box.
const char* const kOversized = "100 0 -500 -500 600 600 d1 -50 -50 200 200 re f";  // f
// A glyph that shows another Type 3 font's square, smaller, inside itself.
const char* const kNested =
    "100 0 0 0 100 100 d1 0 0 100 5 re f BT /U 50 Tf 10 10 Td (a) Tj ET";  // g
// A glyph that shows itself: the nesting ends at the interpreter's limit.
const char* const kItself =
    "100 0 0 0 100 100 d1 0 0 50 50 re f BT /T 60 Tf 40 40 Td (h) Tj ET";  // h
// A glyph box after a matrix change would file the glyph under the wrong
// matrix: drawn straight.
const char* const kScaledFirst = "0.5 0 0 0.5 0 0 cm 100 0 0 0 100 100 d1 20 20 60 60 re f";  // i

std::string StreamObject(const std::string& data) {
  return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A page of the given size whose resources hold fontCount copies of the
// test font (F1, F2, ... as separate objects) and T and U, with content.
std::string PagePdf(const std::string& content, int width = 200, int height = 100,
                    int fontCount = 1, const std::string& fontBox = "[0 0 100 100]") {
  TestPdf pdf;
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  pdf.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                   std::to_string(height) + "] /Resources 5 0 R /Contents 4 0 R >>";
  pdf.objects[4] = StreamObject(content);
  std::string fonts = "/T 30 0 R /U 31 0 R";
  for (int i = 1; i <= fontCount; ++i) {
    fonts += " /F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R";
  }
  pdf.objects[5] = "<< /Font << " + fonts + " >> >>";
  const char* const procedures[] = {kSquare,    kTriangle, kRed,    kColoured,   kStroked,
                                    kOversized, kNested,   kItself, kScaledFirst};
  std::string charProcs;
  for (int i = 0; i < 9; ++i) {
    pdf.objects[10 + i] = StreamObject(procedures[i]);
    charProcs += " /g" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R";
  }
  const std::string font =
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox " + fontBox +
      " /CharProcs <<" + charProcs +
      " >> /Encoding << /Differences [97 /g0 /g1 /g2 /g3 /g4 /g5 /g6 /g7 /g8] >> /FirstChar 97 "
      "/LastChar 105 /Widths [100 100 100 100 100 100 100 100 100] /Resources 5 0 R >>";
  pdf.objects[30] = font;
  pdf.objects[31] = font;
  for (int i = 1; i <= fontCount; ++i) pdf.objects[100 + i] = font;
  return pdf.Build();
}

// Counts the glyph procedures that run.
class CountingDevice : public RasterDevice {
 public:
  explicit CountingDevice(BitmapMode mode, bool topDown = true)
      : RasterDevice(mode, 1, false, kWhite, topDown, true) {}
  bool BeginType3Glyph(content::GraphicsState* state, double x, double y, double dx, double dy,
                       uint32_t code, const uint32_t* unicode, int unicodeLength) override {
    const bool cached =
        RasterDevice::BeginType3Glyph(state, x, y, dx, dy, code, unicode, unicodeLength);
    if (!cached) ++proceduresRun;
    return cached;
  }
  void SetType3GlyphBox(content::GraphicsState* state, double wx, double wy, double llx, double lly,
                        double urx, double ury) override {
    ++glyphBoxes;
    RasterDevice::SetType3GlyphBox(state, wx, wy, llx, lly, urx, ury);
  }
  int proceduresRun = 0;
  int glyphBoxes = 0;  // procedures that reached their glyph box
};

// The device as it was without caches: every procedure draws straight onto
// the page with the colours it sets.
class StraightDevice : public CountingDevice {
 public:
  using CountingDevice::CountingDevice;
  bool BeginType3Glyph(content::GraphicsState*, double, double, double, double, uint32_t,
                       const uint32_t*, int) override {
    ++proceduresRun;
    return false;
  }
  void SetType3GlyphBox(content::GraphicsState*, double, double, double, double, double,
                        double) override {}
};

class Type3DeviceTest : public ::testing::Test {
 protected:
  Type3DeviceTest() { document::ActiveEngineSettings = &settings; }
  ~Type3DeviceTest() override { document::ActiveEngineSettings = nullptr; }

  void Draw(const std::string& pdfBytes, RasterDevice* device) {
    doc = std::make_unique<MemoryDocument>(pdfBytes);
    ASSERT_TRUE((*doc)->IsOk());
    device->StartDocument((*doc)->Xref());
    (*doc)->GetPage(1)->Draw(device, 72, 72, 0, false, true, false, (*doc)->Catalog(), nullptr,
                             nullptr);
  }

  // The largest difference of any pixel component; -1 for different sizes.
  static int LargestDifference(const RasterBitmap& a, const RasterBitmap& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int largest = 0;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        uint8_t p[3] = {}, q[3] = {};
        a.ReadPixel(x, y, p);
        b.ReadPixel(x, y, q);
        for (int i = 0; i < 3; ++i) largest = std::max(largest, std::abs(p[i] - q[i]));
      }
    }
    return largest;
  }

  // Pixels of the region that differ from white.
  static int Inked(const RasterBitmap& b, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        uint8_t p[3] = {255, 255, 255};
        b.ReadPixel(x, y, p);
        if (p[0] != 255 || p[1] != 255 || p[2] != 255) ++count;
      }
    }
    return count;
  }

  document::EngineSettings settings{""};
  std::unique_ptr<MemoryDocument> doc;
};

struct PixelCase {
  const char* label;
  BitmapMode mode;
  std::string content;
  int glyphs;      // shown in all
  int procedures;  // that run with the caches
  int tolerance;   // per component, for coverage rounded to a byte in the cell
};

void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.label; }

class Type3PixelTest : public Type3DeviceTest, public ::testing::WithParamInterface<PixelCase> {};

// Whole-pixel origins throughout: a cell is drawn at the pixel under the
// origin, so only there do cached and straight glyphs coincide.
TEST_P(Type3PixelTest, CachedGlyphsMatchTheProcedureDrawnStraight) {
  const PixelCase& c = GetParam();
  const std::string pdf = PagePdf(c.content);
  CountingDevice cached(c.mode);
  StraightDevice straight(c.mode);
  Draw(pdf, &cached);
  Draw(pdf, &straight);
  EXPECT_EQ(cached.proceduresRun, c.procedures);
  EXPECT_EQ(straight.proceduresRun, c.glyphs);
  EXPECT_GT(Inked(*cached.bitmap, 0, 0, 200, 100), 0);
  const int difference = LargestDifference(*cached.bitmap, *straight.bitmap);
  EXPECT_GE(difference, 0);
  EXPECT_LE(difference, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Glyphs, Type3PixelTest,
    ::testing::Values(
        PixelCase{"square_rgb", BitmapMode::Rgb24, "BT /F1 20 Tf 10 40 Td (aaaa) Tj ET", 4, 1, 0},
        PixelCase{"triangles_gray", BitmapMode::Gray8,
                  "BT /F1 20 Tf 10 40 Td (abab) Tj 0 30 Td (ba) Tj ET", 6, 2, 1},
        PixelCase{"triangles_bilevel", BitmapMode::Bilevel, "BT /F1 20 Tf 10 40 Td (abba) Tj ET", 4,
                  2, 0},
        PixelCase{"blue_triangles_bgr", BitmapMode::Bgr24,
                  "0 0 1 rg BT /F1 20 Tf 10 40 Td (bbb) Tj ET", 3, 1, 1},
        // The stroke inherits the page's line width.
        PixelCase{"stroke_width", BitmapMode::Gray8, "5 w BT /F1 20 Tf 10 40 Td (ee) Tj ET", 2, 1,
                  1},
        // Red d0 glyphs run every time and keep their colour.
        PixelCase{"coloured_d0", BitmapMode::Rgb24, "BT /F1 20 Tf 10 40 Td (cc) Tj ET", 2, 2, 0},
        // A glyph box beyond the font box is drawn straight each time.
        PixelCase{"oversized", BitmapMode::Rgb24, "BT /F1 20 Tf 60 40 Td (ff) Tj ET", 2, 2, 0},
        PixelCase{"matrix_changed_first", BitmapMode::Gray8, "BT /F1 20 Tf 10 40 Td (ii) Tj ET", 2,
                  2, 0},
        // The outer glyph and the square inside it are both cached.
        PixelCase{"nested", BitmapMode::Gray8, "BT /F1 40 Tf 10 30 Td (gg) Tj ET", 4, 2, 1}));

TEST_F(Type3DeviceTest, BothCopiesOfACachedGlyphHaveTheSamePixels) {
  CountingDevice device(BitmapMode::Rgb24);
  Draw(PagePdf("0.2 0.5 0.7 rg BT /F1 20 Tf 10 40 Td (bb) Tj ET"), &device);
  EXPECT_EQ(device.proceduresRun, 1);
  ASSERT_GT(Inked(*device.bitmap, 10, 40, 30, 60), 0);
  for (int y = 30; y < 70; ++y) {
    for (int x = 10; x < 30; ++x) {
      uint8_t first[3], second[3];
      device.bitmap->ReadPixel(x, y, first);
      device.bitmap->ReadPixel(x + 20, y, second);
      ASSERT_EQ(std::vector<uint8_t>(first, first + 3), std::vector<uint8_t>(second, second + 3))
          << x << "," << y;
    }
  }
}

TEST_F(Type3DeviceTest, ColoursSetInsideACachedGlyphAreIgnored) {
  CountingDevice device(BitmapMode::Rgb24);
  Draw(PagePdf("0 0 1 rg BT /F1 20 Tf 10 40 Td (dd) Tj ET"), &device);
  EXPECT_EQ(device.proceduresRun, 1);
  for (int x : {20, 40}) {
    uint8_t p[3];
    device.bitmap->ReadPixel(x, 50, p);
    EXPECT_EQ(std::vector<uint8_t>(p, p + 3), (std::vector<uint8_t>{0, 0, 255})) << x;
  }
}

TEST_F(Type3DeviceTest, AnotherMatrixGetsAnotherCache) {
  CountingDevice device(BitmapMode::Gray8);
  Draw(PagePdf("BT /F1 20 Tf 10 40 Td (a) Tj /F1 30 Tf (a) Tj /F1 20 Tf (a) Tj ET"), &device);
  EXPECT_EQ(device.proceduresRun, 2);
  ASSERT_EQ(device.type3Caches.size(), 2u);
  EXPECT_EQ(device.type3Caches[0]->matrix[0], 0.2);  // found last
  EXPECT_EQ(device.type3Caches[1]->matrix[0], 0.3);
}

TEST_F(Type3DeviceTest, TheNinthCacheDropsTheLeastRecentlyFound) {
  // F1 to F8 fill the eight caches; F1 is found again, so the ninth font
  // drops F2's cache. F1 is then still cached, F2 runs again.
  std::string content = "BT";
  for (int i = 1; i <= 8; ++i) content += " /F" + std::to_string(i) + " 10 Tf (a) Tj";
  content += " /F1 10 Tf (a) Tj /F9 10 Tf (a) Tj /F1 10 Tf (a) Tj /F2 10 Tf (a) Tj ET";
  CountingDevice device(BitmapMode::Gray8);
  Draw(PagePdf(content, 200, 100, 9), &device);
  EXPECT_EQ(device.proceduresRun, 10);
  ASSERT_EQ(device.type3Caches.size(), RasterDevice::kMaxType3Caches);
  EXPECT_EQ(device.type3Caches[0]->fontNumber, 102);
  EXPECT_EQ(device.type3Caches[1]->fontNumber, 101);
  EXPECT_EQ(device.type3Caches[2]->fontNumber, 109);
}

TEST_F(Type3DeviceTest, DirectFontsWithTheSameTagNeverShareACache) {
  // Two pages' worth of direct fonts: the same resource name, different
  // glyphs for code 97.
  const std::string inner =
      std::string("/FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100] ") +
      "/Encoding << /Differences [97 /g] >> /FirstChar 97 /LastChar 97 " + "/Widths [100]";
  TestPdf pdf;
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  pdf.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Resources << /XObject << /X1 6 0 R /X2 7 0 R >> >> >>";
  pdf.objects[4] = StreamObject("/X1 Do /X2 Do");
  const auto form = [&](int procedure, const std::string& x) {
    return "<< /Type /XObject /Subtype /Form /BBox [0 0 200 100] /Resources << /Font << /F << "
           "/Type /Font /Subtype /Type3 " +
           inner + " /CharProcs << /g " + std::to_string(procedure) + " 0 R >> >> >> >> /Length " +
           std::to_string(std::string("BT /F 20 Tf " + x + " 40 Td (a) Tj ET").size()) +
           " >>\nstream\nBT /F 20 Tf " + x + " 40 Td (a) Tj ET\nendstream";
  };
  pdf.objects[6] = form(8, "10");
  pdf.objects[7] = form(9, "110");
  pdf.objects[8] = StreamObject(kSquare);
  pdf.objects[9] = StreamObject(kTriangle);
  CountingDevice device(BitmapMode::Gray8);
  Draw(pdf.Build(), &device);
  EXPECT_EQ(device.proceduresRun, 2);
  EXPECT_EQ(device.type3Caches.size(), 2u);
  // The square fills its middle; the triangle leaves the top-right corner.
  uint8_t square[1], triangle[1];
  device.bitmap->ReadPixel(10 + 15, 60 - 15, square);
  device.bitmap->ReadPixel(110 + 15, 60 - 15, triangle);
  EXPECT_EQ(square[0], 0);
  EXPECT_EQ(triangle[0], 255);
}

TEST_F(Type3DeviceTest, FontWithoutABoxCachesInTheDefaultCell) {
  CountingDevice device(BitmapMode::Gray8);
  Draw(PagePdf("BT /F1 20 Tf 10 40 Td (aa) Tj ET", 200, 100, 1, "[0 0 0 0]"), &device);
  EXPECT_EQ(device.proceduresRun, 1);
  ASSERT_EQ(device.type3Caches.size(), 1u);
  const Type3GlyphCache& cache = *device.type3Caches[0];
  EXPECT_FALSE(cache.hasFontBox);
  EXPECT_EQ(cache.cellWidth, 33);
  EXPECT_EQ(cache.cellHeight, 48);
}

TEST_F(Type3DeviceTest, HugeFontBoxDrawsEveryGlyphStraight) {
  const std::string pdf = PagePdf("BT /F1 20 Tf 10 40 Td (bb) Tj ET", 200, 100, 1,
                                  "[-1000000000 -1000000000 1000000000 1000000000]");
  CountingDevice cached(BitmapMode::Gray8);
  StraightDevice straight(BitmapMode::Gray8);
  Draw(pdf, &cached);
  Draw(pdf, &straight);
  EXPECT_EQ(cached.proceduresRun, 2);
  ASSERT_EQ(cached.type3Caches.size(), 1u);
  EXPECT_FALSE(cached.type3Caches[0]->HasCells());
  EXPECT_EQ(LargestDifference(*cached.bitmap, *straight.bitmap), 0);
}

TEST_F(Type3DeviceTest, GlyphThatShowsItselfEndsAndLeavesThePageCurrent) {
  CountingDevice device(BitmapMode::Gray8);
  Draw(PagePdf("BT /T 40 Tf 10 10 Td (hh) Tj ET"), &device);
  // The first glyph's procedure nests until the interpreter's limit; the
  // second glyph is then found in the cache.
  EXPECT_LE(device.proceduresRun, 8);
  EXPECT_EQ(device.type3Glyphs, nullptr);
  EXPECT_EQ(device.type3CellDepth, 0);
  EXPECT_EQ(device.bitmap->width, 200);
  EXPECT_GT(Inked(*device.bitmap, 10, 60, 30, 90), 0);
  EXPECT_GT(Inked(*device.bitmap, 50, 60, 70, 90), 0);
}

// A page cut short while glyph procedures (and a group inside one) are
// open: the next page and the finished page are the page's own bitmap.
TEST_F(Type3DeviceTest, PageCutShortInsideAGlyphGetsItsPageBack) {
  doc = std::make_unique<MemoryDocument>(PagePdf(""));
  document::PdfValue fontDict;
  (*doc)->Xref()->LoadObject(30, 0, &fontDict);
  std::unique_ptr<content::PdfFont> font(
      content::PdfFont::Create((*doc)->Xref(), "T", 30, 0, fontDict.GetDict()));
  ASSERT_NE(font, nullptr);
  for (bool withGroup : {false, true}) {
    SCOPED_TRACE(withGroup);
    RasterDevice device(BitmapMode::Rgb24, 1, false, kWhite, true, true);
    device.StartDocument((*doc)->Xref());
    content::GraphicsState state(72, 72, document::PageBox{0, 0, 200, 100}, 0, true);
    state.font = font.get();
    device.BeginPage(1, &state);
    RasterBitmap* page = device.bitmap.get();
    state.ReplaceMatrix(0.2, 0, 0, -0.2, 50, 50);
    device.ApplyMatrixChange(&state, nullptr);
    ASSERT_FALSE(device.BeginType3Glyph(&state, 0, 0, 20, 0, 97, nullptr, 0));
    device.SetType3GlyphBox(&state, 100, 0, 0, 0, 100, 100);
    ASSERT_NE(device.bitmap.get(), page);
    EXPECT_EQ(device.bitmap->width, device.type3Caches[0]->cellWidth);
    ASSERT_FALSE(device.BeginType3Glyph(&state, 0, 0, 20, 0, 98, nullptr, 0));
    if (withGroup) {
      const double box[4] = {0, 0, 100, 100};
      device.BeginGroup(&state, box, nullptr, true, false, false);
    }
    device.SetType3GlyphBox(&state, 100, 0, 0, 0, 100, 100);
    device.FinishPage();
    EXPECT_EQ(device.bitmap.get(), page);
    EXPECT_EQ(device.type3Glyphs, nullptr);
    device.BeginPage(1, &state);
    EXPECT_EQ(device.bitmap->width, 200);
  }
}

// --- corpus pages with Type 3 text ---

class Type3CorpusTest : public ::testing::TestWithParam<const char*> {};

TEST_P(Type3CorpusTest, PageMatchesItsReference) {
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + GetParam() + ".pdf";
  document::EngineSettings settings("");
  document::ActiveEngineSettings = &settings;
  {
    document::PdfDocument file(new document::ByteString(pdf.c_str()), nullptr, nullptr);
    ASSERT_TRUE(file.IsOk()) << pdf;
    CountingDevice device(BitmapMode::Bgr24, false);  // a BMP's usual bottom-up rows
    device.StartDocument(file.Xref());
    file.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, file.Catalog(), nullptr, nullptr);
    // Two glyphs, used many times: each procedure ran once.
    EXPECT_EQ(device.glyphBoxes, 2);
    const double score = testing::ComparePage(
        device.bitmap.get(), testing::CorpusDir() + "/pdfjs-ref/" + GetParam() + "-1.png");
    std::printf("%s: score %.3f\n", GetParam(), score);
    EXPECT_GE(score, 0);
    EXPECT_LT(score, 2.0);
  }
  document::ActiveEngineSettings = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Pages, Type3CorpusTest,
                         ::testing::Values("Type3WordSpacing", "simpletype3font"));

}  // namespace
}  // namespace morvenda::raster
