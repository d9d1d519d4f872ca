// The text operators on the recording device: what each operator tells the
// device, and where every glyph lands.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content/content_interpreter.h"
#include "engine/content/graphics_state.h"
#include "engine/content/pdf_font.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::testing {
namespace {

using content::GraphicsState;

// Logs the text calls with the numbers they carry.
class TextDevice : public RecordingDevice {
 public:
  // Returned by BeginType3Glyph. True stands for a device that already has the glyph: the
  // interpreter then skips the glyph procedure and the closing EndType3Glyph.
  bool type3Cached = false;
  // Kept as plain doubles so that a test can compare positions within a tolerance, which the
  // formatted numbers in the log do not allow.
  std::vector<std::pair<double, double>> glyphOrigins;  // x, y of every DrawGlyph

  // Calls not overridden here, such as CloseTextObject or BeginShowOperator, get into the log
  // through RecordingDevice.
  void ApplyFont(GraphicsState* s) override { log.push_back("ApplyFont " + Number(s->fontSize)); }
  void ApplyTextMatrix(GraphicsState* s) override {
    log.push_back("ApplyTextMatrix " + Matrix(s->textMatrix));
  }
  // The first pair is the current point after the text matrix, the second the line start before
  // it. After 2 0 0 3 100 200 Tm, 1 1 Td gives 2 x 1 + 100 = 102 and 3 x 1 + 200 = 203, with a
  // line start of 1 1.
  void ApplyTextPosition(GraphicsState* s) override {
    log.push_back("ApplyTextPosition " + Number(s->currentX) + " " + Number(s->currentY) +
                  " line " + Number(s->lineStartX) + " " + Number(s->lineStartY));
  }
  void ApplyCharSpacing(GraphicsState* s) override {
    log.push_back("ApplyCharSpacing " + Number(s->charSpacing));
  }
  void ApplyWordSpacing(GraphicsState* s) override {
    log.push_back("ApplyWordSpacing " + Number(s->wordSpacing));
  }
  void ApplyHorizontalScaling(GraphicsState* s) override {
    log.push_back("ApplyHorizontalScaling " + Number(s->horizontalScaling));
  }
  void ApplyTextRise(GraphicsState* s) override {
    log.push_back("ApplyTextRise " + Number(s->rise));
  }
  void ApplyTextRenderMode(GraphicsState* s) override {
    log.push_back("ApplyTextRenderMode " + std::to_string(s->renderMode));
  }
  void BeginCodeString(GraphicsState*, const document::ByteString* codes) override {
    log.push_back("BeginCodeString " + std::to_string(codes->Length()));
  }
  void EndCodeString(GraphicsState*) override { log.push_back("EndCodeString"); }
  // The entry holds the origin, the advance after "d", the origin offset after "o", the code with
  // its byte count, and the render mode as the state has it at that moment.
  void DrawGlyph(GraphicsState* s, double x, double y, double dx, double dy, double ox, double oy,
                 uint32_t code, int bytes, const uint32_t*, int unicodeCount) override {
    glyphOrigins.push_back({x, y});
    log.push_back("DrawGlyph " + Number(x) + " " + Number(y) + " d " + Number(dx) + " " +
                  Number(dy) + " o " + Number(ox) + " " + Number(oy) + " code " +
                  std::to_string(code) + "/" + std::to_string(bytes) + " u " +
                  std::to_string(unicodeCount) + " mode " + std::to_string(s->renderMode));
  }
  void DrawCodeString(GraphicsState* s, const document::ByteString* codes) override {
    log.push_back("DrawCodeString " + std::to_string(codes->Length()) + " at " +
                  Number(s->currentX) + " " + Number(s->currentY));
  }
  bool BeginType3Glyph(GraphicsState*, double x, double y, double dx, double dy, uint32_t code,
                       const uint32_t*, int) override {
    log.push_back("BeginType3Glyph " + Number(x) + " " + Number(y) + " d " + Number(dx) + " " +
                  Number(dy) + " code " + std::to_string(code));
    return type3Cached;
  }
  void EndType3Glyph(GraphicsState*) override { log.push_back("EndType3Glyph"); }
};

// A font of fixed advances: one- or two-byte codes, horizontal or vertical.
class FakeFont : public content::PdfFont {
 public:
  FakeFont(int codeBytes, int writingMode)
      : PdfFont("F0", 1, 0, nullptr), codeBytes_(codeBytes), writingMode_(writingMode) {
    ok = true;
  }
  int GetWritingMode() const override { return writingMode_; }
  // Advances and offsets are in units of the font size, so 0.5 at size 10 moves 5. Two bytes are
  // joined high byte first: 00 41 gives 65. The return value is the number of bytes used, by which
  // the interpreter steps through the string.
  int DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code, uint32_t* unicode, int,
                     int* unicodeCount, double* dx, double* dy, double* vx, double* vy) override {
    // Claims its full length even when fewer bytes are left, as a
    // two-byte map does at the odd end of a string.
    *code = codeBytes_ == 2 && bytesLeft >= 2 ? (bytes[0] << 8 | bytes[1]) : bytes[0];
    unicode[0] = *code;
    *unicodeCount = 1;
    if (writingMode_ == 1) {
      *dx = 0;
      *dy = -1.0;
      *vx = 0.5;
      *vy = 0.88;
    } else {
      *dx = 0.5;
      *dy = 0;
      *vx = *vy = 0;
    }
    return codeBytes_;
  }

