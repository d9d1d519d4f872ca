/*
 * Finds the engine's configuration file and turns its text lines into values in EngineSettings. A
 * line is split into words, the first word is looked up in a table of keywords, and the matching
 * row names the handler and often the member it fills. Handlers check their words and report a bad
 * line with file name and line number; reading then goes on with the next line, so one mistake
 * does not stop the rest. Lines take effect in file order, and an include line reads the named
 * file at that point through the same path. The chain of files being read is shared state that
 * stops a file from including itself.
 */
#include "engine/document/engine_config_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/file_helpers.h"
#include "engine/document/font_files.h"
#include "engine/document/ptr_list.h"
#include "engine/document/str_hash_table.h"
#include "engine/document/str_int_map.h"
#include "platform/file_system.h"

namespace morvenda::document {

namespace {

// 510 bytes of text per line and the zero; a longer line goes on as the next.
constexpr int kConfigLineBuffer = 511;
// Size of the buffer for glyph list lines, whose entries need just a value and a name.
constexpr int kGlyphListLineBuffer = 256;
// The system reports the executable's path into a buffer of this size; a
// longer path counts as unknown.
constexpr size_t kExecutablePathBuffer = 512;
// The last Unicode code point; ParseGlyphValue refuses a number as soon as it passes this.
constexpr int kMaxUnicodeValue = 0x10FFFF;

// The two words a switch accepts; ParseYesNoWord stores 1 for the first and 0 for the second.
constexpr const char* kYesWord = "yes";
constexpr const char* kNoWord = "no";
// The position of a word is the flag stored in the record, so "off" gives 0 and "on" gives 1.
// Reordering the words would change the meaning of existing files.
constexpr const char* kRecordFlagWords[2] = {"off", "on"};
// The index of the matching word is what goes into sixWayChoice_, so new words belong at the end.
constexpr const char* kSixWayWords[6] = {"choice0", "choice1", "choice2",
                                         "choice3", "choice4", "choice5"};
constexpr const char* kThreeWayWords[3] = {"choice0", "choice1", "choice2"};
// Give the halftone choices 1, 2 and 3; 0 leaves the choice to the resolution.
constexpr const char* kHalftoneWords[3] = {"dispersed", "clustered", "randomClustered"};

// Key words: modifier prefixes (bits 1, 2, 4), then one key form.
constexpr const char* kModifierPrefixes[3] = {"shift-", "ctrl-", "alt-"};
// Needed because a bare space would end the word in SplitWords; ReadKeyForm turns the name into
// 0x20.
constexpr const char* kSpaceKeyName = "space";
// Codes 0x1000 to 0x100D in order.
constexpr const char* kNamedKeys[14] = {"tab",  "return", "enter", "backspace", "esc",
                                        "del",  "home",   "end",   "pgup",      "pgdn",
                                        "left", "right",  "up",    "down"};
// A button digit from 1 to 7 must follow directly, so "mousePress3" gives 0x2003.
constexpr const char* kPressPrefix = "mousePress";      // 0x2000 + button
constexpr const char* kReleasePrefix = "mouseRelease";  // 0x2100 + button
// Stands alone as the whole context word and gives the mask 0; it cannot be joined to other names
// with a comma.
constexpr const char* kAnyContextWord = "any";
// Bits 0x1 to 0x200 in order.
constexpr const char* kContextNames[10] = {
    "fullScreen", "window",  "continuous", "singlePage",     "overLink",
    "offLink",    "outline", "pageView",   "scrolledInside", "scrolledToEdge"};

// Keywords of earlier versions, known only to explain themselves.
constexpr const char* kRetiredSmoothing[3] = {"smoothing", "smoothText", "smoothLines"};
// Matching one of these prints a hint after the unknown-command report; no setting is changed by
// them.
constexpr const char* kRetiredFontFiles[2] = {"fontFile", "fontPath"};
constexpr const char* kRetiredHalftone[2] = {"halftone", "screenType"};

// A fixed set of bytes, so the split does not depend on the locale as the C library's isspace
// would.
bool IsConfigSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A quoted word runs to the same quote or to the end of the line, so an
// unclosed quote takes the line end with it.
PtrList* SplitWords(const char* line) {
  // The caller owns the list and its strings and frees both with DeleteWords. A line of white
  // space gives an empty list, not null.
  auto* words = new PtrList();
  const char* p = line;
  for (;;) {
    while (*p && IsConfigSpace(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    // A quote counts just at the start of a word. The text "a b" in quotes becomes one word
    // without its quotes, while x"a b" splits at the space into x"a and b". Two quotes with
    // nothing between them give an empty word, which handlers must expect.
    if (*p == '"' || *p == '\'') {
      char quote = *p++;
      start = p;
      while (*p && *p != quote) ++p;
    } else {
      while (*p && !IsConfigSpace(*p)) ++p;
    }
    words->Push(new ByteString(start, static_cast<int>(p - start)));
    // Steps over the closing quote or the white space that ended the word. Without it a closing
    // quote would be taken as the opening quote of another word. At the end of the line p must
    // stay on the zero, or the next test would read past the text.
    if (*p) ++p;
  }
  return words;
}

// The list holds untyped pointers, so the strings are deleted here through their real type before
// the list itself goes.
void DeleteWords(PtrList* words) {
  for (int i = 0; i < words->Length(); ++i) delete static_cast<ByteString*>(words->At(i));
  delete words;
}

// Lets a unique_ptr free the words with their list on leaving ParseConfigLine.
struct WordsDeleter {
  void operator()(PtrList* words) const { DeleteWords(words); }
};

// No check of index is made here, so callers test the word count first. The reference lasts as
// long as the word list, which is deleted once the line has been handled.
const ByteString& Word(PtrList* words, int index) {
  return *static_cast<ByteString*>(words->At(index));
}

bool Equals(const ByteString& word, const char* text) { return word.CompareToText(text) == 0; }

// The table length N is deduced from the array, so adding a word needs no change here. The first
// match wins, and -1 means that no word matched.
template <size_t N>
int ChoiceIndex(const ByteString& word, const char* const (&choices)[N]) {
  for (size_t i = 0; i < N; ++i) {
    if (Equals(word, choices[i])) return static_cast<int>(i);
  }
  return -1;
}

template <size_t N>
bool IsOneOf(const ByteString& word, const char* const (&names)[N]) {
  return ChoiceIndex(word, names) >= 0;
}

// Prints the keyword with the place it was found; the handlers that accept more than one word
// count call it directly.
void ReportBadCount(const char* keyword, const ByteString& fileName, int line) {
  ReportError(-1, "Bad '%s' config file command (%s:%d)", keyword, fileName.Data(), line);
}

// False, reported, when the line does not hold exactly count words.
bool HasWordCount(PtrList* words, int count, const char* keyword, const ByteString& fileName,
                  int line) {
  // The count includes the keyword itself: 2 means the keyword and one value. A handler must
  // return on false before it touches the words, since Word does not check its index.
  if (words->Length() == count) return true;
  ReportBadCount(keyword, fileName, line);
  return false;
}

// The clamp must happen in 64 bits, before the narrowing cast, or a large value would come out as
// some unrelated int.
int SaturateToInt(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Digits from p on; the magnitude stops growing once it is past any int.
int64_t ReadDigits(const char* p) {
  int64_t magnitude = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Once the magnitude is past 2147483648 further digits are skipped, so it cannot overflow 64
    // bits however long the word is. For 99999999999 it stops at 9999999999, which SaturateToInt
    // then turns into 2147483647. The limit is INT_MAX + 1 and not INT_MAX so that the lowest int,
    // -2147483648, is still read exactly.
    if (magnitude <= static_cast<int64_t>(INT_MAX) + 1) magnitude = magnitude * 10 + (*p - '0');
  }
  return magnitude;
}

// The leading decimal integer as the runtime's integer conversion reads it
// (white space, a sign, digits; anything else ends it), saturated to an int.
int LeadingInteger(const ByteString& word) {
  // With "-12pt" the sign is noted, ReadDigits gives 12 and stops at the p, and the result is -12.
  // A word that has no digits there gives 0.
  const char* p = word.Data();
  while (IsConfigSpace(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int64_t magnitude = ReadDigits(p);
  // The negation is done on the 64-bit magnitude, where 2147483648 still has room, and the clamp
  // comes after it.
  return SaturateToInt(negative ? -magnitude : magnitude);
}

// The longest number at the start of a word of digits and points (and a
// leading minus): digits, one point, digits. Without a digit it is 0; past
// the range of a double it saturates instead of becoming infinite.
double LeadingReal(const ByteString& word) {
  const char* begin = word.Data();
  const char* p = begin;
  bool negative = *p == '-';
  if (negative) ++p;
  const char* digitsStart = p;
  bool sawDigit = false;
  // Recorded for the range error further down, which by itself does not tell a number too large
  // from one too small.
  bool nonZeroBeforePoint = false;
  while (*p >= '0' && *p <= '9') {
    sawDigit = true;
    if (*p != '0') nonZeroBeforePoint = true;
    ++p;
  }
  // A second point ends the scan, so p marks the end of the longest number: "1.2.3" is read as
  // 1.2.
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') {
      sawDigit = true;
      ++p;
    }
  }
  // Covers an empty word, a lone minus and a lone point, so that the conversion below has at least
  // one digit to read.
  if (!sawDigit) return 0.0;
  double value = 0.0;
  // from_chars does not depend on the locale, so the point is the decimal sign everywhere. It gets
  // the text after the minus, and the sign is put back at the end.
  auto result = std::from_chars(digitsStart, p, value, std::chars_format::fixed);
  // On a range error from_chars leaves value unchanged, so it has to be set here. A non-zero digit
  // before the point means the number was too large and becomes DBL_MAX; otherwise it was too
  // small and becomes 0.
  if (result.ec == std::errc::result_out_of_range) value = nonZeroBeforePoint ? DBL_MAX : 0.0;
  return negative ? -value : value;
}

// Device and inode together name the file itself, so the same file is recognised under another
// path or through a link. Asking the open descriptor rather than the path means the answer is
// about the file actually being read.
bool FileIdentity(FILE* file, std::pair<uint64_t, uint64_t>* identity) {
  struct stat info;
  if (fstat(fileno(file), &info) != 0) return false;
  *identity = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

// Glyph-list values are hexadecimal, the whole token, within Unicode.
bool ParseGlyphValue(const char* token, int* value) {
  // For "20AC" the value grows 2, 32, 522, 8364. A prefix as in "0x41" is refused at the x, and
  // *value is written only when the whole token is good.
  int64_t v = 0;
  if (!*token) return false;
  for (const char* p = token; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (*p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (*p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return false;
    }
    v = v * 16 + digit;
    // Tested after each digit, so v stays small and a long token cannot overflow. "110000" fails
    // at its last digit, where 69632 * 16 = 1114112 exceeds 1114111.
    if (v > kMaxUnicodeValue) return false;
  }
  *value = static_cast<int>(v);
  return true;
}

// Compares text at p with prefix; on a match moves p past it.
bool SkipPrefix(const char** p, const char* prefix) {
  // strncmp stops at the zero of a shorter text, so nothing past the end is read. On a mismatch p
  // keeps its place, which lets callers try one prefix after another.
  size_t length = std::strlen(prefix);
  if (std::strncmp(*p, prefix, length) != 0) return false;
  *p += length;
  return true;
}

// One key form at p (after the modifiers); moves p past it. The caller checks
// that the word ends there.
bool ReadKeyForm(const char** p, int* keyCode) {
  // The named keys come before the single characters: if "tab" were tried as a character first, t
  // would match and the "ab" left over would make the caller refuse the word.
  if (SkipPrefix(p, kSpaceKeyName)) {
    *keyCode = 0x20;
    return true;
  }
  // The index in the table is the low part of the code, so "tab" gives 0x1000 and "down" 0x100D.
  // The bound of 14 must follow the length of kNamedKeys.
  for (int i = 0; i < 14; ++i) {
    if (SkipPrefix(p, kNamedKeys[i])) {
      *keyCode = 0x1000 + i;
      return true;
    }
  }
  const char* s = *p;
  // Needs a digit after the f; a lone "f" falls through to the single characters and gives 0x66.
  if (s[0] == 'f' && s[1] >= '1' && s[1] <= '9') {
    int n = s[1] - '0';
    int length = 2;
    // Takes a second digit just when the number stays within 35. "f12" gives n = 12 and the code
    // 0x110B. For "f36" only "f3" is taken, and the 6 left over makes ParseKeySpec refuse the
    // word. Reading s[2] is within the text because s[1] is known to be a digit and not the
    // closing zero.
    if (s[1] <= '3' && s[2] >= '0' && s[2] <= '9' && (s[1] - '0') * 10 + (s[2] - '0') <= 35) {
      n = (s[1] - '0') * 10 + (s[2] - '0');
      length = 3;
    }
    *keyCode = 0x1100 + n - 1;
    *p += length;
    return true;
  }
  // Works on a copy of the position, since the prefix may match while the digit does not. With
  // "mousePress9" *p must still be at the m when the later forms are tried.
  const char* button = *p;
  if (SkipPrefix(&button, kPressPrefix) && *button >= '1' && *button <= '7') {
    *keyCode = 0x2000 + (*button - '0');
    *p = button + 1;
    return true;
  }
  button = *p;
  if (SkipPrefix(&button, kReleasePrefix) && *button >= '1' && *button <= '7') {
    *keyCode = 0x2100 + (*button - '0');
    *p = button + 1;
    return true;
  }
  // The last form is one printable ASCII character standing for itself, so "a" gives 0x61. An
  // empty rest, as after "ctrl-" alone, has the closing zero here and is refused.
  unsigned char c = static_cast<unsigned char>(**p);
  if (c >= 0x20 && c <= 0x7E) {
    *keyCode = c;
    *p += 1;
    return true;
  }
  return false;
}

// Removes the reading file from the include chain however the reading ends.
class ChainEntry {
 public:
  // The chain is borrowed and must outlive the entry. When the identity cannot be read nothing is
  // pushed, and pushed_ stays false.
  ChainEntry(std::vector<std::pair<uint64_t, uint64_t>>* chain, FILE* file) : chain_(chain) {
    std::pair<uint64_t, uint64_t> identity;
    if (FileIdentity(file, &identity)) {
      chain_->push_back(identity);
      pushed_ = true;
    }
  }
  ~ChainEntry() {
    // Entries end in the reverse order of their making, as nested readings do, so the last element
    // is this file's own. Popping without a push would take away the entry of the including file.
    if (pushed_) chain_->pop_back();
  }
  // A copy would pop the chain a second time.
  ChainEntry(const ChainEntry&) = delete;
  ChainEntry& operator=(const ChainEntry&) = delete;

 private:
  std::vector<std::pair<uint64_t, uint64_t>>* chain_;
  bool pushed_ = false;
};

}  // namespace

// *value is left alone when the word is neither, so a caller can pass the setting itself and keep
// its earlier value on bad input.
bool ParseYesNoWord(const ByteString& word, int* value) {
  if (Equals(word, kYesWord)) {
    *value = 1;
    return true;
  }
  if (Equals(word, kNoWord)) {
    *value = 0;
    return true;
  }
  return false;
}

// Tries the given path, then the user's directory, then the directory of the executable, and reads
// the first file that opens; the places are not merged. A given path that cannot be opened falls
// through to the next place without a message. With no file at all the settings stay as they were.
void EngineSettings::ReadConfiguration(const char* configPath) {
  std::unique_ptr<ByteString> name;
  FILE* file = nullptr;
  if (configPath && configPath[0]) {
    name = std::make_unique<ByteString>(configPath);
    file = platform::OpenRegularFileForReading(name->Data());
  }
  if (!file) {
    // The string returned by FindUserDirectory is owned from here on, and CombinePath adds the
    // file name to it in place. The same string later serves as the file name in messages.
    name.reset(FindUserDirectory());
    CombinePath(name.get(), kConfigFileName);
    file = platform::OpenRegularFileForReading(name->Data());
  }
  if (!file) {
    std::string executable = platform::ExecutablePath();
    // An overlong path is dropped whole, not cut, since a cut path could name another directory.
    if (executable.size() >= kExecutablePathBuffer) executable.clear();
    // An empty directory puts the name at the root, "/" here.
    name.reset(DirectoryOfPath(executable.c_str()));
    CombinePath(name.get(), kConfigFileName);
    file = platform::OpenRegularFileForReading(name->Data());
  }
  if (!file) return;
  // The reader does not close the file; whoever opened it does, here and in IncludeConfigFile.
  ReadConfigFile(*name, file);
  std::fclose(file);
}

void EngineSettings::ReadConfigFile(const ByteString& fileName, FILE* file) {
  // Must be made before the first line is parsed, so that an include line in this file already
  // finds it in the chain. It leaves the chain when this function returns.
  ChainEntry entry(&configFileChain_, file);
  char buffer[kConfigLineBuffer];
  int lineNumber = 1;
  while (ReadFileLine(buffer, sizeof(buffer), file)) {
    ParseConfigLine(buffer, fileName, lineNumber);
    // Stays at INT_MAX instead of overflowing; the number is used for messages.
    if (lineNumber < INT_MAX) ++lineNumber;
  }
}

void EngineSettings::ParseConfigLine(const char* line, const ByteString& fileName, int lineNumber) {
  // The words live until this function returns, which covers a nested include run from the same
  // line.
  std::unique_ptr<PtrList, WordsDeleter> words(SplitWords(line));
  // The # counts at the start of the first word and nowhere else. In "paperSize 612 792 # note"
  // the # and the text after it are ordinary words, so the line has five words and is refused for
  // its count.
  if (words->Length() == 0 || Word(words.get(), 0)[0] == '#') return;
  DispatchConfigWords(words.get(), fileName, lineNumber);
}

// Maps the first word to a row and calls the handler for the row's action. Adding a keyword for an
// existing action takes a row and the new count in the assertion; a new kind of value also needs
// an Action and a case in the switch.
void EngineSettings::DispatchConfigWords(PtrList* words, const ByteString& fileName, int line) {
  // The kind of line, which decides the handler and which pointers of the row are used.
  enum class Action {
    Include,
    GlyphList,
    CollectionUnicode,
    FontUnicode,
    NamedFile,
    CMapDirectory,
    UnicodeCMapDirectory,
    FontFile,
    Text,
    Record,
    RecordList,
    Paper,
    ImageableArea,
    YesNo,
    SixWay,
    ThreeWay,
    FontDirectory,
    Halftone,
    Integer,
    Real,
    Bind,
    Unbind
  };
  // One keyword with what its handler needs. The members are pointers to members, so one constant
  // table serves every EngineSettings object. Pointers that the action does not use stay null;
  // those it does use must be set, because the switch applies them without a test.
  struct Row {
    const char* keyword;
    Action action;
    int EngineSettings::*intField = nullptr;
    double EngineSettings::*realField = nullptr;
    ByteString* EngineSettings::*textField = nullptr;
    StrHashTable* EngineSettings::*fontTable = nullptr;
    FontFileKind fontKind = FontFileKind::Type1;
    PtrList* EngineSettings::*recordList = nullptr;
  };
  using E = EngineSettings;
  using K = FontFileKind;
  // The initialisers go by position, which is why rows that set a later member fill the earlier
  // ones with nullptr. Being static, the table is built once and not for each line.
  static const Row kRows[] = {
      {"include", Action::Include},
      {"glyphList", Action::GlyphList},
      {"collectionToUnicode", Action::CollectionUnicode},
      {"fontToUnicode", Action::FontUnicode},
      {"namedFile", Action::NamedFile},
      {"cmapDirectory", Action::CMapDirectory},
      {"toUnicodeDirectory", Action::UnicodeCMapDirectory},
      {"fontFileType1", Action::FontFile, nullptr, nullptr, nullptr, &E::configuredFonts_,
       K::Type1},
      {"fontFileTrueType", Action::FontFile, nullptr, nullptr, nullptr, &E::configuredFonts_,
       K::TrueType},
      {"cidFontFileType1", Action::FontFile, nullptr, nullptr, nullptr, &E::cidFontsByName_,
       K::Type1},
      {"collectionFontFileType1", Action::FontFile, nullptr, nullptr, nullptr,
       &E::cidFontsByCollection_, K::Type1},
      {"cidFontFileTrueType", Action::FontFile, nullptr, nullptr, nullptr, &E::cidFontsByName_,
       K::TrueType},
      {"collectionFontFileTrueType", Action::FontFile, nullptr, nullptr, nullptr,
       &E::cidFontsByCollection_, K::TrueType},
      {"extraText1", Action::Text, nullptr, nullptr, &E::extraText1_},
      {"settingRecord", Action::Record},
      {"recordList1", Action::RecordList, nullptr, nullptr, nullptr, nullptr, K::Type1,
       &E::recordList1_},
      {"recordList2", Action::RecordList, nullptr, nullptr, nullptr, nullptr, K::Type1,
       &E::recordList2_},
      {"paperSize", Action::Paper},
      {"imageableArea", Action::ImageableArea},
      {"switch1", Action::YesNo, &E::switch1_},
      {"switch2", Action::YesNo, &E::switch2_},
      {"switch3", Action::YesNo, &E::switch3_},
      {"switch4", Action::YesNo, &E::switch4_},
      {"switch5", Action::YesNo, &E::switch5_},
      {"sixWayChoice", Action::SixWay},
      {"switch6", Action::YesNo, &E::switch6_},
      {"switch7", Action::YesNo, &E::switch7_},
      {"switch8", Action::YesNo, &E::switch8_},
      {"switch9", Action::YesNo, &E::switch9_},
      {"switch10", Action::YesNo, &E::switch10_},
      {"switch11", Action::YesNo, &E::switch11_},
      {"switch12", Action::YesNo, &E::switch12_},
      {"builtinText1", Action::Text, nullptr, nullptr, &E::builtinText1_},
      {"threeWayChoice", Action::ThreeWay},
      {"switch13", Action::YesNo, &E::switch13_},
      {"switch14", Action::YesNo, &E::switch14_},
      {"fontDirectory", Action::FontDirectory},
      {"builtinText2", Action::Text, nullptr, nullptr, &E::builtinText2_},
      {"switch15", Action::YesNo, &E::switch15_},
      {"switch16", Action::YesNo, &E::switch16_},
      {"useFontEngine", Action::YesNo, &E::useFontEngine_},
      {"smoothGlyphs", Action::YesNo, &E::smoothGlyphs_},
      {"smoothVectors", Action::YesNo, &E::smoothVectors_},
      {"adjustStrokes", Action::YesNo, &E::adjustStrokes_},
      {"halftoneScreen", Action::Halftone},
      {"halftoneCellSize", Action::Integer, &E::halftoneCellSize_},
      {"halftoneDotRadius", Action::Integer, &E::halftoneDotRadius_},
      {"halftoneGamma", Action::Real, nullptr, &E::halftoneGamma_},
      {"halftoneBlackLimit", Action::Real, nullptr, &E::halftoneBlackLimit_},
      {"halftoneWhiteLimit", Action::Real, nullptr, &E::halftoneWhiteLimit_},
      {"extraText2", Action::Text, nullptr, nullptr, &E::extraText2_},
      {"extraText3", Action::Text, nullptr, nullptr, &E::extraText3_},
      {"decodeNumericGlyphNames", Action::YesNo, &E::decodeNumericGlyphNames_},
      {"identityForUnknownGlyphs", Action::YesNo, &E::identityForUnknownGlyphs_},
      {"bindKey", Action::Bind},
      {"unbindKey", Action::Unbind},
      {"debugTrace", Action::YesNo, &E::debugTrace_},
      {"suppressMessages", Action::YesNo, &E::suppressMessages_},
  };
  // Fails the build when a row is added or lost without the count being changed on purpose.
  static_assert(sizeof(kRows) / sizeof(kRows[0]) == 58);

  const ByteString& first = Word(words, 0);
  const Row* row = nullptr;
  // The whole word is compared, so the order of the rows does not matter as long as no keyword
  // appears twice.
  for (const Row& candidate : kRows) {
    if (Equals(first, candidate.keyword)) {
      row = &candidate;
      break;
    }
  }
  // An unknown keyword is reported and its line dropped; for a retired one, further messages name
  // the keywords to use now.
  if (!row) {
    ReportError(-1, "Unknown config file command '%s' (%s:%d)", first.Data(), fileName.Data(),
                line);
    if (IsOneOf(first, kRetiredSmoothing)) {
      ReportError(-1,
                  "-- the smoothing switches are now smoothGlyphs, smoothVectors and "
                  "adjustStrokes");
    } else if (IsOneOf(first, kRetiredFontFiles)) {
      ReportError(-1, "-- font files are now named with fontFileType1 or fontFileTrueType");
      ReportError(-1, "-- and font folders with fontDirectory");
    } else if (IsOneOf(first, kRetiredHalftone)) {
      ReportError(-1, "-- the halftone screen is now chosen with halftoneScreen");
    }
    return;
  }

  // Where a row carries a member, the handler gets its address or its table, so handlers such as
  // SetYesNo and SetStringValue need not know which setting they change.
  switch (row->action) {
    case Action::Include:
      IncludeConfigFile(words, fileName, line);
      break;
    case Action::GlyphList:
      LoadGlyphUnicodePairs(words, fileName, line);
      break;
    case Action::CollectionUnicode:
      SetCollectionUnicodeFile(words, fileName, line);
      break;
    case Action::FontUnicode:
      SetFontUnicodeFile(words, fileName, line);
      break;
    case Action::NamedFile:
      SetNamedFile(words, fileName, line);
      break;
    case Action::CMapDirectory:
      AddCMapDirectory(words, fileName, line);
      break;
    case Action::UnicodeCMapDirectory:
      AddUnicodeCMapDirectory(words, fileName, line);
      break;
    case Action::FontFile:
      AddFontFileEntry(words, fileName, line, row->keyword, this->*(row->fontTable), row->fontKind);
      break;
    case Action::Text:
      SetStringValue(words, fileName, line, row->keyword, &(this->*(row->textField)));
      break;
    case Action::Record:
      SetRecord(words, fileName, line);
      break;
    case Action::RecordList:
      AddRecord(words, fileName, line, row->keyword, this->*(row->recordList));
      break;
    case Action::Paper:
      SetPaperSize(words, fileName, line);
      break;
    case Action::ImageableArea:
      SetImageableArea(words, fileName, line);
      break;
    // Switches and integer settings both use intField; the action alone decides how the word is
    // read.
    case Action::YesNo:
      SetYesNo(words, fileName, line, row->keyword, &(this->*(row->intField)));
      break;
    case Action::SixWay:
      SetSixWayChoice(words, fileName, line);
      break;
    case Action::ThreeWay:
      SetThreeWayChoice(words, fileName, line);
      break;
    case Action::FontDirectory:
      AddFontDirectory(words, fileName, line);
      break;
    case Action::Halftone:
      SetHalftoneChoice(words, fileName, line);
      break;
    case Action::Integer:
      SetIntegerValue(words, fileName, line, row->keyword, &(this->*(row->intField)));
      break;
    case Action::Real:
      SetRealValue(words, fileName, line, row->keyword, &(this->*(row->realField)));
      break;
    case Action::Bind:
      AddInputBinding(words, fileName, line);
      break;
    case Action::Unbind:
      RemoveInputBinding(words, fileName, line);
      break;
  }
}

// Reads the named file in place before the rest of the including file, so lines after the include
// can override what it set. The path is passed to the open as written, without joining it to the
// including file's directory.
void EngineSettings::IncludeConfigFile(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "include", fileName, line)) return;
  const ByteString& path = Word(words, 1);
  // Only a regular file: a FIFO or a device would block the open or never end.
  FILE* file = platform::OpenRegularFileForReading(path.Data());
  if (!file) {
    ReportError(-1, "Couldn't find included config file: '%s' (%s:%d)", path.Data(),
                fileName.Data(), line);
    return;
  }
  std::pair<uint64_t, uint64_t> identity;
  // Looks for the file among those still being read. Including one file twice in a row is allowed,
  // since its entry is gone after the first reading; a file that leads back to itself is refused,
  // even through others. The file has to be open first because its identity comes from the
  // descriptor.
  if (FileIdentity(file, &identity) && std::find(configFileChain_.begin(), configFileChain_.end(),
                                                 identity) != configFileChain_.end()) {
    ReportError(-1, "Config file '%s' includes itself (%s:%d)", path.Data(), fileName.Data(), line);
  } else if (static_cast<int>(configFileChain_.size()) >= kMaxConfigIncludeDepth) {
    ReportError(-1, "Config file '%s' is included too deeply (%s:%d)", path.Data(), fileName.Data(),
                line);
  } else {
    ReadConfigFile(path, file);
  }
  // Reached from all three branches, so a refused file is closed too.
  std::fclose(file);
}

// Each line of the list holds a hexadecimal value and then a glyph name: "0041 A" stores 65 under
// the name A. Text after the second token is ignored. A bad line is reported and skipped, and the
// pairs from the other lines are kept.
void EngineSettings::LoadGlyphUnicodePairs(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "glyphList", fileName, line)) return;
  const ByteString& listName = Word(words, 1);
  FILE* file = platform::OpenRegularFileForReading(listName.Data());
  if (!file) {
    ReportError(-1, "Couldn't open glyph list file '%s' (%s:%d)", listName.Data(), fileName.Data(),
                line);
    return;
  }
  char buffer[kGlyphListLineBuffer];
  int listLine = 1;
  while (ReadFileLine(buffer, sizeof(buffer), file)) {
    char* rest = nullptr;
    // The tokens point into buffer, which strtok_r cuts up in place, so they must be used before
    // the next line is read. The second call is skipped when the first found nothing, as on a
    // blank line, which is then reported as bad.
    char* valueToken = strtok_r(buffer, " \t\r\n", &rest);
    char* nameToken = valueToken ? strtok_r(nullptr, " \t\r\n", &rest) : nullptr;
    int value = 0;
    if (!valueToken || !nameToken) {
      ReportError(-1, "Bad line in glyph list file (%s:%d)", listName.Data(), listLine);
    } else if (!ParseGlyphValue(valueToken, &value)) {
      // Storing whatever a failed scan left would give the name a wrong value.
      ReportError(-1, "Bad Unicode value '%s' in glyph list file (%s:%d)", valueToken,
                  listName.Data(), listLine);
    } else {
      glyphUnicodes_->Set(nameToken, value);
    }
    if (listLine < INT_MAX) ++listLine;
  }
  std::fclose(file);
}

void EngineSettings::SetCollectionUnicodeFile(PtrList* words, const ByteString& fileName,
                                              int line) {
  // The count of 3 makes sure both words exist before they are handed on in the order they have on
  // the line.
  if (!HasWordCount(words, 3, "collectionToUnicode", fileName, line)) return;
  StoreCollectionUnicodeFile(Word(words, 1).Data(), Word(words, 2).Data());
}

void EngineSettings::SetFontUnicodeFile(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 3, "fontToUnicode", fileName, line)) return;
  StoreFontUnicodeFile(Word(words, 1).Data(), Word(words, 2).Data());
}

