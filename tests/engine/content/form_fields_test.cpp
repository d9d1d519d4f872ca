// Tests of the composed appearance streams of form-field widgets: the text
// each kind of field writes, its sizes and positions, borders and colours.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/annotations.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using document::PdfValue;
using testing::MemoryDocument;
using testing::TestPdf;

// Standard-font widths come with the engine settings.
class SettingsEnvironment : public ::testing::Environment {
 public:
  // An environment is set up once before the first test and torn down after the last, so all tests
  // here share one settings object. The global pointer owns it, hence the delete and the reset to
  // null.
  void SetUp() override { document::ActiveEngineSettings = new document::EngineSettings(""); }
  void TearDown() override {
    delete document::ActiveEngineSettings;
    document::ActiveEngineSettings = nullptr;
  }
};
::testing::Environment* const kSettings =
    ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// A page whose one annotation is the widget (object 11, a field of its own)
// of a form that asks for new appearances; the form's fonts hold Helvetica
// as /Helv.
MemoryDocument FormPage(const std::string& widgetEntries, const std::string& formExtra = "") {
  // Each call builds a complete one-page PDF in memory. The caller's entries go straight into the
  // dictionaries, so they must be valid PDF syntax.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>";
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [11 0 R] >>";
  // NeedAppearances asks for appearances to be composed, and DR is where the /Helv named in a
  // field's DA is looked up.
  pdf.objects[10] =
      "<< /Fields [11 0 R] /NeedAppearances true /DR << /Font << /Helv 12 0 R >> >> " + formExtra +
      " >>";
  // The same object stands in the page's Annots and in the form's Fields, which makes it both the
  // drawn annotation and the field holding the value.
  pdf.objects[11] = "<< /Type /Annot /Subtype /Widget " + widgetEntries + " >>";
  // There is no Widths array, so text can only be measured with the built-in Helvetica widths, for
  // which the settings must be active.
  pdf.objects[12] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  return MemoryDocument(pdf.Build());
}

// The appearance text composed for the page's widget ("" when none).
std::string Composed(const MemoryDocument& doc, int* reports = nullptr) {
  // The ASSERT macros need a function returning void; this one returns a string, so it records the
  // failure and then leaves by hand.
  EXPECT_TRUE(doc->IsOk());
  if (!doc->IsOk()) return "";
  PdfValue annots;
  doc->GetPage(1)->Annotations().Resolve(doc->Xref(), &annots);
  AnnotationList list(doc->Xref(), doc->Catalog(), annots);
  // The observer is created after the document and the list, so the count covers only the
  // composing step and not the reading of the file.
  ErrorReportObserver observer;
  list.ComposeFormAppearances(list.Form());
  if (reports != nullptr) *reports = observer.Count();
  // An empty result also stands for a list that does not hold exactly one annotation. The report
  // count is stored before this, so it is valid even when no text was composed.
  if (list.Count() != 1 || list.At(0)->AppearanceText() == nullptr) return "";
  const document::ByteString* text = list.At(0)->AppearanceText();
  // The list, and the annotation with it, goes away on return, so the text is copied out, by
  // length rather than up to a zero byte.
  return std::string(text->Data(), text->Length());
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct ComposeCase {
  const char* label;
  std::string widget;
  std::vector<std::string> parts;   // expected in the appearance text, in order
  std::vector<std::string> absent;  // not in it
};

// GoogleTest finds this overload through the namespace of ComposeCase and prints the label,
// instead of a dump of the struct's bytes, when a case fails.
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.label; }

class FieldAppearanceTest : public ::testing::TestWithParam<ComposeCase> {};

// The expected positions follow from the field's rectangle. Right-aligned "Hello" is 22.78 wide at
// size 10, so it starts at 100 - 22.78 - 2 = 75.22. The baseline of a single line is half the
// height less 0.4 of the size: 10 - 4 = 6 at size 10, and 10 - 7.6 = 2.4 at size 19. In the
// centred comb five cells are 20 wide and three stay empty, so "a" starts at 2 + 1.5 * 20 = 32 and
// "b" one cell further on.
TEST_P(FieldAppearanceTest, WritesTheField) {
  const ComposeCase& c = GetParam();
  const std::string text = Composed(FormPage(c.widget));
  // The search resumes behind the last match, so one stretch of text cannot satisfy two parts. A
  // missing part leaves the position alone, and the later parts are still looked for.
  size_t from = 0;
  for (const std::string& part : c.parts) {
    const size_t at = text.find(part, from);
    EXPECT_NE(at, std::string::npos) << "'" << part << "' missing (in order) from:\n" << text;
    if (at != std::string::npos) from = at + part.size();
  }
  // Unlike the parts, these are searched for in the whole text, from its beginning.
  for (const std::string& part : c.absent) {
    EXPECT_FALSE(Has(text, part)) << "'" << part << "' in:\n" << text;
  }
}

