// JPX code-block decoding: the three coding passes per bit-plane over the MQ
// decoder (or raw bits under the arithmetic-coding bypass), and the
// reconstruction of each coefficient into its tile-component.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "engine/document/jpx_decoder.h"
#include "engine/document/mq_decoder.h"

namespace morvenda::document {

namespace {

// Per-coefficient flags. The low byte says which of the eight neighbours are
// significant and the next four bits hold the signs of the four direct ones;
// both are kept up to date as coefficients turn significant, so every context
// comes from one table lookup instead of eight neighbour reads.
constexpr uint16_t kNorth = 0x01;
constexpr uint16_t kSouth = 0x02;
constexpr uint16_t kWest = 0x04;
constexpr uint16_t kEast = 0x08;
constexpr uint16_t kNorthWest = 0x10;
constexpr uint16_t kNorthEast = 0x20;
constexpr uint16_t kSouthWest = 0x40;
constexpr uint16_t kSouthEast = 0x80;
constexpr uint16_t kNeighbours = 0xFF;
constexpr uint16_t kNorthNegative = 0x100;
constexpr uint16_t kSouthNegative = 0x200;
constexpr uint16_t kWestNegative = 0x400;
constexpr uint16_t kEastNegative = 0x800;
constexpr uint16_t kSignificant = 0x1000;
// Coded in this bit-plane's significance pass; the cleanup pass clears it.
constexpr uint16_t kVisited = 0x2000;
constexpr uint16_t kRefined = 0x4000;
constexpr uint16_t kNegative = 0x8000;

constexpr int kRunLengthContext = 17;
constexpr int kUniformContext = 18;
constexpr int kContextCount = 19;
// Magnitudes are held in 32-bit integers with room for the rounding bit.
constexpr int kMaxPlanes = 30;

// Code-block style bits.
constexpr uint8_t kBypass = 0x01;
constexpr uint8_t kResetContexts = 0x02;
constexpr uint8_t kVerticallyCausal = 0x08;
constexpr uint8_t kSegmentationSymbols = 0x20;

// Significance context from the neighbour counts: horizontal h (0-2),
// vertical v (0-2) and diagonal d (0-4), per sub-band orientation.
constexpr int LowBandContext(int h, int v, int d) {
  if (h == 2) return 8;
  if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
  if (v == 2) return 4;
  if (v == 1) return 3;
  return d >= 2 ? 2 : d;
}

constexpr int DiagonalBandContext(int hv, int d) {
  if (d >= 3) return 8;
  if (d == 2) return hv >= 1 ? 7 : 6;
  if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
  return hv >= 2 ? 2 : hv;
}

constexpr int Has(int bits, uint16_t flag) { return (bits & flag) ? 1 : 0; }

// Indexed by orientation and the neighbour byte of the flags.
struct SignificanceTable {
  uint8_t context[4][256];
};

constexpr SignificanceTable MakeSignificanceTable() {
  SignificanceTable t{};
  for (int n = 0; n < 256; ++n) {
    const int h = Has(n, kWest) + Has(n, kEast);
    const int v = Has(n, kNorth) + Has(n, kSouth);
    const int d =
        Has(n, kNorthWest) + Has(n, kNorthEast) + Has(n, kSouthWest) + Has(n, kSouthEast);
    const int low = LowBandContext(h, v, d);
    t.context[static_cast<int>(JpxBand::LL)][n] = static_cast<uint8_t>(low);
    t.context[static_cast<int>(JpxBand::LH)][n] = static_cast<uint8_t>(low);
    // Horizontally high-pass: the vertical neighbours lead.
    t.context[static_cast<int>(JpxBand::HL)][n] = static_cast<uint8_t>(LowBandContext(v, h, d));
    t.context[static_cast<int>(JpxBand::HH)][n] = static_cast<uint8_t>(DiagonalBandContext(h + v, d));
  }
  return t;
}

constexpr SignificanceTable kSignificance = MakeSignificanceTable();

// Sign context and its XOR bit, indexed by the clamped horizontal and vertical
// sign contributions plus one.
constexpr uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

// Sign context (low 7 bits) and XOR bit (top bit) by SignIndex of the flags.
struct SignTable {
  uint8_t entry[256];
};

constexpr int SignIndex(uint16_t f) { return (f & 0x0F) | ((f >> 4) & 0xF0); }

constexpr int SignOf(int index, uint16_t significant, uint16_t negative) {
  return (index & significant) ? ((SignIndex(negative) & index) ? -1 : 1) : 0;
}

constexpr SignTable MakeSignTable() {
  SignTable t{};
  for (int n = 0; n < 256; ++n) {
    const int hs = std::clamp(SignOf(n, kWest, kWestNegative) + SignOf(n, kEast, kEastNegative),
                              -1, 1) + 1;
    const int vs = std::clamp(
                       SignOf(n, kNorth, kNorthNegative) + SignOf(n, kSouth, kSouthNegative), -1,
                       1) + 1;
    t.entry[n] = static_cast<uint8_t>(kSignContext[hs][vs] | (kSignXor[hs][vs] << 7));
  }
  return t;
}

constexpr SignTable kSign = MakeSignTable();

// Raw bits of a bypassed segment; a byte after 0xFF carries 7 bits. Past the
// end it reads 1 bits, as the MQ decoder reads 0xFF.
struct RawBitReader {
  const uint8_t* data = nullptr;
  size_t pos = 0;
  size_t end = 0;
  uint32_t byte = 0;
  int count = 0;