void EngineSettings::SetNamedFile(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 3, "namedFile", fileName, line)) return;
  // The first word after the keyword is the key in namedFiles_ and the second is the path.
  ReplacePath(namedFiles_, Word(words, 1).Data(), Word(words, 2).Data());
}

void EngineSettings::AddCMapDirectory(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 3, "cmapDirectory", fileName, line)) return;
  AppendCMapDirectory(Word(words, 1).Data(), Word(words, 2).Data());
}

void EngineSettings::AddUnicodeCMapDirectory(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "toUnicodeDirectory", fileName, line)) return;
  AppendUnicodeCMapDirectory(Word(words, 1).Data());
}

// Serves six keywords, which differ in the table and the font kind their rows give. The line holds
// the name to look up and then the path.
void EngineSettings::AddFontFileEntry(PtrList* words, const ByteString& fileName, int line,
                                      const char* keyword, StrHashTable* table, FontFileKind kind) {
  if (!HasWordCount(words, 3, keyword, fileName, line)) return;
  // The entry gets strings of its own, because the words are deleted as soon as the line is done.
  auto* entry = new FontFileEntry(new ByteString(Word(words, 1)), kind);
  entry->path = new ByteString(Word(words, 2));
  ReplaceFontEntry(table, entry);
}

// These records carry one text, so the flag is 0 and the second text null, unlike the records made
// by AddRecord.
void EngineSettings::SetRecord(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 3, "settingRecord", fileName, line)) return;
  // An earlier record of the same name stays in the table, behind this one.
  auto* record =
      new SettingRecord(new ByteString(Word(words, 1)), 0, new ByteString(Word(words, 2)), nullptr);
  // The key passed is the record's own name string, not a separate one.
  recordsByName_->Put(record->name, record);
}

