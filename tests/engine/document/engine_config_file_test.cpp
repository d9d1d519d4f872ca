/*
 * Checks how a settings object takes its values from a configuration file. Most tests write a
 * small file into a fresh temporary directory, build an EngineSettings from its path, and compare
 * one setting, rendered as text by the test peer, with an expected string. Parsing happens inside
 * the EngineSettings constructor, so a report observer must already exist and HOME must already be
 * set when the object is built. Parameter tables cover single lines and key words, while separate
 * tests cover repeated lines, glyph lists, includes, over-long lines and the search for the file.
 * The search tests replace HOME and skip themselves when a real configuration lies beside the test
 * program.
 */
#include "engine/document/engine_config_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/font_files.h"
#include "engine/document/ptr_list.h"
#include "engine/document/str_hash_table.h"
#include "platform/file_system.h"
#include "tests/support/scoped_env.h"

namespace morvenda::document {

// Reads the settings that have no accessor, as text, by a short name
// ("switch3", "namedFile:key", ...). "(none)" stands for a null or missing value.
class EngineSettingsTestPeer {
 public:
  // Gives one string for a setting of whatever type, so the parameter tables can hold a name and
  // an expected text instead of typed accessors. A name is tried against the cases from top to
  // bottom and the first match returns.
  static std::string Describe(EngineSettings& s, const std::string& what) {
    std::string key = what;
    std::string arg;
    // Only the first colon splits, so "cmapDirs:Adobe-GB1" becomes the key "cmapDirs" and the
    // argument "Adobe-GB1", and an argument may itself contain colons. Without a colon the
    // argument stays empty.
    if (size_t colon = what.find(':'); colon != std::string::npos) {
      key = what.substr(0, colon);
      arg = what.substr(colon + 1);
    }
    // Order matters here: the position in this array is what ties a name to a field.
    int* const switches[] = {&s.switch1_,  &s.switch2_,  &s.switch3_,  &s.switch4_,
                             &s.switch5_,  &s.switch6_,  &s.switch7_,  &s.switch8_,
                             &s.switch9_,  &s.switch10_, &s.switch11_, &s.switch12_,
                             &s.switch13_, &s.switch14_, &s.switch15_, &s.switch16_};
    // Names count from 1 and the array from 0, so "switch3" matches at i == 2 and reads switch3_.
    for (int i = 0; i < 16; ++i) {
      if (key == "switch" + std::to_string(i + 1)) return std::to_string(*switches[i]);
    }
    if (key == "sixWayChoice") return std::to_string(s.sixWayChoice_);
    if (key == "threeWayChoice") return std::to_string(s.threeWayChoice_);
    if (key == "extraText1") return Text(s.extraText1_);
    if (key == "extraText2") return Text(s.extraText2_);
    if (key == "extraText3") return Text(s.extraText3_);
    if (key == "builtinText1") return Text(s.builtinText1_);
    if (key == "builtinText2") return Text(s.builtinText2_);
    if (key == "paper") return std::to_string(s.paperWidth_) + "x" + std::to_string(s.paperHeight_);
    if (key == "area") {
      std::string out;
      // An empty result marks the first number, which therefore gets no leading space: 10, 20, 30
      // and 40 give "10 20 30 40".
      for (int v : s.imageableArea_) out += (out.empty() ? "" : " ") + std::to_string(v);
      return out;
    }
    if (key == "collectionUnicode") return Path(s.collectionUnicodeFiles_, arg);
    if (key == "fontUnicode") return Path(s.fontUnicodeFiles_, arg);
    if (key == "namedFile") return Path(s.namedFiles_, arg);
    if (key == "cmapDirs") {
      // The table maps a collection name to a list of directories, not to a single path, so the
      // value is cast to a list. Join accepts the null of a collection that has none.
      return Join(static_cast<PtrList*>(s.cmapDirectories_->SearchByText(arg.c_str())));
    }
    if (key == "unicodeCMapDirs") return Join(s.unicodeCMapDirectories_);
    if (key == "fontDirs") return Join(s.fontDirectories_);
    if (key == "configuredFont") return Entry(s.configuredFonts_, arg);
    if (key == "cidByName") return Entry(s.cidFontsByName_, arg);
    if (key == "cidByCollection") return Entry(s.cidFontsByCollection_, arg);
    if (key == "record") {
      return Record(static_cast<SettingRecord*>(s.recordsByName_->SearchByText(arg.c_str())));
    }
    if (key == "recordCount") return std::to_string(s.recordsByName_->Count());
    if (key == "recordList1") return Records(s.recordList1_);
    if (key == "recordList2") return Records(s.recordList2_);
    if (key == "glyph") return std::to_string(s.LookupGlyphUnicode(arg.c_str()));
    if (key == "halftoneChoice") return std::to_string(s.HalftoneChoice());
    if (key == "halftoneCellSize") return std::to_string(s.HalftoneCellSize());
    if (key == "halftoneDotRadius") return std::to_string(s.HalftoneDotRadius());
    if (key == "halftoneGamma") return Real(s.HalftoneGamma());
    if (key == "halftoneBlackLimit") return Real(s.HalftoneBlackLimit());
    if (key == "halftoneWhiteLimit") return Real(s.HalftoneWhiteLimit());
    if (key == "useFontEngine") return std::to_string(s.UsesFontEngine());
    if (key == "smoothGlyphs") return std::to_string(s.SmoothsGlyphs());
    if (key == "smoothVectors") return std::to_string(s.SmoothsVectors());
    if (key == "adjustStrokes") return std::to_string(s.AdjustsStrokes());
    if (key == "decodeNumericGlyphNames") return std::to_string(s.DecodeNumericGlyphNames());
    if (key == "identityForUnknownGlyphs") return std::to_string(s.IdentityForUnknownGlyphs());
    if (key == "debugTrace") return std::to_string(s.DebugTraceEnabled());
    if (key == "suppressMessages") return std::to_string(s.SuppressMessages());
    if (key == "bindings") return std::to_string(s.InputBindingCount());
    // Needs at least one binding, since the index is the count minus one. New bindings go to the
    // end, so this shows the one bound last.
    if (key == "lastBinding") return Binding(s.InputBindingAt(s.InputBindingCount() - 1));
    // A misspelt name has to fail by itself: BadLineTest compares two results of this function,
    // and two empty strings would compare equal.
    ADD_FAILURE() << "unknown setting " << what;
    return "";
  }

