// Text on the raster device: glyphs land where their fonts put them, for
// every way a font program can reach the device (standard font, embedded
// TrueType, Type 1 and compact Type 1); the render modes paint and clip as
// they should; substitutes are chosen by flags and squeezed to the font's
// widths; temporary font files never outlive the device.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/pdf_font.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "engine/raster/raster_font_engine.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/font_environment.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::FontTestEnvironment);
using testing::FilesInTempDir;

int GrayAt(const RasterBitmap& bitmap, int x, int y) {
  uint8_t rgb[3] = {0, 0, 0};
  bitmap.ReadPixel(x, y, rgb);
  return (rgb[0] + rgb[1] + rgb[2]) / 3;
}

void DrawFirstPage(document::PdfDocument* doc, RasterDevice* device, double dpi) {
  ASSERT_TRUE(doc->IsOk());
  device->StartDocument(doc->Xref());
  doc->GetPage(1)->Draw(device, dpi, dpi, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
}

// --- Fixture files: where the ink of "HHHH" lies ------------------------------

struct InkBox {
  int left = -1, top = -1, right = -1, bottom = -1;  // pixels, y down; -1: no ink
  int columnRuns = 0;                                // separate runs of inked columns
};

// Pixels darker than mid-gray count as ink.
InkBox FindInk(const RasterBitmap& bitmap) {
  InkBox box;
  std::vector<bool> inkedColumn(bitmap.width, false);
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      if (GrayAt(bitmap, x, y) >= 128) continue;
      inkedColumn[x] = true;
      if (box.left < 0 || x < box.left) box.left = x;
      if (x > box.right) box.right = x;
      if (box.top < 0) box.top = y;
      box.bottom = y;
    }
  }
  for (int x = 0; x < bitmap.width; ++x) {
    if (inkedColumn[x] && (x == 0 || !inkedColumn[x - 1])) ++box.columnRuns;
  }
  return box;
}

struct FixtureCase {
  std::string file;
  double left, bottom, right, top;  // points, y up, from the fonts' metrics
  double dpi;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.file << " at " << c.dpi; }

std::vector<FixtureCase> ReadFixtureCases() {
  std::vector<FixtureCase> cases;
  std::ifstream in(testing::FixturePath("raster/text_fixtures.txt"));
  FixtureCase c;
  while (in >> c.file >> c.left >> c.bottom >> c.right >> c.top) {
    for (double dpi : {72.0, 150.0}) {
      c.dpi = dpi;
      cases.push_back(c);
    }
  }
  return cases;
}

class TextFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(TextFixtureTest, GlyphsAreDrawnLegiblyWhereTheFontPutsThem) {
  const FixtureCase& c = GetParam();
  const std::string path = testing::FixturePath("raster/" + c.file);
  {
    document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawFirstPage(&doc, &device, c.dpi);
    const double scale = c.dpi / 72;
    const double pageHeight = 100 * scale;
    ASSERT_EQ(device.bitmap->height, static_cast<int>(std::floor(pageHeight + 0.5)));
    const InkBox ink = FindInk(*device.bitmap);
    // Anti-aliased edges and the metric-compatible stand-ins for Helvetica
    // move an edge by a pixel or two, never by a glyph.
    const double slack = 2 * scale;
    EXPECT_NEAR(ink.left, c.left * scale, slack);
    EXPECT_NEAR(ink.right + 1, c.right * scale, slack);
    EXPECT_NEAR(ink.top, pageHeight - c.top * scale, slack);
    EXPECT_NEAR(ink.bottom + 1, pageHeight - c.bottom * scale, slack);
    EXPECT_EQ(ink.columnRuns, 4) << "four separate glyphs";
  }
  EXPECT_EQ(FilesInTempDir(), 0) << "a temporary font file outlived the device";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TextFixtureTest, ::testing::ValuesIn(ReadFixtureCases()),
                         [](const auto& info) {
                           std::string name = info.param.file.substr(0, info.param.file.find('.'));
                           return name + "_" + std::to_string(static_cast<int>(info.param.dpi));
                         });

// --- Hand-written pages: render modes and clipping ---------------------------