void EngineSettings::AddRecord(PtrList* words, const ByteString& fileName, int line,
                               const char* keyword, PtrList* list) {
  if (!HasWordCount(words, 5, keyword, fileName, line)) return;
  // The words are name, flag, text, text. The flag is checked before anything is allocated, so a
  // refused line leaves the list unchanged and nothing to free.
  int flag = ChoiceIndex(Word(words, 2), kRecordFlagWords);
  if (flag < 0) {
    ReportError(-1, "Bad '%s' flag '%s' (%s:%d)", keyword, Word(words, 2).Data(), fileName.Data(),
                line);
    return;
  }
  list->Push(new SettingRecord(new ByteString(Word(words, 1)), flag, new ByteString(Word(words, 3)),
                               new ByteString(Word(words, 4))));
}

void EngineSettings::SetPaperSize(PtrList* words, const ByteString& fileName, int line) {
  // Two words mean a paper name and three a width and a height. A name that SetPaperSizeByName
  // does not accept is reported.
  if (words->Length() == 2) {
    if (!SetPaperSizeByName(Word(words, 1).Data())) {
      ReportError(-1, "Bad 'paperSize' config file command: unknown paper '%s' (%s:%d)",
                  Word(words, 1).Data(), fileName.Data(), line);
    }
  } else if (words->Length() == 3) {
    paperWidth_ = LeadingInteger(Word(words, 1));
    paperHeight_ = LeadingInteger(Word(words, 2));
    // A new size makes the whole sheet imageable: "paperSize 612 792" sets the area to 0, 0, 612,
    // 792. An imageableArea line therefore has to come after the paperSize line, or its values are
    // overwritten here.
    imageableArea_[0] = 0;
    imageableArea_[1] = 0;
    imageableArea_[2] = paperWidth_;
    imageableArea_[3] = paperHeight_;
  } else {
    ReportBadCount("paperSize", fileName, line);
  }
}