// Helvetica widths: H 722, e 556, l 222, o 556, space 278, so "Hello Hello"
// is 4.834 wide at size 1 and fits 96 points at floor(19.86) = 19.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldAppearanceTest,
    ::testing::Values(
        ComposeCase{"single line auto size",
                    "/FT /Tx /Rect [0 0 100 20] /Border [0 0 0] /DA (/Helv 0 Tf 0 g) "
                    "/V (Hello Hello)",
                    {"/Tx BMC\nq\nBT\n", "/Helv 19 Tf 0 g 2 2.4 Td\n", "(Hello Hello) Tj\n",
                     "ET\nQ\nEMC\n"},
                    {}},
        ComposeCase{"right aligned, inherited DA from the form",
                    "/FT /Tx /Rect [0 0 100 20] /Border [0 0 0] /Q 2 /DA (/Helv 10 Tf 0 g) "
                    "/V (Hello)",
                    {"/Helv 10 Tf 0 g 75.22 6 Td\n", "(Hello) Tj"},
                    {}},
        ComposeCase{"text matrix operands move",
                    "/FT /Tx /Rect [0 0 100 20] /Border [0 0 0] "
                    "/DA (0 g /Helv 10 Tf 1 0 0 1 7 7 Tm) /V (Hello)",
                    {"0 g /Helv 10 Tf 1 0 0 1 2 6 Tm \n(Hello) Tj"},
                    {"Td"}},
        ComposeCase{"multiline auto size",
                    "/FT /Tx /Ff 4096 /Rect [0 0 100 50] /Border [0 0 0] /DA (/Helv 0 Tf 0 g) "
                    "/V (a\\nb\\r\\nc)",
                    {"/Helv 15 Tf 0 g 0 50 Td\n", "2 -15 Td\n(a) Tj\n", "0 -15 Td\n(b) Tj\n",
                     "0 -15 Td\n(c) Tj\n"},
                    {}},
        ComposeCase{"multiline wraps at a space",
                    "/FT /Tx /Ff 4096 /Rect [0 0 40 100] /Border [0 0 0] /DA (/Helv 10 Tf 0 g) "
                    "/V (Hello Hello)",
                    {"2 -10 Td\n(Hello) Tj\n", "0 -10 Td\n(Hello) Tj\n"},
                    {"(Hello Hello)"}},
        ComposeCase{"centred comb",
                    "/FT /Tx /Ff 16777216 /MaxLen 5 /Q 1 /Rect [0 0 100 20] /Border [0 0 0] "
                    "/DA (/Helv 10 Tf 0 g) /V (ab)",
                    {"/Helv 10 Tf 0 g 32 6 Td\n(a) Tj\n20 0 Td\n(b) Tj\n"},
                    {}},
        ComposeCase{"escapes in every layout",
                    "/FT /Tx /Ff 16777216 /MaxLen 5 /Rect [0 0 100 20] /Border [0 0 0] "
                    "/DA (/Helv 10 Tf 0 g) /V (\\(\\\\\\351)",
                    {"(\\() Tj", "(\\\\) Tj", "(\\351) Tj"},
                    {}},
        ComposeCase{"escapes in a single line",
                    "/FT /Tx /Rect [0 0 100 20] /DA (/Helv 10 Tf 0 g) /V (a\\(b\\)c\\\\\\351)",
                    {"(a\\(b\\)c\\\\\\351) Tj"},
                    {}},
        ComposeCase{
            "beveled border",
            "/FT /Tx /Rect [0 0 50 20] /BS << /S /B /W 2 >> /MK << /BC [0 0 1] >>",
            {"0.5 0.5 1 rg\n0 0 m 0 20 l 50 20 l 48 18 l 2 18 l 2 2 l f\n",
             "0 0 0.5 rg\n0 0 m 50 0 l 50 20 l 48 18 l 48 2 l 2 2 l f\n", "2 2 46 16 re W n\n"},
            {}},
        ComposeCase{"CMYK colour turns the adjustment round",
                    "/FT /Tx /Rect [0 0 50 20] /BS << /S /B /W 2 >> /MK << /BC [0 0 0 1] >>",
                    {"0 0 0 0.5 k\n", "0.5 0.5 0.5 1 k\n"},
                    {}},
        ComposeCase{
            "background and solid border",
            "/FT /Tx /Rect [0 0 50 20] /Border [0 0 2] /MK << /BG [1] /BC [1 0 0] >>",
            {"1 g\n0 0 50 20 re f\n", "2 w\n1 0 0 RG\n1 1 48 18 re S\n", "2 2 46 16 re W n\n"},
            {}},
        ComposeCase{"check box off draws no text",
                    "/FT /Btn /V /Off /AS /Off /Rect [0 0 20 20] /MK << /BG [1] /BC [0] >> "
                    "/DA (/ZaDb 0 Tf 0 g)",
                    {"1 g\n0 0 20 20 re f\n", "0 G\n"},
                    {"BT"}},
        ComposeCase{"check box on writes the check mark",
                    "/FT /Btn /V /Yes /AS /Yes /Rect [0 0 20 20] /DA (/Helv 0 Tf 0 g)",
                    {"/ZaDb 18 Tf 0 g", "(4) Tj"},
                    {"/Helv"}},
        ComposeCase{"selected radio without caption gets a dot",
                    "/FT /Btn /Ff 32768 /V /A /AS /A /Rect [0 0 20 20] /Border [0 0 1] "
                    "/MK << /BC [0 0 1] >>",
                    {"1 w\n0 0 1 RG\n19.5 10 m\n", "s\n", "0 0 1 rg\n14 10 m\n", "f\n"},
                    {"re S"}},
        ComposeCase{"list box marks its selection",
                    "/FT /Ch /Rect [0 0 100 40] /Border [0 0 0] /DA (/Helv 10 Tf 0 g) "
                    "/Opt [(one) [(2) (two)] 5] /V (two)",
                    {"(one) Tj", "0.6 0.75 0.85 rg\n0 16 100 11 re f\n", "1 g\n(two) Tj", "() Tj"},
                    {}},
        ComposeCase{"combo box shows its value",
                    "/FT /Ch /Ff 131072 /Rect [0 0 100 20] /DA (/Helv 10 Tf 0 g) /V (pick)",
                    {"/Tx BMC", "(pick) Tj"},
                    {}}));

