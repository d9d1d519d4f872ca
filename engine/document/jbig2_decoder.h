// Decode filter for JBIG2 image data (embedded form, no file header): reads the
// segments of an optional globals stream and of its own stream, decodes the one
// page they describe and delivers it as packed one-bit rows, 0 for black.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/jbig2_code_tables.h"
#include "engine/document/mq_decoder.h"
#include "engine/document/value.h"

namespace morvenda::document {

enum class StoredSegmentKind : int {
  Bitmap = 0,
  SymbolDictionary = 1,
  PatternDictionary = 2,
  CodeTable = 3,
};

// A decoded segment kept for later segments of the page to refer to.
class Jbig2StoredSegment {
 public:
  explicit Jbig2StoredSegment(uint32_t number) : number_(number) {}
  virtual ~Jbig2StoredSegment() = default;
  virtual StoredSegmentKind Kind() const = 0;
  uint32_t Number() const { return number_; }
  void SetNumber(uint32_t number) { number_ = number; }

 private:
  uint32_t number_;
};

// A packed bilevel bitmap, 1 = black, pixel x of a row in bit 7 − x mod 8.
// One zero byte after the last row lets row operations read one byte past it.
class BilevelImage : public Jbig2StoredSegment {
 public:
  // Sizes come from the file, so callers check them with IsAcceptableSize
  // first; an unacceptable size here throws GMemException.
  BilevelImage(uint32_t number, int width, int height);
  BilevelImage(uint32_t number, const BilevelImage& other);

  // A bitmap budget of 2^28 pixels keeps a hostile size from exhausting memory.
  static constexpr int64_t kMaxPixels = int64_t{1} << 28;
  static bool IsAcceptableSize(int64_t width, int64_t height);
  // The budget in force: kMaxPixels unless a test lowered it.
  static int64_t MaxPixels();
  // Test seam (the fuzz target): lower budgets per bitmap and for the pixels
  // one page may decode, so that the largest accepted inputs stay quick.
  // Values of 0 or less restore the defaults.
  static void SetBudgetsForTesting(int64_t pixelsPerBitmap, int64_t decodedPixelsPerPage);
  static int64_t MaxDecodedPixels();

  StoredSegmentKind Kind() const override { return StoredSegmentKind::Bitmap; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int RowBytes() const { return rowBytes_; }
  uint8_t* Data() { return data_.data(); }
  const uint8_t* Data() const { return data_.data(); }
  uint8_t* Row(int y) { return data_.data() + static_cast<size_t>(y) * rowBytes_; }
  const uint8_t* Row(int y) const { return data_.data() + static_cast<size_t>(y) * rowBytes_; }

  void ClearToZero();
  void SetToOne();
  void Fill(int pixel) { pixel ? SetToOne() : ClearToZero(); }
  // 0 outside the bitmap.
  int Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    return (Row(y)[x >> 3] >> (7 - (x & 7))) & 1;
  }
  // No bounds checks: callers stay inside.
  void SetPixel(int x, int y) { Row(y)[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7)); }
  void ClearPixel(int x, int y) { Row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7))); }
  // A new cleared bitmap with the pixels of the rectangle, 0 where it leaves
  // this one. Null when the size is not acceptable.
  std::unique_ptr<BilevelImage> Slice(int x, int y, int w, int h) const;
  // Only grows; false when the new size is not acceptable.
  bool Grow(int newHeight, int pixel);
  void DuplicateRow(int to, int from);
  // Operators 0 OR, 1 AND, 2 XOR, 3 XNOR, 4 replace; others change nothing.
  // The source is clipped to this bitmap on all sides.
  void Combine(const BilevelImage& source, int x, int y, int op);

 private:
  int width_;
  int height_;
  int rowBytes_;
  std::vector<uint8_t> data_;
};

// The exported symbols of a symbol dictionary, with the contexts it may
// hand on to later dictionaries.
class SymbolSet : public Jbig2StoredSegment {
 public:
  explicit SymbolSet(uint32_t number) : Jbig2StoredSegment(number) {}
  StoredSegmentKind Kind() const override { return StoredSegmentKind::SymbolDictionary; }

  std::vector<std::unique_ptr<BilevelImage>> symbols;
  std::unique_ptr<MqContextSet> genericContexts;
  std::unique_ptr<MqContextSet> refinementContexts;
};

// The patterns of a pattern dictionary, all of one size.
class PatternSet : public Jbig2StoredSegment {
 public:
  explicit PatternSet(uint32_t number) : Jbig2StoredSegment(number) {}
  StoredSegmentKind Kind() const override { return StoredSegmentKind::PatternDictionary; }

