// The MQ binary arithmetic decoder with its adaptive context states, shared by
// the JBIG2 and JPEG 2000 decoders, plus the JBIG2 integer and symbol-identifier
// procedures built on single decisions.
#pragma once

#include <array>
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
  // A state byte's estimate (shifted to the top of A) and the state bytes
  // after a most-probable and after a least-probable symbol. All 256 byte
  // values are covered so no state can index out of the table.
  struct Transition {
    uint32_t qe;
    uint8_t nextMps;
    uint8_t nextLps;
  };
  MqDecoder() = default;
  // Drains a limited segment so the stream is left behind it.
  ~MqDecoder();
  MqDecoder(const MqDecoder&) = delete;
  MqDecoder& operator=(const MqDecoder&) = delete;

  // Not owned. The first form reads without a limit.
  void SetStream(ByteStream* stream);
  void SetStream(ByteStream* stream, int dataLength);
  // Reads length bytes straight from memory (not owned), like a limited stream
  // but without a call per byte.
  void SetData(const uint8_t* data, int length);

  void BeginSegment();
  // Goes on with the same registers over a further length-limited piece.
  void ContinueSegment(int dataLength);
  // Consumes what is left of a length-limited segment.
  void DrainSegment();

  // Contexts outside the set decode against a zero state that is not kept.
  int DecodeDecision(int context, MqContextSet* contexts) {
    uint8_t spare = 0;
    return DecodeDecisionAt((context >= 0 && context < contexts->Count())
                                ? contexts->States() + context
                                : &spare);
  }
  // The same on one state byte the caller keeps valid; inline since the
  // coders spend most of their time here.
  int DecodeDecisionAt(uint8_t* state) { return Decide(state, &a_, &c_, &ct_); }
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
  // Bitmap decoding past the end of the data is not filler: an encoder may
  // leave off the trailing bytes that the decoder's 1-bits stand for, and
  // such a bitmap decodes exactly to its last row. What is decoded after
  // the marker is counted instead (decisions, added by the caller since
  // BeginSegment); true once that exceeds kPastEndDecisions, when the caller
  // stops the bitmap.
  bool ChargePastEnd(int64_t decisions) {
    if (markerFeeds_ == 0) return false;
    pastEndDecisions_ += decisions;
    return pastEndDecisions_ > kPastEndDecisions;
  }
  static constexpr int64_t kPastEndDecisions = int64_t{1} << 22;

 private:
  static const std::array<Transition, 256> kTransitions;

  friend class MqRegisters;

  // The addition to C and the new bit count of one byte-in.
  struct Feed {
    uint32_t add;
    int ct;
  };

  // One decision on the given registers, which may be the members or a
  // caller's locals.
  int Decide(uint8_t* state, uint32_t* a, uint32_t* c, int* ct) {
    const Transition& t = kTransitions[*state];
    const uint32_t qe = t.qe;
    int result = *state & 1;
    *a -= qe;
    if (*c < *a) {
      if (*a & 0x80000000u) return result;
      // Most probable path after all, unless the interval swapped sizes.
      if (*a < qe) {
        result ^= 1;
        *state = t.nextLps;
      } else {
        *state = t.nextMps;
      }
    } else {
      *c -= *a;
      if (*a < qe) {
        *state = t.nextMps;
      } else {
        result ^= 1;
        *state = t.nextLps;
      }
      *a = qe;
    }
    do {
      if (*ct == 0) {
        const Feed f = NextFeed();
        *c += f.add;
        *ct = f.ct;
      }
      *a <<= 1;
      *c <<= 1;
      --*ct;
    } while ((*a & 0x80000000u) == 0);
    return result;
  }

  int NextByte();
  Feed NextFeed();
  void FeedByte();

  static constexpr int kMarkerFeedLimit = 256;

  uint32_t byteB_ = 0;
  uint32_t byteNext_ = 0;
  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint32_t prev_ = 0;
  ByteStream* stream_ = nullptr;
  const uint8_t* data_ = nullptr;  // memory form; its length is the limit
  int position_ = 0;
  int dataLength_ = 0;
  int remaining_ = 0;
  bool limited_ = false;
  int markerFeeds_ = 0;  // byte-ins that met a marker since BeginSegment
  int64_t pastEndDecisions_ = 0;  // charged by the caller since then
};

// A copy of a decoder's A, C and CT registers in plain locals for a run of
// decisions, such as one coding pass, so the hot loop keeps them in machine
// registers; written back when it goes out of scope. The decoder must not be
// used directly meanwhile.
class MqRegisters {
 public:
  explicit MqRegisters(MqDecoder* decoder)
      : decoder_(decoder), a_(decoder->a_), c_(decoder->c_), ct_(decoder->ct_) {}
  ~MqRegisters() {
    decoder_->a_ = a_;
    decoder_->c_ = c_;
    decoder_->ct_ = ct_;
  }
  MqRegisters(const MqRegisters&) = delete;
  MqRegisters& operator=(const MqRegisters&) = delete;

  int DecodeDecisionAt(uint8_t* state) { return decoder_->Decide(state, &a_, &c_, &ct_); }
  // As MqDecoder::DecodeDecision, contexts outside the set included.
  int DecodeDecision(int context, MqContextSet* contexts) {
    uint8_t spare = 0;
    return DecodeDecisionAt((context >= 0 && context < contexts->Count())
                                ? contexts->States() + context
                                : &spare);
  }

 private:
  MqDecoder* decoder_;
  uint32_t a_;
  uint32_t c_;
  int ct_;
};

}  // namespace morvenda::document
