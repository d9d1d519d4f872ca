// Tests of the annotation records, their visibility, the drawing of their
// appearances and borders on a page, and the walk over the form's fields.
#include "engine/content/annotations.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/content_interpreter.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::ObjectRef;
using document::PdfValue;
using testing::MemoryDocument;
using testing::RecordingDevice;
using testing::TestPdf;

// Length is taken from the data itself and leaves out the line break before endstream, so callers
// must not put a Length of their own in entries.
std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// One page of 612 x 792 whose Annots entry is annots; objects from 10 on are
// free. catalogExtra goes into the catalog (e.g. an AcroForm entry).
MemoryDocument AnnotatedPage(const std::string& annots, const std::map<int, std::string>& objects,
                             const std::string& catalogExtra = "",
                             const std::string& content = "") {
  // Objects 1 and 3 of the basic file are replaced here. Object 4 exists only when there is page
  // content, and the page names it only then.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots +
                   (content.empty() ? "" : " /Contents 4 0 R") + " >>";
  if (!content.empty()) pdf.objects[4] = Stream("", content);
  // Applied last, so a caller's body for a number below 10 would replace the catalog or the page
  // made above.
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  return MemoryDocument(pdf.Build());
}

// A failed ASSERT returns from this function only; the calling test goes on with an empty device
// log. At 72 dpi one point is one device unit, which keeps the expected numbers readable.
void DrawPage(const MemoryDocument& doc, RecordingDevice* device, bool printing = false) {
  ASSERT_TRUE(doc->IsOk());
  doc->GetPage(1)->Draw(device, 72, 72, 0, false, true, printing, doc->Catalog(), nullptr, nullptr);
}

// The calls after the page's own set-up (its content is empty here).
std::vector<std::string> Drawn(const RecordingDevice& device) {
  std::vector<std::string> out;
  for (const std::string& entry : device.ContentLog()) {
    // Entries are matched by how they begin, so "ApplyStrokeColor" also lets the
    // ApplyStrokeColorSpace calls through. The order of the log is kept, because the border cases
    // compare it call by call.
    for (const char* prefix : {"ApplyMatrixChange", "ClipToPath", "FillPath", "StrokePath",
                               "ApplyStrokeColor", "ApplyLineWidth", "ApplyLineDash"}) {
      if (entry.rfind(prefix, 0) == 0) {
        out.push_back(entry);
        break;
      }
    }
  }
  return out;
}

// An annotation read from dictionary text (references stay unresolved).
std::unique_ptr<Annotation> ReadAnnotation(const std::string& text) {
  // The annotation gets no cross-reference table and no catalog, so these tests see only what
  // stands in the dictionary text itself. The text must be a dictionary; anything else is recorded
  // as a test failure.
  PdfValue dict;
  testing::ParseObjectText(text, &dict);
  EXPECT_TRUE(dict.IsDict()) << text;
  return std::make_unique<Annotation>(nullptr, nullptr, dict.GetDict(), ObjectRef{7, 0});
}

// --- reading ---

struct ReadCase {
  const char* label;
  std::string dict;
  // When false, one report is expected and the remaining fields are not compared, so such rows
  // leave them empty.
  bool ok;
  // Smallest x, smallest y, largest x, largest y, in that order, whatever order the corners have
  // in the dictionary.
  double rect[4];
  // In the rows below 0 is the plain border, 1 the dashed one and 4 the underline.
  int style;
  double width;
  std::vector<double> dash;
  double color[3];
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failing case would be shown as raw bytes instead of its label.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.label; }

class AnnotationReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(AnnotationReadTest, RectangleAndBorder) {
  const ReadCase& c = GetParam();
  // Has to exist before the annotation is read, because the report comes while the constructor
  // runs.
  ErrorReportObserver reports;
  std::unique_ptr<Annotation> a = ReadAnnotation(c.dict);
  ASSERT_EQ(a->IsOk(), c.ok);
  EXPECT_EQ(reports.Count(), c.ok ? 0 : 1);
  if (!c.ok) return;
  EXPECT_EQ(a->XMin(), c.rect[0]);
  EXPECT_EQ(a->YMin(), c.rect[1]);
  EXPECT_EQ(a->XMax(), c.rect[2]);
  EXPECT_EQ(a->YMax(), c.rect[3]);
  EXPECT_EQ(a->Border().style, c.style);
  EXPECT_EQ(a->Border().width, c.width);
  EXPECT_EQ(a->Border().dash, c.dash);
  EXPECT_EQ(a->Border().red, c.color[0]);
  EXPECT_EQ(a->Border().green, c.color[1]);
  EXPECT_EQ(a->Border().blue, c.color[2]);
}

