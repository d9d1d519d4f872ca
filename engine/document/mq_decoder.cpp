// The MQ arithmetic decoder and the JBIG2 integer procedures built on it.
#include "engine/document/mq_decoder.h"

#include <array>
#include <climits>
#include <utility>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

namespace {

// One probability state: estimate (already shifted to the top of A), next
// state after a most-probable and after a least-probable symbol, and whether
// a least-probable symbol swaps the sense of the most probable one.
struct MqState {
  // Sits in the upper 16 bits so that Decide can subtract it from the 32-bit A register without
  // shifting.
  uint32_t qe;
  uint8_t nextMps;
  uint8_t nextLps;
  uint8_t switchSense;
};

// The next-state fields are indexes into this same table, so the row order must not change. State
// 45 stays put on a most probable symbol, and state 46 leads only to itself, which keeps its
// estimate fixed.
constexpr MqState kStates[47] = {
    {0x56010000, 1, 1, 1},   {0x34010000, 2, 6, 0},   {0x18010000, 3, 9, 0},
    {0x0AC10000, 4, 12, 0},  {0x05210000, 5, 29, 0},  {0x02210000, 38, 33, 0},
    {0x56010000, 7, 6, 1},   {0x54010000, 8, 14, 0},  {0x48010000, 9, 14, 0},
    {0x38010000, 10, 14, 0}, {0x30010000, 11, 17, 0}, {0x24010000, 12, 18, 0},
    {0x1C010000, 13, 20, 0}, {0x16010000, 29, 21, 0}, {0x56010000, 15, 14, 1},
    {0x54010000, 16, 14, 0}, {0x51010000, 17, 15, 0}, {0x48010000, 18, 16, 0},
    {0x38010000, 19, 17, 0}, {0x34010000, 20, 18, 0}, {0x30010000, 21, 19, 0},
    {0x28010000, 22, 19, 0}, {0x24010000, 23, 20, 0}, {0x22010000, 24, 21, 0},
    {0x1C010000, 25, 22, 0}, {0x18010000, 26, 23, 0}, {0x16010000, 27, 24, 0},
    {0x14010000, 28, 25, 0}, {0x12010000, 29, 26, 0}, {0x11010000, 30, 27, 0},
    {0x0AC10000, 31, 28, 0}, {0x09C10000, 32, 29, 0}, {0x08A10000, 33, 30, 0},
    {0x05210000, 34, 31, 0}, {0x04410000, 35, 32, 0}, {0x02A10000, 36, 33, 0},
    {0x02210000, 37, 34, 0}, {0x01410000, 38, 35, 0}, {0x01110000, 39, 36, 0},
    {0x00850000, 40, 37, 0}, {0x00490000, 41, 38, 0}, {0x00250000, 42, 39, 0},
    {0x00150000, 43, 40, 0}, {0x00090000, 44, 41, 0}, {0x00050000, 45, 42, 0},
    {0x00010000, 45, 43, 0}, {0x56010000, 46, 46, 0},
};

constexpr int kStateCount = 47;

// Byte values past the last state act as the last state, keeping their symbol.
constexpr MqDecoder::Transition MakeTransition(int stateByte) {
  // The low bit of a state byte is the symbol and the rest is the index. Bytes 94 to 255 would
  // index past the table, so they are folded onto state 46.
  const int index = (stateByte >> 1) < kStateCount ? stateByte >> 1 : kStateCount - 1;
  const int mps = stateByte & 1;
  const MqState& st = kStates[index];
  // Packs the successors back into state-byte form, so Decide needs one lookup and no unpacking.
  // Byte 0 gives 2 (state 1, symbol 0) after a most probable symbol and 3 (state 1, symbol 1)
  // after a least probable one, because state 0 switches the sense.
  return {st.qe, static_cast<uint8_t>(st.nextMps * 2 + mps),
          static_cast<uint8_t>(st.nextLps * 2 + (st.switchSense ? 1 - mps : mps))};
}

template <size_t... I>
constexpr std::array<MqDecoder::Transition, sizeof...(I)> MakeTransitions(
    std::index_sequence<I...>) {
  return {MakeTransition(static_cast<int>(I))...};
}

}  // namespace

