// The device interface's defaults: the start-up state calls, the base matrix
// and its inverse, and consuming inline image data that is not drawn.
#include "engine/content/output_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"
#include "tests/support/recording_device.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::RecordingDevice;
using testing::RunContentOnPage;

TEST(OutputDeviceTest, ConstructionAppliesTheWholeStateInItsFixedOrder) {
  RecordingDevice device;
  {
    document::PageBox box{0, 0, 612, 792};
    ContentInterpreter interpreter(nullptr, &device, 3, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                   nullptr);
  }
  std::vector<std::string> expected = {"BeginPage 3 page 612x792",
                                       "SetBaseMatrix 1 0 0 -1 0 792",
                                       "ApplyAllState",
                                       "ApplyLineDash [] 0",
                                       "ApplyFlatness 1",
                                       "ApplyLineJoin 0",
                                       "ApplyLineCap 0",
                                       "ApplyMiterLimit 10",
                                       "ApplyLineWidth 1",
                                       "ApplyStrokeAdjust 0",
                                       "ApplyFillColorSpace 0",
                                       "ApplyFillColor 0",
                                       "ApplyStrokeColorSpace 0",
                                       "ApplyStrokeColor 0",
                                       "ApplyBlendMode 0",
                                       "ApplyFillOpacity 1",
                                       "ApplyStrokeOpacity 1",
                                       "ApplyFillOverprint 0",
                                       "ApplyStrokeOverprint 0",
                                       "ApplyTransferFunctions 0",
                                       "ApplyFont",
                                       "FinishPage"};
  EXPECT_EQ(device.log, expected);
}

// Overrides only what it must; everything else is the base's.
class MinimalDevice : public OutputDevice {
 public:
  bool HasDownwardYAxis() override { return true; }
  bool WantsGlyphCalls() override { return true; }
  bool RunsType3GlyphProcedures() override { return true; }
};

TEST(OutputDeviceTest, DeviceToUserInvertsTheBaseMatrix) {
  MinimalDevice device;
  // Rotation 90 at 150 dpi on a letter page, y pointing down.
  GraphicsState state(150, 150, document::PageBox{0, 0, 612, 792}, 90, true);
  const AffineMatrix& m = state.Matrix();
  const double matrix[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
  device.SetBaseMatrix(matrix);
  EXPECT_TRUE(device.BaseMatrixInvertible());
  double dx, dy;
  m.Apply(100.5, 250.25, &dx, &dy);
  double ux, uy;
  device.DeviceToUser(dx, dy, &ux, &uy);
  EXPECT_NEAR(ux, 100.5, 1e-9);
  EXPECT_NEAR(uy, 250.25, 1e-9);

  const double singular[6] = {0, 0, 0, 0, 5, 5};
  device.SetBaseMatrix(singular);
  EXPECT_FALSE(device.BaseMatrixInvertible());
  device.DeviceToUser(10, 10, &ux, &uy);
  EXPECT_EQ(ux, 0);
  EXPECT_EQ(uy, 0);
}

struct SkipCase {
  int width, height, components, bits;
  int64_t expected;
};

TEST(OutputDeviceTest, SkipReadsExactlyTheImageBytes) {
  const SkipCase cases[] = {
      {9, 3, 1, 1, 6},   // stencil mask: 2 bytes a row
      {5, 2, 3, 8, 30},  // RGB, 8 bits
      {9, 2, 1, 1, 4},   // 1-bit gray
      {3, 3, 4, 2, 9},   // CMYK, 2 bits: 24 bits a row
      {0, 5, 1, 8, 0},   // nothing to read
      {5, -1, 1, 8, 0},
  };
  std::string data(100, 'x');
  for (const SkipCase& c : cases) {
    document::MemorySource stream(data.data(), 0, static_cast<int64_t>(data.size()), nullptr);
    EXPECT_EQ(OutputDevice::SkipInlineImageData(&stream, c.width, c.height, c.components, c.bits),
              c.expected);
    EXPECT_EQ(stream.Tell(), c.expected);
  }
}

TEST(OutputDeviceTest, SkipOfAHugeDamagedImageIsCapped) {
  std::string data(1000, 'x');
  document::MemorySource stream(data.data(), 0, static_cast<int64_t>(data.size()), nullptr);
  ErrorReportObserver reports;
  // 2^31 x 2^31 pixels of 32 components of 16 bits would overflow 64 bits.
  EXPECT_EQ(OutputDevice::SkipInlineImageData(&stream, 2147483647, 2147483647, 32, 16), 1000);
  EXPECT_EQ(reports.Count(), 1);
}

struct InlineCase {
  const char* dict;
  std::string data;
};

// bytes 0..29 compressed by Python's zlib (level 9).
const char kFlateRgb[] =
    "\x78\xda\x63\x60\x64\x62\x66\x61\x65\x63\xe7\xe0\xe4\xe2\xe6\xe1\xe5\xe3\x17"
    "\x10\x14\x12\x16\x11\x15\x13\x97\x90\x94\x92\x96\x91\x05\x00\x11\xad\x01\xb4";

// Each image's data is followed by bytes that would read as operators, and
// its last bytes spell EI: a skip of the wrong length desynchronises the
// stream and shows up as reports or a lost marker.
TEST(OutputDeviceTest, InlineImagesAreConsumedAndTheMarkerAfterThemRuns) {
  const InlineCase cases[] = {
      {"/IM true /W 9 /H 3",
       "\x01\x02\x03\x04"
       "EI"},
      {"/W 5 /H 2 /CS /RGB /BPC 8", "abcdefghijklmnopqrstuvwxyz12EI"},
      {"/W 9 /H 2 /CS /G /BPC 1", "12EI"},
      {"/Width 9 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1", "12EI"},
      {"/W 5 /H 2 /CS /RGB /BPC 8 /F /AHx",
       "000102030405060708090a0b0c0d0e0f10111213141516171819"
       "1a1b1c1d>"},
  };
  for (const InlineCase& c : cases) {
    std::string content = std::string("q BI ") + c.dict + " ID " + c.data + " EI 7 w Q";
    RecordingDevice device;
    ErrorReportObserver reports;
    RunContentOnPage(content, &device);
    EXPECT_EQ(reports.Count(), 0) << c.dict << ": " << reports.LastMessage();
    EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u) << c.dict;
    EXPECT_EQ(device.Matching("PopState").size(), 1u) << c.dict;
  }
}

