// Code-to-Unicode maps: ToUnicode CMap text (bfchar, bfrange, multi-value
// targets, usecmap), direct-array growth, value sequences, copy before change,
// and the PostScript tokenizer under them.
#include "engine/content/to_unicode_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/content/ps_tokenizer.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"

namespace morvenda::content {
namespace {

using document::ByteString;
using document::ErrorReportObserver;

// Returns the values stored for one code, at most eight. An unmapped code gives a count of 0 and
// so an empty vector, which is why the cases below can write {} for "no mapping".
std::vector<uint32_t> Values(const ToUnicodeMap& map, uint32_t code) {
  uint32_t values[8];
  int count = map.MapCode(code, values, 8);
  return std::vector<uint32_t>(values, values + count);
}

// The caller owns a reference to the returned map and has to give it back with Release(), as each
// test here does.
ToUnicodeMap* Parse(const std::string& body, int codeBits) {
  ByteString text(body.data(), static_cast<int>(body.size()));
  return ToUnicodeMap::FromToUnicodeCMap(text, codeBits);
}

using V = std::vector<uint32_t>;

// CMap text, its code size, a code and the values expected for it.
struct MapCase {
  const char* label;
  std::string text;
  int codeBits;
  uint32_t code;
  V expected;
};

// Besides the plain forms, the table pins the arithmetic of ranges. Code 0x21 lies one past the
// start 0x20, so 0x41 becomes 0x42. With a target of several units the offset goes to the last
// one: code 6 is one past 5 and gives 0x66, 0x6A. In ArrayStopsAtEnd the third target has no code
// left in 0x10..0x11, and the entry for 0x13 shows that parsing goes on correctly behind the
// array.
TEST(ToUnicodeMapTest, BfcharAndBfrange) {
  const MapCase cases[] = {
      {"RangeOffset", "1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x21, {0x42}},
      {"RangeEnd", "1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x22, {0x43}},
      {"PastRange", "1 beginbfrange <20> <22> <0041> endbfrange", 8, 0x23, {}},
      {"EightDigits", "1 beginbfchar <0005> <00660069> endbfchar", 16, 5, {0x66, 0x69}},
      {"EightDigitRange",
       "1 beginbfrange <0005> <0006> <00660069> endbfrange",
       16,
       6,
       {0x66, 0x6A}},
      {"FortyDigits",
       "1 beginbfchar <01> <0001000200030004000500060007000800090010> endbfchar",
       8,
       1,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"ShortSourceRejected", "1 beginbfchar <41> <0042> endbfchar", 16, 0x41, {}},
      {"ArrayTargets",
       "1 beginbfrange <10> <12> [<0061> <00620063> <0064> <0065>] endbfrange",
       8,
       0x11,
       {0x62, 0x63}},
      {"ArrayStopsAtEnd",
       "1 beginbfrange <10> <11> [<0061> <0062> <0063>] endbfrange 1 beginbfchar <13> <0078> "
       "endbfchar",
       8,
       0x13,
       {0x78}},
      {"SpacedHexDigits", "1 beginbfchar <4 1> <00 4 1> endbfchar", 8, 0x41, {0x41}},
      {"HighBytesAreText", "% caf\xC3\xA9\n1 beginbfchar <41> <00E9> endbfchar", 8, 0x41, {0xE9}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.label);
    ToUnicodeMap* map = Parse(c.text, c.codeBits);
    EXPECT_EQ(Values(*map, c.code), c.expected);
    map->Release();
  }
}

// Three entries are damaged: code 42 has no target, code 50 has neither range end nor target, and
// code 43 has a text string where hex digits belong. Three reports are expected, and the sound
// entry for 41 must survive them.
TEST(ToUnicodeMapTest, ReportsBadEntriesAndEndKeywordsInTheWrongPlace) {
  ErrorReportObserver reports;
  ToUnicodeMap* map = Parse(
      "2 beginbfchar <41> <0041> <42> endbfchar 1 beginbfrange <50> endbfrange "
      "1 beginbfchar <43> (x) endbfchar",
      8);
  EXPECT_EQ(Values(*map, 0x41), V{0x41});
  EXPECT_EQ(reports.Count(), 3);
  map->Release();
}

// Code 0x012C is 300, past the first 256 slots, so the array has to grow to 512, not to 301.
TEST(ToUnicodeMapTest, DirectArrayGrowsToTheNextMultipleOf256) {
  ToUnicodeMap* map = Parse("1 beginbfchar <012C> <0041> endbfchar", 16);
  EXPECT_EQ(map->DirectLength(), 512u);
  EXPECT_EQ(Values(*map, 300), V{0x41});
  map->Release();
}

TEST(ToUnicodeMapTest, SetMappingAndLookupCapacity) {
  uint32_t table[256] = {};
  table[65] = 0x41;
  ToUnicodeMap* map = ToUnicodeMap::FromCodeTable(table);
  const uint32_t ligature[3] = {0x66, 0x66, 0x69};
  // SetMapping returns how many values it stored. The sequence of three replaces the single value
  // from the table, and a later single value replaces the sequence in turn.
  EXPECT_EQ(map->SetMapping(65, ligature, 3), 3);
  uint32_t values[8];
  EXPECT_EQ(map->MapCode(65, values, 2), 2);  // capacity limits the count
  EXPECT_EQ(Values(*map, 65), (V{0x66, 0x66, 0x69}));
  EXPECT_EQ(map->SetMapping(65, ligature + 2, 1), 1);
  EXPECT_EQ(Values(*map, 65), V{0x69});
  EXPECT_EQ(map->SetMapping(1000, ligature, 1), 0);  // one value needs the code in range
  map->Release();
}

// Ranges over the whole 16-bit code space, each with a five-unit target.
std::string RepeatedLongRanges(int ranges) {
  std::string text = std::to_string(ranges) + " beginbfrange\n";
  for (int i = 0; i < ranges; ++i) {
    char line[64];
    // The four digits vary from 0100 upwards, so each range has its own first unit. The last unit
    // is 0000, to which the range adds the code itself.
    std::snprintf(line, sizeof(line), "<0000> <FFFF> <%04X0062006300640000>\n", 0x100 + i);
    text += line;
  }
  return text + "endbfrange";
}

TEST(ToUnicodeMapTest, ACodeKeepsItsFirstMultiValueTarget) {
  ToUnicodeMap* map = Parse(RepeatedLongRanges(40), 16);
  // Forty ranges over the same 65536 codes must not add up to 40 times as many entries. The first
  // unit 0x100 below belongs to the first range, and the last is 0 + 0x1234.
  EXPECT_EQ(map->EntryCount(), 65536u);
  EXPECT_EQ(Values(*map, 0x1234), (V{0x100, 0x62, 0x63, 0x64, 0x1234}));
  map->Release();
  // A short target later still takes over the code, a long one after it
  // gives the first entry back.
  map = Parse(
      "3 beginbfchar <0007> <00410042> <0007> <0043> <0007> <00440045> endbfchar", 16);
  EXPECT_EQ(Values(*map, 7), (V{0x41, 0x42}));
  EXPECT_EQ(map->EntryCount(), 1u);
  map->Release();
}

TEST(ToUnicodeMapTest, StopsAtItsSizeLimitWithOneReport) {
  // 65 full ranges store more than 2^22 codes, so the bfchar after them is
  // dropped; 2^17 + 1 codes with long targets pass the entry limit.
  std::string manyRanges = "65 beginbfrange\n";
  // 64 of these ranges make exactly 2^22 codes, so it takes the 65th to pass that number.
  for (int i = 0; i < 65; ++i) manyRanges += "<0000> <FFFF> <0041>\n";
  manyRanges += "endbfrange 1 beginbfchar <0001> <0062> endbfchar";
  // Code 1 keeps 0x42, which is 0x41 + 1 from the ranges, instead of the late 0x62. In the second
  // case the first range fills 2^17 entries, so 0x20000 is the first code without room.
  const MapCase cases[] = {
      {"StoredCodes", manyRanges, 16, 1, {0x42}},
      {"Entries",
       "2 beginbfrange <000000> <01FFFF> <00410042> <020000> <020001> <00430044> endbfrange",
       24,
       0x20000,
       {}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.label);
    ErrorReportObserver reports;
    ToUnicodeMap* map = Parse(c.text, c.codeBits);
    EXPECT_EQ(Values(*map, c.code), c.expected);
    // Two codes are over the limit in the second case, yet a single report is expected.
    EXPECT_EQ(reports.Count(), 1);
    EXPECT_LE(map->EntryCount(), ToUnicodeMap::kMaxEntries);
    map->Release();
  }
}

TEST(ToUnicodeMapTest, CopyForChangeLeavesTheSharedMapAlone) {
  ToUnicodeMap* shared = Parse("1 beginbfchar <41> <0041> endbfchar", 8);
  ToUnicodeMap* copy = shared->CopyForChange();
  // The merge changes the copy, while the map it came from must still answer 0x41. Each of the two
  // needs its own Release().
  copy->MergeToUnicodeCMap(ByteString("1 beginbfchar <41> <0061> endbfchar"), 8);
  EXPECT_EQ(Values(*shared, 0x41), V{0x41});
  EXPECT_EQ(Values(*copy, 0x41), V{0x61});
  EXPECT_FALSE(copy->MatchesTag(ByteString("")));
  copy->Release();
  shared->Release();
}

// Gives each test a fresh directory where usecmap finds files by name. The engine reaches it
// through a global settings pointer, which holds the address of a member and therefore must be
// cleared before the fixture goes away.
class UseCMapTest : public ::testing::Test {
 protected:
  UseCMapTest() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/morvenda-tounicode-XXXXXX";
    dir_ = mkdtemp(folder);
    settings_.AppendUnicodeCMapDirectory(dir_.c_str());
    document::ActiveEngineSettings = &settings_;
  }
  ~UseCMapTest() override {
    document::ActiveEngineSettings = nullptr;
    // rmdir refuses a directory that still has files, so these go first.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }
  void Write(const char* name, const std::string& text) {
    std::string path = dir_ + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    files_.push_back(path);
  }

  document::EngineSettings settings_{""};
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(UseCMapTest, IncludesNamedFilesWithinLimits) {
  Write("Base", "1 beginbfchar <41> <0058> endbfchar");
  Write("Self", "/Self usecmap 1 beginbfchar <42> <0059> endbfchar");
  ErrorReportObserver reports;
  ToUnicodeMap* map = Parse("/Base usecmap", 8);
  EXPECT_EQ(Values(*map, 0x41), V{0x58});
  map->Release();
  EXPECT_EQ(reports.Count(), 0);

  // A file that includes itself ends at the depth limit, with a report.
  map = Parse("/Self usecmap", 8);
  // The include stands before the file's own entry, so 0x59 shows that parsing carried on after
  // the nested includes had ended.
  EXPECT_EQ(Values(*map, 0x42), V{0x59});
  EXPECT_GE(reports.Count(), 1);
  map->Release();

  // A name with a leading dot is refused even when the file exists; a name
  // without its slash includes nothing.
  Write(".hidden", "1 beginbfchar <41> <0058> endbfchar");
  // Clears the reports of the self-including file, which would otherwise satisfy the count below.
  reports.Reset();
  map = Parse("/.hidden usecmap (Base) usecmap Base usecmap", 8);
  // Both files map 0x41 to 0x58, so an empty result proves that none of the three forms included
  // anything.
  EXPECT_EQ(Values(*map, 0x41), V{});
  EXPECT_GE(reports.Count(), 1);
  map->Release();
}

TEST(PsTokenizerTest, SplitsTokens) {
  struct Reader {
    std::string text;
    size_t position = 0;
    // The cast keeps a byte 0xFF at 255, where a signed char would make it -1, the end mark.
    static int Next(void* data) {
      auto* self = static_cast<Reader*>(data);
      return self->position < self->text.size()
                 ? static_cast<unsigned char>(self->text[self->position++])
                 : -1;
    }
  };
  Reader reader{"/Name[<00 1>](a\\)b)%comment\nword<<x>>  12"};
  PsTokenizer tokenizer(Reader::Next, &reader);
  std::vector<std::string> tokens;
  // Five bytes leave room for four characters of a token: "/Name" comes out as "/Nam". The space
  // inside the hex string is dropped before the cut, and the escaped parenthesis does not end the
  // text string, or "b" would show up as a token.
  char buffer[5];
  int length;
  while (tokenizer.NextToken(buffer, sizeof(buffer), &length)) tokens.emplace_back(buffer, length);
  // Tokens longer than the buffer are cut but consumed whole.
  EXPECT_EQ(tokens, (std::vector<std::string>{"/Nam", "[", "<001", "]", "(a\\)", "word", "<<x>",
                                              ">", "12"}));
}

}  // namespace
}  // namespace morvenda::content
