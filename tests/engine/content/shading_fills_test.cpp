// Shading fills: what the subdivision hands the device for every shading
// type (on the recording device), the state work around sh and shading
// patterns, the bounds on work, and the pixels of an axial gradient drawn by
// the raster device.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_path.h"
#include "engine/content/graphics_state.h"
#include "engine/content/mesh_shading.h"
#include "engine/content/shading.h"
#include "engine/document/error_report.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/content/shading_test_file.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::MemoryDocument;
using testing::RecordingDevice;
using testing::TestPdf;

// One page of width x height points whose resources hold the shading
// /Sh (object 10), with more objects beside it.
MemoryDocument ShadingPage(const std::string& shading, const std::string& content,
                           double width = 612, double height = 792,
                           const std::map<int, std::string>& more = {}) {
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  std::ostringstream box;
  box << "[0 0 " << width << " " << height << "]";
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox " + box.str() +
                   " /Resources << /Shading << /Sh 10 0 R >> >> /Contents 4 0 R >>";
  pdf.objects[4] = StreamObject("", content);
  pdf.objects[10] = shading;
  for (const auto& [number, body] : more) pdf.objects[number] = body;
  return MemoryDocument(pdf.Build());
}

// Records calls, and answers that it anti-aliases so that the switch shows.
class ShadingRecorder : public RecordingDevice {
 public:
  bool QueryVectorAntialiasing() override { return antialias; }
  void SwitchVectorAntialiasing(bool enable) override {
    antialias = enable;
    log.push_back(std::string("SwitchVectorAntialiasing ") + (enable ? "1" : "0"));
  }
  bool antialias = true;
};

// Counts fills without logging them, for runs with very many.
class FillCounter : public RecordingDevice {
 public:
  void FillPath(GraphicsState*) override { ++fills; }
  void ApplyFillColor(GraphicsState*) override {}
  int64_t fills = 0;
};

void DrawPage(const MemoryDocument& doc, OutputDevice* device) {
  ASSERT_TRUE(doc->IsOk());
  doc->GetPage(1)->Draw(device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
}

std::vector<std::string> Fills(const RecordingDevice& device) {
  return device.Matching("FillPath ");
}

// The numbers of a logged path, without its operators.
std::vector<double> PathNumbers(const std::string& entry) {
  std::istringstream in(entry);
  std::vector<double> out;
  std::string word;
  while (in >> word) {
    char* end = nullptr;
    const double v = std::strtod(word.c_str(), &end);
    if (end != word.c_str() && *end == 0) out.push_back(v);
  }
  return out;
}

int CountWord(const std::string& text, const std::string& word) {
  std::istringstream in(text);
  std::string w;
  int n = 0;
  while (in >> w) n += w == word;
  return n;
}

const std::string kGrayRamp = LinearFunction("0", "1");

// --- type 1 ---

TEST(FunctionShadingFillTest, ConstantColourGivesFourRectangles) {
  ShadingRecorder device;
  DrawPage(ShadingPage("<< /ShadingType 1 /ColorSpace /DeviceGray /Domain [0 2 0 2] "
                       "/Matrix [10 0 0 10 100 100] /Function 11 0 R >>",
                       "/Sh sh", 612, 792,
                       {{11, StreamObject("/FunctionType 4 /Domain [0 2 0 2] /Range [0 1]",
                                          "{ pop pop 0.5 }")}}),
           &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_EQ(fills.size(), 4u);
  // Quarters in order (x0, y0), (x0, ym), (xm, y0), (xm, ym), through Matrix.
  EXPECT_EQ(fills[0], "FillPath m 100 100 l 110 100 l 110 110 l 100 110 l 100 100 h");
  EXPECT_EQ(fills[1], "FillPath m 100 110 l 110 110 l 110 120 l 100 120 l 100 110 h");
  EXPECT_EQ(fills[3], "FillPath m 110 110 l 120 110 l 120 120 l 110 120 l 110 110 h");
  EXPECT_EQ(device.Matching("ApplyFillColor 32768").size(), 4u);
}

TEST(FunctionShadingFillTest, SteepFunctionStopsAtDepthSix) {
  FillCounter device;
  DrawPage(ShadingPage(
               "<< /ShadingType 1 /ColorSpace /DeviceGray /Function 11 0 R >>", "/Sh sh", 612, 792,
               {{11, StreamObject("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1]", "{ pop }")}}),
           &device);
  EXPECT_EQ(device.fills, 4096);
}

// --- type 2 ---

TEST(AxialShadingFillTest, BlackToWhiteGivesOneBandPerSlot) {
  RecordingDevice device;
  DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 612 0] /Function " +
                           kGrayRamp + " >>",
                       "/Sh sh"),
           &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_EQ(fills.size(), 256u);
  // Across the whole clip box, from its bottom to its top edge.
  EXPECT_EQ(fills[0], "FillPath m 0 0 l 0 792 l 2.39062 792 l 2.39062 0 l 0 0 h");
  EXPECT_EQ(fills[255], "FillPath m 609.609 0 l 609.609 792 l 612 792 l 612 0 l 609.609 0 h");
  const std::vector<std::string> colors = device.Matching("ApplyFillColor");
  ASSERT_GE(colors.size(), 256u);
  // Each band in the average of its two ends.
  EXPECT_EQ(colors[colors.size() - 256], "ApplyFillColor 128");
  EXPECT_EQ(colors.back(), "ApplyFillColor 65408");
}