// Compressed inline data: the decoder must not read far past the end of its
// data, or it swallows the end keyword after the checksum.
TEST(OutputDeviceTest, FlateInlineImageKeepsItsEndKeyword) {
  std::string content = std::string("BI /W 5 /H 2 /CS /RGB /BPC 8 /F /Fl ID ") +
                        std::string(kFlateRgb, sizeof(kFlateRgb) - 1) + " EI 7 w";
  RecordingDevice device;
  ErrorReportObserver reports;
  RunContentOnPage(content, &device);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u);
}

TEST(OutputDeviceTest, DamagedInlineImagesResynchroniseAtTheirEndKeyword) {
  const char* contents[] = {
      "BI /W 5 ID 12345 EI 7 w",  // no height: reported, skipped to EI
      "BI /W 2 /H 2 /CS /Unknown ID xxxx EI 7 w",
      // A size past the image budget: reported, and its data not read.
      "BI /W 1000000 /H 1000000 /CS /RGB /BPC 8 ID xx EI 7 w",
  };
  for (const char* content : contents) {
    RecordingDevice device;
    ErrorReportObserver reports;
    RunContentOnPage(content, &device);
    EXPECT_GE(reports.Count(), 1) << content;
    EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u) << content;
  }
  // No end, or more data declared than the stream holds: the rest of the
  // stream is the image's, and the run ends.
  for (const char* content :
       {"BI /W 1 /H 1 /IM true ID x 7 w", "BI /W 100 /H 100 /CS /RGB /BPC 8 ID xx EI 7 w"}) {
    RecordingDevice device;
    RunContentOnPage(content, &device);
    EXPECT_EQ(device.Matching("ApplyLineWidth").size(), 1u) << content;  // ApplyAllState's only
  }
}

// A reportlab page with text, an image XObject and a compressed inline image
// (see tests/fixtures/content/make_interpreter_pages.py).
TEST(OutputDeviceTest, MinimalDeviceRunsAWholePageAndFindsTheOperatorAfterAnInlineImage) {
  std::string path = testing::FixturePath("content/reportlab_page.pdf");
  document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk());
  {
    MinimalDevice device;
    ErrorReportObserver reports;
    doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
    EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  }
  RecordingDevice device;
  doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u);
  EXPECT_EQ(device.Matching("StrokePath m 20 20 l 180 20").size(), 1u);
}

}  // namespace
}  // namespace morvenda::content