  int Bit() {
    if (count == 0) {
      const bool afterFF = byte == 0xFF;
      byte = pos < end ? data[pos++] : 0xFF;
      count = afterFF ? 7 : 8;
    }
    return static_cast<int>((byte >> --count) & 1);
  }
};

// The state of one code block while its passes are decoded. The passes walk
// stripes of four rows column by column; the flag grid has a one-coefficient
// border so neighbours need no bounds checks.
class CodeBlockCoder {
 public:
  CodeBlockCoder(int width, int height, JpxBand band, bool causal, uint32_t* magnitudes,
                 uint16_t* flags, uint8_t* planes)
      : w_(width),
        h_(height),
        stride_(width + 2),
        causal_(causal),
        magnitudes_(magnitudes),
        flags_(flags + width + 3),
        planes_(planes),
        table_(kSignificance.context[static_cast<int>(band)]) {}

  MqDecoder* mq = nullptr;
  MqContextSet* contexts = nullptr;
  RawBitReader raw;

  template <bool kRaw>
  void SignificancePass(int bitPosition, uint8_t planeCount);
  template <bool kRaw>
  void RefinementPass(int bitPosition, uint8_t planeCount);
  void CleanupPass(int bitPosition, uint8_t planeCount);

 private:
  // Every context this coder forms lies inside its set of kContextCount.
  static int Decide(MqRegisters& r, uint8_t* states, int context) {
    return r.DecodeDecisionAt(states + context);
  }

  // Marks *f significant and tells its neighbours. Under vertically causal
  // coding the last row of a stripe ignores the stripe below, so a first-row
  // coefficient does not tell the row above.
  void BecomeSignificant(uint16_t* f, int negative, int y) {
    const int s = stride_;
    const uint16_t n = negative ? 1 : 0;
    *f |= static_cast<uint16_t>(kSignificant | (n * kNegative));
    f[-1] |= static_cast<uint16_t>(kEast | (n * kEastNegative));
    f[1] |= static_cast<uint16_t>(kWest | (n * kWestNegative));
    f[s] |= static_cast<uint16_t>(kNorth | (n * kNorthNegative));
    f[s - 1] |= kNorthEast;
    f[s + 1] |= kNorthWest;
    if (!causal_ || (y & 3) != 0) {
      f[-s] |= static_cast<uint16_t>(kSouth | (n * kSouthNegative));
      f[-s - 1] |= kSouthEast;
      f[-s + 1] |= kSouthWest;
    }
  }

