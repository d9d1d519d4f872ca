#include "converter/command_line.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/help_page.h"
#include "platform/shell_open.h"

namespace morvenda::converter {

namespace {

// What a terminal shows when the help page cannot be opened: the usage line
// and the option table of the help page, in short.
constexpr std::string_view kUsage =
    "Usage: morvenda -i FILE|FOLDER [-i FILE|FOLDER ...] [options]\n"
    "Writes every selected page of the PDF files as a picture file.\n"
    "\n"
    "  -i FILE|FOLDER   a PDF file, or a folder whose PDF files are converted\n"
    "  -o FOLDER        output folder, an absolute path (default: next to each input)\n"
    "  -e PAGES         pages, such as 1-3,7,10- (default: every page)\n"
    "  -u PASSWORD      password of an encrypted document\n"
    "  -n PASSWORD      a second password to try\n"
    "  -x DPI, -y DPI   resolution, 72 to 600 (default 100)\n"
    "  -z PERCENT       zoom, 50 to 200 (default 100)\n"
    "  -w PIXELS, -h PIXELS\n"
    "                   size to resample raster output to, 10 to 5000\n"
    "  -g DEGREES       rotation: 0, 90, 180 or 270\n"
    "  -t FORMAT        output format, only in builds that enable it (default EMF)\n"
    "  -b BITS          bit depth of raster output: 1, 4, 8 or 24; 3 and 7 gray\n"
    "  -c KIND          TIFF compression: NONE, LZW, JPEG, PACKBITS, G4, G3, RLE\n"
    "  -q QUALITY       JPEG quality, 1 to 100 (default 75)\n"
    "  -m               all pages of a document in one TIFF file\n"
    "  -l FILE, -l off  report file, or none (default: YYYY_MM_DD.log in the\n"
    "                   program's folder, else in $XDG_STATE_HOME/morvenda/)\n"
    "  -v               open the output folder when done\n"
    "  -a               no summary line at the end\n"
    "  -?               this help\n"
    "\n"
    "A value follows its option after a blank and may not start with a dash:\n"
    "the pages up to 3 are -e 1-3, not -e -3.\n";

// Removes the first word (up to the first blank) and the blanks after it.
void DropFirstWord(std::string_view& text) {
  size_t blank = text.find(' ');
  if (blank == std::string_view::npos) {
    text = std::string_view();
    return;
  }
  text.remove_prefix(blank);
  TrimSpaces(text);
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualsIgnoringCase(std::string_view text, std::string_view upperKeyword) {
  if (text.size() != upperKeyword.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (AsciiUpper(text[i]) != upperKeyword[i]) return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  TrimSpaces(text);
  return text;
}

int ClampTo(int value, int low, int high) { return std::min(std::max(value, low), high); }

void ShowHelp(const CommandLineServices& services, const std::string& path) {
  if (services.showHelp) services.showHelp(path);
}

// The working text of the command line, eaten from the front by the
// tokenizer's steps.
class TextWords {
 public:
  explicit TextWords(std::string_view text) : text_(text) {}
  bool AtEnd() {
    TrimSpaces(text_);
    return text_.empty();
  }
  // True with the option letter at the front; otherwise one stray word (or a
  // lone dash) is gone.
  bool SkipToOption() {
    if (!SkipToNextOption(text_)) return false;
    text_.remove_prefix(1);  // the dash; a lone "-" never gets here
    return true;
  }
  char Letter() const { return text_.front(); }
  bool TakeBare() { return TakeBareOption(text_); }
  void DropWord() { DropFirstWord(text_); }
  bool TakeValue(std::string& value) { return TakeOptionValue(text_, value); }

 private:
  std::string_view text_;
};

// The program's arguments, one word each: the same rules as the text, except
// that a word is never split or joined, so a value keeps its blanks and
// quotes, and no quote has a meaning of its own.
class ArgumentWords {
 public:
  explicit ArgumentWords(const std::vector<std::string>& words) : words_(words) {}
  bool AtEnd() const { return next_ >= words_.size(); }
  bool SkipToOption() {
    const std::string& word = words_[next_];
    if (word.size() >= 2 && word.front() == '-') {
      option_ = std::string_view(word).substr(1);
      return true;
    }
    ++next_;  // a stray word or a lone dash
    return false;
  }
  char Letter() const { return option_.front(); }
  bool TakeBare() {
    ++next_;
    return option_.size() == 1;
  }
  void DropWord() { ++next_; }
  bool TakeValue(std::string& value) {
    ++next_;
    // A glued value (-x300) drops the option; so does a missing one.
    if (option_.size() != 1 || AtEnd()) return false;
    const std::string& word = words_[next_];
    // A value never starts with a dash: that word is the next option.
    if (!word.empty() && word.front() == '-') return false;
    value = word;
    ++next_;
    return true;
  }

 private:
  const std::vector<std::string>& words_;
  size_t next_ = 0;
  std::string_view option_;  // the option word after its dash
};

// A value option's effect, once its value was taken.
void ApplyValue(char letter, const std::string& value, ConversionSettings& settings,
                const CommandLineServices& services) {
  switch (letter) {
    case 'b':
      settings.bitDepth = FilterBitDepth(ReadInteger(value), services.outputVariant);
      break;
    case 'c':
      settings.compression = CompressionFromKeyword(value);
      break;
    case 'e':
      settings.pageRangeText = value;
      break;
    case 'g': {
      int rotation = ReadInteger(Trimmed(value));
      bool right = rotation == 0 || rotation == 90 || rotation == 180 || rotation == 270;
      settings.rotation = right ? rotation : 0;
      break;
    }
    case 'h':
      settings.outputHeight = ClampTo(ReadInteger(Trimmed(value)), 10, 5000);
      break;
    case 'i':
      settings.inputTexts.push_back(value);
      break;
    case 'l':
      if (EqualsIgnoringCase(value, "OFF")) {
        settings.writeReport = false;
      } else {
        settings.reportPath = value;
      }
      break;
    case 'n':
      settings.passwordTextN = value;
      break;
    case 'o':
      settings.outputFolder = value;
      break;
    case 'q':
      settings.jpegQuality = ClampTo(ReadInteger(Trimmed(value)), 1, 100);
      break;
    case 't':
      // Other variants take the value word and write metafiles regardless.
      if (services.outputVariant == 1) settings.format = FormatFromKeyword(Trimmed(value));
      break;
    case 'u':
      settings.passwordTextU = value;
      break;
    case 'w':
      settings.outputWidth = ClampTo(ReadInteger(Trimmed(value)), 10, 5000);
      break;
    case 'x':
      settings.xResolution = ClampTo(ReadInteger(Trimmed(value)), 72, 600);
      break;
    case 'y':
      settings.yResolution = ClampTo(ReadInteger(Trimmed(value)), 72, 600);
      break;
    case 'z':
      settings.zoomPercent = ClampTo(ReadInteger(value), 50, 200);
      break;
  }
}

// One option, its letter first in words. Whatever it leaves behind is
// skipped as stray words by the next pass.
template <class Words>
void DispatchOption(Words& words, ConversionSettings& settings,
                    const CommandLineServices& services) {
  const char letter = words.Letter();
  switch (letter) {
    case '?':
      if (words.TakeBare()) ShowHelp(services, settings.helpFilePath);
      return;
    case 'v':
      if (words.TakeBare()) settings.openFolderAtEnd = true;
      return;
    case 'a':
      // Any word starting with the letter counts (-abc).
      settings.showSummary = false;
      words.DropWord();
      return;
    case 'm':
      settings.multiPageTiff = true;
      words.DropWord();
      return;
    case 'b':
    case 'c':
    case 'e':
    case 'g':
    case 'h':
    case 'i':
    case 'l':
    case 'n':
    case 'o':
    case 'q':
    case 't':
    case 'u':
    case 'w':
    case 'x':
    case 'y':
    case 'z':
      break;
    default:
      words.DropWord();
      return;
  }
  std::string value;
  if (words.TakeValue(value)) ApplyValue(letter, value, settings, services);
}

template <class Words>
void ParseWords(Words& words, ConversionSettings& settings, const CommandLineServices& services) {
  while (!words.AtEnd()) {
    if (words.SkipToOption()) DispatchOption(words, settings, services);
  }
}

}  // namespace

CommandLineServices DefaultCommandLineServices() {
  CommandLineServices services;
  services.outputVariant = OutputVariant;
  services.openInShell = [](const std::string& path) { platform::ShellOpen(path); };
  services.showHelp = [](const std::string& path) {
    platform::ShowHelpPage(path, CommandLineUsage());
  };
  return services;
}

void TrimSpaces(std::string_view& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    text = std::string_view();
    return;
  }
  text.remove_prefix(first);
  text.remove_suffix(text.size() - 1 - text.find_last_not_of(' '));
}

bool SkipToNextOption(std::string_view& text) {
  if (text == "-") {
    text = std::string_view();
    return false;
  }
  if (!text.empty() && text.front() == '-') return true;
  DropFirstWord(text);
  return false;
}

bool TakeBareOption(std::string_view& text) {
  if (text.size() == 1 || (text.size() > 1 && text[1] == ' ')) {
    text.remove_prefix(1);
    TrimSpaces(text);
    return true;
  }
  DropFirstWord(text);
  return false;
}

bool TakeOptionValue(std::string_view& text, std::string& value) {
  if (text.size() <= 1) {
    text = std::string_view();
    return false;
  }
  if (text[1] != ' ') {
    DropFirstWord(text);
    return false;
  }
  text.remove_prefix(1);
  TrimSpaces(text);
  bool quoted = false;
  if (!text.empty() && text.front() == '"') {
    text.remove_prefix(1);
    quoted = true;
  }
  if (text.empty() || text.front() == '-') return false;
  size_t end = text.find(quoted ? '"' : ' ');
  if (end == std::string_view::npos) {
    value.assign(text);
    text = std::string_view();
    return true;
  }
  value.assign(text.substr(0, end));
  // A quoted value leaves its closing quote at the front; the next pass skips
  // it, with anything glued to it, as a stray word.
  text.remove_prefix(end);
  TrimSpaces(text);
  return true;
}

int ReadInteger(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t magnitude = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturate instead of overflowing: any value this large is clamped anyway.
    magnitude = std::min<int64_t>(magnitude * 10 + (text[i] - '0'), int64_t{INT_MAX} + 1);
  }
  int64_t result = negative ? -magnitude : magnitude;
  return static_cast<int>(std::clamp<int64_t>(result, INT_MIN, INT_MAX));
}

int FilterBitDepth(int value, int outputVariant) {
  auto keeps = [value](std::initializer_list<int> depths) {
    return std::find(depths.begin(), depths.end(), value) != depths.end();
  };
  switch (outputVariant) {
    case 1:
      return keeps({1, 3, 4, 7, 8, 24}) ? value : 24;
    case 2:
      return keeps({7, 8}) ? value : 8;
    case 3:
      return keeps({1, 3, 4, 7, 8}) ? value : 8;
    default:
      return value;
  }
}

CompressionCode CompressionFromKeyword(std::string_view keyword) {
  struct Entry {
    std::string_view name;
    CompressionCode code;
  };
  static constexpr Entry kTable[] = {
      {"NONE", CompressionCode::None},         {"LZW", CompressionCode::Lzw},
      {"JPG", CompressionCode::Jpeg},          {"JPEG", CompressionCode::Jpeg},
      {"PACKBITS", CompressionCode::PackBits}, {"G4", CompressionCode::CcittGroup4},
      {"G3", CompressionCode::CcittGroup3},    {"RLE", CompressionCode::CcittRle},
  };
  for (const Entry& entry : kTable) {
    if (EqualsIgnoringCase(keyword, entry.name)) return entry.code;
  }
  return CompressionCode::Jpeg;
}

OutputFormat FormatFromKeyword(std::string_view keyword) {
  struct Entry {
    std::string_view name;
    OutputFormat format;
  };
  // TIFF, Raw and Psd have no keyword: they are reached only through the
  // conversion interface.
  static constexpr Entry kTable[] = {
      {"BMP", OutputFormat::Bmp},   {"GIF", OutputFormat::Gif}, {"JPG", OutputFormat::Jpeg},
      {"JPEG", OutputFormat::Jpeg}, {"PNG", OutputFormat::Png}, {"ICO", OutputFormat::Ico},
      {"TGA", OutputFormat::Tga},   {"PCX", OutputFormat::Pcx}, {"WBMP", OutputFormat::Wbmp},
      {"WMF", OutputFormat::Wmf},   {"JP2", OutputFormat::Jp2}, {"JPC", OutputFormat::Jpc},
      {"PGX", OutputFormat::Pgx},   {"PNM", OutputFormat::Pnm}, {"RAS", OutputFormat::Ras},
      {"JBG", OutputFormat::Jbg},   {"MNG", OutputFormat::Mng}, {"SKA", OutputFormat::Ska},
      {"DCX", OutputFormat::Dcx},   {"EMF", OutputFormat::Emf},
  };
  for (const Entry& entry : kTable) {
    if (EqualsIgnoringCase(keyword, entry.name)) return entry.format;
  }
  return OutputFormat::Jpeg;
}

bool ParseCommandLine(std::string_view text, ConversionSettings& settings,
                      const CommandLineServices& services) {
  TrimSpaces(text);
  if (text.empty()) {
    ShowHelp(services, settings.helpFilePath);
    return false;
  }
  TextWords words(text);
  ParseWords(words, settings, services);
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& arguments, ConversionSettings& settings,
                      const CommandLineServices& services) {
  if (arguments.empty()) {
    ShowHelp(services, settings.helpFilePath);
    return false;
  }
  ArgumentWords words(arguments);
  ParseWords(words, settings, services);
  return true;
}

std::string_view CommandLineUsage() { return kUsage; }

}  // namespace morvenda::converter