 private:
  // Keeps a null text, "(none)", apart from an empty one, "", which is what the line with an empty
  // pair of quotes must give. Copying by length keeps bytes such as 0xA0 and 0xFF as they are.
  static std::string Text(const ByteString* text) {
    return text ? std::string(text->Data(), text->Length()) : "(none)";
  }
  // Seventeen significant digits tell any two different doubles apart. Expected texts should
  // therefore be values that binary holds exactly: 0.25 prints as "0.25", but 0.1 would print as
  // "0.10000000000000001". A negative zero would print as "-0".
  static std::string Real(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.17g", v);
    return buffer;
  }
  static std::string Path(StrHashTable* table, const std::string& key) {
    return Text(static_cast<ByteString*>(table->SearchByText(key.c_str())));
  }
  // Joins the texts with "|" in list order. A null list gives "(none)" and an empty one "", so a
  // test can tell a list that was never made from one without entries.
  static std::string Join(PtrList* list) {
    if (!list) return "(none)";
    std::string out;
    for (int i = 0; i < list->Length(); ++i) {
      out += (i ? "|" : "") + Text(static_cast<ByteString*>(list->At(i)));
    }
    return out;
  }
  // Puts the kind before the path, so an expected string checks both at once. Any kind other than
  // Type1 is shown as "TT".
  static std::string Entry(StrHashTable* table, const std::string& key) {
    auto* entry = static_cast<FontFileEntry*>(table->SearchByText(key.c_str()));
    if (!entry) return "(none)";
    return std::string(entry->kind == FontFileKind::Type1 ? "T1 " : "TT ") + Text(entry->path);
  }
  // Renders a record as name/flag/first/second. The line "recordList1 a on b c" gives "a/1/b/c",
  // while "settingRecord rec value" leaves the flag 0 and the second text null, hence
  // "rec/0/value/(none)".
  static std::string Record(const SettingRecord* r) {
    if (!r) return "(none)";
    return Text(r->name) + "/" + std::to_string(r->flag) + "/" + Text(r->firstText) + "/" +
           Text(r->secondText);
  }
  // Differs from Join in two ways: the list must not be null, and an empty list reads "(none)"
  // rather than "".
  static std::string Records(PtrList* list) {
    std::string out;
    for (int i = 0; i < list->Length(); ++i) {
      out += (i ? "|" : "") + Record(static_cast<SettingRecord*>(list->At(i)));
    }
    return out.empty() ? "(none)" : out;
  }
  // The "#" flag adds 0x only to nonzero values, so a context mask of 0 appears as plain "0":
  // ctrl-w bound in any context to "second" reads "0x77/2/0:second".
  static std::string Binding(const InputBinding* b) {
    char head[64];
    std::snprintf(head, sizeof(head), "%#x/%d/%#x", b->keyCode, b->modifiers, b->context);
    return head + (":" + Join(b->actions));
  }
};

namespace {

namespace fs = std::filesystem;
using Peer = EngineSettingsTestPeer;

// A fresh directory under the system temp directory, removed with its contents.
class TempDir {
 public:
  // mkdtemp replaces the six X characters inside the buffer it is given and returns that same
  // buffer, so the pattern must be a writable string and path_ takes its own copy.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "config_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  // Removes whatever the test put inside, FIFOs included, so tests need no cleanup of their own
  // for files made here.
  ~TempDir() { fs::remove_all(path_); }
  // Only builds the name and creates nothing. Tests use it for files that must be missing and for
  // files that name each other before either is written.
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Root() const { return path_; }
  // Replaces a file of the same name, which lets a loop rewrite "cfg" in one directory. The path
  // is returned even if the file could not be opened; that case is recorded as a failure.
  std::string Write(const std::string& name, const std::string& contents) const {
    std::string path = Path(name);
    // Binary mode writes the bytes exactly as given, so line ends such as "\r\n" reach the parser
    // unchanged.
    FILE* file = std::fopen(path.c_str(), "wb");
    // A fatal assertion needs a function returning void, so this one only records the failure and
    // the block below is guarded separately.
    EXPECT_NE(file, nullptr);
    if (file) {
      std::fwrite(contents.data(), 1, contents.size(), file);
      std::fclose(file);
    }
    return path;
  }