  // Neighbour bits of an insignificant coefficient, without branching.
  static uint32_t Candidate(uint16_t v) {
    return (v & kNeighbours) & ((v & kSignificant) ? 0u : 0xFFu);
  }

  // Whether an earlier pass of this bit-plane has dealt with a coefficient.
  static uint32_t Coded(uint16_t v) { return (v & (kSignificant | kVisited)) != 0; }
  // Whether a coefficient is significant from an earlier bit-plane.
  static uint32_t ToRefine(uint16_t v) { return (v & (kSignificant | kVisited)) == kSignificant; }

  template <bool kRaw>
  void DecodeSign(MqRegisters& r, uint8_t* states, uint16_t* f, int y) {
    int negative;
    if (kRaw) {
      negative = raw.Bit();
    } else {
      const uint8_t e = kSign.entry[SignIndex(*f)];
      negative = Decide(r, states, e & 0x7F) ^ (e >> 7);
    }
    BecomeSignificant(f, negative, y);
  }

  int w_;
  int h_;
  int stride_;
  bool causal_;
  uint32_t* magnitudes_;
  uint16_t* flags_;  // (0, 0) of a grid with a one-coefficient border
  uint8_t* planes_;  // bit-planes decoded per coefficient
  const uint8_t* table_;
};

template <bool kRaw>
void CodeBlockCoder::SignificancePass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  const int s = stride_;
  const size_t w = static_cast<size_t>(w_);
  MqRegisters r(mq);
  uint8_t* states = contexts->States();
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int rows = std::min(4, h_ - y0);
    uint16_t* stripe = flags_ + static_cast<std::ptrdiff_t>(y0) * s;
    uint32_t* ms = magnitudes_ + static_cast<size_t>(y0) * w;
    uint8_t* ps = planes_ + static_cast<size_t>(y0) * w;
    for (int x = 0; x < w_; ++x) {
      uint16_t* f = stripe + x;
      size_t i = static_cast<size_t>(x);
      // Most columns have nothing to code in this pass: one test for all four.
      if (rows == 4 && !(Candidate(f[0]) | Candidate(f[s]) | Candidate(f[2 * s]) |
                         Candidate(f[3 * s]))) {
        continue;
      }
      for (int k = 0; k < rows; ++k, f += s, i += w) {
        const uint16_t v = *f;
        // Only insignificant coefficients with a significant neighbour.
        if ((v & kSignificant) || !(v & kNeighbours)) continue;
        *f = static_cast<uint16_t>(v | kVisited);
        ps[i] = planeCount;
        if (kRaw ? raw.Bit() : Decide(r, states, table_[v & kNeighbours])) {
          ms[i] |= one;
          DecodeSign<kRaw>(r, states, f, y0 + k);
        }
      }
    }
  }
}

template <bool kRaw>
void CodeBlockCoder::RefinementPass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  const int s = stride_;
  const size_t w = static_cast<size_t>(w_);
  MqRegisters r(mq);
  uint8_t* states = contexts->States();
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int rows = std::min(4, h_ - y0);
    uint16_t* stripe = flags_ + static_cast<std::ptrdiff_t>(y0) * s;
    uint32_t* ms = magnitudes_ + static_cast<size_t>(y0) * w;
    uint8_t* ps = planes_ + static_cast<size_t>(y0) * w;
    for (int x = 0; x < w_; ++x) {
      uint16_t* f = stripe + x;
      size_t i = static_cast<size_t>(x);
      if (rows == 4 && !(ToRefine(f[0]) | ToRefine(f[s]) | ToRefine(f[2 * s]) |
                         ToRefine(f[3 * s]))) {
        continue;
      }
      for (int k = 0; k < rows; ++k, f += s, i += w) {
        const uint16_t v = *f;
        if ((v & (kSignificant | kVisited)) != kSignificant) continue;
        int bit;
        if (kRaw) {
          bit = raw.Bit();
        } else {
          bit = Decide(r, states, (v & kRefined) ? 16 : ((v & kNeighbours) ? 15 : 14));
        }
        if (bit) ms[i] |= one;
        *f = static_cast<uint16_t>(v | kRefined);
        ps[i] = planeCount;
      }
    }
  }
}