void EngineSettings::SetImageableArea(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 5, "imageableArea", fileName, line)) return;
  // Words 1 to 4 go to elements 0 to 3, the same order that SetPaperSize fills: two zeros for the
  // origin, then width and height.
  for (int i = 0; i < 4; ++i) imageableArea_[i] = LeadingInteger(Word(words, i + 1));
}

void EngineSettings::SetYesNo(PtrList* words, const ByteString& fileName, int line,
                              const char* keyword, int* field) {
  if (!HasWordCount(words, 2, keyword, fileName, line)) return;
  // The field is passed straight through, as ParseYesNoWord does not write to it for a bad word;
  // the setting keeps its earlier value.
  if (!ParseYesNoWord(Word(words, 1), field)) {
    ReportError(-1, "Bad '%s' config file command: '%s' is neither yes nor no (%s:%d)", keyword,
                Word(words, 1).Data(), fileName.Data(), line);
  }
}

void EngineSettings::SetSixWayChoice(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "sixWayChoice", fileName, line)) return;
  // Held in a local first, so that the -1 for an unknown word never reaches the setting.
  int choice = ChoiceIndex(Word(words, 1), kSixWayWords);
  if (choice < 0) {
    ReportError(-1, "Bad 'sixWayChoice' value '%s' (%s:%d)", Word(words, 1).Data(), fileName.Data(),
                line);
    return;
  }
  sixWayChoice_ = choice;
}