 private:
  int codeBytes_;
  int writingMode_;
};

// Runs content on a 612 x 792 page at 72 dpi (device y downward) with the
// given font already set; the log holds only what the content caused.
std::vector<std::string> RunWithFont(const std::string& text, content::PdfFont* font,
                                     TextDevice* device, double fontSize = 10) {
  document::PageBox box{0, 0, 612, 792};
  // There is no xref table and no resource dictionary to find a font in, so the font is put into
  // the state by hand. The device has not been told of it at that point, which is why ApplyFont
  // turns up in the log at the first string shown.
  content::ContentInterpreter interpreter(nullptr, device, 1, nullptr, 72, 72, box, nullptr, 0,
                                          nullptr, nullptr);
  // The state gets a bare pointer to a font that the tests keep on their stack. The interpreter is
  // local to this function, so it is gone before the font is.
  interpreter.State()->font = font;
  interpreter.State()->fontSize = fontSize;
  // Has to come between the constructor and Run. It also drops the log of an earlier run when a
  // test uses one device twice.
  device->log.clear();
  document::PdfValue stream;
  MakeContentStream(text, &stream);
  interpreter.Run(stream, false);
  return device->log;
}

// Keeps the entries that begin with the prefix, in log order. A short prefix can take in several
// calls: "Begin" gives both BeginShowOperator and BeginCodeString.
std::vector<std::string> Only(const std::vector<std::string>& log, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& entry : log) {
    if (entry.compare(0, prefix.size(), prefix) == 0) out.push_back(entry);
  }
  return out;
}

struct StateCase {
  const char* label;
  const char* content;
  std::vector<std::string> expected;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.label; }

class TextStateTest : public ::testing::TestWithParam<StateCase> {};

// The whole log is compared, so a call that should not happen fails the case too.
TEST_P(TextStateTest, OperatorsTellTheDevice) {
  TextDevice device;
  FakeFont font(1, 0);
  EXPECT_EQ(RunWithFont(GetParam().content, &font, &device), GetParam().expected);
}

// TL stores the leading and makes no device call, so 4 TL leaves no entry in Spacing. Tz is a
// percentage: 50 becomes 0.5. Td adds to the line start, so 10 20 and then 5 5 end at 15 25. TD
// also sets the leading to minus its y operand: after 5 -10 TD the leading is 10, and T* goes from
// -10 to -20.
INSTANTIATE_TEST_SUITE_P(
    Operators, TextStateTest,
    ::testing::Values(
        StateCase{
            "BeginEnd",
            "BT ET",
            {"ApplyTextMatrix 1 0 0 1 0 0", "ApplyTextPosition 0 0 line 0 0", "CloseTextObject"}},
        StateCase{"Spacing",
                  "2 Tc 3 Tw 50 Tz 4 TL 5 Ts 7 Tr",
                  {"ApplyCharSpacing 2", "ApplyWordSpacing 3", "ApplyHorizontalScaling 0.5",
                   "ApplyTextRise 5", "ApplyTextRenderMode 7"}},
        StateCase{"MoveTextPosition",
                  "BT 10 20 Td 5 5 Td ET",
                  {"ApplyTextMatrix 1 0 0 1 0 0", "ApplyTextPosition 0 0 line 0 0",
                   "ApplyTextPosition 10 20 line 10 20", "ApplyTextPosition 15 25 line 15 25",
                   "CloseTextObject"}},
        StateCase{"LeadingAndNextLine",
                  "BT 20 TL T* ET",
                  {"ApplyTextMatrix 1 0 0 1 0 0", "ApplyTextPosition 0 0 line 0 0",
                   "ApplyTextPosition 0 -20 line 0 -20", "CloseTextObject"}},
        StateCase{"SetLeadingByMove",
                  "BT 5 -10 TD T* ET",
                  {"ApplyTextMatrix 1 0 0 1 0 0", "ApplyTextPosition 0 0 line 0 0",
                   "ApplyTextPosition 5 -10 line 5 -10", "ApplyTextPosition 5 -20 line 5 -20",
                   "CloseTextObject"}},
        StateCase{"TextMatrixScalesTheLineStart",
                  "BT 2 0 0 3 100 200 Tm 1 1 Td ET",
                  {"ApplyTextMatrix 1 0 0 1 0 0", "ApplyTextPosition 0 0 line 0 0",
                   "ApplyTextMatrix 2 0 0 3 100 200", "ApplyTextPosition 100 200 line 0 0",
                   "ApplyTextPosition 102 203 line 1 1", "CloseTextObject"}},
        StateCase{"UnknownFontChangesNothing", "/Nope 12 Tf", {}}));

