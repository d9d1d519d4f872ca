/*
 * Parses font bytes, has the parser write the font again, and compares what comes out with what
 * went in. The input is either a fixture file, sometimes damaged on purpose, or a tiny font put
 * together in memory from single tables. Parse keeps the bytes alive beside the parser, Rewrite
 * collects the written font, and Locations turns the glyph locations into plain byte offsets. A
 * table record's offset counts in the bytes its own parser was given, so old and new fonts must
 * each be read with their own records. ExpectValidSfnt judges the structure itself, while FreeType
 * and fontTools give a second opinion where they are installed.
 */
#include "engine/content/truetype_parser.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/content/font_program_tables.h"
#include "engine/document/memory.h"
#include "tests/engine/content/font_program_test_support.h"
#include "tests/support/freetype_probe.h"

namespace morvenda::content {
namespace {

using testing::BuildCff;
using testing::BuildSfnt;
using testing::CffLayout;
using testing::FixturePath;
using testing::ReadExpectations;
using testing::ReadWholeFile;
using testing::U16;
using testing::U32;

// A parser with its own copy of the bytes, so that temporaries can be parsed.
struct Parsed {
  // Held through a pointer so that the address handed to the parser stays the same when a Parsed
  // is moved. A string held by value may carry short contents inside itself, and these would move
  // with it.
  std::unique_ptr<std::string> bytes;
  // Null when the bytes were refused. Being declared after bytes, it is destroyed before them.
  std::unique_ptr<TrueTypeParser> parser;
  explicit operator bool() const { return parser != nullptr; }
  TrueTypeParser* operator->() const { return parser.get(); }
  TrueTypeParser& operator*() const { return *parser; }
};

// The pointer and size come from the copy in out.bytes, not from the argument, which may be a
// temporary that dies at the end of the caller's statement.
Parsed Parse(const std::string& bytes) {
  Parsed out{std::make_unique<std::string>(bytes), nullptr};
  out.parser.reset(TrueTypeParser::MakeFromBuffer(
      reinterpret_cast<const uint8_t*>(out.bytes->data()), static_cast<int>(out.bytes->size())));
  return out;
}

std::string Fixture(const char* name) {
  return ReadWholeFile(FixturePath(std::string("fonts/") + name));
}

// Output callback for WriteFont. It appends, so the font may arrive in any number of pieces; data
// is the string that Rewrite passed in.
void AppendPiece(void* data, const char* bytes, int length) {
  static_cast<std::string*>(data)->append(bytes, length);
}

// Gives an empty string when the parser writes nothing, as it does for a CFF-flavoured font.
std::string Rewrite(const TrueTypeParser& parser) {
  std::string out;
  parser.WriteFont(AppendPiece, &out);
  return out;
}

// Reads a big-endian number. Each byte goes through uint8_t first because char may be signed: 0x80
// would otherwise widen to 0xFFFFFF80 and spoil the higher bytes. The position is not checked, so
// the caller must know that four bytes follow.
uint32_t Get32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8) |
         static_cast<uint8_t>(s[at + 3]);
}

// The result is unsigned, 0 to 65535. Signed fields such as side bearings can still be compared
// with each other, as both sides are read in the same way.
int Get16(const std::string& s, size_t at) {
  return (static_cast<uint8_t>(s[at]) << 8) | static_cast<uint8_t>(s[at + 1]);
}

// Overwrites two bytes in place, high byte first, leaving checksums as they were. Tests use it to
// damage a single field of a font.
void Put16(std::string* s, size_t at, int value) {
  (*s)[at] = static_cast<char>(value >> 8);
  (*s)[at + 1] = static_cast<char>(value);
}

uint32_t Checksum(const std::string& bytes) {
  return TrueTypeParser::ComputeChecksum(reinterpret_cast<const uint8_t*>(bytes.data()),
                                         static_cast<int64_t>(bytes.size()));
}

// Our own check of a written font: header fields, tags in order, aligned
// tables inside the file, every table checksum and the whole-file sum.
void ExpectValidSfnt(const std::string& font) {
  // An ASSERT in a helper leaves just the helper, so the calling test goes on after a failure
  // here.
  ASSERT_GE(font.size(), 12u);
  int count = Get16(font, 4);
  int selector = Get16(font, 8);
  EXPECT_EQ(Get32(font, 0), 0x00010000u);
  // The selector must be the exponent of the largest power of two not above the table count. For
  // 10 tables it is 3, since 8 <= 10 < 16; the search range is then 16 * 8 = 128 and the remainder
  // 160 - 128 = 32.
  EXPECT_EQ(Get16(font, 6), 16 << selector);
  EXPECT_LE(1 << selector, count);
  EXPECT_GT(2 << selector, count);
  EXPECT_EQ(Get16(font, 10), 16 * count - (16 << selector));
  uint32_t previousTag = 0;
  for (int i = 0; i < count; ++i) {
    size_t entry = 12 + 16 * static_cast<size_t>(i);
    uint32_t tag = Get32(font, entry), checksum = Get32(font, entry + 4);
    uint32_t offset = Get32(font, entry + 8), length = Get32(font, entry + 12);
    if (i > 0) {
      // Strictly greater, so a tag that appears twice fails as well as one out of order.
      EXPECT_GT(tag, previousTag);
    }
    previousTag = tag;
    EXPECT_EQ(offset % 4, 0u);
    // The sum is made in 64 bits, because two 32-bit fields could wrap around and seem to fit.
    // Stopping here also keeps substr from throwing on an offset past the end.
    ASSERT_LE(uint64_t{offset} + length, font.size());
    std::string table = font.substr(offset, length);
    // Bytes 8 to 11 of head hold the adjustment for the whole file. The table's own checksum is
    // defined with that field as zero, so it is blanked in the copy first.
    if (tag == TrueTypeParser::MakeTag("head")) table.replace(8, 4, std::string(4, '\0'));
    EXPECT_EQ(Checksum(table), checksum) << "table " << i;
  }
  // The adjustment in head is chosen so that the sum over the complete file comes to this constant
  // of the sfnt format. A change to any table after the adjustment was worked out would show here.
  EXPECT_EQ(Checksum(font), 0xB1B0AFBAu);
}

