#include "engine/document/fax_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

// A code as written in the fax standards, most significant bit first.
struct CodeSpec {
  const char* bits;
  int16_t value;
};

constexpr CodeSpec kModeCodes[] = {
    {"0001", kFaxPass},
    {"001", kFaxHorizontal},
    {"1", kFaxVertical0},
    {"011", kFaxVerticalRight1},
    {"010", kFaxVerticalLeft1},
    {"000011", kFaxVerticalRight2},
    {"000010", kFaxVerticalLeft2},
    {"0000011", kFaxVerticalRight3},
    {"0000010", kFaxVerticalLeft3},
};

constexpr CodeSpec kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr CodeSpec kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes of 1792 and more, the same for both colours.
constexpr CodeSpec kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

constexpr int CodeLength(const char* bits) {
  int n = 0;
  while (bits[n] != '\0') ++n;
  return n;
}

constexpr int CodeBits(const char* bits) {
  int value = 0;
  for (int i = 0; bits[i] != '\0'; ++i) value = value * 2 + (bits[i] - '0');
  return value;
}

// Fills every window of `width` bits that begins with one of the codes and
// falls in [offset, offset + N); longer codes than the window are left out.
template <size_t N, size_t M>
constexpr void AddCodes(std::array<FaxCode, N>& table, const CodeSpec (&codes)[M], int width,
                        int offset) {
  for (const CodeSpec& code : codes) {
    const int length = CodeLength(code.bits);
    if (length > width) continue;
    const int first = CodeBits(code.bits) << (width - length);
    for (int w = first; w < first + (1 << (width - length)); ++w) {
      const int index = w - offset;
      if (index >= 0 && index < static_cast<int>(N)) {
        table[index] = FaxCode{static_cast<int8_t>(length), code.value};
      }
    }
  }
}

template <size_t N, size_t M>
constexpr std::array<FaxCode, N> BuildTable(const CodeSpec (&codes)[M], int width, int offset,
                                            bool withExtended) {
  std::array<FaxCode, N> table{};
  AddCodes(table, codes, width, offset);
  if (withExtended) AddCodes(table, kExtendedCodes, width, offset);
  return table;
}

// Damaged data can repeat make-up codes without end; a run never needs to
// be longer than a row, so the sum stops growing well before int overflow.
constexpr int kMaxRun = 2 * FaxDecoder::kMaxColumns;

// What a run-code reader gives for a window that starts no code, and for
// one that holds an end-of-line code.
constexpr int kBadCode = -2;
constexpr int kEndOfLineCode = -3;

}  // namespace

constinit const std::array<FaxCode, 128> kFaxModeTable = BuildTable<128>(kModeCodes, 7, 0, false);
constinit const std::array<FaxCode, 32> kFaxWhiteLongTable =
    BuildTable<32>(kWhiteCodes, 12, 0, true);
constinit const std::array<FaxCode, 512> kFaxWhiteShortTable =
    BuildTable<512>(kWhiteCodes, 9, 0, false);
constinit const std::array<FaxCode, 128> kFaxBlackLongTable =
    BuildTable<128>(kBlackCodes, 13, 0, true);
constinit const std::array<FaxCode, 192> kFaxBlackMidTable =
    BuildTable<192>(kBlackCodes, 12, 64, true);
constinit const std::array<FaxCode, 64> kFaxBlackShortTable =
    BuildTable<64>(kBlackCodes, 6, 0, false);

FaxDecoder::FaxDecoder(ByteStream* below, int k, bool endOfLine, bool encodedByteAlign, int columns,
                       int rows, bool endOfBlock, bool blackIs1)
    : DecodeFilter(below),
      k_(k),
      endOfLine_(endOfLine),
      byteAlign_(encodedByteAlign),
      columns_(columns < 1 ? 1 : columns),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1) {
  if (columns_ > kMaxColumns) {
    // Far beyond any scanned page; the data reads as empty instead of
    // allocating from a damaged width.
    ReportError(below->Tell(), "Fax image too wide (%d columns)", columns_);
    columnsRefused_ = true;
    columns_ = 1;
  }
  coding_.assign(static_cast<size_t>(columns_) + 1, 0);
  reference_.assign(static_cast<size_t>(columns_) + 2, 0);
  ResetState();
}

FaxDecoder::~FaxDecoder() { delete underlying_; }

