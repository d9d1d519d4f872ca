// Decoder for CCITT Group 3 and Group 4 fax data: bilevel rows coded as
// one-dimensional runs, two-dimensional changes against the previous row, or
// a mix of both, delivered as packed one-bit rows (white = 1 by default).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

class ByteString;

// One entry of a code lookup table, indexed by a fixed-width window of bits.
// A length of 0 or less marks a window that starts no code.
struct FaxCode {
  int8_t length;
  int16_t value;
};

// Values of the two-dimensional mode codes.
enum FaxMode : int16_t {
  kFaxPass = 0,
  kFaxHorizontal = 1,
  kFaxVertical0 = 2,
  kFaxVerticalRight1 = 3,
  kFaxVerticalLeft1 = 4,
  kFaxVerticalRight2 = 5,
  kFaxVerticalLeft2 = 6,
  kFaxVerticalRight3 = 7,
  kFaxVerticalLeft3 = 8,
};

// The code tables, shared with the MMR reader of the JBIG2 decoder.
extern const std::array<FaxCode, 128> kFaxModeTable;        // 7-bit window
extern const std::array<FaxCode, 32> kFaxWhiteLongTable;    // 12-bit window below 32
extern const std::array<FaxCode, 512> kFaxWhiteShortTable;  // top 9 bits of the 12-bit window
extern const std::array<FaxCode, 128> kFaxBlackLongTable;   // 13-bit window below 128
extern const std::array<FaxCode, 192> kFaxBlackMidTable;    // 13-bit window / 2 - 64, below 512
extern const std::array<FaxCode, 64> kFaxBlackShortTable;   // top 6 bits of the 13-bit window

// Decodes one row at a time into change positions and serves its bytes from
// them; only the current and the previous row are held, never the picture.
class FaxDecoder : public DecodeFilter {
 public:
  // Widths above this are refused: the change arrays are sized from the
  // column count, which comes from the file.
  static constexpr int kMaxColumns = 1 << 20;

  FaxDecoder(ByteStream* below, int k, bool endOfLine, bool encodedByteAlign, int columns, int rows,
             bool endOfBlock, bool blackIs1);
  ~FaxDecoder() override;

  StreamKind ReportKind() override { return StreamKind::Fax; }
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  // What the mode-code reader found besides a mode.
  static constexpr int kModeEndOfData = -1;
  static constexpr int kModeBad = -2;

  void ResetState();
  // Bit reader: up to 24 bits, zero-padded at the end of the data; -1 when
  // no bit is left at all.
  int LookBits(int n);
  void SkipBits(int n);

  int ReadModeCode();
  // A run of one colour; -1 when an end-of-line code stands where a run
  // code should be.
  int ReadWhiteRun();
  int ReadBlackRun();
  // One run code (make-up or terminating); negative at the end of the
  // data, for a bad code and for an end-of-line code.
  int ReadWhiteCode();
  int ReadBlackCode();

  void AddChange(int a1, int color);
  void AddChangeBackward(int a1, int color);
  // The reference line entry i; past the stored entries it is the column count.
  int RefAt(int i) const { return i < referenceLength_ ? reference_[i] : columns_; }
  void AdvanceB1(int* b1) const;

  // Completes a damaged row in white without touching the end-of-line code.
  void EndRowAtEndOfLine();
  void DecodeTwoDimensionalRow();
  void DecodeOneDimensionalRow();
  // Decodes the next row and the codes that follow it; false when there is none.
  bool DecodeRow();
  // After a row: byte alignment, end-of-line codes, tag bit, end of block and
  // resynchronisation.
  void FinishRow();
  // Bits to skip for an end-of-line code here (counting zeros already
  // taken); 0 when there is none.
  int EndOfLineLength();
  bool SkipEndOfLine();
  // Whether only fill lies before an end-of-line code that ends a byte.
  bool AtFilledEndOfLine();
  // The next byte of the current row, from its runs.
  int NextOutputByte();

  // Parameters.
  int k_;
  bool endOfLine_;
  bool byteAlign_;
  int columns_;
  int rows_;
  bool endOfBlock_;
  bool blackIs1_;
  bool columnsRefused_ = false;

  // Decoding state.
  bool endOfData_ = false;
  bool nextTwoDimensional_ = false;
  int rowCount_ = 0;
  bool errorInRow_ = false;
  bool badModeInRow_ = false;  // a mode code that is no code ended the row
  bool sawEndOfLine_ = false;  // this pass has met an end-of-line code
  uint32_t bitBuffer_ = 0;     // the low bitCount_ bits are valid
  int bitCount_ = 0;
  int zeroRun_ = 0;  // zero bits taken just before the next bit, up to 64

  // Changes of the row being decoded: strictly increasing run ends; run i is
  // white for even i. The last used entry equals the column count.
  std::vector<int> coding_;
  int codingIndex_ = 0;
  // Changes of the previous row below the column count, then two sentinels.
  std::vector<int> reference_;
  int referenceLength_ = 0;

  // Output side.
  bool rowReady_ = false;
  int outputPos_ = 0;    // next pixel of the row to serve
  int outputIndex_ = 0;  // coding-line run that holds outputPos_
  int lookAhead_ = -1;
};

}  // namespace morvenda::document
