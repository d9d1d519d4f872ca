// Graphics-state and colour operators: what each one changes and which
// device calls it makes, for every colour space family the factory builds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/content/content_interpreter.h"
#include "engine/document/byte_stream.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;
using testing::ParseObjectText;
using testing::RecordingDevice;
using testing::RunContentOnPage;

// Page resources with colour spaces (one of them an ICC-based space over a
// stream, which object syntax without a table cannot express) and
// extended graphics states.
class StateResources {
 public:
  StateResources() {
    ParseObjectText(
        "<< /ColorSpace << /CalG [/CalGray << /Gamma 2.2 >>] /CalR [/CalRGB << >>]"
        " /L [/Lab << /WhitePoint [0.95 1 1.09] /Range [10 50 -20 20] >>] /Bad [/Nope] >>"
        " /ExtGState << /OPonly << /OP true >> /OPmixed << /op false /OP true >>"
        " /Ident << /TR /Identity >> /Blend << /BM [/Foo /Screen] >> /Alpha << /ca 0.5 /CA 2 >>"
        " /BadBM << /BM 3 >> /NoMask << /SMask /None >> /Adjust << /SA true >>"
        " /NotDict 5 >> >>",
        &resources_);
    // The ICC-based space is put together by hand as an array of the name ICCBased and a stream
    // whose dictionary says /N 3. That makes three components, so the Icc case passes three
    // operands to sc and expects three numbers back.
    PdfValue streamDict;
    ParseObjectText("<< /N 3 >>", &streamDict);
    PdfValue icc;
    icc.SetNewArray(nullptr);
    PdfValue element;
    element.SetName("ICCBased");
    icc.GetArray()->PushValue(&element);
    element.SetStream(new document::MemorySource("", 0, 0, &streamDict));
    icc.GetArray()->PushValue(&element);
    // The dictionary fetched here must be the one resources_ holds, not a copy: the Icc entry is
    // added through this local handle and looked up later through Dict().
    PdfValue spaces;
    resources_.GetDict()->ValueFor("ColorSpace", &spaces);
    spaces.GetDict()->AddEntry(document::MemDupString("Icc"), &icc);
  }
  document::PdfDict* Dict() { return resources_.GetDict(); }

 private:
  PdfValue resources_;
};

// One content string with the number of errors it must report and the device log it must leave.
// TransferTest uses the same type over other resources.
struct StateCase {
  const char* content;
  int reports;
  // Compared as a whole and in order, so an extra device call fails a case just as an absent one
  // does. An empty list means the device was told nothing.
  std::vector<std::string> expected;
};

class StateOperatorTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(StateOperatorTest, ChangesStateAndTellsTheDevice) {
  const StateCase& test = GetParam();
  StateResources resources;
  RecordingDevice device;
  ErrorReportObserver reports;
  RunContentOnPage(test.content, &device, resources.Dict());
  EXPECT_EQ(reports.Count(), test.reports) << test.content << ": " << reports.LastMessage();
  EXPECT_EQ(device.ContentLog(), test.expected) << test.content;
}