const std::array<MqDecoder::Transition, 256> MqDecoder::kTransitions =
    MakeTransitions(std::make_index_sequence<256>());

MqContextSet::MqContextSet(int count) : states_(count > 0 ? static_cast<size_t>(count) : 0, 0) {}

MqContextSet* MqContextSet::Duplicate() const {
  auto* copy = new MqContextSet(Count());
  copy->states_ = states_;
  return copy;
}

void MqContextSet::Clear() {
  for (uint8_t& s : states_) s = 0;
}

void MqContextSet::CopyFrom(const MqContextSet& other) {
  // Only the shared count is copied; states of this set beyond the end of other keep their values.
  size_t n = states_.size() < other.states_.size() ? states_.size() : other.states_.size();
  for (size_t i = 0; i < n; ++i) states_[i] = other.states_[i];
}

void MqContextSet::Set(int context, int stateIndex, int mostProbableSymbol) {
  // Out-of-range arguments leave the set unchanged. State index 3 with symbol 1 is stored as 7.
  if (context < 0 || context >= Count() || stateIndex < 0 || stateIndex >= kStateCount) return;
  states_[static_cast<size_t>(context)] =
      static_cast<uint8_t>(stateIndex * 2 + (mostProbableSymbol & 1));
}

// Draining may still read from the stream, which therefore has to outlive a decoder with a limited
// segment.
MqDecoder::~MqDecoder() { DrainSegment(); }

void MqDecoder::SetStream(ByteStream* stream) {
  stream_ = stream;
  data_ = nullptr;
  remaining_ = 0;
  limited_ = false;
}

void MqDecoder::SetStream(ByteStream* stream, int dataLength) {
  stream_ = stream;
  data_ = nullptr;
  remaining_ = dataLength;
  limited_ = true;
}

void MqDecoder::SetData(const uint8_t* data, int length) {
  stream_ = nullptr;
  data_ = data;
  position_ = 0;
  dataLength_ = length;
  remaining_ = length;
  limited_ = true;
}

int MqDecoder::NextByte() {
  if (limited_) {
    // Saturate rather than wrap when a caller keeps decoding far past the end.
    if (remaining_ > INT_MIN) --remaining_;
    // The count is lowered before the test, so remaining_ is -1 after the first byte read past the
    // limit and -2 after the second. ContinueSegment relies on these values.
    if (remaining_ < 0) return 0xFF;
    if (data_ != nullptr) return position_ < dataLength_ ? data_[position_++] : 0xFF;
  }
  if (stream_ == nullptr) return 0xFF;
  // The mask turns the stream's -1 at its end into 0xFF, so two such reads in a row look like a
  // marker to NextFeed.
  return stream_->ReadByte() & 0xFF;
}

MqDecoder::Feed MqDecoder::NextFeed() {
  if (byteB_ == 0xFF) {
    // A 0xFF followed by a byte above 0x8F is a marker. Neither byte is moved on, so each later
    // byte-in meets the same marker again, adds nothing to C and is counted.
    if (byteNext_ > 0x8F) {
      if (markerFeeds_ < INT_MAX) ++markerFeeds_;
      return {0, 8};
    }
    byteB_ = byteNext_;
    byteNext_ = static_cast<uint32_t>(NextByte());
    // After a 0xFF the next byte carries a stuffed bit, so it brings 7 bits and is placed one bit
    // higher. C holds inverted data, hence the subtraction: 0x7F adds 0. For 0x80 to 0x8F the
    // unsigned difference wraps, and adding it lowers C modulo 2^32.
    return {0xFE00 - byteB_ * 512, 7};
  }
  byteB_ = byteNext_;
  byteNext_ = static_cast<uint32_t>(NextByte());
  return {0xFF00 - byteB_ * 256, 8};
}

void MqDecoder::FeedByte() {
  const Feed f = NextFeed();
  c_ += f.add;
  ct_ = f.ct;
}

