// JPX code-block decoding: the three coding passes per bit-plane over the MQ
// decoder (or raw bits under the arithmetic-coding bypass), and the
// reconstruction of each coefficient into its tile-component.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/document/jpx_decoder.h"
#include "engine/document/memory_source.h"
#include "engine/document/mq_decoder.h"

namespace morvenda::document {

namespace {

constexpr uint16_t kSignificant = 1;
constexpr uint16_t kVisited = 2;  // coded in this bit-plane's earlier pass
constexpr uint16_t kRefined = 4;
constexpr uint16_t kNegative = 8;
// Some neighbour is significant (below-stripe ones included), so that most
// coefficients are passed over on one test.
constexpr uint16_t kNeighbour = 16;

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
struct SignificanceTable {
  uint8_t context[4][3][3][5];
};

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

constexpr SignificanceTable MakeSignificanceTable() {
  SignificanceTable t{};
  for (int h = 0; h < 3; ++h) {
    for (int v = 0; v < 3; ++v) {
      for (int d = 0; d < 5; ++d) {
        const int low = LowBandContext(h, v, d);
        t.context[static_cast<int>(JpxBand::LL)][h][v][d] = static_cast<uint8_t>(low);
        t.context[static_cast<int>(JpxBand::LH)][h][v][d] = static_cast<uint8_t>(low);
        // Horizontally high-pass: the vertical neighbours lead.
        t.context[static_cast<int>(JpxBand::HL)][h][v][d] =
            static_cast<uint8_t>(LowBandContext(v, h, d));
        t.context[static_cast<int>(JpxBand::HH)][h][v][d] =
            static_cast<uint8_t>(DiagonalBandContext(h + v, d));
      }
    }
  }
  return t;
}

constexpr SignificanceTable kSignificance = MakeSignificanceTable();

// Sign context and its XOR bit, indexed by the clamped horizontal and vertical
// sign contributions plus one.
constexpr uint8_t kSignContext[3][3] = {{13, 12, 11}, {10, 9, 10}, {11, 12, 13}};
constexpr uint8_t kSignXor[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 0}};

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

// The state of one code block while its passes are decoded.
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
        table_(&kSignificance.context[static_cast<int>(band)]) {}

  MqDecoder* mq = nullptr;
  MqContextSet* contexts = nullptr;
  RawBitReader raw;

  template <bool kRaw>
  void SignificancePass(int bitPosition, uint8_t planeCount);
  template <bool kRaw>
  void RefinementPass(int bitPosition, uint8_t planeCount);
  void CleanupPass(int bitPosition, uint8_t planeCount);

 private:
  int Decide(int context) { return mq->DecodeDecision(context, contexts); }

  // Whether the neighbours below belong to the next stripe and are ignored.
  bool BelowHidden(int y) const { return causal_ && (y & 3) == 3; }

  int ContextOf(const uint16_t* f, int y) const {
    const int s = stride_;
    const int h = (f[-1] & kSignificant) + (f[1] & kSignificant);
    int v = f[-s] & kSignificant;
    int d = (f[-s - 1] & kSignificant) + (f[-s + 1] & kSignificant);
    if (!BelowHidden(y)) {
      v += f[s] & kSignificant;
      d += (f[s - 1] & kSignificant) + (f[s + 1] & kSignificant);
    }
    return (*table_)[h][v][d];
  }

  bool AnyNeighbour(const uint16_t* f, int y) const {
    const int s = stride_;
    uint16_t any = f[-1] | f[1] | f[-s] | f[-s - 1] | f[-s + 1];
    if (!BelowHidden(y)) any |= f[s] | f[s - 1] | f[s + 1];
    return (any & kSignificant) != 0;
  }

  static int SignOf(uint16_t n) { return (n & kSignificant) ? ((n & kNegative) ? -1 : 1) : 0; }

  template <bool kRaw>
  void DecodeSign(uint16_t* f, int y) {
    int negative;
    if (kRaw) {
      negative = raw.Bit();
    } else {
      const int s = stride_;
      const int hs = std::clamp(SignOf(f[-1]) + SignOf(f[1]), -1, 1) + 1;
      const int vs = std::clamp(SignOf(f[-s]) + (BelowHidden(y) ? 0 : SignOf(f[s])), -1, 1) + 1;
      negative = Decide(kSignContext[hs][vs]) ^ kSignXor[hs][vs];
    }
    *f |= kSignificant | (negative ? kNegative : 0);
    const int s = stride_;
    f[-s - 1] |= kNeighbour;
    f[-s] |= kNeighbour;
    f[-s + 1] |= kNeighbour;
    f[-1] |= kNeighbour;
    f[1] |= kNeighbour;
    f[s - 1] |= kNeighbour;
    f[s] |= kNeighbour;
    f[s + 1] |= kNeighbour;
  }

