/*
 * Feeds Type 1 font programs, taken from fixture files or written out as short strings, to
 * Type1Parser and checks the font name and the 256-entry encoding it finds. Two real headers are
 * compared code by code with expectation files, the parameterised cases pin how single lines are
 * scanned, and the last test only requires that cut or damaged programs scan without crashing.
 * Parsers over strings come from one helper, while loading from disk has a test of its own. An
 * encoding is told apart by address: either it is the shared kStandardEncoding table or it is an
 * array with the program's own entries.
 */
#include "engine/content/type1_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "engine/content/encoding_tables.h"
#include "engine/content/font_program_tables.h"
#include "tests/engine/content/font_program_test_support.h"

namespace morvenda::content {
namespace {

using testing::FixturePath;
using testing::ReadExpectations;
using testing::ReadWholeFile;

// Callers declare the string before the parser, so the bytes outlive it whether or not the parser
// keeps pointing into them.
std::unique_ptr<Type1Parser> Over(const std::string& bytes) {
  return std::unique_ptr<Type1Parser>(Type1Parser::MakeFromBuffer(
      reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size())));
}

// Checks a header fixture against the encoding its metrics file gives.
void ExpectHeaderMatchesMetrics(const char* fixture, const char* expectations, bool standard) {
  std::string bytes = ReadWholeFile(FixturePath(std::string("fonts/") + fixture));
  auto parser = Over(bytes);
  std::map<int, std::string> codes;
  // Lines keyed "name" carry the font name in field 1. For the other lines field 1 is the
  // character code and field 2 the glyph name, and codes without a line are expected to be
  // unnamed.
  for (const auto& line : ReadExpectations(expectations)) {
    if (line[0] == "name") {
      ASSERT_NE(parser->GetName(), nullptr);
      EXPECT_EQ(parser->GetName(), line[1]);
    } else {
      codes[std::stoi(line[1])] = line[2];
    }
  }
  const char* const* encoding = parser->GetEncoding();
  ASSERT_NE(encoding, nullptr);
  // Compares addresses, not contents: a private array that happened to hold the standard names
  // would still count as not standard.
  EXPECT_EQ(encoding == kStandardEncoding, standard);
  for (int code = 0; code < 256; ++code) {
    std::string expected = codes.count(code) ? codes[code] : "";
    // The standard encoding leaves the codes of unnamed glyphs empty; a private
    // array carries the .notdef the program put there first.
    std::string got =
        encoding[code] && std::string(encoding[code]) != ".notdef" ? encoding[code] : "";
    EXPECT_EQ(got, expected) << fixture << " code " << code;
  }
}

TEST(Type1ParserTest, RealHeadersGiveNameAndEncoding) {
  ExpectHeaderMatchesMetrics("nimbus_sans_header.t1", "nimbus_sans_header.txt", true);
  ExpectHeaderMatchesMetrics("standard_symbols_header.t1", "standard_symbols_header.txt", false);
}

TEST(Type1ParserTest, LoadFileReadsWholeProgramsAndRefusesEmptyOnes) {
  std::unique_ptr<Type1Parser> parser(
      Type1Parser::LoadFile(FixturePath("fonts/standard_symbols_header.t1").c_str()));
  ASSERT_TRUE(parser);
  EXPECT_STREQ(parser->GetName(), "StandardSymbolsPS");
  // Three ways to have no program: a device that opens but yields no bytes, a path that does not
  // exist, and below a regular file of length 0. All must give null rather than a parser without
  // data.
  EXPECT_EQ(Type1Parser::LoadFile("/dev/null"), nullptr);
  EXPECT_EQ(Type1Parser::LoadFile(FixturePath("fonts/missing.t1").c_str()), nullptr);
  char path[] = "/tmp/type1_parser_test_XXXXXX";
  // mkstemp writes the chosen name over the X characters, so path has to be a writable array, and
  // it leaves an empty file behind.
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Type1Parser::LoadFile(path), nullptr);  // empty
  std::remove(path);
}

struct HeaderCase {
  const char* label;
  std::string program;
  const char* name;                  // null: no name
  std::map<int, std::string> codes;  // expected entries; others empty
  bool hasEncoding;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HeaderCase. Failures then show the label instead of a dump of the struct's bytes.
void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.label; }

