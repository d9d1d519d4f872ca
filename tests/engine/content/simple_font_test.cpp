// Simple fonts: name normalisation and standard rows, base encodings and
// Differences, glyph names from embedded programs, Unicode values (glyph
// list, numeric names, ToUnicode), widths, TrueType code-to-glyph tables and
// the Type 3 accessors.
#include "engine/content/simple_font.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/content/encoding_tables.h"
#include "engine/content/standard_font_widths.h"
#include "engine/content/to_unicode_map.h"
#include "engine/content/truetype_parser.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "tests/engine/content/font_test_support.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::FixturePath;
using testing::ReadWholeFile;
using testing::StreamObject;
using testing::TestPdf;

// Font dictionaries written as text are loaded as SimpleFont objects, whose glyph names, Unicode
// values, widths and metrics are then compared with tables of expected results. Most tests put a
// descriptor in object 4 and, where needed, a font program in object 5 of a TestPdf before
// SimpleFontFrom builds the font. Others open a PDF fixture and take the fonts from its page
// resources through a FontResourceDict. Glyph maps and font programs come back as raw buffers that
// the test itself must give to MemFree.
class SimpleFontTest : public testing::FontTest {
 protected:
  // Returns the first Unicode value of a code, or 0 if the code has no mapping, so an expected 0
  // in the tables means "unmapped". A code that maps to several values shows just the first here;
  // tests that need the whole sequence call MapCode themselves.
  uint32_t FirstUnicode(const SimpleFont& font, int code) {
    uint32_t values[8];
    return font.GetUnicodeMap()->MapCode(code, values, 8) > 0 ? values[0] : 0;
  }
};

// The ascent is checked along with the name because it shows that the metrics are looked up under
// the normalised name: "Arial,Bold" must end with the 0.718 of Helvetica-Bold, not with the
// default 0.95.
TEST_F(SimpleFontTest, NamesNormaliseThroughTheAliasTable) {
  struct Case {
    const char* baseFont;  // PDF name text
    const char* name;      // font name afterwards
    double ascent;         // from the standard row, or the default
  };
  // In PDF name text #20 stands for a space. Spaces inside "Times New Roman" do not hinder the
  // alias match, but the trailing space of the last row is kept and makes the name differ from
  // Helvetica, so that font gets the default ascent.
  const Case cases[] = {
      {"Times#20New#20Roman", "Times-Roman", 0.683},
      {"Arial,Bold", "Helvetica-Bold", 0.718},
      {"CourierNewPSMT", "Courier", 0.629},
      {"Helvetica", "Helvetica", 0.718},
      {"Some#20Font", "Some Font", 0.95},  // no alias: spaces kept, no row
      {"Helvetica#20", "Helvetica ", 0.95},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseFont);
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") +
                               c.baseFont + " >>");
    ASSERT_NE(font->name, nullptr);
    EXPECT_STREQ(font->name->Data(), c.name);
    EXPECT_DOUBLE_EQ(font->ascent, c.ascent);
  }
}