// Opens the font with python3-fonttools, checking every table checksum and
// decompiling every table; skipped where the tool is missing.
void ExpectFontToolsAccepts(const std::string& font) {
  // A non-zero status covers both a missing interpreter and a missing module. The skip returns
  // from this helper alone, so checks made before the call have already counted.
  if (std::system("/usr/bin/python3 -c 'import fontTools' 2>/dev/null") != 0) {
    GTEST_SKIP() << "python3-fonttools not installed";
  }
  char path[] = "/tmp/truetype_parser_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, font.data(), font.size()), static_cast<ssize_t>(font.size()));
  close(fd);
  std::string command =
      "/usr/bin/python3 -c 'import io, sys\n"
      "from fontTools.ttLib import TTFont\n"
      "font = TTFont(sys.argv[1], checkChecksums=2)\n"
      "font.saveXML(io.StringIO())' ";
  int status = std::system((command + path).c_str());
  // Removed before the status is checked, so a failure leaves no file behind.
  std::remove(path);
  EXPECT_EQ(status, 0);
}

// The font must open in FreeType from memory and every glyph must load.
void ExpectFreeTypeLoadsEveryGlyph(const std::string& font, int glyphCount) {
  // The probe reports what happened and leaves the verdict to this helper. A library that is not
  // installed skips the check, but one that is found and does not start counts as a failure.
  const testing::FreeTypeProbe probe = testing::ProbeWithFreeType(font, glyphCount);
  if (!probe.libraryFound) GTEST_SKIP() << "libfreetype6 not installed";
  ASSERT_TRUE(probe.started);
  EXPECT_TRUE(probe.opened);
  for (int glyph : probe.failedGlyphs) ADD_FAILURE() << "glyph " << glyph;
}

TEST(TrueTypeParserTest, SubsetGivesTablesCmapsAndNamesAsFontToolsReadsThem) {
  std::string bytes = Fixture("dejavu_subset.ttf");
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  EXPECT_FALSE(parser->IsCffFlavoured());
  int checkedCodes = 0, checkedNames = 0;
  // The first word of each line in the expectations file picks the check, and the other words are
  // its arguments and the expected result.
  for (const auto& line : ReadExpectations("dejavu_subset.txt")) {
    if (line[0] == "glyphs") {
      EXPECT_EQ(parser->GlyphCount(), std::stoi(line[1]));
    } else if (line[0] == "locformat") {
      EXPECT_EQ(parser->LocationFormat(), std::stoi(line[1]));
    } else if (line[0] == "bbox") {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(parser->FontBox()[i], std::stoi(line[1 + i]));
    } else if (line[0] == "cmap") {
      int platform = std::stoi(line[1]), encoding = std::stoi(line[2]);
      int index = -1;
      // The file names a cmap by platform and encoding while the parser takes an index, so the
      // index is looked up first.
      for (int i = 0; i < parser->GetCmapCount(); ++i) {
        if (parser->GetCmapPlatform(i) == platform && parser->GetCmapEncoding(i) == encoding) {
          index = i;
        }
      }
      ASSERT_GE(index, 0);
      EXPECT_EQ(parser->MapCodeToGlyph(index, std::stoi(line[3])), std::stoi(line[4]))
          << "code " << line[3];
      ++checkedCodes;
    } else if (line[0] == "name") {
      // An unknown name also gives glyph 0, as the lookup of "nosuchglyph" below shows, so a match
      // for .notdef would prove nothing.
      if (line[1] != ".notdef") {
        EXPECT_EQ(parser->MapNameToGlyph(line[1].c_str()), std::stoi(line[2])) << line[1];
      }
      ++checkedNames;
    }
  }
  // Guards against an empty or shortened expectations file, with which the loop would pass without
  // checking anything: 128 codes for each of two cmaps.
  EXPECT_EQ(checkedCodes, 2 * 128);
  EXPECT_GT(checkedNames, 10);
  EXPECT_EQ(parser->MapNameToGlyph("nosuchglyph"), 0);
  EXPECT_EQ(parser->MapCodeToGlyph(5, 65), 0);
}

// A font without damage must come back byte for byte, both from memory and from a file.
// DamagedFontTest covers the opposite case, where the output has to differ.
TEST(TrueTypeParserTest, IntactFontIsWrittenUnchanged) {
  std::string bytes = Fixture("dejavu_subset.ttf");
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  EXPECT_EQ(Rewrite(*parser), bytes);
  std::unique_ptr<TrueTypeParser> loaded(
      TrueTypeParser::LoadFile(FixturePath("fonts/dejavu_subset.ttf").c_str()));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(Rewrite(*loaded), bytes);
  // Reading this device gives no bytes at all, and an empty font is refused with a null pointer.
  EXPECT_EQ(TrueTypeParser::LoadFile("/dev/null"), nullptr);
}