TEST(TextShowTest, GlyphPositionsFollowSpacingScalingAndRise) {
  // Advances 0.5 at size 10: (5 + Tc [+ Tw for a space]) x Tz; y carries the rise.
  TextDevice device;
  FakeFont font(1, 0);
  // The advance is (5 + 1) x 0.5 = 3 for A and (5 + 1 + 2) x 0.5 = 4 for the space, so B starts at
  // 100 + 3 + 4 = 107. The rise of 3 lifts 200 to 203.
  auto log = RunWithFont("BT 1 Tc 2 Tw 50 Tz 3 Ts 1 0 0 1 100 200 Tm (A B) Tj ET", &font, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"), (std::vector<std::string>{
                                        "DrawGlyph 100 203 d 3 0 o 0 0 code 65/1 u 1 mode 0",
                                        "DrawGlyph 103 203 d 4 0 o 0 0 code 32/1 u 1 mode 0",
                                        "DrawGlyph 107 203 d 3 0 o 0 0 code 66/1 u 1 mode 0",
                                    }));
  // The calls around a string come in this order.
  EXPECT_EQ(Only(log, "Begin"),
            (std::vector<std::string>{"BeginShowOperator", "BeginCodeString 3"}));
  auto font1 = Only(log, "ApplyFont");
  EXPECT_EQ(font1, std::vector<std::string>{"ApplyFont 10"});
}

TEST(TextShowTest, RotatedTextMatrixTurnsAdvanceAndRise) {
  TextDevice device;
  FakeFont font(1, 0);
  // The matrix takes (x, y) to (50 - y, 60 + x). The rise of 2 therefore shows as x = 48, and the
  // advance of 5 runs along y, from 60 to 65.
  auto log = RunWithFont("BT 2 Ts 0 1 -1 0 50 60 Tm (AB) Tj ET", &font, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"), (std::vector<std::string>{
                                        "DrawGlyph 48 60 d 0 5 o 0 0 code 65/1 u 1 mode 0",
                                        "DrawGlyph 48 65 d 0 5 o 0 0 code 66/1 u 1 mode 0",
                                    }));
}

struct ArrayCase {
  const char* label;
  const char* content;
  double fontSize;
  // Expected starts of the DrawGlyph entries. The space at the end closes the last number, so that
  // 0 does not match 0.5.
  std::vector<std::string> glyphs;
};

void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.label; }

class ShowArrayTest : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(ShowArrayTest, NumbersMoveByThousandthsOfTheSize) {
  TextDevice device;
  FakeFont font(1, 0);
  auto log = RunWithFont(GetParam().content, &font, &device, GetParam().fontSize);
  std::vector<std::string> glyphs;
  for (const std::string& entry : Only(log, "DrawGlyph")) glyphs.push_back(entry.substr(0, 20));
  // Not fatal, so the loop below has to stop at the shorter of the two lists.
  EXPECT_EQ(Only(log, "DrawGlyph").size(), GetParam().glyphs.size());
  for (size_t i = 0; i < glyphs.size() && i < GetParam().glyphs.size(); ++i) {
    EXPECT_EQ(Only(log, "DrawGlyph")[i].rfind(GetParam().glyphs[i], 0), 0u)
        << Only(log, "DrawGlyph")[i];
  }
  // The device gets the raw number from the array, not the distance worked out from it. The whole
  // TJ is one show operator, however many strings it holds.
  EXPECT_EQ(Only(log, "ApplyTextShift"), std::vector<std::string>{"ApplyTextShift 1000"});
  EXPECT_EQ(Only(log, "BeginShowOperator").size(), 1u);
  EXPECT_EQ(Only(log, "EndShowOperator").size(), 1u);
}