// The descriptor's figures are far from Symbol's own, so each check tells which source was used.
// Without a program the standard row gives ascent, descent and box, and the descriptor is passed
// over.
TEST_F(SimpleFontTest, StandardRowMetricsWinUnlessAProgramIsEmbedded) {
  TestPdf pdf;
  pdf.objects[4] = "<< /Type /FontDescriptor /Ascent 900 /Descent -100 /FontBBox [0 0 1 1] >>";
  auto font = SimpleFontFrom(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 4 0 R >>", pdf);
  EXPECT_DOUBLE_EQ(font->ascent, 1.010);
  EXPECT_DOUBLE_EQ(font->descent, -0.293);
  EXPECT_DOUBLE_EQ(font->fontBox[2], 1.090);

  // Adding a FontFile turns the choice round, and the descriptor's thousandths become fractions:
  // 900 is read as 0.9. The program is no more than a header line, so its presence is enough even
  // though it has no usable content.
  pdf.objects[4] = "<< /Type /FontDescriptor /Ascent 900 /Descent -100 /FontFile 5 0 R >>";
  pdf.objects[5] = StreamObject("", "%!PS-AdobeFont-1.0: Nothing");
  font = SimpleFontFrom("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol /FontDescriptor 4 0 R >>",
                        pdf);
  EXPECT_DOUBLE_EQ(font->ascent, 0.9);
  EXPECT_DOUBLE_EQ(font->descent, -0.1);
}

// Each row pairs an encoding with a code at which it can be told from the others; 0x27, for
// instance, is quoteright in the standard encoding but quotesingle in WinAnsi.
TEST_F(SimpleFontTest, BaseEncodings) {
  struct Case {
    const char* label;
    std::string entries;  // of the font dictionary
    int code;
    const char* glyph;
    bool hasEncoding;
    bool macRoman;
  };
  // The hasEncoding column is true when the dictionary picks a usable encoding and also for Symbol
  // and ZapfDingbats, which bring their own. It stays false when the names are just a default. The
  // macRoman column is set by the MacRomanEncoding row alone.
  const Case cases[] = {
      {"StandardDefault", "/Subtype /Type1 /BaseFont /X", 0x27, "quoteright", false, false},
      {"WinAnsi", "/Subtype /Type1 /BaseFont /X /Encoding /WinAnsiEncoding", 0x27, "quotesingle",
       true, false},
      {"MacExpert", "/Subtype /Type1 /BaseFont /X /Encoding /MacExpertEncoding", 0x56, "ff", true,
       false},
      {"MacRoman", "/Subtype /Type1 /BaseFont /X /Encoding /MacRomanEncoding", 0x8A, "adieresis",
       true, true},
      {"BaseEncodingInDict",
       "/Subtype /Type1 /BaseFont /X /Encoding << /BaseEncoding /WinAnsiEncoding >>", 0x80, "Euro",
       true, false},
      // StandardEncoding selects nothing: a TrueType font then defaults to
      // WinAnsi and the flag stays clear.
      {"TrueTypeStandard", "/Subtype /TrueType /BaseFont /X /Encoding /StandardEncoding", 0x27,
       "quotesingle", false, false},
      {"SymbolBuiltIn", "/Subtype /Type1 /BaseFont /Symbol", 0x61, "alpha", true, false},
      {"DingbatsBuiltIn", "/Subtype /Type1 /BaseFont /ZapfDingbats", 0x21, "a1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto font = SimpleFontFrom("<< /Type /Font " + c.entries + " >>");
    ASSERT_NE(font->GlyphName(c.code), nullptr);
    EXPECT_STREQ(font->GlyphName(c.code), c.glyph);
    EXPECT_EQ(font->HasEncoding(), c.hasEncoding);
    EXPECT_EQ(font->UsesMacRoman(), c.macRoman);
  }
}

// A number in Differences sets the current code and each name takes that code and moves it on by
// one, so [65 /B /C 97 /x] fills 65, 66 and 97.
TEST_F(SimpleFontTest, DifferencesReplaceNamesInRange) {
  struct Case {
    const char* differences;
    int code;
    const char* glyph;  // null: no name
  };
  // Codes above 255 must be dropped, not wrapped: 300 taken modulo 256 is 44, which is why that
  // row looks for the comma still standing at 44. The string in the last row neither takes a code
  // nor advances it, so C lands on 66 and not on 67.
  const Case cases[] = {
      {"[300 /a /b]", 44, "comma"},                                 // unchanged
      {"[255 /a /b]", 255, "a"},      {"[255 /a /b]", 0, nullptr},  // b went to 256, not to 0
      {"[65 /B /C 97 /x]", 65, "B"},  {"[65 /B /C 97 /x]", 66, "C"}, {"[65 /B /C 97 /x]", 97, "x"},
      {"[65 /B (junk) /C]", 66, "C"},  // bad element skipped, code stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.differences);
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /X "
                                           "/Encoding << /Differences ") +
                               c.differences + " >> >>");
    if (c.glyph) {
      ASSERT_NE(font->GlyphName(c.code), nullptr);
      EXPECT_STREQ(font->GlyphName(c.code), c.glyph);
    } else {
      EXPECT_EQ(font->GlyphName(c.code), nullptr);
    }
    // The flag depends on the Encoding dictionary being there, not on a name having changed: it is
    // also set for the row whose names all fall out of range.
    EXPECT_TRUE(font->HasEncoding());
  }
}

