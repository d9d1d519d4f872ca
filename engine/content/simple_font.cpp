/*
 * Loads a single-byte PDF font and answers per-code questions about it: glyph name, Unicode value,
 * width, TrueType glyph index and Type 3 glyph procedure. The constructor does all the reading, in
 * stages that feed one another. Glyph names are settled first, from a base table, the font program
 * or a default, then Differences; the Unicode map is derived from those names, and widths come
 * last. The later query methods only read the resulting 256-entry tables, so they rely on the
 * constructor having finished. Names are either borrowed from static tables or owned copies, and
 * ownedNames_ tells which.
 */
#include "engine/content/simple_font.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/content/cff_parser.h"
#include "engine/content/encoding_tables.h"
#include "engine/content/standard_font_widths.h"
#include "engine/content/to_unicode_map.h"
#include "engine/content/truetype_parser.h"
#include "engine/content/type1_parser.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"

namespace morvenda::content {

using document::ActiveEngineSettings;
using document::ByteString;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;
using document::XrefTable;

namespace {

bool IsHexLetter(char c) { return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The value of a "uniXXXX" or "uXXXX" to "uXXXXXX" name, or 0. Subsetting
// tools name glyphs this way when the glyph list has no name for them.
int UnicodeNameValue(const char* glyphName) {
  size_t length = std::strlen(glyphName);
  const char* digits = nullptr;
  // The whole name must fit the form: "uni0041" gives 0x41. A shorter name such as "uni00" drops
  // to the next branch, where its "n" fails the hex test and the result is 0.
  if (length == 7 && std::strncmp(glyphName, "uni", 3) == 0) {
    digits = glyphName + 3;
  } else if (length >= 5 && length <= 7 && glyphName[0] == 'u') {
    digits = glyphName + 1;
  } else {
    return 0;
  }
  for (const char* p = digits; *p; ++p) {
    if (!IsHex(*p)) return 0;
  }
  long value = std::strtol(digits, nullptr, 16);
  // Surrogate values and anything above 0x10FFFF are not characters, so they give 0, which callers
  // read as "no value".
  return value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF) ? static_cast<int>(value) : 0;
}

// The engine's glyph list wins over the value spelled in the name. Without engine settings only
// the "uni" and "u" forms can be resolved, and 0 means unknown.
int GlyphUnicode(const char* glyphName) {
  int value = ActiveEngineSettings ? ActiveEngineSettings->LookupGlyphUnicode(glyphName) : 0;
  return value != 0 ? value : UnicodeNameValue(glyphName);
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// Names such as "g3A" or "3A" that only make sense as hexadecimal codes.
bool LooksHexadecimal(const char* glyphName, size_t length) {
  // At least one of the digits must be a letter A to F. "g41" is therefore not proof of
  // hexadecimal, as it reads equally well as decimal, while "g3A" is.
  if (length == 3 && IsLetter(glyphName[0]) && IsHex(glyphName[1]) && IsHex(glyphName[2])) {
    return IsHexLetter(glyphName[1]) || IsHexLetter(glyphName[2]);
  }
  if (length == 2 && IsHex(glyphName[0]) && IsHex(glyphName[1])) {
    return IsHexLetter(glyphName[0]) || IsHexLetter(glyphName[1]);
  }
  return false;
}

// The code a numeric glyph name such as "g41", "C65" or "cid12" stands for,
// or -1.
long NumericGlyphCode(const char* glyphName, bool hex) {
  // With hex set, "g41" gives 0x41, which is 65; without it the same name gives 41. Names that do
  // not fit the two hexadecimal shapes fall through to the decimal tests below, which skip a
  // prefix of one and then two characters.
  size_t length = std::strlen(glyphName);
  if (hex) {
    if (length == 3 && IsLetter(glyphName[0]) && IsHex(glyphName[1]) && IsHex(glyphName[2])) {
      return std::strtol(glyphName + 1, nullptr, 16);
    }
    if (length == 2 && IsHex(glyphName[0]) && IsHex(glyphName[1])) {
      return std::strtol(glyphName, nullptr, 16);
    }
  } else if (length >= 2 && length <= 4 && IsDigit(glyphName[0]) && IsDigit(glyphName[1])) {
    return std::strtol(glyphName, nullptr, 10);
  }
  if (length >= 3 && length <= 5 && IsDigit(glyphName[1]) && IsDigit(glyphName[2])) {
    return std::strtol(glyphName + 1, nullptr, 10);
  }
  if (length >= 4 && length <= 6 && IsDigit(glyphName[2]) && IsDigit(glyphName[3])) {
    return std::strtol(glyphName + 2, nullptr, 10);
  }
  return -1;
}

// The copy comes from MemAlloc, so it has to be given back through MemFree, as SetOwnedName and
// the destructor do.
char* CopyName(const char* text) {
  size_t length = std::strlen(text);
  auto* copy = static_cast<char*>(document::MemAlloc(static_cast<int>(length + 1)));
  std::memcpy(copy, text, length + 1);
  return copy;
}

// Accepts -1 for a subtable that was not found, and any index when the font has no cmaps. Both
// give glyph 0, the missing glyph.
int GlyphOf(const TrueTypeParser& parser, int subtable, int code) {
  if (subtable < 0 || subtable >= parser.GetCmapCount()) return 0;
  return parser.MapCodeToGlyph(subtable, code);
}

}  // namespace

SimpleFont::SimpleFont(XrefTable* xref, const char* fontTag, int objectNumber, int objectGeneration,
                       ByteString* fontName, FontKind fontKind, PdfDict* fontDict)
    : PdfFont(fontTag, objectNumber, objectGeneration, fontName) {
  kind = fontKind;
  // Must run before the lookup below, so that an alias is already replaced by its standard name
  // when the table is searched.
  NormaliseName();

  StandardFontInfo* row = name ? FindStandardFont(name->Data()) : nullptr;
  auto useRowMetrics = [&] {
    ascent = 0.001 * row->ascent;
    descent = 0.001 * row->descent;
    for (int i = 0; i < 4; ++i) fontBox[i] = 0.001 * row->fontBox[i];
  };
  if (row) useRowMetrics();

  ReadFontDescriptor(xref, fontDict);
  // Applied a second time because reading the descriptor may have changed the metrics. For a
  // standard font the table's values win unless the document embeds its own program.
  if (row && embeddedFontFile.number < 0) useRowMetrics();
  FindExternalFontFile();

  PdfValue value;
  // Read ahead of the widths, since ReadWidths scales Type 3 widths by fontMatrix[0]. An element
  // that is not a number leaves the present entry as it is.
  if (fontDict->ValueFor("FontMatrix", &value)->IsArray()) {
    PdfValue element;
    for (int i = 0; i < 6 && i < value.ArrayLength(); ++i) {
      if (value.GetArray()->ValueAt(i, &element)->IsNumber()) fontMatrix[i] = element.GetNumber();
    }
  }

  if (kind == FontKind::Type3) {
    if (fontDict->ValueFor("FontBBox", &value)->IsArray()) {
      PdfValue element;
      for (int i = 0; i < 4 && i < value.ArrayLength(); ++i) {
        if (value.GetArray()->ValueAt(i, &element)->IsNumber()) fontBox[i] = element.GetNumber();
      }
    }
    if (!fontDict->ValueFor("CharProcs", &charProcs_)->IsDict()) {
      ReportError(-1, "Missing or bad CharProcs dictionary in Type 3 font");
      charProcs_.Release();
    }
    if (!fontDict->ValueFor("Resources", &type3Resources_)->IsDict()) type3Resources_.Release();
  }

  // Base encoding named by the dictionary.
  const char* const* baseEncoding = nullptr;
  PdfValue encoding;
  fontDict->ValueFor("Encoding", &encoding);
  PdfValue baseName;
  // Encoding is either a dictionary with an optional BaseEncoding or directly a name. Any name
  // other than the three tested below leaves baseEncoding null, so the program's encoding or a
  // default is used.
  if (encoding.IsDict()) {
    encoding.GetDict()->ValueFor("BaseEncoding", &baseName);
  } else if (encoding.IsName()) {
    encoding.Clone(&baseName);
  }
  if (baseName.IsName("MacRomanEncoding")) {
    macRoman_ = true;
    hasEncoding_ = true;
    baseEncoding = kMacRomanEncoding;
  } else if (baseName.IsName("MacExpertEncoding")) {
    hasEncoding_ = true;
    baseEncoding = kMacExpertEncoding;
  } else if (baseName.IsName("WinAnsiEncoding")) {
    hasEncoding_ = true;
    baseEncoding = kWinAnsiEncoding;
  }

  // Two results are needed: fromFile says that a program was parsed and no base encoding was
  // named, programEncoded that the program really supplied a table.
  bool programEncoded = false;
  const bool fromFile = ReadFontProgram(xref, baseEncoding != nullptr, &programEncoded);

  // The default applies also to a program whose encoding the parser could not
  // read; without it every code would be left without a glyph.
  if (!baseEncoding && !programEncoded) {
    if (row && embeddedFontFile.number < 0) {
      baseEncoding = row->encoding;
      hasEncoding_ = true;
    } else {
      // A TrueType font dictionary keeps its default whatever its program is.
      baseEncoding = kind == FontKind::TrueType || fontKind == FontKind::TrueType
                         ? kWinAnsiEncoding
                         : kStandardEncoding;
    }
  }
  for (int code = 0; code < 256 && baseEncoding; ++code) {
    if (!fromFile) {
      glyphNames_[code] = baseEncoding[code];
    } else if (baseEncoding[code]) {
      SetOwnedName(code, baseEncoding[code]);
    }
  }
  // Codes that the CFF encoding left unnamed take the standard name. These pointers are borrowed,
  // so they must not be marked as owned.
  if (fromFile && kind == FontKind::Type1C) {
    for (int code = 0; code < 256; ++code) {
      if (!glyphNames_[code]) glyphNames_[code] = kStandardEncoding[code];
    }
  }

  // The order matters from here on. Differences override the base names, the Unicode map is
  // computed from the final names, the font-specific map rewrites that result, and the width
  // lookup again goes by glyph name.
  if (encoding.IsDict()) ReadDifferences(encoding);
  BuildUnicodeMap(fontDict);
  ApplyFontUnicodeMap();
  ReadWidths(fontDict, row);
  ok = true;
}

SimpleFont::~SimpleFont() {
  // Only entries marked as owned were allocated; the others point into static encoding tables and
  // must not be freed.
  for (int code = 0; code < 256; ++code) {
    if (ownedNames_[code]) document::MemFree(const_cast<char*>(glyphNames_[code]));
  }
  if (unicodeMap_) unicodeMap_->Release();
}

void SimpleFont::NormaliseName() {
  if (!name) return;
  std::string compact;
  for (int i = 0; i < name->Length(); ++i) {
    if ((*name)[i] != ' ') compact.push_back((*name)[i]);
  }
  // Binary search that needs kFontNameAliases sorted in strcmp order. It narrows to the last alias
  // not greater than the name; a name before the first alias ends with lo at 0 and fails the
  // equality test. Without a match the name is kept, spaces included.
  int lo = 0, hi = kFontNameAliasCount;
  while (hi - lo > 1) {
    int mid = (lo + hi) / 2;
    if (std::strcmp(compact.c_str(), kFontNameAliases[mid].alias) < 0) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (compact == kFontNameAliases[lo].alias) {
    name = new ByteString(kFontNameAliases[lo].standardName);
  }
}

// Replaces the name of a code, freeing an earlier owned copy first. The argument must therefore
// not be the entry's own current string. Copying lets names outlive the parser or dictionary they
// came from.
void SimpleFont::SetOwnedName(int code, const char* glyphName) {
  if (ownedNames_[code]) document::MemFree(const_cast<char*>(glyphNames_[code]));
  glyphNames_[code] = CopyName(glyphName);
  ownedNames_[code] = true;
}

// Takes the font's own name and, when the dictionary named no base encoding,
// the program's built-in encoding. An embedded program is the one the raster
// device draws, so it is the one read; an external file only stands in for
// fonts that have none.
bool SimpleFont::ReadFontProgram(XrefTable* xref, bool haveBaseEncoding, bool* programEncoded) {
  if (kind != FontKind::Type1 && kind != FontKind::Type1C) return false;
  bool fromFile = false;
  uint8_t* buffer = nullptr;
  int length = 0;
  if (embeddedFontFile.number >= 0) buffer = ReadEmbeddedFontFile(xref, &length);
  Type1Parser* type1 = nullptr;
  CffParser* cff = nullptr;
  const char* programName = nullptr;
  const char* const* programEncoding = nullptr;
  if (kind == FontKind::Type1) {
    if (buffer) {
      type1 = Type1Parser::MakeFromBuffer(buffer, length);
    } else if (externalFontPath) {
      type1 = Type1Parser::LoadFile(externalFontPath->Data());
    }
    if (type1) {
      programName = type1->GetName();
      programEncoding = type1->GetEncoding();
    }
  } else {
    if (buffer) {
      cff = CffParser::MakeFromBuffer(buffer, length);
    } else if (externalFontPath) {
      cff = CffParser::LoadFile(externalFontPath->Data());
    }
    if (cff) {
      if (cff->GetName()) programName = cff->GetName()->Data();
      programEncoding = cff->GetEncoding();
    }
  }
  if (type1 || cff) {
    if (programName) {
      delete embeddedFontName;
      embeddedFontName = new ByteString(programName);
    }
    // When the dictionary named a base encoding, the program contributes only its name. Otherwise
    // fromFile is set even if the encoding is null, and the constructor then picks a default.
    if (!haveBaseEncoding) {
      fromFile = true;
      *programEncoded = programEncoding != nullptr;
      for (int code = 0; code < 256 && programEncoding; ++code) {
        if (programEncoding[code]) SetOwnedName(code, programEncoding[code]);
      }
    }
  }
  // The name and encoding have been copied by now, so the parsers can go. They are deleted before
  // the buffer they were made from.
  delete type1;
  delete cff;
  document::MemFree(buffer);
  return fromFile;
}

void SimpleFont::ReadDifferences(const PdfValue& encoding) {
  PdfValue differences;
  if (!encoding.GetDict()->ValueFor("Differences", &differences)->IsArray()) return;
  hasEncoding_ = true;
  // An integer sets the current code and each name takes the next one: [65 /A /B 97 /a] names 65,
  // 66 and 97.
  int code = 0;
  PdfValue element;
  for (int i = 0; i < differences.ArrayLength(); ++i) {
    differences.GetArray()->ValueAt(i, &element);
    if (element.IsInt()) {
      code = element.GetInt();
    } else if (element.IsName()) {
      // Codes outside the table are skipped but still counted. Starting at -1, the first name is
      // dropped and the second lands on code 0.
      if (code >= 0 && code <= 255) SetOwnedName(code, element.GetName());
      // Saturates instead of wrapping for a damaged array of many names.
      if (code < 0x7FFFFFFF) ++code;
    } else {
      ReportError(-1, "Wrong type in font encoding resource differences (%s)", element.KindName());
    }
  }
}

void SimpleFont::BuildUnicodeMap(PdfDict* fontDict) {
  uint32_t values[256] = {};
  bool candidate = false;
  bool hex = false;
  for (int code = 0; code < 256; ++code) {
    const char* glyphName = glyphNames_[code];
    if (!glyphName) continue;
    values[code] = static_cast<uint32_t>(GlyphUnicode(glyphName));
    // A name without a known value makes the font a candidate for the fallbacks below. A single
    // name such as "g3A" switches the whole font to hexadecimal, so "g41" then becomes 65 rather
    // than 41.
    if (values[code] == 0 && std::strcmp(glyphName, ".notdef") != 0) {
      candidate = true;
      if (LooksHexadecimal(glyphName, std::strlen(glyphName))) hex = true;
    }
  }
  if (candidate && ActiveEngineSettings) {
    if (ActiveEngineSettings->DecodeNumericGlyphNames()) {
      for (int code = 0; code < 256; ++code) {
        const char* glyphName = glyphNames_[code];
        if (!glyphName || values[code] != 0 || std::strcmp(glyphName, ".notdef") == 0) continue;
        long number = NumericGlyphCode(glyphName, hex);
        if (number >= 0 && number <= 255) values[code] = static_cast<uint32_t>(number);
      }
    } else if (ActiveEngineSettings->IdentityForUnknownGlyphs()) {
      // Reached only when numeric decoding is off. It fills every code still at 0, including those
      // with no glyph name.
      for (int code = 0; code < 256; ++code) {
        if (values[code] == 0) values[code] = static_cast<uint32_t>(code);
      }
    }
  }
  unicodeMap_ = ToUnicodeMap::FromCodeTable(values);
  // A null result keeps the map built from the glyph names.
  if (ToUnicodeMap* merged = ReadToUnicode(fontDict, 8, unicodeMap_)) unicodeMap_ = merged;
}

void SimpleFont::ApplyFontUnicodeMap() {
  if (!name || !ActiveEngineSettings) return;
  ToUnicodeMap* fontNameMap = ActiveEngineSettings->FindFontUnicodeMap(*name);
  if (!fontNameMap) return;
  uint32_t zeros[256] = {};
  ToUnicodeMap* rebuilt = ToUnicodeMap::FromCodeTable(zeros);
  for (int code = 0; code < 256; ++code) {
    uint32_t old[UnicodeSequenceEntry::kMaxValues];
    if (unicodeMap_->MapCode(code, old, UnicodeSequenceEntry::kMaxValues) == 0) continue;
    uint32_t mapped[UnicodeSequenceEntry::kMaxValues];
    // The font-specific map is keyed by Unicode value, not by character code, and only the first
    // value of a sequence is looked up.
    int count = fontNameMap->MapCode(old[0], mapped, UnicodeSequenceEntry::kMaxValues);
    if (count > 0) rebuilt->SetMapping(code, mapped, count);
  }
  fontNameMap->Release();
  // The old map is read throughout the loop, so it can be released only after it.
  unicodeMap_->Release();
  unicodeMap_ = rebuilt;
}

void SimpleFont::ReadWidths(PdfDict* fontDict, const StandardFontInfo* row) {
  for (double& width : widths_) width = 0.001 * missingWidth;
  PdfValue value;
  int firstChar = 0;
  int lastChar = 255;
  if (fontDict->ValueFor("FirstChar", &value)->IsInt()) firstChar = value.GetInt();
  if (firstChar < 0 || firstChar > 255) firstChar = 0;
  if (fontDict->ValueFor("LastChar", &value)->IsInt()) lastChar = value.GetInt();
  if (lastChar < 0 || lastChar > 255) lastChar = 255;
  // Type 3 widths are in glyph space and need the font matrix; for the other kinds they are
  // thousandths of the font size.
  const double scale = kind == FontKind::Type3 ? fontMatrix[0] : 0.001;

  if (fontDict->ValueFor("Widths", &value)->IsArray()) {
    // Fixed pitch is assumed until a width differs from that of the first code.
    flags |= FontFlags::FixedPitch;
    const int length = value.ArrayLength();
    // A short array cuts the range: FirstChar 32 with 10 entries ends at code 41. An empty one
    // puts lastChar below firstChar, so the loop does not run.
    if (length < lastChar - firstChar + 1) lastChar = firstChar + length - 1;
    PdfValue element;
    for (int code = firstChar; code <= lastChar; ++code) {
      if (value.GetArray()->ValueAt(code - firstChar, &element)->IsNumber()) {
        widths_[code] = element.GetNumber() * scale;
        if (widths_[code] != widths_[firstChar]) flags &= ~FontFlags::FixedPitch;
      }
    }
    return;
  }

  if (!row) {
    // The substitutes lie in groups of four: fixed pitch at 0, plain at 4, serif at 8. Bold adds 2
    // and italic 1, so a bold italic serif font uses 11. Fixed pitch takes precedence over serif.
    int index = (flags & FontFlags::FixedPitch) ? 0 : (flags & FontFlags::Serif) ? 8 : 4;
    if (flags & FontFlags::ForceBold) index += 2;
    if (flags & FontFlags::Italic) index += 1;
    row = kStandardSubstitutes[index];
  }
  if (!row->widths) return;  // no engine settings, so no width tables
  int width;
  // Gives code 32 the width of a space even when it has no glyph name; a named code 32 may be
  // overwritten in the loop.
  if (row->widths->Lookup("space", &width)) widths_[32] = 0.001 * width;
  for (int code = 0; code < 256; ++code) {
    if (glyphNames_[code] && row->widths->Lookup(glyphNames_[code], &width)) {
      widths_[code] = 0.001 * static_cast<uint16_t>(width);
    }
  }
}

// Each code is one byte, so it always indexes widths_ within range. With no bytes left the outputs
// are code 0, no Unicode and no advance, though the return value is still 1.
int SimpleFont::DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code,
                               uint32_t* unicode, int capacity, int* unicodeCount, double* dx,
                               double* dy, double* vx, double* vy) {
  *code = bytesLeft > 0 ? bytes[0] : 0;
  *unicodeCount = bytesLeft > 0 ? unicodeMap_->MapCode(*code, unicode, capacity) : 0;
  *dx = bytesLeft > 0 ? widths_[*code] : 0;
  *dy = *vx = *vy = 0;
  return 1;
}

uint16_t* SimpleFont::BuildTrueTypeGlyphMap(const TrueTypeParser& parser) const {
  auto* map = static_cast<uint16_t*>(document::MemAllocArray(256, sizeof(uint16_t)));
  std::memset(map, 0, 256 * sizeof(uint16_t));
  // Platform 3 encoding 1 and platform 0 are Unicode, 1/0 is Mac Roman and 3/0 is the Windows
  // symbol table. If several subtables match, the last one is kept; -1 marks an absent one.
  int unicodeTable = -1, macRomanTable = -1, symbolTable = -1;
  for (int i = 0; i < parser.GetCmapCount(); ++i) {
    int platform = parser.GetCmapPlatform(i);
    int encoding = parser.GetCmapEncoding(i);
    if ((platform == 3 && encoding == 1) || platform == 0) unicodeTable = i;
    if (platform == 1 && encoding == 0) macRomanTable = i;
    if (platform == 3 && encoding == 0) symbolTable = i;
  }
  const bool symbolic = (flags & FontFlags::Symbolic) != 0;
  auto byMacRomanCodes = [&] {
    for (int code = 0; code < 256; ++code) {
      if (!glyphNames_[code] || !ActiveEngineSettings) continue;
      int macCode = ActiveEngineSettings->LookupEncodingCode(glyphNames_[code]);
      if (macCode != 0) map[code] = static_cast<uint16_t>(GlyphOf(parser, macRomanTable, macCode));
    }
  };
  auto byDirectCodes = [&](int subtable) {
    for (int code = 0; code < 256; ++code) {
      int glyph = GlyphOf(parser, subtable, code);
      // Symbol fonts often place their glyphs in the private range from 0xF000, so code 0x41 is
      // tried again as 0xF041.
      if (glyph == 0) glyph = GlyphOf(parser, subtable, 0xF000 + code);
      map[code] = static_cast<uint16_t>(glyph);
    }
  };
  if (hasEncoding_) {
    if (macRoman_ && macRomanTable >= 0) {
      byMacRomanCodes();
    } else if (unicodeTable >= 0) {
      for (int code = 0; code < 256; ++code) {
        int value = glyphNames_[code] ? GlyphUnicode(glyphNames_[code]) : 0;
        uint32_t mapped[UnicodeSequenceEntry::kMaxValues];
        // Names without a Unicode value fall back on unicodeMap_, which may hold values from the
        // document's ToUnicode data.
        if (value == 0 && unicodeMap_->MapCode(code, mapped, 1) > 0) {
          value = static_cast<int>(mapped[0]);
        }
        if (value != 0) map[code] = static_cast<uint16_t>(GlyphOf(parser, unicodeTable, value));
      }
    } else if (!symbolic && macRomanTable >= 0) {
      byMacRomanCodes();
    } else if (symbolic && symbolTable >= 0) {
      byDirectCodes(symbolTable);
    } else if (symbolic && macRomanTable >= 0) {
      byDirectCodes(macRomanTable);
    } else {
      byDirectCodes(0);
    }
  } else {
    // Without an encoding the glyph names are not used to choose a cmap entry; the raw codes go to
    // the symbol table, else Mac Roman, else the first subtable.
    byDirectCodes(symbolTable >= 0 ? symbolTable : macRomanTable >= 0 ? macRomanTable : 0);
  }
  // Last resort for codes still at glyph 0: the parser looks the glyph up by name.
  for (int code = 0; code < 256; ++code) {
    if (map[code] == 0 && glyphNames_[code]) {
      map[code] = static_cast<uint16_t>(parser.MapNameToGlyph(glyphNames_[code]));
    }
  }
  return map;
}

PdfValue* SimpleFont::GetCharProc(int code, PdfValue* out) const {
  // The mask keeps the index inside the table, so 0x141 reads entry 0x41. A code without a name,
  // or a font without CharProcs, yields a null value in out.
  const char* glyphName = glyphNames_[code & 0xFF];
  if (glyphName && charProcs_.IsDict()) return charProcs_.GetDict()->ValueFor(glyphName, out);
  out->SetNull();
  return out;
}

PdfDict* SimpleFont::GetType3Resources() const {
  return type3Resources_.IsDict() ? type3Resources_.GetDict() : nullptr;
}

}  // namespace morvenda::content
