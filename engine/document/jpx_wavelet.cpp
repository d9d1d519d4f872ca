// JPX tile reconstruction: code blocks into coefficients, the inverse 5/3 and
// 9/7 wavelet transforms, the inverse component transforms and the level shift.
#include <algorithm>
#include <cmath>
#include <cstddef>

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

// s points at the first of n samples with kPad free slots on either side; a
// sample holds L lanes side by side (several columns lifted at once).
template <int L, typename T>
void Extend(T* s, int n) {
  for (int k = 1; k <= kPad; ++k) {
    const T* before = s + static_cast<std::ptrdiff_t>(Reflect(-k, n)) * L;
    const T* after = s + static_cast<std::ptrdiff_t>(Reflect(n - 1 + k, n)) * L;
    for (int l = 0; l < L; ++l) {
      s[-k * L + l] = before[l];
      s[(n - 1 + k) * L + l] = after[l];
    }
  }
}

// First index at or after from whose coordinate (index + parity) is even.
int EvenFrom(int from, int parity) { return ((from + parity) & 1) ? from + 1 : from; }
int OddFrom(int from, int parity) { return ((from + parity) & 1) ? from : from + 1; }

template <int L>
void InverseTransform1D(int64_t* s, int n, int parity) {
  if (n == 1) {
    if (parity) {
      for (int l = 0; l < L; ++l) s[l] /= 2;
    }
    return;
  }
  Extend<L>(s, n);
  for (int j = EvenFrom(-kPad + 1, parity); j < n + kPad - 1; j += 2) {
    int64_t* m = s + static_cast<std::ptrdiff_t>(j) * L;
    for (int l = 0; l < L; ++l) m[l] -= (m[l - L] + m[l + L] + 2) >> 2;
  }
  for (int j = OddFrom(0, parity); j < n; j += 2) {
    int64_t* m = s + static_cast<std::ptrdiff_t>(j) * L;
    for (int l = 0; l < L; ++l) m[l] += (m[l - L] + m[l + L]) >> 1;
  }
}

// One lifting step: every second sample from first below end gains
// factor times the sum of its two neighbours.
template <int L>
void Lift(float* s, int first, int end, float factor) {
  for (int j = first; j < end; j += 2) {
    float* m = s + static_cast<std::ptrdiff_t>(j) * L;
    for (int l = 0; l < L; ++l) m[l] -= factor * (m[l - L] + m[l + L]);
  }
}

template <int L>
void Scale(float* s, int first, int end, float factor) {
  for (int j = first; j < end; j += 2) {
    float* m = s + static_cast<std::ptrdiff_t>(j) * L;
    for (int l = 0; l < L; ++l) m[l] *= factor;
  }
}

template <int L>
void InverseTransform1D(float* s, int n, int parity) {
  if (n == 1) {
    if (parity) {
      for (int l = 0; l < L; ++l) s[l] *= 0.5f;
    }
    return;
  }
  Extend<L>(s, n);
  const int lo = -kPad;
  const int hi = n + kPad;
  Scale<L>(s, EvenFrom(lo, parity), hi, kK);
  Scale<L>(s, OddFrom(lo, parity), hi, kInvK);
  Lift<L>(s, EvenFrom(lo + 1, parity), hi - 1, kDelta);
  Lift<L>(s, OddFrom(lo + 2, parity), hi - 2, kGamma);
  Lift<L>(s, EvenFrom(lo + 3, parity), hi - 3, kBeta);
  Lift<L>(s, OddFrom(lo + 4, parity), hi - 4, kAlpha);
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

int32_t Store(int32_t*, int64_t v) { return StoreReversible(v); }
float Store(float*, float v) { return StoreIrreversible(v); }

// Columns lifted together: rows of the group are contiguous, so walking down
// the columns reads whole cache lines and the lane loops vectorise.
constexpr int kLanes = 8;

// One level of the 2-D inverse over the top-left rw x rh of data: the low
// half of each row (lw samples) and the high half are interleaved by the
// level's first column parity, lifted, and stored back; then the columns, in
// groups of kLanes.
template <typename Sample, typename Line>
void InverseTransformLevel(Sample* data, size_t stride, int rw, int rh, int lw, int lh, int px,
                           int py, std::vector<Line>* work) {
  Line* s = work->data() + kPad;
  for (int y = 0; y < rh; ++y) {
    Sample* row = data + static_cast<size_t>(y) * stride;
    int low = 0, high = 0;
    for (int j = 0; j < rw; ++j) s[j] = ((j + px) & 1) ? row[lw + high++] : row[low++];
    InverseTransform1D<1>(s, rw, px);
    for (int j = 0; j < rw; ++j) row[j] = Store(row, s[j]);
  }
  s = work->data() + kPad * kLanes;
  for (int x = 0; x < rw; x += kLanes) {
    const int lanes = std::min(kLanes, rw - x);
    int low = 0, high = 0;
    for (int j = 0; j < rh; ++j) {
      const int from = ((j + py) & 1) ? lh + high++ : low++;
      const Sample* src = data + static_cast<size_t>(from) * stride + static_cast<size_t>(x);
      Line* dst = s + static_cast<std::ptrdiff_t>(j) * kLanes;
      for (int l = 0; l < lanes; ++l) dst[l] = src[l];
      // Spare lanes of the last group stay zero, so they stay defined.
      for (int l = lanes; l < kLanes; ++l) dst[l] = 0;
    }
    InverseTransform1D<kLanes>(s, rh, py);
    for (int j = 0; j < rh; ++j) {
      Sample* dst = data + static_cast<size_t>(j) * stride + static_cast<size_t>(x);
      const Line* src = s + static_cast<std::ptrdiff_t>(j) * kLanes;
      for (int l = 0; l < lanes; ++l) dst[l] = Store(dst, src[l]);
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
  // Room for a row, or for a group of kLanes columns.
  const size_t workSize = (static_cast<size_t>(longest) + 2 * kPad) * kLanes;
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
      // Rounds half up; a truncation corrected downwards is floor here, as
      // the clamped value fits an int32_t, and avoids a library call.
      const float v = StoreIrreversible(tc->fdata[i]) + 0.5f;
      int32_t t = static_cast<int32_t>(v);
      if (static_cast<float>(t) > v) --t;
      tc->data[i] = std::clamp(t + shift, low, high);
    }
    std::vector<float>().swap(tc->fdata);
  }
}

}  // namespace morvenda::document