struct DamagedCase {
  const char* fixture;
  const char* label;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DamagedCase. Without it, failures would show the raw bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class DamagedFontTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFontTest, RewrittenFontIsValidAndLoads) {
  std::string bytes = Fixture(GetParam().fixture);
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  std::string font = Rewrite(*parser);
  // Makes sure that a repair took place. For an unchanged copy the checks below would say nothing
  // about the rebuilding.
  ASSERT_NE(font, bytes);
  ExpectValidSfnt(font);
  auto again = Parse(font);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->GlyphCount(), parser->GlyphCount());
  // These four must be present in the written font even when the fixture came without them.
  // FindTable gives a negative index for a missing table.
  for (uint32_t tag : {TrueTypeParser::MakeTag("cmap"), TrueTypeParser::MakeTag("name"),
                       TrueTypeParser::MakeTag("post"), TrueTypeParser::MakeTag("OS/2")}) {
    EXPECT_GE(again->FindTable(tag), 0) << std::hex << tag;
  }
  // The repaired copy needs no further repair.
  EXPECT_EQ(Rewrite(*again), font);
  ExpectFreeTypeLoadsEveryGlyph(font, parser->GlyphCount());
  ExpectFontToolsAccepts(font);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, DamagedFontTest,
    ::testing::Values(DamagedCase{"dejavu_no_os2_name_post.ttf", "no OS/2, name and post"},
                      DamagedCase{"dejavu_one_hmetric.ttf", "one horizontal metric"},
                      DamagedCase{"dejavu_zero_length_table.ttf", "zero-length name"},
                      DamagedCase{"dejavu_bad_loca.ttf", "backward and 8-byte glyphs"}));

// Returns byte offsets from the start of glyf, one more than there are glyphs: glyph i runs from
// entry i to entry i + 1, and the last entry is the end of the last glyph. The long form stores
// offsets as they are, the short form stores half of them, so a stored 7 means byte 14. The font
// must be the very bytes the parser was made from.
std::vector<int64_t> Locations(const std::string& font, const TrueTypeParser& parser) {
  const TrueTypeTableRecord& loca = parser.Table(parser.FindTable(TrueTypeParser::MakeTag("loca")));
  std::vector<int64_t> out;
  for (int i = 0; i <= parser.GlyphCount(); ++i) {
    out.push_back(parser.LocationFormat() ? Get32(font, loca.offset + 4 * i)
                                          : 2 * int64_t{Get16(font, loca.offset + 2 * i)});
  }
  return out;
}

TEST(TrueTypeParserTest, GlyphsPutBackInOrderAndShortGlyphEmptied) {
  std::string bytes = Fixture("dejavu_bad_loca.ttf");
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  std::vector<int64_t> before = Locations(bytes, *parser);
  std::string font = Rewrite(*parser);
  auto rewritten = Parse(font);
  ASSERT_TRUE(rewritten);
  std::vector<int64_t> after = Locations(font, *rewritten);
  int emptied = 0;
  for (int i = 0; i < parser->GlyphCount(); ++i) {
    EXPECT_LE(after[i], after[i + 1]);
    EXPECT_EQ(after[i] % 4, 0);
    // Eight bytes cannot hold even the 10-byte header of a glyph, so such a glyph has to come out
    // with no length. The old differences may be negative where locations run backwards, and those
    // do not match here.
    if (before[i + 1] - before[i] == 8) {
      EXPECT_EQ(after[i + 1], after[i]) << "glyph " << i;
      ++emptied;
    }
  }
  // Shows that the fixture really contains the case, since the loop would also pass if no glyph
  // had 8 bytes.
  EXPECT_EQ(emptied, 1);
}

// One byte lost from, or added to, a font program after its table directory
// was written: the tables and glyphs behind that point sit a byte away from
// where the directory and the locations say.
struct ShiftedCase {
  const char* label;
  bool lost;  // the byte before glyph kShiftedGlyph lost, else one added before head
};

// With the byte in front of glyph 8 gone, glyph 7 is the one that is cut short, and glyph 8 is the
// first to sit one byte early.
constexpr int kShiftedGlyph = 8;

class ShiftedFontTest : public ::testing::TestWithParam<ShiftedCase> {};

