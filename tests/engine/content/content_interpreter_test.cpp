// The interpreter core: the operator table, operand checks, reports for
// damaged content, flushing, the abort callback and the nested-run guard.
#include "engine/content/content_interpreter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/content/graphics_state.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/value.h"
#include "tests/support/content_cases.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;
using testing::RecordingDevice;
using testing::RunContentOnPage;

// The position in this list is the index the lookup must return, so a new operator goes into the
// list at its place in strcmp order: upper case before lower case, and B before B* before BDC,
// because '*' sorts below the letters.
TEST(ContentInterpreterTest, TableIsSortedAndFindsEveryOperator) {
  const char* names[] = {
      "\"", "'",  "B",  "B*", "BDC", "BI", "BMC", "BT", "BX",  "CS", "DP", "Do", "EI",  "EMC", "ET",
      "EX", "F",  "G",  "ID", "J",   "K",  "M",   "MP", "Q",   "RG", "S",  "SC", "SCN", "T*",  "TD",
      "TJ", "TL", "Tc", "Td", "Tf",  "Tj", "Tm",  "Tr", "Ts",  "Tw", "Tz", "W",  "W*",  "b",   "b*",
      "c",  "cm", "cs", "d",  "d0",  "d1", "f",   "f*", "g",   "gs", "h",  "i",  "j",   "k",   "l",
      "m",  "n",  "q",  "re", "rg",  "ri", "s",   "sc", "scn", "sh", "v",  "w",  "y"};
  // Comes before the loop because the loop reads names up to kOperatorCount and would run past the
  // array if the table were longer.
  ASSERT_EQ(sizeof(names) / sizeof(names[0]), size_t{ContentInterpreter::kOperatorCount});
  for (int i = 0; i < ContentInterpreter::kOperatorCount; ++i) {
    EXPECT_EQ(ContentInterpreter::LookUpOperator(names[i]), i) << names[i];
    if (i > 0) {
      EXPECT_LT(
          std::strcmp(ContentInterpreter::OperatorName(i - 1), ContentInterpreter::OperatorName(i)),
          0);
    }
  }
  for (const char* unknown : {"BTX", "", "Tj2", "a", "zz"}) {
    EXPECT_EQ(ContentInterpreter::LookUpOperator(unknown), -1) << unknown;
  }
}

using SnippetCase = testing::ContentCase;

class SnippetTest : public ::testing::TestWithParam<SnippetCase> {};

TEST_P(SnippetTest, DispatchesOrReports) { testing::ExpectContentCase(GetParam()); }

// The cm case keeps the last six operands, 0 0 1 5 5 7; on a page 792 high with y flipped, d
// becomes -5 and f becomes 792 - 7 = 785. Operands that are too few, too many for sc or of the
// wrong type cost one report and the operator does nothing. BX nests, so in BX BX EX foo EX foo
// just the second foo is reported, and a surplus EX is silent. Of 40 operands the first 33 are
// held, and re turns 30 31 32 33 into a far corner at 30 + 32 = 62 and 31 + 33 = 64.
INSTANTIATE_TEST_SUITE_P(
    Operands, SnippetTest,
    ::testing::Values(
        // Surplus operands of a fixed-count operator: the first ones go silently.
        SnippetCase{"1 0 0 1 5 5 7 cm", 0, {"ApplyMatrixChange 0 0 1 5 5 7 ctm 0 0 1 -5 5 785"}},
        SnippetCase{"0.5 0.5 0.5 0.5 0.5 sc", 1, {}}, SnippetCase{"/F1 Tf", 1, {}},
        SnippetCase{"(x) w", 1, {}}, SnippetCase{"2 w", 0, {"ApplyLineWidth 2"}},
        SnippetCase{"1.5 J", 1, {}}, SnippetCase{"BX foo 1 2 xyz EX", 0, {}},
        SnippetCase{"BX BX EX foo EX foo", 1, {}}, SnippetCase{"foo", 1, {}},
        SnippetCase{"EX EX foo", 1, {}}, SnippetCase{"1 2", 1, {}}, SnippetCase{"ID EI", 2, {}},
        // 40 operands: 7 dropped with a report each; re sees operands 30 to 33.
        SnippetCase{"1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 "
                    "29 30 31 32 33 34 35 36 37 38 39 40 re f",
                    7,
                    {"FillPath m 30 31 l 62 31 l 62 64 l 30 64 l 30 31 h"}},
        SnippetCase{"Q Q 3 w", 0, {"PopState", "PopState", "ApplyLineWidth 3"}},
        SnippetCase{"0.5 d0 1 2 d0 1 2 3 4 5 6 d1",
                    1,
                    {"SetType3GlyphWidth 1 2", "SetType3GlyphBox 1 2 3 4 5 6"}},
        SnippetCase{"/Tag BMC /Tag <</A 1>> BDC /P MP /P /Props DP EMC /Perceptual ri", 0, {}}));