// Without any entry the border is plain, 1 wide and blue. Single bad values fall back one by one:
// in the dash [2 /x] the name becomes 1, and in the colour [1 0.5 /x] the third part keeps the
// blue default 1. A fourth Border element that is not an array makes the width 0, while a Border
// of two elements is ignored as a whole. BS, when present, hides Border.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationReadTest,
    ::testing::Values(ReadCase{"swapped corners",
                               "<< /Rect [100 200 50 20] >>",
                               true,
                               {50, 20, 100, 200},
                               0,
                               1,
                               {},
                               {0, 0, 1}},
                      ReadCase{"non-number corner stays 0",
                               "<< /Rect [10 /x 30.5 40] >>",
                               true,
                               {10, 0, 30.5, 40},
                               0,
                               1,
                               {},
                               {0, 0, 1}},
                      ReadCase{"three corners", "<< /Rect [1 2 3] >>", false, {}, 0, 0, {}, {}},
                      ReadCase{"no rectangle", "<< /Subtype /Text >>", false, {}, 0, 0, {}, {}},
                      ReadCase{"border width",
                               "<< /Rect [0 0 1 1] /Border [0 0 2] >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               2,
                               {},
                               {0, 0, 1}},
                      ReadCase{"border dash",
                               "<< /Rect [0 0 1 1] /Border [0 0 2 [3 1]] >>",
                               true,
                               {0, 0, 1, 1},
                               1,
                               2,
                               {3, 1},
                               {0, 0, 1}},
                      ReadCase{"border fourth not array",
                               "<< /Rect [0 0 1 1] /Border [0 0 2 5] >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               0,
                               {},
                               {0, 0, 1}},
                      ReadCase{"border too short",
                               "<< /Rect [0 0 1 1] /Border [0 0] >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               1,
                               {},
                               {0, 0, 1}},
                      ReadCase{
                          "BS wins over Border",
                          "<< /Rect [0 0 1 1] /BS << /S /D /W 3 /D [2 /x] >> /Border [0 0 9] >>",
                          true,
                          {0, 0, 1, 1},
                          1,
                          3,
                          {2, 1},
                          {0, 0, 1}},
                      ReadCase{"BS underline",
                               "<< /Rect [0 0 1 1] /BS << /S /U >> >>",
                               true,
                               {0, 0, 1, 1},
                               4,
                               1,
                               {},
                               {0, 0, 1}},
                      ReadCase{"BS unknown style",
                               "<< /Rect [0 0 1 1] /BS << /S /Q /W 0 >> >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               0,
                               {},
                               {0, 0, 1}},
                      ReadCase{"colour",
                               "<< /Rect [0 0 1 1] /C [1 0.5 /x] >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               1,
                               {},
                               {1, 0.5, 1}},
                      ReadCase{"colour of four ignored",
                               "<< /Rect [0 0 1 1] /C [1 0 0 0] >>",
                               true,
                               {0, 0, 1, 1},
                               0,
                               1,
                               {},
                               {0, 0, 1}}));

struct AppearanceCase {
  const char* label;
  std::string dict;
  // Only a reference counts as a choice, so an appearance given directly in the dictionary is
  // expected as 0 too.
  int appearance;  // the object number chosen, or 0 for none
  int reports;
};

void PrintTo(const AppearanceCase& c, std::ostream* os) { *os << c.label; }

class AnnotationAppearanceStateTest : public ::testing::TestWithParam<AppearanceCase> {};