void EngineSettings::SetThreeWayChoice(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "threeWayChoice", fileName, line)) return;
  // The same pattern as for the six-way choice: the index of the word is the stored value, and a
  // bad word leaves the setting as it was.
  int choice = ChoiceIndex(Word(words, 1), kThreeWayWords);
  if (choice < 0) {
    ReportError(-1, "Bad 'threeWayChoice' value '%s' (%s:%d)", Word(words, 1).Data(),
                fileName.Data(), line);
    return;
  }
  threeWayChoice_ = choice;
}

void EngineSettings::AddFontDirectory(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "fontDirectory", fileName, line)) return;
  // Several of these lines may appear; each passes its directory on to be appended.
  AppendFontDirectory(Word(words, 1).Data());
}

void EngineSettings::SetStringValue(PtrList* words, const ByteString& fileName, int line,
                                    const char* keyword, ByteString** field) {
  if (!HasWordCount(words, 2, keyword, fileName, line)) return;
  // The setting owns its string, so the old one is freed before the pointer is replaced; deleting
  // null does nothing. The count is checked first, so a bad line keeps the old string.
  delete *field;
  *field = new ByteString(Word(words, 1));
}

void EngineSettings::SetHalftoneChoice(PtrList* words, const ByteString& fileName, int line) {
  if (!HasWordCount(words, 2, "halftoneScreen", fileName, line)) return;
  int choice = ChoiceIndex(Word(words, 1), kHalftoneWords);
  if (choice < 0) {
    ReportError(-1, "Bad 'halftoneScreen' value '%s' (%s:%d)", Word(words, 1).Data(),
                fileName.Data(), line);
    return;
  }
  // Shifted by one because 0 is kept for the choice by resolution: "clustered" has index 1 and
  // stores 2. No word in the file gives 0.
  halftoneChoice_ = choice + 1;
}

