// The raster device's page cycle, state translation and path painting, seen
// through the pixels of small pages drawn from hand-written content streams.
#include "engine/raster/raster_device.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>

#include "engine/content/color_space.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/document/memory.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::raster {
namespace {

using content::GraphicsState;

// Paper colour in red, green, blue order, the order PixelAt returns. The constructor takes it as a
// plain three-byte array.
const uint8_t kWhite[3] = {255, 255, 255};

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with a macro, Clang through __has_feature. The nested #if is
// needed because a preprocessor without __has_feature could not parse the call in the same
// condition. The memory test at the end reads the result.
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// Holds ints rather than uint8_t so that a failed comparison prints numbers instead of characters.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this operator by the argument's namespace and uses it to print both colours
// when an EXPECT_EQ fails.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Meant for Bgr24 devices, whose pixels come back as three values, red first. The Gray8 and
// bilevel tests call ReadPixel themselves with a single byte.
Rgb PixelAt(const RasterBitmap& bitmap, int x, int y) {
  uint8_t out[3] = {0, 0, 0};
  bitmap.ReadPixel(x, y, out);
  return {out[0], out[1], out[2]};
}

// Sets just the upper right corner; the lower left one keeps PageBox's defaults.
document::PageBox Box(double width, double height) {
  document::PageBox box;
  box.x2 = width;
  box.y2 = height;
  return box;
}

// A one-page document of a 100 x 100 point page with the given content and
// resources dictionary body.
testing::TestPdf OnePage(const std::string& content, const std::string& resources = "") {
  // PagesOnly lists object 3 as the one page, so objects 3 and 4 must be filled in here. Tests
  // that need another MediaBox replace object 3 afterwards, and the resources given here are then
  // lost with it.
  testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " +
      resources + " >> >>";
  // Length counts the content bytes alone. The newline after "stream" and the one before
  // "endstream" are not part of the data.
  pdf.objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  return pdf;
}

// ASSERT_TRUE needs a function returning void and leaves just this helper when it fails; the
// calling test carries on.
void DrawFirstPage(const testing::MemoryDocument& doc, RasterDevice* device) {
  ASSERT_TRUE(doc->IsOk());
  // The device must be given the document's cross-reference table before the page is drawn. One
  // device may take several documents in turn, with this call made for each.
  device->StartDocument(doc->Xref());
  // At 72 dpi one point is one pixel, so positions in the content streams can be read directly as
  // pixel columns, and rows as page height minus y.
  doc->GetPage(1)->Draw(device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
}

// --- Set-up, pages and state ------------------------------------------------

struct SizeCase {
  // The label becomes part of the test's name, where GoogleTest accepts letters, digits and
  // underscores but no spaces or hyphens.
  const char* label;
  double width, height;
  int expectedWidth, expectedHeight;
};

// Without this overload GoogleTest would print the parameter as a dump of its bytes.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.label; }

class PageSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PageSizeTest, PageSizeIsRoundedAndAtLeastOnePixel) {
  const SizeCase& c = GetParam();
  // Two of the arguments are varied by tests in this file: the third is reverse video and the last
  // asks for anti-aliasing.
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  GraphicsState state(72, 72, Box(10, 10), 0, true);
  // The size is written straight into the state because the box stays 10 x 10. Rounding is to the
  // nearest pixel, then raised to at least one: 792.6 gives 793, while 0.4 gives 0 and so 1.
  state.pageWidth = c.width;
  state.pageHeight = c.height;
  device.BeginPage(1, &state);
  EXPECT_EQ(device.bitmap->width, c.expectedWidth);
  EXPECT_EQ(device.bitmap->height, c.expectedHeight);
}

// Comparisons with NaN are false, so a lower limit written as a plain "less than" test would let
// it pass. The case pairs it with a height of 5 to show that each side is limited on its own.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Sizes, PageSizeTest,
                         ::testing::Values(SizeCase{"letter", 612.4, 792.6, 612, 793},
                                           SizeCase{"rounds_to_zero", 0.4, 0.2, 1, 1},
                                           SizeCase{"negative", -30, -1e300, 1, 1},
                                           SizeCase{"not_a_number", kNaN, 5, 1, 5}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RasterDeviceTest, APageTooLargeFailsAndLeavesTheDeviceUsable) {
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  GraphicsState huge(72, 72, Box(10, 10), 0, true);
  // A square of 1e12 pixels a side is beyond both a 32-bit int and any memory that could be
  // allocated.
  huge.pageWidth = 1e12;
  huge.pageHeight = 1e12;
  EXPECT_THROW(device.BeginPage(1, &huge), document::GMemException);
  // After the failed page the device must still own a rasterizer and a bitmap, here one pixel
  // wide. The ASSERT stops the test before the second page would use a missing rasterizer.
  ASSERT_NE(device.rasterizer, nullptr);
  EXPECT_EQ(device.bitmap->width, 1);

  GraphicsState small(72, 72, Box(10, 10), 0, true);
  device.BeginPage(2, &small);
  EXPECT_EQ(device.bitmap->width, 10);
  EXPECT_EQ(device.bitmap->height, 10);
}

TEST(RasterDeviceTest, APageOfTheSameSizeReusesTheBitmapErasedToPaper) {
  const uint8_t paper[3] = {10, 20, 30};
  RasterDevice device(BitmapMode::Bgr24, 1, false, paper, false, true);
  GraphicsState state(72, 72, Box(8, 6), 0, true);
  device.BeginPage(1, &state);
  // The address is kept to prove reuse: equal dimensions alone would also be met by a newly
  // allocated bitmap.
  RasterBitmap* first = device.bitmap.get();
  device.FinishPage();
  // Exporting marks the bitmap as exported. The next BeginPage has to undo that as well as erase
  // the pixels, or drawing would start on a bitmap in its export state.
  device.bitmap->GetDibBlock();
  ASSERT_TRUE(device.bitmap->IsExported());

  device.BeginPage(2, &state);
  EXPECT_EQ(device.bitmap.get(), first);
  EXPECT_EQ(device.bitmap->dibFlag, 0);
  // (7, 5) is the last pixel of the 8 x 6 page, so an erase that stopped short would show here.
  EXPECT_EQ(PixelAt(*device.bitmap, 7, 5), (Rgb{10, 20, 30}));
  // One alpha byte per pixel, 48 in all. A new page starts with zero alpha even though its colour
  // bytes already hold the paper.
  for (int i = 0; i < 8 * 6; ++i) ASSERT_EQ(device.bitmap->alpha[i], 0) << i;

  // One extra column is enough to make the old bitmap unfit for reuse.
  GraphicsState larger(72, 72, Box(9, 6), 0, true);
  device.BeginPage(3, &larger);
  EXPECT_EQ(device.bitmap->width, 9);
}

// The page bitmap is kept from page to page: a page drawn after a larger,
// fully painted one, and an empty page after it, hold only their own drawing.
TEST(RasterDeviceTest, APageAfterAPageOfAnotherSizeHoldsOnlyItsOwnDrawing) {
  testing::MemoryDocument first(OnePage("0 0 1 rg 0 0 100 100 re f").Build());
  auto sized = [](const std::string& content) {
    testing::TestPdf pdf = OnePage(content, "/ExtGState << /G0 << /ca 0.5 >> >>");
    // Replaces OnePage's object 3, whose MediaBox is fixed at 100 x 100. The ExtGState entry has
    // to be repeated because the old page dictionary goes with its resources.
    pdf.objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 60 80] /Contents 4 0 R /Resources << "
        "/ExtGState << /G0 << /ca 0.5 >> >> >> >>";
    return pdf;
  };
  testing::MemoryDocument second(
      sized("1 0 0 rg 10 10 20 20 re f /G0 gs 0 g 40 60 10 10 re f").Build());
  testing::MemoryDocument empty(sized("").Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(first, &device);
  EXPECT_EQ(PixelAt(*device.bitmap, 50, 50), (Rgb{0, 0, 255}));
  // Exporting here, and again after each page below, makes the next page start from an exported
  // bitmap.
  device.bitmap->GetDibBlock();

  // The order matters: a drawn page after a larger one, an empty page after a drawn one of its own
  // size, then a drawn page after an empty one.
  for (const testing::MemoryDocument* doc : {&second, &empty, &second}) {
    DrawFirstPage(*doc, &device);
    ASSERT_EQ(device.bitmap->width, 60);
    ASSERT_EQ(device.bitmap->height, 80);
    const bool drawn = doc == &second;
    // Device rows run down from the top: user y 10..30 is rows 50..69. The
    // anti-aliased edge pixels of each square are not checked.
    auto inside = [](int x, int y, int x0, int y0, int side, int grow) {
      return x >= x0 - grow && x < x0 + side + grow && y >= y0 - grow && y < y0 + side + grow;
    };
    for (int y = 0; y < 80; ++y) {
      for (int x = 0; x < 60; ++x) {
        Rgb expected{255, 255, 255};
        // A pixel in the widened square but not in the narrowed one lies on the edge band and is
        // skipped. For the square at column 10 with side 20, grow 1 covers 9..30 and grow -1
        // covers 11..28, so columns 9, 10, 29 and 30 drop out.
        if (drawn && inside(x, y, 10, 50, 20, 1) != inside(x, y, 10, 50, 20, -1)) continue;
        // The second square spans user y 60..70 on a page 80 high, which is rows 10..19.
        if (drawn && inside(x, y, 40, 10, 10, 1) != inside(x, y, 40, 10, 10, -1)) continue;
        if (drawn && inside(x, y, 10, 50, 20, 0)) expected = Rgb{255, 0, 0};
        // Half-opaque black over white paper: div255(127 x 255) = 127.
        if (drawn && inside(x, y, 40, 10, 10, 0)) expected = Rgb{127, 127, 127};
        ASSERT_EQ(PixelAt(*device.bitmap, x, y), expected) << x << "," << y;
      }
    }
    device.bitmap->GetDibBlock();
  }
}

TEST(RasterDeviceTest, AnEmptyPageExportsAsPaperInTheBmpImage) {
  const uint8_t paper[3] = {10, 20, 30};
  RasterDevice device(BitmapMode::Bgr24, 1, false, paper, false, true);
  GraphicsState state(72, 72, Box(5, 3), 0, true);
  device.BeginPage(1, &state);
  device.FinishPage();
  const int size = device.bitmap->GetDibBlockSize();
  const uint8_t* block = device.bitmap->GetDibBlock();
  // 54 bytes of BMP headers, then three rows. Five pixels take 15 bytes, and BMP rows are padded
  // to a multiple of four, giving 16; the block is 102 bytes.
  ASSERT_EQ(size, 54 + 3 * 16);
  // The paper is the same in each row, so the check holds whichever way up the rows are stored.
  // The padding byte is not looked at.
  for (int row = 0; row < 3; ++row) {
    for (int x = 0; x < 5; ++x) {
      const uint8_t* p = block + 54 + row * 16 + 3 * x;
      // Memory order of a 24-bit BMP pixel: blue, green, red.
      EXPECT_EQ(p[0], 30);
      EXPECT_EQ(p[1], 20);
      EXPECT_EQ(p[2], 10);
    }
  }
  // Export brings the alpha of the 15 pixels to fully opaque, though nothing was painted on them.
  for (int i = 0; i < 15; ++i) EXPECT_EQ(device.bitmap->alpha[i], 255);
}

struct HalftoneCase {
  const char* label;
  double hDpi, vDpi;
  HalftoneKind kind;
  int size;
  int dotRadius;  // checked for the randomized screen only
};

void PrintTo(const HalftoneCase& c, std::ostream* os) { *os << c.label; }

class HalftoneChoiceTest : public ::testing::TestWithParam<HalftoneCase> {};

TEST_P(HalftoneChoiceTest, DefaultSettingsChooseTheScreenByResolution) {
  const HalftoneCase& c = GetParam();
  RasterDevice device(BitmapMode::Bilevel, 1, false, kWhite, false, true);
  device.ConfigureHalftone(c.hDpi, c.vDpi);
  EXPECT_EQ(device.halftone.kind, c.kind);
  EXPECT_EQ(device.halftone.size, c.size);
  // The dispersed screen's cases carry 0 as a filler, so the radius is compared just for the kind
  // that uses it.
  if (c.kind == HalftoneKind::RandomizedClusteredDot) {
    EXPECT_EQ(device.halftone.dotRadius, c.dotRadius);
  }
}

// The limit of 300 dpi is inclusive, and 299.9 on one axis is enough to fall back to the dispersed
// screen.
INSTANTIATE_TEST_SUITE_P(
    Resolutions, HalftoneChoiceTest,
    ::testing::Values(HalftoneCase{"dpi300", 300, 300, HalftoneKind::RandomizedClusteredDot, 100,
                                   2},
                      HalftoneCase{"dpi299_9", 299.9, 300, HalftoneKind::DispersedDot, 4, 0},
                      HalftoneCase{"dpi72", 72, 72, HalftoneKind::DispersedDot, 4, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(RasterDeviceTest, ABilevelDeviceDrawsWithoutAlphaOrAntialiasing) {
  testing::MemoryDocument doc(OnePage("20 20 60 60 re f").Build());
  // Anti-aliasing is requested here, yet the bilevel device must turn it off and allocate neither
  // alpha nor an anti-aliasing buffer.
  RasterDevice device(BitmapMode::Bilevel, 1, false, kWhite, false, true);
  DrawFirstPage(doc, &device);
  EXPECT_FALSE(device.vectorAntialias);
  EXPECT_EQ(device.bitmap->alpha, nullptr);
  EXPECT_EQ(device.rasterizer->antialiasBuffer, nullptr);
  // Each variable starts with a value its check would reject, so a ReadPixel that wrote nothing
  // could not pass.
  uint8_t inside = 1, outside = 0;
  device.bitmap->ReadPixel(50, 50, &inside);
  device.bitmap->ReadPixel(10, 10, &outside);
  EXPECT_EQ(inside, 0);
  EXPECT_EQ(outside, 255);
}

// A component of 65536 stands for 1.0. 16384 x 255 / 65536 is 63.75 and rounds to 64, 32768 gives
// 127.5 and rounds up to 128, and 49152 gives 191.25 and becomes 191. Values outside 0..65536 are
// held at the ends.
TEST(RasterDeviceTest, ComponentsBecomeBytesRoundedAndHeldInRange) {
  const struct {
    content::ColorComponent component;
    int byte;
  } cases[] = {{0, 0},       {16384, 64},  {32768, 128}, {49152, 191},
               {65536, 255}, {65537, 255}, {70000, 255}, {-5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(ComponentToByte(c.component), c.byte) << c.component;
  }
}

TEST(RasterDeviceTest, ReverseVideoInvertsTheComponentBeforeItBecomesAByte) {
  content::DeviceGraySpace gray;
  content::ComponentColor quarter;
  quarter.c[0] = 16384;
  uint8_t out[3];
  for (bool reverse : {false, true}) {
    RasterDevice device(BitmapMode::Gray8, 1, reverse, kWhite, false, true);
    // The caller owns the returned pattern, hence the unique_ptr.
    std::unique_ptr<RasterPattern> pattern(device.MakeColorPattern(&gray, quarter));
    pattern->ColorAt(0, 0, out);
    // Inverting first gives 65536 - 16384 = 49152, which becomes 191.
    EXPECT_EQ(out[0], reverse ? 191 : 64);
  }
}

TEST(RasterDeviceTest, DashArraysPassAtMostTwentyLengths) {
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  GraphicsState state(72, 72, Box(10, 10), 0, true);
  device.BeginPage(1, &state);
  double lengths[25];
  // The lengths run 1, 2, 3 and so on, so element 19 being 20 shows that the first twenty are kept
  // and the rest cut off.
  for (int i = 0; i < 25; ++i) lengths[i] = i + 1;
  ASSERT_TRUE(state.SetLineDash(lengths, 25, 2.5));
  device.ApplyLineDash(&state);
  const RasterState& r = *device.rasterizer->state;
  ASSERT_EQ(r.dashCount, 20);
  EXPECT_EQ(r.dashArray[19], 20);
  EXPECT_EQ(r.dashPhase, 2.5);

  // An empty array means a solid line. Applying it must clear the twenty lengths left from before.
  ASSERT_TRUE(state.SetLineDash(nullptr, 0, 0));
  device.ApplyLineDash(&state);
  EXPECT_EQ(device.rasterizer->state->dashCount, 0);
}

TEST(RasterDeviceTest, PathsKeepTheirCurvesAndClosedSubpaths) {
  content::GraphicsPath path;
  // The first subpath stays open: its end is marked last but not closed.
  path.StartAt(0, 0);
  path.AppendLine(10, 0);
  path.StartAt(20, 20);
  path.AppendCurve(21, 22, 23, 24, 25, 26);
  path.AppendLine(20, 30);
  // The subpath ends at (20, 30), away from its start at (20, 20), so closing it adds a point. The
  // indices are then 2 for the start, 3 and 4 for the controls, 5 for the curve's end, 6 for the
  // line's end and 7 for the closing point.
  path.CloseLast();
  std::unique_ptr<RasterPath> raster = RasterDevice::BuildRasterPath(path);
  // 2 points, then 1 + 3 (curve) + 1 (line) + 1 (closing point).
  ASSERT_EQ(raster->count, 8);
  EXPECT_EQ(raster->flags[0], kPathFirst);
  EXPECT_EQ(raster->flags[1], kPathLast);
  EXPECT_EQ(raster->flags[2], kPathFirst | kPathClosed);
  EXPECT_EQ(raster->flags[3], kPathControl);
  EXPECT_EQ(raster->flags[4], kPathControl);
  EXPECT_EQ(raster->points[5].x, 25);
  EXPECT_EQ(raster->flags[7], kPathLast | kPathClosed);
}

TEST(RasterDeviceTest, AStrokeOutlineClipLetsOnlyTheStrokeAreaThrough) {
  // Anti-aliasing is off, so the probed pixels are plain black or white.
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, false);
  GraphicsState state(72, 72, Box(100, 100), 0, true);
  device.BeginPage(1, &state);
  device.ApplyAllState(&state);
  state.lineWidth = 10;
  // Writing lineWidth changes the graphics state alone; this call hands the new width on to the
  // rasterizer, which ApplyAllState had given the old one.
  device.ApplyLineWidth(&state);
  state.Path()->StartAt(10, 50);
  state.Path()->AppendLine(90, 50);
  // The outline is a band 10 wide along y 50, from x 10 to 90. Row 30 lies outside it, and so does
  // column 5, because the default butt cap does not extend past the line's end.
  device.ClipToStrokeOutline(&state);
  // The path must be emptied first, or the line would still belong to the path filled below.
  state.ClearPath();
  state.Path()->StartAt(0, 0);
  state.Path()->AppendLine(100, 0);
  state.Path()->AppendLine(100, 100);
  state.Path()->AppendLine(0, 100);
  state.Path()->CloseLast();
  device.FillPath(&state);
  device.FinishPage();
  EXPECT_EQ(PixelAt(*device.bitmap, 50, 50), (Rgb{0, 0, 0}));
  EXPECT_EQ(PixelAt(*device.bitmap, 50, 30), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(*device.bitmap, 5, 50), (Rgb{255, 255, 255}));
}

// --- Pages drawn from content streams --------------------------------------

struct DrawCase {
  // The resources follow OnePage's rule: dictionary entries without the enclosing brackets, or an
  // empty string.
  const char* label;
  const char* content;
  const char* resources;
  bool reverseVideo;
  // Pixels with y from the top of the 100 x 100 page.
  struct Probe {
    int x, y;
    Rgb color;
  } probes[3];
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.label; }

// By the PDF standard the colorant None leaves no marks. The tint function turns tint 1 into gray
// 0, so if the alternate space were painted by mistake the page would show black, not white.
const char kNoneSpace[] =
    "/ColorSpace << /CS0 [/Separation /None /DeviceGray "
    "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >>";

const Rgb kBlackRgb{0, 0, 0};
const Rgb kWhiteRgb{255, 255, 255};
const Rgb kRed{255, 0, 0};

// A probe's row is 100 minus user y: the square at user y 10..30 is hit at row 80. In "matrix" the
// origin moves to (50, 50), so the square covers columns 50..59 and rows 40..49. A line of width 4
// at y 50 covers rows 48..51 and leaves row 45 white. The dash is on for 0..10, off for 10..20 and
// on again from 20, hence probes at 5, 15 and 25.
const DrawCase kDrawCases[] = {
    {"fill_colour",
     "1 0 0 rg 10 10 20 20 re f",
     "",
     false,
     {{20, 80, kRed}, {5, 5, kWhiteRgb}, {50, 50, kWhiteRgb}}},
    {"gray_quarter",
     "0.25 g 0 0 100 100 re f",
     "",
     false,
     {{50, 50, {64, 64, 64}}, {0, 0, {64, 64, 64}}, {99, 99, {64, 64, 64}}}},
    {"gray_quarter_reverse",
     "0.25 g 0 0 100 100 re f",
     "",
     true,
     {{50, 50, {191, 191, 191}}, {0, 0, {191, 191, 191}}, {99, 99, {191, 191, 191}}}},
    {"nonzero_nested",
     "10 10 80 80 re 30 30 40 40 re f",
     "",
     false,
     {{50, 50, kBlackRgb}, {20, 50, kBlackRgb}, {5, 50, kWhiteRgb}}},
    {"evenodd_nested",
     "10 10 80 80 re 30 30 40 40 re f*",
     "",
     false,
     {{50, 50, kWhiteRgb}, {20, 50, kBlackRgb}, {5, 50, kWhiteRgb}}},
    {"clip_rect",
     "20 20 60 60 re W n 0 0 100 100 re f",
     "",
     false,
     {{50, 50, kBlackRgb}, {10, 50, kWhiteRgb}, {50, 90, kWhiteRgb}}},
    {"clip_evenodd",
     "10 10 80 80 re 30 30 40 40 re W* n 0 0 100 100 re f",
     "",
     false,
     {{50, 50, kWhiteRgb}, {20, 50, kBlackRgb}, {5, 5, kWhiteRgb}}},
    {"clip_triangle",
     "0 0 m 100 0 l 0 100 l h W n 0 0 100 100 re f",
     "",
     false,
     {{10, 80, kBlackRgb}, {90, 20, kWhiteRgb}, {30, 90, kBlackRgb}}},
    {"clip_ends_with_restore",
     "q 20 20 60 60 re W n Q 0 0 100 100 re f",
     "",
     false,
     {{50, 50, kBlackRgb}, {10, 50, kBlackRgb}, {50, 90, kBlackRgb}}},
    {"colour_restored",
     "q 1 0 0 rg Q 0 0 100 100 re f",
     "",
     false,
     {{50, 50, kBlackRgb}, {0, 0, kBlackRgb}, {99, 99, kBlackRgb}}},
    {"matrix",
     "1 0 0 1 50 50 cm 0 0 10 10 re f",
     "",
     false,
     {{55, 45, kBlackRgb}, {45, 55, kWhiteRgb}, {65, 35, kWhiteRgb}}},
    {"stroke_width",
     "4 w 10 50 m 90 50 l S",
     "",
     false,
     {{50, 49, kBlackRgb}, {50, 50, kBlackRgb}, {50, 45, kWhiteRgb}}},
    {"stroke_colour",
     "0 0 1 RG 4 w 10 50 m 90 50 l S",
     "",
     false,
     {{50, 49, {0, 0, 255}}, {5, 49, kWhiteRgb}, {50, 45, kWhiteRgb}}},
    {"dash",
     "2 w [10 10] 0 d 0 50 m 100 50 l S",
     "",
     false,
     {{5, 49, kBlackRgb}, {15, 49, kWhiteRgb}, {25, 49, kBlackRgb}}},
    {"fill_opacity",
     "/G0 gs 0 0 100 100 re f",
     "/ExtGState << /G0 << /ca 0.5 >> >>",
     false,
     {{50, 50, {127, 127, 127}}, {0, 0, {127, 127, 127}}, {99, 99, {127, 127, 127}}}},
    {"stroke_opacity",
     "/G0 gs 4 w 10 50 m 90 50 l S",
     "/ExtGState << /G0 << /CA 0.5 >> >>",
     false,
     {{50, 49, {127, 127, 127}}, {50, 50, {127, 127, 127}}, {50, 45, kWhiteRgb}}},
    {"multiply",
     "1 0 0 rg 0 0 100 100 re f /G0 gs 0 0 1 rg 20 20 60 60 re f",
     "/ExtGState << /G0 << /BM /Multiply >> >>",
     false,
     {{50, 50, kBlackRgb}, {10, 10, kRed}, {90, 90, kRed}}},
    {"none_space_draws_nothing",
     "/CS0 cs 1 scn 0 0 100 100 re f /CS0 CS 1 SCN 9 w 0 50 m 100 50 l S",
     kNoneSpace,
     false,
     {{50, 50, kWhiteRgb}, {50, 20, kWhiteRgb}, {0, 0, kWhiteRgb}}},
    {"none_space_still_clips",
     "/CS0 cs 1 scn 20 20 60 60 re W f 0 g 0 0 100 100 re f",
     kNoneSpace,
     false,
     {{50, 50, kBlackRgb}, {10, 50, kWhiteRgb}, {50, 10, kWhiteRgb}}},
};

// The nested rectangles run in the same direction, so the inner area has winding number 2: the
// nonzero rule fills it and the even-odd rule leaves a hole. Half opacity gives 127, and red
// multiplied by blue gives black, since no channel is set in both.
class DrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawTest, PixelsOfTheDrawnPage) {
  const DrawCase& c = GetParam();
  testing::MemoryDocument doc(OnePage(c.content, c.resources).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, c.reverseVideo, kWhite, false, true);
  DrawFirstPage(doc, &device);
  // These stop the test before the probes, whose coordinates assume a 100 x 100 bitmap.
  ASSERT_EQ(device.bitmap->width, 100);
  ASSERT_EQ(device.bitmap->height, 100);
  for (const DrawCase::Probe& p : c.probes) {
    EXPECT_EQ(PixelAt(*device.bitmap, p.x, p.y), p.color) << "at " << p.x << ", " << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(Content, DrawTest, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RasterDeviceTest, AntialiasedEdgesBlendAndPlainOnesDoNot) {
  // The rectangle's left edge runs through the middle of column 10.
  testing::MemoryDocument doc(OnePage("10.5 10 20 20 re f").Build());
  for (bool antialias : {false, true}) {
    // Gray8 gives one byte per pixel, so the blend can be judged from a single value.
    RasterDevice device(BitmapMode::Gray8, 1, false, kWhite, false, antialias);
    DrawFirstPage(doc, &device);
    uint8_t edge = 0;
    // The rectangle covers rows 70..89, so row 80 is far from its top and bottom and just the left
    // edge affects the pixel.
    device.bitmap->ReadPixel(10, 80, &edge);
    if (antialias) {
      EXPECT_GT(edge, 0);
      EXPECT_LT(edge, 255);
    } else {
      EXPECT_TRUE(edge == 0 || edge == 255) << int{edge};
    }
  }
}

TEST(RasterDeviceTest, RotatedPageSwapsTheBitmapSides) {
  testing::TestPdf pdf = OnePage("0 0 50 100 re f");
  // The box is 100 wide and 60 high before the turn. No resources are needed, as the content fills
  // a path in the default black.
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 60] /Rotate 90 /Contents 4 0 R >>";
  testing::MemoryDocument doc(pdf.Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc, &device);
  EXPECT_EQ(device.bitmap->width, 60);
  EXPECT_EQ(device.bitmap->height, 100);
  // Turned clockwise: the page's left half becomes the bitmap's top half.
  EXPECT_EQ(PixelAt(*device.bitmap, 30, 25), kBlackRgb);
  // Row 75 corresponds to user x near 75, to the right of the filled half that ends at 50.
  EXPECT_EQ(PixelAt(*device.bitmap, 30, 75), kWhiteRgb);
}

TEST(RasterDeviceTest, HugeAndNotANumberCoordinatesDrawNothingAndReturn) {
  testing::MemoryDocument doc(
      OnePage("1e300 0 m 0 1e300 l -1e300 -1e300 l h f 0 0 m 1e30 50 l 5 w S "
              "1e300 0 0 1e300 0 0 cm 0 0 1 1 re f")
          .Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc, &device);
  // Reached only if Draw came back without throwing; the width shows that the page was set up at
  // its normal size.
  EXPECT_EQ(device.bitmap->width, 100);
}

TEST(RasterDeviceTest, ALetterPageAt300DpiStaysUnderAHundredMegabytes) {
  // Filled curves, wide strokes, dashes and an even-odd clip all over the
  // page, so that every drawing path meets the full-size bitmap.
  std::string content = "0 0 612 792 re 30 30 552 732 re W* n";
  for (int i = 0; i < 60; ++i) {
    // The steps 37 and 53 scatter the starting points over x 20..579 and y 20..759 in a fixed
    // pattern, so each run draws the same page. For i = 1 the start is (57, 73).
    const int x = 20 + (i * 37) % 560, y = 20 + (i * 53) % 740;
    // Red cycles through 0, 0.4 and 0.8. The curve starts at (x, y), and its control points may
    // lie above the page's top.
    content += " " + std::to_string(i % 3 * 0.4) + " 0.2 0.5 rg " + std::to_string(x) + " " +
               std::to_string(y) + " m " + std::to_string(x + 80) + " " + std::to_string(y + 90) +
               " " + std::to_string(x - 40) + " " + std::to_string(y + 120) + " " +
               std::to_string(x + 30) + " " + std::to_string(y + 10) + " c f";
    // Widths cycle through 1..7 and the dash's first length through 0..4, so a dash of length zero
    // is among them.
    content += " " + std::to_string(1 + i % 7) + " w [" + std::to_string(i % 5) + " 3] 0 d " +
               std::to_string(x) + " " + std::to_string(y) + " m 600 " + std::to_string(780 - y) +
               " l S";
  }
  testing::TestPdf pdf = OnePage(content);
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>";
  testing::MemoryDocument doc(pdf.Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc->Xref());
  // 612 points x 300 / 72 gives 2550 pixels, and 792 gives 3300. At three bytes a pixel the colour
  // data alone takes about 25 MB of the 100 allowed.
  doc->GetPage(1)->Draw(&device, 300, 300, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
  ASSERT_EQ(device.bitmap->width, 2550);
  ASSERT_EQ(device.bitmap->height, 3300);
  // Exporting comes before the measurement so that memory it may need is counted too.
  ASSERT_NE(device.bitmap->GetDibBlock(), nullptr);
  rusage usage{};
  ASSERT_EQ(getrusage(RUSAGE_SELF, &usage), 0);
  // This is the peak of the whole process, not of this test: earlier tests run in the same process
  // count towards it.
  const double peakMegabytes = usage.ru_maxrss / 1024.0;  // kilobytes on Linux
  // Printed before the skip below, so a sanitizer build still reports its figure.
  std::printf("peak resident set %.1f MB\n", peakMegabytes);
  // AddressSanitizer's shadow memory and quarantine count towards the
  // resident set, so only a plain build measures the renderer itself.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "peak memory is checked in a plain build";
  EXPECT_LT(peakMegabytes, 100.0);
}

}  // namespace
}  // namespace morvenda::raster