// The parameterised cases run under the prefix Cases/, so these plain tests can use the same suite
// name.
TEST(FieldAppearanceTest, SizeShrinksToOneAndNoFurther) {
  std::string many;
  // The doubled backslash puts the PDF escape \n into the string, giving 60 lines. Even at size 1
  // they need more than the 20 points of height, so the automatic size ends at its lower limit.
  for (int i = 0; i < 60; ++i) many += "x\\n";
  const std::string text = Composed(FormPage(
      "/FT /Tx /Ff 4096 /Rect [0 0 100 20] /Border [0 0 0] /DA (/Helv 0 Tf) /V (" + many + ")"));
  EXPECT_TRUE(Has(text, "/Helv 1 Tf 0 20 Td\n")) << text;
}

TEST(FieldAppearanceTest, UnknownFontOrTypeIsReported) {
  int reports = 0;
  std::string text =
      Composed(FormPage("/FT /Tx /Rect [0 0 100 20] /DA (/Nope 10 Tf 0 g) /V (abc)"), &reports);
  // Composed makes a new observer for each call, so every count below belongs to the call just
  // before it.
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(Has(text, "(abc) Tj")) << text;  // measured without a font, still written
  Composed(FormPage("/FT /Zz /Rect [0 0 100 20]"), &reports);
  EXPECT_EQ(reports, 1);
  // A signature field is a known type for which nothing is composed: it gives no text and, unlike
  // /Zz, no report.
  EXPECT_EQ(Composed(FormPage("/FT /Sig /Rect [0 0 100 20]"), &reports), "");
  EXPECT_EQ(reports, 0);
}

TEST(FieldAppearanceTest, InheritedValuesAndTheParentField) {
  // The widget is a kid without a Parent entry: the walk's parent is its field.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R /AcroForm 10 0 R >>";
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [11 0 R] >>";
  // The form supplies the DA that neither the field nor the widget has. It has no DR, so nothing
  // here defines /Helv, and the test looks only for the shown text.
  pdf.objects[10] = "<< /Fields [13 0 R] /NeedAppearances true /DA (/Helv 10 Tf 0 g) >>";
  // FT and V are absent here and must come from object 13, which is reached from the form's Fields
  // and leads down to this widget through Kids.
  pdf.objects[11] = "<< /Subtype /Widget /Rect [0 0 100 20] /Border [0 0 0] >>";
  pdf.objects[13] = "<< /FT /Tx /V (kid) /Kids [11 0 R] >>";
  MemoryDocument doc(pdf.Build());
  EXPECT_TRUE(Has(Composed(doc), "(kid) Tj"));
}

TEST(FieldAppearanceTest, ComposedAppearanceIsDrawnOnThePage) {
  MemoryDocument doc = FormPage(
      "/FT /Tx /Rect [100 100 200 120] /Border [0 0 0] /MK << /BG [1 0 0] >> "
      "/DA (/Helv 10 Tf 0 g) /V (Hi)");
  testing::RecordingDevice device;
  ErrorReportObserver reports;
  // Nothing here calls ComposeFormAppearances; drawing the page must itself lead to the composed
  // text. At 72 dots per inch one point is one device unit.
  doc->GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
  const std::vector<std::string> fills = device.Matching("FillPath");
  // This must be an ASSERT, because the next line indexes the first element.
  ASSERT_EQ(fills.size(), 1u);
  // The appearance is drawn in its own space, from 0 0 to the width 200 - 100 = 100 and the height
  // 120 - 100 = 20. The matrix change checked next moves it to the rectangle's corner at 100 100.
  EXPECT_EQ(fills[0], "FillPath m 0 0 l 100 0 l 100 20 l 0 20 l 0 0 h");
  EXPECT_EQ(device.Matching("ApplyMatrixChange 1 0 0 1 100 100").size(), 1u);
  EXPECT_EQ(device.Matching("BeginShowOperator").size(), 1u);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

}  // namespace
}  // namespace morvenda::content