TEST(AxialShadingFillTest, FlatColourNeedsOnlyTheTwoStartingBands) {
  RecordingDevice device;
  DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 0 100] /Function " +
                           LinearFunction("0.5", "0.5") + " >>",
                       "/Sh sh"),
           &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_EQ(fills.size(), 2u);
  // A vertical axis: the boundaries run across the clip box at y = s * 100.
  EXPECT_EQ(fills[0], "FillPath m 612 0 l 0 0 l 0 50 l 612 50 l 612 0 h");
}

TEST(AxialShadingFillTest, ExtendDecidesTheCoveredRange) {
  struct Case {
    const char* extend;
    double low, high;  // x range the bands cover
  };
  const Case cases[] = {{"[false false]", 100, 200},
                        {"[true false]", 0, 200},
                        {"[false true]", 100, 612},
                        {"[true true]", 0, 612}};
  for (const Case& c : cases) {
    RecordingDevice device;
    DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [100 0 200 0] "
                         "/Extend " +
                             std::string(c.extend) + " /Function " + kGrayRamp + " >>",
                         "/Sh sh"),
             &device);
    double low = 1e9, high = -1e9;
    for (const std::string& fill : Fills(device)) {
      const std::vector<double> n = PathNumbers(fill);
      for (size_t i = 0; i < n.size(); i += 2) {
        low = std::min(low, n[i]);
        high = std::max(high, n[i]);
      }
    }
    EXPECT_NEAR(low, c.low, 1e-9) << c.extend;
    EXPECT_NEAR(high, c.high, 1e-9) << c.extend;
  }
}

TEST(AxialShadingFillTest, CoincidentEndsPaintNothingVisible) {
  RecordingDevice device;
  DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [50 60 50 60] "
                       "/Extend [true true] /Function " +
                           kGrayRamp + " >>",
                       "/Sh sh"),
           &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_FALSE(fills.empty());
  for (const std::string& fill : fills) {
    const std::vector<double> n = PathNumbers(fill);
    for (size_t i = 0; i < n.size(); i += 2) {
      EXPECT_EQ(n[i], 50) << fill;
      EXPECT_EQ(n[i + 1], 60) << fill;
    }
  }
}

// --- type 3 ---

struct RadialPointCase {
  double radius;
  int points;
};

TEST(RadialShadingFillTest, CirclePointsFollowTheDeviceRadius) {
  const RadialPointCase cases[] = {{1000, 200}, {0.5, 3}, {10, 22}};
  for (const RadialPointCase& c : cases) {
    RecordingDevice device;
    std::ostringstream coords;
    coords << "[300 300 " << c.radius / 2 << " 300 300 " << c.radius << "]";
    DrawPage(ShadingPage("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords " + coords.str() +
                             " /Function " + kGrayRamp + " >>",
                         "/Sh sh"),
             &device);
    const std::vector<std::string> fills = Fills(device);
    ASSERT_FALSE(fills.empty()) << c.radius;
    // Nested circles: two closed polygons of n points each.
    EXPECT_EQ(CountWord(fills[0], "m"), 2) << c.radius;
    EXPECT_EQ(CountWord(fills[0], "l"), 2 * c.points) << c.radius;  // n - 1 lines plus the close
  }
}