void CodeBlockCoder::CleanupPass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  const int s = stride_;
  const size_t w = static_cast<size_t>(w_);
  MqRegisters r(mq);
  uint8_t* states = contexts->States();
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int rows = std::min(4, h_ - y0);
    uint16_t* stripe = flags_ + static_cast<std::ptrdiff_t>(y0) * s;
    uint32_t* ms = magnitudes_ + static_cast<size_t>(y0) * w;
    uint8_t* ps = planes_ + static_cast<size_t>(y0) * w;
    for (int x = 0; x < w_; ++x) {
      uint16_t* f = stripe + x;
      size_t i = static_cast<size_t>(x);
      int k = 0;
      if (rows == 4 && (Coded(f[0]) & Coded(f[s]) & Coded(f[2 * s]) & Coded(f[3 * s]))) {
        // All four coded by the passes before; ready them for the next plane.
        for (int k4 = 0; k4 < 4; ++k4) f[k4 * s] &= static_cast<uint16_t>(~kVisited);
        continue;
      }
      // A full column of four untouched coefficients without significant
      // neighbours is coded as a run.
      if (rows == 4 &&
          ((f[0] | f[s] | f[2 * s] | f[3 * s]) & (kSignificant | kVisited | kNeighbours)) == 0) {
        if (!Decide(r, states, kRunLengthContext)) continue;
        k = Decide(r, states, kUniformContext) << 1;
        k |= Decide(r, states, kUniformContext);
        f += static_cast<std::ptrdiff_t>(k) * s;
        i += static_cast<size_t>(k) * w;
        ms[i] |= one;
        ps[i] = planeCount;
        DecodeSign<false>(r, states, f, y0 + k);
        ++k;
        f += s;
        i += w;
      }
      for (; k < rows; ++k, f += s, i += w) {
        const uint16_t v = *f;
        if (v & (kSignificant | kVisited)) {
          *f = static_cast<uint16_t>(v & ~kVisited);
          continue;
        }
        ps[i] = planeCount;
        if (Decide(r, states, table_[v & kNeighbours])) {
          ms[i] |= one;
          DecodeSign<false>(r, states, f, y0 + k);
        }
      }
    }
  }
}

// Half of 2^u for every count u of undecoded bit-planes, looked up rather
// than computed per coefficient.
struct HalfSteps {
  float value[kMaxPlanes + 1];
  HalfSteps() {
    for (int u = 0; u <= kMaxPlanes; ++u) value[u] = std::ldexp(0.5f, u);
  }
};
const HalfSteps kHalfSteps;

void ResetContexts(MqContextSet* contexts) {
  contexts->Clear();
  contexts->Set(0, 4, 0);
  contexts->Set(kRunLengthContext, 3, 0);
  contexts->Set(kUniformContext, 46, 0);
}

}  // namespace