void EngineSettings::SetIntegerValue(PtrList* words, const ByteString& fileName, int line,
                                     const char* keyword, int* field) {
  if (!HasWordCount(words, 2, keyword, fileName, line)) return;
  const ByteString& word = Word(words, 1);
  // An empty word can come from a pair of quotes with nothing between them; it is refused before
  // word[0] is looked at.
  if (word.Length() == 0) {
    ReportError(-1, "Empty '%s' value (%s:%d)", keyword, fileName.Data(), line);
    return;
  }
  // Skips a leading minus. A plus sign is not accepted here, unlike in LeadingInteger. The whole
  // word is checked before the conversion, so "12pt" is refused and not read as 12.
  int start = word[0] == '-' ? 1 : 0;
  for (int i = start; i < word.Length(); ++i) {
    if (word[i] < '0' || word[i] > '9') {
      ReportError(-1, "Bad '%s' value '%s': not an integer (%s:%d)", keyword, word.Data(),
                  fileName.Data(), line);
      return;
    }
  }
  // Saturates: a value past the range of an int becomes its nearest end.
  int64_t magnitude = ReadDigits(word.Data() + start);
  *field = SaturateToInt(start ? -magnitude : magnitude);
}

void EngineSettings::SetRealValue(PtrList* words, const ByteString& fileName, int line,
                                  const char* keyword, double* field) {
  if (!HasWordCount(words, 2, keyword, fileName, line)) return;
  const ByteString& word = Word(words, 1);
  if (word.Length() == 0) {
    ReportError(-1, "Empty '%s' value (%s:%d)", keyword, fileName.Data(), line);
    return;
  }
  // Lets through digits and points after an optional minus, which is the form LeadingReal expects.
  // An exponent is refused: "1e3" fails at the e.
  for (int i = word[0] == '-' ? 1 : 0; i < word.Length(); ++i) {
    if ((word[i] < '0' || word[i] > '9') && word[i] != '.') {
      ReportError(-1, "Bad '%s' value '%s': not a number (%s:%d)", keyword, word.Data(),
                  fileName.Data(), line);
      return;
    }
  }
  *field = LeadingReal(word);
}