TEST_P(AnnotationAppearanceStateTest, ChoosesTheNormalAppearance) {
  const AppearanceCase& c = GetParam();
  ErrorReportObserver reports;
  std::unique_ptr<Annotation> a = ReadAnnotation("<< /Rect [0 0 1 1] " + c.dict + " >>");
  // With no cross-reference table behind the annotation the reference stays as written, and its
  // object number tells which state was picked.
  const PdfValue& ap = a->Appearance();
  if (c.appearance == 0) {
    EXPECT_FALSE(ap.IsRef());
  } else {
    ASSERT_TRUE(ap.IsRef());
    EXPECT_EQ(ap.GetRefNumber(), c.appearance);
  }
  EXPECT_EQ(reports.Count(), c.reports);
}

// The state named by AS is looked up in N; if it is not there, Off is taken, so /Yes with On 10
// and Off 11 gives 11. Without Off nothing is chosen, and that is no error. When N is a single
// reference, AS has no say. Only an AP that is not a dictionary is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnnotationAppearanceStateTest,
    ::testing::Values(
        AppearanceCase{"plain", "/AP << /N 10 0 R >>", 10, 0}, AppearanceCase{"no AP", "", 0, 0},
        AppearanceCase{"direct appearance", "/AP << /N << /BBox [0 0 1 1] >> >>", 0, 0},
        AppearanceCase{"state", "/AS /On /AP << /N << /On 10 0 R /Off 11 0 R >> >>", 10, 0},
        AppearanceCase{"missing state takes Off",
                       "/AS /Yes /AP << /N << /On 10 0 R /Off 11 0 R >> >>", 11, 0},
        AppearanceCase{"no state and no Off", "/AS /Yes /AP << /N << /On 10 0 R >> >>", 0, 0},
        AppearanceCase{"state with a single appearance", "/AS /On /AP << /N 12 0 R >>", 12, 0},
        AppearanceCase{"AP not a dictionary", "/AP 5", 0, 1},
        AppearanceCase{"N not a reference", "/AP << /N [1 2] >>", 0, 0}));

// Screen and paper follow different rules. Paper needs the print flag, the screen does not. Hidden
// beats print in both, while no-view closes the screen only, so together with print it leaves an
// annotation that shows on paper alone.
TEST(AnnotationVisibilityTest, FlagsAgainstScreenAndPaper) {
  struct Case {
    int flags;
    bool screen;
    bool paper;
  };
  const Case cases[] = {
      {0, true, false},
      {AnnotationPrint, true, true},
      {AnnotationHidden | AnnotationPrint, false, false},
      {AnnotationHidden, false, false},
      {AnnotationNoView, false, false},
      {AnnotationNoView | AnnotationPrint, false, true},
  };
  for (const Case& c : cases) {
    std::unique_ptr<Annotation> a =
        ReadAnnotation("<< /Rect [0 0 1 1] /F " + std::to_string(c.flags) + " >>");
    EXPECT_EQ(a->Flags(), c.flags);
    EXPECT_EQ(a->IsVisible(false), c.screen) << "flags " << c.flags;
    EXPECT_EQ(a->IsVisible(true), c.paper) << "flags " << c.flags;
  }
}

// --- drawing ---

struct FitCase {
  const char* label;
  std::string rect;
  std::string formEntries;
  std::string matrix;  // the adjusted form matrix
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.label; }

class AppearanceFitTest : public ::testing::TestWithParam<FitCase> {};