void FaxDecoder::ResetState() {
  endOfData_ = columnsRefused_;
  nextTwoDimensional_ = k_ < 0;
  rowCount_ = 0;
  errorInRow_ = false;
  bitBuffer_ = 0;
  bitCount_ = 0;
  zeroRun_ = 0;
  sawEndOfLine_ = false;
  coding_[0] = columns_;
  codingIndex_ = 0;
  referenceLength_ = 0;
  rowReady_ = false;
  outputPos_ = 0;
  outputIndex_ = 0;
  lookAhead_ = -1;
}

void FaxDecoder::Rewind() {
  underlying_->Rewind();
  ResetState();
  if (endOfData_) return;
  int window;
  while ((window = LookBits(12)) == 0) SkipBits(1);
  if (window == 1) {
    SkipBits(12);
    sawEndOfLine_ = true;
  } else if (window < 0) {
    // No data at all gives no rows, not one white row.
    endOfData_ = true;
    return;
  }
  if (k_ > 0) {
    nextTwoDimensional_ = LookBits(1) == 0;
    SkipBits(1);
  }
}

int FaxDecoder::LookBits(int n) {
  while (bitCount_ < n) {
    const int c = underlying_->ReadByte();
    if (c < 0) {
      if (bitCount_ == 0) return -1;
      return static_cast<int>((bitBuffer_ << (n - bitCount_)) & ((1u << n) - 1));
    }
    bitBuffer_ = (bitBuffer_ << 8) | static_cast<uint32_t>(c);
    bitCount_ += 8;
  }
  return static_cast<int>((bitBuffer_ >> (bitCount_ - n)) & ((1u << n) - 1));
}

void FaxDecoder::SkipBits(int n) {
  // Bits not looked at yet are fetched first, so a skip never leaves them
  // to be read again; only past the end of the data does it fall short.
  if (n > bitCount_) LookBits(std::min(n, 24));
  const int held = std::min(n, bitCount_);
  const uint32_t skipped = held > 0 ? bitBuffer_ >> (bitCount_ - held) : 0;
  zeroRun_ = skipped == 0 ? std::min(zeroRun_ + n, 64) : std::countr_zero(skipped);
  bitCount_ = std::max(0, bitCount_ - n);
  // Keep only the bits still held, so the accumulator never overflows.
  bitBuffer_ &= (1u << bitCount_) - 1;
}

int FaxDecoder::ReadModeCode() {
  if (endOfBlock_) {
    const int window = LookBits(7);
    if (window < 0) return kModeEndOfData;
    const FaxCode& entry = kFaxModeTable[window];
    if (entry.length > 0) {
      SkipBits(entry.length);
      return entry.value;
    }
    return kModeBad;
  }
  // Without an end-of-block code the data may end right after the last code,
  // so codes are matched by growing length and never look further than needed.
  for (int n = 1; n <= 7; ++n) {
    const int bits = LookBits(n);
    if (bits < 0) return kModeEndOfData;
    const FaxCode& entry = kFaxModeTable[bits << (7 - n)];
    if (entry.length == n) {
      SkipBits(n);
      return entry.value;
    }
  }
  return kModeBad;
}

int FaxDecoder::ReadWhiteCode() {
  if (endOfBlock_) {
    const int window = LookBits(12);
    if (window < 0) return -1;
    const FaxCode& entry =
        (window >> 5) == 0 ? kFaxWhiteLongTable[window] : kFaxWhiteShortTable[window >> 3];
    if (entry.length > 0) {
      SkipBits(entry.length);
      return entry.value;
    }
  } else {
    for (int n = 1; n <= 9; ++n) {
      const int bits = LookBits(n);
      if (bits < 0) return -1;
      const FaxCode& entry = kFaxWhiteShortTable[bits << (9 - n)];
      if (entry.length == n) {
        SkipBits(n);
        return entry.value;
      }
    }
    for (int n = 11; n <= 12; ++n) {
      const int bits = LookBits(n);
      if (bits < 0) return -1;
      const int window = bits << (12 - n);
      if (window < 32 && kFaxWhiteLongTable[window].length == n) {
        SkipBits(n);
        return kFaxWhiteLongTable[window].value;
      }
    }
  }
  ReportError(Tell(), "Bad white code (%04x) in fax data", LookBits(12));
  // A damaged row that runs into the next end-of-line code must leave it
  // whole, or the row after it is lost too.
  if (EndOfLineLength() > 0) return kEndOfLineCode;
  SkipBits(1);
  return kBadCode;
}