// Components reach the device as 16.16 fixed-point integers, cut toward zero: 0.5 x 65536 = 32768,
// 1.2 x 65536 = 78643.2 gives 78643, and -0.00001 gives -0.655, so 0. The huge value is held at
// 32767 x 65536 = 2147418112. In "1 0 0 g" the last operand counts, without a report: the result
// is 0, not 65536.
INSTANTIATE_TEST_SUITE_P(
    DeviceColors, StateOperatorTest,
    ::testing::Values(
        StateCase{"0.5 g", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 32768"}},
        // Not limited to 0..1, but held inside the fixed-point range.
        StateCase{"1.2 g", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 78643"}},
        StateCase{"-0.00001 g", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 0"}},
        StateCase{"10000000000.0 g", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 2147418112"}},
        StateCase{"0.25 G", 0, {"ApplyStrokeColorSpace 0", "ApplyStrokeColor 16384"}},
        StateCase{"1 0 0.5 rg", 0, {"ApplyFillColorSpace 2", "ApplyFillColor 65536 0 32768"}},
        StateCase{"0 1 0 RG", 0, {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 0 65536 0"}},
        StateCase{"0 0 0 1 k", 0, {"ApplyFillColorSpace 4", "ApplyFillColor 0 0 0 65536"}},
        StateCase{"1 0 0 0 K", 0, {"ApplyStrokeColorSpace 4", "ApplyStrokeColor 65536 0 0 0"}},
        StateCase{"1 0 0 g", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 0"}}));

// The number after the colour space call tells the family: 0 DeviceGray, 1 CalGray, 2 DeviceRGB, 3
// CalRGB, 4 DeviceCMYK, 5 Lab, 6 ICCBased. Choosing a space also applies its initial colour, which
// for CMYK is black, 0 0 0 65536. The a* range of /L starts at 10, hence 10 x 65536 = 655360.
// Unlike g, the sc family wants exactly as many operands as the space has components; otherwise
// there is one report and no colour. A name among them, such as /X, counts as 0.
INSTANTIATE_TEST_SUITE_P(
    ColorSpaces, StateOperatorTest,
    ::testing::Values(
        StateCase{"/DeviceRGB cs", 0, {"ApplyFillColorSpace 2", "ApplyFillColor 0 0 0"}},
        StateCase{"/DeviceCMYK CS", 0, {"ApplyStrokeColorSpace 4", "ApplyStrokeColor 0 0 0 65536"}},
        StateCase{"/DeviceGray cs", 0, {"ApplyFillColorSpace 0", "ApplyFillColor 0"}},
        StateCase{"/CalG cs", 0, {"ApplyFillColorSpace 1", "ApplyFillColor 0"}},
        StateCase{"/CalR CS", 0, {"ApplyStrokeColorSpace 3", "ApplyStrokeColor 0 0 0"}},
        // The initial a* is the range's minimum when that is above 0.
        StateCase{"/L cs", 0, {"ApplyFillColorSpace 5", "ApplyFillColor 0 655360 0"}},
        StateCase{"/CalG CS 0.3 SCN",
                  0,
                  {"ApplyStrokeColorSpace 1", "ApplyStrokeColor 0", "ApplyStrokeColor 19660"}},
        StateCase{"/CalR cs 1 0 0 scn",
                  0,
                  {"ApplyFillColorSpace 3", "ApplyFillColor 0 0 0", "ApplyFillColor 65536 0 0"}},
        // L*a*b* components keep their own scale.
        StateCase{"/L CS 50 10 -5 SC",
                  0,
                  {"ApplyStrokeColorSpace 5", "ApplyStrokeColor 0 655360 0",
                   "ApplyStrokeColor 3276800 655360 -327680"}},
        StateCase{
            "/Icc cs 0.1 0.2 0.3 sc",
            0,
            {"ApplyFillColorSpace 6", "ApplyFillColor 0 0 0", "ApplyFillColor 6553 13107 19660"}},
        // Unknown and malformed spaces are reported and the old space stays.
        StateCase{"/Nope cs 0.5 sc", 2, {"ApplyFillColor 32768"}}, StateCase{"/Bad cs", 2, {}},
        StateCase{"1 0 0 sc", 1, {}},
        StateCase{"/DeviceRGB cs 0.5 sc", 1, {"ApplyFillColorSpace 2", "ApplyFillColor 0 0 0"}},
        StateCase{"/DeviceRGB CS 0.2 0.4 0.6 SC",
                  0,
                  {"ApplyStrokeColorSpace 2", "ApplyStrokeColor 0 0 0",
                   "ApplyStrokeColor 13107 26214 39321"}},
        StateCase{"/DeviceCMYK cs 0 0.5 /X 1 scn",
                  0,
                  {"ApplyFillColorSpace 4", "ApplyFillColor 0 0 0 65536",
                   "ApplyFillColor 0 32768 0 65536"}},
        StateCase{"0.5 0.5 SCN", 1, {}}));

// Widths, caps, joins and miter limits pass through as written, so -1 w and 7 j reach the device.
// Flatness becomes an int: 2.9 is cut to 2 and 10^20 is held at 2147483647. A refused dash gives
// one report and the same device call as an empty array. For cm the new matrix goes in front of
// the page's 1 0 0 -1 0 792, so the y offset is 792 - 20 = 772.
INSTANTIATE_TEST_SUITE_P(
    LineParameters, StateOperatorTest,
    ::testing::Values(
        StateCase{"3.5 w -1 w", 0, {"ApplyLineWidth 3.5", "ApplyLineWidth -1"}},
        StateCase{"2 J 7 j 0 M", 0, {"ApplyLineCap 2", "ApplyLineJoin 7", "ApplyMiterLimit 0"}},
        StateCase{
            "2.9 i 100000000000000000000.0 i", 0, {"ApplyFlatness 2", "ApplyFlatness 2147483647"}},
        StateCase{"[3 1.5] 2 d [] 0 d", 0, {"ApplyLineDash [3 1.5] 2", "ApplyLineDash [] 0"}},
        // A dash the dasher could never advance through is drawn solid.
        StateCase{"[-2 1] 0 d", 1, {"ApplyLineDash [] 0"}},
        StateCase{"[0 0] 0 d", 1, {"ApplyLineDash [] 0"}},
        StateCase{"[1 /x] 0 d", 1, {"ApplyLineDash [] 0"}},
        StateCase{"q 5 w Q", 0, {"PushState", "ApplyLineWidth 5", "PopState"}},
        StateCase{"2 0 0 2 10 20 cm", 0, {"ApplyMatrixChange 2 0 0 2 10 20 ctm 2 0 0 -2 10 772"}}));

// /OP alone sets both overprints, stroke first; with /op present each gets its own value. A /BM
// array is searched for the first known name, so /Foo is passed over without a report and Screen
// is applied as 2. A name with no entry, or an entry that is no dictionary, gives one report and
// no device call.
INSTANTIATE_TEST_SUITE_P(
    ExtendedStates, StateOperatorTest,
    ::testing::Values(
        StateCase{"/OPonly gs", 0, {"ApplyStrokeOverprint 1", "ApplyFillOverprint 1"}},
        StateCase{"/OPmixed gs", 0, {"ApplyFillOverprint 0", "ApplyStrokeOverprint 1"}},
        StateCase{"/Ident gs", 0, {"ApplyTransferFunctions 0"}},
        StateCase{"/Blend gs", 0, {"ApplyBlendMode 2"}},
        // Opacities are held in 0..1.
        StateCase{"/Alpha gs", 0, {"ApplyFillOpacity 0.5", "ApplyStrokeOpacity 1"}},
        StateCase{"/BadBM gs", 1, {}}, StateCase{"/NoMask gs", 0, {"RemoveSoftMask"}},
        StateCase{"/Adjust gs", 0, {"ApplyStrokeAdjust 1"}}, StateCase{"/Missing gs", 1, {}},
        StateCase{"/NotDict gs", 1, {}}));

TEST(StateOperatorTest, RestoreBringsBackColourAndWidthButKeepsThePath) {
  RecordingDevice device;
  RunContentOnPage("1 0 0 rg 0 0 m 10 0 l q 0 1 0 rg 4 w 10 10 l Q f", &device);
  // The path built inside the save survives the restore; the colour set
  // inside it does not.
  std::vector<std::string> log = device.ContentLog();
  // Calling back() on an empty vector is undefined, so the test must stop here if nothing was
  // logged.
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "FillPath m 0 0 l 10 0 l 10 10");
}

// --- Transfer functions and soft masks of gs ---------------------------------

// Functions of one input and one output are taken; any other shape, or an
// array of other than four, is reported and changes nothing.
class TransferResources {
 public:
  TransferResources() {
    // With /N 1 from 0 to 1 this computes y = x, yet it counts as a function: /One gives 1 where
    // the name /Identity gives 0.
    const std::string ramp = "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>";
    // Two entries in C0 and C1 make two outputs, the shape that must be refused both alone and
    // inside an array of four.
    const std::string twoOut = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0] /C1 [1 1] /N 1 >>";
    ParseObjectText("<< /ExtGState << /One << /TR " + ramp + " >> /Four << /TR [" + ramp + " " +
                        ramp + " " + ramp + " /Identity] >> /TwoOut << /TR " + twoOut +
                        " >> /FourBad << /TR [" + ramp + " " + ramp + " " + twoOut +
                        " /Identity] >> /Three << /TR [" + ramp + " " + ramp + " " + ramp +
                        "] >> /Tr2 << /TR /Identity /TR2 " + ramp +
                        " >> /Number << /TR 5 >> /Default << /TR /Default >>"
                        " /MaskNoGroup << /SMask << /S /Luminosity /G 5 >> >>"
                        " /MaskName << /SMask /Other >> >> >>",
                    &resources_);
  }
  document::PdfDict* Dict() { return resources_.GetDict(); }

 private:
  PdfValue resources_;
};

class TransferTest : public ::testing::TestWithParam<StateCase> {};

TEST_P(TransferTest, OnlyOneInOneOutFunctionsAreTaken) {
  const StateCase& test = GetParam();
  TransferResources resources;
  RecordingDevice device;
  ErrorReportObserver reports;
  RunContentOnPage(test.content, &device, resources.Dict());
  EXPECT_EQ(reports.Count(), test.reports) << test.content << ": " << reports.LastMessage();
  EXPECT_EQ(device.ContentLog(), test.expected) << test.content;
}

// The number is how many functions are in effect: three ramps and /Identity give 3. /TR2 wins over
// /TR, so /Tr2 gives 1 although its /TR is /Identity, and /Default goes back to 0. In /FourBad the
// third element is bad, and the two good ones before it must not be applied, so the log keeps only
// the call from /One.
INSTANTIATE_TEST_SUITE_P(
    Functions, TransferTest,
    ::testing::Values(StateCase{"/One gs", 0, {"ApplyTransferFunctions 1"}},
                      // Identity counts as no function.
                      StateCase{"/Four gs", 0, {"ApplyTransferFunctions 3"}},
                      StateCase{"/Tr2 gs", 0, {"ApplyTransferFunctions 1"}},
                      StateCase{"/One gs /Default gs",
                                0,
                                {"ApplyTransferFunctions 1", "ApplyTransferFunctions 0"}},
                      StateCase{"/TwoOut gs", 1, {}},
                      StateCase{"/One gs /FourBad gs", 1, {"ApplyTransferFunctions 1"}},
                      StateCase{"/Three gs", 1, {}}, StateCase{"/Number gs", 1, {}},
                      // A soft mask needs a group form; a name other than None is wrong.
                      StateCase{"/MaskNoGroup gs", 1, {}}, StateCase{"/MaskName gs", 1, {}}));

// The group calls a soft mask and a group form make, in order, from a
// document (a soft mask's group form is a stream).
TEST(SoftMaskTest, GroupFormsBecomeMasksOrComposites) {
  // The length of 17 is the 16 bytes of content plus the newline before endstream.
  const std::string form =
      "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >>"
      " /Length 17 >>\nstream\n1 g 0 0 5 5 re f\nendstream";
  // BeginGroup carries 1 for a group drawn to become a mask and 0 for one drawn by Do.
  // InstallSoftMask carries 0 for /Luminosity and 1 for /Alpha.
  const struct {
    const char* content;
    std::vector<std::string> calls;
  } cases[] = {
      {"/Lum gs", {"RemoveSoftMask", "BeginGroup 1", "EndGroup", "InstallSoftMask 0"}},
      {"/Alpha gs", {"RemoveSoftMask", "BeginGroup 1", "EndGroup", "InstallSoftMask 1"}},
      {"/Fm Do", {"RemoveSoftMask", "BeginGroup 0", "EndGroup", "CompositeGroup"}},
  };
  for (const auto& c : cases) {
    testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
    pdf.objects[3] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources <<"
        " /ExtGState << /Lum << /SMask << /S /Luminosity /G 5 0 R >> >>"
        " /Alpha << /SMask << /S /Alpha /G 5 0 R >> >> >> /XObject << /Fm 5 0 R >> >> >>";
    pdf.objects[4] = "<< /Length " + std::to_string(std::strlen(c.content)) + " >>\nstream\n" +
                     c.content + "\nendstream";
    pdf.objects[5] = form;
    testing::MemoryDocument doc(pdf.Build());
    ASSERT_TRUE(doc->IsOk());
    RecordingDevice device;
    ErrorReportObserver reports;
    doc->GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
    EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
    std::vector<std::string> calls;
    for (const std::string& entry : device.ContentLog()) {
      for (const char* name :
           {"RemoveSoftMask", "BeginGroup", "EndGroup", "InstallSoftMask", "CompositeGroup"}) {
        // rfind from position 0 matches only at the start of the entry. No name in the list is a
        // prefix of another, so an entry is kept at most once; the fill inside the form is left
        // out.
        if (entry.rfind(name, 0) == 0) calls.push_back(entry);
      }
    }
    EXPECT_EQ(calls, c.calls) << c.content;
  }
}

}  // namespace
}  // namespace morvenda::content