TEST(RadialShadingFillTest, ExtendedNestedCirclesFillTheDiscAndTheRest) {
  RecordingDevice device;
  DrawPage(ShadingPage("<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 300 10 300 300 50] "
                       "/Extend [true true] /Function " +
                           kGrayRamp + " >>",
                       "/Sh sh"),
           &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_GE(fills.size(), 3u);
  // The inner disc in the start colour, then the box minus the outer circle
  // in the end colour.
  EXPECT_EQ(CountWord(fills[fills.size() - 2], "m"), 1);
  const std::string& last = fills.back();
  EXPECT_EQ(last.rfind("FillPath m 0 0 l 0 792 l 612 792 l 612 0 l 0 0 h m 350 300", 0), 0u)
      << last;
  const std::vector<std::string> colors = device.Matching("ApplyFillColor");
  EXPECT_EQ(colors[colors.size() - 2], "ApplyFillColor 0");
  EXPECT_EQ(colors.back(), "ApplyFillColor 65536");
}

TEST(RadialShadingFillTest, SeparateCirclesStayWithinTheirTangents) {
  RecordingDevice device;
  const MemoryDocument doc = ShadingPage(
      "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [100 100 10 400 100 40] "
      "/Function " +
          kGrayRamp + " >>",
      "/Sh sh");
  DrawPage(doc, &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_FALSE(fills.empty());
  // Without extension every point lies on some circle between the two.
  for (const std::string& fill : fills) {
    EXPECT_EQ(CountWord(fill, "m"), 2);
    const std::vector<double> n = PathNumbers(fill);
    for (size_t i = 0; i < n.size(); i += 2) {
      EXPECT_GE(n[i], 100 - 10 - 1e-6);
      EXPECT_LE(n[i], 400 + 40 + 1e-6);
      EXPECT_LE(std::fabs(n[i + 1] - 100), 40 + 1e-6);
    }
  }
}

// --- types 4 to 7 ---

// Triangles of three 8-bit vertices (flag, x, y, gray), each starting anew.
std::string TriangleData(const std::vector<std::vector<int>>& grays) {
  std::string out;
  int k = 0;
  for (const std::vector<int>& triangle : grays) {
    for (int gray : triangle) {
      const int corner = k++ % 3;
      out += std::string{0, static_cast<char>(corner == 1 ? 100 : 0),
                         static_cast<char>(corner == 2 ? 100 : 0), static_cast<char>(gray)};
    }
  }
  return out;
}

std::string TriangleShading(const std::string& data) {
  return StreamObject(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 255 0 255 0 1]",
      data);
}

TEST(TriangleMeshFillTest, FlatTriangleIsOneFillInItsFirstColour) {
  RecordingDevice device;
  DrawPage(ShadingPage(TriangleShading(TriangleData({{51, 51, 51}})), "/Sh sh"), &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0], "FillPath m 0 0 l 100 0 l 0 100 l 0 0 h");
  EXPECT_EQ(device.Matching("ApplyFillColor").back(), "ApplyFillColor 13107");
}

TEST(TriangleMeshFillTest, SubdivisionStopsAtDepthSix) {
  FillCounter device;
  DrawPage(ShadingPage(TriangleShading(TriangleData({{0, 255, 0}})), "/Sh sh"), &device);
  EXPECT_EQ(device.fills, 4096);
}

TEST(TriangleMeshFillTest, TotalWorkIsBounded) {
  // Triangles that are never flat would each need 4096 fills; the budget
  // stops the subdivision.
  const int triangles = 40;
  const int64_t budget = 5000;
  FillCounter device;
  document::PageBox box{0, 0, 612, 792};
  ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                 nullptr);
  interpreter.SetShadingFillBudget(budget, budget);
  std::unique_ptr<Shading> shading = ShadingFromText(TriangleShading(
      TriangleData(std::vector<std::vector<int>>(triangles, std::vector<int>{0, 255, 0}))));
  ASSERT_NE(shading, nullptr);
  interpreter.State()->Path()->StartAt(0, 0);
  interpreter.State()->Path()->AppendLine(100, 100);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  interpreter.PaintShadingPattern(shading.get(), identity, false, false);
  EXPECT_GE(device.fills, budget);
  // Beyond the budget: the siblings still waiting in the subdivision under
  // way (at most 3 on each of 6 levels), then one fill per triangle.
  EXPECT_LE(device.fills, budget + 3 * 6 + triangles);
}

TEST(TriangleMeshFillTest, ManyPaintsShareOneBudget) {
  // Five paints of a triangle that needs 4096 fills, with 1000 per paint and
  // 2500 in all: two paints use their share, the third the rest, and the
  // last two are skipped with one report.
  TestPdf pdf = testing::PagesOnly("", "0");
  pdf.objects[10] = TriangleShading(TriangleData({{0, 255, 0}}));
  pdf.objects[11] = "<< /Shading << /Sh 10 0 R >> >>";
  const MemoryDocument doc(pdf.Build());
  document::PdfValue resources;
  doc->Xref()->LoadObject(11, 0, &resources);
  FillCounter device;
  ErrorReportObserver reports;
  document::PageBox box{0, 0, 612, 792};
  ContentInterpreter interpreter(doc->Xref(), &device, 1, resources.GetDict(), 72, 72, box, nullptr,
                                 0, nullptr, nullptr);
  interpreter.SetShadingFillBudget(1000, 2500);
  const std::string content = "/Sh sh /Sh sh /Sh sh /Sh sh /Sh sh";
  document::PdfValue stream;
  testing::MakeContentStream(content, &stream);
  interpreter.Run(stream, true);
  EXPECT_GE(device.fills, 2500);
  EXPECT_LE(device.fills, 2500 + 3 * (3 * 6 + 1));
  EXPECT_EQ(reports.Count(), 1) << reports.LastMessage();
}

