/*
 * Checks how ParseCommandLine turns a single text or a list of words into ConversionSettings, and
 * the helpers TakeOptionValue and ReadInteger below it. Most cases are table rows: a row gives the
 * input, the output variant and a function that changes the defaults into the expected settings,
 * and ExpectParsesTo compares the two whole structures. A field changed by mistake therefore fails
 * a row just as a missing change does. Recorder stands in for the desktop services, so a test sees
 * which paths would have been opened.
 */
#include "converter/command_line.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace morvenda::converter {
namespace {

// One row of the text tables. The label doubles as the test's name, so it has to be unique within
// its suite and made of letters and digits.
struct ParseCase {
  const char* label;
  std::string text;
  // Goes into CommandLineServices::outputVariant; it decides whether -t counts and which depths -b
  // accepts.
  int variant;
  // Turns the default settings into the expected ones.
  std::function<void(ConversionSettings&)> expect;
};

// GoogleTest finds this overload by the argument's type and uses it in its messages; without it a
// failing row would be shown as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }

// Collects the paths the parser asks to open. The services it hands out hold a pointer to this
// object, so it must outlive them and stay at the same address.
struct Recorder {
  std::vector<std::string> opened;
  CommandLineServices Services(int variant) {
    CommandLineServices services;
    services.outputVariant = variant;
    services.openInShell = [this](const std::string& path) { opened.push_back(path); };
    // Help goes through a copy of the same function, so help and shell openings end up in one
    // list, in call order.
    services.showHelp = services.openInShell;
    return services;
  }
};

// Fresh settings after InitDefaultSettings, including the help path, which the help tests compare
// with.
ConversionSettings Defaults() {
  ConversionSettings settings;
  InitDefaultSettings(settings);
  return settings;
}

class ParseCommandLineTable : public ::testing::TestWithParam<ParseCase> {};

// Parses the command line (a text or words) over the defaults and checks the
// settings against the defaults turned by expect; nothing is opened.
template <class CommandLine>
void ExpectParsesTo(const CommandLine& line, int variant,
                    const std::function<void(ConversionSettings&)>& expect) {
  // Both copies start from the same defaults; expect changes one and the parser the other, so
  // fields no row mentions are compared too.
  ConversionSettings expected = Defaults();
  expect(expected);
  ConversionSettings settings = Defaults();
  Recorder recorder;
  // The result is true even for rows that set nothing, such as a dropped option: false is kept for
  // an empty command line.
  EXPECT_TRUE(ParseCommandLine(line, settings, recorder.Services(variant)));
  EXPECT_EQ(settings, expected);
  EXPECT_TRUE(recorder.opened.empty());
}

TEST_P(ParseCommandLineTable, SetsTheSettings) {
  const ParseCase& c = GetParam();
  // The string_view picks the overload that splits a text itself; the word table further down
  // passes a vector and reaches the other one.
  ExpectParsesTo(std::string_view(c.text), c.variant, c.expect);
}

using S = ConversionSettings;

// Numbers outside the range move to its nearer end: -x 1000 gives 600 and -x 50 gives 72. Text
// that is no number reads as 0 and is then raised, so -x abc gives 72 and -z abc gives 50. A
// rotation that is no right angle becomes 0 instead of the nearest one. In -g -90 the second word
// starts with a dash and counts as an option, so -g has no value and the rotation keeps its
// default.
INSTANTIATE_TEST_SUITE_P(
    Numbers, ParseCommandLineTable,
    ::testing::Values(
        ParseCase{"XClampedHigh", "-x 1000", 0, [](S& s) { s.xResolution = 600; }},
        ParseCase{"XClampedLow", "-x 50", 0, [](S& s) { s.xResolution = 72; }},
        ParseCase{"XNotANumber", "-x abc", 0, [](S& s) { s.xResolution = 72; }},
        ParseCase{"YClampedHigh", "-y 700", 0, [](S& s) { s.yResolution = 600; }},
        ParseCase{"YInRange", "-y 150", 0, [](S& s) { s.yResolution = 150; }},
        ParseCase{"QualityClampedLow", "-q 0", 0, [](S& s) { s.jpegQuality = 1; }},
        ParseCase{"QualityClampedHigh", "-q 150", 0, [](S& s) { s.jpegQuality = 100; }},
        ParseCase{"WidthClampedLow", "-w 5", 0, [](S& s) { s.outputWidth = 10; }},
        ParseCase{"HeightClampedHigh", "-h 6000", 0, [](S& s) { s.outputHeight = 5000; }},
        ParseCase{"SizeInRange", "-w 800 -h 600", 0,
                  [](S& s) {
                    s.outputWidth = 800;
                    s.outputHeight = 600;
                  }},
        ParseCase{"RotationNotRight", "-g 45", 0, [](S& s) { s.rotation = 0; }},
        ParseCase{"RotationNegative", "-g -90", 0, [](S&) {}},
        ParseCase{"RotationRight", "-g 270", 0, [](S& s) { s.rotation = 270; }},
        ParseCase{"ZoomClampedHigh", "-z 300", 0, [](S& s) { s.zoomPercent = 200; }},
        ParseCase{"ZoomClampedLow", "-z 10", 0, [](S& s) { s.zoomPercent = 50; }},
        ParseCase{"ZoomNotANumber", "-z abc", 0, [](S& s) { s.zoomPercent = 50; }},
        ParseCase{"HugeNumberSaturates", "-x 99999999999999", 0, [](S& s) { s.xResolution = 600; }},
        ParseCase{"QuotedNumberTrimmed", "-x \" 300 \"", 0, [](S& s) { s.xResolution = 300; }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

// Keywords match in any case. An unknown compression falls back to Jpeg, which is also the
// default, so those rows set lzw first to make the fallback visible. Blanks inside quotes are cut
// for -t but not for -c: " wmf " is Wmf, while " lzw" is unknown. Outside variant 1 the word after
// -t is still used up, so the -x 300 behind it takes effect. A last -l without a value leaves the
// report settings alone.
INSTANTIATE_TEST_SUITE_P(
    Keywords, ParseCommandLineTable,
    ::testing::Values(
        ParseCase{"CompressionPackBits", "-c packbits", 0,
                  [](S& s) { s.compression = CompressionCode::PackBits; }},
        ParseCase{"CompressionJpeg", "-c jpeg", 0,
                  [](S& s) { s.compression = CompressionCode::Jpeg; }},
        ParseCase{"CompressionUnknown", "-c lzw -c xyz", 0,
                  [](S& s) { s.compression = CompressionCode::Jpeg; }},
        ParseCase{"CompressionNone", "-c NoNe", 0,
                  [](S& s) { s.compression = CompressionCode::None; }},
        ParseCase{"CompressionLzw", "-c LZW", 0,
                  [](S& s) { s.compression = CompressionCode::Lzw; }},
        ParseCase{"CompressionG4", "-c g4", 0,
                  [](S& s) { s.compression = CompressionCode::CcittGroup4; }},
        ParseCase{"CompressionG3", "-c G3", 0,
                  [](S& s) { s.compression = CompressionCode::CcittGroup3; }},
        ParseCase{"CompressionRle", "-c rle", 0,
                  [](S& s) { s.compression = CompressionCode::CcittRle; }},
        ParseCase{"CompressionNotTrimmed", "-c lzw -c \" lzw\"", 0,
                  [](S& s) { s.compression = CompressionCode::Jpeg; }},
        ParseCase{"FormatIgnoredInVariant0", "-t PNG -x 300", 0, [](S& s) { s.xResolution = 300; }},
        ParseCase{"FormatQuotedIgnoredInVariant0", "-t \"P N G\" -x 300", 0,
                  [](S& s) { s.xResolution = 300; }},
        ParseCase{"FormatInVariant1", "-t PNG -x 300", 1,
                  [](S& s) {
                    s.format = OutputFormat::Png;
                    s.xResolution = 300;
                  }},
        ParseCase{"FormatTrimmedInVariant1", "-t \" wmf \"", 1,
                  [](S& s) { s.format = OutputFormat::Wmf; }},
        ParseCase{"FormatJpgInVariant1", "-t jpg", 1, [](S& s) { s.format = OutputFormat::Jpeg; }},
        ParseCase{"FormatTiffHasNoKeyword", "-t tif", 1,
                  [](S& s) { s.format = OutputFormat::Jpeg; }},
        ParseCase{"FormatDcx", "-t Dcx", 1, [](S& s) { s.format = OutputFormat::Dcx; }},
        ParseCase{"ReportOff", "-l off", 0, [](S& s) { s.writeReport = false; }},
        ParseCase{"ReportOffAnyCase", "-l OfF", 0, [](S& s) { s.writeReport = false; }},
        ParseCase{"ReportPath", "-l /tmp/r/rep.log", 0,
                  [](S& s) { s.reportPath = "/tmp/r/rep.log"; }},
        ParseCase{"ReportLastWord", "-x 80 -l", 0, [](S& s) { s.xResolution = 80; }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

// Variant 0 stores the number as given. The others keep only depths they know and replace the
// rest: 2 becomes 24 in variant 1, and 24 becomes 8 in variants 2 and 3.
INSTANTIATE_TEST_SUITE_P(
    BitDepthVariants, ParseCommandLineTable,
    ::testing::Values(ParseCase{"Variant0StoresAsGiven", "-b 2", 0, [](S& s) { s.bitDepth = 2; }},
                      ParseCase{"Variant1KeepsGray", "-b 7", 1, [](S& s) { s.bitDepth = 7; }},
                      ParseCase{"Variant1OtherIs24", "-b 2", 1, [](S& s) { s.bitDepth = 24; }},
                      ParseCase{"Variant2KeepsEight", "-b 8", 2, [](S& s) { s.bitDepth = 8; }},
                      ParseCase{"Variant2OtherIs8", "-b 24", 2, [](S& s) { s.bitDepth = 8; }},
                      ParseCase{"Variant3KeepsOne", "-b 1", 3, [](S& s) { s.bitDepth = 1; }},
                      ParseCase{"Variant3OtherIs8", "-b 24", 3, [](S& s) { s.bitDepth = 8; }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

// Rules for cutting a text into options. A value must follow its letter after a blank, so -x300
// and a tab after -x both drop the option. A word starting with a dash ends the search for a
// value: in -o -x 300 the folder stays unset and -x is read normally. Quotes may hold blanks, and
// an unclosed quote runs to the end of the text. For -a and -m only the first letter counts,
// whereas -vx is dropped. A dropped option's leftover word is skipped like any stray word, so -O x
// -v still sets v.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseCommandLineTable,
    ::testing::Values(
        ParseCase{"ValueStartingWithDashIsNextOption", "-o -x 300", 0,
                  [](S& s) { s.xResolution = 300; }},
        ParseCase{"QuotedFolderWithBlank", "-o \"/tmp/my folder\" -x 200", 0,
                  [](S& s) {
                    s.outputFolder = "/tmp/my folder";
                    s.xResolution = 200;
                  }},
        ParseCase{"TextGluedToClosingQuoteIsSkipped", "-o \"/a b\"x -y 80", 0,
                  [](S& s) {
                    s.outputFolder = "/a b";
                    s.yResolution = 80;
                  }},
        ParseCase{"UnclosedQuoteTakesTheRest", "-e \"1, 3 -x 90", 0,
                  [](S& s) { s.pageRangeText = "1, 3 -x 90"; }},
        ParseCase{"AnyWordStartingWithAOrM", "-abc -multi", 0,
                  [](S& s) {
                    s.showSummary = false;
                    s.multiPageTiff = true;
                  }},
        ParseCase{"GluedValueDropsOption", "-x300 -y 90", 0, [](S& s) { s.yResolution = 90; }},
        ParseCase{"TabIsNoBlank", "-x\t300", 0, [](S&) {}},
        ParseCase{"UpperCaseDroppedValueSkipped", "-O x -v", 0,
                  [](S& s) { s.openFolderAtEnd = true; }},
        ParseCase{"BareOptionWithGlueDropped", "-vx", 0, [](S&) {}},
        ParseCase{"StrayWordsSkipped", "stray words -x 90 more", 0,
                  [](S& s) { s.xResolution = 90; }},
        ParseCase{"DashBlankIsNoOption", "- x -y 90", 0, [](S& s) { s.yResolution = 90; }},
        ParseCase{"LoneDashAtEnd", "-x 90 -", 0, [](S& s) { s.xResolution = 90; }},
        ParseCase{"DoubleDashWordDropped", "--x 90", 0, [](S&) {}},
        ParseCase{"Inputs", "-i a.pdf -i \"/b c/\" -i \"\" -i", 0,
                  [](S& s) {
                    // Four -i options give three entries: the quoted empty text is a value and is
                    // kept, while the last -i has no word after it and adds nothing.
                    s.inputTexts = {"a.pdf", "/b c/", ""};
                  }},
        ParseCase{"Texts", "-e 1-3,5 -u user -n owner -o /out", 0,
                  [](S& s) {
                    s.pageRangeText = "1-3,5";
                    s.passwordTextU = "user";
                    s.passwordTextN = "owner";
                    s.outputFolder = "/out";
                  }},
        ParseCase{"LaterValueWins", "-x 90 -x 120", 0, [](S& s) { s.xResolution = 120; }}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return info.param.label; });

TEST(ParseCommandLine, EmptyTextOnlyOpensHelp) {
  // A text of blanks only counts as empty, just like a text of length zero.
  for (const char* text : {"", "   "}) {
    ConversionSettings settings = Defaults();
    Recorder recorder;
    EXPECT_FALSE(ParseCommandLine(text, settings, recorder.Services(0)));
    // Exactly one opening, of the help file. The settings must also come back untouched, since the
    // caller gets false and has nothing to convert.
    EXPECT_EQ(recorder.opened, std::vector<std::string>{settings.helpFilePath});
    EXPECT_EQ(settings, Defaults());
  }
}

TEST(ParseCommandLine, HelpOptionOpensHelpAndGoesOn) {
  ConversionSettings settings = Defaults();
  Recorder recorder;
  // -? opens the help and parsing continues, so -x 90 still counts. -?x has something glued to it
  // and is dropped, which is why only one opening is recorded.
  EXPECT_TRUE(ParseCommandLine("-? -x 90 -?x", settings, recorder.Services(0)));
  EXPECT_EQ(recorder.opened, std::vector<std::string>{settings.helpFilePath});
  EXPECT_EQ(settings.xResolution, 90);
}

// The real services carry the build's variant: only variant 1 honours -t.
TEST(ParseCommandLine, BuildVariantDecidesTheFormat) {
  ConversionSettings settings = Defaults();
  // Neither -t nor -b opens anything, so running with the real services starts no desktop program.
  ASSERT_TRUE(ParseCommandLine("-t png -b 2", settings, DefaultCommandLineServices()));
  EXPECT_EQ(settings.format, OutputVariant == 1 ? OutputFormat::Png : OutputFormat::Emf);
  EXPECT_EQ(settings.bitDepth, OutputVariant == 1 ? 24 : 2);
}

// A folder of 3001 characters and a password of 500 must arrive whole; a fixed-size buffer on the
// way would cut them. The password is quoted, so the quoted and the plain path are both covered.
TEST(ParseCommandLine, LongValuesAreNotCut) {
  const std::string folder = "/" + std::string(3000, 'f');
  const std::string password(500, 'p');
  ConversionSettings settings = Defaults();
  Recorder recorder;
  ASSERT_TRUE(ParseCommandLine("-o " + folder + " -u \"" + password + "\"", settings,
                               recorder.Services(0)));
  EXPECT_EQ(settings.outputFolder, folder);
  EXPECT_EQ(settings.passwordTextU, password);
}

// These values are the base of every table row above and below: a changed default shifts what rows
// without an explicit value expect, and rows whose expected value equals the default prove less.
TEST(Defaults, MatchTheDocumentedValues) {
  ConversionSettings s = Defaults();
  EXPECT_EQ(s.xResolution, 100);
  EXPECT_EQ(s.yResolution, 100);
  EXPECT_EQ(s.zoomPercent, 100);
  EXPECT_EQ(s.format, OutputFormat::Emf);
  EXPECT_EQ(s.bitDepth, 24);
  EXPECT_EQ(s.compression, CompressionCode::Jpeg);
  EXPECT_EQ(s.jpegQuality, 75);
  EXPECT_TRUE(s.showSummary);
  EXPECT_TRUE(s.writeReport);
  EXPECT_FALSE(s.multiPageTiff);
  EXPECT_FALSE(s.openFolderAtEnd);
  // The test executable's own folder.
  ASSERT_GT(s.helpFilePath.size(), std::string("/help.html").size());
  EXPECT_EQ(s.helpFilePath.front(), '/');
  // "/help.html" is 10 characters long. The size check above keeps this subtraction from going
  // below zero, which would wrap around in an unsigned type.
  EXPECT_EQ(s.helpFilePath.substr(s.helpFilePath.size() - 10), "/help.html");
}

// The program's arguments, one word each: the same rules, but no word is
// split and a quote is an ordinary character.
struct WordsCase {
  const char* label;
  // Each element is one complete argument, as a shell would have delivered it, so blanks and
  // quotes inside it belong to the value.
  std::vector<std::string> words;
  int variant;
  std::function<void(ConversionSettings&)> expect;
};

void PrintTo(const WordsCase& c, std::ostream* out) { *out << c.label; }

// A fixture of its own, because a GoogleTest parameter fixture is tied to one parameter type.
class ParseArgumentsTable : public ::testing::TestWithParam<WordsCase> {};

TEST_P(ParseArgumentsTable, SetsTheSettings) {
  const WordsCase& c = GetParam();
  // The vector selects the overload for words; the comparison is the same as for texts.
  ExpectParsesTo(c.words, c.variant, c.expect);
}

// Words are not split again, so "-x 300" as one word is a letter with something glued to it: the
// option is dropped and the following -y 90 still works. A value may contain dashes, as in "a -x
// 1", but must not start with one: -e -3 sets no page range. Stray words, a lone dash and an empty
// word are skipped when no option is waiting for a value. Numbers and formats are trimmed as in a
// text, so " 300 " is 300.
INSTANTIATE_TEST_SUITE_P(
    Words, ParseArgumentsTable,
    ::testing::Values(
        WordsCase{"BlankAndQuoteStayInTheValue",
                  {"-o", "/tmp/x \"y", "-x", "300"},
                  0,
                  [](S& s) {
                    s.outputFolder = "/tmp/x \"y";
                    s.xResolution = 300;
                  }},
        WordsCase{"QuotesAreOrdinary",
                  {"-o", "\"/a b\"x", "-u", "\"", "-y", "80"},
                  0,
                  [](S& s) {
                    s.outputFolder = "\"/a b\"x";
                    s.passwordTextU = "\"";
                    s.yResolution = 80;
                  }},
        WordsCase{"ValueWithDashesInside",
                  {"-e", "1-3, 5", "-n", "a -x 1"},
                  0,
                  [](S& s) {
                    s.pageRangeText = "1-3, 5";
                    s.passwordTextN = "a -x 1";
                  }},
        WordsCase{"ValueStartingWithDashIsNextOption",
                  {"-o", "-x", "300"},
                  0,
                  [](S& s) { s.xResolution = 300; }},
        WordsCase{"UpToRangeIsNoValue", {"-e", "-3"}, 0, [](S&) {}},
        WordsCase{
            "GluedValueDropsOption", {"-x300", "-y", "90"}, 0, [](S& s) { s.yResolution = 90; }},
        WordsCase{"WordWithBlankAfterLetterIsGlued",
                  {"-x 300", "-y", "90"},
                  0,
                  [](S& s) { s.yResolution = 90; }},
        WordsCase{"AnyWordStartingWithAOrM",
                  {"-abc", "-multi"},
                  0,
                  [](S& s) {
                    s.showSummary = false;
                    s.multiPageTiff = true;
                  }},
        WordsCase{"BareOptionWithGlueDropped", {"-vx"}, 0, [](S&) {}},
        WordsCase{"BareOption", {"-v"}, 0, [](S& s) { s.openFolderAtEnd = true; }},
        WordsCase{"UpperCaseDroppedValueSkipped",
                  {"-O", "x", "-v"},
                  0,
                  [](S& s) { s.openFolderAtEnd = true; }},
        WordsCase{"StrayWordsAndLoneDashSkipped",
                  {"stray", "-", "", "-y", "90", "more"},
                  0,
                  [](S& s) { s.yResolution = 90; }},
        WordsCase{"Inputs",
                  {"-i", "a.pdf", "-i", "/b c/", "-i", "", "-i"},
                  0,
                  [](S& s) {
                    // An empty word after -i is a value and is kept, unlike an empty word standing
                    // alone, which is skipped.
                    s.inputTexts = {"a.pdf", "/b c/", ""};
                  }},
        WordsCase{
            "ReportOffAndLastWord", {"-l", "OfF", "-l"}, 0, [](S& s) { s.writeReport = false; }},
        WordsCase{"NumberTrimmedAndClamped",
                  {"-x", " 300 ", "-z", "300", "-q", "0"},
                  0,
                  [](S& s) {
                    s.xResolution = 300;
                    s.zoomPercent = 200;
                    s.jpegQuality = 1;
                  }},
        WordsCase{"FormatWithBlanksIgnoredInVariant0",
                  {"-t", "P N G", "-x", "300"},
                  0,
                  [](S& s) { s.xResolution = 300; }},
        WordsCase{"FormatTrimmedInVariant1",
                  {"-t", " wmf "},
                  1,
                  [](S& s) { s.format = OutputFormat::Wmf; }}),
    [](const ::testing::TestParamInfo<WordsCase>& info) { return info.param.label; });

TEST(ParseCommandLine, NoArgumentsOnlyShowHelp) {
  ConversionSettings settings = Defaults();
  Recorder recorder;
  // The explicit vector type matters: it selects the overload for words with an empty list, the
  // same state as a program started without arguments.
  EXPECT_FALSE(ParseCommandLine(std::vector<std::string>{}, settings, recorder.Services(0)));
  EXPECT_EQ(recorder.opened, std::vector<std::string>{settings.helpFilePath});
  EXPECT_EQ(settings, Defaults());
  // A blank word is a word: no help, nothing set.
  Recorder blank;
  // This differs from the text form, where blanks alone count as empty and open the help. Here the
  // list has one element, so parsing runs and returns true.
  EXPECT_TRUE(ParseCommandLine(std::vector<std::string>{" "}, settings, blank.Services(0)));
  EXPECT_TRUE(blank.opened.empty());
  EXPECT_EQ(settings, Defaults());
}

TEST(ParseCommandLine, HelpArgumentShowsHelpAndGoesOn) {
  ConversionSettings settings = Defaults();
  Recorder recorder;
  // Same result as the text form: one opening from -?, none from -?x, and -x 90 in between is
  // still read.
  EXPECT_TRUE(ParseCommandLine(std::vector<std::string>{"-?", "-x", "90", "-?x"}, settings,
                               recorder.Services(0)));
  EXPECT_EQ(recorder.opened, std::vector<std::string>{settings.helpFilePath});
  EXPECT_EQ(settings.xResolution, 90);
}

// The terminal's usage names every option the parser knows, and how to write
// a range up to a page.
TEST(CommandLineUsage, NamesEveryOption) {
  const std::string usage(CommandLineUsage());
  // rfind with start position 0 can match only at the very beginning, so this is a "starts with"
  // test that does not search the whole text.
  EXPECT_EQ(usage.rfind("Usage: morvenda ", 0), 0u);
  for (char letter : std::string("?abceghilmnoqtuvwxyz")) {
    // The blank on both sides keeps a letter from being found inside another word: for x the text
    // must contain " -x ".
    EXPECT_NE(usage.find(std::string(" -") + letter + ' '), std::string::npos) << letter;
  }
  // A range up to page 3 has to be written 1-3, because -3 alone would be taken for the next
  // option.
  EXPECT_NE(usage.find("-e 1-3"), std::string::npos);
  EXPECT_EQ(usage.back(), '\n');
}

// The text starts at the option letter, without its dash. The value comes back without quotes, and
// the text is moved up to the closing quote, not past it. SkipToNextOption then drops the quote
// and the glued c and stops at the dash of -x. This is how the row with text glued to a closing
// quote gets its result.
TEST(TakeOptionValue, LeavesTheClosingQuoteForTheNextPass) {
  std::string_view text = "o \"a b\"c -x 1";
  std::string value;
  ASSERT_TRUE(TakeOptionValue(text, value));
  EXPECT_EQ(value, "a b");
  EXPECT_EQ(text, "\"c -x 1");
  EXPECT_FALSE(SkipToNextOption(text));
  EXPECT_EQ(text, "-x 1");
}

// Leading blanks and one sign are accepted, and reading stops at the first character that is no
// digit: "+8x" is 8, "12 34" is 12. Without any digit the result is 0. Numbers too large for an
// int stop at INT_MAX or INT_MIN instead of wrapping, so a huge resolution is still seen as too
// high and ends at the upper limit.
TEST(ReadInteger, ReadsLikeTheRuntime) {
  struct Row {
    const char* text;
    int value;
  };
  for (const Row& row :
       {Row{"42", 42}, Row{"  -7", -7}, Row{"+8x", 8}, Row{"x8", 0}, Row{"", 0}, Row{"12 34", 12},
        Row{"99999999999", INT_MAX}, Row{"-99999999999", INT_MIN}}) {
    EXPECT_EQ(ReadInteger(row.text), row.value) << row.text;
  }
}

}  // namespace
}  // namespace morvenda::converter
