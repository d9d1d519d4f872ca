/*
 * Finds a Type 1 font's name and built-in encoding by scanning the header line by line for fixed
 * key strings. Making a parser reads no header; the first GetName or GetEncoding runs ParseHeader
 * once and later calls return the stored results. Positions are byte offsets handed from one line
 * helper to the next, with -1 for the end of the data. The name and an encoding array are copied
 * into memory the destructor frees, while a standard encoding points at a shared table that is
 * left alone.
 */
#include "engine/content/type1_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/content/encoding_tables.h"
#include "engine/content/font_program_tables.h"
#include "engine/document/memory.h"

namespace morvenda::content {

using document::MemAlloc;
using document::MemAllocArray;
using document::MemFree;

namespace {

constexpr int kMaxHeaderLines = 100;
// With one entry a line, 256 codes leave 44 lines for others, such as the loop that fills the
// array with /.notdef.
constexpr int kMaxEncodingLines = 300;
constexpr int kMaxLineBytes = 255;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

char* CopyText(const char* text, int length) {
  char* copy = static_cast<char*>(MemAlloc(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = 0;
  return copy;
}

}  // namespace

Type1Parser::Type1Parser(const uint8_t* image, int length, bool ownsImage)
    : FontFileParser(image, length, ownsImage) {}

Type1Parser::~Type1Parser() {
  MemFree(name_);
  if (ownedEncoding_) {
    for (int i = 0; i < 256; ++i) MemFree(ownedEncoding_[i]);
    MemFree(ownedEncoding_);
  }
}

Type1Parser* Type1Parser::MakeFromBuffer(const uint8_t* bytes, int length) {
  return new Type1Parser(bytes, length, false);
}

Type1Parser* Type1Parser::LoadFile(const char* path) {
  int length = 0;
  uint8_t* image = ReadWholeFile(path, &length);
  if (!image) return nullptr;
  return new Type1Parser(image, length, true);
}

const char* Type1Parser::GetName() {
  if (!parsed_) ParseHeader();
  return name_;
}

const char* const* Type1Parser::GetEncoding() {
  if (!parsed_) ParseHeader();
  return encoding_;
}

int64_t Type1Parser::LineEnd(int64_t position) const {
  const char* data = reinterpret_cast<const char*>(Data());
  while (position < Length() && !IsLineEnd(data[position])) ++position;
  return position;
}

// CR, LF and CR LF each end one line, and an empty line counts as a line. A line end that closes
// the data gives -1.
int64_t Type1Parser::NextLine(int64_t position) const {
  const char* data = reinterpret_cast<const char*>(Data());
  position = LineEnd(position);
  if (position < Length() && data[position] == '\r') ++position;
  if (position < Length() && data[position] == '\n') ++position;
  return position < Length() ? position : -1;
}

bool Type1Parser::LineStartsWith(int64_t position, const char* text) const {
  size_t length = std::strlen(text);
  return CheckRange(position, static_cast<int64_t>(length)) &&
         std::memcmp(Data() + position, text, length) == 0;
}

void Type1Parser::ParseHeader() {
  // Set before the scan, so that a header without the keys is not scanned again at each call.
  parsed_ = true;
  int64_t line = Length() > 0 ? 0 : -1;
  for (int count = 0; count < kMaxHeaderLines && line >= 0; ++count) {
    if (name_ && encoding_) break;
    if (!name_ && LineStartsWith(line, "/FontName")) {
      ReadFontName(line);
    } else if (!encoding_ && LineStartsWith(line, "/Encoding StandardEncoding def")) {
      encoding_ = kStandardEncoding;
    } else if (!encoding_ && LineStartsWith(line, "/Encoding 256 array")) {
      line = ReadEncodingArray(line);
      // line already stands where the scan goes on; the NextLine below would skip that line
      // unread.
      continue;
    }
    line = NextLine(line);
  }
}

void Type1Parser::ReadFontName(int64_t line) {
  const char* data = reinterpret_cast<const char*>(Data());
  int length = static_cast<int>(std::min<int64_t>(kMaxLineBytes, Length() - line));
  const char* text = data + line;
  // In "/FontName /Foo-Bold def" the slash is found at 10 and bytes 11 to 18 become the name.
  int i = 9;  // past "/FontName"
  while (i < length && text[i] != '/') ++i;
  if (i >= length) return;
  int start = ++i;
  while (i < length && !IsBlank(text[i]) && !IsLineEnd(text[i])) ++i;
  name_ = CopyText(text + start, i - start);
}

int64_t Type1Parser::ReadEncodingArray(int64_t line) {
  ownedEncoding_ = static_cast<char**>(MemAllocArray(256, sizeof(char*)));
  // Codes without an entry must read as null, and both ReadEncodingEntries and the destructor pass
  // these pointers to MemFree.
  std::fill(ownedEncoding_, ownedEncoding_ + 256, nullptr);
  encoding_ = ownedEncoding_;
  const char* data = reinterpret_cast<const char*>(Data());
  line = NextLine(line);
  for (int count = 0; count < kMaxEncodingLines && line >= 0; ++count) {
    int64_t next = NextLine(line);
    if (next < 0) return -1;  // the data's last line is never an entry
    const char* text = data + line;
    int length = static_cast<int>(LineEnd(line) - line);
    int start = 0;
    while (start < length && IsBlank(text[start])) ++start;
    text += start;
    length -= start;
    if (length >= 3 && std::memcmp(text, "dup", 3) == 0) {
      ReadEncodingEntries(text, length);
    } else {
      // The array ends at a line whose second word is exactly "def", as in "readonly def". In "0 1
      // 255 {1 index exch /.notdef put} for" the second word is "1", so reading goes on.
      int i = 0;
      while (i < length && !IsBlank(text[i])) ++i;
      while (i < length && IsBlank(text[i])) ++i;
      int second = i;
      while (i < length && !IsBlank(text[i])) ++i;
      if (i - second == 3 && std::memcmp(text + second, "def", 3) == 0) return next;
    }
    line = next;
  }
  return line;
}

// Some producers write several "dup code /name put" entries on one line, so
// every entry of the line is read.
void Type1Parser::ReadEncodingEntries(const char* text, int length) {
  int i = 0;
  while (i + 3 <= length) {
    if (std::memcmp(text + i, "dup", 3) != 0 || (i > 0 && !IsBlank(text[i - 1]))) {
      ++i;
      continue;
    }
    i += 3;
    while (i < length && IsBlank(text[i])) ++i;
    int code = 0;
    int digits = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      // The cap keeps a long digit run from overflowing and stays above 255, so such a code is
      // still rejected below.
      code = std::min(code * 10 + (text[i] - '0'), 1000);
    }
    if (digits == 0) continue;
    // Octal codes are written with the radix 8: "dup 8#102 /B put" gives 64 + 2 = 66. Another
    // radix, as in "16#41", fails the slash test below and the entry is skipped.
    if (code == 8 && i < length && text[i] == '#') {
      code = 0;
      digits = 0;
      for (++i; i < length && text[i] >= '0' && text[i] <= '7'; ++i, ++digits) {
        code = std::min(code * 8 + (text[i] - '0'), 1000);
      }
      if (digits == 0) continue;
    }
    if (code >= 256) continue;
    while (i < length && IsBlank(text[i])) ++i;
    if (i >= length || text[i] != '/') continue;
    int start = ++i;
    while (i < length && !IsBlank(text[i])) ++i;
    if (i == start) continue;
    // A code given twice keeps its last name, so the earlier copy is freed first.
    MemFree(ownedEncoding_[code]);
    ownedEncoding_[code] = CopyText(text + start, i - start);
  }
}

}  // namespace morvenda::content