// n Coons patches side by side, each with the given corner bytes; with
// first, the first patch has those corners instead.
std::string Patches(int n, const std::string& corners = std::string(4, '\x80'),
                    const std::string& first = "") {
  std::string out;
  const int square[12][2] = {{0, 0}, {0, 3}, {0, 6}, {0, 9}, {3, 9}, {6, 9},
                             {9, 9}, {9, 6}, {9, 3}, {9, 0}, {6, 0}, {3, 0}};
  for (int i = 0; i < n; ++i) {
    out.push_back(0);
    for (const auto& p : square) {
      out.push_back(static_cast<char>(p[0] + 10 * (i % 20)));
      out.push_back(static_cast<char>(p[1] + 10 * (i / 20)));
    }
    out += i == 0 && !first.empty() ? first : corners;
  }
  return out;
}

std::string PatchShading(const std::string& data, const std::string& more = "") {
  return StreamObject(
      "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8 /BitsPerComponent 8 "
      "/BitsPerFlag 8 /Decode [0 255 0 255 0 1] " +
          more,
      data);
}

TEST(PatchMeshFillTest, ManyPatchesStartDeeper) {
  struct Case {
    int patches;
    int64_t fills;
  };
  // One patch holds a linear ramp, never flat before depth 6, and gives 4
  // to the power of the levels left; the other patches are flat, one fill each.
  const std::string ramp("\x00\x80\xFF\x80", 4);
  for (const Case& c : {Case{16, 15 + 4096}, Case{17, 16 + 1024}, Case{64, 63 + 1024},
                        Case{65, 64 + 256}, Case{128, 127 + 256}, Case{129, 128 + 64}}) {
    FillCounter device;
    DrawPage(ShadingPage(PatchShading(Patches(c.patches, std::string(4, '\x80'), ramp)), "/Sh sh"),
             &device);
    EXPECT_EQ(device.fills, c.fills) << c.patches;
  }
}

TEST(PatchMeshFillTest, FlatPatchIsItsBoundaryCurves) {
  RecordingDevice device;
  DrawPage(ShadingPage(PatchShading(Patches(1)), "/Sh sh"), &device);
  const std::vector<std::string> fills = Fills(device);
  ASSERT_EQ(fills.size(), 1u);
  EXPECT_EQ(fills[0], "FillPath m 0 0 c 0 3 0 6 0 9 c 3 9 6 9 9 9 c 9 6 9 3 9 0 c 6 0 3 0 0 0 h");
}

TEST(PatchMeshFillTest, PatchColoursComeFromTheFunction) {
  RecordingDevice device;
  DrawPage(ShadingPage(StreamObject("/ShadingType 6 /ColorSpace /DeviceRGB /BitsPerCoordinate 8 "
                                    "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 255 0 255 0 1] "
                                    "/Function " +
                                        LinearFunction("0 0 0", "1 0 1"),
                                    Patches(1, std::string(4, '\xFF'))),
                       "/Sh sh"),
           &device);
  ASSERT_EQ(Fills(device).size(), 1u);
  EXPECT_EQ(device.Matching("ApplyFillColor").back(), "ApplyFillColor 65536 0 65536");
}

// --- the state around sh and shading patterns ---

TEST(PaintShadingTest, ClipsToTheBoxAndSwitchesAntialiasingAround) {
  ShadingRecorder device;
  DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [10 0 30 0] /BBox [10 20 "
                       "30 40] /Background [1 0 0] /Function " +
                           LinearFunction("0 0 0", "0 0 0") + " >>",
                       "0 0 m 5 5 l /Sh sh S"),
           &device);
  std::vector<std::string> log = device.ContentLog();
  // The page's own save and restore enclose it all.
  const std::vector<std::string> expected = {
      "PushState", "PushState",
      "ClipToPath m 10 20 l 30 20 l 30 40 l 10 40 l 10 20 h box 10 752 30 772",
      "ApplyFillColorSpace 2", "SwitchVectorAntialiasing 0", "ApplyFillColor 0 0 0",
      "FillPath m 10 20 l 10 40 l 20 40 l 20 20 l 10 20 h", "ApplyFillColor 0 0 0",
      "FillPath m 20 20 l 20 40 l 30 40 l 30 20 l 20 20 h", "SwitchVectorAntialiasing 1",
      "PopState",
      // The path made before sh is still there; no Background with sh.
      "StrokePath m 0 0 l 5 5", "PopState"};
  EXPECT_EQ(log, expected);
}