// Names that are in no glyph list can still carry a character number. The way the digits are read
// is settled for the font as a whole, so one name can change the result of another.
TEST_F(SimpleFontTest, NumericGlyphNamesDecode) {
  struct Case {
    const char* differences;
    uint32_t expected[3];  // Unicode of codes 1, 2, 3
  };
  // In the first row 3A can only be hexadecimal, so g41 gives 0x41; without such a name the same
  // g41 gives decimal 41 in the second row. Names such as c66 and Gx67 yield their number, but
  // cid66 yields nothing. The forms u and uni are hexadecimal in any case, and a surrogate such as
  // D800 is refused. An ordinary name like fi still goes through the glyph list.
  const Case cases[] = {
      // One name with a hex letter makes the whole font hexadecimal.
      {"[1 /g3A /g41 /g42]", {0x3A, 0x41, 0x42}},
      {"[1 /g41 /g42 /g43]", {41, 42, 43}},
      {"[1 /65 /c66 /Gx67]", {65, 66, 67}},
      {"[1 /cid66 /u1F600 /uniD800]", {0, 0x1F600, 0}},
      {"[1 /uni0041 /fi /.notdef]", {0x41, 0xFB01, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.differences);
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /Type1 /BaseFont /X "
                                           "/Encoding << /Differences ") +
                               c.differences + " >> >>");
    // The Differences arrays start at code 1, so expected[i] belongs to code i + 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FirstUnicode(*font, i + 1), c.expected[i]) << i + 1;
  }
}

// The CMap maps 0x41 to two values and the range 0x61 to 0x62 onto consecutive values from 0x3B1,
// so 0x62 becomes 0x3B2. It does not mention 0x42, which must keep the value that its glyph name
// gives.
TEST_F(SimpleFontTest, ToUnicodeStreamIsMergedOverTheGlyphNames) {
  TestPdf pdf;
  pdf.objects[4] = StreamObject("",
                                "/CIDInit /ProcSet findresource begin\n1 beginbfchar\n"
                                "<41> <00660069>\nendbfchar\n1 beginbfrange\n<61> <62> <03B1>\n"
                                "endbfrange\nend");
  auto font = SimpleFontFrom(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 4 0 R >>", pdf);
  uint32_t values[8];
  ASSERT_EQ(font->GetUnicodeMap()->MapCode(0x41, values, 8), 2);
  EXPECT_EQ(values[0], 0x66u);
  EXPECT_EQ(values[1], 0x69u);
  EXPECT_EQ(FirstUnicode(*font, 0x62), 0x3B2u);
  EXPECT_EQ(FirstUnicode(*font, 0x42), 0x42u);  // from the glyph name
  uint32_t code = 0;
  int count = 0;
  double dx, dy, vx, vy;
  const uint8_t bytes[] = {0x41, 0x42};
  // The return value is the number of bytes used: 1 although two are offered, because simple fonts
  // have one-byte codes. The count is the number of Unicode values, here the two from the CMap,
  // and the advance is horizontal only, so dy is 0.
  EXPECT_EQ(font->DecodeNextChar(bytes, 2, &code, values, 8, &count, &dx, &dy, &vx, &vy), 1);
  EXPECT_EQ(code, 0x41u);
  EXPECT_EQ(count, 2);
  EXPECT_DOUBLE_EQ(dx, 0.667);  // Helvetica's A
  EXPECT_EQ(dy, 0);
}

// A Widths array applies to the codes from FirstChar on, in thousandths; any code it does not
// cover takes the descriptor's MissingWidth, here 500 or 0.5.
TEST_F(SimpleFontTest, WidthsFromTheWidthsArray) {
  struct Case {
    const char* entries;
    int code;
    double width;
    bool fixedPitch;
  };
  // Code 255 is the sixth from 250, so it gets 6 / 1000 = 0.006, and the four surplus entries are
  // ignored. Bounds outside 0 to 255 fall back to the full range: in the last rows code 1 meets a
  // string and takes the missing width, while code 2 takes 300. The fixedPitch column follows from
  // the array's widths being equal; an empty array counts as equal too.
  const Case cases[] = {
      {"/FirstChar 250 /LastChar 255 /Widths [1 2 3 4 5 6 7 8 9 10]", 255, 0.006, false},
      {"/FirstChar 250 /LastChar 255 /Widths [1 2 3 4 5 6 7 8 9 10]", 249, 0.5, false},
      {"/FirstChar 32 /Widths [600 600 600]", 34, 0.6, true},
      {"/FirstChar 32 /Widths [600 600 600]", 35, 0.5, true},  // past the array: missing width
      {"/Widths []", 65, 0.5, true},
      {"/FirstChar 300 /LastChar -1 /Widths [100 (x) 300]", 1, 0.5, false},  // bounds reset
      {"/FirstChar 300 /LastChar -1 /Widths [100 (x) 300]", 2, 0.3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    TestPdf pdf;
    // Flags 32 leaves the fixed-pitch bit clear, so where a row finds the bit set, it was derived
    // from the widths.
    pdf.objects[4] = "<< /Type /FontDescriptor /Flags 32 /MissingWidth 500 >>";
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /TrueType /BaseFont /X "
                                           "/FontDescriptor 4 0 R ") +
                                   c.entries + " >>",
                               pdf);
    // The tolerance allows for the rounding that comes with turning a width in thousandths into a
    // fraction.
    EXPECT_NEAR(font->Width(c.code), c.width, 1e-12);
    EXPECT_EQ((font->flags & FontFlags::FixedPitch) != 0, c.fixedPitch);
  }
}

