/*
 * Reads a Compact Font Format program into dictionaries, glyph index, charset and encoding. Parse
 * drives the work in file order first, header and four consecutive INDEX structures, and then
 * follows the offsets that the Top DICT supplies. Dictionary bytes pass through ReadDictEntry,
 * which fills a shared operand stack, and ReadDict, which calls a handler at each operator and
 * then empties the stack. The read helpers record failure in the shared ok_ flag, so callers test
 * it after a group of reads. The factories return a parser only when Parse has succeeded.
 */
#include "engine/content/cff_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/content/encoding_tables.h"
#include "engine/content/font_program_tables.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"

namespace morvenda::content {

using document::ByteString;
using document::MemAlloc;
using document::MemAllocArray;
using document::MemDupString;
using document::MemFree;

namespace {

// String numbers 0 to 390 name the built-in strings; number 391 is item 0 of the font's own String
// INDEX.
constexpr int kStandardStringCount = 391;
constexpr int kMaxRealChars = 63;

// A file number can be anything; converting an out-of-range double to an
// integer is undefined, so it is clamped first.
int64_t ClampToInt64(double value, double low, double high) {
  // NaN compares false with both bounds, so clamp would let it through to the undefined
  // conversion.
  if (std::isnan(value)) return 0;
  return static_cast<int64_t>(std::clamp(value, low, high));
}

}  // namespace

CffParser::CffParser(const uint8_t* image, int length, bool ownsImage)
    : FontFileParser(image, length, ownsImage) {}

// charset_ and encoding_ may point at static tables, so memory is released only through the owned
// pointers. The 256 encoding slots are separate strings, or null for codes without a name.
CffParser::~CffParser() {
  delete name_;
  if (ownedEncoding_) {
    for (int i = 0; i < 256; ++i) MemFree(ownedEncoding_[i]);
    MemFree(ownedEncoding_);
  }
  delete[] fontDicts_;
  MemFree(fdSelect_);
  MemFree(ownedCharset_);
}

// Returns null when any part that Parse needs cannot be read; otherwise the caller has to delete
// the parser. The false passed on marks the bytes as not owned by it, unlike the image that
// LoadFile reads.
CffParser* CffParser::MakeFromBuffer(const uint8_t* bytes, int length) {
  auto* parser = new CffParser(bytes, length, false);
  if (!parser->Parse()) {
    delete parser;
    return nullptr;
  }
  return parser;
}

CffParser* CffParser::LoadFile(const char* path) {
  int length = 0;
  uint8_t* image = ReadWholeFile(path, &length);
  if (!image) return nullptr;
  auto* parser = new CffParser(image, length, true);
  if (!parser->Parse()) {
    delete parser;
    return nullptr;
  }
  return parser;
}

// A predefined charset can be shorter than the font: glyph 300 with the 229-entry table gets 0,
// the number of .notdef, instead of reading past the end.
int CffParser::CharsetEntry(int glyph) const {
  if (glyph < 0 || glyph >= charsetSize_) return 0;
  return charset_[glyph];
}

// Inverts the charset of a CID-keyed font. Glyphs 0, 1, 2 with CIDs 0, 5, 3 give six entries: 0 0
// 0 2 0 1. CIDs without a glyph stay 0. The caller releases the array with MemFree; other fonts
// give null and a length of 0.
uint16_t* CffParser::GetCidToGidMap(int* length) const {
  *length = 0;
  if (!IsCidKeyed()) return nullptr;
  int maxCid = 0;
  for (int glyph = 0; glyph < charStrings_.count; ++glyph) {
    maxCid = std::max(maxCid, CharsetEntry(glyph));
  }
  auto* map = static_cast<uint16_t*>(MemAllocArray(maxCid + 1, sizeof(uint16_t)));
  std::memset(map, 0, sizeof(uint16_t) * (maxCid + 1));
  for (int glyph = 0; glyph < charStrings_.count; ++glyph) {
    map[CharsetEntry(glyph)] = static_cast<uint16_t>(glyph);
  }
  *length = maxCid + 1;
  return map;
}

bool CffParser::Parse() {
  // Some producers put one stray byte before the header.
  if (ReadByte(0, &ok_) != 1 && ok_) SkipLeadingBytes(1);
  int headerSize = ReadByte(2, &ok_);
  if (!ok_) return false;
  // The file stores no positions for these four structures: each begins where the one before it
  // ends, so they have to be read in this order.
  if (!ReadIndex(headerSize, &nameIndex_) || !ReadIndex(nameIndex_.end, &topDictIndex_) ||
      !ReadIndex(topDictIndex_.end, &stringIndex_) ||
      !ReadIndex(stringIndex_.end, &globalSubrIndex_)) {
    return false;
  }
  // Charstrings store subroutine numbers minus this bias, which depends on the count. With 500
  // subroutines the bias is 107, so an operand of -107 calls subroutine 0.
  globalSubrBias_ =
      globalSubrIndex_.count < 1240 ? 107 : (globalSubrIndex_.count < 33900 ? 1131 : 32768);

  int64_t start = 0, length = 0;
  if (!GetIndexItem(nameIndex_, 0, &start, &length)) return false;
  name_ = new ByteString(reinterpret_cast<const char*>(Data() + start), static_cast<int>(length));

  // The Top DICT has to come before the steps below, since it supplies the offsets they read from.
  ReadTopDict();
  if (!ok_) return false;

  if (IsCidKeyed()) {
    if (topDict_.fdArrayOffset != 0) {
      CffIndex fdArray;
      if (!ReadIndex(topDict_.fdArrayOffset, &fdArray)) return false;
      // At least one dictionary exists even for an empty FDArray, so index 0, the fallback of
      // ReadFdSelect, can be used.
      fontDictCount_ = std::clamp(fdArray.count, 1, kMaxFontDicts);
      fontDicts_ = new CffPrivateDict[fontDictCount_];
      for (int i = 0; i < fdArray.count && i < kMaxFontDicts; ++i) {
        if (!GetIndexItem(fdArray, i, &start, &length)) return false;
        ReadFontDict(start, length, &fontDicts_[i]);
        if (!ok_) return false;
      }
    } else {
      fontDictCount_ = 1;
      fontDicts_ = new CffPrivateDict[1];
    }
  } else {
    fontDictCount_ = 1;
    fontDicts_ = new CffPrivateDict[1];
    ReadPrivateDict(topDict_.privateOffset, topDict_.privateSize, &fontDicts_[0]);
    if (!ok_) return false;
  }

  // The count of this INDEX is the number of glyphs, which FDSelect, charset and encoding need for
  // their bounds. A font without it cannot be used, so Parse fails.
  if (topDict_.charStringsOffset <= 0 || !ReadIndex(topDict_.charStringsOffset, &charStrings_)) {
    ok_ = false;
    return false;
  }
  if (IsCidKeyed()) {
    ReadFdSelect();
    if (!ok_) return false;
  }
  if (!ReadCharset()) return false;
  // The encoding comes after the charset, because SetEncodingName finds a glyph's name through
  // CharsetEntry.
  if (!IsCidKeyed() && firstOperator_ != kOperatorSyntheticBase) ReadEncoding();
  return ok_;
}

bool CffParser::ReadIndex(int64_t offset, CffIndex* index) {
  *index = CffIndex();
  index->start = offset;
  index->count = ReadUInt16(offset, &ok_);
  if (!ok_) return false;
  // An empty INDEX consists of the two count bytes alone, without an offset size or offsets.
  if (index->count == 0) {
    index->base = index->end = offset + 2;
    return true;
  }
  index->offsetSize = ReadByte(offset + 2, &ok_);
  if (!ok_ || index->offsetSize < 1 || index->offsetSize > 4) {
    ok_ = false;
    return false;
  }
  // Offsets count from 1, so base is the byte before the data. For an INDEX at 4 with one item and
  // one-byte offsets, base is 4 + 2 + 2 * 1 = 8: the offsets lie at 7 and 8, and the data starts
  // at 9.
  index->base = offset + 2 + static_cast<int64_t>(index->count + 1) * index->offsetSize;
  if (!CheckRange(index->base, 1)) {
    ok_ = false;
    return false;
  }
  // The last of the count + 1 offsets marks the end of the data. In the example above it is read
  // at 8 - 1 + 1 = 8, and a value of 6 means five bytes of data and an end of 14.
  uint32_t last = ReadUIntN(index->base - index->offsetSize + 1, index->offsetSize, &ok_);
  index->end = index->base + last;
  if (!ok_ || index->end > Length()) {
    ok_ = false;
    return false;
  }
  return true;
}

// An item reaches from its own offset to the next one, so equal offsets give an empty item, which
// is accepted. Decreasing offsets or an end beyond the INDEX clear ok_, and start and length are
// then left unset.
bool CffParser::GetIndexItem(const CffIndex& index, int i, int64_t* start, int64_t* length) {
  if (i < 0 || i >= index.count) {
    ok_ = false;
    return false;
  }
  int64_t offsets = index.start + 3;
  int64_t from =
      ReadUIntN(offsets + static_cast<int64_t>(i) * index.offsetSize, index.offsetSize, &ok_);
  int64_t to =
      ReadUIntN(offsets + static_cast<int64_t>(i + 1) * index.offsetSize, index.offsetSize, &ok_);
  if (!ok_ || to < 1 || to < from || index.base + to > index.end) {
    ok_ = false;
    return false;
  }
  *start = index.base + from;
  *length = to - from;
  return true;
}

// Consumes one number or one operator and returns the position after it. A number goes on the
// stack and leaves op at -1; an operator comes back in op. After a failed read the caller must
// test ok_, since the returned position may not have moved.
int64_t CffParser::ReadDictEntry(int64_t position, bool charstringMode, int* op) {
  *op = -1;
  int b = ReadByte(position, &ok_);
  if (!ok_) return position;
  bool isReal = false;
  double value = 0;
  int64_t next = position + 1;
  if (b == 28) {
    value = ReadInt16(position + 1, &ok_);
    next = position + 3;
  } else if (b == 29 && !charstringMode) {
    value = static_cast<int32_t>(ReadUInt32(position + 1, &ok_));
    next = position + 5;
  } else if (b == 30 && !charstringMode) {
    char text[kMaxRealChars + 1];
    int used = 0;
    bool done = false;
    // Each byte carries two characters of a decimal number until a nibble of F: the bytes 3A 5F
    // spell 3.5. Characters beyond kMaxRealChars are dropped, but reading goes on so that next
    // still lands after the number.
    while (!done && ok_) {
      int pair = ReadByte(next++, &ok_);
      for (int nibble : {pair >> 4, pair & 0x0F}) {
        if (nibble == 0x0F) {
          done = true;
          break;
        }
        const char* piece = "";
        char digit[2] = {0, 0};
        if (nibble <= 9) {
          digit[0] = static_cast<char>('0' + nibble);
          piece = digit;
        } else if (nibble == 0x0A) {
          piece = ".";
        } else if (nibble == 0x0B) {
          piece = "E";
        } else if (nibble == 0x0C) {
          piece = "E-";
        } else if (nibble == 0x0E) {
          piece = "-";
        }
        for (const char* c = piece; *c && used < kMaxRealChars; ++c) text[used++] = *c;
      }
    }
    if (!ok_) return position;
    // from_chars leaves its target untouched when it cannot convert, so the 0 set here is what a
    // malformed number yields.
    value = 0;
    std::from_chars(text, text + used, value);
    isReal = true;
  } else if (b >= 32 && b <= 246) {
    // One byte covers -107 to 107. The two-byte forms below continue outwards: 247 with 0 gives
    // 108, and 250 with 255 gives 3 * 256 + 255 + 108 = 1131; 251 to 254 mirror this for negative
    // values.
    value = b - 139;
  } else if (b >= 247 && b <= 250) {
    value = (b - 247) * 256 + ReadByte(position + 1, &ok_) + 108;
    next = position + 2;
  } else if (b >= 251 && b <= 254) {
    value = -(b - 251) * 256 - ReadByte(position + 1, &ok_) - 108;
    next = position + 2;
  } else if (b == 255 && charstringMode) {
    // A 16.16 fixed-point number: 0x00018000 is 98304, and 98304 / 65536 = 1.5.
    value = static_cast<int32_t>(ReadUInt32(position + 1, &ok_)) / 65536.0;
    isReal = true;
    next = position + 5;
  } else if (b == 12) {
    *op = 0x0C00 + ReadByte(position + 1, &ok_);
    return position + 2;
  } else {
    *op = b;
    return next;
  }
  // Operands beyond kMaxStack are dropped without an error, and reading continues at next.
  if (ok_ && stackCount_ < kMaxStack) stack_[stackCount_++] = {true, isReal, value};
  return next;
}

// Operands precede their operator, so the stack is complete when handle runs and is emptied right
// after; a handler must take its values before it returns. A handler that returns false ends the
// dictionary early.
template <typename Handler>
void CffParser::ReadDict(int64_t start, int64_t end, Handler handle) {
  stackCount_ = 0;
  int64_t position = start;
  while (position < end && ok_) {
    int op = -1;
    position = ReadDictEntry(position, false, &op);
    if (!ok_ || op < 0) continue;
    // Set only once per parser. The Top DICT is read before the other dictionaries, so its first
    // operator is the one Parse later compares with kOperatorSyntheticBase.
    if (firstOperator_ < 0) firstOperator_ = op;
    bool goOn = handle(op);
    stackCount_ = 0;
    if (!goOn) break;
  }
}

int CffParser::IntOperand(int i) const {
  return static_cast<int>(
      ClampToInt64(Operand(i), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int64_t CffParser::OffsetOperand(int i) const {
  // Limited to 32-bit values but returned in 64 bits, so adding a base to the result, as for the
  // local subroutines, cannot overflow.
  return ClampToInt64(Operand(i), -2147483648.0, 2147483647.0);
}

void CffParser::ReadTopDict() {
  int64_t start = 0, length = 0;
  if (!GetIndexItem(topDictIndex_, 0, &start, &length)) return;
  ReadDict(start, start + length, [this](int op) {
    StoreTopDictOperator(op);
    return true;
  });
}

// Two-byte operators arrive as 0x0C00 plus their second byte. An operator without operands is
// ignored, so its field keeps the default. Name fields such as fullName hold string numbers, not
// text.
void CffParser::StoreTopDictOperator(int op) {
  CffTopDict& d = topDict_;
  if (stackCount_ < 1) return;
  switch (op) {
    case 0:
      d.version = IntOperand(0);
      break;
    case 1:
      d.notice = IntOperand(0);
      break;
    case 0x0C00:
      d.copyright = IntOperand(0);
      break;
    case 2:
      d.fullName = IntOperand(0);
      break;
    case 3:
      d.familyName = IntOperand(0);
      break;
    case 4:
      d.weight = IntOperand(0);
      break;
    case 0x0C01:
      d.isFixedPitch = IntOperand(0);
      break;
    case 0x0C02:
      d.italicAngle = Operand(0);
      break;
    case 0x0C03:
      d.underlinePosition = Operand(0);
      break;
    case 0x0C04:
      d.underlineThickness = Operand(0);
      break;
    case 0x0C05:
      d.paintType = IntOperand(0);
      break;
    case 0x0C06:
      d.charstringType = IntOperand(0);
      break;
    case 0x0C07:
      for (int i = 0; i < 6; ++i) d.fontMatrix[i] = Operand(i);
      d.hasFontMatrix = true;
      break;
    case 13:
      d.uniqueId = IntOperand(0);
      break;
    case 5:
      for (int i = 0; i < 4; ++i) d.fontBBox[i] = Operand(i);
      break;
    case 0x0C08:
      d.strokeWidth = Operand(0);
      break;
    case 15:
      d.charsetOffset = OffsetOperand(0);
      break;
    case 16:
      d.encodingOffset = OffsetOperand(0);
      break;
    case 17:
      d.charStringsOffset = OffsetOperand(0);
      break;
    case 18:
      // The size is stored before the offset, here as in a Font DICT.
      d.privateSize = OffsetOperand(0);
      d.privateOffset = OffsetOperand(1);
      break;
    case 0x0C1E:
      d.registry = IntOperand(0);
      d.ordering = IntOperand(1);
      d.supplement = IntOperand(2);
      break;
    case 0x0C24:
      d.fdArrayOffset = OffsetOperand(0);
      break;
    case 0x0C25:
      d.fdSelectOffset = OffsetOperand(0);
      break;
    default:
      break;
  }
}

void CffParser::ReadFontDict(int64_t start, int64_t length, CffPrivateDict* dict) {
  // The matrix is collected in a local array because ReadPrivateDict resets the whole target; it
  // is copied in after that call.
  double matrix[6] = {};
  bool hasMatrix = false;
  int64_t privateSize = 0, privateOffset = 0;
  ReadDict(start, start + length, [&](int op) {
    if (op == 0x0C07) {
      for (int i = 0; i < 6; ++i) matrix[i] = Operand(i);
      hasMatrix = true;
      return true;
    }
    if (op != 18) return true;
    if (stackCount_ < 2) {
      ok_ = false;
    } else {
      privateSize = OffsetOperand(0);
      privateOffset = OffsetOperand(1);
    }
    return false;
  });
  if (!ok_) return;
  *dict = CffPrivateDict();
  ReadPrivateDict(privateOffset, privateSize, dict);
  if (hasMatrix) {
    std::copy(matrix, matrix + 6, dict->fontMatrix);
    dict->hasFontMatrix = true;
  }
}

void CffParser::ReadPrivateDict(int64_t offset, int64_t size, CffPrivateDict* dict) {
  *dict = CffPrivateDict();
  // A missing Private DICT is no error; the dictionary keeps its default values.
  if (offset == 0 || size == 0) return;
  if (!CheckRange(offset, size)) {
    ok_ = false;
    return;
  }
  ReadDict(offset, offset + size, [&](int op) {
    StorePrivateOperator(op, offset, dict);
    return true;
  });
}

// The file stores each value as the difference from the one before: -15 15 650 12 becomes -15 0
// 650 662. Operands beyond capacity are ignored, which protects the fixed arrays, and the running
// sum is held within the range of int.
int CffParser::GetDeltaInts(int* out, int capacity) const {
  int64_t sum = 0;
  int count = std::min(stackCount_, capacity);
  for (int i = 0; i < count; ++i) {
    sum = std::clamp<int64_t>(sum + IntOperand(i), std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max());
    out[i] = static_cast<int>(sum);
  }
  return count;
}

int CffParser::GetDeltaReals(double* out, int capacity) const {
  double sum = 0;
  int count = std::min(stackCount_, capacity);
  for (int i = 0; i < count; ++i) {
    sum += Operand(i);
    out[i] = sum;
  }
  return count;
}

void CffParser::StorePrivateOperator(int op, int64_t privateOffset, CffPrivateDict* d) {
  // The array operators come before the operand check below, because an empty array is meaningful:
  // it sets the count to 0.
  switch (op) {
    case 6:
      d->blueValueCount = GetDeltaInts(d->blueValues, 14);
      return;
    case 7:
      d->otherBlueCount = GetDeltaInts(d->otherBlues, 10);
      return;
    case 8:
      d->familyBlueCount = GetDeltaInts(d->familyBlues, 14);
      return;
    case 9:
      d->familyOtherBlueCount = GetDeltaInts(d->familyOtherBlues, 10);
      return;
    case 0x0C0C:
      d->stemSnapHCount = GetDeltaReals(d->stemSnapH, 12);
      return;
    case 0x0C0D:
      d->stemSnapVCount = GetDeltaReals(d->stemSnapV, 12);
      return;
    default:
      break;
  }
  if (stackCount_ < 1) return;
  switch (op) {
    case 10:
      d->stdHW = Operand(0);
      d->hasStdHW = true;
      break;
    case 11:
      d->stdVW = Operand(0);
      d->hasStdVW = true;
      break;
    case 19:
      // The operand counts from the start of the Private DICT: 50 in a dictionary at 1000 means
      // position 1050.
      d->subrsOffset = privateOffset + OffsetOperand(0);
      break;
    case 20:
      d->defaultWidthX = Operand(0);
      d->defaultWidthXIsReal = stack_[0].isReal;
      break;
    case 21:
      d->nominalWidthX = Operand(0);
      d->nominalWidthXIsReal = stack_[0].isReal;
      break;
    case 0x0C09:
      d->blueScale = Operand(0);
      break;
    case 0x0C0A:
      d->blueShift = IntOperand(0);
      break;
    case 0x0C0B:
      d->blueFuzz = IntOperand(0);
      break;
    case 0x0C0E:
      d->forceBold = Operand(0) != 0;
      d->hasForceBold = true;
      break;
    case 0x0C0F:
      d->forceBoldThreshold = Operand(0);
      break;
    case 0x0C11:
      d->languageGroup = IntOperand(0);
      break;
    case 0x0C12:
      d->expansionFactor = Operand(0);
      break;
    case 0x0C13:
      d->initialRandomSeed = IntOperand(0);
      break;
    default:
      break;
  }
}

void CffParser::ReadFdSelect() {
  int glyphCount = charStrings_.count;
  if (glyphCount == 0) return;
  fdSelect_ = static_cast<uint8_t*>(MemAlloc(glyphCount));
  // Zeros assign the first Font DICT to glyphs that no entry covers, and to all of them when the
  // offset is 0.
  std::memset(fdSelect_, 0, glyphCount);
  int64_t offset = topDict_.fdSelectOffset;
  if (offset == 0) return;
  int format = ReadByte(offset, &ok_);
  if (!ok_) return;
  if (format == 0) {
    if (!CheckRange(offset + 1, glyphCount)) {
      ok_ = false;
      return;
    }
    std::memcpy(fdSelect_, Data() + offset + 1, glyphCount);
  } else if (format == 3) {
    int rangeCount = ReadUInt16(offset + 1, &ok_);
    // Each range ends where the next begins, so only the first start is read up front. With 0,
    // then dictionary 1 up to 5 and dictionary 0 up to 8, glyphs 0 to 4 use dictionary 1 and
    // glyphs 5 to 7 use dictionary 0.
    int first = ReadUInt16(offset + 3, &ok_);
    int64_t position = offset + 5;
    for (int r = 0; r < rangeCount && ok_; ++r, position += 3) {
      int fd = ReadByte(position, &ok_);
      int next = ReadUInt16(position + 1, &ok_);
      // Starts that go backwards or pass the glyph count would make the memset below write outside
      // the table.
      if (!ok_ || next < first || next > glyphCount) {
        ok_ = false;
        return;
      }
      std::memset(fdSelect_ + first, fd, next - first);
      first = next;
    }
  }
  // A dictionary index past the FDArray would pick a dictionary that is not there.
  for (int glyph = 0; glyph < glyphCount; ++glyph) {
    if (fdSelect_[glyph] >= fontDictCount_) fdSelect_[glyph] = 0;
  }
}

bool CffParser::ReadCharset() {
  int glyphCount = charStrings_.count;
  int64_t offset = topDict_.charsetOffset;
  // Offsets 0, 1 and 2 are not positions but select a predefined table, which is static and must
  // not be freed.
  if (offset == 0) {
    charset_ = kCffIsoAdobeCharset;
    charsetSize_ = 229;
    return true;
  }
  if (offset == 1) {
    charset_ = kCffExpertCharset;
    charsetSize_ = 166;
    return true;
  }
  if (offset == 2) {
    charset_ = kCffExpertSubsetCharset;
    charsetSize_ = 87;
    return true;
  }
  if (glyphCount == 0) return true;
  ownedCharset_ = static_cast<uint16_t*>(MemAllocArray(glyphCount, sizeof(uint16_t)));
  std::memset(ownedCharset_, 0, sizeof(uint16_t) * glyphCount);
  int format = ReadByte(offset, &ok_);
  // Glyph 0 is .notdef and has no entry in the file, so filling starts at 1 and the zero from
  // memset stands for it.
  int glyph = 1;
  if (format == 0) {
    for (; glyph < glyphCount && ok_; ++glyph) {
      ownedCharset_[glyph] = static_cast<uint16_t>(ReadUInt16(offset + 1 + 2 * (glyph - 1), &ok_));
    }
  } else if (format == 1 || format == 2) {
    int64_t position = offset + 1;
    int countBytes = format == 1 ? 1 : 2;
    while (glyph < glyphCount && ok_) {
      int first = ReadUInt16(position, &ok_);
      int left = static_cast<int>(ReadUIntN(position + 2, countBytes, &ok_));
      position += 2 + countBytes;
      // left counts the glyphs after the first, hence <=: first 34 with left 2 gives 34, 35, 36 to
      // three glyphs. No range count is stored, so the glyph count ends the loops.
      for (int k = 0; k <= left && glyph < glyphCount && ok_; ++k) {
        ownedCharset_[glyph++] = static_cast<uint16_t>(first + k);
      }
    }
  }
  if (!ok_) {
    MemFree(ownedCharset_);
    // The destructor frees this pointer too, so it must not keep the released address.
    ownedCharset_ = nullptr;
    return false;
  }
  charset_ = ownedCharset_;
  charsetSize_ = glyphCount;
  return true;
}

// The result is a fresh allocation in each case, failure included, so the caller can release it
// with MemFree. An unknown number also clears ok_. Strings from the font are cut to 255 bytes and
// terminated here, as the file stores no terminator.
char* CffParser::GetString(int sid) {
  if (sid >= 0 && sid < kStandardStringCount) return MemDupString(kCffStandardStrings[sid]);
  int64_t start = 0, length = 0;
  if (sid < 0 || !GetIndexItem(stringIndex_, sid - kStandardStringCount, &start, &length)) {
    ok_ = false;
    return MemDupString("");
  }
  length = std::min<int64_t>(length, 255);
  char* text = static_cast<char*>(MemAlloc(static_cast<int>(length) + 1));
  std::memcpy(text, Data() + start, length);
  text[length] = 0;
  return text;
}

void CffParser::SetEncodingName(int code, int glyph) {
  char* name = GetString(CharsetEntry(glyph));
  // A code that occurs twice keeps the later name; the earlier one is released first.
  MemFree(ownedEncoding_[code]);
  ownedEncoding_[code] = name;
}

void CffParser::ReadEncoding() {
  int64_t offset = topDict_.encodingOffset;
  if (offset == 0) {
    encoding_ = kStandardEncoding;
    return;
  }
  if (offset == 1) {
    encoding_ = kCffExpertEncoding;
    return;
  }
  ownedEncoding_ = static_cast<char**>(MemAllocArray(256, sizeof(char*)));
  // The slots must be null before the first name is stored, since SetEncodingName and the
  // destructor free whatever they hold.
  std::fill(ownedEncoding_, ownedEncoding_ + 256, nullptr);
  encoding_ = ownedEncoding_;
  int glyphCount = charStrings_.count;
  int formatByte = ReadByte(offset, &ok_);
  if (!ok_) return;
  // The low seven bits give the format; the high bit tells whether supplements follow the main
  // table.
  int format = formatByte & 0x7F;
  int64_t supplements = -1;
  if (format == 0) {
    int codeCount = ReadByte(offset + 1, &ok_);
    for (int glyph = 1; glyph <= codeCount && glyph < glyphCount && ok_; ++glyph) {
      int code = ReadByte(offset + 1 + glyph, &ok_);
      if (ok_) SetEncodingName(code, glyph);
    }
    supplements = offset + 2 + codeCount;
  } else if (format == 1) {
    int rangeCount = ReadByte(offset + 1, &ok_);
    int glyph = 1;
    for (int r = 0; r < rangeCount && ok_; ++r) {
      int first = ReadByte(offset + 2 + 2 * r, &ok_);
      int left = ReadByte(offset + 3 + 2 * r, &ok_);
      // glyph advances even when the code falls outside the 256 slots, so later codes stay matched
      // to their glyphs.
      for (int k = 0; k <= left && ok_; ++k, ++glyph) {
        if (first + k < 256 && glyph < glyphCount) SetEncodingName(first + k, glyph);
      }
    }
    supplements = offset + 2 + 2 * static_cast<int64_t>(rangeCount);
  }
  // Supplements give further codes to glyphs, each record being one code byte and a two-byte
  // string number. They start right after the main table: with format 0 and three codes, at offset
  // + 5.
  if ((formatByte & 0x80) && supplements >= 0 && ok_) {
    int count = ReadByte(supplements, &ok_);
    for (int i = 0; i < count && ok_; ++i) {
      int code = ReadByte(supplements + 1 + 3 * i, &ok_);
      int sid = ReadUInt16(supplements + 2 + 3 * i, &ok_);
      if (!ok_) break;
      // The record names its string directly, so the charset is not consulted, and a name already
      // stored for the code is replaced.
      char* name = GetString(sid);
      MemFree(ownedEncoding_[code]);
      ownedEncoding_[code] = name;
    }
  }
}

}  // namespace morvenda::content
