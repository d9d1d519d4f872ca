#include "converter/command_line.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/shell_open.h"

namespace morvenda::converter {

namespace {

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

void OpenInShell(const CommandLineServices& services, const std::string& path) {
  if (services.openInShell) services.openInShell(path);
}

// One option, the letter at the front of text. Whatever it leaves at the
// front is skipped as a stray word by the next pass.
void DispatchOption(std::string_view& text, ConversionSettings& settings,
                    const CommandLineServices& services) {
  const char letter = text.front();
  std::string value;
  switch (letter) {
    case '?':
      if (TakeBareOption(text)) OpenInShell(services, settings.helpFilePath);
      return;
    case 'v':
      if (TakeBareOption(text)) settings.openFolderAtEnd = true;
      return;
    case 'a':
      // Any word starting with the letter counts (-abc).
      settings.showSummary = false;
      DropFirstWord(text);
      return;
    case 'm':
      settings.multiPageTiff = true;
      DropFirstWord(text);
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
      DropFirstWord(text);
      return;
  }
  if (!TakeOptionValue(text, value)) return;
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

}  // namespace

CommandLineServices DefaultCommandLineServices() {
  CommandLineServices services;
  services.outputVariant = OutputVariant;
  services.openInShell = [](const std::string& path) { platform::ShellOpen(path); };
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
    OpenInShell(services, settings.helpFilePath);
    return false;
  }
  while (!text.empty()) {
    if (!SkipToNextOption(text)) continue;
    text.remove_prefix(1);  // the dash; a lone "-" never gets here
    DispatchOption(text, settings, services);
    TrimSpaces(text);
  }
  return true;
}

}  // namespace morvenda::converter