TEST(ContentInterpreterTest, ArrayOfStreamsReadsAsOneWithBoundariesAsSpace) {
  // Both strings stay alive until the run ends because the streams read their bytes in place. The
  // first ends in w and the second starts with Q, so without a space at the boundary they would
  // read as the unknown operator wQ.
  std::string first = "q 2 w";
  std::string second = "Q";
  PdfValue content;
  content.SetNewArray(nullptr);
  PdfValue element;
  testing::MakeContentStream(first, &element);
  content.GetArray()->PushValue(&element);
  element.SetInt(7);  // a damaged entry is passed over, the rest still runs
  content.GetArray()->PushValue(&element);
  testing::MakeContentStream(second, &element);
  content.GetArray()->PushValue(&element);

  RecordingDevice device;
  ErrorReportObserver reports;
  {
    document::PageBox box{0, 0, 612, 792};
    ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                   nullptr);
    interpreter.Run(content, true);
  }
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(device.ContentLog(),
            (std::vector<std::string>{"PushState", "ApplyLineWidth 2", "PopState"}));
}

TEST(ContentInterpreterTest, ContentThatIsNoStreamRunsNothing) {
  PdfValue content;
  content.SetNewArray(nullptr);
  PdfValue number;
  number.SetInt(3);
  content.GetArray()->PushValue(&number);
  PdfValue integer;
  integer.SetInt(4);
  for (const PdfValue* value : {&content, &integer}) {
    RecordingDevice device;
    ErrorReportObserver reports;
    {
      document::PageBox box{0, 0, 612, 792};
      ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                     nullptr);
      interpreter.Run(*value, true);
    }
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_TRUE(device.ContentLog().empty());
    EXPECT_TRUE(device.Matching("FlushOutput").empty());
  }
}

// Flushes come after operators 20000 and 40000 and once more at the end of the run, which makes 3
// for 45000.
TEST(ContentInterpreterTest, FlushesEveryTwentyThousandOperatorsAndAtTheEnd) {
  std::string content;
  for (int i = 0; i < 45000; ++i) content += "n\n";
  RecordingDevice device;
  RunContentOnPage(content, &device);
  EXPECT_EQ(device.Matching("FlushOutput").size(), 3u);
}

int CountingAbort(void* data) {
  int* polls = static_cast<int*>(data);
  ++*polls;
  return 1;
}

TEST(ContentInterpreterTest, AbortCallbackStopsTheRunWithinElevenOperators) {
  std::string content;
  for (int i = 0; i < 100; ++i) content += "q ";
  RecordingDevice device;
  int polls = 0;
  RunContentOnPage(content, &device, nullptr, &CountingAbort, &polls);
  // The first poll already asks for the stop, so a second one would mean the run had gone on.
  EXPECT_EQ(polls, 1);
  size_t pushes = device.Matching("PushState").size();
  EXPECT_GE(pushes, 1u);
  EXPECT_LE(pushes, 11u);
}

// A device that runs content from inside a fill, as a form that draws a form
// would: the same stream again, or always a fresh one.
class ReenteringDevice : public RecordingDevice {
 public:
  ContentInterpreter* interpreter = nullptr;
  std::vector<PdfValue>* streams = nullptr;
  bool sameStream = true;
  // Starts at 1 because the test itself runs stream 0.
  size_t next = 1;
  int refused = 0;

  void FillPath(GraphicsState* state) override {
    RecordingDevice::FillPath(state);
    size_t index = sameStream ? 0 : next++;
    // The guard recognises a stream by this reference, not by its bytes: the streams here all hold
    // the same text, and index 0 gives {1, 0}, the reference the test starts with.
    document::ObjectRef identity{static_cast<int>(index) + 1, 0};
    if (!interpreter->RunNested((*streams)[index], identity)) ++refused;
  }
};