int FaxDecoder::ReadBlackCode() {
  if (endOfBlock_) {
    const int window = LookBits(13);
    if (window < 0) return -1;
    const FaxCode& entry = window < 128   ? kFaxBlackLongTable[window]
                           : window < 512 ? kFaxBlackMidTable[(window >> 1) - 64]
                                          : kFaxBlackShortTable[window >> 7];
    if (entry.length > 0) {
      SkipBits(entry.length);
      return entry.value;
    }
  } else {
    for (int n = 2; n <= 6; ++n) {
      const int bits = LookBits(n);
      if (bits < 0) return -1;
      const FaxCode& entry = kFaxBlackShortTable[bits << (6 - n)];
      if (entry.length == n) {
        SkipBits(n);
        return entry.value;
      }
    }
    for (int n = 7; n <= 12; ++n) {
      const int bits = LookBits(n);
      if (bits < 0) return -1;
      const int window = bits << (12 - n);
      if (window >= 64 && window < 256 && kFaxBlackMidTable[window - 64].length == n) {
        SkipBits(n);
        return kFaxBlackMidTable[window - 64].value;
      }
    }
    for (int n = 10; n <= 13; ++n) {
      const int bits = LookBits(n);
      if (bits < 0) return -1;
      const int window = bits << (13 - n);
      if (window < 128 && kFaxBlackLongTable[window].length == n) {
        SkipBits(n);
        return kFaxBlackLongTable[window].value;
      }
    }
  }
  ReportError(Tell(), "Bad black code (%04x) in fax data", LookBits(13));
  // A damaged row that runs into the next end-of-line code must leave it
  // whole, or the row after it is lost too.
  if (EndOfLineLength() > 0) return kEndOfLineCode;
  SkipBits(1);
  return kBadCode;
}

int FaxDecoder::ReadWhiteRun() {
  int run = 0;
  for (;;) {
    const int code = ReadWhiteCode();
    if (code == kEndOfLineCode) return -1;
    // The end of the data and a bad code both give a last run of 1.
    if (code < 0) return std::min(run + 1, kMaxRun);
    run = std::min(run + code, kMaxRun);
    if (code < 64) return run;
  }
}

int FaxDecoder::ReadBlackRun() {
  int run = 0;
  for (;;) {
    const int code = ReadBlackCode();
    if (code == kEndOfLineCode) return -1;
    if (code < 0) return std::min(run + 1, kMaxRun);
    run = std::min(run + code, kMaxRun);
    if (code < 64) return run;
  }
}

void FaxDecoder::AddChange(int a1, int color) {
  if (a1 <= coding_[codingIndex_]) return;
  if (a1 > columns_) {
    ReportError(Tell(), "Fax row of wrong length (change at %d)", a1);
    errorInRow_ = true;
    a1 = columns_;
  }
  // Changes rise strictly and end at columns_, so the index stays within
  // the columns_ + 1 entries.
  if ((codingIndex_ & 1) != color) ++codingIndex_;
  coding_[codingIndex_] = a1;
}

void FaxDecoder::AddChangeBackward(int a1, int color) {
  if (a1 > coding_[codingIndex_]) {
    AddChange(a1, color);
    return;
  }
  if (a1 < 0) {
    ReportError(Tell(), "Invalid fax code (change before the row start)");
    errorInRow_ = true;
    a1 = 0;
  }
  while (codingIndex_ > 0 && a1 <= coding_[codingIndex_ - 1]) --codingIndex_;
  coding_[codingIndex_] = a1;
}

void FaxDecoder::AdvanceB1(int* b1) const {
  const int current = coding_[codingIndex_];
  while (RefAt(*b1) <= current && RefAt(*b1) < columns_) *b1 += 2;
}