// None of these fonts has a Widths array, so a width is found in two steps: the encoding turns the
// code into a glyph name, and the metrics are searched by that name. That is why 'a' in Symbol has
// the width of alpha, and why 0x80 needs WinAnsi to reach Euro.
TEST_F(SimpleFontTest, WidthsFromTheStandardMetrics) {
  struct Case {
    const char* entries;
    int code;
    double width;
  };
  const Case cases[] = {
      {"/BaseFont /Helvetica", 'A', 0.667},
      {"/BaseFont /Helvetica", ' ', 0.278},
      {"/BaseFont /Times-Roman", 'W', 0.944},
      {"/BaseFont /Courier-Bold", 'i', 0.6},
      {"/BaseFont /Symbol", 'a', 0.631},                                  // alpha
      {"/BaseFont /ZapfDingbats", 0x21, 0.974},                           // a1
      {"/BaseFont /Arial,Bold /Encoding /WinAnsiEncoding", 0x80, 0.556},  // Euro
      // No standard name: the substitute for the flags (serif bold italic).
      {"/BaseFont /Foo /FontDescriptor 4 0 R", 'A', 0.667},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    TestPdf pdf;
    // The flags are 262144 + 64 + 2: force bold, italic and serif. Only the last row refers to
    // this descriptor; for the others it is an unused object.
    pdf.objects[4] = "<< /Type /FontDescriptor /Flags 262210 >>";
    auto font =
        SimpleFontFrom(std::string("<< /Type /Font /Subtype /Type1 ") + c.entries + " >>", pdf);
    EXPECT_NEAR(font->Width(c.code), c.width, 1e-12);
  }
}