TEST(ContentInterpreterTest, NestedRunsStopAtTheSameStreamAndAtTheDepthLimit) {
  std::string bytes = "0 0 m 1 1 l f";
  for (bool same : {true, false}) {
    // In the distinct case fill k asks for stream k, and the last request, number kMaxNestedRuns,
    // is refused; the spare entries keep that index inside the vector.
    std::vector<PdfValue> streams(ContentInterpreter::kMaxNestedRuns + 5);
    for (PdfValue& stream : streams) testing::MakeContentStream(bytes, &stream);
    ReenteringDevice device;
    device.streams = &streams;
    device.sameStream = same;
    ErrorReportObserver reports;
    {
      document::PageBox box{0, 0, 612, 792};
      ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                     nullptr);
      device.interpreter = &interpreter;
      // Starting through RunNested makes stream 0 a nested run under {1, 0}, so its own fill is
      // refused when it asks for the same stream, and it counts as the first level toward the
      // depth limit.
      ASSERT_TRUE(interpreter.RunNested(streams[0], document::ObjectRef{1, 0}));
      EXPECT_EQ(interpreter.NestingDepth(), 0);
    }
    // The same stream runs once and is refused inside itself; distinct ones
    // nest up to the limit.
    size_t expectedFills = same ? 1 : ContentInterpreter::kMaxNestedRuns;
    EXPECT_EQ(device.Matching("FillPath").size(), expectedFills) << same;
    EXPECT_EQ(device.refused, 1);
    EXPECT_EQ(reports.Count(), 1);
  }
}

// A device whose every fill draws the stream of the next level three times,
// as forms that each paint the next form three times would.
class FanOutDevice : public RecordingDevice {
 public:
  ContentInterpreter* interpreter = nullptr;
  std::vector<PdfValue>* levels = nullptr;
  int64_t fills = 0;

  void FillPath(GraphicsState*) override {
    ++fills;
    const int depth = interpreter->NestingDepth();
    // Depth doubles as index: the page's own fill sees depth 0 and runs levels[0], whose fill sees
    // depth 1 and runs levels[1]. Fills at the last level return without drawing.
    if (depth >= static_cast<int>(levels->size())) return;
    // The result is ignored, so after a refusal the loops still open go on asking until they
    // unwind. The reference {0, 0} is shared by all these runs and is not taken as the same
    // stream.
    for (int i = 0; i < 3; ++i) interpreter->RunNested((*levels)[depth], document::ObjectRef{0, 0});
  }
};

TEST(ContentInterpreterTest, NestedRunsStopAtTheBudgetForThePage) {
  // Within the depth limit this tree holds 3^19 runs; the budget ends it.
  const std::string bytes = "0 0 m 1 1 l f";  // the streams read it in place
  // One level fewer than the depth limit, so depth is never the reason for a refusal.
  std::vector<PdfValue> levels(ContentInterpreter::kMaxNestedRuns - 1);
  for (PdfValue& level : levels) testing::MakeContentStream(bytes, &level);
  FanOutDevice device;
  device.levels = &levels;
  ErrorReportObserver reports;
  {
    document::PageBox box{0, 0, 612, 792};
    ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                   nullptr);
    device.interpreter = &interpreter;
    PdfValue page;
    testing::MakeContentStream(bytes, &page);
    interpreter.Run(page, false);
  }
  // Each run fills once; the extra 1 is the page stream, which enters through Run and does not
  // count against the budget.
  EXPECT_EQ(device.fills, ContentInterpreter::kMaxNestedRunsInAll + 1);
  EXPECT_EQ(reports.Count(), 1) << reports.LastMessage();
}

TEST(ContentInterpreterTest, NestedRunCannotRestoreTheStatesOfTheStreamThatDrewIt) {
  // A form or glyph procedure with more Q than q: the extra restores are
  // reported and ignored, the outer state and save depth survive it, and the
  // nested run's own saves still pair up.
  RecordingDevice device;
  ErrorReportObserver reports;
  {
    document::PageBox box{0, 0, 612, 792};
    ContentInterpreter interpreter(nullptr, &device, 1, nullptr, 72, 72, box, nullptr, 0, nullptr,
                                   nullptr);
    // Widths traced: the outer q saves 5 and 7 follows; the nested q saves 7, its first Q brings 7
    // back, the next three Q are refused and 3 is set. The last stream's Q then brings back 5, so
    // the outer save is still there.
    const std::string outerBytes = "5 w q 7 w", nestedBytes = "q 9 w Q Q Q Q 3 w", lastBytes = "Q";
    PdfValue outer, nested;
    testing::MakeContentStream(outerBytes, &outer);
    interpreter.Run(outer, false);
    testing::MakeContentStream(nestedBytes, &nested);
    ASSERT_TRUE(interpreter.RunNested(nested, document::ObjectRef{0, 0}));
    // RunNested does not put the state back by itself, so a width set by the nested stream stays
    // in force after it.
    EXPECT_EQ(interpreter.State()->lineWidth, 3);
    EXPECT_EQ(reports.Count(), 3);
    testing::MakeContentStream(lastBytes, &outer);
    interpreter.Run(outer, false);
    EXPECT_EQ(interpreter.State()->lineWidth, 5);
  }
  EXPECT_EQ(device.Matching("PushState").size(), 2u);
}

