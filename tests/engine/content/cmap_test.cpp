// CMaps: code-space ranges of one to four bytes, cidrange and cidchar entries,
// usecmap with its cycle and depth guards, the identity CMaps, names that must
// never reach a path, damaged text, and the four-entry recent list.
#include "engine/content/cmap.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

namespace fs = std::filesystem;
using document::ByteString;
using document::ErrorReportObserver;

// The same collection name is registered with the CMap directories below, so lookups made with
// this constant search the folders the tests add.
const ByteString kJapan1("Adobe-Japan1");

// A folder of CMap files written by the test, removed afterwards.
class TempDir {
 public:
  // mkdtemp overwrites the six X characters in place, which is why it gets the writable buffer of
  // a local string and not a literal. The finished path is then copied into the member.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "cmap_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const std::string& Path() const { return path_; }
  // A failed assertion here returns from this helper only, not from the calling test, as
  // googletest assertions do. The contents go out by size in binary mode, so NUL bytes and line
  // ends stay as given.
  void Write(const std::string& name, const std::string& contents) const {
    FILE* file = std::fopen((path_ + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }

 private:
  std::string path_;
};

// The reader borrows the text, so the string must stay alive for as long as characters are pulled
// from it.
struct TextReader {
  const std::string* text;
  size_t position;
};

// The cast to unsigned char keeps a byte such as FF at 255; as a signed char it could become -1
// and be taken for the end. At the end the position stays put, so further calls return -1 again.
int ReadTextChar(void* data) {
  auto* reader = static_cast<TextReader*>(data);
  if (reader->position >= reader->text->size()) return -1;
  return static_cast<unsigned char>((*reader->text)[reader->position++]);
}

// Releases the CMap it holds.
struct CMapHolder {
  // The holder owns one reference and may be null. Build it in place from a returned pointer and
  // do not copy it: a copy would carry the same pointer without adding a reference, and both
  // destructors would release it.
  CMap* cmap;
  ~CMapHolder() {
    if (cmap) cmap->Release();
  }
  CMap* operator->() const { return cmap; }
};

// The reader lives on this stack frame, so parsing has to be complete when ParseText returns.
// Without a recent list the parser gets null.
CMapHolder FromText(const std::string& text, RecentCMapList* recent = nullptr) {
  TextReader reader{&text, 0};
  return {CMap::ParseText(recent, kJapan1, ByteString("Text"), ReadTextChar, &reader)};
}

struct Mapped {
  uint32_t cid;
  int used;
};

// The length used starts at -1, so a MapCode that fails to set it shows up in the comparison. The
// whole vector is offered, which lets a test add trailing bytes and check that only one code is
// consumed.
Mapped Map(const CMap* cmap, const std::vector<uint8_t>& bytes) {
  Mapped result{0xDEAD, -1};
  result.cid = cmap->MapCode(bytes.data(), static_cast<int>(bytes.size()), &result.used);
  return result;
}

class CMapTest : public ::testing::Test {
 protected:
  // The settings member is already constructed when this body runs, so its address can be
  // published in the global pointer. The destructor clears that pointer before the member is
  // destroyed, so it does not outlive the object it names.
  CMapTest() {
    document::ActiveEngineSettings = &settings;
    settings.AppendCMapDirectory("Adobe-Japan1", testing::FixturePath("cmaps").c_str());
  }
  ~CMapTest() override { document::ActiveEngineSettings = nullptr; }

  // The holder takes over the reference that FindCMap returns. A failed lookup gives a holder with
  // null inside, so check cmap before using the arrow.
  CMapHolder Find(const char* name) { return {settings.FindCMap(kJapan1, ByteString(name))}; }

  document::EngineSettings settings{""};
};

struct CodeCase {
  const char* label;
  std::vector<uint8_t> bytes;
  uint32_t cid;
  int used;
};
// Googletest finds this function by argument-dependent lookup and prints the label for a parameter
// instead of its raw bytes.
void PrintTo(const CodeCase& c, std::ostream* os) { *os << c.label; }

class CMapFileCodeTest : public CMapTest, public ::testing::WithParamInterface<CodeCase> {};

// The fixture Test-H: one-byte codes 00-80 and A0-DF, lead bytes 81-9F.
TEST_P(CMapFileCodeTest, MapsCodesOfTheFixture) {
  const CodeCase& c = GetParam();
  CMapHolder cmap = Find("Test-H");
  ASSERT_NE(cmap.cmap, nullptr);
  EXPECT_FALSE(cmap->IsIdentity());
  EXPECT_EQ(cmap->WritingMode(), 0);
  const Mapped m = Map(cmap.cmap, c.bytes);
  EXPECT_EQ(m.cid, c.cid);
  EXPECT_EQ(m.used, c.used);
}

// Expected CIDs count up from the start of a range: 8140 gives 633, and 817E lies 62 codes
// further, so it gives 695. An unmapped code inside the code space still uses both bytes, which
// keeps the following codes aligned, while E0 outside it uses one. A string that ends after the
// lead byte 81 must not claim a second byte.
INSTANTIATE_TEST_SUITE_P(Codes, CMapFileCodeTest,
                         ::testing::Values(CodeCase{"OneByteRangeStart", {0x20}, 1, 1},
                                           CodeCase{"OneByteRange", {0x41, 0x42}, 34, 1},
                                           CodeCase{"TwoByteRangeStart", {0x81, 0x40}, 633, 2},
                                           CodeCase{"TwoByteRangeEnd", {0x81, 0x7E, 0x41}, 695, 2},
                                           CodeCase{"TwoByteUnmapped", {0x81, 0x80}, 0, 2},
                                           CodeCase{"HexWithWhiteSpace", {0x90, 0x40}, 1000, 2},
                                           CodeCase{"OneByteChar", {0xA1}, 327, 1},
                                           CodeCase{"OutsideCodeSpace", {0xE0}, 0, 1},
                                           CodeCase{"StringEndsInsideCode", {0x81}, 0, 1}));

TEST_F(CMapTest, IdentityCMapsNeedNoFile) {
  struct Case {
    const char* name;
    int writingMode;
  };
  for (const Case& c : {Case{"Identity-H", 0}, Case{"Identity", 0}, Case{"Identity-V", 1}}) {
    SCOPED_TRACE(c.name);
    CMapHolder cmap = Find(c.name);
    ASSERT_NE(cmap.cmap, nullptr);
    EXPECT_TRUE(cmap->IsIdentity());
    EXPECT_EQ(cmap->WritingMode(), c.writingMode);
    Mapped m = Map(cmap.cmap, {0x12, 0x34, 0x56});
    // The two bytes are joined high byte first, and the third byte is left for the next call.
    EXPECT_EQ(m.cid, 0x1234u);
    EXPECT_EQ(m.used, 2);
    // One byte left: CID 0, and two bytes claimed, so the caller stops.
    m = Map(cmap.cmap, {0x12});
    EXPECT_EQ(m.cid, 0u);
    EXPECT_EQ(m.used, 2);
  }
  // The observer starts only after the identity lookups, so the single report counted belongs to
  // the missing file.
  ErrorReportObserver reports;
  EXPECT_EQ(Find("Missing-H").cmap, nullptr);
  EXPECT_EQ(reports.Count(), 1);
}

TEST_F(CMapTest, UseCMapIncludesTheNamedCMap) {
  CMapHolder vertical = Find("Test-V");
  ASSERT_NE(vertical.cmap, nullptr);
  EXPECT_EQ(vertical->WritingMode(), 1);
  EXPECT_EQ(Map(vertical.cmap, {0x81, 0x40}).cid, 633u);   // from Test-H
  EXPECT_EQ(Map(vertical.cmap, {0x81, 0x41}).cid, 7887u);  // its own entry wins
  EXPECT_EQ(Map(vertical.cmap, {0x41}).cid, 34u);

  // Without the slash the name before usecmap includes nothing.
  CMapHolder noSlash = Find("NoSlash-H");
  ASSERT_NE(noSlash.cmap, nullptr);
  EXPECT_EQ(Map(noSlash.cmap, {0x41}).cid, 34u);
  EXPECT_EQ(Map(noSlash.cmap, {0x20}).cid, 0u);
  const Mapped m = Map(noSlash.cmap, {0x81, 0x40});
  EXPECT_EQ(m.cid, 0u);
  // The two-byte code space did not come along either, so 81 is consumed as a lone unmapped byte,
  // where the including CMap above reads 81 40 as one code.
  EXPECT_EQ(m.used, 1);
}

TEST_F(CMapTest, UseCMapCycleEndsWithAReport) {
  ErrorReportObserver reports;
  CMapHolder a = Find("Loop-A");
  ASSERT_NE(a.cmap, nullptr);
  EXPECT_GE(reports.Count(), 1);
  EXPECT_EQ(Map(a.cmap, {0x41}).cid, 65u);
  EXPECT_EQ(Map(a.cmap, {0x42}).cid, 66u);  // from Loop-B, read inside the cycle
  CMapHolder b = Find("Loop-B");
  ASSERT_NE(b.cmap, nullptr);
  EXPECT_EQ(Map(b.cmap, {0x42}).cid, 66u);
  // Looked up after Loop-A, Loop-B keeps its own 42 but has no entry for 41, although Loop-A maps
  // both.
  EXPECT_EQ(Map(b.cmap, {0x41}).cid, 0u);

  // A CMap text that includes itself.
  TempDir dir;
  dir.Write("Self-H", "/Self-H usecmap\n1 begincidchar <41> 9 endcidchar\n");
  settings.AppendCMapDirectory("Adobe-Japan1", dir.Path().c_str());
  // Clearing the count matters, because the reports from the loop above would otherwise satisfy
  // the check for Self-H.
  reports.Reset();
  CMapHolder self = Find("Self-H");
  ASSERT_NE(self.cmap, nullptr);
  EXPECT_GE(reports.Count(), 1);
  EXPECT_EQ(Map(self.cmap, {0x41}).cid, 9u);
}

TEST_F(CMapTest, LongUseCMapChainStopsAtTheDepthLimit) {
  TempDir dir;
  // Four files more than the limit exist, so the cut must come from the depth guard and not from
  // the end of the chain, where the last file names one that was never written.
  const int chain = CMap::kMaxIncludeDepth + 4;
  for (int i = 0; i < chain; ++i) {
    char text[128];
    // Each file names the next and maps one code of its own. Chain2, for example, includes Chain3
    // and maps 02 to 102, so the codes that resolve show how deep the reading went.
    std::snprintf(text, sizeof(text), "/Chain%d usecmap\n1 begincidchar <%02X> %d endcidchar\n",
                  i + 1, i, 100 + i);
    dir.Write("Chain" + std::to_string(i), text);
  }
  settings.AppendCMapDirectory("Adobe-Japan1", dir.Path().c_str());
  ErrorReportObserver reports;
  CMapHolder top = Find("Chain0");
  ASSERT_NE(top.cmap, nullptr);
  EXPECT_GE(reports.Count(), 1);
  // Chain0 is read at depth 1, so the CMaps of depths 1 to the limit count.
  for (int i = 0; i < CMap::kMaxIncludeDepth; ++i) {
    EXPECT_EQ(Map(top.cmap, {static_cast<uint8_t>(i)}).cid, static_cast<uint32_t>(100 + i)) << i;
  }
  // This code belongs to the first file past the limit, which exists but must not have been read.
  EXPECT_EQ(Map(top.cmap, {static_cast<uint8_t>(CMap::kMaxIncludeDepth)}).cid, 0u);
}

TEST_F(CMapTest, NamesThatCouldLeaveTheDirectoryAreRefused) {
  TempDir dir;
  // Dir-H has an ordinary name but is a directory, so this case is refused for what it points to
  // and not for its spelling.
  fs::create_directory(dir.Path() + "/Dir-H");
  settings.AppendCMapDirectory("Adobe-Japan1", dir.Path().c_str());
  // The explicit length of 8 keeps the NUL and the x in the name. Cut at the NUL it would read
  // Test-H, which does exist among the fixtures.
  const ByteString names[] = {ByteString("../cmaps/Test-H"), ByteString("cmaps/Test-H"),
                              ByteString("cmaps\\Test-H"),   ByteString(".Test-H"),
                              ByteString("Test-H\0x", 8),    ByteString("Dir-H")};
  for (const ByteString& name : names) {
    SCOPED_TRACE(name.Data());
    ErrorReportObserver reports;
    // This calls FindCMap directly, because the Find helper takes a C string and would lose
    // everything after an embedded NUL.
    EXPECT_EQ(settings.FindCMap(kJapan1, name), nullptr);
    EXPECT_GE(reports.Count(), 1);
  }
  // The same rule holds for a name that a CMap text includes.
  ErrorReportObserver reports;
  // (A slash ends a token, so a backslash and a leading dot are what a CMap
  // text can carry.)
  CMapHolder text = FromText("/..\\cmaps\\Test-H usecmap 1 begincidchar <41> 5 endcidchar");
  EXPECT_GE(reports.Count(), 1);
  // Test-H maps 20 to CID 1, so 0 proves that nothing was included. The entry after the refused
  // name must still be read.
  EXPECT_EQ(Map(text.cmap, {0x20}).cid, 0u);
  EXPECT_EQ(Map(text.cmap, {0x41}).cid, 5u);
}

TEST_F(CMapTest, ThreeAndFourByteCodeSpaces) {
  CMapHolder cmap = FromText(
      "2 begincodespacerange <8EA1A1> <8EFEFE> <00000000> <0000FFFF> endcodespacerange\n"
      "2 begincidrange <8EA1A1> <8EA1FE> 100 <00000041> <0000005A> 10 endcidrange\n");
  // 8EA1A2 is one past the range start, so 100 becomes 101. Below, 5A is 25 past 41, so 10 becomes
  // 35.
  EXPECT_EQ(Map(cmap.cmap, {0x8E, 0xA1, 0xA2}).cid, 101u);
  EXPECT_EQ(Map(cmap.cmap, {0x8E, 0xA1, 0xA2}).used, 3);
  EXPECT_EQ(Map(cmap.cmap, {0x00, 0x00, 0x00, 0x5A}).cid, 35u);
  EXPECT_EQ(Map(cmap.cmap, {0x00, 0x00, 0x00, 0x5A}).used, 4);
  // Per byte: 00 00 01 41 lies inside the code space too, but is unmapped.
  EXPECT_EQ(Map(cmap.cmap, {0x00, 0x00, 0x01, 0x41}).cid, 0u);
  EXPECT_EQ(Map(cmap.cmap, {0x8E, 0xA1}).used, 2);  // ends inside the code
}

struct DamageCase {
  const char* label;
  std::string text;
  std::vector<uint8_t> probe;
  uint32_t cid;
  int used;
  // True means that at least one report is expected, false that there must be none; the exact
  // number is not checked.
  bool reported;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.label; }

class CMapDamageTest : public CMapTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(CMapDamageTest, DamagedTextIsReadAsFarAsItGoes) {
  const DamageCase& c = GetParam();
  ErrorReportObserver reports;
  const auto start = std::chrono::steady_clock::now();
  CMapHolder cmap = FromText(c.text);
  ASSERT_NE(cmap.cmap, nullptr);
  // The generous time limit is there to catch text that makes the parser run on or fill huge
  // tables, not to measure speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  const Mapped m = Map(cmap.cmap, c.probe);
  EXPECT_EQ(m.cid, c.cid);
  EXPECT_EQ(m.used, c.used);
  EXPECT_EQ(reports.Count() > 0, c.reported) << reports.LastMessage();
}

// Read per byte, this allows lead bytes 81 to 9F followed by 40 to FC.
const char kTwoByteSpace[] = "1 begincodespacerange <8140> <9FFC> endcodespacerange\n";

// One-byte codes map here without any declared code space, while a two-byte range without one is
// reported and dropped. Codes with an odd digit count are skipped silently and the entry after
// them is still read, but a bad digit is reported. The unterminated block keeps its one complete
// entry: 41 lies 33 past 20, so CID 1 becomes 34.
INSTANTIATE_TEST_SUITE_P(
    Damage, CMapDamageTest,
    ::testing::Values(
        DamageCase{"CidRangeWithoutCodeSpace",
                   "1 begincidrange <8140> <817E> 633 endcidrange",
                   {0x81, 0x40},
                   0,
                   1,
                   true},
        DamageCase{"CidCharOnALeadByte",
                   std::string(kTwoByteSpace) + "1 begincidchar <81> 5 endcidchar",
                   {0x81, 0x40},
                   0,
                   2,
                   true},
        DamageCase{"CodeSpaceEndBelowStart",
                   "1 begincodespacerange <9F40> <8140> endcodespacerange",
                   {0x81, 0x40},
                   0,
                   1,
                   false},
        // 256^3 sub-tables would take gigabytes; the cap ends it.
        DamageCase{"HugeCodeSpace",
                   "1 begincodespacerange <00000000> <FFFFFFFF> endcodespacerange",
                   {0x00, 0x00, 0x00, 0x00},
                   0,
                   4,
                   true},
        DamageCase{"FiveByteCodesRefused",
                   "1 begincodespacerange <0000000000> <FFFFFFFFFF> endcodespacerange",
                   {0x00, 0x00},
                   0,
                   1,
                   false},
        DamageCase{"OddDigitsSkipped",
                   "1 begincidrange <123> <125> 7 <41> <41> 8 endcidrange",
                   {0x41},
                   8,
                   1,
                   false},
        DamageCase{"BadHexDigit", "1 begincidchar <4G> 5 <41> 6 endcidchar", {0x41}, 6, 1, true},
        DamageCase{"CidPast32Bits",
                   "1 begincidchar <41> 99999999999 <42> 3 endcidchar",
                   {0x41},
                   0,
                   1,
                   true},
        DamageCase{"EndInSecondPosition", "1 begincidchar <41> endcidchar", {0x41}, 0, 1, true},
        DamageCase{"EndInThirdPosition",
                   "1 begincidrange <41> <42> endcidrange <43> <43> 4 endcidrange",
                   {0x41},
                   0,
                   1,
                   true},
        DamageCase{"CodeSpaceEndInSecondPosition",
                   "1 begincodespacerange <8140> endcodespacerange",
                   {0x81, 0x40},
                   0,
                   1,
                   true},
        DamageCase{"UnterminatedBlock", "1 begincidrange <20> <7e> 1", {0x41}, 34, 1, false},
        DamageCase{"HugeWritingMode", "/WMode 99999999999999999999 def", {0x41}, 0, 1, false},
        DamageCase{"NulBytesAndStrayDelimiters",
                   std::string("(unterminated \\) ) >> } ] [ << >") + std::string(2, '\0') +
                       " 1 begincidchar <41> 2 endcidchar",
                   {0x41},
                   2,
                   1,
                   false}));

TEST_F(CMapTest, RecentListKeepsTheFourMostRecentlyUsed) {
  TempDir dir;
  for (int i = 1; i <= 5; ++i) {
    // Each file maps the same code to its own number, so the CID tells which file a CMap was read
    // from.
    dir.Write("R" + std::to_string(i), "1 begincidchar <41> " + std::to_string(i) + " endcidchar");
  }
  settings.AppendCMapDirectory("Adobe-Japan1", dir.Path().c_str());
  RecentCMapList list;
  // Every call hands the caller a reference of its own, on a hit as well as on a fresh read, and
  // the caller must release it.
  auto get = [&](int i) {
    return list.GetCMap(kJapan1, ByteString(("R" + std::to_string(i)).c_str()));
  };

  CMap* first = get(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ReferenceCount(), 2);  // the list's and ours
  for (int i = 2; i <= 4; ++i) get(i)->Release();
  // A hit at the back moves to the front, so the fifth CMap evicts R2.
  EXPECT_EQ(get(1), first);
  first->Release();
  get(5)->Release();
  // The order, newest first, was 1 4 3 2 before R5 came in and 5 1 4 3 after it, so R1 is still
  // the same object.
  EXPECT_EQ(get(1), first);
  first->Release();
  CMap* second = get(2);
  EXPECT_EQ(Map(second, {0x41}).cid, 2u);  // read again
  second->Release();

  // Evicted while we still hold it: our reference keeps it alive.
  for (int i = 3; i <= 5; ++i) get(i)->Release();
  // Reading R2 again left 2 1 5 4. R3, R4 and R5 then each miss and push out the last entry,
  // ending at 5 4 3 2, so R1 has lost the reference held by the list.
  EXPECT_EQ(first->ReferenceCount(), 1);
  EXPECT_EQ(Map(first, {0x41}).cid, 1u);
  first->Release();
  list.ReleaseAll();
}

}  // namespace
}  // namespace morvenda::content