// At size 12 the number 1000 moves back 12. Plain: 0 + 6 - 12 = -6. HalfScaled: 0 + 3 - 12 = -9.
// NegativeSize: 0 - 6 - 12 = -18, so the adjustment goes by the magnitude of the size.
INSTANTIATE_TEST_SUITE_P(
    Adjustments, ShowArrayTest,
    ::testing::Values(
        // A advances 6, the number moves back 12.
        ArrayCase{"Plain",
                  "BT [(A) 1000 (B)] TJ ET",
                  12,
                  {"DrawGlyph 0 0 d 6 0 ", "DrawGlyph -6 0 d 6 0 "}},
        // Scaling halves the advance but not the adjustment.
        ArrayCase{"HalfScaled",
                  "BT 50 Tz [(A) 1000 (B)] TJ ET",
                  12,
                  {"DrawGlyph 0 0 d 3 0 ", "DrawGlyph -9 0 d 3 0 "}},
        // A negative size runs the advances backwards; the adjustment is the same.
        ArrayCase{"NegativeSize",
                  "BT [(A) 1000 (B)] TJ ET",
                  -12,
                  {"DrawGlyph 0 0 d -6 0 ", "DrawGlyph -18 0 d -6 0 "}},
        // Something else in the array is reported and passed over.
        ArrayCase{"OtherElement",
                  "BT [(A) /X 1000 (B)] TJ ET",
                  12,
                  {"DrawGlyph 0 0 d 6 0 ", "DrawGlyph -6 0 d 6 0 "}}));

TEST(TextShowTest, NextLineOperatorsMoveThenShow) {
  TextDevice device;
  FakeFont font(1, 0);
  // Leading 14 takes the line to -14 and then to -28, each time starting again at x = 0 whatever
  // the last string advanced. The double quote operator sets word and character spacing from its
  // first two operands before it moves and shows, so B already advances 5 + 1 = 6. ApplyFont is
  // sent once, at the first string.
  auto log = RunWithFont("BT 14 TL (A) ' 3 1 (B) \" ET", &font, &device);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "ApplyTextMatrix 1 0 0 1 0 0",
                     "ApplyTextPosition 0 0 line 0 0",
                     "ApplyTextPosition 0 -14 line 0 -14",
                     "ApplyFont 10",
                     "BeginShowOperator",
                     "BeginCodeString 1",
                     "DrawGlyph 0 -14 d 5 0 o 0 0 code 65/1 u 1 mode 0",
                     "EndCodeString",
                     "EndShowOperator",
                     "ApplyWordSpacing 3",
                     "ApplyCharSpacing 1",
                     "ApplyTextPosition 0 -28 line 0 -28",
                     "BeginShowOperator",
                     "BeginCodeString 1",
                     "DrawGlyph 0 -28 d 6 0 o 0 0 code 66/1 u 1 mode 0",
                     "EndCodeString",
                     "EndShowOperator",
                     "CloseTextObject",
                 }));
}

TEST(TextShowTest, WordSpacingOnlyForOneByteSpace) {
  TextDevice device;
  FakeFont twoByte(2, 0);
  // The bytes 00 20 also make code 32, but as a two-byte code, so the 4 is not added and the
  // advance stays 5. The one-byte space below gets 5 + 4 = 9.
  auto log = RunWithFont("BT 4 Tw <00200041> Tj ET", &twoByte, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"),
            (std::vector<std::string>{"DrawGlyph 0 0 d 5 0 o 0 0 code 32/2 u 1 mode 0",
                                      "DrawGlyph 5 0 d 5 0 o 0 0 code 65/2 u 1 mode 0"}));
  FakeFont oneByte(1, 0);
  log = RunWithFont("BT 4 Tw ( A) Tj ET", &oneByte, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"),
            (std::vector<std::string>{"DrawGlyph 0 0 d 9 0 o 0 0 code 32/1 u 1 mode 0",
                                      "DrawGlyph 9 0 d 5 0 o 0 0 code 65/1 u 1 mode 0"}));
}