// Turns a key word and a context word into the three numbers that identify a binding. The results
// are written at the very end, so on failure the caller's variables are unchanged and the reason
// has been reported.
bool EngineSettings::ParseKeySpec(const ByteString& keyWord, const ByteString& contextWord,
                                  int* keyCode, int* modifiers, int* context, const char* keyword,
                                  const ByteString& fileName, int lineNumber) {
  int mods = 0;
  const char* p = keyWord.Data();
  // Starts over after each match, so prefixes may come in any order, and a repeated one sets the
  // same bit again. "alt-shift-a" gives 4 | 1 = 5 and leaves p at the a.
  for (bool matched = true; matched;) {
    matched = false;
    for (int i = 0; i < 3; ++i) {
      if (SkipPrefix(&p, kModifierPrefixes[i])) {
        mods |= 1 << i;
        matched = true;
        break;
      }
    }
  }
  int code = 0;
  // The key form must use up the word. "delx" matches "del" but leaves the x, so it is refused.
  if (!ReadKeyForm(&p, &code) || *p != '\0') {
    ReportError(-1, "Bad key in '%s' config file command (%s:%d)", keyword, fileName.Data(),
                lineNumber);
    return false;
  }

  // Stays 0 for "any". Otherwise each name sets the bit of its index: "window,overLink" gives 0x2
  // | 0x10 = 0x12.
  int contextMask = 0;
  if (!Equals(contextWord, kAnyContextWord)) {
    const char* c = contextWord.Data();
    for (;;) {
      int found = -1;
      for (int i = 0; i < 10 && found < 0; ++i) {
        // SkipPrefix moves c past the name it matches, and the loop condition stops the search
        // there. No name in the table is the start of another, so their order does not affect the
        // result.
        if (SkipPrefix(&c, kContextNames[i])) found = i;
      }
      if (found < 0) {
        ReportError(-1, "Bad context in '%s' config file command (%s:%d)", keyword, fileName.Data(),
                    lineNumber);
        return false;
      }
      contextMask |= 1 << found;
      // Tested after a name and not at the top of the loop, so an empty word or a comma at the end
      // fails as a bad context.
      if (*c == '\0') break;
      if (*c != ',') {
        ReportError(-1, "Bad context separator in '%s' config file command (%s:%d)", keyword,
                    fileName.Data(), lineNumber);
        return false;
      }
      ++c;
    }
  }
  *keyCode = code;
  *modifiers = mods;
  *context = contextMask;
  return true;
}