void MqDecoder::BeginSegment() {
  markerFeeds_ = 0;
  pastEndDecisions_ = 0;
  // Two bytes are loaded up front because NextFeed needs the following byte to tell a stuffed bit
  // from a marker.
  byteB_ = static_cast<uint32_t>(NextByte());
  byteNext_ = static_cast<uint32_t>(NextByte());
  c_ = (byteB_ ^ 0xFF) << 16;
  FeedByte();
  c_ <<= 7;
  // FeedByte left 8 or 7 bits, so 1 or 0 remain after the shift by 7; at 0 the next
  // renormalisation starts with a byte-in.
  ct_ -= 7;
  a_ = 0x80000000u;
}

void MqDecoder::ContinueSegment(int dataLength) {
  int old = remaining_;
  remaining_ = dataLength;
  // Look-ahead bytes read past the old limit were 0xFF filler and are replaced from the new piece:
  // only byteNext_ after one over-read, both after two or more. A, C and the bit count carry on
  // untouched.
  if (old == -1) {
    byteNext_ = static_cast<uint32_t>(NextByte());
  } else if (old <= -2) {
    byteB_ = static_cast<uint32_t>(NextByte());
    byteNext_ = static_cast<uint32_t>(NextByte());
  }
}

void MqDecoder::DrainSegment() {
  if (!limited_) return;
  while (remaining_ > 0) {
    byteB_ = byteNext_;
    byteNext_ = static_cast<uint32_t>(NextByte());
  }
}

bool MqDecoder::DecodeInteger(int* result, MqContextSet* contexts) {
  // The context is the path of bits so far behind a leading 1. Once it reaches 256 it keeps bit 8
  // set and the latest 8 bits below it, so it stays under 512.
  prev_ = 1;
  auto bit = [&]() {
    int b = DecodeDecision(static_cast<int>(prev_), contexts);
    if (prev_ < 256) {
      prev_ = prev_ * 2 + static_cast<uint32_t>(b);
    } else {
      prev_ = ((prev_ * 2 + static_cast<uint32_t>(b)) & 0x1FF) | 0x100;
    }
    return b;
  };
  int sign = bit();
  int bits;
  int64_t offset;
  // Each further 1 in the prefix picks a wider range that starts where the last one ended: 0 to 3,
  // 4 to 19, 20 to 83, 84 to 339, 340 to 4435, then 4436 and up. Prefix 110 followed by the six
  // bits 000101 gives 20 + 5 = 25.
  if (!bit()) {
    bits = 2, offset = 0;
  } else if (!bit()) {
    bits = 4, offset = 4;
  } else if (!bit()) {
    bits = 6, offset = 20;
  } else if (!bit()) {
    bits = 8, offset = 84;
  } else if (!bit()) {
    bits = 12, offset = 340;
  } else {
    bits = 32, offset = 4436;
  }
  int64_t value = 0;
  for (int i = 0; i < bits; ++i) value = value * 2 + bit();
  value += offset;
  // Minus zero has no use as a number, so it serves as the out-of-band signal.
  if (sign && value == 0) return false;
  // The widest form can exceed an int; such values are nonsense, kept in range.
  if (value > INT_MAX) value = INT_MAX;
  *result = sign ? -static_cast<int>(value) : static_cast<int>(value);
  return true;
}

uint32_t MqDecoder::DecodeSymbolId(int codeLength, MqContextSet* contexts) {
  if (codeLength <= 0) return 0;
  // With at most 31 bits, the context passed to DecodeDecision still fits an int.
  if (codeLength > 31) codeLength = 31;
  uint64_t prev = 1;
  for (int i = 0; i < codeLength; ++i) {
    int b = DecodeDecision(static_cast<int>(prev), contexts);
    prev = prev * 2 + static_cast<uint64_t>(b);
  }
  // Takes off the leading 1. For length 3 and bits 1, 0, 1, prev runs 1, 3, 6, 13, and 13 - 8
  // gives 5.
  return static_cast<uint32_t>(prev - (uint64_t{1} << codeLength));
}

}  // namespace morvenda::document
