// Reader of compact font programs (bare CFF, Type1C, CIDFontType0C and the
// 'CFF ' table of OpenType fonts): the font name, the encoding as glyph names
// and the CID-to-glyph map. Glyph programs are left to the font engine.
#pragma once

#include <cstdint>

#include "engine/content/font_file_parser.h"

namespace morvenda::document {
class ByteString;
}

namespace morvenda::content {

// One INDEX structure of the program.
struct CffIndex {
  int64_t start = 0;
  int count = 0;
  int offsetSize = 0;
  int64_t base = 0;  // the byte before the first object; stored offsets count from it
  int64_t end = 0;   // the byte after the INDEX
};

// The fields of one private dictionary, with their defaults.
struct CffPrivateDict {
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int blueValues[14] = {};
  int blueValueCount = 0;
  int otherBlues[10] = {};
  int otherBlueCount = 0;
  int familyBlues[14] = {};
  int familyBlueCount = 0;
  int familyOtherBlues[10] = {};
  int familyOtherBlueCount = 0;
  double blueScale = 0.039625;
  int blueShift = 7;
  int blueFuzz = 1;
  double stdHW = 0;
  bool hasStdHW = false;
  double stdVW = 0;
  bool hasStdVW = false;
  double stemSnapH[12] = {};
  int stemSnapHCount = 0;
  double stemSnapV[12] = {};
  int stemSnapVCount = 0;
  bool forceBold = false;
  bool hasForceBold = false;
  double forceBoldThreshold = 0;  // operator 12 15
  int languageGroup = 0;
  double expansionFactor = 0.06;
  int initialRandomSeed = 0;
  int64_t subrsOffset = 0;  // absolute; 0 when none
  double defaultWidthX = 0;
  bool defaultWidthXIsReal = false;
  double nominalWidthX = 0;
  bool nominalWidthXIsReal = false;
};

// The top dictionary's fields, with their defaults.
struct CffTopDict {
  int version = 0, notice = 0, copyright = 0, fullName = 0, familyName = 0, weight = 0;
  int isFixedPitch = 0;
  double italicAngle = 0;
  double underlinePosition = -100;
  double underlineThickness = 50;
  int paintType = 0;
  int charstringType = 2;
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  bool hasFontMatrix = false;
  int uniqueId = 0;
  double fontBBox[4] = {};
  double strokeWidth = 0;
  int64_t charsetOffset = 0;
  int64_t encodingOffset = 0;
  int64_t charStringsOffset = 0;
  int64_t privateSize = 0;
  int64_t privateOffset = 0;
  int registry = 0, ordering = 0, supplement = 0;
  int64_t fdArrayOffset = 0;
  int64_t fdSelectOffset = 0;
};

class CffParser : public FontFileParser {
 public:
  ~CffParser() override;

  // Over bytes the caller keeps alive; null when the program does not parse.
  static CffParser* MakeFromBuffer(const uint8_t* bytes, int length);
  // Over the whole file, owned; null when unreadable or unparsable.
  static CffParser* LoadFile(const char* path);

  // The font name, or null.
  const document::ByteString* GetName() const { return name_; }
  // 256 glyph names (null where a code has none); null for CID-keyed and
  // synthetic fonts.
  const char* const* GetEncoding() const { return encoding_; }
  // CID-keyed fonts only: a new MemAlloc array of max CID + 1 glyph indices
  // (0 where no glyph has the CID); the caller frees it. Null and 0 otherwise.
  uint16_t* GetCidToGidMap(int* length) const;

  bool IsCidKeyed() const { return firstOperator_ == kOperatorRos; }
  int GlyphCount() const { return charStrings_.count; }
  const CffTopDict& TopDict() const { return topDict_; }
  int FontDictCount() const { return fontDictCount_; }
  const CffPrivateDict& FontDict(int index) const { return fontDicts_[index]; }
  // Font dictionary of a glyph (0 <= glyph < GlyphCount()); always below FontDictCount().
  int FontDictOfGlyph(int glyph) const { return fdSelect_ ? fdSelect_[glyph] : 0; }
  // String identifier (or CID) of a glyph; 0 past the charset.
  int CharsetEntry(int glyph) const;
  int GlobalSubrBias() const { return globalSubrBias_; }

  static constexpr int kOperatorRos = 0x0C1E;
  static constexpr int kOperatorSyntheticBase = 0x0C14;

 private:
  struct StackEntry {
    bool isOperand;
    bool isReal;
    double value;  // the number, or the operator code
  };
  static constexpr int kMaxStack = 49;
  // Font dictionary indices are one byte, so no further dictionary can be chosen.
  static constexpr int kMaxFontDicts = 256;

  CffParser(const uint8_t* image, int length, bool ownsImage);
  bool Parse();
  bool ReadIndex(int64_t offset, CffIndex* index);
  // Start and length of item i; false (ok cleared) when it does not fit.
  bool GetIndexItem(const CffIndex& index, int i, int64_t* start, int64_t* length);
  // Reads one operand (pushed) or operator (stored in *op, else -1) and gives
  // the position after it; a read outside the data clears ok.
  int64_t ReadDictEntry(int64_t position, bool charstringMode, int* op);
  // Runs the entries of [start, end) through handle(op) at every operator,
  // which returns false to stop early; the stack is cleared after each.
  template <typename Handler>
  void ReadDict(int64_t start, int64_t end, Handler handle);
  void ReadTopDict();
  void ReadFontDict(int64_t start, int64_t length, CffPrivateDict* dict);
  void ReadPrivateDict(int64_t offset, int64_t size, CffPrivateDict* dict);
  void StoreTopDictOperator(int op);
  void StorePrivateOperator(int op, int64_t privateOffset, CffPrivateDict* dict);
  void ReadFdSelect();
  bool ReadCharset();
  void ReadEncoding();
  void SetEncodingName(int code, int glyph);
  // A new MemAlloc copy of the string of sid, at most 255 bytes.
  char* GetString(int sid);

  // Operand helpers over the stack entries before the current operator.
  double Operand(int i) const { return i < stackCount_ ? stack_[i].value : 0; }
  int IntOperand(int i) const;
  int64_t OffsetOperand(int i) const;
  int GetDeltaInts(int* out, int capacity) const;
  int GetDeltaReals(double* out, int capacity) const;

  document::ByteString* name_ = nullptr;
  const char* const* encoding_ = nullptr;
  char** ownedEncoding_ = nullptr;
  CffIndex nameIndex_, topDictIndex_, stringIndex_, globalSubrIndex_, charStrings_;
  int firstOperator_ = -1;
  CffTopDict topDict_;
  CffPrivateDict* fontDicts_ = nullptr;
  int fontDictCount_ = 0;
  uint8_t* fdSelect_ = nullptr;
  const uint16_t* charset_ = nullptr;
  int charsetSize_ = 0;  // entries of charset_
  uint16_t* ownedCharset_ = nullptr;
  int globalSubrBias_ = 0;
  StackEntry stack_[kMaxStack];
  int stackCount_ = 0;
  bool ok_ = true;
};

}  // namespace morvenda::content