TEST(TextShowTest, ACodeCutOffAtTheEndIsNotShown) {
  TextDevice device;
  FakeFont twoByte(2, 0);
  // The bytes 00 41 give code 65. The last byte, 42, stands alone while the font claims two, so
  // the string ends there; stepping on by two would pass its end.
  auto log = RunWithFont("BT <004142> Tj ET", &twoByte, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"),
            std::vector<std::string>{"DrawGlyph 0 0 d 5 0 o 0 0 code 65/2 u 1 mode 0"});
}

TEST(TextShowTest, VerticalFontsAdvanceDownWithoutScaling) {
  // dy -1 at size 10 plus Tc 1 and Tw 2 for the space; no horizontal scaling.
  // The origin offset is (0.5, 0.88) x 10; TJ numbers move along y.
  TextDevice device;
  FakeFont font(1, 1);
  // The space moves -10 + 1 + 2 = -7 and A moves -10 + 1 = -9, so spacing shortens the downward
  // step. From 700 that gives 693 and then 684, and 500 thousandths at size 10 take off 5 more: B
  // is at 679.
  auto log = RunWithFont("BT 1 Tc 2 Tw 50 Tz 100 700 Td [( A) 500 (B)] TJ ET", &font, &device);
  EXPECT_EQ(Only(log, "DrawGlyph"), (std::vector<std::string>{
                                        "DrawGlyph 100 700 d 0 -7 o 5 8.8 code 32/1 u 1 mode 0",
                                        "DrawGlyph 100 693 d 0 -9 o 5 8.8 code 65/1 u 1 mode 0",
                                        "DrawGlyph 100 679 d 0 -9 o 5 8.8 code 66/1 u 1 mode 0",
                                    }));
}

TEST(TextShowTest, WholeStringsMoveByTheirSummedAdvance) {
  // N = 3 codes, S = 1 space: x = (Tw S + Tc N + fs sum dx) h = (2 + 3 + 15) x 0.5.
  TextDevice device;
  // The device now takes a string in one call. The interpreter still has to decode the codes to
  // sum their advances, as the second string at x = 10 shows.
  device.glyphCalls = false;
  FakeFont font(1, 0);
  auto log = RunWithFont("BT 1 Tc 2 Tw 50 Tz (A B) Tj (C) Tj ET", &font, &device);
  EXPECT_EQ(Only(log, "DrawCodeString"),
            (std::vector<std::string>{"DrawCodeString 3 at 0 0", "DrawCodeString 1 at 10 0"}));
  EXPECT_TRUE(Only(log, "BeginCodeString").empty());
  EXPECT_TRUE(Only(log, "DrawGlyph").empty());
}

TEST(TextShowTest, EveryRenderModeReachesTheDevice) {
  // The device draws, strokes or collects clip outlines by the mode it reads
  // from the state; the interpreter hands every glyph over and closes the
  // text object so that a collected clip is applied.
  for (int mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(mode);
    TextDevice device;
    FakeFont font(1, 0);
    auto log = RunWithFont("BT " + std::to_string(mode) + " Tr (A) Tj ET", &font, &device);
    // Fatal, because the next line indexes the first entry.
    ASSERT_EQ(Only(log, "DrawGlyph").size(), 1u);
    EXPECT_NE(Only(log, "DrawGlyph")[0].find("mode " + std::to_string(mode)), std::string::npos);
    EXPECT_EQ(log.back(), "CloseTextObject");
  }
}

TEST(TextShowTest, ShowingWithoutAFontIsReportedAndDrawsNothing) {
  TextDevice device;
  document::ErrorReportObserver errors;
  for (const char* text : {"BT (A) Tj ET", "BT (A) ' ET", "BT 1 2 (A) \" ET", "BT [(A)] TJ ET"}) {
    SCOPED_TRACE(text);
    // The observer is shared by the four runs, so it is cleared for each. One report per operator
    // is expected, and the refusal comes before the show begins, so BeginShowOperator is not
    // logged either.
    errors.Reset();
    auto log = RunWithFont(text, nullptr, &device);
    EXPECT_EQ(errors.Count(), 1);
    EXPECT_TRUE(Only(log, "DrawGlyph").empty());
    EXPECT_TRUE(Only(log, "BeginShowOperator").empty());
  }
}

