// JPX tile reconstruction: code blocks into coefficients, the inverse 5/3 and
// 9/7 wavelet transforms, the inverse component transforms and the level shift.
#include <algorithm>
#include <cmath>

#include "engine/document/error_report.h"
#include "engine/document/jpx_decoder.h"

namespace morvenda::document {

namespace {

// Samples of symmetric extension on each side of a line; the 9/7 lifting
// steps reach four samples out.
constexpr int kPad = 4;
// Damaged data can make reversible coefficients grow without bound through
// the lifting steps; lines are lifted in 64 bits and stored back clamped.
constexpr int64_t kReversibleLimit = int64_t{1} << 30;
constexpr float kIrreversibleLimit = 1.0e9f;

constexpr float kK = 1.230174104914001f;
constexpr float kInvK = 0.812893066115960905f;
constexpr float kAlpha = -1.586134342059924f;
constexpr float kBeta = -0.052980118572961f;
constexpr float kGamma = 0.882911075530934f;
constexpr float kDelta = 0.443506852043971f;

int Reflect(int i, int n) {
  const int period = 2 * (n - 1);
  int t = i % period;
  if (t < 0) t += period;
  return t < n ? t : period - t;
}

// s points at the first of n samples with kPad free slots on either side.
template <typename T>
void Extend(T* s, int n) {
  for (int k = 1; k <= kPad; ++k) {
    s[-k] = s[Reflect(-k, n)];
    s[n - 1 + k] = s[Reflect(n - 1 + k, n)];
  }
}

// First index at or after from whose coordinate (index + parity) is even.
int EvenFrom(int from, int parity) { return ((from + parity) & 1) ? from + 1 : from; }
int OddFrom(int from, int parity) { return ((from + parity) & 1) ? from : from + 1; }

void InverseTransform1D(int64_t* s, int n, int parity) {
  if (n == 1) {
    if (parity) s[0] /= 2;
    return;
  }
  Extend(s, n);
  for (int j = EvenFrom(-kPad + 1, parity); j < n + kPad - 1; j += 2) {
    s[j] -= (s[j - 1] + s[j + 1] + 2) >> 2;
  }
  for (int j = OddFrom(0, parity); j < n; j += 2) {
    s[j] += (s[j - 1] + s[j + 1]) >> 1;
  }
}

void InverseTransform1D(float* s, int n, int parity) {
  if (n == 1) {
    if (parity) s[0] *= 0.5f;
    return;
  }
  Extend(s, n);
  const int lo = -kPad;
  const int hi = n + kPad;
  for (int j = EvenFrom(lo, parity); j < hi; j += 2) s[j] *= kK;
  for (int j = OddFrom(lo, parity); j < hi; j += 2) s[j] *= kInvK;
  for (int j = EvenFrom(lo + 1, parity); j < hi - 1; j += 2) s[j] -= kDelta * (s[j - 1] + s[j + 1]);
  for (int j = OddFrom(lo + 2, parity); j < hi - 2; j += 2) s[j] -= kGamma * (s[j - 1] + s[j + 1]);
  for (int j = EvenFrom(lo + 3, parity); j < hi - 3; j += 2) s[j] -= kBeta * (s[j - 1] + s[j + 1]);
  for (int j = OddFrom(lo + 4, parity); j < hi - 4; j += 2) s[j] -= kAlpha * (s[j - 1] + s[j + 1]);
}

int32_t StoreReversible(int64_t v) {
  return static_cast<int32_t>(std::clamp(v, -kReversibleLimit, kReversibleLimit));
}
float StoreIrreversible(float v) {
  // Also turns a NaN from overflowed damaged data into a plain value.
  return v > kIrreversibleLimit
             ? kIrreversibleLimit
             : (v < -kIrreversibleLimit ? -kIrreversibleLimit : (v == v ? v : 0.0f));
}

// One level of the 2-D inverse over the top-left rw x rh of data: the low
// half of each row (lw samples) and the high half are interleaved by the
// level's first column parity, lifted, and stored back; then the columns.
template <typename Sample, typename Line>
void InverseTransformLevel(Sample* data, size_t stride, int rw, int rh, int lw, int lh, int px,
                           int py, std::vector<Line>* work) {
  Line* s = work->data() + kPad;
  for (int y = 0; y < rh; ++y) {
    Sample* row = data + static_cast<size_t>(y) * stride;
    int low = 0, high = 0;
    for (int j = 0; j < rw; ++j) s[j] = ((j + px) & 1) ? row[lw + high++] : row[low++];
    if constexpr (sizeof(Line) == sizeof(int64_t)) {
      InverseTransform1D(s, rw, px);
      for (int j = 0; j < rw; ++j) row[j] = StoreReversible(s[j]);
    } else {
      InverseTransform1D(s, rw, px);
      for (int j = 0; j < rw; ++j) row[j] = StoreIrreversible(s[j]);
    }
  }
  for (int x = 0; x < rw; ++x) {
    Sample* col = data + x;
    int low = 0, high = 0;
    for (int j = 0; j < rh; ++j) {
      s[j] = ((j + py) & 1) ? col[static_cast<size_t>(lh + high++) * stride]
                            : col[static_cast<size_t>(low++) * stride];
    }
    if constexpr (sizeof(Line) == sizeof(int64_t)) {
      InverseTransform1D(s, rh, py);
      for (int j = 0; j < rh; ++j) col[static_cast<size_t>(j) * stride] = StoreReversible(s[j]);
    } else {
      InverseTransform1D(s, rh, py);
      for (int j = 0; j < rh; ++j) col[static_cast<size_t>(j) * stride] = StoreIrreversible(s[j]);
    }
  }
}

}  // namespace

bool JpxDecoder::DecodeTile(JpxTile* tile) {
  for (JpxTileComponent& tc : tile->components) {
    if (tc.params.transform == 0) {
      tc.fdata.assign(static_cast<size_t>(tc.Width()) * static_cast<size_t>(tc.Height()), 0.0f);
    }
    for (JpxResolutionLevel& res : tc.levels) {
      for (JpxPrecinct& prec : res.precincts) {
        for (size_t b = 0; b < prec.bands.size(); ++b) {
          for (JpxCodeBlock& block : prec.bands[b].blocks) {
            DecodeCodeBlock(tc, res.subbands[b], block);
            std::vector<uint8_t>().swap(block.data);
          }
        }
      }
    }
    InverseTransform(&tc);
  }
  if (!InverseComponentTransform(tile)) return false;
  for (JpxTileComponent& tc : tile->components) {
    LevelShift(&tc);
    std::vector<JpxResolutionLevel>().swap(tc.levels);
  }
  std::vector<JpxPacketId>().swap(tile->packets);
  return true;
}

void JpxDecoder::InverseTransform(JpxTileComponent* tc) {
  const size_t stride = static_cast<size_t>(tc->Width());
  const int levels = static_cast<int>(tc->levels.size()) - 1;
  if (levels < 1 || tc->Width() <= 0 || tc->Height() <= 0) return;
  int longest = 0;
  for (const JpxResolutionLevel& res : tc->levels) {
    longest = std::max({longest, res.x1 - res.x0, res.y1 - res.y0});
  }
  const size_t workSize = static_cast<size_t>(longest) + 2 * kPad;
  std::vector<int64_t> intWork;
  std::vector<float> floatWork;
  if (tc->params.transform == 1) {
    intWork.assign(workSize, 0);
  } else {
    floatWork.assign(workSize, 0.0f);
  }
  for (int r = 1; r <= levels; ++r) {
    const JpxResolutionLevel& res = tc->levels[static_cast<size_t>(r)];
    const JpxResolutionLevel& low = tc->levels[static_cast<size_t>(r) - 1];
    const int rw = res.x1 - res.x0;
    const int rh = res.y1 - res.y0;
    if (rw <= 0 || rh <= 0) continue;
    const int lw = low.x1 - low.x0;
    const int lh = low.y1 - low.y0;
    if (tc->params.transform == 1) {
      InverseTransformLevel(tc->data.data(), stride, rw, rh, lw, lh, res.x0 & 1, res.y0 & 1,
                            &intWork);
    } else {
      InverseTransformLevel(tc->fdata.data(), stride, rw, rh, lw, lh, res.x0 & 1, res.y0 & 1,
                            &floatWork);
    }
  }
}

bool JpxDecoder::InverseComponentTransform(JpxTile* tile) {
  if (!tile->multiComponentTransform) return true;
  auto& c = tile->components;
  if (c.size() < 3 || c[1].Width() != c[0].Width() || c[2].Width() != c[0].Width() ||
      c[1].Height() != c[0].Height() || c[2].Height() != c[0].Height() ||
      c[1].params.transform != c[0].params.transform ||
      c[2].params.transform != c[0].params.transform) {
    ReportError(Tell(), "JPX component transform on unlike components");
    return false;
  }
  const size_t n = c[0].params.transform == 1 ? c[0].data.size() : c[0].fdata.size();
  if (c[0].params.transform == 1) {
    int32_t* y0 = c[0].data.data();
    int32_t* y1 = c[1].data.data();
    int32_t* y2 = c[2].data.data();
    for (size_t i = 0; i < n; ++i) {
      const int64_t g = int64_t{y0[i]} - ((int64_t{y2[i]} + y1[i]) >> 2);
      y0[i] = StoreReversible(int64_t{y2[i]} + g);
      const int64_t b = int64_t{y1[i]} + g;
      y1[i] = StoreReversible(g);
      y2[i] = StoreReversible(b);
    }
  } else {
    float* y0 = c[0].fdata.data();
    float* y1 = c[1].fdata.data();
    float* y2 = c[2].fdata.data();
    for (size_t i = 0; i < n; ++i) {
      const float y = y0[i], cb = y1[i], cr = y2[i];
      y0[i] = y + 1.402f * cr;
      y1[i] = y - 0.34413f * cb - 0.71414f * cr;
      y2[i] = y + 1.772f * cb;
    }
  }
  return true;
}

void JpxDecoder::LevelShift(JpxTileComponent* tc) {
  const int p = tc->precision;
  const int32_t low = tc->isSigned ? -(1 << (p - 1)) : 0;
  const int32_t high = tc->isSigned ? (1 << (p - 1)) - 1 : (1 << p) - 1;
  const int32_t shift = tc->isSigned ? 0 : 1 << (p - 1);
  if (tc->params.transform == 1) {
    for (int32_t& v : tc->data) v = std::clamp(v + shift, low, high);
  } else {
    tc->data.assign(tc->fdata.size(), 0);
    for (size_t i = 0; i < tc->data.size(); ++i) {
      const float v = std::floor(StoreIrreversible(tc->fdata[i]) + 0.5f);
      tc->data[i] = std::clamp(static_cast<int32_t>(v) + shift, low, high);
    }
    std::vector<float>().swap(tc->fdata);
  }
}

}  // namespace morvenda::document