void FaxDecoder::DecodeTwoDimensionalRow() {
  // The previous row's changes below the width, then the width twice. A
  // change at every pixel gives columns_ entries, so this fits columns_ + 2.
  int n = 0;
  for (int i = 0; i <= codingIndex_ && coding_[i] < columns_; ++i) reference_[n++] = coding_[i];
  reference_[n] = columns_;
  reference_[n + 1] = columns_;
  referenceLength_ = n + 2;

  coding_[0] = 0;
  codingIndex_ = 0;
  int b1 = 0;
  int color = 0;
  while (coding_[codingIndex_] < columns_) {
    const int mode = ReadModeCode();
    switch (mode) {
      case kFaxPass:
        AddChange(RefAt(b1 + 1), color);
        if (RefAt(b1 + 1) < columns_) b1 += 2;
        break;
      case kFaxHorizontal: {
        const int first = color == 0 ? ReadWhiteRun() : ReadBlackRun();
        const int second = first < 0 ? -1 : color == 0 ? ReadBlackRun() : ReadWhiteRun();
        if (second < 0) {
          EndRowAtEndOfLine();
          break;
        }
        AddChange(coding_[codingIndex_] + first, color);
        if (coding_[codingIndex_] < columns_) AddChange(coding_[codingIndex_] + second, color ^ 1);
        AdvanceB1(&b1);
        break;
      }
      case kFaxVertical0:
      case kFaxVerticalRight1:
      case kFaxVerticalRight2:
      case kFaxVerticalRight3: {
        static constexpr int kShift[] = {0, 0, 0, 1, 0, 2, 0, 3};
        AddChange(RefAt(b1) + kShift[mode], color);
        color ^= 1;
        if (coding_[codingIndex_] < columns_) {
          ++b1;
          AdvanceB1(&b1);
        }
        break;
      }
      case kFaxVerticalLeft1:
      case kFaxVerticalLeft2:
      case kFaxVerticalLeft3: {
        const int shift = mode / 2 - 1;
        AddChangeBackward(RefAt(b1) - shift, color);
        color ^= 1;
        if (coding_[codingIndex_] < columns_) {
          b1 = b1 > 0 ? b1 - 1 : b1 + 1;
          AdvanceB1(&b1);
        }
        break;
      }
      case kModeEndOfData:
        AddChange(columns_, 0);
        endOfData_ = true;
        break;
      default:
        ReportError(Tell(), "Bad two-dimensional code (%d) in fax data", LookBits(7));
        AddChange(columns_, 0);
        errorInRow_ = true;
        badModeInRow_ = true;
        break;
    }
  }
}

void FaxDecoder::EndRowAtEndOfLine() {
  AddChange(columns_, 0);
  errorInRow_ = true;
}

void FaxDecoder::DecodeOneDimensionalRow() {
  coding_[0] = 0;
  codingIndex_ = 0;
  int color = 0;
  while (coding_[codingIndex_] < columns_) {
    const int run = color == 0 ? ReadWhiteRun() : ReadBlackRun();
    if (run < 0) {
      EndRowAtEndOfLine();
      break;
    }
    AddChange(coding_[codingIndex_] + run, color);
    color ^= 1;
  }
}

int FaxDecoder::EndOfLineLength() {
  const int window = LookBits(12);
  if (window <= 0) return 0;
  const int zeros = 12 - std::bit_width(static_cast<uint32_t>(window));
  // Valid codes never hold eleven zeros in a row, so zeros already taken
  // belong to the code too: a damaged row may have eaten its first bits.
  return zeros + zeroRun_ >= 11 ? zeros + 1 : 0;
}

bool FaxDecoder::SkipEndOfLine() {
  while (LookBits(12) == 0) SkipBits(1);
  const int length = EndOfLineLength();
  if (length > 0) {
    SkipBits(length);
    return true;
  }
  if (LookBits(12) < 0) endOfData_ = true;
  return false;
}

bool FaxDecoder::AtFilledEndOfLine() {
  const int window = LookBits(24);
  if (window <= 0) return false;
  const int zeros = 24 - std::bit_width(static_cast<uint32_t>(window));
  // The one bit of the code is the last of a byte when the bits up to it
  // and the bits held differ by whole bytes.
  return zeros >= 11 && (zeros + 1) % 8 == bitCount_ % 8;
}