// The intact font serves as the reference. Its offsets are taken before the byte is lost or added,
// and the directory inside the changed bytes is left as it was, so it no longer agrees with the
// contents.
TEST_P(ShiftedFontTest, TablesAndGlyphsAreReadWhereTheyAre) {
  const std::string original = Fixture("dejavu_subset.ttf");
  auto intact = Parse(original);
  ASSERT_TRUE(intact);
  const TrueTypeTableRecord glyf =
      intact->Table(intact->FindTable(TrueTypeParser::MakeTag("glyf")));
  const TrueTypeTableRecord head =
      intact->Table(intact->FindTable(TrueTypeParser::MakeTag("head")));
  const std::vector<int64_t> before = Locations(original, *intact);
  std::string bytes = original;
  if (GetParam().lost) {
    // The byte before the glyph: the glyph in front of it loses its last byte.
    bytes.erase(glyf.offset + before[kShiftedGlyph] - 1, 1);
  } else {
    // Moves head and whatever is stored behind it one byte later, while tables in front of head
    // stay where the directory says.
    bytes.insert(head.offset, 1, '\0');
  }
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->GlyphCount(), intact->GlyphCount());
  EXPECT_EQ(parser->LocationFormat(), intact->LocationFormat());
  const std::string font = Rewrite(*parser);
  ExpectValidSfnt(font);
  auto rewritten = Parse(font);
  ASSERT_TRUE(rewritten);
  ASSERT_EQ(rewritten->GlyphCount(), intact->GlyphCount());
  // Names are looked up through post and codes through cmap, so these two loops show that both
  // tables were found at their real places as well.
  for (const char* name : {"H", "W", "d", "o", "r", "zero"}) {
    EXPECT_EQ(rewritten->MapNameToGlyph(name), intact->MapNameToGlyph(name)) << name;
  }
  for (int code : {0x20, 0x48, 0x57, 0x64, 0x6F, 0x72}) {
    EXPECT_EQ(rewritten->MapCodeToGlyph(0, code), intact->MapCodeToGlyph(0, code)) << code;
  }
  // Every glyph but the one that lost a byte holds its own bytes again.
  const TrueTypeTableRecord& newGlyf =
      rewritten->Table(rewritten->FindTable(TrueTypeParser::MakeTag("glyf")));
  const std::vector<int64_t> after = Locations(font, *rewritten);
  for (int i = 0; i < intact->GlyphCount(); ++i) {
    // This glyph lost its last byte for good, so its contents cannot match.
    if (GetParam().lost && i == kShiftedGlyph - 1) continue;
    // The length comes from the intact font. A rewritten glyph may be followed by padding up to
    // the next multiple of four, which this comparison leaves out.
    const int64_t length = before[i + 1] - before[i];
    EXPECT_EQ(font.substr(newGlyf.offset + after[i], length),
              original.substr(glyf.offset + before[i], length))
        << "glyph " << i;
  }
  ExpectFreeTypeLoadsEveryGlyph(font, intact->GlyphCount());
}

INSTANTIATE_TEST_SUITE_P(Variants, ShiftedFontTest,
                         ::testing::Values(ShiftedCase{"byte lost between glyphs", true},
                                           ShiftedCase{"byte added before the tables", false}),
                         [](const auto& info) {
                           // GoogleTest allows no spaces in test names, so the labels above cannot
                           // serve and a single word is chosen from the flag.
                           return std::string(info.param.lost ? "Lost" : "Added");
                         });

// composite_cycle.ttf (make_composite_cycle_font.py): B is made of A and
// itself, C of D and D of C; E is A moved. Glyphs on a cycle are written
// empty, so the font engine never walks them; the others keep their bytes.
TEST(TrueTypeParserTest, GlyphsMadeOfThemselvesAreEmptied) {
  const std::string bytes = Fixture("composite_cycle.ttf");
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  ASSERT_EQ(parser->GlyphCount(), 6);
  const std::string font = Rewrite(*parser);
  ExpectValidSfnt(font);
  auto rewritten = Parse(font);
  ASSERT_TRUE(rewritten);
  const TrueTypeTableRecord& glyf =
      parser->Table(parser->FindTable(TrueTypeParser::MakeTag("glyf")));
  const TrueTypeTableRecord& newGlyf =
      rewritten->Table(rewritten->FindTable(TrueTypeParser::MakeTag("glyf")));
  const std::vector<int64_t> before = Locations(bytes, *parser);
  const std::vector<int64_t> after = Locations(font, *rewritten);
  for (int glyph = 0; glyph < 6; ++glyph) {
    // Glyphs 2, 3 and 4 are B, C and D. E is glyph 5; it refers to A, but no path leads from there
    // back to E, so it must be kept.
    const bool onCycle = glyph >= 2 && glyph <= 4;
    const int64_t length = before[glyph + 1] - before[glyph];
    // Kept glyphs are padded to a multiple of four: a length of 14 gives (14 + 3) / 4 * 4 = 16.
    EXPECT_EQ(after[glyph + 1] - after[glyph], onCycle ? 0 : (length + 3) / 4 * 4) << glyph;
    if (!onCycle) {
      EXPECT_EQ(font.substr(newGlyf.offset + after[glyph], length),
                bytes.substr(glyf.offset + before[glyph], length))
          << glyph;
    }
  }
  ExpectFreeTypeLoadsEveryGlyph(font, 6);
}

TEST(TrueTypeParserTest, MissingMetricsRepeatTheLastAdvance) {
  std::string bytes = Fixture("dejavu_one_hmetric.ttf");
  auto parser = Parse(bytes);
  ASSERT_TRUE(parser);
  const TrueTypeTableRecord& hmtx =
      parser->Table(parser->FindTable(TrueTypeParser::MakeTag("hmtx")));
  // The old table starts with its one pair of advance and side bearing, so the advance to be
  // repeated is at its very start.
  int firstAdvance = Get16(bytes, hmtx.offset);
  std::string font = Rewrite(*parser);
  auto rewritten = Parse(font);
  const TrueTypeTableRecord& hhea =
      rewritten->Table(rewritten->FindTable(TrueTypeParser::MakeTag("hhea")));
  const TrueTypeTableRecord& newHmtx =
      rewritten->Table(rewritten->FindTable(TrueTypeParser::MakeTag("hmtx")));
  // Bytes 34 and 35 of hhea hold the number of full pairs in hmtx. After the repair each glyph has
  // a pair of its own, which makes four bytes per glyph.
  EXPECT_EQ(Get16(font, hhea.offset + 34), parser->GlyphCount());
  ASSERT_EQ(newHmtx.length, 4 * parser->GlyphCount());
  for (int i = 0; i < parser->GlyphCount(); ++i) {
    EXPECT_EQ(Get16(font, newHmtx.offset + 4 * i), firstAdvance);
    // Side bearings: the old table read as one pair, then side bearings.
    int oldBearing = i == 0 ? Get16(bytes, hmtx.offset + 2) : Get16(bytes, hmtx.offset + 2 + 2 * i);
    // Glyph 3, for example, has its old bearing at byte 2 + 2 * 3 = 8 of the old table and its new
    // one at byte 4 * 3 + 2 = 14. The bearings must survive although the advances are filled in.
    EXPECT_EQ(Get16(font, newHmtx.offset + 4 * i + 2), oldBearing);
  }

  // With no metrics at all there is no last advance: advances become 0.
  const TrueTypeTableRecord& oldHhea =
      parser->Table(parser->FindTable(TrueTypeParser::MakeTag("hhea")));
  // Edits the test's own string. The first parser was made from a copy and does not see the
  // change, so the font is parsed again.
  Put16(&bytes, oldHhea.offset + 34, 0);
  auto none = Parse(bytes);
  ASSERT_TRUE(none);
  font = Rewrite(*none);
  ExpectValidSfnt(font);
  rewritten = Parse(font);
  const TrueTypeTableRecord& zeroHmtx =
      rewritten->Table(rewritten->FindTable(TrueTypeParser::MakeTag("hmtx")));
  EXPECT_EQ(Get16(font, zeroHmtx.offset), 0);
}

