/*
 * Feeds CFF font programs to CffParser and compares its answers with known values. The bytes are
 * either real subset fonts from the fixture directory, checked against text files of expected
 * values, or small programs that BuildCff assembles from a CffLayout in which a test sets the
 * fields it is about. Parse turns both into a parser and gives an empty pointer when the data is
 * refused, so tests check the pointer before they query name, charset, encoding or dictionaries.
 * The last test damages valid programs and asks for consistent answers rather than particular
 * ones.
 */
#include "engine/content/cff_parser.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <string>

#include "engine/content/encoding_tables.h"
#include "engine/content/font_program_tables.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"
#include "tests/engine/content/font_program_test_support.h"

namespace morvenda::content {
namespace {

using testing::BuildCff;
using testing::CffLayout;
using testing::DictInt;
using testing::DictOp;
using testing::FixturePath;
using testing::ReadExpectations;
using testing::ReadWholeFile;
using testing::U16;

// Takes ownership of the raw pointer, so a refused program shows up as an empty unique_ptr. The
// explicit size keeps zero bytes inside the program. Many callers pass a temporary string that is
// destroyed at the end of the calling statement, so their later queries run without the input
// buffer.
std::unique_ptr<CffParser> Parse(const std::string& bytes) {
  return std::unique_ptr<CffParser>(CffParser::MakeFromBuffer(
      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())));
}

std::string Byte(int value) { return std::string(1, static_cast<char>(value)); }

// Dereferences the name without a check, so call it only on a parser whose program has a name.
std::string NameOf(const CffParser& parser) { return parser.GetName()->Data(); }

// Glyphs 1-4 named A B C D (standard strings 34-37).
const std::string kCharsetABCD = std::string(1, '\0') + U16(34) + U16(35) + U16(36) + U16(37);

TEST(CffParserTest, SubsetOfARealFontGivesNameCharsetAndStandardEncoding) {
  std::string bytes = ReadWholeFile(FixturePath("fonts/nimbus_sans_subset.cff"));
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  // Each expectation line is a list of words: the first says which property it is about, the rest
  // hold the values.
  for (const auto& line : ReadExpectations("nimbus_sans_subset.txt")) {
    if (line[0] == "name") {
      EXPECT_EQ(NameOf(*parser), line[1]);
    }
    if (line[0] == "glyphs") {
      EXPECT_EQ(parser->GlyphCount(), std::stoi(line[1]));
    }
    if (line[0] == "encoding") {
      ASSERT_EQ(line[1], "StandardEncoding");
      // Both sides are pointers, so this compares addresses: the parser has to return the shared
      // table itself, not a copy with equal names.
      EXPECT_EQ(parser->GetEncoding(), kStandardEncoding);
    }
    if (line[0] == "matrix") {
      for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(parser->TopDict().fontMatrix[i], std::stod(line[1 + i]));
    }
    if (line[0] == "charset") {
      // In a font that is not CID-keyed a charset entry is a string number (SID), here looked up
      // among the 391 standard strings. The assertion before the lookup keeps a custom SID from
      // indexing past that table.
      int sid = parser->CharsetEntry(std::stoi(line[1]));
      ASSERT_LT(sid, 391);
      EXPECT_EQ(kCffStandardStrings[sid], line[2]) << "glyph " << line[1];
    }
  }
  EXPECT_FALSE(parser->IsCidKeyed());
  // Starting at -1 shows that the call itself writes 0 when there is no map.
  int length = -1;
  EXPECT_EQ(parser->GetCidToGidMap(&length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(CffParserTest, CustomEncodingMatchesFontTools) {
  std::string bytes = ReadWholeFile(FixturePath("fonts/nimbus_sans_custom_encoding.cff"));
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  // Codes that the file does not list stay empty strings, so an unexpected name at such a code
  // fails the comparison too.
  std::string expected[256];
  for (const auto& line : ReadExpectations("nimbus_sans_custom_encoding.txt")) {
    expected[std::stoi(line[1])] = line[2];
  }
  const char* const* encoding = parser->GetEncoding();
  ASSERT_NE(encoding, nullptr);
  for (int code = 0; code < 256; ++code) {
    // A null entry means that the code has no glyph. It is turned into an empty string because a
    // std::string cannot be compared with a null pointer.
    EXPECT_EQ(encoding[code] ? encoding[code] : "", expected[code]) << "code " << code;
  }
}

// Type1C programs that ps2pdf embedded, taken out of the PDF with qpdf.
TEST(CffParserTest, Ps2pdfProgramsGiveNameAndEncodingOfTheShownGlyphs) {
  for (const char* label : {"ps2pdf_type1c_0", "ps2pdf_type1c_1"}) {
    std::string bytes = ReadWholeFile(FixturePath(std::string("fonts/") + label + ".cff"));
    auto parser = Parse(bytes);
    ASSERT_TRUE(parser) << label;
    std::string expected[256];
    for (const auto& line : ReadExpectations(std::string(label) + ".txt")) {
      if (line[0] == "name") {
        EXPECT_EQ(NameOf(*parser), line[1]);
      } else {
        // Any keyword other than name must be code; a stray line stops the test instead of being
        // read as an encoding entry.
        ASSERT_EQ(line[0], "code");
        expected[std::stoi(line[1])] = line[2];
      }
    }
    const char* const* encoding = parser->GetEncoding();
    ASSERT_NE(encoding, nullptr);
    for (int code = 0; code < 256; ++code) {
      EXPECT_EQ(encoding[code] ? encoding[code] : "", expected[code]) << label << " " << code;
    }
  }
}

TEST(CffParserTest, LoadFileReadsAFileAndRefusesMissingOnes) {
  std::unique_ptr<CffParser> parser(
      CffParser::LoadFile(FixturePath("fonts/nimbus_sans_subset.cff").c_str()));
  ASSERT_TRUE(parser);
  EXPECT_EQ(NameOf(*parser), "NimbusSans-Regular");
  EXPECT_EQ(CffParser::LoadFile(FixturePath("fonts/no_such_font.cff").c_str()), nullptr);
  // This path can be opened but yields no bytes, so it covers an empty file as opposed to a
  // missing one.
  EXPECT_EQ(CffParser::LoadFile("/dev/null"), nullptr);
}

TEST(CffParserTest, ExtraByteBeforeTheHeaderIsSkipped) {
  CffLayout layout;
  layout.leadingByte = true;
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  EXPECT_EQ(NameOf(*parser), "TestFont");
  EXPECT_EQ(parser->GlyphCount(), 4);
  // The default width sits in the private dictionary, which is reached through an offset. Reading
  // it back shows that offsets still lead to the right place after the extra byte.
  EXPECT_EQ(parser->FontDict(0).defaultWidthX, 500);
}

TEST(CffParserTest, CidKeyedCharsetGivesCidToGlyphMap) {
  CffLayout layout;
  layout.cidKeyed = true;
  // Format 0: a zero byte, then one CID for each glyph from 1 on. Glyph 0 is never listed, so the
  // three CIDs belong to glyphs 1 to 3 of the four.
  layout.charset = std::string(1, '\0') + U16(10) + U16(20) + U16(30);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  ASSERT_TRUE(parser->IsCidKeyed());
  EXPECT_EQ(parser->GetEncoding(), nullptr);
  int length = 0;
  uint16_t* map = parser->GetCidToGidMap(&length);
  // The map reaches up to the highest CID in use, here 30, so it has 30 + 1 entries. CIDs without
  // a glyph hold 0.
  ASSERT_EQ(length, 31);
  for (int cid = 0; cid < length; ++cid) {
    int expected = cid == 10 ? 1 : cid == 20 ? 2 : cid == 30 ? 3 : 0;
    EXPECT_EQ(map[cid], expected) << "cid " << cid;
  }
  // The caller owns the map and gives it back through MemFree, not delete.
  document::MemFree(map);
}

TEST(CffParserTest, CharsetRangesFormatsOneAndTwo) {
  for (int format : {1, 2}) {
    CffLayout layout;
    layout.glyphCount = 6;
    layout.cidKeyed = true;
    // The two formats differ in the width of the count: one byte in format 1, two in format 2. It
    // counts the CIDs after the first, so 100 with a count of 2 covers 100, 101 and 102.
    std::string count = format == 1 ? std::string(1, '\x02') : U16(2);
    // CIDs 100-102, then 7 and 8 (the range reaching past the glyphs is cut).
    layout.charset = std::string(1, static_cast<char>(format)) + U16(100) + count + U16(7) +
                     (format == 1 ? std::string(1, '\x09') : U16(9));
    auto parser = Parse(BuildCff(layout));
    ASSERT_TRUE(parser) << "format " << format;
    // Glyph 0 is implied and has entry 0. Of the five glyphs left, three go to the first range, so
    // the second, which would run from 7 to 16, fills just two.
    int expected[] = {0, 100, 101, 102, 7, 8};
    for (int glyph = 0; glyph < 6; ++glyph) EXPECT_EQ(parser->CharsetEntry(glyph), expected[glyph]);
  }
}

TEST(CffParserTest, EncodingRangeFromCode255NamesOnlyThatCodeButUsesThreeGlyphs) {
  CffLayout layout;
  layout.glyphCount = 5;
  layout.charset = kCharsetABCD;
  // Format 1: range 255 + 2 further codes (glyphs 1-3), then range 65 + 0 (glyph 4).
  layout.encoding = std::string("\x01\x02\xff\x02\x41\x00", 6);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  // Codes 256 and 257 do not exist, yet they use up glyphs 2 and 3 (B and C). That is why code 65
  // gets glyph 4, D; a parser that stopped counting at 255 would give it B.
  const char* const* encoding = parser->GetEncoding();
  EXPECT_STREQ(encoding[255], "A");
  EXPECT_STREQ(encoding[65], "D");
  // Counting all the names catches one written to a wrong code, for instance by a range that wraps
  // round to 0.
  int named = 0;
  for (int code = 0; code < 256; ++code) named += encoding[code] != nullptr;
  EXPECT_EQ(named, 2);
}

TEST(CffParserTest, EncodingSupplementsAddCodesAndStrings) {
  CffLayout layout;
  layout.glyphCount = 5;
  layout.charset = kCharsetABCD;
  // The standard strings take SIDs 0 to 390, so the first string of the font itself is SID 391.
  layout.strings = {"Custom"};
  // Format 0 with supplements: glyphs 1, 2 at codes 0x61, 0x62; code 0x63 gets
  // the string SID 391 and code 0x61 is taken over by standard string 38 (E).
  layout.encoding = std::string("\x80\x02\x61\x62\x02\x63", 6) + U16(391) + Byte(0x61) + U16(38);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  // The high bit of the format byte 0x80 announces the supplements. They are applied after the
  // base codes, so at 0x61 the name E replaces the A of glyph 1.
  const char* const* encoding = parser->GetEncoding();
  EXPECT_STREQ(encoding[0x61], "E");
  EXPECT_STREQ(encoding[0x62], "B");
  EXPECT_STREQ(encoding[0x63], "Custom");
  EXPECT_EQ(encoding[0x64], nullptr);
}

TEST(CffParserTest, EncodingFormatZeroIsLimitedToTheGlyphs) {
  CffLayout layout;
  layout.glyphCount = 3;
  layout.charset = std::string(1, '\0') + U16(34) + U16(35);
  // Five codes are listed, but besides glyph 0 the font has only two glyphs. Codes 0x43 to 0x45
  // have no glyph to name and must not lead to a read past the charset.
  layout.encoding = std::string("\x00\x05\x41\x42\x43\x44\x45", 7);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  EXPECT_STREQ(parser->GetEncoding()[0x41], "A");
  EXPECT_STREQ(parser->GetEncoding()[0x42], "B");
  EXPECT_EQ(parser->GetEncoding()[0x43], nullptr);
}

// Encoding offset 1: the predefined expert encoding.
TEST(CffParserTest, PredefinedExpertEncoding) {
  CffLayout layout;
  layout.predefinedEncoding = 1;
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  const char* const* encoding = parser->GetEncoding();
  ASSERT_EQ(encoding, kCffExpertEncoding);
  const struct {
    int code;
    const char* glyph;  // null: no glyph
  } kCases[] = {
      {0x20, "space"},          {0x21, "exclamsmall"}, {0x23, nullptr},
      {0x24, "dollaroldstyle"}, {0x56, "ff"},          {0x61, "Asmall"},
      {0xA2, "centoldstyle"},   {0xAB, nullptr},       {0xC5, "twothirds"},
      {0xFF, "Ydieresissmall"},
  };
  // The table mixes names with gaps, since an entry shifted by one place shows up most easily next
  // to a gap.
  for (const auto& c : kCases) {
    if (c.glyph) {
      EXPECT_STREQ(encoding[c.code], c.glyph) << c.code;
    } else {
      EXPECT_EQ(encoding[c.code], nullptr) << c.code;
    }
  }
  // The total covers the codes that are not sampled above.
  int named = 0;
  for (int code = 0; code < 256; ++code) named += encoding[code] != nullptr;
  EXPECT_EQ(named, 165);
}

TEST(CffParserTest, DictRealsAndHugeNumbers) {
  CffLayout layout;
  // FontMatrix [1.5E-2 0 0 -2.25 0 0] with reals, and a UniqueID of 1E30,
  // which is clamped rather than converted out of range.
  std::string real = std::string("\x1e\x1a\x5c\x2f", 4);
  // A real starts with 0x1e and goes on in half bytes, where a is the point, b is E, c is E-, e is
  // the minus sign and f ends the number: e2 a2 5f reads as -2.25.
  std::string negative = std::string("\x1e\xe2\xa2\x5f", 4);
  // Operands come before their operator in a dictionary, so the six matrix numbers precede 0x0C07
  // and the huge number precedes 13.
  layout.topExtra = real + DictInt(0) + DictInt(0) + negative + DictInt(0) + DictInt(0) +
                    DictOp(0x0C07) + std::string("\x1e\x1b\x30\xff", 4) + DictOp(13);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  EXPECT_DOUBLE_EQ(parser->TopDict().fontMatrix[0], 0.015);
  EXPECT_DOUBLE_EQ(parser->TopDict().fontMatrix[3], -2.25);
  EXPECT_TRUE(parser->TopDict().hasFontMatrix);
  EXPECT_EQ(parser->TopDict().uniqueId, INT_MAX);
}

TEST(CffParserTest, PrivateDictionaryFields) {
  CffLayout layout;
  // BlueValues as deltas -10 10 490 20; StdVW 80; Subrs at +40 from the dictionary.
  layout.privateDict = DictInt(-10) + DictInt(10) + DictInt(490) + DictInt(20) + DictOp(6) +
                       DictInt(80) + DictOp(11) + DictInt(40) + DictOp(19);
  auto parser = Parse(BuildCff(layout));
  ASSERT_TRUE(parser);
  const CffPrivateDict& dict = parser->FontDict(0);
  ASSERT_EQ(dict.blueValueCount, 4);
  // Each value adds its delta to the one before: -10, then -10 + 10 = 0, 0 + 490 = 490 and 490 +
  // 20 = 510.
  EXPECT_EQ(dict.blueValues[0], -10);
  EXPECT_EQ(dict.blueValues[1], 0);
  EXPECT_EQ(dict.blueValues[2], 490);
  EXPECT_EQ(dict.blueValues[3], 510);
  EXPECT_TRUE(dict.hasStdVW);
  EXPECT_EQ(dict.stdVW, 80);
  // The file stores this offset relative to the private dictionary; the parser reports it relative
  // to the font data, so the dictionary's own offset is added.
  EXPECT_EQ(dict.subrsOffset, parser->TopDict().privateOffset + 40);
  // The dictionary above has no such entry, so this is the default.
  EXPECT_EQ(dict.blueScale, 0.039625);
}

TEST(CffParserTest, FdSelectFormats) {
  struct Case {
    const char* label;
    std::string fdSelect;
    bool parses;
    int fd[4];
  };
  // Format 0 has one byte for each glyph. Format 3 has a range count, then pairs of first glyph
  // and dictionary, then a sentinel that must equal the glyph count: ranges 0 to 1 and 2 to 3 with
  // sentinel 4 give 1, 1, 0, 0.
  const Case cases[] = {
      {"format 0", std::string("\x00\x00\x01\x01\x00", 5), true, {0, 1, 1, 0}},
      {"format 3",
       std::string("\x03", 1) + U16(2) + U16(0) + Byte(1) + U16(2) + Byte(0) + U16(4),
       true,
       {1, 1, 0, 0}},
      // A dictionary index past the FDArray counts as the first dictionary.
      {"index past FDArray", std::string("\x00\x00\x07\x01\x00", 5), true, {0, 0, 1, 0}},
      {"sentinel below last range",
       std::string("\x03", 1) + U16(2) + U16(0) + Byte(1) + U16(3) + Byte(0) + U16(2),
       false,
       {}},
      {"range past glyph count",
       std::string("\x03", 1) + U16(1) + U16(0) + Byte(1) + U16(5),
       false,
       {}},
      {"outside the data", std::string("\x00\x00\x00\x00\x00", 5), false, {}},
  };
  for (const Case& c : cases) {
    CffLayout layout;
    layout.cidKeyed = true;
    layout.fontDictCount = 2;
    layout.fdSelect = c.fdSelect;
    // A second FDSelect entry takes over the first one's offset.
    if (!c.parses && c.fdSelect[0] == 0) layout.topExtra = DictInt(100000) + DictOp(0x0C25);
    auto parser = Parse(BuildCff(layout));
    ASSERT_EQ(parser != nullptr, c.parses) << c.label;
    // A refused program has no dictionaries to compare, which is why the failing cases leave fd
    // empty.
    if (!parser) continue;
    EXPECT_EQ(parser->FontDictCount(), 2);
    for (int glyph = 0; glyph < 4; ++glyph) {
      EXPECT_EQ(parser->FontDictOfGlyph(glyph), c.fd[glyph]) << c.label << " glyph " << glyph;
    }
  }
}

TEST(CffParserTest, FailuresOfTheStructure) {
  struct Case {
    const char* label;
    std::string bytes;
  };
  CffLayout noPrivateOperands;
  noPrivateOperands.cidKeyed = true;
  noPrivateOperands.fontDictExtra = DictInt(5) + DictOp(18);  // Private with one operand ...
  std::string fontDictOneOperand = BuildCff(noPrivateOperands);
  CffLayout noCharStrings;
  // An offset of 0 for operator 17 counts as having no CharStrings.
  noCharStrings.topExtra = DictInt(0) + DictOp(17);
  CffLayout badString;
  badString.glyphCount = 2;
  // The layout adds no strings, so SID 395 names nothing. The encoding below gives that glyph a
  // code, which makes its name necessary.
  badString.charset = std::string(1, '\0') + U16(395);  // a SID past the String INDEX
  badString.encoding = std::string("\x00\x01\x41", 3);
  // The handmade entries start with a four-byte header. An INDEX begins with a two-byte count, and
  // its offsets may be 1 to 4 bytes wide, so 5 is refused.
  const Case cases[] = {
      {"empty", ""},
      {"empty Name INDEX", std::string("\x01\x00\x04\x04", 4) + U16(0) + U16(0)},
      {"offset size 5", std::string("\x01\x00\x04\x04", 4) + U16(1) + "\x05"},
      {"no CharStrings", BuildCff(noCharStrings)},
      {"unreadable encoding name", BuildCff(badString)},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.bytes), nullptr) << c.label;
  // ... is refused only where the entry is the font dictionary's Private.
  EXPECT_EQ(Parse(fontDictOneOperand), nullptr);
}

TEST(CffParserTest, EveryPrefixAndRandomFlipsParseOrFailCleanly) {
  std::string bytes = ReadWholeFile(FixturePath("fonts/nimbus_sans_custom_encoding.cff"));
  ASSERT_FALSE(bytes.empty());
  for (size_t length = 0; length < bytes.size(); ++length) {
    auto parser = Parse(bytes.substr(0, length));
    if (parser) {
      // A cut program may still parse when the missing tail is not needed, but then the glyph
      // count must be that of the whole font.
      EXPECT_EQ(parser->GlyphCount(), 17);
    }
  }
  // The fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string cid;
  {
    CffLayout layout;
    layout.cidKeyed = true;
    layout.fontDictCount = 2;
    // One range gives all four glyphs dictionary 1, the last one. Together with the charset this
    // lets the damage reach the CID map and the dictionary choice, which the first font does not
    // have.
    layout.fdSelect = std::string("\x03", 1) + U16(1) + U16(0) + Byte(1) + U16(4);
    layout.charset = std::string(1, '\0') + U16(10) + U16(20) + U16(30);
    cid = BuildCff(layout);
  }
  for (const std::string* original : {&bytes, &cid}) {
    for (int round = 0; round < 5000; ++round) {
      std::string damaged = *original;
      // Between one and four bytes are overwritten: round 0 changes one, round 3 four, round 4 one
      // again.
      for (int flips = 1 + round % 4; flips > 0; --flips) {
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
      auto parser = Parse(damaged);
      if (!parser) continue;
      int length = 0;
      // The result is null for a font that is not CID-keyed, so MemFree is called with null here
      // as well.
      document::MemFree(parser->GetCidToGidMap(&length));
      for (int glyph = 0; glyph < parser->GlyphCount(); ++glyph) {
        // Even with damaged FDSelect data the index must stay below the number of dictionaries,
        // because callers use it to pick one.
        ASSERT_LT(parser->FontDictOfGlyph(glyph), parser->FontDictCount());
      }
    }
  }
}

}  // namespace
}  // namespace morvenda::content
