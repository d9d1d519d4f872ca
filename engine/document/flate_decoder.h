// The engine's own inflate: a zlib stream of deflate blocks decoded into a
// ring that keeps the 32 KB of history, optionally followed by a PNG or TIFF
// predictor.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_stream.h"
#include "engine/document/predictor.h"

namespace morvenda::document {

class ByteString;

// Two-level Huffman lookup: a root table indexed by the next rootBits input
// bits (least significant first) and sub-tables for the longer codes, so a
// symbol costs one or two table reads.
struct HuffmanTable {
  // length: bits of the code (0 = no code). A root entry with non-zero
  // subBits links to a sub-table of 2^subBits entries starting at symbol.
  struct Entry {
    uint16_t symbol;
    uint8_t length;
    uint8_t subBits;
  };
  int rootBits = 0;
  std::vector<Entry> entries;

  // Builds the canonical code for lengths[0..count). Incomplete sets are
  // accepted (a lone distance code is legal); an over-subscribed set is
  // refused, since its codes would not fit their lengths.
  bool Build(const uint8_t* lengths, int count, int maxRootBits);
};

// Inflates deflate blocks; faults are reported and end the data, keeping what
// was decoded before.
class FlateDecoder final : public DecodeFilter {
 public:
  // predictor 1 means none; an unusable predictor stage is dropped and the
  // bytes pass unpredicted.
  FlateDecoder(ByteStream* below, int predictor, int columns, int colors, int bits);
  ~FlateDecoder() override;

  StreamKind ReportKind() override;
  void Rewind() override;
  // Hot path, inline: one compare per byte while the current run lasts.
  int ReadByte() override { return predictor_ ? predictor_->ReadByte() : ReadRawByte(); }
  int PeekByte() override;
  size_t ReadBlock(uint8_t* out, size_t count) override;
  size_t PeekRun(const uint8_t** data) override;
  void ConsumeRun(size_t count) override { readPtr_ += count; }
  int ReadRawByte() override {
    if (readPtr_ == readEnd_ && !NextRun()) return -1;
    return *readPtr_++;
  }
  ByteString* MakePsFilterText(int psLevel, const char* indent) override;
  bool HoldsBinary(bool isLast) override;

 private:
  // The ring holds the 32 KB of history that distances reach plus room for
  // decoded bytes not yet delivered, so that many symbols are decoded per
  // refill and a match can be copied eight bytes at a time.
  static constexpr int kRingSize = 65536;
  static constexpr int kRingMask = kRingSize - 1;
  // Bytes past the ring end that a word-wise copy may touch.
  static constexpr int kRingSlack = 16;
  // Decoding stops this far short of a full ring, so a match of up to 258
  // bytes plus its copy overshoot never reaches a pending byte.
  static constexpr int kPendingLimit = kRingSize - 512;

  // Accounts for the run just delivered and sets up the next contiguous run
  // of pending bytes; false at the end of the data.
  bool NextRun();
  // Decodes until a byte is pending; false at the end of the data.
  bool Refill();
  void DecodeMore();
  bool StartBlock();
  bool ReadDynamicTables();
  void DecodeCompressed();
  void CopyStored();
  // Reports bad data and ends it; what was decoded before stays pending.
  void Fail(const char* message);

  // Tops the bit buffer up to at least `need` bits; false when the input ends first.
  bool FillBits(int need);
  int ReadBits(int n);
  // -1 when no symbol of the table matches the next bits.
  int DecodeSymbol(const HuffmanTable& table);

  std::unique_ptr<PredictorDecoder> predictor_;
  // Pending bytes: pending_ of them from ring index outPos_ on. The part up to
  // the ring end is being delivered from [readPtr_, readEnd_).
  int outPos_ = 0;
  int pending_ = 0;
  const uint8_t* readPtr_ = nullptr;
  const uint8_t* readEnd_ = nullptr;
  int64_t produced_ = 0;  // bytes decoded in this pass
  uint64_t bitBuf_ = 0;
  int bitCount_ = 0;
  bool inputEnded_ = false;
  bool compressedBlock_ = false;
  int storedRemaining_ = 0;
  bool endOfBlock_ = true;
  bool endOfData_ = true;
  const HuffmanTable* literalTable_ = nullptr;
  const HuffmanTable* distanceTable_ = nullptr;
  HuffmanTable dynLiteral_;
  HuffmanTable dynDistance_;
  HuffmanTable codeLengthTable_;
  // Allocated at the first Rewind; a decoder never read costs no ring.
  std::unique_ptr<uint8_t[]> window_;
};

}  // namespace morvenda::document