TEST(TrueTypeParserTest, ShortLocaLowersTheGlyphCount) {
  std::string bytes = Fixture("dejavu_subset.ttf");
  auto parser = Parse(bytes);
  int glyphs = parser->GlyphCount();
  const TrueTypeTableRecord& maxp =
      parser->Table(parser->FindTable(TrueTypeParser::MakeTag("maxp")));
  // Bytes 4 and 5 of maxp hold the glyph count. It now claims 20 glyphs more than loca has
  // locations for, and the parser must come down to the number that loca can serve.
  Put16(&bytes, maxp.offset + 4, glyphs + 20);
  auto lowered = Parse(bytes);
  ASSERT_TRUE(lowered);
  EXPECT_EQ(lowered->GlyphCount(), glyphs);
}

// A minimal TrueType font: glyphs of the given byte lengths (zeros), short
// locations, and whatever further tables the test adds.
std::string MinimalFont(const std::vector<int>& glyphLengths,
                        std::map<std::string, std::string> extra, int locFormat = 0) {
  // Builds the six tables the parser needs for TrueType outlines. There is no cmap, name, post or
  // OS/2 table unless the test adds one.
  int count = static_cast<int>(glyphLengths.size());
  // Besides the version, the fields set are the magic number at byte 12, the units per em at 18
  // and the location format at 50.
  std::string head(54, '\0');
  head.replace(0, 4, U32(0x00010000));
  head.replace(12, 4, U32(0x5F0F3CF5));
  head.replace(18, 2, U16(1000));
  head.replace(50, 2, U16(locFormat));
  std::string hhea(36, '\0');
  hhea.replace(0, 4, U32(0x00010000));
  // As many metric pairs as glyphs, so that the metrics need no repair.
  hhea.replace(34, 2, U16(count));
  std::string maxp = U32(0x00005000) + U16(count);
  std::string hmtx, loca, glyf;
  int64_t offset = 0;
  for (int length : glyphLengths) {
    hmtx += U16(500) + U16(0);
    // Short locations hold half the offset, so glyph lengths have to be even in that form. Two
    // glyphs of 14 bytes are stored as 0, 7 and, after the loop, 14.
    loca += locFormat ? U32(static_cast<uint32_t>(offset)) : U16(static_cast<int>(offset / 2));
    offset += length;
  }
  loca += locFormat ? U32(static_cast<uint32_t>(offset)) : U16(static_cast<int>(offset / 2));
  glyf.assign(offset, '\0');
  std::map<std::string, std::string> tables = {{"head", head}, {"hhea", hhea}, {"maxp", maxp},
                                               {"hmtx", hmtx}, {"loca", loca}, {"glyf", glyf}};
  // Replaces a table of the same name or adds a new one. StructuralFailures relies on the
  // replacing to put in tables that are too short.
  for (auto& [tag, bytes] : extra) tables[tag] = bytes;
  return BuildSfnt(0x00010000, tables);
}

// Takes pairs of platform and subtable bytes and keeps their order, so the position in the list is
// the cmap index in the lookups. The encoding is 0 throughout.
std::string CmapTable(const std::vector<std::pair<int, std::string>>& subtables) {
  std::string out = U16(0) + U16(static_cast<int>(subtables.size()));
  // Subtable offsets count from the start of the cmap table: 4 bytes of header and 8 per record,
  // so with three subtables the first one starts at 28.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(subtables.size());
  std::string body;
  for (const auto& [platform, bytes] : subtables) {
    out += U16(platform) + U16(0) + U32(offset + static_cast<uint32_t>(body.size()));
    body += bytes;
  }
  return out + body;
}

