// Fonts of the LibreOffice fixtures, whose faces are embedded as TrueType
// subsets: kinds, identities and subset names; widths and code points of
// every shown code; the parser's cmap on the embedded programs; and the
// rewritten programs, which FreeType must open with every glyph.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "engine/content/pdf_font.h"
#include "engine/content/simple_font.h"
#include "engine/content/to_unicode_map.h"
#include "engine/content/truetype_parser.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/content/font_test_support.h"
#include "tests/engine/content/libreoffice_fixtures.h"
#include "tests/support/freetype_probe.h"

namespace morvenda::content {
namespace {

using testing::LibreOfficeFixture;

// A fixture's page fonts, built as the interpreter builds them.
class LibreOfficeFontTest : public testing::FontTest,
                            public ::testing::WithParamInterface<LibreOfficeFixture> {
 protected:
  // Takes the fonts from the resources of page 1, so a fixture must show all its faces there. A
  // failed ASSERT here is fatal, and GoogleTest then does not run the test body, which may
  // therefore rely on fonts_ being set.
  void SetUp() override {
    OpenFile(GetParam().PdfPath());
    document::PdfPage* page = (*doc)->GetPage(1);
    ASSERT_NE(page, nullptr);
    document::PdfValue fonts;
    ASSERT_TRUE(page->Attributes().ResourcesDict()->ValueFor("Font", &fonts)->IsDict());
    fonts_ = std::make_unique<FontResourceDict>(Xref(), nullptr, fonts.GetDict());
  }
  // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
  // returns one. A missing tag therefore comes back as null, and callers assert on the result
  // before using it. The cast holds for simple fonts only; the first test checks that no face is a
  // CID font.
  SimpleFont* Font(const std::string& tag) {
    PdfFont* font = fonts_->FindByTag(tag.c_str());
    EXPECT_NE(font, nullptr) << tag;
    return static_cast<SimpleFont*>(font);
  }

  std::unique_ptr<FontResourceDict> fonts_;
};

// The embedded program of a font, read through the font as the device reads
// it, with a parser over it.
struct Program {
  // Without an embedded program, bytes and parser stay null and size stays 0. The parser is also
  // null if the data is refused, so a test needs to assert on the parser alone.
  Program(SimpleFont* font, document::XrefTable* xref) {
    int length = 0;
    bytes = font->ReadEmbeddedFontFile(xref, &length);
    if (bytes) {
      size = length;
      parser.reset(TrueTypeParser::MakeFromBuffer(bytes, length));
    }
  }
  ~Program() {
    // The parser was made from a pointer to these bytes, so it goes first. Left to the members'
    // own destruction, it would go after this body, when the buffer is already freed.
    parser.reset();
    document::MemFree(bytes);
  }
  // A copy would free the same buffer a second time.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  uint8_t* bytes = nullptr;
  int size = 0;
  std::unique_ptr<TrueTypeParser> parser;
};

// The sink given to WriteFont: data is the std::string that collects the pieces in the order they
// come. The explicit length keeps zero bytes, which font tables are full of.
void AppendPiece(void* data, const char* bytes, int length) {
  static_cast<std::string*>(data)->append(bytes, length);
}

TEST_P(LibreOfficeFontTest, EveryFaceIsATrueTypeFontWithAnEmbeddedSubset) {
  // Compared first so that a font on the page which the fixture does not list fails too; the loop
  // looks up the listed ones only.
  ASSERT_EQ(fonts_->Count(), static_cast<int>(GetParam().fonts.size()));
  for (const testing::LibreOfficeFont& expected : GetParam().fonts) {
    SCOPED_TRACE(expected.tag);
    SimpleFont* font = Font(expected.tag);
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(expected.subtype, "TrueType");
    ASSERT_EQ(expected.fileKey, "FontFile2");
    EXPECT_EQ(font->kind, FontKind::TrueType);
    EXPECT_FALSE(font->IsCidFont());
    EXPECT_EQ(font->objectNumber, expected.object);
    EXPECT_EQ(font->generation, 0);
    EXPECT_EQ(font->embeddedFontFile.number, expected.fileObject);
    EXPECT_EQ(font->flags, expected.flags);
    // A subset name: six capitals, '+', the face's name; no alias applies.
    const std::string& base = expected.baseFont;
    // Fatal because the checks below index the first seven characters; it also demands at least
    // one character after the plus sign.
    ASSERT_GT(base.size(), 7u);
    EXPECT_EQ(base[6], '+');
    // The cast matters: isupper is undefined for negative values, which a plain char can hold.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(std::isupper(static_cast<unsigned char>(base[i])));
    ASSERT_NE(font->name, nullptr);
    EXPECT_EQ(font->name->Data(), base);
    ASSERT_NE(font->embeddedFontName, nullptr);
    EXPECT_EQ(font->embeddedFontName->Data(), base);
    // The descriptors give Ascent and Descent 0, which keep the defaults.
    EXPECT_DOUBLE_EQ(font->ascent, 0.95);
    EXPECT_DOUBLE_EQ(font->descent, -0.35);
    EXPECT_FALSE(font->HasEncoding());
  }
}

TEST_P(LibreOfficeFontTest, ShownCodesDecodeToTheirWidthsAndCodePoints) {
  for (const testing::LibreOfficeGlyph& g : GetParam().glyphs) {
    SCOPED_TRACE(g.tag + " code " + std::to_string(g.code));
    SimpleFont* font = Font(g.tag);
    ASSERT_NE(font, nullptr);
    const uint8_t byte = static_cast<uint8_t>(g.code);
    uint32_t code = 0, unicode[8] = {};
    // The outputs start at -1, a value no check below accepts, so one that DecodeNextChar leaves
    // unset fails instead of passing as 0.
    int count = -1;
    double dx = -1, dy = -1, vx = -1, vy = -1;
    EXPECT_EQ(font->DecodeNextChar(&byte, 1, &code, unicode, 8, &count, &dx, &dy, &vx, &vy), 1);
    EXPECT_EQ(code, byte);
    // Fatal so that the loop below cannot index past the fixture's list of code points.
    ASSERT_EQ(count, static_cast<int>(g.unicode.size()));
    for (int i = 0; i < count; ++i) EXPECT_EQ(unicode[i], g.unicode[i]) << "value " << i;
    // The width is for a font size of 1: 0.5 at size 14 is an advance of 7 points. The tolerance
    // of 0.002 points allows about 0.00014 in the width itself.
    EXPECT_NEAR(dx * testing::kLibreOfficeFontSize, g.advanceRight - g.advanceLeft, 2e-3);
    EXPECT_EQ(dy, 0);
    EXPECT_EQ(vx, 0);
    EXPECT_EQ(vy, 0);
  }
}

TEST_P(LibreOfficeFontTest, CmapOfTheEmbeddedProgramGivesTheShownGlyphs) {
  // Gains an entry only when a glyph of that face is compared. Without the count at the end, a
  // face with no glyph lines in the fixture would pass with nothing checked.
  std::map<std::string, int> checked;
  for (const testing::LibreOfficeFont& expected : GetParam().fonts) {
    SCOPED_TRACE(expected.tag);
    SimpleFont* font = Font(expected.tag);
    ASSERT_NE(font, nullptr);
    Program program(font, Xref());
    ASSERT_NE(program.parser, nullptr);
    const TrueTypeParser& parser = *program.parser;
    EXPECT_FALSE(parser.IsCffFlavoured());
    EXPECT_EQ(parser.GlyphCount(), expected.glyphCount);
    // LibreOffice writes one Macintosh Roman subtable over the subset's codes.
    ASSERT_EQ(parser.GetCmapCount(), 1);
    EXPECT_EQ(parser.GetCmapPlatform(0), 1);
    EXPECT_EQ(parser.GetCmapEncoding(0), 0);
    uint16_t* map = font->BuildTrueTypeGlyphMap(parser);
    ASSERT_NE(map, nullptr);
    for (const testing::LibreOfficeGlyph& g : GetParam().glyphs) {
      if (g.tag != expected.tag) continue;
      // The first check asks the cmap subtable directly, the second the table that the font built
      // from it, so a failure shows which of the two steps went wrong.
      EXPECT_EQ(parser.MapCodeToGlyph(0, g.code), g.glyph) << "code " << g.code;
      EXPECT_EQ(map[g.code], g.glyph) << "code " << g.code;
      ++checked[g.tag];
    }
    // Codes past the subset stay without a glyph.
    EXPECT_EQ(map[255], 0);
    // The caller owns the map. Only EXPECT checks stand between the null test and this line, since
    // an ASSERT would return and leave it allocated.
    document::MemFree(map);
  }
  EXPECT_EQ(checked.size(), GetParam().fonts.size()) << "every face shows glyphs";
}

// Writes the font to a private file and has python3-fonttools open it,
// checking every table checksum and decompiling every table.
bool FontToolsAvailable() {
  // True only if the interpreter at this fixed path exists and can import the module; otherwise
  // the shell's or Python's exit status is not 0.
  return std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") == 0;
}

// Returns 0 only when the script ran to its end. A file that cannot be created or fully written
// gives -1, which the caller's comparison with 0 also counts as a failure.
int FontToolsCheck(const std::string& font) {
  // A writable array, because mkstemp replaces the six X's in place; from then on it holds the
  // real file name.
  char path[] = "/tmp/libreoffice_font_test_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0) return -1;
  bool written = write(fd, font.data(), font.size()) == static_cast<ssize_t>(font.size());
  close(fd);
  int status = -1;
  if (written) {
    std::string command =
        "/usr/bin/python3 -c 'import io, sys, logging\n"
        "logging.disable(logging.WARNING)\n"
        "from fontTools.ttLib import TTFont\n"
        "font = TTFont(sys.argv[1], checkChecksums=2)\n"
        "font.saveXML(io.StringIO())' ";
    status = std::system((command + path).c_str());
  }
  // Runs whether or not the write succeeded, so no temporary file is left behind.
  std::remove(path);
  return status;
}

TEST_P(LibreOfficeFontTest, RewrittenProgramsOpenInFreeTypeWithEveryGlyph) {
  for (const testing::LibreOfficeFont& expected : GetParam().fonts) {
    SCOPED_TRACE(expected.tag);
    SimpleFont* font = Font(expected.tag);
    ASSERT_NE(font, nullptr);
    Program program(font, Xref());
    ASSERT_NE(program.parser, nullptr);
    std::string written;
    program.parser->WriteFont(AppendPiece, &written);
    // The subsets lack OS/2, so the copy is always a repaired one.
    ASSERT_NE(written, std::string(reinterpret_cast<char*>(program.bytes), program.size));
    // Parses the written copy from memory. The string is declared earlier than the parser, so it
    // outlives it, and it must not be changed while the parser is in use.
    auto again = std::unique_ptr<TrueTypeParser>(TrueTypeParser::MakeFromBuffer(
        reinterpret_cast<const uint8_t*>(written.data()), static_cast<int>(written.size())));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GlyphCount(), expected.glyphCount);
    for (uint32_t tag : {TrueTypeParser::MakeTag("cmap"), TrueTypeParser::MakeTag("name"),
                         TrueTypeParser::MakeTag("post"), TrueTypeParser::MakeTag("OS/2"),
                         TrueTypeParser::MakeTag("hhea"), TrueTypeParser::MakeTag("hmtx")}) {
      EXPECT_GE(again->FindTable(tag), 0) << std::hex << tag;
    }
    for (const testing::LibreOfficeGlyph& g : GetParam().glyphs) {
      if (g.tag == expected.tag) {
        EXPECT_EQ(again->MapCodeToGlyph(0, g.code), g.glyph);
      }
    }
    // Writing the repaired copy again must give the same bytes, which shows that the repair
    // settles after one pass.
    std::string twice;
    again->WriteFont(AppendPiece, &twice);
    EXPECT_EQ(twice, written) << "the repaired copy needs no further repair";

    const testing::FreeTypeProbe probe = testing::ProbeWithFreeType(written, expected.glyphCount);
    // Skipping returns from the whole test at the first face, so the later faces and the fontTools
    // check do not run either.
    if (!probe.libraryFound) GTEST_SKIP() << "libfreetype6 not installed";
    ASSERT_TRUE(probe.started);
    EXPECT_TRUE(probe.opened);
    for (int glyph : probe.failedGlyphs) ADD_FAILURE() << "glyph " << glyph << " does not load";
    if (FontToolsAvailable()) {
      EXPECT_EQ(FontToolsCheck(written), 0) << "fontTools rejects the copy";
    }
  }
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores. The fixture files are read while the tests are being registered, before the first
// one runs.
INSTANTIATE_TEST_SUITE_P(Documents, LibreOfficeFontTest,
                         ::testing::ValuesIn(testing::LibreOfficeFixtures()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace morvenda::content