  std::vector<std::unique_ptr<BilevelImage>> patterns;
};

// A prefix-code table sent in the data, with its codes assigned.
class UserCodeTable : public Jbig2StoredSegment {
 public:
  explicit UserCodeTable(uint32_t number) : Jbig2StoredSegment(number) {}
  StoredSegmentKind Kind() const override { return StoredSegmentKind::CodeTable; }

  std::vector<PrefixCodeLine> lines;
};

// Reads the two-dimensional run codes of MMR-coded bitmaps with the fax
// decoder's code tables.
class MmrCodeReader {
 public:
  void SetStream(ByteStream* stream) { stream_ = stream; }
  void Reset();
  // Bytes beyond limit are not taken from the stream (they read as 0xFF), so
  // a damaged bitmap cannot eat into the data after it. Negative: no limit.
  void SetLimit(int64_t limit) { limit_ = limit; }
  // -1 when the bits start no mode code.
  int ModeCode();
  int WhiteRunCode();
  int BlackRunCode();
  uint32_t Peek24();
  void SkipTo(int64_t length);
  // True once many bytes were asked for past the data (or the limit): valid
  // data never gets there, so the rows that follow are filler.
  bool RanPastEnd() const { return pastEnd_ > 16; }

 private:
  void AddByte();

  ByteStream* stream_ = nullptr;
  uint64_t buffer_ = 0;  // the low bitCount_ bits are valid
  int bitCount_ = 0;
  int64_t bytesRead_ = 0;
  int64_t limit_ = -1;
  int pastEnd_ = 0;
};

// Adaptive pixel offsets of a generic (4) or refinement (2) bitmap.
struct AdaptivePixels {
  int x[4] = {0, 0, 0, 0};
  int y[4] = {0, 0, 0, 0};
};

// Tables of a text region, standard or sent in the data.
struct TextRegionTables {
  const PrefixCodeLine* fs = nullptr;
  const PrefixCodeLine* ds = nullptr;
  const PrefixCodeLine* dt = nullptr;
  const PrefixCodeLine* rdw = nullptr;
  const PrefixCodeLine* rdh = nullptr;
  const PrefixCodeLine* rdx = nullptr;
  const PrefixCodeLine* rdy = nullptr;
  const PrefixCodeLine* rsize = nullptr;
};

// Everything DecodeTextRegion needs besides the coded data.
struct TextRegionParams {
  bool prefixCoding = false;
  bool refinement = false;
  int width = 0;
  int height = 0;
  uint32_t instanceCount = 0;
  int log2StripSize = 0;
  const std::vector<const BilevelImage*>* symbols = nullptr;
  const PrefixCodeLine* symbolIdTable = nullptr;
  int symbolCodeLength = 0;
  int defaultPixel = 0;
  int combinationOperator = 0;
  bool transposed = false;
  int referenceCorner = 0;
  int sOffset = 0;
  TextRegionTables tables;
  int refinementTemplate = 0;
  AdaptivePixels refinementPixels;
};

// Region segment information: size, place and external combination operator.
struct Jbig2RegionInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  int combinationOperator = 0;
};

// The JBIG2 decode filter. The whole page is decoded at Rewind.
class Jbig2Decoder : public DecodeFilter {
 public:
  // Damaged data must not grow the stored stream without end: larger streams
  // are read up to this many bytes.
  static constexpr int64_t kMaxStreamBytes = int64_t{1} << 28;
  // Pixels all symbol dictionaries of a page may keep together.
  static constexpr int64_t kMaxStoredPixels = int64_t{1} << 30;

  Jbig2Decoder(ByteStream* underlying, const PdfValue& globals);
  ~Jbig2Decoder() override;

  StreamKind ReportKind() override { return StreamKind::Jbig2; }
  void Rewind() override;
  void StopReading() override;
  int ReadByte() override;
  int PeekByte() override;
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

  // The page decoded by the last Rewind, or null (for tests).
  const BilevelImage* Page() const { return page_.get(); }

  // Decoding procedures, shared by the segment handlers.
  std::unique_ptr<BilevelImage> ReadGenericBitmap(bool mmr, int width, int height, int templ,
                                                  bool typicalPrediction, bool useSkip,
                                                  const BilevelImage* skip,
                                                  const AdaptivePixels& pixels,
                                                  int64_t mmrDataLength);
  std::unique_ptr<BilevelImage> ReadRefinementBitmap(int width, int height, int templ,
                                                     bool typicalPrediction,
                                                     const BilevelImage& reference, int refDx,
                                                     int refDy, const AdaptivePixels& pixels);
  std::unique_ptr<BilevelImage> DecodeTextRegion(const TextRegionParams& params);