TEST(TextShowTest, HugeAndNonFiniteNumbersStayDoubles) {
  // Nothing here becomes an integer in the interpreter; the values reach the
  // device as they are and nothing traps.
  TextDevice device;
  FakeFont font(1, 0);
  auto log = RunWithFont(
      "BT 1e300 Tz 1e300 Tc 1e300 Ts 1e308 1e308 1e308 1e308 0 0 Tm (AB) Tj "
      "[(A) 1e300 (B)] TJ ET",
      &font, &device);
  // Two glyphs come from Tj and two from TJ; only their number is compared.
  EXPECT_EQ(Only(log, "DrawGlyph").size(), 4u);
}

// --- fonts from the resources, and Type 3 glyph procedures ---

class TextResourceTest : public ::testing::Test {
 protected:
  // The engine settings are reached through a global pointer. The destructor body clears it before
  // the members are destroyed, so the pointer does not outlive settings and is already null while
  // doc is torn down.
  TextResourceTest() { document::ActiveEngineSettings = &settings; }
  ~TextResourceTest() override { document::ActiveEngineSettings = nullptr; }

  // Page resources are object 4; the content runs on a 612 x 792 page.
  std::vector<std::string> Run(const std::string& text, TestPdf pdf) {
    // The caller supplies object 4 and those it refers to; a catalog and an empty page tree are
    // added to this function's own copy. The content runs without a page object.
    pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    pdf.objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
    // Held in a member so that the xref table stays valid for the whole run and after it. Another
    // Run replaces the document.
    doc = std::make_unique<MemoryDocument>(pdf.Build());
    document::XrefTable* xref = (*doc)->Xref();
    document::PdfValue resources;
    xref->LoadObject(4, 0, &resources);
    document::PageBox box{0, 0, 612, 792};
    content::ContentInterpreter interpreter(xref, &device, 1, resources.GetDict(), 72, 72, box,
                                            nullptr, 0, nullptr, nullptr);
    device.log.clear();
    document::PdfValue stream;
    MakeContentStream(text, &stream);
    interpreter.Run(stream, false);
    return device.log;
  }

  document::EngineSettings settings{""};
  std::unique_ptr<MemoryDocument> doc;
  TextDevice device;
};

TEST_F(TextResourceTest, FontFromTheResourcesGivesItsWidths) {
  TestPdf pdf;
  pdf.objects[4] = "<< /Font << /F1 5 0 R >> >>";
  pdf.objects[5] =
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /FirstChar 65 /LastChar 66 "
      "/Widths [600 400] >>";
  // At size 10 the widths 600 and 400 give 6 and 4. /Missing names no font, so both the font and
  // the size 10 stay, and the last A advances 6 from x = 10.
  auto log = Run("BT /F1 10 Tf (AB) Tj /Missing 5 Tf (A) Tj ET", pdf);
  EXPECT_EQ(Only(log, "DrawGlyph"),
            (std::vector<std::string>{"DrawGlyph 0 0 d 6 0 o 0 0 code 65/1 u 1 mode 0",
                                      "DrawGlyph 6 0 d 4 0 o 0 0 code 66/1 u 1 mode 0",
                                      "DrawGlyph 10 0 d 6 0 o 0 0 code 65/1 u 1 mode 0"}));
  // The font is applied once: the unknown name changed nothing.
  EXPECT_EQ(Only(log, "ApplyFont"), std::vector<std::string>{"ApplyFont 10"});
}

// A Type 3 font whose glyph "a" (code 65) fills a square and is 500 units wide.
TestPdf Type3Pdf(const std::string& procedure = "500 0 d0 0 0 100 100 re f") {
  TestPdf pdf;
  pdf.objects[4] = "<< /Font << /T3 5 0 R >> >>";
  // The font's /Resources is object 4, the page's own dictionary, so a glyph procedure can select
  // /T3 itself; the recursion test relies on this.
  pdf.objects[5] =
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.001 0 0 0.001 0 0] /FontBBox [0 0 100 100] "
      "/CharProcs << /a 6 0 R >> /Encoding << /Differences [65 /a] >> /FirstChar 65 "
      "/LastChar 65 /Widths [500] /Resources 4 0 R >>";
  pdf.objects[6] = "<< /Length " + std::to_string(procedure.size()) + " >>\nstream\n" + procedure +
                   "\nendstream";
  return pdf;
}