TEST(TrueTypeParserTest, CmapFormatsZeroFourAndSix) {
  std::string format0 = U16(0) + U16(262) + U16(0);
  for (int code = 0; code < 256; ++code) format0 += static_cast<char>(code == 0x41 ? 7 : 0);
  // Segments: 0x20-0x7E with idDelta 65535 (code - 1); 0x100-0x102 through
  // the glyph array (0x101 unmapped there); the closing 0xFFFF segment.
  std::string format4 = U16(4) + U16(0) + U16(0) + U16(6) + U16(4) + U16(1) + U16(2) + U16(0x7E) +
                        U16(0x102) + U16(0xFFFF) + U16(0) + U16(0x20) + U16(0x100) + U16(0xFFFF) +
                        U16(65535) + U16(10) + U16(1) + U16(0) + U16(4) + U16(0) + U16(9) + U16(0) +
                        U16(11);
  // Format 6 is one run of codes: it starts at 0x30 and has three glyphs, so 0x32 gives 6 and 0x33
  // is already outside.
  std::string format6 = U16(6) + U16(16) + U16(0) + U16(0x30) + U16(3) + U16(4) + U16(5) + U16(6);
  std::string font = MinimalFont(std::vector<int>(12, 0),
                                 {{"cmap", CmapTable({{1, format0}, {3, format4}, {0, format6}})}});
  auto parser = Parse(font);
  ASSERT_TRUE(parser);
  ASSERT_EQ(parser->GetCmapCount(), 3);
  struct Lookup {
    int cmap, code, glyph;
  };
  // In format 4, 0x41 gives (0x41 + 65535) mod 65536 = 0x40. Code 0x100 reads 9 from the glyph
  // array and adds the delta 10, which makes 19, and 0x102 gives 11 + 10 = 21. The entry for 0x101
  // is 0 and stays 0 without the delta. Results may exceed the font's 12 glyphs, because the
  // lookup reports what the table says. Cmap index 3, code -1 and codes beyond a table's reach all
  // give 0.
  const Lookup lookups[] = {
      {0, 0x41, 7},   {0, 0x42, 0},  {0, 256, 0},    {1, 0x20, 0x1F}, {1, 0x41, 0x40}, {1, 0x7F, 0},
      {1, 0x100, 19}, {1, 0x101, 0}, {1, 0x102, 21}, {1, 0x1F, 0},    {1, 0x10000, 0}, {2, 0x2F, 0},
      {2, 0x30, 4},   {2, 0x32, 6},  {2, 0x33, 0},   {3, 0x41, 0},    {0, -1, 0}};
  for (const Lookup& l : lookups) {
    EXPECT_EQ(parser->MapCodeToGlyph(l.cmap, l.code), l.glyph)
        << "cmap " << l.cmap << " code " << l.code;
  }

  // No segments at all: nothing is mapped, and nothing is read before the table.
  std::string empty4 = U16(4) + U16(16) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0) + U16(0);
  auto none = Parse(MinimalFont({0}, {{"cmap", CmapTable({{3, empty4}})}}));
  ASSERT_TRUE(none);
  EXPECT_EQ(none->MapCodeToGlyph(0, 0), 0);
  EXPECT_EQ(none->MapCodeToGlyph(0, 0x41), 0);
}

// A high-byte mapping (format 2), as python3-fonttools decodes it: one-byte
// codes 0x20-0x22 through sub-header 0 (0x21 unmapped), and two-byte codes
// 0x8140-0x8141 through sub-header 1 with idDelta 10 (first byte 0x81).
TEST(TrueTypeParserTest, CmapFormatTwo) {
  std::string keys;
  // A key is eight times the sub-header's number, so 8 selects sub-header 1. The zero for other
  // bytes means a one-byte code through sub-header 0.
  for (int high = 0; high < 256; ++high) keys += U16(high == 0x81 ? 8 : 0);
  // Each sub-header holds the first low byte, a count, a delta and a range offset, and the offset
  // counts from its own field. The first field is at byte 6, and 6 + 10 = 16 is the start of the
  // glyphs. The second is at byte 14, and 14 + 8 = 22 is the fourth glyph entry, so 0x8140 gives 1
  // + 10 = 11.
  const std::string headers =
      U16(0x20) + U16(3) + U16(0) + U16(10) + U16(0x40) + U16(2) + U16(10) + U16(8);
  const std::string glyphs = U16(5) + U16(0) + U16(7) + U16(1) + U16(2);
  const std::string format2 = U16(2) + U16(6 + 512 + 16 + 10) + U16(0) + keys + headers + glyphs;
  auto parser = Parse(MinimalFont(std::vector<int>(14, 0), {{"cmap", CmapTable({{3, format2}})}}));
  ASSERT_TRUE(parser);
  struct Lookup {
    int code, glyph;
  };
  // 0x81 alone is just the first half of a code, and 0x82 starts no two-byte code, so both give
  // nothing. 0x10020 must not be cut to 16 bits, or it would find glyph 5 of code 0x20.
  for (const Lookup& l : {Lookup{0x20, 5}, Lookup{0x21, 0}, Lookup{0x22, 7}, Lookup{0x23, 0},
                          Lookup{0x1F, 0}, Lookup{0x81, 0}, Lookup{0x8140, 11}, Lookup{0x8141, 12},
                          Lookup{0x8142, 0}, Lookup{0x8240, 0}, Lookup{0x10020, 0}}) {
    EXPECT_EQ(parser->MapCodeToGlyph(0, l.code), l.glyph) << std::hex << l.code;
  }
}

// A string as post stores it, with one byte of length in front, so the text may have at most 255
// characters.
std::string Pascal(const std::string& text) { return static_cast<char>(text.size()) + text; }