// The appearance fills one rectangle and the page has no content of its own, so exactly one matrix
// change and one fill must be logged.
TEST_P(AppearanceFitTest, FormBoxFillsTheRectangle) {
  const FitCase& c = GetParam();
  MemoryDocument doc = AnnotatedPage(
      "[10 0 R]",
      {{10, "<< /Type /Annot /Subtype /Square /Rect " + c.rect + " /AP << /N 11 0 R >> >>"},
       {11, Stream("/Type /XObject /Subtype /Form " + c.formEntries, "0 0 1 1 re f")}});
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  std::vector<std::string> changes = device.Matching("ApplyMatrixChange");
  ASSERT_EQ(changes.size(), 1u);
  // The log entry goes on with the resulting page matrix after " ctm"; only the form's adjusted
  // matrix before it is compared.
  EXPECT_EQ(changes[0].substr(0, changes[0].find(" ctm")), "ApplyMatrixChange " + c.matrix);
  EXPECT_EQ(device.Matching("FillPath").size(), 1u);
  EXPECT_EQ(device.Matching("StrokePath").size(), 0u);  // not a widget: no border
  ASSERT_GE(device.log.size(), 2u);
  // The flush is the last but one entry, so the drawing is flushed before the device gets its
  // closing call.
  EXPECT_EQ(device.log[device.log.size() - 2], "FlushOutput");
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

// The box is first taken through the form's matrix, then scaled and moved onto the rectangle.
// Under /Matrix [2 0 0 2 0 0] the box [10 10 60 30] becomes [20 20 120 60], 100 by 40; the
// rectangle is 50 by 20, so the scale is 0.5, the offset 0 - 0.5 * 20 = -10, and the matrix 2 *
// 0.5 = 1. The turned box spans x from -50 to 0, hence the shift by 50. A side of length zero is
// not scaled, which avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppearanceFitTest,
    ::testing::Values(FitCase{"box twice the rectangle", "[100 100 200 150]", "/BBox [0 0 200 100]",
                              "0.5 0 0 0.5 100 100"},
                      FitCase{"zero-width box keeps its width", "[10 20 110 70]",
                              "/BBox [0 0 0 50]", "1 0 0 1 10 20"},
                      FitCase{"box under a matrix", "[0 0 50 20]",
                              "/BBox [10 10 60 30] /Matrix [2 0 0 2 0 0]", "1 0 0 1 -10 -10"},
                      FitCase{"turned form", "[0 0 50 100]",
                              "/BBox [0 0 100 50] /Matrix [0 1 -1 0 0 0]", "0 1 -1 0 50 0"},
                      FitCase{"bad matrix is identity", "[0 0 100 50]",
                              "/BBox [0 0 100 50] /Matrix [1 2]", "1 0 0 1 0 0"}));

TEST(AppearanceDrawTest, BoxTwiceTheSizeClipsToTheRectangle) {
  MemoryDocument doc = AnnotatedPage(
      "[10 0 R]", {{10, "<< /Subtype /Square /Rect [100 100 200 150] /AP << /N 11 0 R >> >>"},
                   {11, Stream("/Subtype /Form /BBox [0 0 200 100]", "")}});
  RecordingDevice device;
  DrawPage(doc, &device);
  // Device space is 72 dpi with y downward: the rectangle's corners exactly.
  std::vector<std::string> clips = device.Matching("ClipToPath");
  ASSERT_EQ(clips.size(), 1u);
  // The page is 792 high, so the rectangle's y range 100 to 150 turns into 792 - 150 = 642 to 792
  // - 100 = 692.
  EXPECT_NE(clips[0].find("box 100 642 200 692"), std::string::npos) << clips[0];
}

struct BorderCase {
  const char* label;
  std::string entries;  // of a widget on [10 20 110 70] without appearance
  // The complete list of drawing calls in order; empty means that nothing at all is drawn.
  std::vector<std::string> expected;
};

void PrintTo(const BorderCase& c, std::ostream* os) { *os << c.label; }

class WidgetBorderTest : public ::testing::TestWithParam<BorderCase> {};