TEST_F(TextResourceTest, Type3GlyphProceduresRunOncePerGlyph) {
  // The advance is 500 x 0.001 x 10 = 5. In the matrices below the scale is 0.001 x 10 = 0.01 and
  // the device y is 792 - 200 = 592.
  auto log = Run("BT /T3 10 Tf 100 200 Td (AA) Tj ET", Type3Pdf());
  EXPECT_EQ(Only(log, "BeginType3Glyph"),
            (std::vector<std::string>{"BeginType3Glyph 100 200 d 5 0 code 65",
                                      "BeginType3Glyph 105 200 d 5 0 code 65"}));
  // The d0 in the procedure causes this call, so its count tells how many procedures really ran.
  EXPECT_EQ(Only(log, "SetType3GlyphWidth").size(), 2u);
  EXPECT_EQ(Only(log, "FillPath").size(), 2u);
  EXPECT_EQ(Only(log, "EndType3Glyph").size(), 2u);
  // Glyph space to device: font matrix x size under the page's flipped y,
  // with the glyph origin in device space as translation.
  EXPECT_EQ(Only(log, "ApplyMatrixChange")[0],
            "ApplyMatrixChange 1 0 0 1 0 0 ctm 0.01 0 0 -0.01 100 592");
  EXPECT_EQ(Only(log, "ApplyMatrixChange")[1],
            "ApplyMatrixChange 1 0 0 1 0 0 ctm 0.01 0 0 -0.01 105 592");
  EXPECT_TRUE(Only(log, "DrawGlyph").empty());
}

TEST_F(TextResourceTest, Type3HorizontalScalingActsInTextSpace) {
  // On a page turned a quarter, 50 Tz narrows the glyphs along the text
  // line: font matrix x diag(10 x 0.5, 10) x (text matrix x current matrix),
  // whose linear part is (0, -1, -1, 0) after the flip of the page's y.
  auto log = Run("0 1 -1 0 300 0 cm BT /T3 10 Tf 50 Tz (AA) Tj ET", Type3Pdf());
  // Entry 0 is the page's own cm; entry 1 belongs to the first glyph. Scaling on the device side
  // instead would swap the factors and give 0 -0.01 -0.005 0.
  EXPECT_EQ(Only(log, "ApplyMatrixChange")[1],
            "ApplyMatrixChange 1 0 0 1 0 0 ctm 0 -0.005 -0.01 0 300 792");
  EXPECT_EQ(Only(log, "BeginType3Glyph"),
            (std::vector<std::string>{"BeginType3Glyph 0 0 d 2.5 0 code 65",
                                      "BeginType3Glyph 2.5 0 d 2.5 0 code 65"}));
}

TEST_F(TextResourceTest, InvisibleType3TextRunsNoProcedureButAdvances) {
  for (const char* mode : {"3", "7"}) {
    SCOPED_TRACE(mode);
    auto log = Run(std::string("BT /T3 10 Tf ") + mode + " Tr (AA) Tj 0 Tr (A) Tj ET", Type3Pdf());
    // The two hidden glyphs still advance 5 each, so the one visible glyph starts at 10.
    EXPECT_EQ(Only(log, "BeginType3Glyph"),
              std::vector<std::string>{"BeginType3Glyph 10 0 d 5 0 code 65"});
    EXPECT_EQ(Only(log, "FillPath").size(), 1u);
  }
}

TEST_F(TextResourceTest, CachedType3GlyphsSkipTheProcedureButAdvance) {
  device.type3Cached = true;
  auto log = Run("BT /T3 10 Tf 100 200 Td (AA) Tj ET", Type3Pdf());
  EXPECT_EQ(Only(log, "BeginType3Glyph"),
            (std::vector<std::string>{"BeginType3Glyph 100 200 d 5 0 code 65",
                                      "BeginType3Glyph 105 200 d 5 0 code 65"}));
  EXPECT_TRUE(Only(log, "SetType3GlyphWidth").empty());
  EXPECT_TRUE(Only(log, "EndType3Glyph").empty());
}

TEST_F(TextResourceTest, Type3GlyphThatMovesThePointDoesNotMoveTheText) {
  // The procedure sets a text matrix of its own and builds a path to 50 50. Neither may leak into
  // the string being shown: the second A still starts at 105, one advance of 5 after the first.
  auto log = Run("BT /T3 10 Tf 100 200 Td (AA) Tj ET",
                 Type3Pdf("500 0 d0 BT 1 0 0 1 900 900 Tm ET 0 0 m 50 50 l S"));
  EXPECT_EQ(Only(log, "BeginType3Glyph"),
            (std::vector<std::string>{"BeginType3Glyph 100 200 d 5 0 code 65",
                                      "BeginType3Glyph 105 200 d 5 0 code 65"}));
}