TEST(TrueTypeParserTest, PostTableVersions) {
  std::string header(32, '\0');
  // Puts the version over the first four bytes of the 32-byte header, which is otherwise zero, and
  // appends the data that belongs to the version.
  auto post = [&](uint32_t version, const std::string& rest) {
    return U32(version) + header.substr(4) + rest;
  };
  // Version 2.0: glyph 0 .notdef, 1 "A" (standard 36), 2 "dup", 3 "other", 4 "dup" again.
  std::string v2 = post(0x00020000, U16(5) + U16(0) + U16(36) + U16(259) + U16(258) + U16(259) +
                                        Pascal("other") + Pascal("dup"));
  // Version 2.5: offsets 0, +35 (A), +1 (space), -1 (nonmarkingreturn), -128 (skipped).
  std::string v25 = post(0x00025000, U16(5) + std::string("\x00\x23\x01\xff\x80", 5));
  struct Case {
    const char* label;
    std::string post;
    std::map<std::string, int> names;
  };
  // In version 2.0 indices from 258 on select the strings that follow, so 258 is "other" and 259
  // is "dup". In version 2.5 a signed byte is added to the glyph number: glyph 1 + 35 = 36 is "A",
  // and glyph 3 - 1 = 2 is "nonmarkingreturn". Glyph 4 - 128 is negative and gets no name, so
  // "exclam", standard name 4, stays unmapped. Version 1.0 answers from the standard order even
  // beyond the font's five glyphs.
  const Case cases[] = {
      {"1.0", post(0x00010000, ""), {{"A", 36}, {"space", 3}, {"dcroat", 257}}},
      {"2.0, later duplicate wins", v2, {{"A", 1}, {"dup", 4}, {"other", 3}, {"space", 0}}},
      {"2.5", v25, {{"A", 1}, {"space", 2}, {"nonmarkingreturn", 3}, {"exclam", 0}}},
      {"3.0", post(0x00030000, ""), {{"A", 0}, {".notdef", 0}}},
      {"2.0 string past the file",
       post(0x00020000, U16(2) + U16(0) + U16(260) + Pascal("x")),
       {{"x", 0}, {".notdef", 0}}},
  };
  for (const Case& c : cases) {
    auto parser = Parse(MinimalFont(std::vector<int>(5, 0), {{"post", c.post}}));
    ASSERT_TRUE(parser) << c.label;
    for (const auto& [name, glyph] : c.names) {
      EXPECT_EQ(parser->MapNameToGlyph(name.c_str()), glyph) << c.label << " " << name;
    }
  }
  auto noPost = Parse(MinimalFont({0, 0}, {}));
  EXPECT_EQ(noPost->MapNameToGlyph("A"), 0);
}

TEST(TrueTypeParserTest, LongGlyphTableSwitchesToLongLocations) {
  // 9,000 glyphs of 14 bytes fit the short form (126,000 bytes), but padded
  // to 16 bytes each they pass 0x1FFFE. Glyphs 1 and 2 stored in swapped
  // order (locations going backwards) force the rebuild.
  std::string font =
      MinimalFont(std::vector<int>(9000, 14),
                  {{"cmap", CmapTable({})}, {"name", "x"}, {"post", "y"}, {"OS/2", "z"}});
  auto parser = Parse(font);
  ASSERT_TRUE(parser);
  const TrueTypeTableRecord& loca =
      parser->Table(parser->FindTable(TrueTypeParser::MakeTag("loca")));
  // Entries 1 and 2 held 7 and 14, the halves of 14 and 28. Exchanged, they make glyph 1 end
  // before it starts.
  Put16(&font, loca.offset + 2, 14);
  Put16(&font, loca.offset + 4, 7);
  // The first parser still holds the bytes from before the two edits.
  parser = Parse(font);
  ASSERT_TRUE(parser);
  std::string out = Rewrite(*parser);
  ExpectValidSfnt(out);
  auto rewritten = Parse(out);
  ASSERT_TRUE(rewritten);
  EXPECT_EQ(rewritten->LocationFormat(), 1);
  std::vector<int64_t> after = Locations(out, *rewritten);
  // 0x1FFFE is twice 0xFFFF, the furthest a short location can reach. The padded glyphs need 9,000
  // * 16 = 144,000 bytes, so the long form is the only one that fits.
  EXPECT_GT(after.back(), 0x1FFFE);
  for (size_t i = 1; i < after.size(); ++i) EXPECT_LE(after[i - 1], after[i]);
}

TEST(TrueTypeParserTest, CollectionParsesItsFirstFontAndIsWrittenWhole) {
  std::string font = Fixture("dejavu_subset.ttf");
  // A collection of one font, shifted by the 16-byte collection header.
  std::string shifted = font;
  int count = Get16(font, 4);
  // Table offsets inside a collection count from the start of the whole file. Each directory entry
  // has its offset at byte 8, and this must grow by the 16 bytes put in front.
  for (int i = 0; i < count; ++i) {
    shifted.replace(12 + 16 * i + 8, 4, U32(Get32(font, 12 + 16 * i + 8) + 16));
  }
  std::string collection = "ttcf" + U32(0x00010000) + U32(1) + U32(16) + shifted;
  auto parser = Parse(collection);
  ASSERT_TRUE(parser);
  EXPECT_EQ(parser->GlyphCount(), Parse(font)->GlyphCount());
  EXPECT_EQ(parser->MapNameToGlyph("H"), Parse(font)->MapNameToGlyph("H"));
  // The collection header belongs to the output too; the first font is not taken out of it.
  EXPECT_EQ(Rewrite(*parser), collection);
}