  uint16_t* Flag(int x, int y) { return flags_ + y * stride_ + x; }
  size_t Index(int x, int y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(w_) + static_cast<size_t>(x);
  }

  int w_;
  int h_;
  int stride_;
  bool causal_;
  uint32_t* magnitudes_;
  uint16_t* flags_;  // (0, 0) of a grid with a one-coefficient border
  uint8_t* planes_;  // bit-planes decoded per coefficient
  const uint8_t (*table_)[3][3][5];
};

template <bool kRaw>
void CodeBlockCoder::SignificancePass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      for (int y = y0; y < y1; ++y) {
        uint16_t* f = Flag(x, y);
        if ((*f & (kSignificant | kNeighbour)) != kNeighbour) continue;
        const int context = ContextOf(f, y);
        if (context == 0) continue;
        *f |= kVisited;
        planes_[Index(x, y)] = planeCount;
        if (kRaw ? raw.Bit() : Decide(context)) {
          magnitudes_[Index(x, y)] |= one;
          DecodeSign<kRaw>(f, y);
        }
      }
    }
  }
}

template <bool kRaw>
void CodeBlockCoder::RefinementPass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      for (int y = y0; y < y1; ++y) {
        uint16_t* f = Flag(x, y);
        if ((*f & (kSignificant | kVisited)) != kSignificant) continue;
        int bit;
        if (kRaw) {
          bit = raw.Bit();
        } else {
          const int context =
              (*f & kRefined) ? 16 : ((*f & kNeighbour) && AnyNeighbour(f, y) ? 15 : 14);
          bit = Decide(context);
        }
        if (bit) magnitudes_[Index(x, y)] |= one;
        *f |= kRefined;
        planes_[Index(x, y)] = planeCount;
      }
    }
  }
}

void CodeBlockCoder::CleanupPass(int bitPosition, uint8_t planeCount) {
  const uint32_t one = uint32_t{1} << bitPosition;
  for (int y0 = 0; y0 < h_; y0 += 4) {
    const int y1 = std::min(y0 + 4, h_);
    for (int x = 0; x < w_; ++x) {
      int y = y0;
      if (y1 - y0 == 4) {
        bool runMode = true;
        for (int k = 0; k < 4 && runMode; ++k) {
          const uint16_t* f = Flag(x, y0 + k);
          runMode = !(*f & (kSignificant | kVisited)) &&
                    (!(*f & kNeighbour) || ContextOf(f, y0 + k) == 0);
        }
        if (runMode) {
          if (!Decide(kRunLengthContext)) continue;
          int r = Decide(kUniformContext) << 1;
          r |= Decide(kUniformContext);
          y = y0 + r;
          uint16_t* f = Flag(x, y);
          magnitudes_[Index(x, y)] |= one;
          planes_[Index(x, y)] = planeCount;
          DecodeSign<false>(f, y);
          ++y;
        }
      }
      for (; y < y1; ++y) {
        uint16_t* f = Flag(x, y);
        if (*f & (kSignificant | kVisited)) continue;
        planes_[Index(x, y)] = planeCount;
        if (Decide((*f & kNeighbour) ? ContextOf(f, y) : 0)) {
          magnitudes_[Index(x, y)] |= one;
          DecodeSign<false>(f, y);
        }
      }
    }
  }
  for (int y = 0; y < h_; ++y) {
    uint16_t* row = Flag(0, y);
    for (int x = 0; x < w_; ++x) row[x] &= static_cast<uint16_t>(~kVisited);
  }
}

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
    MemorySource source(block.data.data(), static_cast<int64_t>(offset),
                        static_cast<int64_t>(length), nullptr);
    MqDecoder mq;
    mq.SetStream(&source, static_cast<int>(length));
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
        const float v = (static_cast<float>(m) + std::ldexp(0.5f, undecoded)) * step;
        tc.fdata[row + static_cast<size_t>(x)] = negative ? -v : v;
      }
    }
  }
}

}  // namespace morvenda::document