void JpxDecoder::DecodeCodeBlock(JpxTileComponent& tc, const JpxSubband& band,
                                 const JpxCodeBlock& block) {
  const int w = block.x1 - block.x0;
  const int h = block.y1 - block.y0;
  if (w <= 0 || h <= 0 || block.passCount == 0 || block.data.empty()) return;
  const int planeTotal = band.magnitudeBits - block.zeroBitPlanes;
  if (planeTotal <= 0 || planeTotal > kMaxPlanes) return;
  const int passes = std::min(block.passCount, 3 * planeTotal - 2);
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  magnitudes_.assign(count, 0);
  planes_.assign(count, 0);
  flags_.assign(static_cast<size_t>(w + 2) * static_cast<size_t>(h + 2), 0);

  const uint8_t style = tc.params.codeBlockStyle;
  CodeBlockCoder coder(w, h, band.band, (style & kVerticallyCausal) != 0, magnitudes_.data(),
                       flags_.data(), planes_.data());
  MqContextSet contexts(kContextCount);
  ResetContexts(&contexts);
  coder.contexts = &contexts;

  int pass = 0;
  size_t offset = 0;
  for (const JpxSegment& segment : block.segments) {
    if (pass >= passes) break;
    const size_t length = std::min(static_cast<size_t>(segment.length), block.data.size() - offset);
    MqDecoder mq;
    mq.SetData(block.data.data() + offset, static_cast<int>(length));
    bool begun = false;
    coder.mq = &mq;
    coder.raw = RawBitReader{block.data.data(), offset, offset + length};
    for (int i = 0; i < segment.passes && pass < passes; ++i, ++pass) {
      // Pass 0 is the first cleanup; then significance, refinement, cleanup.
      const int kind = pass == 0 ? 2 : (pass - 1) % 3;
      const int plane = (pass + 2) / 3;
      const int bitPosition = planeTotal - 1 - plane;
      const uint8_t planeCount = static_cast<uint8_t>(plane + 1);
      const bool raw = (style & kBypass) && pass >= 10 && kind != 2;
      if (!raw && !begun) {
        mq.BeginSegment();
        begun = true;
      }
      if (kind == 0) {
        if (raw)
          coder.SignificancePass<true>(bitPosition, planeCount);
        else
          coder.SignificancePass<false>(bitPosition, planeCount);
      } else if (kind == 1) {
        if (raw)
          coder.RefinementPass<true>(bitPosition, planeCount);
        else
          coder.RefinementPass<false>(bitPosition, planeCount);
      } else {
        coder.CleanupPass(bitPosition, planeCount);
        if (style & kSegmentationSymbols) {
          for (int k = 0; k < 4; ++k) mq.DecodeDecision(kUniformContext, &contexts);
        }
      }
      if (style & kResetContexts) ResetContexts(&contexts);
    }
    offset += length;
  }

  // Reconstruction: undecoded bit-planes of a non-zero coefficient take the
  // middle of their range; the irreversible path scales by the band's step.
  const size_t stride = static_cast<size_t>(tc.Width());
  const size_t originX = static_cast<size_t>(band.dataX + block.x0 - band.x0);
  const size_t originY = static_cast<size_t>(band.dataY + block.y0 - band.y0);
  const bool reversible = tc.params.transform == 1;
  float step = 1.0f;
  if (!reversible) {
    static constexpr int kGain[4] = {0, 1, 1, 2};
    const int rb = tc.precision + kGain[static_cast<int>(band.band)];
    step = std::ldexp(1.0f + static_cast<float>(band.mantissa) / 2048.0f, rb - band.exponent);
  }
  for (int y = 0; y < h; ++y) {
    const size_t row = (originY + static_cast<size_t>(y)) * stride + originX;
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
      const uint32_t m = magnitudes_[i];
      if (m == 0) continue;
      const bool negative = (flags_[static_cast<size_t>(y + 1) * static_cast<size_t>(w + 2) +
                                    static_cast<size_t>(x + 1)] &
                             kNegative) != 0;
      const int undecoded = planeTotal - planes_[i];
      if (reversible) {
        int32_t v = static_cast<int32_t>(m + (undecoded > 0 ? uint32_t{1} << (undecoded - 1) : 0));
        tc.data[row + static_cast<size_t>(x)] = negative ? -v : v;
      } else {
        const float v = (static_cast<float>(m) + kHalfSteps.value[undecoded]) * step;
        tc.fdata[row + static_cast<size_t>(x)] = negative ? -v : v;
      }
    }
  }
}

}  // namespace morvenda::document