// The rectangle is written with its corners swapped, so the expected outline also depends on their
// being sorted while reading.
TEST_P(WidgetBorderTest, StrokedInDefaultUserSpace) {
  const BorderCase& c = GetParam();
  MemoryDocument doc =
      AnnotatedPage("[10 0 R]", {{10, "<< /Rect [110 70 10 20] " + c.entries + " >>"}});
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_EQ(Drawn(device), c.expected);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

// Starts at the lower left corner, runs along the lower edge first and is closed by h. The
// coordinates are those of the page with y upward, not device pixels.
const char* const kOutline = "StrokePath m 10 20 l 110 20 l 110 70 l 10 70 l 10 20 h";

// Colour parts are logged with 65536 for 1.0. A widget needs a colour entry with at least one
// element for its border to show: [0.5] has the wrong length to set a colour, yet it makes the
// border visible in the default blue. The dash call appears only for a dashed border, and an
// underline is one open line along the lower edge.
INSTANTIATE_TEST_SUITE_P(
    Cases, WidgetBorderTest,
    ::testing::Values(BorderCase{"no colour: transparent", "/Subtype /Widget", {}},
                      BorderCase{"empty colour: transparent", "/Subtype /Widget /C []", {}},
                      BorderCase{"red, width 2",
                                 "/Subtype /Widget /Border [0 0 2] /C [1 0 0]",
                                 {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 65536 0 0",
                                  "ApplyLineWidth 2", kOutline}},
                      BorderCase{"gray colour keeps the blue default",
                                 "/Subtype /Widget /C [0.5]",
                                 {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 0 0 65536",
                                  "ApplyLineWidth 1", kOutline}},
                      BorderCase{"dashed",
                                 "/Subtype /Widget /Border [0 0 2 [3 1]] /C [0 0 1]",
                                 {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 0 0 65536",
                                  "ApplyLineWidth 2", "ApplyLineDash [3 1] 0", kOutline}},
                      BorderCase{"underline on the lower edge",
                                 "/Subtype /Widget /BS << /S /U /W 1.5 >> /C [0 0 1]",
                                 {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 0 0 65536",
                                  "ApplyLineWidth 1.5", "StrokePath m 10 20 l 110 20"}},
                      BorderCase{"width 0", "/Subtype /Widget /Border [0 0 0]", {}},
                      BorderCase{"not a widget", "/Subtype /Square /Border [0 0 3]", {}}));

TEST(AppearanceDrawTest, BorderFollowsAScaledSpace) {
  // Content left a scaled space behind; the border still lies on the
  // rectangle, with its width given in default user space.
  RecordingDevice device;
  document::PageBox box{0, 0, 612, 792};
  ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                 nullptr);
  // Doubles the scale with no q and Q around it, so the scale is still in force when the border is
  // drawn.
  const std::string bytes = "2 0 0 2 0 0 cm 0 0 1 RG";
  PdfValue content;
  testing::MakeContentStream(bytes, &content);
  interpreter.Run(content, true);
  AnnotationBorder border;
  border.width = 2;
  PdfValue none;
  none.SetNull();
  // Drops the calls made by the content, leaving only those of the border to compare.
  device.log.clear();
  interpreter.DrawAnnotationAppearance(none, &border, 10, 20, 110, 70);
  // All numbers are halved against the doubled space: x 10 and 110 become 5 and 55, y 20 and 70
  // become 10 and 35, width 2 becomes 1. On the page they cover the given rectangle again.
  EXPECT_EQ(device.log, (std::vector<std::string>{"ApplyStrokeColor 0 0 65536", "ApplyLineWidth 1",
                                                  "StrokePath m 5 10 l 55 10 l 55 35 l 5 35 l 5 "
                                                  "10 h"}));
}

// The three annotations share one form 10 wide but have rectangles 10, 20 and 30 wide, so the
// first matrix number, 1, 2 or 3, tells which was drawn. Flags 36 are 32 + 4, no-view and print:
// that one belongs to paper, and the one without flags to the screen.
TEST(AppearanceDrawTest, VisibilityFollowsPrinting) {
  const std::string form = Stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  for (bool printing : {false, true}) {
    MemoryDocument doc = AnnotatedPage(
        "[10 0 R 12 0 R 13 0 R]",
        {{10, "<< /Subtype /Stamp /Rect [0 0 10 10] /F 2 /AP << /N 11 0 R >> >>"},  // hidden
         {11, form},
         {12, "<< /Subtype /Stamp /Rect [0 0 20 10] /F 36 /AP << /N 11 0 R >> >>"},  // paper
         {13, "<< /Subtype /Stamp /Rect [0 0 30 10] /AP << /N 11 0 R >> >>"}});      // no print
    RecordingDevice device;
    DrawPage(doc, &device, printing);
    std::vector<std::string> changes = device.Matching("ApplyMatrixChange");
    ASSERT_EQ(changes.size(), 1u) << printing;
    // The blank after the digit is part of the prefix, so a scale such as 2.5 would not pass for
    // 2.
    EXPECT_EQ(changes[0].rfind(printing ? "ApplyMatrixChange 2 " : "ApplyMatrixChange 3 ", 0), 0u)
        << changes[0];
  }
}