 private:
  std::string path_;
};

// ---- Every keyword line and the setting it changes ----

struct KeywordCase {
  // The text of one line without its line end; the test adds the newline.
  const char* line;
  // A name understood by Describe, with its argument after a colon where a table is searched.
  const char* setting;
  // Compared with the text Describe returns, so numbers are written in the form it prints.
  const char* expected;
};

// googletest finds this by argument lookup and uses it to print a parameter, so a failing case
// shows its configuration line instead of raw bytes. It must stay in the namespace of the struct.
void PrintTo(const KeywordCase& c, std::ostream* os) { *os << c.line; }

class KeywordLineTest : public ::testing::TestWithParam<KeywordCase> {};

// Each case is a file of a single line. A correct value alone is not enough: a line that is
// accepted must also cause no report.
TEST_P(KeywordLineTest, ChangesItsSettingWithoutAReport) {
  const KeywordCase& c = GetParam();
  TempDir dir;
  std::string path = dir.Write("cfg", std::string(c.line) + "\n");
  // Built before the settings because the file is read, and its reports made, during construction.
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  EXPECT_EQ(Peer::Describe(settings, c.setting), c.expected);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
}

// Besides one line for each kind of keyword, the table fixes the edges of number reading. A lone
// "-" or "." counts as zero, "1.5.2" stops before its second point, and integers out of range
// stick at 2147483647 or -2147483648. For the key binding, f35 is 0x1100 + 34 = 0x1122, and shift
// (1) with ctrl (2) gives modifiers 3. Unbinding q leaves 52 of the 53 default bindings. A "#"
// starts a comment at the beginning of a line but is plain text in a later word, and a quote
// inside a word is plain too.
INSTANTIATE_TEST_SUITE_P(
    Keywords, KeywordLineTest,
    ::testing::Values(
        KeywordCase{"collectionToUnicode Adobe-Japan1 /maps/japan.cidToUnicode",
                    "collectionUnicode:Adobe-Japan1", "/maps/japan.cidToUnicode"},
        KeywordCase{"fontToUnicode Symbolic /maps/sym.map", "fontUnicode:Symbolic",
                    "/maps/sym.map"},
        KeywordCase{"namedFile latin2 ../rel/latin2.txt", "namedFile:latin2", "../rel/latin2.txt"},
        KeywordCase{"cmapDirectory Adobe-GB1 /cmap/gb", "cmapDirs:Adobe-GB1", "/cmap/gb"},
        KeywordCase{"toUnicodeDirectory /tounicode", "unicodeCMapDirs", "/tounicode"},
        KeywordCase{"fontFileType1 Times-Roman /f/times.pfb", "configuredFont:Times-Roman",
                    "T1 /f/times.pfb"},
        KeywordCase{"fontFileTrueType Arial /f/arial.ttf", "configuredFont:Arial",
                    "TT /f/arial.ttf"},
        KeywordCase{"cidFontFileType1 MinchoX /f/m.pfb", "cidByName:MinchoX", "T1 /f/m.pfb"},
        KeywordCase{"collectionFontFileType1 Adobe-Korea1 /f/k.pfb", "cidByCollection:Adobe-Korea1",
                    "T1 /f/k.pfb"},
        KeywordCase{"cidFontFileTrueType GothicX /f/g.ttf", "cidByName:GothicX", "TT /f/g.ttf"},
        KeywordCase{"collectionFontFileTrueType Adobe-CNS1 /f/c.ttf", "cidByCollection:Adobe-CNS1",
                    "TT /f/c.ttf"},
        KeywordCase{"extraText1 hello", "extraText1", "hello"},
        KeywordCase{"settingRecord rec value", "record:rec", "rec/0/value/(none)"},
        KeywordCase{"recordList1 a on b c", "recordList1", "a/1/b/c"},
        KeywordCase{"recordList2 a off b c", "recordList2", "a/0/b/c"},
        KeywordCase{"paperSize A4", "paper", "595x842"},
        KeywordCase{"paperSize match", "area", "0 0 -1 -1"},
        // Leading integers as the runtime reads them: "300pt" is 300.
        KeywordCase{"paperSize 300pt 400", "area", "0 0 300 400"},
        KeywordCase{"paperSize 99999999999 -99999999999", "paper", "2147483647x-2147483648"},
        KeywordCase{"imageableArea 10 20 30x 40", "area", "10 20 30 40"},
        KeywordCase{"switch1 no", "switch1", "0"}, KeywordCase{"switch2 yes", "switch2", "1"},
        KeywordCase{"switch5 yes", "switch5", "1"}, KeywordCase{"switch6 no", "switch6", "0"},
        KeywordCase{"switch12 yes", "switch12", "1"}, KeywordCase{"switch13 no", "switch13", "0"},
        KeywordCase{"switch14 yes", "switch14", "1"}, KeywordCase{"switch15 yes", "switch15", "1"},
        KeywordCase{"switch16 no", "switch16", "0"},
        KeywordCase{"sixWayChoice choice5", "sixWayChoice", "5"},
        KeywordCase{"sixWayChoice choice0", "sixWayChoice", "0"},
        KeywordCase{"builtinText1 UTF-8", "builtinText1", "UTF-8"},
        KeywordCase{"threeWayChoice choice2", "threeWayChoice", "2"},
        KeywordCase{"fontDirectory /usr/share/fonts", "fontDirs", "/usr/share/fonts"},
        KeywordCase{"builtinText2 dos", "builtinText2", "dos"},
        KeywordCase{"useFontEngine no", "useFontEngine", "0"},
        KeywordCase{"smoothGlyphs no", "smoothGlyphs", "0"},
        KeywordCase{"smoothVectors no", "smoothVectors", "0"},
        KeywordCase{"adjustStrokes no", "adjustStrokes", "0"},
        KeywordCase{"halftoneScreen dispersed", "halftoneChoice", "1"},
        KeywordCase{"halftoneScreen randomClustered", "halftoneChoice", "3"},
        KeywordCase{"halftoneCellSize 12", "halftoneCellSize", "12"},
        KeywordCase{"halftoneCellSize -", "halftoneCellSize", "0"},
        KeywordCase{"halftoneCellSize 99999999999999999999", "halftoneCellSize", "2147483647"},
        KeywordCase{"halftoneDotRadius -99999999999999999999", "halftoneDotRadius", "-2147483648"},
        KeywordCase{"halftoneGamma 1.5.2", "halftoneGamma", "1.5"},
        KeywordCase{"halftoneGamma -", "halftoneGamma", "0"},
        KeywordCase{"halftoneGamma .", "halftoneGamma", "0"},
        KeywordCase{"halftoneBlackLimit .25", "halftoneBlackLimit", "0.25"},
        KeywordCase{"halftoneWhiteLimit -0.5", "halftoneWhiteLimit", "-0.5"},
        KeywordCase{"extraText2 two", "extraText2", "two"},
        KeywordCase{"extraText3 three", "extraText3", "three"},
        KeywordCase{"decodeNumericGlyphNames no", "decodeNumericGlyphNames", "0"},
        KeywordCase{"identityForUnknownGlyphs yes", "identityForUnknownGlyphs", "1"},
        KeywordCase{"debugTrace yes", "debugTrace", "1"},
        KeywordCase{"suppressMessages yes", "suppressMessages", "1"},
        KeywordCase{"bindKey shift-ctrl-f35 window,outline zoomIn zoomOut", "lastBinding",
                    "0x1122/3/0x42:zoomIn|zoomOut"},
        KeywordCase{"unbindKey q any", "bindings", "52"},
        // Word splitting: quotes, comments and bytes above 0x7F.
        KeywordCase{"\"extraText1\" 'a \"b'", "extraText1", "a \"b"},
        KeywordCase{"extraText1 a\"b", "extraText1", "a\"b"},
        KeywordCase{"extraText1 #y", "extraText1", "#y"},
        KeywordCase{"#switch1 no", "switch1", "1"}, KeywordCase{"   \t ", "switch1", "1"},
        KeywordCase{"extraText1 \"\"", "extraText1", ""},
        KeywordCase{"extraText1 \xA0\xFF", "extraText1", "\xA0\xFF"},
        // An unclosed quote takes the rest of the line, its end included.
        KeywordCase{"extraText1 \"abc def", "extraText1", "abc def\n"}));

// ---- Lines that are reported and change nothing ----

struct BadLineCase {
  const char* line;
  const char* setting;  // must keep its value
  // Text that must occur in the report, usually the keyword or the offending word.
  const char* messagePart;
};

void PrintTo(const BadLineCase& c, std::ostream* os) { *os << c.line; }

// Shared by two tables below: lines with a wrong number of words and lines with a wrong value.
class BadLineTest : public ::testing::TestWithParam<BadLineCase> {};

// Compares against a second settings object instead of fixed defaults, so the tables need no
// default values and stay right when a default changes.
TEST_P(BadLineTest, IsReportedWithFileAndLineAndChangesNothing) {
  const BadLineCase& c = GetParam();
  TempDir dir;
  // A real file is needed even for plain defaults, because an empty or missing path would send the
  // constructor on to the configuration in the user's home directory.
  std::string emptyPath = dir.Write("empty", "");
  // Built ahead of the observer, so that only reports caused by the bad line are counted.
  EngineSettings defaults(emptyPath.c_str());

  // The bad line is line 3: a comment and an empty line count too.
  std::string path = dir.Write("bad.cfg", std::string("# settings\n\n") + c.line + "\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find(path + ":3"), std::string::npos) << reports.LastMessage();
  EXPECT_NE(reports.LastMessage().find(c.messagePart), std::string::npos) << reports.LastMessage();
  EXPECT_EQ(Peer::Describe(settings, c.setting), Peer::Describe(defaults, c.setting));
}

// Lines with too few or too many words for their keyword. Where the keyword has no setting of its
// own to look at, as with include, the case watches an unrelated one such as switch1. A key
// binding needs a key, a context and at least one action, so "bindKey x any" is one word short.
INSTANTIATE_TEST_SUITE_P(
    WrongCounts, BadLineTest,
    ::testing::Values(BadLineCase{"include", "switch1", "include"},
                      BadLineCase{"include a b", "switch1", "include"},
                      BadLineCase{"glyphList", "glyph:A", "glyphList"},
                      BadLineCase{"collectionToUnicode Adobe-GB1", "collectionUnicode:Adobe-GB1",
                                  "collectionToUnicode"},
                      BadLineCase{"fontToUnicode F a b", "fontUnicode:F", "fontToUnicode"},
                      BadLineCase{"namedFile n", "namedFile:n", "namedFile"},
                      BadLineCase{"cmapDirectory Adobe-GB1", "cmapDirs:Adobe-GB1", "cmapDirectory"},
                      BadLineCase{"toUnicodeDirectory", "unicodeCMapDirs", "toUnicodeDirectory"},
                      BadLineCase{"fontFileType1", "configuredFont:F", "fontFileType1"},
                      BadLineCase{"fontFileTrueType F", "configuredFont:F", "fontFileTrueType"},
                      BadLineCase{"cidFontFileType1 F a b", "cidByName:F", "cidFontFileType1"},
                      BadLineCase{"collectionFontFileTrueType C", "cidByCollection:C",
                                  "collectionFontFileTrueType"},
                      BadLineCase{"extraText1", "extraText1", "extraText1"},
                      BadLineCase{"extraText2 a b", "extraText2", "extraText2"},
                      BadLineCase{"settingRecord r", "recordCount", "settingRecord"},
                      BadLineCase{"recordList1 a on b", "recordList1", "recordList1"},
                      BadLineCase{"paperSize", "paper", "paperSize"},
                      BadLineCase{"paperSize 1 2 3", "paper", "paperSize"},
                      BadLineCase{"imageableArea 1 2 3", "area", "imageableArea"},
                      BadLineCase{"switch3", "switch3", "switch3"},
                      BadLineCase{"sixWayChoice", "sixWayChoice", "sixWayChoice"},
                      BadLineCase{"threeWayChoice a b", "threeWayChoice", "threeWayChoice"},
                      BadLineCase{"fontDirectory", "fontDirs", "fontDirectory"},
                      BadLineCase{"halftoneScreen", "halftoneChoice", "halftoneScreen"},
                      BadLineCase{"halftoneCellSize", "halftoneCellSize", "halftoneCellSize"},
                      BadLineCase{"halftoneGamma 1 2", "halftoneGamma", "halftoneGamma"},
                      BadLineCase{"bindKey x any", "bindings", "bindKey"},
                      BadLineCase{"unbindKey x", "bindings", "unbindKey"},
                      BadLineCase{"debugTrace", "debugTrace", "debugTrace"}));

// Lines with an acceptable number of words, but a keyword or value that is refused. Matching is
// exact: "Yes" and "Switch1" fail on their capitals. The ends of ranges are probed from outside,
// with choice6, f0 and f36. Halftone numbers are stricter than paper sizes: "12a" is refused
// whole, although "300pt" is read as 300 for paperSize. An empty item in a context list is an
// error, both between two commas and after a last one.
INSTANTIATE_TEST_SUITE_P(
    BadValues, BadLineTest,
    ::testing::Values(BadLineCase{"recordList2 a maybe b c", "recordList2", "maybe"},
                      BadLineCase{"paperSize tabloid", "paper", "tabloid"},
                      BadLineCase{"switch1 maybe", "switch1", "maybe"},
                      BadLineCase{"smoothGlyphs Yes", "smoothGlyphs", "smoothGlyphs"},
                      BadLineCase{"sixWayChoice choice6", "sixWayChoice", "choice6"},
                      BadLineCase{"threeWayChoice choice3", "threeWayChoice", "choice3"},
                      BadLineCase{"halftoneScreen dots", "halftoneChoice", "dots"},
                      BadLineCase{"halftoneCellSize 12a", "halftoneCellSize", "not an integer"},
                      BadLineCase{"halftoneDotRadius --1", "halftoneDotRadius", "not an integer"},
                      BadLineCase{"halftoneCellSize ''", "halftoneCellSize", "Empty"},
                      BadLineCase{"halftoneGamma 1e5", "halftoneGamma", "not a number"},
                      BadLineCase{"halftoneWhiteLimit \"\"", "halftoneWhiteLimit", "Empty"},
                      BadLineCase{"bindKey f36 any a", "bindings", "Bad key"},
                      BadLineCase{"bindKey f0 any a", "bindings", "Bad key"},
                      BadLineCase{"bindKey \xE9 any a", "bindings", "Bad key"},
                      BadLineCase{"bindKey shift- any a", "bindings", "Bad key"},
                      BadLineCase{"bindKey upx any a", "bindings", "Bad key"},
                      BadLineCase{"bindKey x window,,outline a", "bindings", "Bad context in"},
                      BadLineCase{"bindKey x window, a", "bindings", "Bad context in"},
                      BadLineCase{"bindKey x nowhere a", "bindings", "Bad context in"},
                      BadLineCase{"bindKey x window;outline a", "bindings", "separator"},
                      BadLineCase{"unbindKey x elsewhere", "bindings", "Bad context in"},
                      BadLineCase{"frobnicate 1", "switch1", "frobnicate"},
                      BadLineCase{"Switch1 no", "switch1", "Switch1"}));

// An unknown keyword such as "frobnicate" causes one report; these old keywords cause further
// ones. The exact totals are checked, so adding or dropping a note means changing the table.
TEST(EngineConfigFile, RetiredKeywordsAddTheirNotes) {
  struct Retired {
    const char* line;
    int reports;
  };
  for (Retired r :
       {Retired{"smoothText yes", 2}, Retired{"fontPath /x", 3}, Retired{"screenType 1", 2}}) {
    // A new directory and a new observer for each keyword, so every count starts from zero.
    TempDir dir;
    std::string path = dir.Write("cfg", std::string(r.line) + "\n");
    ErrorReportObserver reports;
    EngineSettings settings(path.c_str());
    EXPECT_EQ(reports.Count(), r.reports) << r.line;
  }
}

// The output is written only when the word is accepted. The value 7 is one the function never
// stores, which makes an unwanted write visible.
TEST(EngineConfigFile, ParseYesNoWordKnowsTwoWords) {
  int value = 7;
  EXPECT_TRUE(ParseYesNoWord(ByteString("yes"), &value));
  EXPECT_EQ(value, 1);
  EXPECT_TRUE(ParseYesNoWord(ByteString("no"), &value));
  EXPECT_EQ(value, 0);
  value = 7;
  // The match is exact and on the whole word: capitals, abbreviations, digits, an empty word and a
  // trailing space are all refused.
  for (const char* word : {"YES", "y", "", "no ", "1"}) {
    EXPECT_FALSE(ParseYesNoWord(ByteString(word), &value)) << word;
  }
  EXPECT_EQ(value, 7);
}

// ---- Key words ----

struct KeyCase {
  const char* key;
  const char* context;
  // The character code for a plain key, or a value from 0x1000 upwards for named keys, function
  // keys and mouse buttons.
  int code;
  // Bits added together: shift is 1, ctrl is 2 and alt is 4.
  int modifiers;
  // One bit for each named context, combined for a list; "any" gives 0.
  int contextMask;
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.key << " " << c.context; }

class KeySpecTest : public ::testing::TestWithParam<KeyCase> {};

// Calls the key parser directly, so a key such as a single space needs no quoting in a
// configuration line and all three results can be seen.
TEST_P(KeySpecTest, GivesCodeModifiersAndContext) {
  const KeyCase& c = GetParam();
  TempDir dir;
  EngineSettings settings(dir.Write("empty", "").c_str());
  // No case expects -1, so an output the parser leaves untouched shows up as a mismatch.
  int code = -1;
  int modifiers = -1;
  int context = -1;
  ErrorReportObserver reports;
  // Fatal on failure, because the three outputs mean nothing unless the parse succeeded.
  ASSERT_TRUE(settings.ParseKeySpec(ByteString(c.key), ByteString(c.context), &code, &modifiers,
                                    &context, "bindKey", ByteString("cfg"), 1));
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(modifiers, c.modifiers);
  EXPECT_EQ(context, c.contextMask);
  EXPECT_EQ(reports.Count(), 0);
}

// Function keys count from f1 at 0x1100, so f10 is 0x1100 + 9 = 0x1109, while a bare "f" is the
// letter. In "ctrl--" the first dash ends the modifier and the second is the key itself. Naming
// alt twice sets the same bit once: alt-shift-alt-x gives 4 + 1 = 5. The three contexts combine to
// 0x281, of which fullScreen is 0x1.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeySpecTest,
    ::testing::Values(KeyCase{"space", "any", 0x20, 0, 0}, KeyCase{" ", "any", 0x20, 0, 0},
                      KeyCase{"tab", "any", 0x1000, 0, 0}, KeyCase{"home", "any", 0x1006, 0, 0},
                      KeyCase{"down", "any", 0x100D, 0, 0}, KeyCase{"f1", "any", 0x1100, 0, 0},
                      KeyCase{"f9", "any", 0x1108, 0, 0}, KeyCase{"f10", "any", 0x1109, 0, 0},
                      KeyCase{"f35", "any", 0x1122, 0, 0}, KeyCase{"f", "any", 'f', 0, 0},
                      KeyCase{"mousePress1", "any", 0x2001, 0, 0},
                      KeyCase{"mouseRelease7", "any", 0x2107, 0, 0}, KeyCase{"~", "any", '~', 0, 0},
                      KeyCase{"-", "any", '-', 0, 0}, KeyCase{"alt-shift-alt-x", "any", 'x', 5, 0},
                      KeyCase{"ctrl--", "any", '-', 2, 0}, KeyCase{"x", "fullScreen", 'x', 0, 0x1},
                      KeyCase{"x", "scrolledToEdge,fullScreen,pageView", 'x', 0, 0x281},
                      KeyCase{"x", "scrolledInside", 'x', 0, 0x100}));

// Rebinding takes the old binding out and appends the new one, so the position in the list shows
// the order of binding.
TEST(EngineConfigFile, BindingReplacesTheOldOneAndMovesToTheEnd) {
  TempDir dir;
  std::string path = dir.Write("cfg",
                               "bindKey q any myQuit\n"
                               "bindKey ctrl-w any first\n"
                               "unbindKey f12 any\n"  // not bound: nothing happens
                               "bindKey ctrl-w any second\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  EXPECT_EQ(reports.Count(), 0);
  // Both keys were bound by default, so the count stays.
  ASSERT_EQ(settings.InputBindingCount(), 53);
  EXPECT_EQ(Peer::Describe(settings, "lastBinding"), "0x77/2/0:second");
  // Of the 53 entries, q is first moved to the last index, 52. Binding ctrl-w then takes an
  // earlier entry out and appends a new one, which moves q to 51. The second ctrl-w line replaces
  // index 52 and leaves q where it is.
  const InputBinding* q = settings.InputBindingAt(51);
  EXPECT_EQ(q->keyCode, 'q');
  EXPECT_EQ(static_cast<ByteString*>(q->actions->At(0))->CompareToText("myQuit"), 0);
  // Looks through the whole list, because the checks above would also pass if a second q binding
  // had stayed further up.
  int qBindings = 0;
  for (int i = 0; i < settings.InputBindingCount(); ++i) {
    const InputBinding* b = settings.InputBindingAt(i);
    if (b->keyCode == 'q' && b->modifiers == 0 && b->context == 0) ++qBindings;
  }
  EXPECT_EQ(qBindings, 1);
}

// ---- Lines that override and lines that accumulate ----

TEST(EngineConfigFile, LaterLinesOverrideButListsAndRecordsAccumulate) {
  TempDir dir;
  std::string path = dir.Write("cfg",
                               "fontFileTrueType Arial /a/first.ttf\n"
                               "fontFileType1 Arial /a/second.pfb\n"
                               "namedFile n one\n"
                               "namedFile n two\n"
                               "cmapDirectory Adobe-GB1 /c1\n"
                               "cmapDirectory Adobe-Japan1 /j\n"
                               "cmapDirectory Adobe-GB1 /c2\n"
                               "fontDirectory /f1\n"
                               "fontDirectory /f2\n"
                               "settingRecord r one\n"
                               "settingRecord r two\n"
                               "recordList1 a off b c\n"
                               "recordList1 d on e f\n"
                               "extraText1 old\n"
                               "extraText1 new\n"
                               "halftoneCellSize 5\n"
                               "halftoneCellSize 12a\n");
  // One file holds all repeated lines, and the results below show two behaviours: single values
  // and table entries take the last line, lists keep every line in file order.
  EngineSettings settings(path.c_str());
  // Both font keywords fill the same table, so the later Type1 line replaces the kind as well as
  // the path of the TrueType one.
  EXPECT_EQ(Peer::Describe(settings, "configuredFont:Arial"), "T1 /a/second.pfb");
  EXPECT_EQ(Peer::Describe(settings, "namedFile:n"), "two");
  EXPECT_EQ(Peer::Describe(settings, "cmapDirs:Adobe-GB1"), "/c1|/c2");
  EXPECT_EQ(Peer::Describe(settings, "cmapDirs:Adobe-Japan1"), "/j");
  EXPECT_EQ(Peer::Describe(settings, "fontDirs"), "/f1|/f2");
  // Both lines for r stay in the table, and the records of recordList1 are not counted here. A
  // search by name finds the later of the two.
  EXPECT_EQ(Peer::Describe(settings, "recordCount"), "2");
  EXPECT_EQ(Peer::Describe(settings, "record:r"), "r/0/two/(none)");
  EXPECT_EQ(Peer::Describe(settings, "recordList1"), "a/0/b/c|d/1/e/f");
  EXPECT_EQ(Peer::Describe(settings, "extraText1"), "new");
  // The second cell size is refused as a whole; its leading 12 does not replace the 5.
  EXPECT_EQ(Peer::Describe(settings, "halftoneCellSize"), "5");
  // The configured directory is what FindConfiguredFont and the searches use.
  EXPECT_EQ(settings.FindConfiguredFont(ByteString("Arial"))->kind, FontFileKind::Type1);
}

TEST(EngineConfigFile, ValuesPastTheRangeOfADoubleSaturate) {
  TempDir dir;
  // Four hundred nines lie far above the largest double, about 1.8e308. Even with the keyword the
  // line is shorter than 510 bytes, so it is not split.
  std::string huge(400, '9');
  // This is 1e-401, below the smallest positive double of about 4.9e-324.
  std::string tiny = "0." + std::string(400, '0') + "1";
  std::string path =
      dir.Write("cfg", "halftoneGamma " + huge + "\nhalftoneBlackLimit -" + tiny + "\n");
  EngineSettings settings(path.c_str());
  // The result is the largest finite value, not infinity.
  EXPECT_EQ(settings.HalftoneGamma(), DBL_MAX);
  // Zero and negative zero compare equal, so the minus sign in the file does not matter here.
  EXPECT_EQ(settings.HalftoneBlackLimit(), 0.0);
}

// ---- Glyph lists ----

TEST(EngineConfigFile, GlyphListMergesPairsAndReportsBadLines) {
  TempDir dir;
  std::string list = dir.Write("glyphs.txt",
                               "0041 myA\n"
                               "20ac myEuro extra words\n"
                               "lonely\n"
                               "\n"
                               "zz myBad\n"
                               "110000 tooBig\n"
                               "0042 myA\r\n");
  std::string path =
      dir.Write("cfg", "glyphList " + list + "\nglyphList " + dir.Path("none") + "\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  // The list gives myA twice, as 0041 and later as 0042, and the later line wins. That line ends
  // in "\r\n", so the name must also be stored without the carriage return.
  EXPECT_EQ(Peer::Describe(settings, "glyph:myA"), std::to_string(0x42));
  // Hexadecimal digits may be lower case, and words after the name are ignored.
  EXPECT_EQ(Peer::Describe(settings, "glyph:myEuro"), std::to_string(0x20AC));
  // A lookup gives 0 for a name with no entry. "zz" is not hexadecimal, and 110000 is one past the
  // last Unicode code point, 10FFFF.
  EXPECT_EQ(Peer::Describe(settings, "glyph:myBad"), "0");
  EXPECT_EQ(Peer::Describe(settings, "glyph:tooBig"), "0");
  // Built-in pairs stay.
  EXPECT_EQ(Peer::Describe(settings, "glyph:A"), std::to_string(0x41));
  // Lines 3, 4, 5 and 6 of the list, then the missing second list.
  EXPECT_EQ(reports.Count(), 5);
  // The last report belongs to the missing list and must name both that file and the configuration
  // line asking for it.
  EXPECT_NE(reports.LastMessage().find(dir.Path("none")), std::string::npos);
  EXPECT_NE(reports.LastMessage().find(path + ":2"), std::string::npos);
}

TEST(EngineConfigFile, GlyphListLineOfOneTokenIsReportedWithItsLineNumber) {
  TempDir dir;
  std::string list = dir.Write("glyphs.txt", "0041 a1\n0042 a2\nlonely\n");
  std::string path = dir.Write("cfg", "glyphList " + list + "\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find(list + ":3"), std::string::npos) << reports.LastMessage();
}

// ---- Includes ----

TEST(EngineConfigFile, IncludesNestAndNumberTheirOwnLines) {
  // The files are written from the innermost outwards, because each one needs the finished path of
  // the file it includes.
  TempDir dir;
  std::string inner = dir.Write("inner", "switch3 no\nswitch4 maybe\n");
  std::string middle = dir.Write("middle", "switch2 yes\ninclude " + inner + "\nswitch5 yes\n");
  std::string outer = dir.Write("outer", "include '" + middle + "'\nswitch1 no\n");
  ErrorReportObserver reports;
  EngineSettings settings(outer.c_str());
  // switch5 and switch1 stand after include lines, so their values show that reading goes on in
  // the including file once the included one ends.
  for (const char* name : {"switch1", "switch3"}) EXPECT_EQ(Peer::Describe(settings, name), "0");
  for (const char* name : {"switch2", "switch5"}) EXPECT_EQ(Peer::Describe(settings, name), "1");
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find(inner + ":2"), std::string::npos) << reports.LastMessage();
}

TEST(EngineConfigFile, AnIncludeCycleEndsWithAReport) {
  TempDir dir;
  // Both names are needed before either file is written, since the two files include each other.
  std::string a = dir.Path("a");
  std::string b = dir.Path("b");
  dir.Write("a", "recordList1 fromA off x y\ninclude " + b + "\n");
  // The "/./" spells the path of the first file differently, so comparing path texts would not
  // notice the cycle.
  dir.Write("b", "recordList1 fromB off x y\ninclude " + dir.Root() + "/./a\n");
  ErrorReportObserver reports;
  EngineSettings settings(a.c_str());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("includes itself"), std::string::npos);
  EXPECT_NE(reports.LastMessage().find(b + ":2"), std::string::npos) << reports.LastMessage();
  // Each file was read once.
  EXPECT_EQ(Peer::Describe(settings, "recordList1"), "fromA/0/x/y|fromB/0/x/y");
}

// The shortest cycle. One record in the list shows a single pass, as a second reading would have
// added another.
TEST(EngineConfigFile, AFileIncludingItselfIsReadOnce) {
  TempDir dir;
  std::string self = dir.Path("self");
  dir.Write("self", "recordList2 r on x y\ninclude " + self + "\n");
  ErrorReportObserver reports;
  EngineSettings settings(self.c_str());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(Peer::Describe(settings, "recordList2"), "r/1/x/y");
}

TEST(EngineConfigFile, ALongIncludeChainStopsAtTheDepthLimit) {
  TempDir dir;
  // A few files more than the limit, so the chain is certain to be cut before it ends by itself.
  const int files = kMaxConfigIncludeDepth + 4;
  for (int i = 0; i < files; ++i) {
    // Each file adds one record before including the next, which makes the record count equal to
    // the number of files read. The last file includes nothing.
    std::string next = i + 1 < files ? "include " + dir.Path(std::to_string(i + 1)) + "\n" : "";
    dir.Write(std::to_string(i), "recordList1 r" + std::to_string(i) + " off x y\n" + next);
  }
  ErrorReportObserver reports;
  EngineSettings settings(dir.Path("0").c_str());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("too deeply"), std::string::npos);
  std::string list = Peer::Describe(settings, "recordList1");
  // A list of n records has n - 1 separators. Files 0 up to the limit minus one are read, and the
  // include in the last of those is refused. Later files are never reached, hence the single
  // report.
  EXPECT_EQ(std::count(list.begin(), list.end(), '|') + 1, kMaxConfigIncludeDepth);
}

TEST(EngineConfigFile, IncludesThatCannotBeReadAreReportedAndDoNotBlock) {
  TempDir dir;
  std::string fifo = dir.Path("fifo");
  // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a plain
  // open would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A missing path, a directory and a FIFO must all behave alike: one report naming the target and
  // the including line.
  for (std::string target : {dir.Path("missing"), dir.Root(), fifo}) {
    std::string path = dir.Write("cfg", "include " + target + "\nswitch1 no\n");
    ErrorReportObserver reports;
    EngineSettings settings(path.c_str());
    EXPECT_EQ(reports.Count(), 1) << target;
    EXPECT_NE(reports.LastMessage().find(target), std::string::npos) << reports.LastMessage();
    EXPECT_NE(reports.LastMessage().find(path + ":1"), std::string::npos);
    // A failed include costs only its own line; the next line still takes effect.
    EXPECT_EQ(Peer::Describe(settings, "switch1"), "0");
  }
}

// ---- Long lines ----

TEST(EngineConfigFile, ALongLineIsReadAsTwoLines) {
  TempDir dir;
  // 510 bytes fill the first part; the rest is the next line.
  std::string first = "extraText1 " + std::string(510 - 11, 'a');
  std::string path = dir.Write("cfg", first + "switch2 maybe\nswitch3 no\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  EXPECT_EQ(Peer::Describe(settings, "extraText1"), std::string(510 - 11, 'a'));
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.LastMessage().find("switch2"), std::string::npos);
  EXPECT_NE(reports.LastMessage().find(path + ":2"), std::string::npos) << reports.LastMessage();
  EXPECT_EQ(Peer::Describe(settings, "switch3"), "0");
}

TEST(EngineConfigFile, AHugeLineOfAnyBytesIsReadSafely) {
  TempDir dir;
  std::string junk;
  // About a million bytes with values from 1 to 251. There is no zero byte, but quotes, newlines
  // and bytes above 0x7F all occur. The product wraps in unsigned arithmetic, which is well
  // defined.
  for (uint32_t i = 0; i < (1u << 20); ++i) junk += static_cast<char>((i * 7919u) % 251 + 1);
  // After the junk comes an unclosed quote longer than several line parts. The quote must not
  // reach past its own newline, or the switch on the last line would be lost.
  std::string path = dir.Write("cfg", junk + "\n\"" + std::string(5000, 'q') + "\nswitch1 no\n");
  ErrorReportObserver reports;
  EngineSettings settings(path.c_str());
  // Only the presence of reports is checked, as their number depends on how the junk happens to
  // break into lines.
  EXPECT_GT(reports.Count(), 0);
  EXPECT_EQ(Peer::Describe(settings, "switch1"), "0");
}

// ---- Where the file is looked for ----

class ConfigSearchTest : public ::testing::Test {
 protected:
  // The last place searched is the folder of the running program, which for these tests is the
  // folder of the test binary.
  std::string ExecutableConfig() const {
    return fs::path(platform::ExecutablePath()).parent_path().string() + "/" +
           EngineSettings::kConfigFileName;
  }
  void SetUp() override {
    // A configuration beside the test program would take part in every case.
    if (fs::exists(ExecutableConfig())) GTEST_SKIP() << ExecutableConfig() << " exists";
  }
  // Stands in for the user's home directory through HOME. Each test gets a new fixture object, so
  // both directories start empty.
  TempDir home_;
  // Holds files that must lie outside the home directory, so that only an explicit path or a font
  // directory line can lead to them.
  TempDir other_;
};

// Both files exist and set the same text, so the value tells which one was read.
TEST_F(ConfigSearchTest, TheConstructorPathComesFirst) {
  home_.Write(EngineSettings::kConfigFileName, "extraText1 home\n");
  std::string given = other_.Write("given", "extraText1 given\n");
  // Has to come before the settings object, whose constructor looks for the file.
  testing::ScopedEnv env("HOME", home_.Root().c_str());
  EngineSettings settings(given.c_str());
  EXPECT_EQ(Peer::Describe(settings, "extraText1"), "given");
}

TEST_F(ConfigSearchTest, TheUserDirectoryComesNext) {
  home_.Write(EngineSettings::kConfigFileName, "extraText1 home\n");
  // As with includes, a FIFO given as the configuration path must not make the constructor wait
  // for a writer.
  ASSERT_EQ(mkfifo(other_.Path("fifo").c_str(), 0600), 0);
  testing::ScopedEnv env("HOME", home_.Root().c_str());
  // An empty path, a missing file, a directory and a FIFO all fall through
  // without blocking or a report.
  for (std::string given :
       {std::string(), other_.Path("missing"), other_.Root(), other_.Path("fifo")}) {
    ErrorReportObserver reports;
    EngineSettings settings(given.c_str());
    EXPECT_EQ(Peer::Describe(settings, "extraText1"), "home") << given;
    EXPECT_EQ(reports.Count(), 0);
  }
  // A null path is treated like an empty one.
  EngineSettings withNull(nullptr);
  EXPECT_EQ(Peer::Describe(withNull, "extraText1"), "home");
}

TEST_F(ConfigSearchTest, TheExecutablesFolderComesLast) {
  testing::ScopedEnv env("HOME", home_.Root().c_str());
  // A setting nothing reads, so that other test programs started from the same
  // folder meanwhile are not affected.
  std::string beside = ExecutableConfig();
  {
    // This file lies outside the temporary directories, so nothing removes it unless the test does
    // so itself.
    FILE* file = std::fopen(beside.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("extraText3 beside\n", file);
    std::fclose(file);
  }
  // A destructor does the removal, so it runs however the test is left. It is set up only once the
  // file has been written, as there is nothing to remove before that.
  struct Remove {
    std::string path;
    ~Remove() { fs::remove(path); }
  } remove{beside};
  // The home directory is still empty here, so the search goes on to the program's folder.
  EngineSettings settings("");
  EXPECT_EQ(Peer::Describe(settings, "extraText3"), "beside");

  // With both files present, the one in the home directory is taken and the other is passed over.
  home_.Write(EngineSettings::kConfigFileName, "extraText3 home\n");
  EngineSettings preferHome("");
  EXPECT_EQ(Peer::Describe(preferHome, "extraText3"), "home");
}

TEST_F(ConfigSearchTest, TheUserFileFeedsTheFontLookups) {
  // Empty files are enough, because the directory search goes by name and does not need font data.
  other_.Write("Gothic.ttf", "");
  other_.Write("Gothic.otf", "");
  // The home directory is listed first but holds no Gothic font, so the search has to go on to the
  // second directory.
  home_.Write(EngineSettings::kConfigFileName,
              "cidFontFileTrueType Mincho /f/mincho.ttf\n"
              "collectionFontFileTrueType Adobe-Japan1 /f/japan.ttf\n"
              "fontDirectory " +
                  home_.Root() +
                  "\n"
                  "fontDirectory " +
                  other_.Root() + "\n");
  testing::ScopedEnv env("HOME", home_.Root().c_str());
  EngineSettings settings("");
  ByteString japan("Adobe-Japan1");
  ByteString mincho("Mincho");
  // Without a font name only the collection can match.
  EXPECT_EQ(settings.FindCidFontFile(nullptr, japan)->path->CompareToText("/f/japan.ttf"), 0);
  // With both a known name and a known collection, the entry for the name wins.
  EXPECT_EQ(settings.FindCidFontFile(&mincho, japan)->path->CompareToText("/f/mincho.ttf"), 0);
  // The null pointer ends the list, and the order is the order of preference: both files exist,
  // and the .otf one is found because its extension comes first.
  const char* const extensions[] = {".otf", ".ttf", nullptr};
  ByteString* found = settings.SearchFontDirectories(ByteString("Gothic"), extensions);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->CompareToText((other_.Root() + "/Gothic.otf").c_str()), 0);
  // The search returns a new string that belongs to the caller, unlike the font entries above,
  // which are not deleted here.
  delete found;
}

// Finding no configuration at all is normal and causes no report. The 53 default bindings are the
// base for the counts in the other tests, so a change to the default list affects those as well.
TEST_F(ConfigSearchTest, WithNoFileAnywhereEverySettingKeepsItsDefault) {
  testing::ScopedEnv env("HOME", home_.Root().c_str());
  ErrorReportObserver reports;
  EngineSettings settings("");
  EXPECT_EQ(reports.Count(), 0);
  EXPECT_EQ(Peer::Describe(settings, "extraText1"), "(none)");
  EXPECT_EQ(Peer::Describe(settings, "switch1"), "1");
  EXPECT_EQ(Peer::Describe(settings, "bindings"), "53");
  EXPECT_EQ(settings.HalftoneChoice(), 0);
}

}  // namespace
}  // namespace morvenda::document