// The same two codes, A and V, are checked in all five fonts. In the two symbol fonts they stand
// for other glyphs, so wrong names or wrong metrics show at once.
TEST_F(SimpleFontTest, ReportlabStandardFontsUseTheBuiltInMetrics) {
  OpenFile(FixturePath("fonts/standard14.pdf"));
  document::PdfValue fonts;
  ASSERT_TRUE((*doc)->GetPage(1)->Attributes().ResourcesDict()->ValueFor("Font", &fonts)->IsDict());
  FontResourceDict dict(Xref(), nullptr, fonts.GetDict());
  struct Case {
    const char* tag;
    const char* name;
    double widthA, widthV, ascent;
    const char* glyphA;
  };
  // Widths from the AFM files of the metric-compatible URW faces.
  const Case cases[] = {
      {"F1", "Helvetica", 0.667, 0.667, 0.718, "A"},
      {"F2", "Times-Roman", 0.722, 0.722, 0.683, "A"},
      {"F3", "Courier", 0.6, 0.6, 0.629, "A"},
      {"F4", "Symbol", 0.722, 0.439, 1.010, "Alpha"},
      {"F5", "ZapfDingbats", 0.692, 0.695, 0.820, "a10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tag);
    // The dictionary keeps ownership of the font, so the test never frees it, and the cast relies
    // on the five tags all naming simple fonts.
    auto* font = static_cast<SimpleFont*>(dict.FindByTag(c.tag));
    ASSERT_NE(font, nullptr);
    EXPECT_STREQ(font->name->Data(), c.name);
    EXPECT_STREQ(font->GlyphName('A'), c.glyphA);
    EXPECT_NEAR(font->Width('A'), c.widthA, 1e-12);
    EXPECT_NEAR(font->Width('V'), c.widthV, 1e-12);
    EXPECT_DOUBLE_EQ(font->ascent, c.ascent);
  }
}

// The expected glyphs cannot come from the font dictionary: BaseFont is no standard name and there
// is no Encoding entry. The embedded name must likewise be the one inside the program, not the
// subset-tagged BaseFont.
TEST_F(SimpleFontTest, GlyphNamesComeFromAnEmbeddedProgram) {
  struct Case {
    const char* label;
    const char* subtype;
    const char* fontFileKey;
    const char* fixture;
    const char* programName;
    int code;
    const char* glyph;
  };
  // The standard encoding would give "a" at 0x61 and "A" at 65, so "alpha" and "space" prove that
  // the program's own encoding was read.
  const Case cases[] = {
      {"Type1", "Type1", "/FontFile", "fonts/standard_symbols_header.t1", "StandardSymbolsPS", 0x61,
       "alpha"},
      {"Type1C", "Type1", "/FontFile3", "fonts/nimbus_sans_custom_encoding.cff",
       "NimbusSans-Regular", 65, "space"},
      // Codes the compact program leaves empty take the standard names.
      {"Type1CStandardFill", "Type1", "/FontFile3", "fonts/nimbus_sans_custom_encoding.cff",
       "NimbusSans-Regular", 0x7A, "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string program = ReadWholeFile(FixturePath(c.fixture));
    ASSERT_FALSE(program.empty());
    TestPdf pdf;
    pdf.objects[4] =
        std::string("<< /Type /FontDescriptor /Flags 4 ") + c.fontFileKey + " 5 0 R >>";
    // A FontFile3 stream has to state its format in Subtype, because that key is shared by several
    // kinds of program; a FontFile stream is always Type 1 and needs no such entry.
    pdf.objects[5] =
        StreamObject(std::string(c.fontFileKey) == "/FontFile3" ? "/Subtype /Type1C" : "", program);
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /") + c.subtype +
                                   " /BaseFont /ABCDEF+Whatever /FontDescriptor 4 0 R >>",
                               pdf);
    ASSERT_NE(font->embeddedFontName, nullptr);
    EXPECT_STREQ(font->embeddedFontName->Data(), c.programName);
    ASSERT_NE(font->GlyphName(c.code), nullptr);
    EXPECT_STREQ(font->GlyphName(c.code), c.glyph);
    // Names taken from a program are not an encoding chosen by the dictionary, so the flag stays
    // clear.
    EXPECT_FALSE(font->HasEncoding());
  }
}

// A program whose encoding line the parser does not read ("readonly" before
// "def") leaves the standard encoding as the base: the names are owned copies
// of the standard ones, and the flag stays clear.
TEST_F(SimpleFontTest, AProgramWithoutAReadableEncodingTakesTheDefault) {
  OpenFile(FixturePath("raster/text_type1_standard_encoding.pdf"));
  document::PdfPage* page = (*doc)->GetPage(1);
  ASSERT_NE(page, nullptr);
  document::PdfValue fonts;
  ASSERT_TRUE(page->Attributes().ResourcesDict()->ValueFor("Font", &fonts)->IsDict());
  FontResourceDict dict(Xref(), nullptr, fonts.GetDict());
  ASSERT_EQ(dict.Count(), 1);
  auto* font = static_cast<SimpleFont*>(dict.FontAt(0));
  ASSERT_NE(font, nullptr);
  // The object number is -1 when no program is embedded, so this makes sure that the fixture
  // really takes the embedded path.
  ASSERT_NE(font->embeddedFontFile.number, -1);
  ASSERT_NE(font->embeddedFontName, nullptr);
  EXPECT_STREQ(font->embeddedFontName->Data(), "VROXYT+CMR10");
  for (int code : {0x27, 0x41, 0x48, 0xE1}) {
    ASSERT_NE(font->GlyphName(code), nullptr) << code;
    EXPECT_STREQ(font->GlyphName(code), kStandardEncoding[code]) << code;
    // This compares addresses, whereas the line before compares text. The font must hold its own
    // string, not a pointer into the shared table.
    EXPECT_NE(font->GlyphName(code), kStandardEncoding[code]) << "a copy";
  }
  EXPECT_STREQ(font->GlyphName(0x48), "H");
  // The standard encoding has no glyph at 0x80, and the copy must keep that gap as null.
  EXPECT_EQ(font->GlyphName(0x80), nullptr);
  EXPECT_FALSE(font->HasEncoding());
  EXPECT_EQ(FirstUnicode(*font, 0x48), 0x48u);
}

TEST_F(SimpleFontTest, AnEmbeddedProgramWinsOverAnExternalFileOfTheSameName) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char folder[] = "/tmp/morvenda-simple-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The file is named after the BaseFont used below, which is how the search in the font directory
  // can find it.
  const std::string external = std::string(folder) + "/Whatever.pfb";
  const std::string latin = ReadWholeFile(FixturePath("fonts/nimbus_sans_header.t1"));
  std::FILE* file = std::fopen(external.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(latin.data(), 1, latin.size(), file);
  // Closing the file writes out what is still buffered; this must happen before a font is built
  // that reads it.
  std::fclose(file);
  settings.AppendFontDirectory(folder);

  TestPdf pdf;
  pdf.objects[4] = "<< /Type /FontDescriptor /Flags 4 /FontFile 5 0 R >>";
  // The embedded program is a symbol font and the external one a Latin font, so the name at 0x61
  // tells which was read: "alpha" for the first, "a" for the second.
  pdf.objects[5] = StreamObject("", ReadWholeFile(FixturePath("fonts/standard_symbols_header.t1")));
  auto embedded = SimpleFontFrom(
      "<< /Type /Font /Subtype /Type1 /BaseFont /Whatever /FontDescriptor 4 0 R >>", pdf);
  ASSERT_NE(embedded->externalFontPath, nullptr);  // found, but not read
  EXPECT_STREQ(embedded->GlyphName(0x61), "alpha");
  EXPECT_STREQ(embedded->embeddedFontName->Data(), "StandardSymbolsPS");

  // Without an embedded program the external file gives the names.
  auto externalOnly = SimpleFontFrom("<< /Type /Font /Subtype /Type1 /BaseFont /Whatever >>");
  EXPECT_STREQ(externalOnly->GlyphName(0x61), "a");
  EXPECT_STREQ(externalOnly->embeddedFontName->Data(), "NimbusSans-Regular");
  // The file goes first, since rmdir removes only an empty directory.
  unlink(external.c_str());
  rmdir(folder);
}

TEST_F(SimpleFontTest, TrueTypeSubsetMapsEveryShownCodeToAGlyph) {
  OpenFile(FixturePath("fonts/dejavu_ttf.pdf"));
  document::PdfValue fonts;
  ASSERT_TRUE((*doc)->GetPage(1)->Attributes().ResourcesDict()->ValueFor("Font", &fonts)->IsDict());
  FontResourceDict dict(Xref(), nullptr, fonts.GetDict());
  auto* font = static_cast<SimpleFont*>(dict.FindByTag("F2+0"));
  ASSERT_NE(font, nullptr);
  int length = 0;
  // The buffer belongs to the test from here on and has to stay alive while the parser made from
  // it is in use.
  uint8_t* program = font->ReadEmbeddedFontFile(Xref(), &length);
  ASSERT_NE(program, nullptr);
  std::unique_ptr<TrueTypeParser> parser(TrueTypeParser::MakeFromBuffer(program, length));
  ASSERT_NE(parser, nullptr);
  uint16_t* glyphs = font->BuildTrueTypeGlyphMap(*parser);
  // Glyph 0 is the missing glyph, so each character of the string, the space included, must map to
  // something else. The casts keep the index from going negative where char is signed.
  for (char c : std::string("Hello fi")) {
    EXPECT_NE(glyphs[static_cast<uint8_t>(c)], 0) << c;
    EXPECT_EQ(FirstUnicode(*font, static_cast<uint8_t>(c)), static_cast<uint8_t>(c));
  }
  document::MemFree(glyphs);
  // The parser is released before the buffer, so it is never left standing on freed memory.
  parser.reset();
  document::MemFree(program);
}

TEST_F(SimpleFontTest, TrueTypeGlyphMapFollowsEncodingAndCmapChoice) {
  // Glyphs of the fixture: 1 A (symbol cmap U+F041), 2 B and 3 adieresis (Mac
  // Roman cmap 0x42 and 0x8A).
  std::string program = ReadWholeFile(FixturePath("fonts/cmap_tables.ttf"));
  ASSERT_FALSE(program.empty());
  // One parser serves all rows. It is declared after the program string and is therefore destroyed
  // before the bytes it was given.
  std::unique_ptr<TrueTypeParser> parser(TrueTypeParser::MakeFromBuffer(
      reinterpret_cast<const uint8_t*>(program.data()), static_cast<int>(program.size())));
  ASSERT_NE(parser, nullptr);
  struct Case {
    const char* label;
    const char* flags;
    const char* encoding;  // Encoding entry, or ""
    int code;
    int glyph;
  };
  // In the first row 0x41 is found as 0xF000 + 0x41 = 0xF041, glyph 1. With MacRoman, 0x8A is
  // looked up as it is. The last two rows take a detour: 0xE4 in WinAnsi, or 32 through
  // Differences, gives the name adieresis, whose Mac Roman code 0x8A leads to glyph 3. A code that
  // no path finds gives 0.
  const Case cases[] = {
      // No encoding: direct codes on the symbol cmap, 0xF000 + code as well.
      {"SymbolicDirect", "4", "", 0x41, 1},
      // Missed by the cmap: the glyph name (WinAnsi B) through the post table.
      {"SymbolicPostFallback", "4", "", 0x42, 2},
      {"SymbolicNothing", "4", "", 0x43, 0},
      {"MacRoman", "32", "/MacRomanEncoding", 0x8A, 3},
      // WinAnsi adieresis (0xE4) reaches the Mac Roman cmap through its name.
      {"WinAnsiByMacCodes", "32", "/WinAnsiEncoding", 0xE4, 3},
      {"DifferencesByMacCodes", "32", "<< /Differences [32 /adieresis] >>", 32, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestPdf pdf;
    pdf.objects[4] = std::string("<< /Type /FontDescriptor /Flags ") + c.flags + " >>";
    // An empty string means that the Encoding entry is left out altogether, which is a different
    // case from naming an encoding.
    std::string encoding = *c.encoding ? std::string(" /Encoding ") + c.encoding : "";
    auto font =
        SimpleFontFrom("<< /Type /Font /Subtype /TrueType /BaseFont /Tables /FontDescriptor 4 0 R" +
                           encoding + " >>",
                       pdf);
    // The map is built anew for each font, since it depends on the font's flags and encoding as
    // well as on the parser, and it is freed in the same pass.
    uint16_t* glyphs = font->BuildTrueTypeGlyphMap(*parser);
    EXPECT_EQ(glyphs[c.code], c.glyph);
    document::MemFree(glyphs);
  }
}

// Type 3 widths are in glyph space and are scaled by FontMatrix, not by a thousandth: 50 × 0.01 =
// 0.5. The font box is left unscaled, so its third value is still 100.
TEST_F(SimpleFontTest, Type3FontsKeepProceduresAndScaleWidthsByTheMatrix) {
  TestPdf pdf;
  pdf.objects[4] = StreamObject("", "0 0 d0");
  auto font = SimpleFontFrom(
      "<< /Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FontBBox [0 0 100 100]"
      " /CharProcs << /square 4 0 R >> /Encoding << /Differences [65 /square /none] >>"
      " /FirstChar 65 /LastChar 66 /Widths [50 70] /Resources << >> >>",
      pdf);
  EXPECT_EQ(font->kind, FontKind::Type3);
  EXPECT_DOUBLE_EQ(font->Width(65), 0.5);
  EXPECT_DOUBLE_EQ(font->Width(66), 0.7);
  EXPECT_DOUBLE_EQ(font->fontBox[2], 100);
  EXPECT_NE(font->GetType3Resources(), nullptr);
  document::PdfValue proc;
  EXPECT_TRUE(font->GetCharProc(65, &proc)->IsStream());
  // Code 66 has a name, but CharProcs holds nothing under it, and code 67 is not in Differences at
  // all. Both give a null value and not an error.
  EXPECT_TRUE(font->GetCharProc(66, &proc)->IsNull());
  EXPECT_TRUE(font->GetCharProc(67, &proc)->IsNull());
}

}  // namespace
}  // namespace morvenda::content