// Form 11 lists itself as /Me and calls it after its own fill. The first pass paints once; the
// nested call is refused with a report, so the drawing ends instead of recursing without bound.
TEST(AppearanceDrawTest, SelfReferencingAppearanceEndsWithAReport) {
  MemoryDocument doc = AnnotatedPage(
      "[10 0 R]", {{10, "<< /Subtype /Stamp /Rect [0 0 10 10] /AP << /N 11 0 R >> >>"},
                   {11, Stream("/Subtype /Form /BBox [0 0 10 10] /Resources << /XObject << "
                               "/Me 11 0 R >> >>",
                               "0 0 1 1 re f /Me Do")}});
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  EXPECT_EQ(device.Matching("FillPath").size(), 1u);
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("draws itself"), std::string::npos) << reports.LastMessage();
}

// One bad entry must not stop the rest: in the first case the number, the string, the null and the
// missing object 99 give one report each, and annotation 10 is still drawn. An appearance that is
// no stream is skipped without a report, while a missing box or rectangle is reported.
TEST(AppearanceDrawTest, DamagedShapesAreSkippedWithReports) {
  struct Case {
    const char* label;
    std::string annots;
    std::map<int, std::string> objects;
    int reports;
    size_t fills;
  };
  const std::string form = Stream("/Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  const Case cases[] = {
      {"elements not dictionaries",
       "[1 (x) null 99 0 R 10 0 R]",
       {{10, "<< /Rect [0 0 5 5] /AP << /N 11 0 R >> >>"}, {11, form}},
       4,
       1},
      {"annotations array by reference",
       "20 0 R",
       {{20, "[10 0 R]"}, {10, "<< /Rect [0 0 5 5] /AP << /N 11 0 R >> >>"}, {11, form}},
       0,
       1},
      {"annotations reference to a number", "20 0 R", {{20, "7"}}, 1, 0},
      {"appearance without a box",
       "[10 0 R]",
       {{10, "<< /Subtype /Widget /Rect [0 0 5 5] /AP << /N 11 0 R >> >>"},
        {11, Stream("/Subtype /Form", "0 0 1 1 re f")}},
       1,
       0},
      {"appearance not a stream",
       "[10 0 R]",
       {{10, "<< /Rect [0 0 5 5] /AP << /N 11 0 R >> >>"}, {11, "<< /BBox [0 0 1 1] >>"}},
       0,
       0},
      {"rectangle missing", "[10 0 R]", {{10, "<< /AP << /N 11 0 R >> >>"}, {11, form}}, 1, 0},
  };
  for (const Case& c : cases) {
    MemoryDocument doc = AnnotatedPage(c.annots, c.objects);
    RecordingDevice device;
    ErrorReportObserver reports;
    // The observer already exists here, so reports from reading the annotations and from drawing
    // them are counted together.
    DrawPage(doc, &device);
    EXPECT_EQ(reports.Count(), c.reports) << c.label << ": " << reports.LastMessage();
    EXPECT_EQ(device.Matching("FillPath").size(), c.fills) << c.label;
    EXPECT_EQ(device.Matching("StrokePath").size(), 0u) << c.label;
  }
}

// --- the field tree ---

TEST(FieldWalkTest, LookupInheritedClimbsParentsAndStopsOnALoop) {
  // Object 12 climbs through 11 to 10: Ff comes from the parent, FT from the grandparent, and V,
  // found nowhere, ends as null. Objects 13 and 14 name each other as parent; the climb has to
  // give up there and also return null.
  MemoryDocument doc = AnnotatedPage("[]", {{10, "<< /FT /Tx /DA (x) >>"},
                                            {11, "<< /Parent 10 0 R /Ff 4 >>"},
                                            {12, "<< /Parent 11 0 R >>"},
                                            {13, "<< /Parent 14 0 R >>"},
                                            {14, "<< /Parent 13 0 R >>"}});
  ASSERT_TRUE(doc->IsOk());
  PdfValue leaf, value;
  // Loaded by number instead of through a parent, because the lookup starts at the leaf and
  // follows the Parent entries itself.
  doc->Xref()->LoadObject(12, 0, &leaf);
  EXPECT_TRUE(LookupInherited(leaf.GetDict(), "FT", &value)->IsName("Tx"));
  EXPECT_EQ(LookupInherited(leaf.GetDict(), "Ff", &value)->GetInt(), 4);
  EXPECT_TRUE(LookupInherited(leaf.GetDict(), "V", &value)->IsNull());
  doc->Xref()->LoadObject(13, 0, &leaf);
  EXPECT_TRUE(LookupInherited(leaf.GetDict(), "FT", &value)->IsNull());
}