TEST(PaintShadingTest, UnknownAndBrokenShadingsAreReported) {
  for (const char* content : {"/Nope sh", "/Sh sh"}) {
    RecordingDevice device;
    ErrorReportObserver reports;
    DrawPage(ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1] /Function " +
                             kGrayRamp + " >>",
                         content),
             &device);
    EXPECT_GE(reports.Count(), 1) << content;
    EXPECT_TRUE(Fills(device).empty()) << content;
  }
}

TEST(ShadingPatternFillTest, PaintsInPatternSpaceInsideThePath) {
  RecordingDevice device;
  document::PageBox box{0, 0, 612, 792};
  ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                 nullptr);
  std::unique_ptr<Shading> shading = ShadingFromText(
      "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 1 0] /BBox [0 0 1 1] "
      "/Background [0.5] /Function " +
      LinearFunction("0", "0") + " >>");
  ASSERT_NE(shading, nullptr);
  // A user space scaled by 2 and a pattern space scaled by 100 and moved.
  interpreter.State()->ComposeMatrix(2, 0, 0, 2, 0, 0);
  GraphicsPath* path = interpreter.State()->Path();
  path->StartAt(0, 0);
  path->AppendLine(50, 0);
  path->AppendLine(50, 50);
  path->CloseLast();
  const double pattern[6] = {100, 0, 0, 100, 10, 20};
  const size_t before = device.log.size();
  interpreter.PaintShadingPattern(shading.get(), pattern, false, true);
  const std::vector<std::string> log(device.log.begin() + static_cast<long>(before),
                                     device.log.end());
  // Pattern space maps onto the page through the base matrix (device
  // y = 792 - y): user x = 50 x + 5, user y = 50 y + 10.
  ASSERT_GE(log.size(), 8u);
  EXPECT_EQ(log[0], "PushState");
  EXPECT_EQ(log[1].rfind("ClipToPath m 5 10 l 55 10 l 55 60 l 5 60 l 5 10 h", 0), 0u) << log[1];
  EXPECT_EQ(log[2].rfind("ClipToPathEvenOdd m 0 0 l 50 0 l 50 50 l 0 0 h", 0), 0u) << log[2];
  EXPECT_EQ(log[3], "ApplyFillColorSpace 0");
  EXPECT_EQ(log[4], "ApplyFillColor 32768");
  EXPECT_EQ(log[5], "FillPath m 0 0 l 50 0 l 50 50 l 0 0 h");
  EXPECT_EQ(log[6].rfind("ApplyMatrixChange 50 0 0 50 5 10 ctm 100 0 0 -100 10 772", 0), 0u)
      << log[6];
  EXPECT_EQ(log.back(), "PopState");
  EXPECT_EQ(RecordingDevice::Path(*interpreter.State()->Path()), "m 0 0 l 50 0 l 50 50 l 0 0 h");
}

// --- pixels ---

TEST(AxialShadingPixelTest, GradientRunsFromBlackToWhite) {
  const uint8_t white[3] = {255, 255, 255};
  raster::RasterDevice device(raster::BitmapMode::Rgb24, 1, false, white, true, true);
  const MemoryDocument doc =
      ShadingPage("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 256 0] /Function " +
                      LinearFunction("0 0 0", "1 1 1") + " >>",
                  "/Sh sh", 256, 10);
  ASSERT_TRUE(doc->IsOk());
  device.StartDocument(doc->Xref());
  DrawPage(doc, &device);
  uint8_t pixel[3];
  struct Probe {
    int x;
    int gray;
  };
  for (const Probe& p : {Probe{0, 0}, Probe{128, 128}, Probe{255, 255}}) {
    device.bitmap->ReadPixel(p.x, 5, pixel);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixel[k], p.gray, 2) << p.x;
  }
  // Monotonic along the axis.
  int previous = -1;
  for (int x = 0; x < 256; x += 8) {
    device.bitmap->ReadPixel(x, 5, pixel);
    EXPECT_GE(pixel[0], previous) << x;
    previous = pixel[0];
  }
}

}  // namespace
}  // namespace morvenda::content
