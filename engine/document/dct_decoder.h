// The engine's own JPEG decoder for DCT-coded image data: Huffman-coded
// sequential and progressive frames of 8-bit samples, delivered one byte per
// sample, components interleaved, rows top to bottom.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

class ByteString;

// Canonical Huffman code of one DHT table, with a lookup of the short codes so
// that most symbols cost one table read.
struct DctHuffmanTable {
  static constexpr int kLookupBits = 10;
  // Per code length 1..16: first code, number of codes, index of the first symbol.
  uint16_t firstCode[17] = {};
  uint16_t count[17] = {};
  uint16_t firstSymbol[17] = {};
  uint8_t symbols[256] = {};
  // (length << 8) | symbol for every kLookupBits-bit prefix of a short code;
  // 0 where the code is longer (or no code matches).
  uint16_t lookup[1 << kLookupBits] = {};
  // For AC tables: where a code and its amplitude bits both fit the prefix,
  // (amplitude << 12) | (run << 4) | bits used; 0 elsewhere.
  int32_t fastAc[1 << kLookupBits] = {};

  // counts[0..15]: codes of lengths 1..16. False for a set of more than 256
  // symbols or one whose codes do not fit their lengths.
  bool Build(const uint8_t counts[16], const uint8_t* symbolBytes);
};

// Decode filter for DCTDecode streams. Errors are reported; what was decoded
// before an error is delivered, then end of data.
class DctDecoder final : public DecodeFilter {
 public:
  // colorTransform: -1 decides from the data, 0 off, anything else on.
  DctDecoder(ByteStream* below, int colorTransform);
  ~DctDecoder() override;

  StreamKind ReportKind() override { return StreamKind::Dct; }
  void Rewind() override;
  void StopReading() override;
  // Hot path, inline: one compare per sample while the decoded rows last.
  int ReadByte() override {
    if (out_ == outEnd_ && !NextRows()) return -1;
    return *out_++;
  }
  int PeekByte() override {
    if (out_ == outEnd_ && !NextRows()) return -1;
    return *out_;
  }
  // Copies up to count samples into buffer, as count ReadByte calls would;
  // returns how many (fewer only at the end of the image).
  int ReadSamples(uint8_t* buffer, int count);
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

  // Decoded samples beyond which an image is refused (per pass, all components).
  static constexpr int64_t kMaxSamples = int64_t{512} << 20;

 private:
  // One frame component: its header fields, scan tables and sample buffers.
  struct Component {
    int id = 0;
    int h = 1;  // sampling factors
    int v = 1;
    int quantTable = 0;
    int dcTable = 0;
    int acTable = 0;
    bool inScan = false;
    int dcPrediction = 0;
    int blocksWide = 0;  // block grid of the whole buffer (whole MCUs)
    int blocksHigh = 0;
    int rowStride = 0;                  // bytes per row of the sample rows (blocksWide * 8)
    std::vector<uint8_t> rows;          // one MCU row of samples, v * 8 rows
    std::vector<int16_t> coefficients;  // whole-image path: every block, zig-zag order
  };

  bool ReadHeaders(bool firstPass);
  bool ReadFrameHeader(bool progressive);
  bool ReadScanHeader();
  bool ReadQuantTables();
  bool ReadHuffmanTables();
  bool ReadRestartInterval();
  bool ReadJfifSegment();
  bool ReadAdobeSegment();
  bool SkipSegment();
  void ReadTrailer();
  int Read16();
  // Reads count bytes of a segment into out, or drops them when out is null.
  // False, with error reported, when the data ends first.
  bool ReadSegmentBytes(uint8_t* out, int count, const char* error);
  int FindMarker();

  bool SetUpBuffers();
  void ResetRestartState();
  bool HandleRestart();
  void ReadScan();
  void ReadInterleavedScan();
  void ReadSingleComponentScan(Component& c);
  bool DecodeScanBlock(Component& c, int16_t* coefficients);
  // Adds the next DC difference to c's prediction; false (reported) for a bad code.
  bool DecodeDcDifference(Component& c);
  bool DecodeSequential(Component& c, int16_t* coefficients);
  bool DecodeDcFirst(Component& c, int16_t* coefficients);
  bool DecodeDcRefine(int16_t* coefficients);
  bool DecodeAcFirst(Component& c, int16_t* coefficients);
  bool DecodeAcRefine(Component& c, int16_t* coefficients);

  // Fills the output with the next MCU row; false at the end of the image.
  bool NextRows();
  bool DecodeMcuRow();
  bool DecodeBaselineBlock(Component& c, uint8_t* out, int stride);
  void TransformMcuRow();
  // Points the output at sample row r of the decoded MCU row, converted.
  void DeliverRow(int r);
  void ConvertYccRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                     uint8_t* dst);

  // Bit reader over the entropy-coded data. A marker ends the real bits;
  // zero bits stand in after it so that look-ahead never fails, and
  // Overran() tells when decoding has eaten into them.
  void FillBits();
  bool Overran() const { return bitCount_ < padBits_; }
  int DecodeHuffman(const DctHuffmanTable& table);
  int ReceiveExtend(int size);
  int ReadBits(int n);

  int setting_;  // colour transform as given / decided
  bool transform_ = false;
  bool progressive_ = false;
  bool wholeImage_ = false;
  bool failed_ = false;
  int width_ = 0;
  int height_ = 0;
  int componentCount_ = 0;
  int maxH_ = 1;
  int maxV_ = 1;
  int mcusWide_ = 0;
  int mcusHigh_ = 0;
  bool frameSeen_ = false;
  Component components_[4];

  int scanCount_ = 0;
  Component* scanComponents_[4] = {};
  int spectralStart_ = 0;
  int spectralEnd_ = 63;
  int approxHigh_ = 0;
  int approxLow_ = 0;

  int restartInterval_ = 0;
  int mcusLeft_ = 0;
  int expectedRestart_ = 0xD0;
  int eobRun_ = 0;

  uint16_t quant_[4][64] = {};  // natural order
  // Dequantised coefficients of the block being decoded on the row-wise
  // path, natural order; all zero between blocks.
  alignas(32) int32_t block_[64] = {};
  DctHuffmanTable dcTables_[4];
  DctHuffmanTable acTables_[4];

  uint64_t bitBuf_ = 0;  // next bit at the top
  int bitCount_ = 0;
  int padBits_ = 0;
  // The marker that ended the entropy-coded data (-1: end of data), or kNoMarker.
  static constexpr int kNoMarker = -2;
  int marker_ = kNoMarker;

  // Output: one sample row at a time from the last decoded MCU row.
  int mcuRow_ = 0;               // next MCU row to decode
  int rowsDecoded_ = 0;          // sample rows of the last decoded MCU row
  int nextRow_ = 0;              // next of those to deliver
  std::vector<uint8_t> output_;  // one row, interleaved
  std::vector<uint8_t> upsampled_[4];
  const uint8_t* out_ = nullptr;
  const uint8_t* outEnd_ = nullptr;
};

// YCbCr (first three samples) to RGB in place, as the colour transform does;
// with four samples per pixel the three results are inverted (YCCK to CMYK).
void ConvertDctColors(uint8_t* pixels, int pixelCount, int samplesPerPixel);

// The inverse transform of one block of dequantised coefficients (natural
// order; values beyond +-4095, found only in damaged data, are clamped) into
// 8 rows of 8 samples, stride bytes apart.
void DctInverseTransform(int32_t* block, uint8_t* out, int stride);

}  // namespace morvenda::document