void FaxDecoder::FinishRow() {
  if (endOfData_) return;
  // Aligned coders with end-of-line codes put the fill before the code so
  // that the code ends a byte; dropping the rest of this byte would then cut
  // into the code. Otherwise each row's code starts on a byte boundary.
  if (byteAlign_ && !(k_ >= 0 && AtFilledEndOfLine())) {
    SkipBits(bitCount_ % 8);
    zeroRun_ = 0;  // padding, not part of a code
  }
  if (!endOfBlock_ && rowCount_ == rows_ - 1) {
    endOfData_ = true;
    return;
  }
  const bool foundEndOfLine = SkipEndOfLine();
  if (k_ > 0 && !endOfData_) {
    nextTwoDimensional_ = LookBits(1) == 0;
    SkipBits(1);
  }
  if (endOfBlock_ && foundEndOfLine && LookBits(12) == 1) {
    SkipBits(12);
    if (k_ > 0) SkipBits(1);
    if (k_ >= 0) {
      for (int i = 0; i < 4; ++i) {
        if (LookBits(12) != 1) ReportError(Tell(), "Bad return-to-control code in fax data");
        SkipBits(12);
        if (k_ > 0) SkipBits(1);
      }
    }
    endOfData_ = true;
    return;
  }
  if (foundEndOfLine) sawEndOfLine_ = true;
  // In data that has end-of-line codes, a row not followed by one ended at
  // the wrong place: the damage would otherwise run on into a made-up row.
  if (endOfLine_ && sawEndOfLine_ && !foundEndOfLine) errorInRow_ = true;
  if (!errorInRow_ || foundEndOfLine || endOfData_) return;
  // A bad mode code leaves nothing to go on at this bit, so data that has
  // shown end-of-line codes is searched for the next one even without the
  // flag; other errors only with it.
  if (endOfLine_ || (badModeInRow_ && sawEndOfLine_)) {
    int length;
    while ((length = EndOfLineLength()) == 0) {
      if (LookBits(12) < 0) {
        endOfData_ = true;
        return;
      }
      SkipBits(1);
    }
    SkipBits(length);
    if (k_ > 0) {
      nextTwoDimensional_ = LookBits(1) == 0;
      SkipBits(1);
    }
  } else if (badModeInRow_) {
    // Without end-of-line codes there is no place to pick up again, and the
    // same bad code would end every later row.
    endOfData_ = true;
  }
}

bool FaxDecoder::DecodeRow() {
  if (endOfData_) return false;
  errorInRow_ = false;
  badModeInRow_ = false;
  if (nextTwoDimensional_) {
    DecodeTwoDimensionalRow();
  } else {
    DecodeOneDimensionalRow();
  }
  FinishRow();
  outputPos_ = 0;
  outputIndex_ = 0;
  rowReady_ = true;
  ++rowCount_;
  return true;
}

int FaxDecoder::NextOutputByte() {
  // coding_[codingIndex_] == columns_ > outputPos_, so the scans stop in the row.
  while (coding_[outputIndex_] <= outputPos_) ++outputIndex_;
  int byte = 0;
  if (coding_[outputIndex_] - outputPos_ >= 8) {
    byte = (outputIndex_ & 1) != 0 ? 0x00 : 0xFF;
    outputPos_ += 8;
  } else {
    for (int bit = 0x80; bit != 0 && outputPos_ < columns_; bit >>= 1) {
      while (coding_[outputIndex_] <= outputPos_) ++outputIndex_;
      if ((outputIndex_ & 1) == 0) byte |= bit;
      ++outputPos_;
    }
    // A short last byte keeps its low bits 0; columns_ marks the row as served.
    if (outputPos_ >= columns_) outputPos_ = columns_;
  }
  return blackIs1_ ? byte ^ 0xFF : byte;
}

int FaxDecoder::PeekByte() {
  if (lookAhead_ >= 0) return lookAhead_;
  if ((!rowReady_ || outputPos_ >= columns_) && !DecodeRow()) return -1;
  lookAhead_ = NextOutputByte();
  return lookAhead_;
}

int FaxDecoder::ReadByte() {
  const int c = PeekByte();
  lookAhead_ = -1;
  return c;
}

ByteString* FaxDecoder::MakePsFilterText(int psLevel, const char* indent) {
  if (psLevel < 2) return nullptr;
  ByteString* text = underlying_->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText("<< ");
  if (k_ != 0) text->AppendFormatted("/K {0:d} ", k_);
  if (endOfLine_) text->AppendText("/EndOfLine true ");
  if (byteAlign_) text->AppendText("/EncodedByteAlign true ");
  text->AppendFormatted("/Columns {0:d} ", columns_);
  if (rows_ != 0) text->AppendFormatted("/Rows {0:d} ", rows_);
  if (!endOfBlock_) text->AppendText("/EndOfBlock false ");
  if (blackIs1_) text->AppendText("/BlackIs1 true ");
  text->AppendText(">> /CCITTFaxDecode filter\n");
  return text;
}

bool FaxDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(true); }

}  // namespace morvenda::document