  // Decoding costs a step per pixel; a page's regions and symbols together may
  // decode this many pixels (legit pages stay far below), so a stream of
  // many large regions cannot keep the decoder busy for hours.
  static constexpr int64_t kMaxDecodedPixels = int64_t{1} << 32;

 private:
  // What a segment header says; the handlers read the data from current_.
  struct SegmentHeader {
    uint32_t number = 0;
    int type = 0;
    std::vector<uint32_t> referred;
    uint32_t dataLength = 0;
  };

  void ReadAllOf(ByteStream* stream, std::vector<uint8_t>* bytes);
  // Each segment's data is handed to its handler as a stream of exactly its
  // declared length, so a handler that stops early or reads ahead cannot
  // shift the next header.
  void ReadSegments(const std::vector<uint8_t>& bytes);
  // False when the reading of further segments must stop.
  bool DispatchSegment(const SegmentHeader& header);
  void SelectStream(ByteStream* stream);

  Jbig2StoredSegment* FindSegment(uint32_t number);
  void DiscardSegment(uint32_t number);
  void StoreSegment(std::unique_ptr<Jbig2StoredSegment> segment);

  // Byte readers on the current stream; false at the end of the data.
  bool ReadU8(uint32_t* value);
  bool ReadS8(int* value);
  bool ReadU16(uint32_t* value);
  bool ReadU32(uint32_t* value);

  bool ReadPageInfo();
  bool ReadRegionInfo(Jbig2RegionInfo* info);
  // Places an immediate region on the page or stores an intermediate one.
  void PlaceRegion(std::unique_ptr<BilevelImage> region, const Jbig2RegionInfo& info,
                   bool immediate, uint32_t number);
  // Grows a striped page to hold rows up to end (exclusive).
  void GrowPageFor(int64_t end);

  void ReadGenericRegion(const SegmentHeader& header, bool immediate, int64_t dataLength);
  void ReadRefinementRegion(const SegmentHeader& header, bool immediate);
  bool ReadSymbolDictionary(const SegmentHeader& header);
  void ReadTextRegion(const SegmentHeader& header, bool immediate);
  void ReadCodeTable(const SegmentHeader& header);
  void ReadPatternDictionary(const SegmentHeader& header, int64_t dataLength);
  void ReadHalftoneRegion(const SegmentHeader& header, bool immediate);

  void PrepareGenericContexts(int templ, const MqContextSet* retained);
  void PrepareRefinementContexts(int templ, const MqContextSet* retained);
  void PrepareIntegerContexts(int symbolCodeLength);

  void DecodeMmrBitmap(BilevelImage* bitmap, int64_t mmrDataLength);
  void DecodeArithmeticBitmap(BilevelImage* bitmap, int templ, bool typicalPrediction, bool useSkip,
                              const BilevelImage* skip, const AdaptivePixels& pixels);

  // Integer decoding through a table or the MQ integer procedure.
  bool DecodeValue(bool prefix, const PrefixCodeLine* table, MqContextSet* contexts, int* out);

  PdfValue globals_;
  uint32_t pageWidth_ = 0;
  uint32_t pageHeight_ = 0;
  uint32_t currentPageHeight_ = 0;
  int defaultPixel_ = 0;
  std::unique_ptr<BilevelImage> page_;
  std::vector<std::unique_ptr<Jbig2StoredSegment>> globalSegments_;
  std::vector<std::unique_ptr<Jbig2StoredSegment>> pageSegments_;
  ByteStream* current_ = nullptr;
  const uint8_t* cursor_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool readingGlobals_ = false;  // stored segments go to the global list
  int64_t storedPixels_ = 0;     // pixels of exported symbols, for the budget
  int64_t decodedPixels_ = 0;    // pixels decoded since Rewind, for the budget
  // Counts a bitmap against the page's budget; false (reported) when over it.
  bool ChargeDecoding(int64_t pixels);

  MqDecoder mq_;
  PrefixCodeReader prefix_;
  MmrCodeReader mmr_;
  std::unique_ptr<MqContextSet> genericContexts_;
  std::unique_ptr<MqContextSet> refinementContexts_;
  MqContextSet iadh_{512}, iadw_{512}, iaex_{512}, iaai_{512}, iadt_{512}, iait_{512}, iafs_{512},
      iads_{512}, iardx_{512}, iardy_{512}, iardw_{512}, iardh_{512}, iari_{512};
  std::unique_ptr<MqContextSet> iaid_;
};

}  // namespace morvenda::document