// A 200 x 200 page with Helvetica (not embedded) as F1 and a colour space
// CS0 that paints nothing.
testing::TestPdf TextPage(const std::string& content, const std::string& font) {
  testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/Font << /F1 5 0 R >> /ColorSpace << /CS0 [/Separation /None /DeviceGray "
      "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>] >> >> >>";
  pdf.objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  pdf.objects[5] = font;
  return pdf;
}

const char kHelvetica[] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

enum class Expect { White, Black, Red, Ink };

struct Probe {
  int x, y;  // pixels, y from the top
  Expect expect;
};

// "H" at 100 pt from (10, 50): Helvetica's H has its stems at 83-180 and
// 547-644 of 1000 units, so row 90 (600 units up) crosses the first stem at
// x 23 and the counter at x 46; a second H starts 72.2 pt further right.
constexpr int kRow = 90;
constexpr int kStem = 23;
constexpr int kStemEdge = 18;
constexpr int kCounter = 46;
constexpr int kSecondStem = 95;

struct ModeCase {
  const char* label;
  const char* content;
  Probe probes[4];
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.label; }

const ModeCase kModeCases[] = {
    {"fill",
     "BT /F1 100 Tf 10 50 Td (HH) Tj ET",
     {{kStem, kRow, Expect::Black},
      {kCounter, kRow, Expect::White},
      {kSecondStem, kRow, Expect::Black},
      {190, 10, Expect::White}}},
    {"stroke",
     "4 w BT 1 Tr /F1 100 Tf 10 50 Td (H) Tj ET",
     {{kStemEdge, kRow, Expect::Ink},
      {kStem, kRow, Expect::White},
      {kCounter, kRow, Expect::White},
      {190, 10, Expect::White}}},
    {"fill_and_stroke",
     "4 w BT 2 Tr /F1 100 Tf 10 50 Td (H) Tj ET",
     {{kStemEdge, kRow, Expect::Black},
      {kStem, kRow, Expect::Black},
      {kCounter, kRow, Expect::White},
      {190, 10, Expect::White}}},
    {"invisible_neither_draws_nor_clips",
     "BT 3 Tr /F1 100 Tf 10 50 Td (H) Tj ET 1 0 0 rg 0 0 200 200 re f",
     {{kStem, kRow, Expect::Red},
      {kCounter, kRow, Expect::Red},
      {190, 10, Expect::Red},
      {5, 195, Expect::Red}}},
    {"clip_only_lets_fills_through_the_glyphs",
     "BT 7 Tr /F1 100 Tf 10 50 Td (H) Tj (H) Tj ET 1 0 0 rg 0 0 200 200 re f",
     {{kStem, kRow, Expect::Red},
      {kCounter, kRow, Expect::White},
      {kSecondStem, kRow, Expect::Red},
      {190, 10, Expect::White}}},
    {"clip_applies_at_the_end_of_the_text_object",
     "BT 7 Tr /F1 100 Tf 10 50 Td (H) Tj 1 0 0 rg 0 0 200 200 re f ET",
     {{kStem, kRow, Expect::Red},
      {kCounter, kRow, Expect::Red},
      {190, 10, Expect::Red},
      {5, 195, Expect::Red}}},
    {"clip_ends_with_restore",
     "q BT 7 Tr /F1 100 Tf 10 50 Td (H) Tj ET Q 1 0 0 rg 0 0 200 200 re f",
     {{kStem, kRow, Expect::Red},
      {kCounter, kRow, Expect::Red},
      {190, 10, Expect::Red},
      {5, 195, Expect::Red}}},
    {"none_space_paints_nothing_yet_clips",
     "/CS0 cs 1 scn BT 4 Tr /F1 100 Tf 10 50 Td (H) Tj ET 1 0 0 rg 0 0 200 200 re f",
     {{kStem, kRow, Expect::Red},
      {kCounter, kRow, Expect::White},
      {kSecondStem, kRow, Expect::White},
      {190, 10, Expect::White}}},
    {"none_stroke_space_strokes_nothing",
     "/CS0 CS 1 SCN 4 w BT 1 Tr /F1 100 Tf 10 50 Td (H) Tj ET",
     {{kStemEdge, kRow, Expect::White},
      {kStem, kRow, Expect::White},
      {kCounter, kRow, Expect::White},
      {190, 10, Expect::White}}},
};

bool Matches(const RasterBitmap& bitmap, const Probe& p) {
  uint8_t rgb[3] = {0, 0, 0};
  bitmap.ReadPixel(p.x, p.y, rgb);
  switch (p.expect) {
    case Expect::White:
      return rgb[0] == 255 && rgb[1] == 255 && rgb[2] == 255;
    case Expect::Black:
      return rgb[0] == 0 && rgb[1] == 0 && rgb[2] == 0;
    case Expect::Red:
      return rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 0;
    case Expect::Ink:
      return (rgb[0] + rgb[1] + rgb[2]) / 3 < 128;
  }
  return false;
}

class RenderModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(RenderModeTest, PixelsOfTheTextPage) {
  const ModeCase& c = GetParam();
  testing::MemoryDocument doc(TextPage(c.content, kHelvetica).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  ASSERT_EQ(device.bitmap->width, 200);
  for (const Probe& p : c.probes) {
    uint8_t rgb[3] = {0, 0, 0};
    device.bitmap->ReadPixel(p.x, p.y, rgb);
    EXPECT_TRUE(Matches(*device.bitmap, p)) << "at " << p.x << ", " << p.y << ": " << int{rgb[0]}
                                            << " " << int{rgb[1]} << " " << int{rgb[2]};
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, RenderModeTest, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RasterDeviceTextTest, TheTextSwitchTurnsGlyphsOff) {
  testing::MemoryDocument doc(TextPage("BT /F1 100 Tf 10 50 Td (H) Tj ET", kHelvetica).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.drawText = 0;
  DrawFirstPage(doc.doc.get(), &device, 72);
  EXPECT_TRUE(Matches(*device.bitmap, {kStem, kRow, Expect::White}));
}

// TextPage with F1 a TrueType font of the name whose program (object 7) is
// embedded; its descriptor (object 6) carries the given box and metrics.
testing::TestPdf EmbeddedTrueTypePage(const std::string& content, const std::string& name,
                                      const std::string& metrics, const std::string& program) {
  testing::TestPdf pdf = TextPage(content, "<< /Type /Font /Subtype /TrueType /BaseFont /" + name +
                                               " /FontDescriptor 6 0 R >>");
  pdf.objects[6] = "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 " + metrics +
                   " /StemV 80 /FontFile2 7 0 R >>";
  pdf.objects[7] =
      "<< /Length " + std::to_string(program.size()) + " >>\nstream\n" + program + "\nendstream";
  return pdf;
}

// A TrueType program that is no font at all, in a font F1 named Junk.
testing::TestPdf JunkProgramPage() {
  return EmbeddedTrueTypePage(
      "BT /F1 100 Tf 10 50 Td (H) Tj ET 0 0 10 10 re f", "Junk",
      "/FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700",
      "not a font program at all");
}

// The text of a font whose program does not load is drawn with the
// substitute, so it does not vanish; the failure is reported and the rest of
// the page drawn.
TEST(RasterDeviceTextTest, AFontThatCannotBeLoadedLeavesTheRestOfThePage) {
  {
    testing::MemoryDocument doc(JunkProgramPage().Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    document::ErrorReportObserver reports;
    DrawFirstPage(doc.doc.get(), &device, 72);
    EXPECT_NE(device.currentFont, nullptr);
    EXPECT_GE(reports.Count(), 1);
    EXPECT_TRUE(Matches(*device.bitmap, {kStem, kRow, Expect::Black}));
    EXPECT_TRUE(Matches(*device.bitmap, {5, 195, Expect::Black}));
    EXPECT_EQ(FilesInTempDir(), 0) << "the failed program's file was not removed";
  }
}

// Settings with no fonts at all, for the life of a scope.
struct BareSettings {
  document::EngineSettings* standard = document::ActiveEngineSettings;
  document::EngineSettings bare{""};
  BareSettings() { document::ActiveEngineSettings = &bare; }
  ~BareSettings() { document::ActiveEngineSettings = standard; }
};

// With neither a program that loads nor a substitute at hand the text cannot
// be drawn at all, and the report names the font.
TEST(RasterDeviceTextTest, TextThatCannotBeDrawnAtAllIsReported) {
  BareSettings settings;
  for (const bool embedded : {true, false}) {
    SCOPED_TRACE(embedded ? "program that does not load" : "no program");
    testing::TestPdf pdf = JunkProgramPage();
    if (!embedded) pdf.objects[6] = "<< /Type /FontDescriptor /FontName /Junk /Flags 32 >>";
    testing::MemoryDocument doc(pdf.Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    document::ErrorReportObserver reports;
    DrawFirstPage(doc.doc.get(), &device, 72);
    EXPECT_EQ(device.currentFont, nullptr);
    EXPECT_TRUE(Matches(*device.bitmap, {kStem, kRow, Expect::White}));
    EXPECT_TRUE(Matches(*device.bitmap, {5, 195, Expect::Black}));
    EXPECT_GE(reports.Count(), 1);
    EXPECT_NE(reports.LastMessage().find("'Junk'"), std::string::npos) << reports.LastMessage();
  }
  EXPECT_EQ(FilesInTempDir(), 0);
}

// A Type 0 font over a CID font without a program; no file is configured
// for its collection, so nothing can stand in for it.
testing::TestPdf CidFontWithoutProgramPage(const std::string& content) {
  testing::TestPdf pdf = TextPage(content,
                                  "<< /Type /Font /Subtype /Type0 /BaseFont /NoProgram /Encoding "
                                  "/Identity-H /DescendantFonts [6 0 R] >>");
  pdf.objects[6] =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NoProgram /CIDSystemInfo << /Registry "
      "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 >>";
  pdf.objects[7] =
      "<< /Type /FontDescriptor /FontName /NoProgram /Flags 32 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 700 /StemV 80 >>";
  return pdf;
}

// The glyphs no font could be set up for are counted per page, so that the
// front end can tell which pages lost text; text left out on request is not.
// One device draws every page in turn: the count starts again on each.
TEST(RasterDeviceTextTest, GlyphsLeftUndrawnAreCountedPerPage) {
  struct Case {
    const char* name;
    testing::TestPdf pdf;
    bool bare;  // no fonts configured at all
    int drawText;
    int64_t undrawn;
  };
  const Case cases[] = {
      {"CID font without a program",
       CidFontWithoutProgramPage("BT /F1 50 Tf 10 50 Td <004100420043> Tj ET"), false, 1, 3},
      {"standard font", TextPage("BT /F1 100 Tf 10 50 Td (HH) Tj ET", kHelvetica), false, 1, 0},
      {"program that does not load, no substitute", JunkProgramPage(), true, 1, 1},
      {"the same page again", JunkProgramPage(), true, 1, 1},
      {"text left out on request", JunkProgramPage(), true, 0, 0},
      {"invisible text", CidFontWithoutProgramPage("BT 3 Tr /F1 50 Tf 10 50 Td <0041> Tj ET"),
       false, 1, 0},
  };
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<BareSettings> settings;
    if (c.bare) settings = std::make_unique<BareSettings>();
    testing::MemoryDocument doc(c.pdf.Build());
    device.drawText = c.drawText;
    DrawFirstPage(doc.doc.get(), &device, 72);
    EXPECT_EQ(device.UndrawnGlyphCount(), c.undrawn);
  }
}

// A font program under a key that names another kind is loaded as what its
// own first bytes say, and draws the page that the right key draws.
TEST(RasterDeviceTextTest, ProgramUnderAnotherKindsKeyIsLoadedAsWhatItIs) {
  struct Case {
    std::string program;
    const char* subtype;
    const char* wrongKey;
    const char* rightKey;  // with the stream's Subtype, if any
    const char* rightSubtype;
  };
  const std::string openType = "/usr/share/fonts/opentype/urw-base35/C059-Roman.otf";
  if (access(openType.c_str(), R_OK) != 0) GTEST_SKIP() << "fonts-urw-base35 not installed";
  const Case cases[] = {
      {openType, "TrueType", "FontFile2", "FontFile3", "OpenType"},
      {testing::FixturePath("fonts/nimbus_sans_subset.cff"), "Type1", "FontFile2", "FontFile3",
       "Type1C"},
      {testing::FixturePath("fonts/dejavu_subset.ttf"), "TrueType", "FontFile", "FontFile2", ""},
  };
  auto render = [](const Case& c, const char* key, const char* streamSubtype) {
    const std::string program = testing::ReadWholeFile(c.program);
    testing::TestPdf pdf = TextPage("BT /F1 100 Tf 10 50 Td (H) Tj ET",
                                    std::string("<< /Type /Font /Subtype /") + c.subtype +
                                        " /BaseFont /Test /FontDescriptor 6 0 R >>");
    pdf.objects[6] = std::string(
                         "<< /Type /FontDescriptor /FontName /Test /Flags 32 /FontBBox [0 -200 "
                         "1000 900] /ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 "
                         "/StemV 80 /") +
                     key + " 7 0 R >>";
    const std::string entries =
        *streamSubtype ? std::string("/Subtype /") + streamSubtype + " " : std::string();
    pdf.objects[7] = "<< " + entries + "/Length " + std::to_string(program.size()) +
                     " >>\nstream\n" + program + "\nendstream";
    testing::MemoryDocument doc(pdf.Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawFirstPage(doc.doc.get(), &device, 72);
    EXPECT_NE(device.currentFont, nullptr);
    const uint8_t* block = device.bitmap->GetDibBlock();
    return std::string(reinterpret_cast<const char*>(block), device.bitmap->GetDibBlockSize());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " under " + c.wrongKey);
    const std::string expected = render(c, c.rightKey, c.rightSubtype);
    EXPECT_TRUE(expected == render(c, c.wrongKey, ""));
  }
}

// Composite glyphs made of themselves (fixtures/fonts/composite_cycle.ttf:
// B, C and D) draw nothing and, as a clip, let nothing through; a sound
// composite (E, a square of 60 pt at 100 pt) draws and clips to its square.
TEST(RasterDeviceTextTest, GlyphsMadeOfThemselvesDrawNothing) {
  const std::string program =
      testing::ReadWholeFile(testing::FixturePath("fonts/composite_cycle.ttf"));
  ASSERT_FALSE(program.empty());
  auto inkOf = [&](const std::string& text, const char* mode) {
    testing::TestPdf pdf = EmbeddedTrueTypePage(
        std::string("BT /F1 100 Tf ") + mode + " Tr 10 50 Td (" + text +
            ") Tj ET 1 0 0 rg 0 0 200 200 re f",
        "CompositeCycle",
        "/FontBBox [0 0 1000 800] /ItalicAngle 0 /Ascent 800 /Descent -200 /CapHeight 600",
        program);
    testing::MemoryDocument doc(pdf.Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawFirstPage(doc.doc.get(), &device, 72);
    EXPECT_NE(device.currentFont, nullptr);
    int ink = 0;
    for (int y = 0; y < device.bitmap->height; ++y) {
      for (int x = 0; x < device.bitmap->width; ++x) ink += GrayAt(*device.bitmap, x, y) < 128;
    }
    return ink;
  };
  for (const char* mode : {"0", "7"}) {
    SCOPED_TRACE(std::string("render mode ") + mode);
    // Mode 0 fills the whole page red after the text.
    const int page = *mode == '0' ? 200 * 200 : 0;
    EXPECT_EQ(inkOf("BCD", mode), page);
    // 60 x 60 pixels, give or take the anti-aliased edges.
    EXPECT_NEAR(inkOf("E", mode), page ? page : 3600, 150);
  }
}

TEST(RasterDeviceTextTest, ABilevelPageGetsPlainGlyphs) {
  testing::MemoryDocument doc(TextPage("BT /F1 100 Tf 10 50 Td (HH) Tj ET", kHelvetica).Build());
  RasterDevice device(BitmapMode::Bilevel, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  ASSERT_NE(device.currentFont, nullptr);
  EXPECT_FALSE(device.currentFont->IsAntiAliased());
  uint8_t stem = 1, counter = 0, second = 1;
  device.bitmap->ReadPixel(kStem, kRow, &stem);
  device.bitmap->ReadPixel(kCounter, kRow, &counter);
  device.bitmap->ReadPixel(kSecondStem, kRow, &second);
  EXPECT_EQ(stem, 0);
  EXPECT_EQ(counter, 255);
  EXPECT_EQ(second, 0);
}

TEST(RasterDeviceTextTest, DegenerateFontSizesDrawNothingHarmful) {
  // Size zero, a mirrored size and one far beyond any pixel size: the page
  // still draws to its end.
  testing::MemoryDocument doc(TextPage("BT /F1 0 Tf 10 50 Td (H) Tj /F1 -100 Tf 100 0 Td (H) Tj "
                                       "/F1 1e30 Tf (H) Tj 3 Tz /F1 1e-30 Tf (HH) Tj ET "
                                       "0 0 10 10 re f",
                                       kHelvetica)
                                  .Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  EXPECT_TRUE(Matches(*device.bitmap, {5, 195, Expect::Black}));
}

TEST(RasterDeviceTextTest, GlyphsSqueezedToNoPixelsAcrossDrawNothing) {
  // At 0.01 % horizontal scaling FreeType hands back a glyph bitmap of no
  // columns and no buffer; the page goes on past it.
  testing::MemoryDocument doc(
      TextPage("BT /F1 30 Tf 0.01 Tz 10 50 Td (IIl) Tj ET 0 0 10 10 re f", kHelvetica).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  EXPECT_TRUE(Matches(*device.bitmap, {5, 195, Expect::Black}));
}

// --- Substitutes ---------------------------------------------------------------

struct SubstituteCase {
  const char* label;
  int flags;
  int lWidth, mWidth;  // widths of codes 108 ("l") and 109 ("m"), glyph units
  int row;
  double factor;
};

void PrintTo(const SubstituteCase& c, std::ostream* os) { *os << c.label; }

const SubstituteCase kSubstituteCases[] = {
    {"serif_italic_squeezed", 2 | 32 | 64, 278, 600, 5, 0.6 / 0.722},
    {"serif_italic_just_wide_enough", 2 | 32 | 64, 278, 650, 5, 1.0},
    {"serif_below_nine_tenths", 2 | 32, 278, 700, 4, 0.7 / 0.788},
    {"serif_above_nine_tenths", 2 | 32, 278, 710, 4, 1.0},
    {"symbolic_never_squeezed", 2 | 4, 278, 600, 4, 1.0},
    {"sans_force_bold", 32 | 0x40000, 278, 500, 2, 0.5 / 0.889},
    {"sans_bold_italic", 32 | 64 | 0x40000, 278, 500, 3, 0.5 / 0.889},
    {"fixed_pitch", 1 | 32, 500, 500, 8, 0.5 / 0.6},
    {"tiny_width_ignored", 2 | 32, 278, 5, 4, 1.0},
};

class SubstituteTest : public ::testing::TestWithParam<SubstituteCase> {};

TEST_P(SubstituteTest, RowByFlagsAndSqueezeByTheWidthOfM) {
  const SubstituteCase& c = GetParam();
  EXPECT_EQ(RasterDevice::SubstituteRow(c.flags), c.row);
  testing::TestPdf pdf =
      TextPage("BT /F1 10 Tf 20 20 Td (m) Tj ET",
               "<< /Type /Font /Subtype /Type1 /BaseFont /NoSuchFontAnywhere /FirstChar 108 "
               "/LastChar 109 /Widths [" +
                   std::to_string(c.lWidth) + " " + std::to_string(c.mWidth) +
                   "] /Encoding /WinAnsiEncoding /FontDescriptor 6 0 R >>");
  pdf.objects[6] = "<< /Type /FontDescriptor /FontName /NoSuchFontAnywhere /Flags " +
                   std::to_string(c.flags) +
                   " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 "
                   "/CapHeight 700 /StemV 80 >>";
  testing::MemoryDocument doc(pdf.Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  ASSERT_NE(device.currentFont, nullptr)
      << "the substitute of row " << c.row << " (" << RasterDevice::kSubstituteFonts[c.row].name
      << ") was not found";
  const auto& key = dynamic_cast<const PdfFontKey&>(device.currentFont->File()->Key());
  EXPECT_EQ(key.substituteIndex, c.row);
  const double* m = device.currentFont->TextMatrix();
  EXPECT_NEAR(m[0], 10 * c.factor, 1e-9);
  EXPECT_NEAR(m[1], 0, 1e-9);
  EXPECT_NEAR(m[3], 10, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Rows, SubstituteTest, ::testing::ValuesIn(kSubstituteCases),
                         [](const auto& info) { return std::string(info.param.label); });

// A font folder that holds a compact OpenType file under the name of a
// TrueType font: that file is no TrueType program, so the font is drawn with a
// substitute.
TEST(RasterDeviceTextTest, ACompactOpenTypeFileIsNoExternalTrueTypeProgram) {
  char folder[] = "/tmp/morvenda-otf-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string otf = std::string(folder) + "/SampleFace.otf";
  struct Cleanup {
    const std::string& file;
    const char* dir;
    ~Cleanup() {
      unlink(file.c_str());
      rmdir(dir);
    }
  } cleanup{otf, folder};
  {
    std::ifstream in("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf",
                     std::ios::binary);
    ASSERT_TRUE(in) << "fonts-urw-base35 is needed";
    std::ofstream out(otf, std::ios::binary);
    out << in.rdbuf();
  }
  document::ActiveEngineSettings->AppendFontDirectory(folder);
  testing::TestPdf pdf =
      TextPage("BT /F1 100 Tf 10 50 Td (H) Tj ET",
               "<< /Type /Font /Subtype /TrueType /BaseFont /SampleFace /FirstChar 72 "
               "/LastChar 73 /Widths [722 278] /FontDescriptor 6 0 R >>");
  pdf.objects[6] =
      "<< /Type /FontDescriptor /FontName /SampleFace /Flags 32 /FontBBox [0 0 1000 1000] "
      "/ItalicAngle 0 /Ascent 700 /Descent -200 /CapHeight 700 /StemV 80 >>";
  {
    testing::MemoryDocument doc(pdf.Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawFirstPage(doc.doc.get(), &device, 72);
    ASSERT_NE(device.currentFont, nullptr);
    const auto& key = dynamic_cast<const PdfFontKey&>(device.currentFont->File()->Key());
    EXPECT_EQ(key.substituteIndex, RasterDevice::SubstituteRow(32));
    // The substitute's H, as Helvetica's: a stem and a counter.
    EXPECT_TRUE(Matches(*device.bitmap, {kStem, kRow, Expect::Black}));
    EXPECT_TRUE(Matches(*device.bitmap, {kCounter, kRow, Expect::White}));
  }
}

TEST(RasterDeviceTextTest, AFontsProgramIsFoundAgainWithoutReloading) {
  testing::MemoryDocument doc(
      TextPage("BT /F1 10 Tf 20 20 Td (H) Tj /F1 20 Tf (H) Tj ET", kHelvetica).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 72);
  ASSERT_NE(device.fontEngine->SizedFontAt(0), nullptr);
  ASSERT_NE(device.fontEngine->SizedFontAt(1), nullptr);
  // Two sizes, one loaded file.
  EXPECT_EQ(device.fontEngine->SizedFontAt(0)->File(), device.fontEngine->SizedFontAt(1)->File());
  EXPECT_EQ(device.fontEngine->SizedFontAt(2), nullptr);
}

// Page 1 shows the embedded font FA, then Helvetica at as many sizes as the
// engine keeps sized fonts, then FA again; page 2 shows FA under another
// name of its own resources.
testing::TestPdf EmbeddedFontPages() {
  testing::TestPdf pdf = testing::PagesOnly("3 0 R 8 0 R", "2");
  std::string first = "BT /FA 12 Tf 10 170 Td (Hello) Tj ";
  for (int i = 0; i < RasterFontEngine::kSizedFonts; ++i) {
    first += "/FB " + std::to_string(6 + i) + " Tf 0 -9 Td (H) Tj ";
  }
  first += "/FA 12 Tf (World) Tj ET";
  const std::string second = "BT /G1 12 Tf 10 100 Td (Hello World) Tj ET";
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << "
      "/Font << /FA 5 0 R /FB 6 0 R >> >> >>";
  pdf.objects[4] =
      "<< /Length " + std::to_string(first.size()) + " >>\nstream\n" + first + "\nendstream";
  pdf.objects[5] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /NimbusSans-Regular /FontDescriptor 7 0 R >>";
  pdf.objects[6] = kHelvetica;
  const std::string program =
      testing::ReadWholeFile(testing::FixturePath("fonts/nimbus_sans_subset.cff"));
  pdf.objects[7] =
      "<< /Type /FontDescriptor /FontName /NimbusSans-Regular /Flags 32 "
      "/FontBBox [-200 -300 1000 1000] /ItalicAngle 0 /Ascent 700 /Descent -200 "
      "/CapHeight 700 /StemV 80 /FontFile3 10 0 R >>";
  pdf.objects[8] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 9 0 R /Resources << "
      "/Font << /G1 5 0 R >> >> >>";
  pdf.objects[9] =
      "<< /Length " + std::to_string(second.size()) + " >>\nstream\n" + second + "\nendstream";
  pdf.objects[10] = "<< /Subtype /Type1C /Length " + std::to_string(program.size()) +
                    " >>\nstream\n" + program + "\nendstream";
  return pdf;
}

TEST(RasterDeviceTextTest, AnEmbeddedProgramIsWrittenOncePerDocument) {
  {
    testing::MemoryDocument doc(EmbeddedFontPages().Build());
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    DrawFirstPage(doc.doc.get(), &device, 72);
    // Both fonts left ink.
    EXPECT_GE(FindInk(*device.bitmap).columnRuns, 5);
    doc->GetPage(2)->Draw(&device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr,
                          nullptr);
    EXPECT_GE(FindInk(*device.bitmap).columnRuns, 8) << "Hello World";
    EXPECT_EQ(device.fontProgramsWritten, 1);
    EXPECT_EQ(FilesInTempDir(), 1);
    // FA and FB, each built once for both pages.
    EXPECT_EQ(content::DocumentFontCache::For(doc->Xref())->FontsBuilt(), 2);
  }
  EXPECT_EQ(FilesInTempDir(), 0) << "the program's copy outlived the document's device";
}

// --- The glyph cache over whole pages -----------------------------------------

std::vector<uint8_t> PagePixels(const RasterBitmap& bitmap) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      uint8_t rgb[3];
      bitmap.ReadPixel(x, y, rgb);
      pixels.insert(pixels.end(), rgb, rgb + 3);
    }
  }
  return pixels;
}

// Three sizes of one font: some forty distinct glyph bitmaps with their
// quarter-pixel variants.
const char kThreeSizes[] =
    "BT /F1 9 Tf 10 170 Td (Hello World, quick brown fox) Tj "
    "/F1 13 Tf 0 -40 Td (Jumps over the lazy dog 0123) Tj "
    "/F1 21 Tf 0 -50 Td (Glyphs kept) Tj ET";

TEST(RasterDeviceTextTest, ThePageDrawnAgainRendersNoGlyphAgain) {
  testing::MemoryDocument doc(TextPage(kThreeSizes, kHelvetica).Build());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &device, 100);
  const GlyphCache& glyphs = device.fontEngine->Glyphs();
  const int64_t renders = glyphs.Renders();
  EXPECT_GT(renders, 30);
  EXPECT_EQ(glyphs.GlyphCount(), renders);
  const std::vector<uint8_t> first = PagePixels(*device.bitmap);
  doc->GetPage(1)->Draw(&device, 100, 100, 0, false, true, false, doc->Catalog(), nullptr,
                        nullptr);
  EXPECT_EQ(glyphs.Renders(), renders);
  EXPECT_EQ(PagePixels(*device.bitmap), first);
}

TEST(RasterDeviceTextTest, ASmallGlyphBudgetStaysBoundedAndDrawsTheSame) {
  testing::MemoryDocument doc(TextPage(kThreeSizes, kHelvetica).Build());
  RasterDevice roomy(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  DrawFirstPage(doc.doc.get(), &roomy, 100);
  const int64_t renders = roomy.fontEngine->Glyphs().Renders();

  RasterDevice tight(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  tight.StartDocument(doc->Xref());
  const int64_t budget = 2048;  // a handful of glyphs
  tight.fontEngine->SetGlyphCacheBudget(budget);
  for (int pass = 0; pass < 2; ++pass) {
    doc->GetPage(1)->Draw(&tight, 100, 100, 0, false, true, false, doc->Catalog(), nullptr,
                          nullptr);
    EXPECT_LE(tight.fontEngine->Glyphs().BytesUsed(), budget);
    EXPECT_EQ(PagePixels(*tight.bitmap), PagePixels(*roomy.bitmap));
  }
  // Evicted glyphs were rendered again on the second pass.
  EXPECT_GT(tight.fontEngine->Glyphs().Renders(), renders);
}

}  // namespace
}  // namespace morvenda::raster