class Type1HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(Type1HeaderTest, ScansKeyLines) {
  const HeaderCase& c = GetParam();
  auto parser = Over(c.program);
  if (c.name) {
    ASSERT_NE(parser->GetName(), nullptr);
    EXPECT_STREQ(parser->GetName(), c.name);
  } else {
    EXPECT_EQ(parser->GetName(), nullptr);
  }
  const char* const* encoding = parser->GetEncoding();
  ASSERT_EQ(encoding != nullptr, c.hasEncoding);
  if (!encoding) return;
  for (int code = 0; code < 256; ++code) {
    auto it = c.codes.find(code);
    // The whole standard table is checked against the metrics files above.
    if (encoding == kStandardEncoding && it == c.codes.end()) continue;
    // Null and "" count as equal, but unlike the metrics check a .notdef entry would fail here;
    // the programs in the cases put none.
    EXPECT_EQ(encoding[code] ? encoding[code] : "", it == c.codes.end() ? "" : it->second)
        << "code " << code;
  }
}

std::string Lines(int count, const char* text) {
  std::string out;
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Type1HeaderTest,
    ::testing::Values(
        HeaderCase{"entries",
                   "/FontName /Foo-Bold def\n/Encoding 256 array\ndup 8#101 /A put\n"
                   "\tdup 32 /space put\r\ndup 300 /big put\ndup x /bad put\nreadonly def\n",
                   "Foo-Bold",
                   {{65, "A"}, {32, "space"}},
                   true},
        HeaderCase{"several entries on a line",
                   "/Encoding 256 array\ndup 65 /A put dup 66 /B put dup 67 /C put\n"
                   "readonly def\n",
                   nullptr,
                   {{65, "A"}, {66, "B"}, {67, "C"}},
                   true},
        HeaderCase{"readonly def ends the array, later entries are not read",
                   "/Encoding 256 array\ndup 65 /A put\nreadonly def\ndup 66 /B put\nend\n",
                   nullptr,
                   {{65, "A"}},
                   true},
        HeaderCase{"a bare def does not end the array",
                   "/Encoding 256 array\ndup 65 /A put\ndef\ndup 66 /B put\nend\n",
                   nullptr,
                   {{65, "A"}, {66, "B"}},
                   true},
        HeaderCase{"the last line of the data is never an entry",
                   "/Encoding 256 array\ndup 65 /A put\ndup 66 /B put",
                   nullptr,
                   {{65, "A"}},
                   true},
        HeaderCase{"later entry replaces an earlier one",
                   "/Encoding 256 array\ndup 65 /A put\ndup 65 /Alpha put\nreadonly def\n",
                   nullptr,
                   {{65, "Alpha"}},
                   true},
        HeaderCase{"standard encoding",
                   "%!PS\r/FontName /Std def\r/Encoding StandardEncoding def\r",
                   "Std",
                   {{32, "space"}, {65, "A"}, {0xE1, "AE"}, {0xA4, "fraction"}},
                   true},
        HeaderCase{"blanks before a key hide it",
                   "  /Encoding StandardEncoding def\n /FontName /X def\n",
                   nullptr,
                   {},
                   false},
        HeaderCase{
            "name within 100 lines", Lines(99, "%\n") + "/FontName /Late def\n", "Late", {}, false},
        HeaderCase{
            "name after line 100", Lines(100, "%\n") + "/FontName /Late def\n", nullptr, {}, false},
        HeaderCase{"empty", "", nullptr, {}, false}));

TEST(Type1ParserTest, StandardEncodingTableCoversTheStandardCodes) {
  std::string program = "/Encoding StandardEncoding def\n";
  auto parser = Over(program);
  const char* const* encoding = parser->GetEncoding();
  ASSERT_EQ(encoding, kStandardEncoding);
  int named = 0;
  // Unnamed codes hold null, so each comparison adds 1 for a named code and 0 for the rest.
  for (int code = 0; code < 256; ++code) named += encoding[code] != nullptr;
  EXPECT_EQ(named, 149);
}

TEST(Type1ParserTest, EveryPrefixAndRandomFlipsScanCleanly) {
  std::string bytes = ReadWholeFile(FixturePath("fonts/standard_symbols_header.t1"));
  ASSERT_FALSE(bytes.empty());
  // Starts with the empty prefix and cuts at every seventh byte, so the data ends in the middle of
  // keys, numbers and names. The results are not compared, since a cut program may rightly have no
  // name or encoding.
  for (size_t length = 0; length <= bytes.size(); length += 7) {
    std::string prefix = bytes.substr(0, length);
    auto parser = Over(prefix);
    parser->GetName();
    parser->GetEncoding();
  }
  // The fixed seed makes each run damage the same bytes, so a failing round can be repeated.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    std::string damaged = bytes;
    for (int flips = 1 + round % 8; flips > 0; --flips) {
      // The literal holds seven characters, so the index never reaches its terminating null. They
      // are ones the scan gives meaning to: line ends, a blank, the name slash, and parts of dup,
      // def and 8# numbers.
      damaged[random() % damaged.size()] = "\r\n /d8#"[random() % 7];
    }
    auto parser = Over(damaged);
    parser->GetEncoding();
  }
}

}  // namespace
}  // namespace morvenda::content