TEST_F(TextResourceTest, SelfRecursiveType3GlyphEndsWithAReport) {
  document::ErrorReportObserver errors;
  auto log = Run("BT /T3 10 Tf (A) Tj ET", Type3Pdf("500 0 d0 BT /T3 10 Tf (A) Tj ET"));
  // The page's glyph plus four nested levels; the fifth is refused.
  EXPECT_EQ(Only(log, "BeginType3Glyph").size(),
            static_cast<size_t>(content::ContentInterpreter::kMaxType3Nesting + 1));
  // There is one BeginType3Glyph more than there are d0 calls: the deepest glyph is announced to
  // the device, but its procedure does not run.
  EXPECT_EQ(Only(log, "SetType3GlyphWidth").size(),
            static_cast<size_t>(content::ContentInterpreter::kMaxType3Nesting));
  EXPECT_GE(errors.Count(), 1);
}

TEST_F(TextResourceTest, Type3GlyphsNeedRoomToSaveTheState) {
  // At the save limit the glyph matrix could not be undone: the glyph is
  // left out, the text still advances.
  std::string saves;
  // Uses up every save level, so the one save that the glyph itself needs cannot be had.
  for (int i = 0; i < content::ContentInterpreter::kMaxSaveDepth; ++i) saves += "q ";
  auto log = Run(saves + "BT /T3 10 Tf (AA) Tj ET", Type3Pdf());
  EXPECT_TRUE(Only(log, "BeginType3Glyph").empty());
  EXPECT_TRUE(Only(log, "ApplyMatrixChange").empty());
}

TEST_F(TextResourceTest, Type3FontsGoGlyphByGlyphWhenTheDeviceRunsNoProcedures) {
  // Type 3 text now goes the way of other fonts, and the width of 500 still gives an advance of 5.
  device.runsType3 = false;
  auto log = Run("BT /T3 10 Tf (A) Tj ET", Type3Pdf());
  EXPECT_EQ(Only(log, "DrawGlyph"),
            std::vector<std::string>{"DrawGlyph 0 0 d 5 0 o 0 0 code 65/1 u 1 mode 0"});
  EXPECT_TRUE(Only(log, "BeginType3Glyph").empty());
}

TEST_F(TextResourceTest, ReportlabSpacingFollowsTheStandardWidths) {
  // tests/fixtures/content/make_text_spacing_page.py: "Hello world" in
  // Helvetica 12 at (72, 700) with Tc 1.5, Tw 4, Tz 80 and Ts 3. Widths are
  // Helvetica's published metrics (thousandths of the size).
  document::PdfDocument pdf(
      new document::ByteString(FixturePath("content/text_spacing.pdf").c_str()), nullptr, nullptr);
  ASSERT_TRUE(pdf.IsOk());
  pdf.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, pdf.Catalog(), nullptr, nullptr);
  const char text[] = "Hello world";
  const int widths[] = {722, 556, 222, 222, 556, 278, 722, 556, 333, 222, 556};
  ASSERT_EQ(device.glyphOrigins.size(), 11u);
  double x = 72;
  for (int i = 0; i < 11; ++i) {
    EXPECT_NEAR(device.glyphOrigins[i].first, x, 1e-9) << i;
    EXPECT_NEAR(device.glyphOrigins[i].second, 703, 1e-9) << i;
    // For H this is (8.664 + 1.5) x 0.8 = 8.1312, so e starts at 80.1312. Tw stands inside the
    // bracket because Tz scales the spacing as well as the width.
    x += (widths[i] * 12 / 1000.0 + 1.5 + (text[i] == ' ' ? 4 : 0)) * 0.8;
  }
}

// Type 3 text in render mode 3 over a scanned page: nothing of it shows.
class Type3PageTest : public CorpusPageTest {};

// The counterpart on recorded calls is InvisibleType3TextRunsNoProcedureButAdvances.
TEST_P(Type3PageTest, MatchesItsReference) { ExpectCorpusPageMatches(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Type3Pages, Type3PageTest, ::testing::Values(CorpusPageCase{"issue5421", 1}),
                         CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::testing