// The walk goes from field 20 to 21, whose kids are widget 12 and field 20 again. The second
// arrival at 20 has to end that branch, or the walk would never finish.
TEST(FieldWalkTest, KidsCycleEndsWithAReport) {
  MemoryDocument doc = AnnotatedPage("[12 0 R]",
                                     {{10, "<< /Fields [20 0 R] /NeedAppearances true >>"},
                                      {12, "<< /Subtype /Widget /Rect [0 0 5 5] >>"},
                                      {20, "<< /Kids [21 0 R] >>"},
                                      {21, "<< /Kids [12 0 R 20 0 R] >>"}},
                                     "/AcroForm 10 0 R");
  RecordingDevice device;
  ErrorReportObserver reports;
  DrawPage(doc, &device);
  // The number of reports is left open; what counts is that the last one names the repeated field.
  EXPECT_GE(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("reached twice"), std::string::npos)
      << reports.LastMessage();
}

TEST(FieldWalkTest, DeepKidsStopAtTheLimit) {
  std::string field = "<< /T (leaf) >>";
  // Each round wraps the field in one more Kids array, so the leaf lies kMaxFieldDepth + 5 levels
  // below the outermost field. These are direct dictionaries without object numbers, so the depth
  // limit ends the walk here and not the check for repeated references.
  for (int i = 0; i < AnnotationList::kMaxFieldDepth + 5; ++i)
    field = "<< /Kids [" + field + "] >>";
  MemoryDocument doc = AnnotatedPage("[]", {{10, "<< /Fields [" + field + "] >>"}});
  ASSERT_TRUE(doc->IsOk());
  PdfValue annots, form;
  annots.SetNull();
  // Made with a null annotation array, so no widget takes part; the form dictionary is loaded
  // separately and handed to the walk below, since the catalog has no AcroForm entry.
  AnnotationList list(doc->Xref(), doc->Catalog(), annots);
  doc->Xref()->LoadObject(10, 0, &form);
  ErrorReportObserver reports;
  list.ComposeFormAppearances(form.GetDict());
  // The walk stops at the limit with a single report, not with one for each level beyond it.
  EXPECT_EQ(reports.Count(), 1);
}

TEST(AnnotationListTest, FindByReferenceAndOrder) {
  MemoryDocument doc = AnnotatedPage(
      "[10 0 R << /Rect [0 0 1 1] >> 11 0 R]",
      {{10, "<< /Subtype /Text /Rect [0 0 1 1] >>"}, {11, "<< /Subtype /Link /Rect [0 0 1 1] >>"}});
  ASSERT_TRUE(doc->IsOk());
  PdfValue annots;
  // The page's entry may be the array itself or a reference to it; resolving gives the list an
  // array in both cases.
  doc->GetPage(1)->Annotations().Resolve(doc->Xref(), &annots);
  AnnotationList list(doc->Xref(), doc->Catalog(), annots);
  ASSERT_EQ(list.Count(), 3);
  // The second annotation is written directly into the array and has no object number. It still
  // takes its place in the order, marked by -1.
  EXPECT_EQ(list.At(1)->Reference().number, -1);
  // Positions count from 0, so object 11, the third entry, is at 2. A number that belongs to no
  // annotation gives a null pointer, which callers have to check.
  EXPECT_EQ(list.FindByReference(11, 0), list.At(2));
  EXPECT_EQ(list.FindByReference(12, 0), nullptr);
  EXPECT_EQ(list.Form(), nullptr);
}

}  // namespace
}  // namespace morvenda::content
