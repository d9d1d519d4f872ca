// Built-in tables of the standard fonts: the encodings' coverage, the alias
// table's order, and widths that match the metrics files they were made from.
#include "engine/content/standard_font_widths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/content/encoding_tables.h"
#include "engine/document/engine_settings.h"

namespace morvenda::content {
namespace {

// Each comparison adds 0 or 1. The table must have 256 entries, with null for a code that has no
// glyph.
int NamedCodes(const char* const* table) {
  int count = 0;
  for (int code = 0; code < 256; ++code) count += table[code] != nullptr;
  return count;
}

TEST(StandardFontTablesTest, EncodingsNameThePublishedCodes) {
  EXPECT_EQ(NamedCodes(kStandardEncoding), 149);
  EXPECT_EQ(NamedCodes(kMacRomanEncoding), 223);
  EXPECT_EQ(NamedCodes(kWinAnsiEncoding), 224);
  EXPECT_EQ(NamedCodes(kSymbolEncoding), 188);
  EXPECT_EQ(NamedCodes(kZapfDingbatsEncoding), 188);
  // The counts would not notice a shifted table, so single codes are pinned too. In WinAnsi an
  // unused code such as 0x81 is a bullet, and 0xA0 and 0xAD repeat the space and the hyphen.
  EXPECT_STREQ(kWinAnsiEncoding[0x80], "Euro");
  EXPECT_STREQ(kWinAnsiEncoding[0x81], "bullet");
  EXPECT_STREQ(kWinAnsiEncoding[0xA0], "space");
  EXPECT_STREQ(kWinAnsiEncoding[0xAD], "hyphen");
  EXPECT_STREQ(kStandardEncoding[0x27], "quoteright");
  EXPECT_STREQ(kSymbolEncoding[0x61], "alpha");
  EXPECT_STREQ(kZapfDingbatsEncoding[0x21], "a1");
}

// Codes of the published Mac Expert table, with gaps where it has none.
TEST(StandardFontTablesTest, MacExpertEncodingFollowsThePublishedTable) {
  EXPECT_EQ(NamedCodes(kMacExpertEncoding), 165);
  // The cases at 0x3C and 0xFC are gaps. A table that closed up over the first one would also fail
  // at the codes after it.
  const struct {
    int code;
    const char* glyph;  // null: no glyph
  } kCases[] = {
      {0x20, "space"},       {0x21, "exclamsmall"}, {0x23, "centoldstyle"},   {0x3C, nullptr},
      {0x56, "ff"},          {0x61, "Asmall"},      {0x8A, "Adieresissmall"}, {0xAE, "Caronsmall"},
      {0xC2, "Lslashsmall"}, {0xD0, "figuredash"},  {0xFB, "Ringsmall"},      {0xFC, nullptr},
  };
  for (const auto& c : kCases) {
    if (c.glyph) {
      EXPECT_STREQ(kMacExpertEncoding[c.code], c.glyph) << c.code;
    } else {
      EXPECT_EQ(kMacExpertEncoding[c.code], nullptr) << c.code;
    }
  }
}

TEST(StandardFontTablesTest, AliasesAreSortedAndNameStandardRows) {
  for (int i = 1; i < kFontNameAliasCount; ++i) {
    // Strictly less, so a duplicate alias fails as well as one out of order. The order is that of
    // strcmp, by byte value.
    EXPECT_LT(std::strcmp(kFontNameAliases[i - 1].alias, kFontNameAliases[i].alias), 0) << i;
  }
  for (const FontNameAlias& alias : kFontNameAliases) {
    EXPECT_NE(FindStandardFont(alias.standardName), nullptr) << alias.alias;
  }
  // A name that merely begins like a standard one must miss.
  EXPECT_EQ(FindStandardFont("Helvetica-Narrow"), nullptr);
}

// Every glyph width equals the metrics file's, for every row.
TEST(StandardFontTablesTest, WidthsMatchTheMetricsFiles) {
  // Indexed by row, so the order has to follow kStandardFonts. The first four are the fixed-width
  // faces, which the check for 600 below relies on.
  const char* faces[kStandardFontCount] = {
      "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-BoldItalic", "NimbusMonoPS-Italic",
      "NimbusSans-Regular",   "NimbusSans-Bold",   "NimbusSans-BoldItalic",   "NimbusSans-Italic",
      "StandardSymbolsPS",    "NimbusRoman-Bold",  "NimbusRoman-BoldItalic",  "NimbusRoman-Italic",
      "NimbusRoman-Regular",  "D050000L"};
  document::EngineSettings settings("");  // builds the width tables
  for (int row = 0; row < kStandardFontCount; ++row) {
    SCOPED_TRACE(kStandardFonts[row].name);
    std::ifstream afm(std::string("/usr/share/fonts/type1/urw-base35/") + faces[row] + ".afm");
    ASSERT_TRUE(afm) << "fonts-urw-base35 is needed";
    ASSERT_NE(kStandardFonts[row].widths, nullptr);
    std::string line;
    int checked = 0;
    while (std::getline(afm, line)) {
      // Glyph lines look like "C 65 ; WX 667 ; N A ; ...". The test for "C " at position 0 skips
      // the header and other lines.
      if (line.rfind("C ", 0) != 0) continue;
      size_t wx = line.find("WX "), n = line.find("N ");
      std::string glyph;
      // Extraction stops at the blank before the next semicolon, leaving just the glyph name.
      std::istringstream(line.substr(n + 2)) >> glyph;
      // Alternates and uniXXXX names are left out; "universal" is not one.
      const bool uniName = glyph.size() == 7 && glyph.rfind("uni", 0) == 0 &&
                           glyph.find_first_not_of("0123456789ABCDEF", 3) == std::string::npos;
      if (glyph.find('.') != std::string::npos || uniName) continue;
      int expected = std::stoi(line.substr(wx + 3));
      int width = -1;
      ASSERT_TRUE(kStandardFonts[row].widths->Lookup(glyph.c_str(), &width)) << glyph;
      EXPECT_EQ(width, expected) << glyph;
      if (row < 4) {
        EXPECT_EQ(width, 600) << glyph;  // Courier
      }
      ++checked;
    }
    // Guards against a pass in which hardly any line was recognised and so nothing was compared.
    EXPECT_GT(checked, 180);
  }
}

// Every glyph that the Symbol metrics file places at a code has its width,
// whatever its name looks like (universal at 34, union at 200).
TEST(StandardFontTablesTest, EveryEncodedSymbolGlyphHasItsWidth) {
  document::EngineSettings settings("");
  // Row 8 is the Symbol font, matching StandardSymbolsPS in the face list above.
  const BuiltinNameTable* widths = kStandardFonts[8].widths;
  ASSERT_NE(widths, nullptr);
  std::ifstream afm("/usr/share/fonts/type1/urw-base35/StandardSymbolsPS.afm");
  ASSERT_TRUE(afm) << "fonts-urw-base35 is needed";
  std::map<std::string, int> encoded;
  std::string line;
  while (std::getline(afm, line)) {
    int code = -1, wx = 0;
    char glyph[64] = {};
    // The width limit of 63 leaves room for the terminator in glyph. Glyphs without a code are
    // listed with -1 and are dropped here.
    if (std::sscanf(line.c_str(), "C %d ; WX %d ; N %63s", &code, &wx, glyph) == 3 && code >= 0) {
      encoded[glyph] = wx;
    }
  }
  EXPECT_EQ(encoded.size(), 190u);
  EXPECT_EQ(encoded["universal"], 713);
  EXPECT_EQ(encoded["union"], 768);
  for (const auto& [glyph, expected] : encoded) {
    int width = -1;
    EXPECT_TRUE(widths->Lookup(glyph.c_str(), &width)) << glyph;
    EXPECT_EQ(width, expected) << glyph;
  }
}

// The width tables are shared by all settings objects: deleting the first must leave them usable,
// and deleting the last must reset the pointers to null. The final check therefore holds only if
// no other settings object is alive in the process, so a test must not leave one behind.
TEST(StandardFontTablesTest, TablesLiveWhileAnySettingsObjectDoes) {
  auto* first = new document::EngineSettings("");
  auto* second = new document::EngineSettings("");
  delete first;
  int width = 0;
  ASSERT_NE(kStandardFonts[4].widths, nullptr);
  EXPECT_TRUE(kStandardFonts[4].widths->Lookup("A", &width));
  EXPECT_EQ(width, 667);
  delete second;
  EXPECT_EQ(kStandardFonts[4].widths, nullptr);
}

}  // namespace
}  // namespace morvenda::content