// Binds a key to the words from the fourth on, one action string per word. "bindKey ctrl-q any
// quit" gives code 0x71, modifiers 2, context 0 and the single action "quit".
void EngineSettings::AddInputBinding(PtrList* words, const ByteString& fileName, int line) {
  // At least keyword, key, context and one action are needed; more actions are allowed, so
  // HasWordCount does not fit.
  if (words->Length() < 4) {
    ReportBadCount("bindKey", fileName, line);
    return;
  }
  int code = 0;
  int mods = 0;
  int ctx = 0;
  if (!ParseKeySpec(Word(words, 1), Word(words, 2), &code, &mods, &ctx, "bindKey", fileName,
                    line)) {
    return;
  }
  // Replaces an earlier binding of the same key, modifiers and context. It comes after the
  // parsing, so a bad line does not cost the user the binding that was there.
  RemoveFirstBinding(code, mods, ctx);
  auto* actions = new PtrList();
  for (int i = 3; i < words->Length(); ++i) actions->Push(new ByteString(Word(words, i)));
  inputBindings_->Push(new InputBinding(code, mods, ctx, actions));
}

void EngineSettings::RemoveInputBinding(PtrList* words, const ByteString& fileName, int line) {
  // Takes the key and context but no actions, so the count is exact here.
  if (!HasWordCount(words, 3, "unbindKey", fileName, line)) return;
  int code = 0;
  int mods = 0;
  int ctx = 0;
  if (!ParseKeySpec(Word(words, 1), Word(words, 2), &code, &mods, &ctx, "unbindKey", fileName,
                    line)) {
    return;
  }
  // Nothing is reported when no such binding exists.
  RemoveFirstBinding(code, mods, ctx);
}

// All three values must be equal, with no overlap test on contexts: removing a key for "window"
// (0x2) leaves its binding for "any" (0) in place.
void EngineSettings::RemoveFirstBinding(int keyCode, int modifiers, int context) {
  for (int i = 0; i < inputBindings_->Length(); ++i) {
    auto* binding = static_cast<InputBinding*>(inputBindings_->At(i));
    if (binding->keyCode == keyCode && binding->modifiers == modifiers &&
        binding->context == context) {
      // RemoveAt takes the element out of the list, and the cast gives delete the real type so
      // that the destructor runs. The function returns at once, since the indexes of the later
      // elements have changed.
      delete static_cast<InputBinding*>(inputBindings_->RemoveAt(i));
      return;
    }
  }
}

}  // namespace morvenda::document