TEST(TrueTypeParserTest, StructuralFailures) {
  std::string good = MinimalFont({0, 20}, {});
  // Starts from the good font and exchanges one table, so a refusal can be put down to that table.
  auto withTable = [&](const char* tag, const std::string& bytes) {
    return MinimalFont({0, 20}, {{tag, bytes}});
  };
  std::string outside = good;
  outside.replace(12 + 8, 4, U32(0x7FFFFFF0));  // first table's offset past the end
  std::string noHead = good;
  noHead.replace(12, 4, "hexd");
  // The short tables each lack a single byte: 53 of 54 for head, 35 of 36 for hhea and 5 of 6 for
  // maxp. The location 0x7FFF stands for byte 65534, far beyond this small font.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"table outside the file", outside},
      {"no head", noHead},
      {"short head", withTable("head", std::string(53, '\0'))},
      {"short hhea", withTable("hhea", std::string(35, '\0'))},
      {"short maxp", withTable("maxp", std::string(5, '\0'))},
      {"location past the file", withTable("loca", U16(0) + U16(0x7FFF) + U16(0x7FFF))},
      {"OpenType without CFF", BuildSfnt(0x4F54544F, {{"head", std::string(54, '\0')}})},
  };
  // The control case: if the unchanged font were refused as well, the refusals below would mean
  // nothing.
  ASSERT_TRUE(Parse(good));
  for (const auto& [label, bytes] : cases) EXPECT_FALSE(Parse(bytes)) << label;
}

TEST(TrueTypeParserTest, CffFlavouredFontGivesCidMapAndWritesNothing) {
  CffLayout layout;
  layout.cidKeyed = true;
  // Charset format 0 followed by one CID per glyph from glyph 1 on. Glyph 0 is not listed, as it
  // is CID 0 by definition.
  layout.charset = std::string(1, '\0') + U16(10) + U16(20) + U16(30);
  std::string head(54, '\0');
  std::string otf = BuildSfnt(0x4F54544F, {{"head", head},
                                           {"hhea", std::string(36, '\0')},
                                           {"maxp", U32(0x00005000) + U16(4)},
                                           {"hmtx", std::string(16, '\0')},
                                           {"CFF ", BuildCff(layout)}});
  auto parser = Parse(otf);
  ASSERT_TRUE(parser);
  EXPECT_TRUE(parser->IsCffFlavoured());
  int length = 0;
  uint16_t* map = parser->GetCffCidToGidMap(&length);
  // The map is indexed by CID, so it needs the highest CID plus one entries: 30 + 1 = 31.
  ASSERT_EQ(length, 31);
  EXPECT_EQ(map[10], 1);
  EXPECT_EQ(map[20], 2);
  EXPECT_EQ(map[30], 3);
  // The caller owns the map and has to free it with the engine's own MemFree.
  document::MemFree(map);
  EXPECT_EQ(Rewrite(*parser), "");

  auto truetype = Parse(Fixture("dejavu_subset.ttf"));
  // For a TrueType font there is no such map, and the length left over from the first call must be
  // set back to 0.
  EXPECT_EQ(truetype->GetCffCidToGidMap(&length), nullptr);
  EXPECT_EQ(length, 0);
}

TEST(TrueTypeParserTest, InstalledOpenTypeFontIsCffFlavoured) {
  const char* path = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
  if (access(path, R_OK) != 0) GTEST_SKIP() << "fonts-urw-base35 not installed";
  std::unique_ptr<TrueTypeParser> parser(TrueTypeParser::LoadFile(path));
  ASSERT_TRUE(parser);
  EXPECT_TRUE(parser->IsCffFlavoured());
  EXPECT_GT(parser->GlyphCount(), 500);
  // Starts at -1 so that the 0 expected below proves the call sets the length even when it returns
  // null.
  int length = -1;
  EXPECT_EQ(parser->GetCffCidToGidMap(&length), nullptr);  // not CID-keyed
  EXPECT_EQ(length, 0);
}

TEST(TrueTypeParserTest, EveryPrefixAndRandomFlipsParseAndWriteCleanly) {
  for (const char* name : {"dejavu_subset.ttf", "dejavu_bad_loca.ttf"}) {
    std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty());
    // Cuts the font at each possible length. A refusal is as good as a parse here; what counts is
    // that parsing and writing come to an end without a crash.
    for (size_t length = 0; length < bytes.size(); ++length) {
      auto parser = Parse(bytes.substr(0, length));
      if (parser) Rewrite(*parser);
    }
    // A fixed seed gives the same damage on each run, so a failure can be repeated.
    std::mt19937 random(3);
    for (int round = 0; round < 3000; ++round) {
      std::string damaged = bytes;
      // One to four bytes are changed per round. Odd rounds keep to the first 400 bytes, even
      // rounds take any place in the font.
      for (int flips = 1 + round % 4; flips > 0; --flips) {
        // Most flips land in the directory and the small tables at the front.
        size_t at = round % 2 ? random() % 400 : random() % damaged.size();
        damaged[at] = static_cast<char>(random());
      }
      auto parser = Parse(damaged);
      if (!parser) continue;
      for (int i = 0; i < parser->GetCmapCount(); ++i) {
        // The results do not matter. The lookups are made to walk damaged cmap tables, with codes
        // at both ends of the 16-bit range among them.
        for (int code : {0, 0x20, 0x41, 0xFFFF}) parser->MapCodeToGlyph(i, code);
      }
      std::string out = Rewrite(*parser);
      // An unchanged copy still carries the damage, a wrong checksum for instance, so just the
      // rebuilt fonts are held to the full check.
      if (!out.empty() && out != damaged) ExpectValidSfnt(out);
    }
  }
}

}  // namespace
}  // namespace morvenda::content
