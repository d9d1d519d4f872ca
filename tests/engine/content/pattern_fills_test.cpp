// Tiling-pattern fills and strokes: which cells run, where they are placed,
// in which colour an uncoloured cell paints, that a cell painting with its
// own pattern and a cell count beyond reason both end cleanly, and the pixels
// of drawn cells on the raster device, down to corpus pages.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::MemoryDocument;
using testing::RecordingDevice;
using testing::TestPdf;

std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A tiling pattern stream; entries add to the defaults or replace them (a
// dictionary keeps the first of two equal keys, so a replaced default is left
// out).
std::string TilingPatternObject(const std::string& entries, const std::string& cell,
                                int paintType = 1) {
  std::string all = "/PatternType 1 /PaintType " + std::to_string(paintType) + " /TilingType 1 ";
  for (const char* entry :
       {"/BBox [0 0 10 10] ", "/XStep 10 ", "/YStep 10 ", "/Resources << >> "}) {
    const std::string key = std::string(entry).substr(0, std::string(entry).find(' ') + 1);
    if (entries.find(key) == std::string::npos) all += entry;
  }
  return Stream(all + entries, cell);
}

// One page of width x height points with the given resources and content;
// objects adds objects (numbers from 10 on are free).
std::string OnePage(const std::string& resources, const std::string& content,
                    const std::map<int, std::string>& objects, int width = 612, int height = 792) {
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
                   std::to_string(height) + "] /Resources << " + resources +
                   " >> /Contents 4 0 R >>";
  pdf.objects[4] = Stream("", content);
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  return pdf.Build();
}

void DrawPage(const MemoryDocument& doc, OutputDevice* device) {
  ASSERT_TRUE(doc->IsOk());
  doc->GetPage(1)->Draw(device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
}

// The matrix changes made while drawing: those of cm and one per cell run.
std::vector<std::string> MatrixChanges(const RecordingDevice& device) {
  return device.Matching("ApplyMatrixChange");
}

const char kPatternResource[] = "/Pattern << /P 10 0 R >>";

struct PlacementCase {
  const char* label;
  std::string patternEntries;
  std::string content;
  std::vector<std::string> expected;  // pattern-to-user matrix, then the cell's device matrix
  size_t cells;
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.label; }

class TilePlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(TilePlacementTest, EachCellRunsOnceAtItsStep) {
  const PlacementCase& c = GetParam();
  MemoryDocument doc(OnePage(kPatternResource, c.content,
                             {{10, TilingPatternObject(c.patternEntries, "0 0 5 5 re f")}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  EXPECT_EQ(MatrixChanges(device), c.expected);
  // Every cell paints its content once.
  EXPECT_EQ(device.Matching("FillPath").size(), c.cells);
}

// The page's base matrix at 72 dpi is 1 0 0 -1 0 792. A rectangle from 2 to
// 18 meets cells 0 and 1 in each direction of a 10-unit tiling.
INSTANTIATE_TEST_SUITE_P(
    Cells, TilePlacementTest,
    ::testing::Values(PlacementCase{"a 2 x 2 grid, row by row",
                                    "",
                                    "/Pattern cs /P scn 2 2 16 16 re f",
                                    {"ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
                                     "ApplyMatrixChange 1 0 0 1 10 0 ctm 1 0 0 -1 10 792",
                                     "ApplyMatrixChange 1 0 0 1 0 10 ctm 1 0 0 -1 0 782",
                                     "ApplyMatrixChange 1 0 0 1 10 10 ctm 1 0 0 -1 10 782"},
                                    4},
                      PlacementCase{"negative steps tile as positive ones",
                                    "/XStep -10 /YStep -10",
                                    "/Pattern cs /P scn 2 2 16 16 re f*",
                                    {"ApplyMatrixChange 1 0 0 1 0 0 ctm 1 0 0 -1 0 792",
                                     "ApplyMatrixChange 1 0 0 1 10 0 ctm 1 0 0 -1 10 792",
                                     "ApplyMatrixChange 1 0 0 1 0 10 ctm 1 0 0 -1 0 782",
                                     "ApplyMatrixChange 1 0 0 1 10 10 ctm 1 0 0 -1 10 782"},
                                    4},
                      // Pattern space hangs off the page, not off the matrix at the fill:
                      // cell (i, j) lies at 100 + 20 i, 100 + 20 j of the page, which is
                      // 50 less in the user space of the cm.
                      PlacementCase{"cm before the fill, pattern matrix scaled and moved",
                                    "/Matrix [2 0 0 2 100 100]",
                                    "1 0 0 1 50 50 cm /Pattern cs /P scn 54 54 32 32 re f",
                                    {"ApplyMatrixChange 1 0 0 1 50 50 ctm 1 0 0 -1 50 742",
                                     "ApplyMatrixChange 2 0 0 2 50 50 ctm 2 0 0 -2 100 692",
                                     "ApplyMatrixChange 2 0 0 2 70 50 ctm 2 0 0 -2 120 692",
                                     "ApplyMatrixChange 2 0 0 2 50 70 ctm 2 0 0 -2 100 672",
                                     "ApplyMatrixChange 2 0 0 2 70 70 ctm 2 0 0 -2 120 672"},
                                    4},
                      PlacementCase{"an empty clip runs no cell",
                                    "",
                                    "0 0 m W n /Pattern cs /P scn 2 2 16 16 re f",
                                    {},
                                    0}));

TEST(TilingPatternFillTest, TheFillRuleAndTheStrokeOutlineBecomeTheClip) {
  const struct {
    const char* paint;
    const char* clip;
  } cases[] = {{"f", "ClipToPath m 2 2"},
               {"f*", "ClipToPathEvenOdd m 2 2"},
               {"S", "ClipToStrokeOutline m 2 2"}};
  for (const auto& c : cases) {
    const std::string select = c.paint[0] == 'S' ? "/Pattern CS /P SCN " : "/Pattern cs /P scn ";
    MemoryDocument doc(OnePage(kPatternResource, select + "2 2 16 16 re " + c.paint,
                               {{10, TilingPatternObject("", "0 0 5 5 re f")}}));
    RecordingDevice device;
    DrawPage(doc, &device);
    const std::vector<std::string> log = device.ContentLog();
    // The path clip comes first, before any cell's own box clip.
    size_t first = 0;
    while (first < log.size() && log[first].rfind("Clip", 0) != 0) ++first;
    ASSERT_LT(first, log.size()) << c.paint;
    EXPECT_EQ(log[first].substr(0, std::string(c.clip).size()), c.clip) << c.paint;
    EXPECT_EQ(MatrixChanges(device).size(), 4u) << c.paint;
    // The path is the painting operator's own again afterwards, and ends.
    EXPECT_TRUE(device.Matching("StrokePath").empty()) << c.paint;
  }
}

struct ColourCase {
  const char* label;
  std::string content;
  int paintType;
  // The colour calls right before the clip of the path.
  std::vector<std::string> expected;
};

void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.label; }

class PatternColourTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(PatternColourTest, CellsPaintInTheRightSpaceAndColour) {
  const ColourCase& c = GetParam();
  MemoryDocument doc(
      OnePage(std::string(kPatternResource) + " /ColorSpace << /CS0 [/Pattern /DeviceRGB] >>",
              c.content, {{10, TilingPatternObject("", "0 0 5 5 re f", c.paintType)}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  const std::vector<std::string> log = device.ContentLog();
  size_t clip = 0;
  while (clip < log.size() && log[clip].rfind("Clip", 0) != 0) ++clip;
  ASSERT_GE(clip, 4u);
  EXPECT_EQ(std::vector<std::string>(log.begin() + clip - 4, log.begin() + clip), c.expected);
  EXPECT_EQ(MatrixChanges(device).size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Colours, PatternColourTest,
                         ::testing::Values(
                             // Space kinds: 0 DeviceGray, 2 DeviceRGB.
                             ColourCase{"uncoloured fill takes the fill colour",
                                        "/CS0 cs 0 0.5 1 /P scn 2 2 16 16 re f",
                                        2,
                                        {"ApplyStrokeColorSpace 2", "ApplyFillColor 0 32768 65536",
                                         "ApplyStrokeColor 0 32768 65536", "ApplyLineWidth 0"}},
                             ColourCase{"uncoloured stroke is green with a red fill",
                                        "1 0 0 rg /CS0 CS 0 1 0 /P SCN 2 2 16 16 re S",
                                        2,
                                        {"ApplyFillColorSpace 2", "ApplyStrokeColorSpace 2",
                                         "ApplyFillColor 0 65536 0", "ApplyStrokeColor 0 65536 0"}},
                             ColourCase{"coloured cells start in gray",
                                        "/Pattern cs /P scn 2 2 16 16 re f",
                                        1,
                                        {"ApplyStrokeColorSpace 0", "ApplyFillColor 0",
                                         "ApplyStrokeColor 0", "ApplyLineWidth 0"}}));

TEST(TilingPatternFillTest, ACellThatPaintsWithItsOwnPatternEndsWithAReport) {
  // Object 10's cell fills with pattern 10 again: every look-up parses a new
  // stream, so only the object's number tells that it is the same pattern.
  const std::string cell = "/Pattern cs /P scn 0 0 5 5 re f";
  MemoryDocument doc(
      OnePage(kPatternResource, "/Pattern cs /P scn 2 2 16 16 re f",
              {{10, TilingPatternObject("/Resources << /Pattern << /P 10 0 R >> >>", cell)}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  const auto start = std::chrono::steady_clock::now();
  DrawPage(doc, &device);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  // The four outer cells run; none of them runs the pattern again.
  EXPECT_EQ(MatrixChanges(device).size(), 4u);
  EXPECT_GE(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("draws itself"), std::string::npos) << reports.LastMessage();
}

struct StepCase {
  const char* label;
  std::string steps;
  size_t cells;
  const char* report;  // part of the one report, or null for none
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << c.label; }

class TileCountTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(TileCountTest, CellCountsStayBounded) {
  const StepCase& c = GetParam();
  MemoryDocument doc(OnePage(kPatternResource, "/Pattern cs /P scn 0 0 612 792 re f",
                             {{10, TilingPatternObject(c.steps, "0 0 5 5 re f")}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  const auto start = std::chrono::steady_clock::now();
  DrawPage(doc, &device);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(MatrixChanges(device).size(), c.cells);
  if (c.report == nullptr) {
    EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  } else {
    EXPECT_EQ(reports.Count(), 1) << reports.LastMessage();
    EXPECT_NE(reports.LastMessage().find(c.report), std::string::npos) << reports.LastMessage();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, TileCountTest,
    ::testing::Values(
        // Columns 0..6 and rows 0..7: ceil((0 - 10) / 100) = 0, floor(612 / 100) + 1 = 7.
        StepCase{"steps of 100 over the page", "/XStep 100 /YStep 100", 7 * 8, nullptr},
        // Some 10^11 cells: none is run.
        StepCase{"steps of 0.002 over the page", "/XStep 0.002 /YStep 0.002", 0, "cells"},
        // A zero step has no finite tiling.
        StepCase{"a zero x step", "/XStep 0 /YStep 10", 0, "zero"},
        StepCase{"both steps zero", "/XStep 0 /YStep 0", 0, "zero"}));

TEST(TilingPatternFillTest, AFillBeyondTheNestedRunBudgetIsNotStarted) {
  // 614 x 794 cells of one unit (columns and rows -1 touch the page's edges)
  // stay under the cell limit but need more nested runs than a page may make.
  MemoryDocument doc(
      OnePage(kPatternResource, "/Pattern cs /P scn 0 0 612 792 re f",
              {{10, TilingPatternObject("/BBox [0 0 1 1] /XStep 1 /YStep 1", "0 0 1 1 re f")}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_TRUE(MatrixChanges(device).empty());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("487516 cells"), std::string::npos) << reports.LastMessage();
}

TEST(TilingPatternFillTest, ADeviceThatDoesNotWantNonTextContentGetsNoCells) {
  MemoryDocument doc(OnePage(kPatternResource, "/Pattern cs /P scn 2 2 16 16 re f",
                             {{10, TilingPatternObject("", "0 0 5 5 re f")}}));
  RecordingDevice device;
  device.wantsNonText = false;
  DrawPage(doc, &device);
  EXPECT_TRUE(MatrixChanges(device).empty());
  EXPECT_TRUE(device.Matching("Clip").empty());
}

TEST(ShadingPatternFillTest, TheShadingPaintsInPatternSpaceInsideThePath) {
  // An axial shading from red to blue along x in a pattern space moved by
  // (100, 0) from the page.
  const std::string pattern =
      "<< /PatternType 2 /Matrix [1 0 0 1 100 0] /Shading << /ShadingType 2 "
      "/ColorSpace /DeviceRGB /Coords [0 0 50 0] /Function << /FunctionType 2 /Domain [0 1] "
      "/C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
  MemoryDocument doc(
      OnePage(kPatternResource, "/Pattern cs /P scn 100 0 50 20 re f", {{10, pattern}}));
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  // The path clips; pattern space replaces the user space for the fills.
  ASSERT_FALSE(device.Matching("ClipToPath m 100 0").empty());
  EXPECT_EQ(MatrixChanges(device),
            std::vector<std::string>{"ApplyMatrixChange 1 0 0 1 100 0 ctm 1 0 0 -1 100 792"});
  const std::vector<std::string> fills = device.Matching("FillPath");
  EXPECT_GT(fills.size(), 1u);
  // The first region lies at the red end, the last at the blue end.
  std::vector<std::string> colours;
  bool inPatternSpace = false;
  for (const std::string& entry : device.ContentLog()) {
    inPatternSpace = inPatternSpace || entry.rfind("ApplyMatrixChange", 0) == 0;
    if (inPatternSpace && entry.rfind("ApplyFillColor ", 0) == 0) colours.push_back(entry);
  }
  ASSERT_GE(colours.size(), 2u);
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(std::sscanf(colours.front().c_str(), "ApplyFillColor %d %d %d", &r, &g, &b), 3);
  EXPECT_GT(r, 65000);
  EXPECT_LT(b, 536);
  ASSERT_EQ(std::sscanf(colours.back().c_str(), "ApplyFillColor %d %d %d", &r, &g, &b), 3);
  EXPECT_LT(r, 536);
  EXPECT_GT(b, 65000);
}

// --- Pixels on the raster device ----------------------------------------------

using raster::BitmapMode;
using raster::RasterDevice;

const uint8_t kWhite[3] = {255, 255, 255};

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb PixelAt(const raster::RasterBitmap& bitmap, int x, int y) {
  uint8_t out[3] = {0, 0, 0};
  bitmap.ReadPixel(x, y, out);
  return {out[0], out[1], out[2]};
}

// A 20 x 20 cell with its lower left and upper right quarters filled.
const char kCheckerCell[] = "0 0 10 10 re f 10 10 10 10 re f";

void DrawOnRaster(const std::string& pdf, RasterDevice* device) {
  MemoryDocument doc(pdf);
  ASSERT_TRUE(doc->IsOk());
  device->StartDocument(doc->Xref());
  DrawPage(doc, device);
}

TEST(TilingPatternPixelTest, ACheckerboardCellTilesThePage) {
  // Pixel (x, y) counted from the top of the 100 x 100 page; the fill covers
  // x 0..80, y 0..60 in user space.
  const std::string pattern = Stream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
      "/Resources << >>",
      std::string("1 0 0 rg ") + kCheckerCell);
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawOnRaster(
      OnePage(kPatternResource, "/Pattern cs /P scn 0 0 80 60 re f", {{10, pattern}}, 100, 100),
      &device);
  const Rgb red{255, 0, 0}, white{255, 255, 255};
  const struct {
    int x, y;
    Rgb color;
  } probes[] = {
      {5, 94, red},    {15, 94, white}, {5, 84, white}, {15, 84, red},  // first cell
      {25, 94, red},   {35, 84, red},   {65, 54, red},  {75, 54, white},
      {75, 44, red},                    // further cells
      {85, 94, white}, {5, 35, white},  // outside the fill
  };
  for (const auto& p : probes) {
    EXPECT_EQ(PixelAt(*device.bitmap, p.x, p.y), p.color) << "at " << p.x << ", " << p.y;
  }
}

TEST(TilingPatternPixelTest, AnUncolouredCellPaintsInTheSelectedColour) {
  const std::string pattern = Stream(
      "/PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 20 20] /XStep 20 /YStep 20 "
      "/Resources << >>",
      kCheckerCell);
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawOnRaster(
      OnePage(std::string(kPatternResource) + " /ColorSpace << /CS0 [/Pattern /DeviceRGB] >>",
              "1 0 0 rg /CS0 cs 0 0 1 /P scn 0 0 40 40 re f", {{10, pattern}}, 100, 100),
      &device);
  EXPECT_EQ(PixelAt(*device.bitmap, 5, 94), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(*device.bitmap, 15, 94), (Rgb{255, 255, 255}));
  EXPECT_EQ(PixelAt(*device.bitmap, 35, 84), (Rgb{0, 0, 255}));
  EXPECT_EQ(PixelAt(*device.bitmap, 45, 94), (Rgb{255, 255, 255}));
}

// Text in a pattern colour: the glyphs clip the pattern, nothing around them
// is painted, and the text position moves on as for any other text. The 80-pt
// Helvetica I (advance 22.24 pt) has its stem about 7.3 to 15 pt from its
// origin, from the baseline to 57 pt above it.
TEST(TilingPatternPixelTest, TextInAPatternColourPaintsOnlyItsGlyphs) {
  document::EngineSettings settings("");
  settings.FindStandardFontFiles(nullptr);
  document::ActiveEngineSettings = &settings;
  const std::string pattern = Stream(
      "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
      "/Resources << >>",
      "0 0 1 rg 0 0 10 10 re f");
  for (const char* mode : {"0", "2"}) {
    SCOPED_TRACE(std::string("render mode ") + mode);
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawOnRaster(
        OnePage(std::string(kPatternResource) +
                    " /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>",
                std::string("BT /F1 80 Tf 10 10 Td ") + mode +
                    " Tr 1 0 0 RG /Pattern cs /P scn (I) Tj 0 Tr 0 g (I) Tj ET",
                {{10, pattern}}, 200, 100),
        &device);
    const Rgb blue{0, 0, 255}, black{0, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(PixelAt(*device.bitmap, 21, 60), blue);    // the first stem, in the pattern
    EXPECT_EQ(PixelAt(*device.bitmap, 43, 60), black);   // the second, one advance on
    EXPECT_EQ(PixelAt(*device.bitmap, 28, 60), white);   // between the glyphs
    EXPECT_EQ(PixelAt(*device.bitmap, 100, 60), white);  // the rest of the page
    EXPECT_EQ(PixelAt(*device.bitmap, 21, 20), white);   // above the glyph
  }
  document::ActiveEngineSettings = nullptr;
}

TEST(TilingPatternPixelTest, TikzUncolouredPatternsPaintInTheirPatternColour) {
  // tikz_patterns.pdf (see the .tex beside it): a red square, then squares
  // hatched with uncoloured patterns in green (the shape's fill colour being
  // red) and in blue. The page is 255.118 x 85.039 points; the squares span
  // 56.69 points from x = 14.17, 99.21 and 184.25, y = 14.17. Drawn at
  // 288 dpi, where the 0.4-point hatch lines are wider than the one pixel
  // the rasterizer gives the thinnest line.
  document::PdfDocument doc(
      new document::ByteString(testing::FixturePath("content/tikz_patterns.pdf").c_str()), nullptr,
      nullptr);
  ASSERT_TRUE(doc.IsOk());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  ErrorReportObserver reports;
  doc.GetPage(1)->Draw(&device, 288, 288, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();

  // Pixels well inside each square, y from the top at 4 pixels per point.
  auto inside = [&](double left, auto check) {
    for (int y = 4 * 22; y < 4 * 63; ++y) {
      for (int x = static_cast<int>(4 * (left + 8)); x < 4 * (left + 48); ++x) {
        check(PixelAt(*device.bitmap, x, y));
      }
    }
  };
  int wrong = 0, pixels = 0;
  double ink = 0;
  inside(14.17, [&](Rgb c) { wrong += !(c == Rgb{255, 0, 0}); });
  EXPECT_EQ(wrong, 0) << "the plain square is red";
  // A 45-degree line 0.4 points wide every 3 points across covers
  // 0.4 x sqrt(2) / 3 = 0.19 of the area; the cross hatch draws two.
  inside(99.21, [&](Rgb c) {
    wrong += c.g != 255 || c.r != c.b;  // green over white, nothing red
    ink += (255 - c.r) / 255.0;
    ++pixels;
  });
  EXPECT_EQ(wrong, 0);
  EXPECT_NEAR(ink / pixels, 0.19, 0.03);
  ink = 0;
  pixels = 0;
  inside(184.25, [&](Rgb c) {
    wrong += c.b != 255 || c.r != c.g;
    ink += (255 - c.r) / 255.0;
    ++pixels;
  });
  EXPECT_EQ(wrong, 0);
  EXPECT_NEAR(ink / pixels, 0.36, 0.05);
}

// --- Corpus pages ---------------------------------------------------------------

using CorpusCase = testing::CorpusPageCase;

class TilingPatternCorpusTest : public testing::CorpusPageTest {};

TEST_P(TilingPatternCorpusTest, PageMatchesItsReference) {
  testing::ExpectCorpusPageMatches(GetParam());
}

INSTANTIATE_TEST_SUITE_P(TilingPages, TilingPatternCorpusTest,
                         ::testing::Values(CorpusCase{"tiling-pattern-box", 1},
                                           CorpusCase{"tiling_patterns_variations", 1}),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::content
