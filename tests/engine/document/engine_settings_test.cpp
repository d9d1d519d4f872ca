/*
 * Checks the engine's settings object from the outside: default values, glyph name and text
 * encoding tables, paper sizes, font and CMap lookups, and the lifetime of the maps it hands out.
 * Most tests share a fixture that holds new settings, register entries or directories on them, and
 * then compare what the lookups return. Lookups that read files run against temporary directories
 * filled by the test itself. Maps obtained from the CMap and Unicode map lookups are reference
 * counted, so each successful call is paired with a Release. The global settings pointer is shared
 * by all tests in the process, so a test that sets it must put it back to null.
 */
#include "engine/document/engine_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/cmap.h"
#include "engine/content/to_unicode_map.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/font_files.h"
#include "engine/document/ptr_list.h"
#include "engine/document/text_encoding_map.h"

namespace morvenda::document {
namespace {

namespace fs = std::filesystem;

// A fresh directory under the system temp directory, removed with its contents.
class TempDir {
 public:
  // mkdtemp replaces the six X characters in place, which is why the pattern is a modifiable
  // string and not a literal. The result points into that string, so path_ takes its own copy
  // before pattern goes away.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "settings_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  // An empty name gives the directory itself without a trailing slash, the form passed to the
  // Append...Directory calls.
  std::string Path(const std::string& name = "") const {
    return name.empty() ? path_ : path_ + "/" + name;
  }
  // Parent directories are created first, so writing "d/sub/y" also makes "d" and "d/sub". The
  // return type has to stay void because ASSERT_NE returns from the enclosing function. A failure
  // therefore leaves only this helper, and the calling test goes on.
  void Write(const std::string& name, const std::string& contents) const {
    fs::create_directories(fs::path(Path(name)).parent_path());
    FILE* file = std::fopen(Path(name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(contents.data(), 1, contents.size(), file);
    std::fclose(file);
  }

 private:
  std::string path_;
};

// The entry is handed to one of the settings' store calls, and the tests do not delete it
// afterwards. The kind is TrueType whatever the path ends in, and the path need not exist, since
// the tests only compare it as text.
FontFileEntry* MakeEntry(const char* name, const char* path) {
  auto* entry = new FontFileEntry(new ByteString(name), FontFileKind::TrueType);
  entry->path = new ByteString(path);
  return entry;
}

// Passing a bufferSize below 8 imitates a caller with little room; it must not exceed 8, the real
// size of the buffer. The string is built from the returned count, so a result of 0 becomes an
// empty string.
std::string Encode(TextEncodingMap* map, unsigned int unicode, int bufferSize = 8) {
  char buffer[8] = {};
  int written = map->Encode(unicode, buffer, bufferSize);
  return std::string(buffer, written);
}

class EngineSettingsTest : public ::testing::Test {
 protected:
  // GoogleTest constructs a new fixture for each test, so directories, entries and paper sizes set
  // in one test do not reach the next.
  EngineSettings settings{""};
};

TEST_F(EngineSettingsTest, StartsWithTheBuiltInDefaults) {
  EXPECT_EQ(settings.UsesFontEngine(), 1);
  EXPECT_EQ(settings.SmoothsGlyphs(), 1);
  EXPECT_EQ(settings.SmoothsVectors(), 1);
  EXPECT_EQ(settings.AdjustsStrokes(), 1);
  EXPECT_EQ(settings.HalftoneChoice(), 0);
  EXPECT_EQ(settings.HalftoneCellSize(), -1);
  EXPECT_EQ(settings.HalftoneDotRadius(), -1);
  EXPECT_EQ(settings.HalftoneGamma(), 1.0);
  EXPECT_EQ(settings.HalftoneBlackLimit(), 0.0);
  EXPECT_EQ(settings.HalftoneWhiteLimit(), 1.0);
  EXPECT_EQ(settings.DecodeNumericGlyphNames(), 1);
  EXPECT_EQ(settings.IdentityForUnknownGlyphs(), 0);
  EXPECT_EQ(settings.DebugTraceEnabled(), 0);
  EXPECT_EQ(settings.SuppressMessages(), 0);
  // The default sheet is US Letter in points, 72 to the inch: 8.5 x 72 = 612 and 11 x 72 = 792.
  // The imageable area checked below covers the whole sheet.
  EXPECT_EQ(settings.PaperWidth(), 612);
  EXPECT_EQ(settings.PaperHeight(), 792);
  int area[4];
  settings.GetImageableArea(area);
  EXPECT_EQ(std::vector<int>(area, area + 4), (std::vector<int>{0, 0, 612, 792}));

  // Empty tables: nothing configured, no font lists.
  ByteString name("Helvetica");
  EXPECT_EQ(settings.FindConfiguredFont(name), nullptr);
  EXPECT_EQ(settings.FindCidFontFile(&name, ByteString("Adobe-Japan1")), nullptr);
  EXPECT_EQ(settings.FindFontUnicodeMap(name), nullptr);
  EXPECT_EQ(settings.FindCollectionUnicodeMap(ByteString("Adobe-Japan1")), nullptr);
}

// Bindings are read by position, so adding or removing one before index 31 or 52 shifts the
// entries checked here as well as the count.
TEST_F(EngineSettingsTest, HasTheDefaultInputBindingsInOrder) {
  // This is an ASSERT because the pointers fetched below are dereferenced without a null check.
  // With 53 bindings the valid indexes run from 0 to 52.
  ASSERT_EQ(settings.InputBindingCount(), 53);
  const InputBinding* first = settings.InputBindingAt(0);
  EXPECT_EQ(first->keyCode, 0x2001);
  EXPECT_EQ(first->actions->Length(), 1);
  const InputBinding* second = settings.InputBindingAt(1);
  EXPECT_EQ(second->keyCode, 0x2101);
  EXPECT_EQ(second->actions->Length(), 2);
  const InputBinding* nextAtEdge = settings.InputBindingAt(31);
  EXPECT_EQ(nextAtEdge->keyCode, 'n');
  EXPECT_EQ(nextAtEdge->context, 0x200);
  const InputBinding* last = settings.InputBindingAt(52);
  EXPECT_EQ(last->keyCode, 'Q');
  EXPECT_EQ(last->modifiers, 0);
  EXPECT_EQ(last->context, 0);
}

TEST_F(EngineSettingsTest, LooksUpGlyphUnicodeValues) {
  // Pairs of the public glyph lists the table is generated from: old and new
  // names of one letter, and names beyond U+FB4B too.
  const struct {
    const char* name;
    int value;
  } kCases[] = {
      {"A", 0x41},          {"space", 0x20},      {"Aacute", 0xC1},      {"germandbls", 0xDF},
      {"alpha", 0x3B1},     {"Euro", 0x20AC},     {"fi", 0xFB01},        {"quotedblleft", 0x201C},
      {"a1", 0x2701},       {"a191", 0x27BE},     {"nosuchglyph", 0},    {"", 0},
      {"afii10017", 0x410}, {"Acyrillic", 0x410}, {"afii57700", 0xFB4B}, {"zmonospace", 0xFF5A},
  };
  // An unknown name and an empty name both give 0, so callers have to treat 0 as "not found".
  for (const auto& c : kCases) EXPECT_EQ(settings.LookupGlyphUnicode(c.name), c.value) << c.name;
}

// As with the Unicode lookup, 0 means that the encoding has no such glyph name.
TEST_F(EngineSettingsTest, LooksUpMacRomanCodes) {
  const struct {
    const char* name;
    int code;
  } kCases[] = {
      {"A", 0x41},
      {"Adieresis", 0x80},
      {"ydieresis", 0xD8},
      {"apple", 0xF0},
      {"currency", 0xDB},
      {"nosuchglyph", 0},
      // Also encoded at 0xCA: the lower code wins.
      {"space", 0x20},
  };
  for (const auto& c : kCases) EXPECT_EQ(settings.LookupEncodingCode(c.name), c.code) << c.name;
}

// Sizes are tried at the exact length and one byte below it. For example, 0x20AC splits into the
// bit groups 0010, 000010 and 101100, which gives E2 82 AC and needs three bytes, so a size of 2
// yields nothing. The surrogate 0xD800 is encoded like other three-byte values, while 0x110000,
// just past the Unicode range, is refused even with ample room.
TEST(TextEncoders, Utf8) {
  const struct {
    unsigned int unicode;
    int bufferSize;
    std::string bytes;
  } kCases[] = {
      {0x41, 1, "A"},
      {0x41, 0, ""},
      {0xE9, 2, "\xC3\xA9"},
      {0x20AC, 3, "\xE2\x82\xAC"},
      {0x20AC, 2, ""},  // does not fit: nothing written
      {0xD800, 3, "\xED\xA0\x80"},
      {0x10FFFF, 4, "\xF4\x8F\xBF\xBF"},
      {0x10FFFF, 3, ""},
      {0x110000, 8, ""},
  };
  for (const auto& c : kCases) {
    char buffer[8];
    // The filler makes a stray write visible: when the encoder returns 0, the first byte must
    // still be 'x'.
    std::memset(buffer, 'x', sizeof(buffer));
    int written = EncodeUtf8(c.unicode, buffer, c.bufferSize);
    EXPECT_EQ(std::string(buffer, written), c.bytes) << std::hex << c.unicode;
    if (written == 0) {
      EXPECT_EQ(buffer[0], 'x');
    }
  }
}

// The high byte comes first, so 0x20AC becomes 20 AC. 0x10000 does not fit in 16 bits and is
// refused despite four bytes of room, as no surrogate pair is produced. 0x41 still takes two
// bytes, so a size of 1 gives 0.
TEST(TextEncoders, Ucs2BigEndian) {
  char buffer[4] = {};
  EXPECT_EQ(EncodeUcs2BigEndian(0x20AC, buffer, 2), 2);
  EXPECT_EQ(std::string(buffer, 2), "\x20\xAC");
  EXPECT_EQ(EncodeUcs2BigEndian(0x10000, buffer, 4), 0);
  EXPECT_EQ(EncodeUcs2BigEndian(0x41, buffer, 1), 0);
}

// Only the two encodings backed by an encoder function report Unicode output; the four backed by a
// builtin table report 0.
TEST_F(EngineSettingsTest, HoldsTheSixTextEncodings) {
  const struct {
    const char* name;
    TextEncodingMapKind kind;
    int unicodeOutput;
  } kCases[] = {
      {EngineSettings::kLatin1Name, TextEncodingMapKind::BuiltinTable, 0},
      {EngineSettings::kAsciiName, TextEncodingMapKind::BuiltinTable, 0},
      {EngineSettings::kSymbolName, TextEncodingMapKind::BuiltinTable, 0},
      {EngineSettings::kZapfDingbatsName, TextEncodingMapKind::BuiltinTable, 0},
      {EngineSettings::kUtf8Name, TextEncodingMapKind::Encoder, 1},
      {EngineSettings::kUcs2Name, TextEncodingMapKind::Encoder, 1},
  };
  for (const auto& c : kCases) {
    TextEncodingMap* map = settings.FindTextEncoding(c.name);
    // Stops the test before the null map would be dereferenced, and names the encoding that is
    // absent.
    ASSERT_NE(map, nullptr) << c.name;
    EXPECT_EQ(map->Name().CompareToText(c.name), 0);
    EXPECT_EQ(map->Kind(), c.kind);
    EXPECT_EQ(map->UnicodeOutput(), c.unicodeOutput);
  }
  EXPECT_EQ(Encode(settings.FindTextEncoding(EngineSettings::kUtf8Name), 0xE9), "\xC3\xA9");
}

// Several cases sit at the ends of runs in which code and Unicode value rise together. In the
// dingbats table 0x2460 to 0x2469 maps to AC to B5, a constant distance of 0x23B4. Other values
// are spelled out in several characters, such as 0x2014 as "--". An empty result means that the
// encoding yields nothing for that value, as for 0x0100 in Latin-1.
TEST_F(EngineSettingsTest, RangeTablesEncodeAsListed) {
  const struct {
    const char* encoding;
    unsigned int unicode;
    std::string bytes;
  } kCases[] = {
      {EngineSettings::kLatin1Name, 0x41, "A"},
      {EngineSettings::kLatin1Name, 0xE9, "\xE9"},
      {EngineSettings::kLatin1Name, 0xA0, " "},
      {EngineSettings::kLatin1Name, 0xAD, ""},
      {EngineSettings::kLatin1Name, 0x2014, "--"},
      {EngineSettings::kLatin1Name, 0x0152, "OE"},
      {EngineSettings::kLatin1Name, 0x201C, "\""},
      {EngineSettings::kLatin1Name, 0x201D, "\""},
      {EngineSettings::kLatin1Name, 0x2026, "..."},
      {EngineSettings::kLatin1Name, 0xF765, "E"},
      {EngineSettings::kLatin1Name, 0xFB03, "ffi"},
      {EngineSettings::kLatin1Name, 0x0100, ""},
      {EngineSettings::kAsciiName, 0x60, ""},
      {EngineSettings::kAsciiName, 0x7E, "~"},
      {EngineSettings::kAsciiName, 0xA9, "(c)"},
      {EngineSettings::kAsciiName, 0xE9, "e"},
      {EngineSettings::kAsciiName, 0xC6, "AE"},
      {EngineSettings::kAsciiName, 0xF7E6, "AE"},
      {EngineSettings::kAsciiName, 0xF8, "o"},
      {EngineSettings::kAsciiName, 0xDF, ""},
      {EngineSettings::kAsciiName, 0x2013, "-"},
      {EngineSettings::kAsciiName, 0x2018, "`"},
      {EngineSettings::kSymbolName, 0x0391, "A"},
      {EngineSettings::kSymbolName, 0x0392, "B"},
      {EngineSettings::kSymbolName, 0x2200, "\x22"},
      {EngineSettings::kSymbolName, 0xF8E5, "\x60"},
      {EngineSettings::kSymbolName, 0xF8F6, "\xF6"},
      {EngineSettings::kSymbolName, 0xF8FE, "\xFE"},
      {EngineSettings::kZapfDingbatsName, 0x20, " "},
      {EngineSettings::kZapfDingbatsName, 0x2460, "\xAC"},
      {EngineSettings::kZapfDingbatsName, 0x2469, "\xB5"},
      {EngineSettings::kZapfDingbatsName, 0x2701, "\x21"},
      {EngineSettings::kZapfDingbatsName, 0x2704, "\x24"},
      {EngineSettings::kZapfDingbatsName, 0x2776, "\xB6"},
      {EngineSettings::kZapfDingbatsName, 0x2794, "\xD4"},
      {EngineSettings::kZapfDingbatsName, 0x27B1, "\xF1"},
      {EngineSettings::kZapfDingbatsName, 0x27BE, "\xFE"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Encode(settings.FindTextEncoding(c.encoding), c.unicode), c.bytes)
        << c.encoding << " U+" << std::hex << c.unicode;
  }
  // A spelled-out form that does not fit gives nothing.
  EXPECT_EQ(Encode(settings.FindTextEncoding(EngineSettings::kLatin1Name), 0x2026, 2), "");
}

// Sizes are in points, so legal is 8.5 x 72 = 612 by 14 x 72 = 1008. "match" stores -1 for both
// sides, and the imageable area then ends in -1 too, so code that reads either must expect
// negative values.
TEST_F(EngineSettingsTest, SetsPaperSizesByName) {
  const struct {
    const char* name;
    int width;
    int height;
  } kCases[] = {
      {"match", -1, -1}, {"letter", 612, 792}, {"legal", 612, 1008},
      {"A4", 595, 842},  {"A3", 842, 1190},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(settings.SetPaperSizeByName(c.name), 1) << c.name;
    EXPECT_EQ(settings.PaperWidth(), c.width);
    EXPECT_EQ(settings.PaperHeight(), c.height);
    int area[4];
    settings.GetImageableArea(area);
    // The imageable area is reset to the full sheet with each size change, so no area from the
    // previous size remains.
    EXPECT_EQ(std::vector<int>(area, area + 4), (std::vector<int>{0, 0, c.width, c.height}));
  }
}

TEST_F(EngineSettingsTest, UnknownPaperNameChangesNothing) {
  // Starting from A4 rather than the default makes a failed call that fell back to Letter show up.
  ASSERT_EQ(settings.SetPaperSizeByName("A4"), 1);
  // Names are compared with their case, so "a4" and "Letter" are as unknown as "A5".
  for (const char* name : {"a4", "Letter", "", "A5"}) {
    EXPECT_EQ(settings.SetPaperSizeByName(name), 0) << name;
    EXPECT_EQ(settings.PaperWidth(), 595);
    EXPECT_EQ(settings.PaperHeight(), 842);
    int area[4];
    settings.GetImageableArea(area);
    EXPECT_EQ(std::vector<int>(area, area + 4), (std::vector<int>{0, 0, 595, 842}));
  }
}

// The font name is tried first and the collection is the fallback. A null name, or one without an
// entry such as "Other", goes on to the collection.
TEST_F(EngineSettingsTest, FindsCidFontsByNameBeforeCollection) {
  settings.StoreCidFontByName(MakeEntry("MSMincho", "/fonts/mincho.ttf"));
  settings.StoreCidFontByCollection(MakeEntry("Adobe-Japan1", "/fonts/japan.ttf"));
  ByteString collection("Adobe-Japan1");
  ByteString named("MSMincho");
  ByteString unnamed("Other");

  FontFileEntry* byCollection = settings.FindCidFontFile(nullptr, collection);
  ASSERT_NE(byCollection, nullptr);
  EXPECT_EQ(byCollection->path->CompareToText("/fonts/japan.ttf"), 0);
  // Compares pointers, not contents: both routes must return the one stored entry and not a copy.
  EXPECT_EQ(settings.FindCidFontFile(&unnamed, collection), byCollection);

  FontFileEntry* byName = settings.FindCidFontFile(&named, collection);
  ASSERT_NE(byName, nullptr);
  EXPECT_EQ(byName->path->CompareToText("/fonts/mincho.ttf"), 0);
  // A name with an entry wins even when the collection has none.
  EXPECT_EQ(settings.FindCidFontFile(&named, ByteString("Adobe-GB1")), byName);
  EXPECT_EQ(settings.FindCidFontFile(nullptr, ByteString("Adobe-GB1")), nullptr);
}

// The entry's name is the key. After the second call, "Courier" leads to /b/cour.ttf and the first
// path can no longer be found.
TEST_F(EngineSettingsTest, PutConfiguredFontReplacesAnEntryOfTheSameName) {
  settings.PutConfiguredFont(MakeEntry("Courier", "/a/cour.pfb"));
  settings.PutConfiguredFont(MakeEntry("Courier", "/b/cour.ttf"));
  FontFileEntry* entry = settings.FindConfiguredFont(ByteString("Courier"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->path->CompareToText("/b/cour.ttf"), 0);
}

// Directories form the outer loop and extensions the inner one. Face.ttf in the first directory
// therefore beats Face.pfb in the second, although .pfb stands first in the extension list.
TEST_F(EngineSettingsTest, SearchFontDirectoriesTriesEveryExtensionPerDirectory) {
  TempDir dir1;
  TempDir dir2;
  dir1.Write("Face.ttf", "t");
  dir2.Write("Face.pfb", "p");
  dir2.Write("Bare", "b");
  // The extension lists carry no length, so the closing nullptr is what ends the search.
  const char* const kExtensions[] = {".pfb", ".ttf", nullptr};
  // An empty extension makes the search try the name exactly as given.
  const char* const kBare[] = {"", nullptr};
  ByteString face("Face");

  EXPECT_EQ(settings.SearchFontDirectories(face, kExtensions), nullptr);  // no directories

  settings.AppendFontDirectory(dir1.Path().c_str());
  settings.AppendFontDirectory(dir2.Path().c_str());
  // A found path is a new ByteString that belongs to the caller, hence the unique_ptr. A miss
  // gives null and leaves nothing to free.
  std::unique_ptr<ByteString> found(settings.SearchFontDirectories(face, kExtensions));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found->Data()), dir1.Path("Face.ttf"));

  std::unique_ptr<ByteString> bare(settings.SearchFontDirectories(ByteString("Bare"), kBare));
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(std::string(bare->Data()), dir2.Path("Bare"));
  EXPECT_EQ(settings.SearchFontDirectories(ByteString("Missing"), kExtensions), nullptr);
}

// Names from documents never leave the configured directory: every case below
// would reach an existing file if it were combined into a path.
TEST_F(EngineSettingsTest, RefusesNamesThatAreNotPlainFileNames) {
  TempDir root;
  root.Write("x", "outside");
  root.Write("d/sub/y", "below");
  root.Write("d/.hidden", "hidden");
  root.Write("d/back\\slash", "odd");
  // Catches a name being cut at an embedded zero byte. The eight-byte name below is "cut", a zero
  // and "tail"; treated as a C string it would open this file.
  root.Write("d/cut", "cut");
  std::string dir = root.Path("d");
  // The same directory is registered for all three kinds of lookup, so each of them has a place to
  // search and a null result comes from the name.
  settings.AppendCMapDirectory("Adobe-Japan1", dir.c_str());
  settings.AppendUnicodeCMapDirectory(dir.c_str());
  settings.AppendFontDirectory(dir.c_str());
  const char* const kBare[] = {"", nullptr};
  ByteString collection("Adobe-Japan1");

  const ByteString kUnsafe[] = {
      ByteString("../x"),
      ByteString("sub/y"),
      ByteString(".hidden"),
      ByteString(".."),
      ByteString("."),
      ByteString(""),
      ByteString("back\\slash"),
      ByteString("cut\0tail", 8),
      ByteString(("/" + root.Path("x")).c_str()),
  };
  for (const ByteString& name : kUnsafe) {
    // A new observer for each name starts the count again. The expected 3 is one report from each
    // of the three refused lookups.
    ErrorReportObserver observer;
    EXPECT_EQ(settings.OpenCMapFile(collection, name), nullptr) << name.Data();
    EXPECT_EQ(settings.OpenUnicodeCMapFile(name), nullptr) << name.Data();
    EXPECT_EQ(settings.SearchFontDirectories(name, kBare), nullptr) << name.Data();
    EXPECT_EQ(observer.Count(), 3) << name.Data();
  }

  // A plain name in the same directory still opens.
  root.Write("d/plain", "ok");
  // The file was written after the directory was registered, so the lookup must consult the disk
  // when called. The caller owns the returned stream and closes it.
  FILE* file = settings.OpenCMapFile(collection, ByteString("plain"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
  file = settings.OpenUnicodeCMapFile(ByteString("plain"));
  ASSERT_NE(file, nullptr);
  std::fclose(file);
}

// Directories are searched in the order they were appended, and the first that has the file wins.
// The second is reached only for names the first lacks.
TEST_F(EngineSettingsTest, OpenCMapFileSearchesTheCollectionsDirectoriesInOrder) {
  TempDir dir1;
  TempDir dir2;
  dir1.Write("UniJIS-UCS2-H", "first");
  dir2.Write("UniJIS-UCS2-H", "second");
  dir2.Write("90ms-RKSJ-H", "only-second");
  settings.AppendCMapDirectory("Adobe-Japan1", dir1.Path().c_str());
  settings.AppendCMapDirectory("Adobe-Japan1", dir2.Path().c_str());
  ByteString collection("Adobe-Japan1");
  // Reads to the end and also closes the stream, so the callers below must not close it again. The
  // character is kept as an int so that a 0xFF byte is not mistaken for EOF.
  auto readAll = [](FILE* file) {
    std::string text;
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
  };
  FILE* file = settings.OpenCMapFile(collection, ByteString("UniJIS-UCS2-H"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readAll(file), "first");
  file = settings.OpenCMapFile(collection, ByteString("90ms-RKSJ-H"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readAll(file), "only-second");
  // Directories belong to one collection: the file exists under Adobe-Japan1, but Adobe-GB1 has no
  // directory registered.
  EXPECT_EQ(settings.OpenCMapFile(ByteString("Adobe-GB1"), ByteString("UniJIS-UCS2-H")), nullptr);
}

TEST_F(EngineSettingsTest, FindCMapSharesIdentityCMapsAndRefusesUnsafeNames) {
  TempDir root;
  root.Write("x", "/CIDInit /ProcSet findresource begin");
  // The directory "d" is never created, so no file can supply the identity CMaps. They have to
  // come from the engine itself.
  settings.AppendCMapDirectory("Adobe-Identity", root.Path("d").c_str());
  ActiveEngineSettings = &settings;
  ByteString collection("Adobe-Identity");

  content::CMap* horizontal = settings.FindCMap(collection, ByteString("Identity-H"));
  ASSERT_NE(horizontal, nullptr);
  EXPECT_TRUE(horizontal->IsIdentity());
  EXPECT_EQ(horizontal->WritingMode(), 0);
  // This call takes a reference of its own although its result is not stored, which is why two
  // Release calls follow.
  EXPECT_EQ(settings.FindCMap(collection, ByteString("Identity-H")), horizontal);
  EXPECT_EQ(horizontal->ReferenceCount(), 3);  // the cache's and two callers'
  horizontal->Release();
  horizontal->Release();

  content::CMap* vertical = settings.FindCMap(collection, ByteString("Identity-V"));
  ASSERT_NE(vertical, nullptr);
  // The writing mode tells the two identity CMaps apart: 0 for Identity-H and 1 for Identity-V.
  EXPECT_EQ(vertical->WritingMode(), 1);
  vertical->Release();

  {
    ErrorReportObserver observer;
    EXPECT_EQ(settings.FindCMap(collection, ByteString("../x")), nullptr);
    EXPECT_GE(observer.Count(), 1);
  }
  // The fixture's settings are destroyed after this test, so the global would be left dangling.
  // The lifecycle test also requires it to be null at its start.
  ActiveEngineSettings = nullptr;
}

TEST(EngineSettingsMaps, FontUnicodeMapIsLoadedOnceAndOutlivesTheSettings) {
  TempDir dir;
  // Each line holds a hexadecimal code and its hexadecimal Unicode value, so "41 0391" maps code
  // 0x41 to U+0391.
  dir.Write("symbol.map", "20 0020\n41 0391\n");
  auto settings = std::make_unique<EngineSettings>(nullptr);
  // The file is stored under "Symbol" but looked up as "ABCDEF+SymbolMT", so the match must accept
  // text before and after the stored name.
  settings->StoreFontUnicodeFile("Symbol", dir.Path("symbol.map").c_str());
  ByteString fontName("ABCDEF+SymbolMT");

  content::ToUnicodeMap* first = settings->FindFontUnicodeMap(fontName);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->ReferenceCount(), 2);  // the caller's and the cache's
  // With the file gone, the second lookup can succeed only from the cache.
  std::filesystem::remove(dir.Path("symbol.map"));
  content::ToUnicodeMap* second = settings->FindFontUnicodeMap(fontName);
  EXPECT_EQ(second, first);
  EXPECT_EQ(first->ReferenceCount(), 3);
  EXPECT_EQ(settings->FindFontUnicodeMap(ByteString("Helvetica")), nullptr);
  second->Release();

  // Destroying the settings drops the cache's reference. The count went from 3 to 2 with the
  // Release above and now falls to 1, so the map must still work until the caller's own Release.
  settings.reset();
  uint32_t values[8];
  // MapCode returns how many values it wrote, at most the 8 offered here, so values[0] may be read
  // only after this check.
  ASSERT_EQ(first->MapCode(0x41, values, 8), 1);
  EXPECT_EQ(values[0], 0x391u);
  first->Release();
}

TEST(EngineSettingsMaps, CollectionUnicodeMapReadsOneValuePerCid) {
  TempDir dir;
  // The CID is the position of the line, counted from 0: CID 0 has 0000, CID 1 has 0020 and CID 2
  // has 0021.
  dir.Write("japan1.cidToUnicode", "0000\n0020\n0021\n");
  EngineSettings settings(nullptr);
  settings.StoreCollectionUnicodeFile("Adobe-Japan1", dir.Path("japan1.cidToUnicode").c_str());
  ByteString collection("Adobe-Japan1");

  content::ToUnicodeMap* map = settings.FindCollectionUnicodeMap(collection);
  ASSERT_NE(map, nullptr);
  uint32_t values[8];
  // A stored value of 0 counts as no mapping, so CID 0 gives the same result as CID 3, which lies
  // past the end of the file.
  EXPECT_EQ(map->MapCode(0, values, 8), 0);
  ASSERT_EQ(map->MapCode(2, values, 8), 1);
  EXPECT_EQ(values[0], 0x21u);
  EXPECT_EQ(map->MapCode(3, values, 8), 0);
  content::ToUnicodeMap* again = settings.FindCollectionUnicodeMap(collection);
  EXPECT_EQ(again, map);
  again->Release();
  map->Release();
  EXPECT_EQ(settings.FindCollectionUnicodeMap(ByteString("Adobe-GB1")), nullptr);
}

TEST(EngineSettingsLifecycle, ActiveSettingsAreSetByTheOwnerOnly) {
  ASSERT_EQ(ActiveEngineSettings, nullptr);
  auto* settings = new EngineSettings("");
  EXPECT_EQ(ActiveEngineSettings, nullptr);  // the constructor does not publish itself
  ActiveEngineSettings = settings;
  // Errors are reported once with settings published and once, further down, with the global null;
  // reporting must work in both states.
  ReportError(12, "seen with settings %d", 1);
  EXPECT_EQ(ActiveEngineSettings->SuppressMessages(), 0);
  // Cleared before the delete so that the global never points at a destroyed object.
  ActiveEngineSettings = nullptr;
  delete settings;
  ReportError(-1, "seen without settings");

  // Settings made and destroyed again, as each first page source does.
  for (int i = 0; i < 2; ++i) {
    // The second round shows that destroying one settings object leaves the next able to build and
    // use its glyph table.
    EngineSettings again("");
    EXPECT_EQ(again.LookupGlyphUnicode("A"), 0x41);
  }
}

TEST(TextEncodingMaps, ReferenceCountsAndCache) {
  // The map starts with one reference held by its creator. The test ends with Release instead of
  // delete because the count decides when the map goes away.
  auto* map = new TextEncodingMap("test", 0, kLatin1Ranges, kLatin1RangeCount);
  {
    TextEncodingMapCache cache;
    // The cache gives up one reference per held map when it is destroyed, so one must be added
    // first. The count goes 1, 2, then back to 1 at the end of the block; without this call the
    // map would be gone before the Encode below.
    map->AddRef();
    // Only slot 2 is filled, so the cache's cleanup also has to cope with unused slots before it.
    cache.slots[2] = map;  // the cache's reference
  }
  EXPECT_EQ(Encode(map, 0xE9), "\xE9");  // the creator's reference keeps it
  map->Release();
}

}  // namespace
}  // namespace morvenda::document
