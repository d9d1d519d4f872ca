// The MQ binary arithmetic decoder with its adaptive context states, shared by
// the JBIG2 and JPEG 2000 decoders, plus the JBIG2 integer and symbol-identifier
// procedures built on single decisions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvenda::document {

class ByteStream;

// An array of adaptive context states, one byte each: state index × 2 + most
// probable symbol. Sets live apart from the decoder so they can be kept and
// copied between segments.
class MqContextSet {
 public:
  // All states zero (index 0, symbol 0). Throws on exhaustion.
  explicit MqContextSet(int count);

  // A new set of the same count with the same states; the caller owns it.
  MqContextSet* Duplicate() const;
  void Clear();
  // Copies this set's count of states from other (fewer when other is smaller).
  void CopyFrom(const MqContextSet& other);
  void Set(int context, int stateIndex, int mostProbableSymbol);

  int Count() const { return static_cast<int>(states_.size()); }
  uint8_t State(int context) const { return states_[static_cast<size_t>(context)]; }
  uint8_t* States() { return states_.data(); }

 private:
  std::vector<uint8_t> states_;
};

// Decodes decisions from a ByteStream, optionally limited to a byte count.
// Past the end of the data it reads 0xFF, which acts as a marker, so decoding
// never fails and stays defined until the caller stops.
class MqDecoder {
 public:
  MqDecoder() = default;
  // Drains a limited segment so the stream is left behind it.
  ~MqDecoder();
  MqDecoder(const MqDecoder&) = delete;
  MqDecoder& operator=(const MqDecoder&) = delete;

  // Not owned. The first form reads without a limit.
  void SetStream(ByteStream* stream);
  void SetStream(ByteStream* stream, int dataLength);

  void BeginSegment();
  // Goes on with the same registers over a further length-limited piece.
  void ContinueSegment(int dataLength);
  // Consumes what is left of a length-limited segment.
  void DrainSegment();

  // Contexts outside the set decode against a zero state that is not kept.
  int DecodeDecision(int context, MqContextSet* contexts);
  // The JBIG2 integer procedure over 512 contexts; false for the out-of-band
  // value, and then *result is not written.
  bool DecodeInteger(int* result, MqContextSet* contexts);
  // The JBIG2 symbol-identifier procedure; the set needs 2^(codeLength+1) contexts.
  uint32_t DecodeSymbolId(int codeLength, MqContextSet* contexts);

  // Bytes left in a limited segment (negative once over-read).
  int RemainingLength() const { return remaining_; }
  // Valid data ends with a marker that the decoder meets only in its last
  // few byte-ins; many more mean the data ended long ago and whatever is
  // still decoded is filler. Callers use it to stop a damaged bitmap early.
  bool RanPastEnd() const { return markerFeeds_ > kMarkerFeedLimit; }

 private:
  int NextByte();
  void FeedByte();
  void Renormalise();

  static constexpr int kMarkerFeedLimit = 256;

  uint32_t byteB_ = 0;
  uint32_t byteNext_ = 0;
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint32_t prev_ = 0;
  ByteStream* stream_ = nullptr;
  int remaining_ = 0;
  bool limited_ = false;
  int markerFeeds_ = 0;  // byte-ins that met a marker since BeginSegment
};

}  // namespace morvenda::document