TEST(ContentInterpreterTest, InnerResourceScopesShadowOuterOnes) {
  PdfValue pageResources, formResources;
  testing::ParseObjectText(
      "<< /ColorSpace << /C /DeviceRGB /Outer /DeviceGray >> /ExtGState << /W << /SA true >> >> >>",
      &pageResources);
  testing::ParseObjectText("<< /ColorSpace << /C /DeviceCMYK >> >>", &formResources);
  std::string bytes = "/C cs /Outer CS /W gs";
  RecordingDevice device;
  ErrorReportObserver reports;
  {
    document::PageBox box{0, 0, 612, 792};
    ContentInterpreter interpreter(nullptr, &device, 1, pageResources.GetDict(), 72, 72, box,
                                   nullptr, 0, nullptr, nullptr);
    PdfValue stream;
    testing::MakeContentStream(bytes, &stream);
    // While the form scope is entered, /C comes from the form, and /Outer and /W, missing there,
    // are found in the page resources.
    interpreter.EnterResourceScope(formResources.GetDict());
    interpreter.Run(stream, false);
    interpreter.LeaveResourceScope();
    testing::MakeContentStream(bytes, &stream);
    interpreter.Run(stream, false);
  }
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  // 4 is the form's DeviceCMYK and 2 the page's DeviceRGB; 0 is logged before the first cs.
  EXPECT_EQ(device.Matching("ApplyFillColorSpace"),
            (std::vector<std::string>{"ApplyFillColorSpace 0", "ApplyFillColorSpace 4",
                                      "ApplyFillColorSpace 2"}));
  EXPECT_EQ(device.Matching("ApplyStrokeAdjust 1").size(), 2u);
}

// The run ends with the flush and leaves the three saves open; the destructor then pops them, and
// FinishPage must come last, after the states are back.
TEST(ContentInterpreterTest, DestructorRestoresEverySavedStateAndFinishesThePage) {
  RecordingDevice device;
  RunContentOnPage("q q q", &device);
  std::vector<std::string> tail(device.log.end() - 5, device.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"FlushOutput", "PopState", "PopState", "PopState",
                                            "FinishPage"}));
}

// The ten saves past the limit raise one report together and are counted, so ten of the Q cancel
// them without a device call. Without that count the log would hold ten more PopState entries,
// since an unmatched Q at page level reaches the device too.
TEST(ContentInterpreterTest, SavesBeyondTheDepthLimitAreIgnoredWithTheirRestores) {
  std::string content;
  const int saves = ContentInterpreter::kMaxSaveDepth + 10;
  for (int i = 0; i < saves; ++i) content += "q ";
  content += "5 w ";
  for (int i = 0; i < saves; ++i) content += "Q ";
  content += "0 0 m 1 1 l S";
  RecordingDevice device;
  ErrorReportObserver reports;
  RunContentOnPage(content, &device);
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(device.Matching("PushState").size(), size_t{ContentInterpreter::kMaxSaveDepth});
  EXPECT_EQ(device.Matching("PopState").size(), size_t{ContentInterpreter::kMaxSaveDepth});
  EXPECT_EQ(device.log.back(), "FinishPage");
}

TEST(ContentInterpreterTest, UnbalancedOperandsAndGarbageNeverStopTheRun) {
  RecordingDevice device;
  ErrorReportObserver reports;
  RunContentOnPage("] >> } { 1 2 [ 3 4 << /A 5 2 w", &device);
  // How many reports such input gives is left open; what matters is that the run returns.
  EXPECT_GE(reports.Count(), 1);
}

}  // namespace
}  // namespace morvenda::content
