#include "engine/document/dct_decoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"

namespace morvenda::document {

namespace {

// Natural (row-major) position of the k-th coefficient in zig-zag order.
constexpr uint8_t kZigZag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Dequantised coefficients of real 8-bit data stay near +-1200; the inverse
// transform clamps damaged ones so that its first pass stays inside int32.
// (Coefficient times quantiser always fits: both are clamped to 16 bits.)
constexpr int kMaxDequantised = 4095;
// Successive approximation never shifts further for 8-bit data.
constexpr int kMaxApproxBit = 13;

inline int ClampDequantised(int v) { return std::clamp(v, -kMaxDequantised, kMaxDequantised); }
inline int16_t ClampCoefficient(int v) {
  return static_cast<int16_t>(std::clamp(v, -32767, 32767));
}
inline uint8_t ClampSample(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Colour conversion terms in 16.16 fixed point, one entry per sample value.
struct ColorTables {
  int crToR[256];
  int cbToB[256];
  int cbToG[256];
  int crToG[256];
};

constexpr ColorTables MakeColorTables() {
  ColorTables t{};
  for (int i = 0; i < 256; ++i) {
    const int c = i - 128;
    t.crToR[i] = (91881 * c + 32768) >> 16;
    t.cbToB[i] = (116130 * c + 32768) >> 16;
    t.cbToG[i] = -22553 * c;
    t.crToG[i] = -46802 * c + 32768;
  }
  return t;
}

constexpr ColorTables kColor = MakeColorTables();

// Inverse transform: the Loeffler-Ligtenberg-Moschytz factorisation with
// 13-bit constants and two extra fraction bits between the passes, rounded
// only at the end of each pass. Coarser constants with a rounding after every
// butterfly drift by up to three levels from other decoders once the colour
// conversion amplifies chroma; this form stays within one or two.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int kFix0_298631336 = 2446;
constexpr int kFix0_390180644 = 3196;
constexpr int kFix0_541196100 = 4433;
constexpr int kFix0_765366865 = 6270;
constexpr int kFix0_899976223 = 7373;
constexpr int kFix1_175875602 = 9633;
constexpr int kFix1_501321110 = 12299;
constexpr int kFix1_847759065 = 15137;
constexpr int kFix1_961570560 = 16069;
constexpr int kFix2_053119869 = 16819;
constexpr int kFix2_562915447 = 20995;
constexpr int kFix3_072711026 = 25172;

// Eight lanes of 32-bit values; the compiler maps them onto whatever vector
// unit the target has. On x86-64 the two hottest loops, the inverse transform
// and the colour conversion, also have AVX2 forms picked at run time; they
// give the same samples as the portable forms, only faster.
typedef int32_t Lanes __attribute__((vector_size(32)));
typedef uint32_t UnsignedLanes __attribute__((vector_size(32)));
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define MORVENDA_DCT_AVX2 1
#define MORVENDA_AVX2_FN __attribute__((target("avx2")))
#endif

// One 8-point pass over i[0..7] into o[0..7] (still scaled by 2^kConstBits),
// eight transforms at once, one per lane. E is the lane type: the first pass
// runs in int32_t, where clamped dequantised inputs cannot overflow. The
// second runs in uint32_t: its inputs have grown by the first pass's gain and
// damaged data could overflow a signed sum, while wrapping arithmetic gives
// the exact result whenever that result fits, as it does for every real image.
template <typename T, typename E>
inline void Idct8(const T* i, T* o) {
  // Even part.
  T z1 = (i[2] + i[6]) * E(kFix0_541196100);
  const T tmp2e = z1 + i[6] * E(-kFix1_847759065);
  const T tmp3e = z1 + i[2] * E(kFix0_765366865);
  const T tmp0e = (i[0] + i[4]) << kConstBits;
  const T tmp1e = (i[0] - i[4]) << kConstBits;
  const T tmp10 = tmp0e + tmp3e;
  const T tmp13 = tmp0e - tmp3e;
  const T tmp11 = tmp1e + tmp2e;
  const T tmp12 = tmp1e - tmp2e;
  // Odd part.
  z1 = i[7] + i[1];
  T z2 = i[5] + i[3];
  T z3 = i[7] + i[3];
  T z4 = i[5] + i[1];
  const T z5 = (z3 + z4) * E(kFix1_175875602);
  T tmp0 = i[7] * E(kFix0_298631336);
  T tmp1 = i[5] * E(kFix2_053119869);
  T tmp2 = i[3] * E(kFix3_072711026);
  T tmp3 = i[1] * E(kFix1_501321110);
  z1 = z1 * E(-kFix0_899976223);
  z2 = z2 * E(-kFix2_562915447);
  z3 = z3 * E(-kFix1_961570560) + z5;
  z4 = z4 * E(-kFix0_390180644) + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;
  o[0] = tmp10 + tmp3;
  o[7] = tmp10 - tmp3;
  o[1] = tmp11 + tmp2;
  o[6] = tmp11 - tmp2;
  o[2] = tmp12 + tmp1;
  o[5] = tmp12 - tmp1;
  o[3] = tmp13 + tmp0;
  o[4] = tmp13 - tmp0;
}

typedef uint8_t Bytes8 __attribute__((vector_size(8)));
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint8_t Bytes32 __attribute__((vector_size(32)));

// The low byte of every lane (the values are 0..255 already).
inline Bytes8 LowBytes(const Lanes& v) {
  const Bytes32 bytes = reinterpret_cast<Bytes32>(v);
  return __builtin_shufflevector(bytes, bytes, 0, 4, 8, 12, 16, 20, 24, 28);
}

// 8 x 8 transpose in three rounds of lane interleaving.
template <typename T>
inline void Transpose(const T* a, T* out) {
  T t[8], u[8];
  for (int i = 0; i < 8; i += 2) {
    t[i / 2] = __builtin_shufflevector(a[i], a[i + 1], 0, 8, 1, 9, 4, 12, 5, 13);
    t[i / 2 + 4] = __builtin_shufflevector(a[i], a[i + 1], 2, 10, 3, 11, 6, 14, 7, 15);
  }
  // t[0..3]: even columns of row pairs; t[4..7]: odd ones.
  for (int half = 0; half < 8; half += 4) {
    const T* v = t + half;
    u[half] = __builtin_shufflevector(v[0], v[1], 0, 1, 8, 9, 4, 5, 12, 13);
    u[half + 1] = __builtin_shufflevector(v[0], v[1], 2, 3, 10, 11, 6, 7, 14, 15);
    u[half + 2] = __builtin_shufflevector(v[2], v[3], 0, 1, 8, 9, 4, 5, 12, 13);
    u[half + 3] = __builtin_shufflevector(v[2], v[3], 2, 3, 10, 11, 6, 7, 14, 15);
  }
  // u[0], u[1]: columns 0|4 and 1|5 of rows 0-3; u[2], u[3]: the same of rows 4-7;
  // u[4..7]: columns 2|6 and 3|7.
  out[0] = __builtin_shufflevector(u[0], u[2], 0, 1, 2, 3, 8, 9, 10, 11);
  out[4] = __builtin_shufflevector(u[0], u[2], 4, 5, 6, 7, 12, 13, 14, 15);
  out[1] = __builtin_shufflevector(u[1], u[3], 0, 1, 2, 3, 8, 9, 10, 11);
  out[5] = __builtin_shufflevector(u[1], u[3], 4, 5, 6, 7, 12, 13, 14, 15);
  out[2] = __builtin_shufflevector(u[4], u[6], 0, 1, 2, 3, 8, 9, 10, 11);
  out[6] = __builtin_shufflevector(u[4], u[6], 4, 5, 6, 7, 12, 13, 14, 15);
  out[3] = __builtin_shufflevector(u[5], u[7], 0, 1, 2, 3, 8, 9, 10, 11);
  out[7] = __builtin_shufflevector(u[5], u[7], 4, 5, 6, 7, 12, 13, 14, 15);
}

// Flat block: the inverse transform of a lone dequantised DC value.
void FillFlatBlock(int dc, uint8_t* out, int stride) {
  const int v = ClampDequantised(dc) * (1 << kPass1Bits);
  constexpr int kShift = kPass1Bits + 3;
  const uint8_t sample = ClampSample(128 + ((v + (1 << (kShift - 1))) >> kShift));
  for (int row = 0; row < 8; ++row) std::memset(out + row * stride, sample, 8);
}

// Replicates every sample of src factor times into dst (width samples).
void Replicate(const uint8_t* src, uint8_t* dst, int width, int factor) {
  if (factor == 2) {
    int x = 0;
    for (; x + 1 < width; x += 2) dst[x] = dst[x + 1] = src[x >> 1];
    if (x < width) dst[x] = src[x >> 1];
    return;
  }
  for (int x = 0; x < width; ++x) dst[x] = src[x / factor];
}

// By reference: vectors passed by value would change the calling convention
// between the AVX2 and the default builds.
inline void ClampLanes(Lanes& v) {
  v &= ~(v >> 31);                     // negative to 0
  const Lanes over = (255 - v) >> 31;  // all ones above 255
  v = (v & ~over) | (over & 255);
}

// YCbCr to RGB for one line, eight pixels at a time; with halved chroma each
// chroma pair serves two pixels. Per pixel and free of calls: this runs for
// every pixel of a colour image.
void ConvertYccLinePortable(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                            uint8_t* dst, int width) {
  int x = 0;
  for (; x + 8 <= width; x += 8, dst += 24) {
    Bytes8 y8, cb8, cr8;
    std::memcpy(&y8, y + x, sizeof(y8));
    if (halfChroma) {
      Bytes8 cbPart = {}, crPart = {};
      std::memcpy(&cbPart, cb + x / 2, 4);
      std::memcpy(&crPart, cr + x / 2, 4);
      cb8 = __builtin_shufflevector(cbPart, cbPart, 0, 0, 1, 1, 2, 2, 3, 3);
      cr8 = __builtin_shufflevector(crPart, crPart, 0, 0, 1, 1, 2, 2, 3, 3);
    } else {
      std::memcpy(&cb8, cb + x, sizeof(cb8));
      std::memcpy(&cr8, cr + x, sizeof(cr8));
    }
    const Lanes lum = __builtin_convertvector(y8, Lanes);
    const Lanes blue = __builtin_convertvector(cb8, Lanes) - 128;
    const Lanes red = __builtin_convertvector(cr8, Lanes) - 128;
    Lanes r = lum + ((red * 91881 + 32768) >> 16);
    Lanes g = lum + ((blue * -22553 + red * -46802 + 32768) >> 16);
    Lanes b = lum + ((blue * 116130 + 32768) >> 16);
    ClampLanes(r);
    ClampLanes(g);
    ClampLanes(b);
    const Bytes8 r8 = LowBytes(r);
    const Bytes8 g8 = LowBytes(g);
    const Bytes8 b8 = LowBytes(b);
    const Bytes16 rg =
        __builtin_shufflevector(r8, g8, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const Bytes16 bb =
        __builtin_shufflevector(b8, b8, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7);
    // Pixel i takes rg[i], rg[8 + i] and bb[i] (index 16 + i).
    const Bytes16 low =
        __builtin_shufflevector(rg, bb, 0, 8, 16, 1, 9, 17, 2, 10, 18, 3, 11, 19, 4, 12, 20, 5);
    const Bytes8 high = __builtin_shufflevector(rg, bb, 13, 21, 6, 14, 22, 7, 15, 23);
    std::memcpy(dst, &low, sizeof(low));
    std::memcpy(dst + 16, &high, sizeof(high));
  }
  for (; x < width; ++x, dst += 3) {
    const int c = halfChroma ? x >> 1 : x;
    const int lum = y[x];
    dst[0] = ClampSample(lum + kColor.crToR[cr[c]]);
    dst[1] = ClampSample(lum + ((kColor.cbToG[cb[c]] + kColor.crToG[cr[c]]) >> 16));
    dst[2] = ClampSample(lum + kColor.cbToB[cb[c]]);
  }
}

// The portable inverse transform (see DctInverseTransform).
void InverseTransformPortable(const int32_t* block, uint8_t* out, int stride) {
  // Columns first: lane c of rows[v] is coefficient (v, c), so one pass over
  // the eight row vectors transforms all eight columns.
  Lanes rows[8];
  std::memcpy(rows, block, sizeof(rows));
  for (Lanes& v : rows) {
    const Lanes high = v > kMaxDequantised;
    const Lanes low = v < -kMaxDequantised;
    v = (v & ~(high | low)) | (high & kMaxDequantised) | (low & -kMaxDequantised);
  }
  Lanes pass1[8];
  Idct8<Lanes, int32_t>(rows, pass1);
  constexpr int kShift1 = kConstBits - kPass1Bits;
  for (Lanes& v : pass1) v = (v + (1 << (kShift1 - 1))) >> kShift1;
  // Then rows: transposed, lane y of columns[u] is value (y, u).
  Lanes columns[8];
  Transpose(pass1, columns);
  UnsignedLanes wrapped[8];
  std::memcpy(wrapped, columns, sizeof(wrapped));
  UnsignedLanes pass2[8];
  Idct8<UnsignedLanes, uint32_t>(wrapped, pass2);
  constexpr int kShift2 = kConstBits + kPass1Bits + 3;
  Lanes samples[8];  // samples[x], lane y
  for (int x = 0; x < 8; ++x) {
    samples[x] = (reinterpret_cast<Lanes>(pass2[x] + (1u << (kShift2 - 1))) >> kShift2) + 128;
    ClampLanes(samples[x]);
  }
  Lanes rowsOut[8];
  Transpose(samples, rowsOut);
  for (int y = 0; y < 8; ++y) {
    const Bytes8 bytes = LowBytes(rowsOut[y]);
    std::memcpy(out + y * stride, &bytes, sizeof(bytes));
  }
}

#ifdef MORVENDA_DCT_AVX2

// pshufb masks that spread one lane's 8 pixels (red and green bytes in rg,
// blue in bb) over 24 interleaved bytes: the first 16, then the last 8.
struct RgbMasks {
  int8_t rgFirst[32];
  int8_t bFirst[32];
  int8_t rgSecond[32];
  int8_t bSecond[32];
};

constexpr RgbMasks MakeRgbMasks() {
  RgbMasks m{};
  for (int lane = 0; lane < 2; ++lane) {
    for (int p = 0; p < 16; ++p) {
      for (int part = 0; part < 2; ++part) {
        const int out = part * 16 + p;
        const int pixel = out / 3;
        const int channel = out % 3;
        const bool used = out < 24;
        const int8_t fromRg = used && channel < 2 ? static_cast<int8_t>(channel * 8 + pixel) : -128;
        const int8_t fromB = used && channel == 2 ? static_cast<int8_t>(pixel) : -128;
        (part == 0 ? m.rgFirst : m.rgSecond)[lane * 16 + p] = fromRg;
        (part == 0 ? m.bFirst : m.bSecond)[lane * 16 + p] = fromB;
      }
    }
  }
  return m;
}

alignas(32) constexpr RgbMasks kRgbMasks = MakeRgbMasks();

// Two 16-bit sample sets a, b paired with 16-bit factors (ka, kb), summed
// in 32 bits, shifted down by 16 and narrowed again, in sample order.
MORVENDA_AVX2_FN inline __m256i PairTerm(__m256i a, __m256i b, __m256i factors) {
  const __m256i low =
      _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(a, b), factors), 16);
  const __m256i high =
      _mm256_srai_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(a, b), factors), 16);
  return _mm256_packs_epi32(low, high);
}

MORVENDA_AVX2_FN inline __m256i FactorPair(int low, int high) {
  return _mm256_set1_epi32(
      static_cast<int32_t>((static_cast<uint32_t>(high) << 16) | static_cast<uint16_t>(low)));
}

// ConvertYccLinePortable, sixteen pixels a step in 16-bit lanes. Each 16.16
// factor is split into a whole part added directly and a remainder that fits
// a 16-bit multiplier, so every sum is the portable one and the results agree
// exactly; the saturating packs do the clamping.
MORVENDA_AVX2_FN void ConvertYccLineAvx2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                                         bool halfChroma, uint8_t* dst, int width) {
  const __m256i bias = _mm256_set1_epi16(128);
  const __m256i two = _mm256_set1_epi16(2);
  // 1.402 = 1 + 26345/65536, 1.772 = 2 - 14942/65536, and the green terms
  // -22553 cb - 46802 cr = -22553 cb + 18734 cr - 65536 cr; the pair (c, 2)
  // with 16384 brings in the rounding 32768.
  const __m256i redFactors = FactorPair(26345, 16384);
  const __m256i blueFactors = FactorPair(-14942, 16384);
  const __m256i greenFactors = FactorPair(-22553, 18734);
  const __m256i rgFirst = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRgbMasks.rgFirst));
  const __m256i bFirst = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRgbMasks.bFirst));
  const __m256i rgSecond = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRgbMasks.rgSecond));
  const __m256i bSecond = _mm256_load_si256(reinterpret_cast<const __m256i*>(kRgbMasks.bSecond));
  const __m256i roundG = _mm256_set1_epi32(32768);
  int x = 0;
  for (; x + 16 <= width; x += 16, dst += 48) {
    const __m256i lum =
        _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x)));
    __m128i cb8, cr8;
    if (halfChroma) {
      const __m128i cbHalf = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2));
      const __m128i crHalf = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2));
      cb8 = _mm_unpacklo_epi8(cbHalf, cbHalf);
      cr8 = _mm_unpacklo_epi8(crHalf, crHalf);
    } else {
      cb8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + x));
      cr8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + x));
    }
    const __m256i blue = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cb8), bias);
    const __m256i red = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cr8), bias);
    const __m256i r = _mm256_add_epi16(_mm256_add_epi16(lum, red), PairTerm(red, two, redFactors));
    const __m256i b = _mm256_add_epi16(_mm256_add_epi16(lum, _mm256_add_epi16(blue, blue)),
                                       PairTerm(blue, two, blueFactors));
    const __m256i greenPairsLow = _mm256_unpacklo_epi16(blue, red);
    const __m256i greenPairsHigh = _mm256_unpackhi_epi16(blue, red);
    const __m256i greenLow = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(greenPairsLow, greenFactors), roundG), 16);
    const __m256i greenHigh = _mm256_srai_epi32(
        _mm256_add_epi32(_mm256_madd_epi16(greenPairsHigh, greenFactors), roundG), 16);
    const __m256i g =
        _mm256_sub_epi16(_mm256_add_epi16(lum, _mm256_packs_epi32(greenLow, greenHigh)), red);
    // Per 128-bit lane: red and green of eight pixels, then blue.
    const __m256i rg = _mm256_packus_epi16(r, g);
    const __m256i bb = _mm256_packus_epi16(b, b);
    const __m256i first =
        _mm256_or_si256(_mm256_shuffle_epi8(rg, rgFirst), _mm256_shuffle_epi8(bb, bFirst));
    const __m256i second =
        _mm256_or_si256(_mm256_shuffle_epi8(rg, rgSecond), _mm256_shuffle_epi8(bb, bSecond));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 16), _mm256_castsi256_si128(second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 40), _mm256_extracti128_si256(second, 1));
  }
  if (x < width) {
    const int done = halfChroma ? x / 2 : x;
    ConvertYccLinePortable(y + x, cb + done, cr + done, halfChroma, dst, width - x);
  }
}

// Lanes of low and high with the 16-bit values paired: low in the low half
// of each 32-bit lane, high in the high half (both must fit 16 bits).
MORVENDA_AVX2_FN inline __m256i Pair16(__m256i low, __m256i high) {
  return _mm256_blend_epi16(low, _mm256_slli_epi32(high, 16), 0xAA);
}

// Idct8 for inputs that fit 16 bits. Every output is a sum of products of
// the inputs, so the factors are gathered per input and one multiply-add
// does two products; the sums are the same integers as Idct8's.
MORVENDA_AVX2_FN inline void Idct8Pairs(const __m256i* i, __m256i* o) {
  const __m256i p04 = Pair16(i[0], i[4]);
  const __m256i p26 = Pair16(i[2], i[6]);
  const __m256i p17 = Pair16(i[1], i[7]);
  const __m256i p35 = Pair16(i[3], i[5]);
  constexpr int kOne = 1 << kConstBits;
  constexpr int kZ5 = kFix1_175875602;
  // Even part.
  const __m256i tmp0e = _mm256_madd_epi16(p04, FactorPair(kOne, kOne));
  const __m256i tmp1e = _mm256_madd_epi16(p04, FactorPair(kOne, -kOne));
  const __m256i tmp2e =
      _mm256_madd_epi16(p26, FactorPair(kFix0_541196100, kFix0_541196100 - kFix1_847759065));
  const __m256i tmp3e =
      _mm256_madd_epi16(p26, FactorPair(kFix0_541196100 + kFix0_765366865, kFix0_541196100));
  const __m256i tmp10 = _mm256_add_epi32(tmp0e, tmp3e);
  const __m256i tmp13 = _mm256_sub_epi32(tmp0e, tmp3e);
  const __m256i tmp11 = _mm256_add_epi32(tmp1e, tmp2e);
  const __m256i tmp12 = _mm256_sub_epi32(tmp1e, tmp2e);
  // Odd part: pairs (i1, i7) and (i3, i5).
  const __m256i tmp0 = _mm256_add_epi32(
      _mm256_madd_epi16(p17, FactorPair(kZ5 - kFix0_899976223,
                                        kFix0_298631336 - kFix0_899976223 - kFix1_961570560 + kZ5)),
      _mm256_madd_epi16(p35, FactorPair(kZ5 - kFix1_961570560, kZ5)));
  const __m256i tmp1 = _mm256_add_epi32(
      _mm256_madd_epi16(p17, FactorPair(kZ5 - kFix0_390180644, kZ5)),
      _mm256_madd_epi16(p35, FactorPair(kZ5 - kFix2_562915447, kFix2_053119869 - kFix2_562915447 -
                                                                   kFix0_390180644 + kZ5)));
  const __m256i tmp2 = _mm256_add_epi32(
      _mm256_madd_epi16(p17, FactorPair(kZ5, kZ5 - kFix1_961570560)),
      _mm256_madd_epi16(p35, FactorPair(kFix3_072711026 - kFix2_562915447 - kFix1_961570560 + kZ5,
                                        kZ5 - kFix2_562915447)));
  const __m256i tmp3 = _mm256_add_epi32(
      _mm256_madd_epi16(p17, FactorPair(kFix1_501321110 - kFix0_899976223 - kFix0_390180644 + kZ5,
                                        kZ5 - kFix0_899976223)),
      _mm256_madd_epi16(p35, FactorPair(kZ5, kZ5 - kFix0_390180644)));
  o[0] = _mm256_add_epi32(tmp10, tmp3);
  o[7] = _mm256_sub_epi32(tmp10, tmp3);
  o[1] = _mm256_add_epi32(tmp11, tmp2);
  o[6] = _mm256_sub_epi32(tmp11, tmp2);
  o[2] = _mm256_add_epi32(tmp12, tmp1);
  o[5] = _mm256_sub_epi32(tmp12, tmp1);
  o[3] = _mm256_add_epi32(tmp13, tmp0);
  o[4] = _mm256_sub_epi32(tmp13, tmp0);
}

// InverseTransformPortable with paired multiply-adds, the clamps done by
// min/max and the final narrowing by saturating packs, which clamp to 0..255
// on the way. The second pass pairs too when the first pass's results fit
// 16 bits, as they do for real images; damaged data takes the 32-bit pass.
MORVENDA_AVX2_FN void InverseTransformAvx2(const int32_t* block, uint8_t* out, int stride) {
  const __m256i most = _mm256_set1_epi32(kMaxDequantised);
  const __m256i least = _mm256_set1_epi32(-kMaxDequantised);
  __m256i rows[8];
  for (int v = 0; v < 8; ++v) {
    const __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + v * 8));
    rows[v] = _mm256_max_epi32(_mm256_min_epi32(in, most), least);
  }
  __m256i pass1[8];
  Idct8Pairs(rows, pass1);
  constexpr int kShift1 = kConstBits - kPass1Bits;
  const __m256i round1 = _mm256_set1_epi32(1 << (kShift1 - 1));
  const __m256i offset16 = _mm256_set1_epi32(32768);
  __m256i outside = _mm256_setzero_si256();
  Lanes pass1Lanes[8];
  for (int v = 0; v < 8; ++v) {
    pass1[v] = _mm256_srai_epi32(_mm256_add_epi32(pass1[v], round1), kShift1);
    outside = _mm256_or_si256(outside, _mm256_add_epi32(pass1[v], offset16));
    pass1Lanes[v] = reinterpret_cast<Lanes>(pass1[v]);
  }
  Lanes columns[8];
  Transpose(pass1Lanes, columns);
  constexpr int kShift2 = kConstBits + kPass1Bits + 3;
  const __m256i round2 = _mm256_set1_epi32((1 << (kShift2 - 1)) + (128 << kShift2));
  __m256i s[8];  // s[x], lane y
  if (_mm256_testz_si256(outside, _mm256_set1_epi32(static_cast<int32_t>(0xFFFF0000u)))) {
    __m256i in[8];
    for (int u = 0; u < 8; ++u) in[u] = reinterpret_cast<__m256i>(columns[u]);
    Idct8Pairs(in, s);
    for (__m256i& v : s) v = _mm256_srai_epi32(_mm256_add_epi32(v, round2), kShift2);
  } else {
    UnsignedLanes wrapped[8];
    std::memcpy(wrapped, columns, sizeof(wrapped));
    UnsignedLanes pass2[8];
    Idct8<UnsignedLanes, uint32_t>(wrapped, pass2);
    for (int x = 0; x < 8; ++x) {
      s[x] = reinterpret_cast<__m256i>(
          (reinterpret_cast<Lanes>(pass2[x] + (1u << (kShift2 - 1))) >> kShift2) + 128);
    }
  }
  // Per 128-bit lane (rows 0-3, then 4-7): byte 4x + y for columns 0-3 in
  // left, 4-7 in right; a byte shuffle turns each into 4 x 4 row order.
  const __m256i left =
      _mm256_packus_epi16(_mm256_packs_epi32(s[0], s[1]), _mm256_packs_epi32(s[2], s[3]));
  const __m256i right =
      _mm256_packus_epi16(_mm256_packs_epi32(s[4], s[5]), _mm256_packs_epi32(s[6], s[7]));
  const __m256i toRows = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0,
                                          4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i leftRows = _mm256_shuffle_epi8(left, toRows);
  const __m256i rightRows = _mm256_shuffle_epi8(right, toRows);
  // Rows 0, 1 | 4, 5 and rows 2, 3 | 6, 7, eight bytes each.
  const __m256i even = _mm256_unpacklo_epi32(leftRows, rightRows);
  const __m256i odd = _mm256_unpackhi_epi32(leftRows, rightRows);
  const __m128i pairs[4] = {_mm256_castsi256_si128(even), _mm256_castsi256_si128(odd),
                            _mm256_extracti128_si256(even, 1), _mm256_extracti128_si256(odd, 1)};
  for (int i = 0; i < 4; ++i) {
    uint8_t* row = out + static_cast<ptrdiff_t>(2 * i) * stride;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row), pairs[i]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(row + stride),
                     _mm_unpackhi_epi64(pairs[i], pairs[i]));
  }
}

// Whether the processor runs the AVX2 forms; asked once.
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

#endif  // MORVENDA_DCT_AVX2

// Bit k set where coefficients[k] is not zero.
uint64_t NonzeroMaskPortable(const int16_t* coefficients) {
  uint64_t mask = 0;
  for (int k = 0; k < 64; ++k) mask |= uint64_t{coefficients[k] != 0} << k;
  return mask;
}

#ifdef MORVENDA_DCT_AVX2
MORVENDA_AVX2_FN uint64_t NonzeroMaskAvx2(const int16_t* coefficients) {
  const __m256i zero = _mm256_setzero_si256();
  uint64_t mask = 0;
  for (int half = 0; half < 2; ++half) {
    const __m256i* in = reinterpret_cast<const __m256i*>(coefficients + half * 32);
    const __m256i a = _mm256_cmpeq_epi16(_mm256_loadu_si256(in), zero);
    const __m256i b = _mm256_cmpeq_epi16(_mm256_loadu_si256(in + 1), zero);
    // The pack interleaves 64-bit quarters; the permute puts them back in order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packs_epi16(a, b), 0xD8);
    const uint32_t zeros = static_cast<uint32_t>(_mm256_movemask_epi8(bytes));
    mask |= uint64_t{~zeros} << (half * 32);
  }
  return mask;
}
#endif

uint64_t NonzeroMask(const int16_t* coefficients) {
#ifdef MORVENDA_DCT_AVX2
  if (kHaveAvx2) return NonzeroMaskAvx2(coefficients);
#endif
  return NonzeroMaskPortable(coefficients);
}

void ConvertYccLine(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, bool halfChroma,
                    uint8_t* dst, int width) {
#ifdef MORVENDA_DCT_AVX2
  if (kHaveAvx2) return ConvertYccLineAvx2(y, cb, cr, halfChroma, dst, width);
#endif
  ConvertYccLinePortable(y, cb, cr, halfChroma, dst, width);
}

}  // namespace

void DctInverseTransform(int32_t* block, uint8_t* out, int stride) {
#ifdef MORVENDA_DCT_AVX2
  if (kHaveAvx2) return InverseTransformAvx2(block, out, stride);
#endif
  InverseTransformPortable(block, out, stride);
}

void ConvertDctColors(uint8_t* pixels, int pixelCount, int samplesPerPixel) {
  if (samplesPerPixel != 3 && samplesPerPixel != 4) return;
  const int invert = samplesPerPixel == 4 ? 255 : 0;
  for (int i = 0; i < pixelCount; ++i, pixels += samplesPerPixel) {
    const int y = pixels[0], cb = pixels[1], cr = pixels[2];
    pixels[0] = static_cast<uint8_t>(invert ^ ClampSample(y + kColor.crToR[cr]));
    pixels[1] = static_cast<uint8_t>(
        invert ^ ClampSample(y + ((kColor.cbToG[cb] + kColor.crToG[cr]) >> 16)));
    pixels[2] = static_cast<uint8_t>(invert ^ ClampSample(y + kColor.cbToB[cb]));
  }
}

bool DctHuffmanTable::Build(const uint8_t counts[16], const uint8_t* symbolBytes) {
  int total = 0;
  int code = 0;
  for (int length = 1; length <= 16; ++length) {
    firstCode[length] = static_cast<uint16_t>(code);
    count[length] = counts[length - 1];
    firstSymbol[length] = static_cast<uint16_t>(total);
    total += counts[length - 1];
    code += counts[length - 1];
    // More codes than the length can hold would alias shorter ones.
    if (code > (1 << length) || total > 256) return false;
    code <<= 1;
  }
  std::memcpy(symbols, symbolBytes, total);
  std::memset(lookup, 0, sizeof(lookup));
  for (int length = 1; length <= kLookupBits; ++length) {
    const int spread = kLookupBits - length;
    for (int i = 0; i < count[length]; ++i) {
      const int prefix = (firstCode[length] + i) << spread;
      const uint16_t entry =
          static_cast<uint16_t>((length << 8) | symbols[firstSymbol[length] + i]);
      for (int j = 0; j < (1 << spread); ++j) lookup[prefix + j] = entry;
    }
  }
  std::memset(fastAc, 0, sizeof(fastAc));
  for (int prefix = 0; prefix < (1 << kLookupBits); ++prefix) {
    const int entry = lookup[prefix];
    const int length = entry >> 8;
    const int size = entry & 15;
    if (length == 0 || size == 0 || length + size > kLookupBits) continue;
    int amplitude = (prefix >> (kLookupBits - length - size)) & ((1 << size) - 1);
    if (amplitude < (1 << (size - 1))) amplitude -= (1 << size) - 1;
    fastAc[prefix] = amplitude * 4096 + ((entry & 0xF0)) + length + size;
  }
  return true;
}

DctDecoder::DctDecoder(ByteStream* below, int colorTransform)
    : DecodeFilter(below), setting_(colorTransform) {}

DctDecoder::~DctDecoder() { delete underlying_; }

void DctDecoder::StopReading() {
  for (Component& c : components_) {
    std::vector<uint8_t>().swap(c.rows);
    std::vector<int16_t>().swap(c.coefficients);
  }
  std::vector<uint8_t>().swap(output_);
  for (auto& line : upsampled_) std::vector<uint8_t>().swap(line);
  out_ = outEnd_ = nullptr;
  nextRow_ = rowsDecoded_ = 0;
  failed_ = true;
  underlying_->StopReading();
}

ByteString* DctDecoder::MakePsFilterText(int psLevel, const char* indent) {
  if (psLevel < 2) return nullptr;
  ByteString* text = underlying_->MakePsFilterText(psLevel, indent);
  if (!text) return nullptr;
  text->AppendText(indent);
  text->AppendText("<< >> /DCTDecode filter\n");
  return text;
}

int DctDecoder::ReadSamples(uint8_t* buffer, int count) {
  int done = 0;
  while (done < count && (out_ != outEnd_ || NextRows())) {
    const int n = static_cast<int>(std::min<ptrdiff_t>(count - done, outEnd_ - out_));
    std::memcpy(buffer + done, out_, n);
    out_ += n;
    done += n;
  }
  return done;
}

bool DctDecoder::HoldsBinary(bool /*isLast*/) { return underlying_->HoldsBinary(true); }

// ---------------------------------------------------------------------------
// Rewind and set-up

void DctDecoder::Rewind() {
  StopReading();
  underlying_->Rewind();
  progressive_ = wholeImage_ = false;
  width_ = height_ = componentCount_ = 0;
  maxH_ = maxV_ = 1;
  mcusWide_ = mcusHigh_ = 0;
  frameSeen_ = false;
  scanCount_ = 0;
  restartInterval_ = 0;
  mcuRow_ = 0;
  for (Component& c : components_) c = Component();
  // A scan that names a table this pass never defined finds no codes.
  for (int i = 0; i < 4; ++i) dcTables_[i] = acTables_[i] = DctHuffmanTable();
  std::memset(quant_, 0, sizeof(quant_));
  bitBuf_ = 0;
  bitCount_ = padBits_ = 0;
  marker_ = kNoMarker;

  if (!ReadHeaders(true)) return;
  // PDF's default: three components are YCbCr unless the ColorTransform
  // entry or an Adobe segment says otherwise. Identifiers 'R', 'G', 'B' do
  // not count: PDF files carry YCbCr data under them, and readers convert it.
  if (setting_ == -1) setting_ = componentCount_ == 3 ? 1 : 0;
  transform_ = setting_ != 0 && componentCount_ >= 3;
  if (!SetUpBuffers()) return;
  failed_ = false;
  ResetRestartState();
  expectedRestart_ = 0xD0;
  if (!wholeImage_) return;
  do {
    ReadScan();
    ResetRestartState();
    expectedRestart_ = 0xD0;
  } while (ReadHeaders(false));
}

bool DctDecoder::SetUpBuffers() {
  if (width_ <= 0 || height_ <= 0) {
    if (height_ == 0 && width_ > 0) {
      ReportError(Tell(), "DCT: image height 0 (lines given later) is not supported");
    } else {
      ReportError(Tell(), "bad image size");
    }
    return false;
  }
  const int mcuWidth = 8 * maxH_;
  const int mcuHeight = 8 * maxV_;
  mcusWide_ = (width_ + mcuWidth - 1) / mcuWidth;
  mcusHigh_ = (height_ + mcuHeight - 1) / mcuHeight;
  wholeImage_ = progressive_ || scanCount_ != componentCount_;
  int64_t samples = 0;
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.blocksWide = mcusWide_ * c.h;
    c.blocksHigh = mcusHigh_ * c.v;
    c.rowStride = c.blocksWide * 8;
    samples += int64_t{c.blocksWide} * c.blocksHigh * 64;
  }
  if (wholeImage_ && samples > kMaxSamples) {
    ReportError(Tell(), "bad image size");
    return false;
  }
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    c.rows.assign(static_cast<size_t>(c.rowStride) * c.v * 8, 0);
    if (wholeImage_) {
      c.coefficients.assign(static_cast<size_t>(c.blocksWide) * c.blocksHigh * 64, 0);
    }
    if (c.h != maxH_) upsampled_[i].assign(width_, 0);
  }
  output_.assign(static_cast<size_t>(width_) * componentCount_, 0);
  return true;
}

void DctDecoder::ResetRestartState() {
  mcusLeft_ = restartInterval_;
  bitBuf_ = 0;
  bitCount_ = padBits_ = 0;
  for (Component& c : components_) c.dcPrediction = 0;
  eobRun_ = 0;
}

bool DctDecoder::HandleRestart() {
  if (restartInterval_ > 0) {
    if (mcusLeft_ == 0) {
      const int marker = FindMarker();
      if (marker != expectedRestart_) {
        ReportError(Tell(), "DCT: incorrect restart marker");
        // The marker stays for the header reading that follows the scan.
        marker_ = marker;
        return false;
      }
      expectedRestart_ = expectedRestart_ == 0xD7 ? 0xD0 : expectedRestart_ + 1;
      ResetRestartState();
    }
    --mcusLeft_;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Headers

int DctDecoder::Read16() {
  const int high = underlying_->ReadByte();
  const int low = underlying_->ReadByte();
  if (high < 0 || low < 0) return -1;
  return (high << 8) | low;
}

bool DctDecoder::ReadSegmentBytes(uint8_t* out, int count, const char* error) {
  for (int i = 0; i < count; ++i) {
    const int c = underlying_->ReadByte();
    if (c < 0) {
      ReportError(Tell(), "%s", error);
      return false;
    }
    if (out) out[i] = static_cast<uint8_t>(c);
  }
  return true;
}

int DctDecoder::FindMarker() {
  if (marker_ != kNoMarker) {
    const int marker = marker_;
    marker_ = kNoMarker;
    return marker;
  }
  for (;;) {
    int c;
    do {
      c = underlying_->ReadByte();
    } while (c >= 0 && c != 0xFF);
    if (c < 0) return -1;
    do {
      c = underlying_->ReadByte();
    } while (c == 0xFF);
    if (c != 0) return c;
  }
}

bool DctDecoder::ReadHeaders(bool firstPass) {
  for (;;) {
    const int marker = FindMarker();
    switch (marker) {
      case 0xC0:
      case 0xC1:
      case 0xC2:
        // Later scans index the buffers made for the first frame; a new
        // geometry there would send them outside.
        if (!firstPass) {
          ReportError(Tell(), "DCT: second frame header");
          return false;
        }
        if (!ReadFrameHeader(marker == 0xC2)) return false;
        break;
      case 0xC4:
        if (!ReadHuffmanTables()) return false;
        break;
      case 0xD8:
        break;
      case 0xD9:
        return false;
      case 0xDA:
        return ReadScanHeader();
      case 0xDB:
        if (!ReadQuantTables()) return false;
        break;
      case 0xDD:
        if (!ReadRestartInterval()) return false;
        break;
      case 0xE0:
        if (!ReadJfifSegment()) return false;
        break;
      case 0xEE:
        if (!ReadAdobeSegment()) return false;
        break;
      case -1:
        ReportError(Tell(), "DCT: bad header (end of data)");
        return false;
      default:
        if (marker >= 0xE0) {
          if (!SkipSegment()) return false;
          break;
        }
        ReportError(Tell(), "DCT: unsupported marker 0x%02x", marker);
        return false;
    }
  }
}

bool DctDecoder::SkipSegment() {
  const int length = Read16();
  if (length < 0) {
    ReportError(Tell(), "DCT: bad segment length");
    return false;
  }
  return ReadSegmentBytes(nullptr, length - 2, "DCT: segment cut short");
}

bool DctDecoder::ReadFrameHeader(bool progressive) {
  Read16();  // length: the fields below say how much follows
  const int precision = underlying_->ReadByte();
  const int height = Read16();
  const int width = Read16();
  const int count = underlying_->ReadByte();
  if (count < 1 || count > 4) {
    ReportError(Tell(), "DCT: bad number of components in frame");
    componentCount_ = 0;
    return false;
  }
  if (precision != 8) {
    ReportError(Tell(), "DCT: unsupported precision %d", precision);
    return false;
  }
  if (height < 0 || width < 0) {
    ReportError(Tell(), "DCT: bad frame header");
    return false;
  }
  progressive_ = progressive;
  height_ = height;
  width_ = width;
  componentCount_ = count;
  maxH_ = maxV_ = 1;
  for (int i = 0; i < count; ++i) {
    Component& c = components_[i];
    c.id = underlying_->ReadByte();
    const int sampling = underlying_->ReadByte();
    c.quantTable = underlying_->ReadByte();
    c.h = sampling >> 4;
    c.v = sampling & 15;
    if (sampling < 0 || c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) {
      ReportError(Tell(), "DCT: bad sampling factors");
      componentCount_ = 0;
      return false;
    }
    if (c.quantTable < 0 || c.quantTable > 3) {
      ReportError(Tell(), "DCT: bad quantisation table number");
      componentCount_ = 0;
      return false;
    }
  }
  if (count == 1) components_[0].h = components_[0].v = 1;
  for (int i = 0; i < count; ++i) {
    maxH_ = std::max(maxH_, components_[i].h);
    maxV_ = std::max(maxV_, components_[i].v);
  }
  // Replication maps whole pixels only when every factor divides the largest.
  for (int i = 0; i < count; ++i) {
    if (maxH_ % components_[i].h != 0 || maxV_ % components_[i].v != 0) {
      ReportError(Tell(), "DCT: unsupported sampling factors");
      componentCount_ = 0;
      return false;
    }
  }
  frameSeen_ = true;
  return true;
}

bool DctDecoder::ReadScanHeader() {
  if (!frameSeen_) {
    ReportError(Tell(), "DCT: scan header before the frame header");
    return false;
  }
  const int length = Read16();
  const int count = underlying_->ReadByte();
  if (count < 1 || count > 4) {
    ReportError(Tell(), "DCT: bad number of components in scan");
    scanCount_ = 0;
    return false;
  }
  if (length != 2 * count + 6) {
    ReportError(Tell(), "DCT: bad scan header");
    return false;
  }
  scanCount_ = count;
  for (Component& c : components_) c.inScan = false;
  for (int i = 0; i < count; ++i) {
    const int id = underlying_->ReadByte();
    const int tables = underlying_->ReadByte();
    int match = -1;
    if (i < componentCount_ && components_[i].id == id) {
      match = i;
    } else {
      for (int j = 0; j < componentCount_; ++j) {
        if (components_[j].id == id) {
          match = j;
          break;
        }
      }
    }
    if (match < 0 || id < 0) {
      ReportError(Tell(), "DCT: bad component identifier in scan");
      return false;
    }
    if (tables < 0 || (tables >> 4) > 3 || (tables & 15) > 3) {
      ReportError(Tell(), "DCT: bad Huffman table number in scan");
      return false;
    }
    Component& c = components_[match];
    c.inScan = true;
    c.dcTable = tables >> 4;
    c.acTable = tables & 15;
    scanComponents_[i] = &c;
  }
  const int start = underlying_->ReadByte();
  const int end = underlying_->ReadByte();
  const int approx = underlying_->ReadByte();
  if (start < 0 || end < 0 || approx < 0 || end > 63 || start > end) {
    ReportError(Tell(), "DCT: bad scan header");
    return false;
  }
  spectralStart_ = start;
  spectralEnd_ = end;
  approxHigh_ = approx >> 4;
  approxLow_ = approx & 15;
  if (progressive_) {
    // DC and AC bands never share a scan, and AC bands are coded one
    // component at a time.
    const bool badBand = start == 0 ? end != 0 : count != 1;
    if (badBand || approxHigh_ > kMaxApproxBit || approxLow_ > kMaxApproxBit) {
      ReportError(Tell(), "DCT: bad progressive scan header");
      return false;
    }
  }
  return true;
}

bool DctDecoder::ReadQuantTables() {
  int remaining = Read16() - 2;
  while (remaining >= 1) {
    const int spec = underlying_->ReadByte();
    const int precision = spec >> 4;
    const int table = spec & 15;
    if (spec < 0 || precision > 1 || table > 3) {
      ReportError(Tell(), "DCT: bad quantisation table");
      return false;
    }
    for (int i = 0; i < 64; ++i) {
      const int value = precision ? Read16() : underlying_->ReadByte();
      if (value < 0) {
        ReportError(Tell(), "DCT: bad quantisation table");
        return false;
      }
      quant_[table][kZigZag[i]] = static_cast<uint16_t>(value);
    }
    remaining -= precision ? 129 : 65;
  }
  return true;
}

bool DctDecoder::ReadHuffmanTables() {
  int remaining = Read16() - 2;
  while (remaining > 0) {
    const int spec = underlying_->ReadByte();
    if (spec < 0 || (spec & 15) > 3) {
      ReportError(Tell(), "DCT: bad Huffman table");
      return false;
    }
    uint8_t counts[16];
    if (!ReadSegmentBytes(counts, 16, "DCT: bad Huffman table")) return false;
    int total = 0;
    for (const uint8_t n : counts) total += n;
    if (total > 256) {
      ReportError(Tell(), "DCT: Huffman table of more than 256 symbols");
      return false;
    }
    uint8_t symbols[256];
    if (!ReadSegmentBytes(symbols, total, "DCT: bad Huffman table")) return false;
    DctHuffmanTable& table = (spec & 0x10) ? acTables_[spec & 15] : dcTables_[spec & 15];
    if (!table.Build(counts, symbols)) {
      ReportError(Tell(), "DCT: bad Huffman table");
      return false;
    }
    remaining -= 17 + total;
  }
  return true;
}

bool DctDecoder::ReadRestartInterval() {
  if (Read16() != 4) {
    ReportError(Tell(), "DCT: bad restart interval segment");
    return false;
  }
  const int interval = Read16();
  if (interval < 0) {
    ReportError(Tell(), "DCT: bad restart interval segment");
    return false;
  }
  restartInterval_ = interval;
  return true;
}

bool DctDecoder::ReadJfifSegment() {
  int length = Read16() - 2;
  if (length < -1) {
    ReportError(Tell(), "DCT: bad JFIF segment");
    return false;
  }
  // Nothing in it changes the decoding: three components are YCbCr with a
  // JFIF segment or without one.
  return ReadSegmentBytes(nullptr, length, "DCT: bad JFIF segment");
}

bool DctDecoder::ReadAdobeSegment() {
  const int length = Read16();
  if (length < 0) {
    ReportError(Tell(), "DCT: bad Adobe segment");
    return false;
  }
  uint8_t bytes[12];
  const int have = std::clamp(length - 2, 0, 12);
  if (!ReadSegmentBytes(bytes, have, "DCT: bad Adobe segment")) return false;
  // An APP14 segment of another origin, or a short one, carries no transform
  // of ours; the image decodes on without it.
  if (length < 14 || std::memcmp(bytes, "Adobe", 5) != 0) {
    ReportError(Tell(), "DCT: APP14 segment without Adobe transform, skipped");
  } else {
    setting_ = static_cast<int8_t>(bytes[11]);
  }
  return ReadSegmentBytes(nullptr, length - 2 - have, "DCT: bad Adobe segment");
}

void DctDecoder::ReadTrailer() {
  if (FindMarker() != 0xD9) ReportError(Tell(), "DCT: missing end-of-image marker");
}

// ---------------------------------------------------------------------------
// Bit reader

void DctDecoder::FillBits() {
  // Locals: the reads are virtual calls, after which members would have to
  // be loaded again.
  uint64_t buf = bitBuf_;
  int count = bitCount_;
  while (count <= 56) {
    int byte = 0;
    if (marker_ != kNoMarker) {
      padBits_ += 8;
    } else {
      byte = underlying_->ReadByte();
      if (byte == 0xFF) {
        int next;
        do {
          next = underlying_->ReadByte();
        } while (next == 0xFF);
        if (next != 0) {
          marker_ = next;  // -1 at end of data
          byte = 0;
          padBits_ += 8;
        }
      } else if (byte < 0) {
        marker_ = -1;
        byte = 0;
        padBits_ += 8;
      }
    }
    buf |= static_cast<uint64_t>(byte) << (56 - count);
    count += 8;
  }
  bitBuf_ = buf;
  bitCount_ = count;
}

[[gnu::always_inline]] inline int DctDecoder::DecodeHuffman(const DctHuffmanTable& table) {
  if (bitCount_ < 32) FillBits();
  const uint16_t entry = table.lookup[bitBuf_ >> (64 - DctHuffmanTable::kLookupBits)];
  if (entry != 0) {
    const int length = entry >> 8;
    bitBuf_ <<= length;
    bitCount_ -= length;
    return entry & 0xFF;
  }
  const int code16 = static_cast<int>(bitBuf_ >> 48);
  for (int length = DctHuffmanTable::kLookupBits + 1; length <= 16; ++length) {
    const int difference = (code16 >> (16 - length)) - table.firstCode[length];
    if (difference >= 0 && difference < table.count[length]) {
      bitBuf_ <<= length;
      bitCount_ -= length;
      return table.symbols[table.firstSymbol[length] + difference];
    }
  }
  return -1;
}

[[gnu::always_inline]] inline int DctDecoder::ReadBits(int n) {
  if (n == 0) return 0;
  if (bitCount_ < n) FillBits();
  const int value = static_cast<int>(bitBuf_ >> (64 - n));
  bitBuf_ <<= n;
  bitCount_ -= n;
  return value;
}

[[gnu::always_inline]] inline int DctDecoder::ReceiveExtend(int size) {
  const int value = ReadBits(size);
  return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
}

// ---------------------------------------------------------------------------
// Row-wise path: interleaved sequential data, one MCU row at a time

bool DctDecoder::DecodeBaselineBlock(Component& c, uint8_t* out, int stride) {
  const DctHuffmanTable& dc = dcTables_[c.dcTable];
  const DctHuffmanTable& ac = acTables_[c.acTable];
  const uint16_t* q = quant_[c.quantTable];
  // The block stays all zero between blocks; only the places written are
  // cleared again, which costs less than zeroing all 64 every time.
  int32_t* block = block_;
  uint8_t written[64];
  int writtenCount = 0;
  auto clearWritten = [&] {
    block[0] = 0;
    for (int i = 0; i < writtenCount; ++i) block[written[i]] = 0;
  };
  // The bit buffer lives in locals while the block decodes, so that it stays
  // in registers; the members are brought up to date around every call.
  uint64_t buf = bitBuf_;
  int count = bitCount_;
  auto store = [&] {
    bitBuf_ = buf;
    bitCount_ = count;
  };
  auto load = [&] {
    buf = bitBuf_;
    count = bitCount_;
  };
  auto refill = [&] {
    if (count < 32) {
      store();
      FillBits();
      load();
    }
  };
  auto decode = [&](const DctHuffmanTable& table) {
    refill();
    const uint16_t entry = table.lookup[buf >> (64 - DctHuffmanTable::kLookupBits)];
    if (entry != 0) {
      buf <<= entry >> 8;
      count -= entry >> 8;
      return entry & 0xFF;
    }
    store();
    const int symbol = DecodeHuffman(table);
    load();
    return symbol;
  };
  // size 1..16; enough bits are there after a decode.
  auto extend = [&](int size) {
    const int value = static_cast<int>(buf >> (64 - size));
    buf <<= size;
    count -= size;
    return value < (1 << (size - 1)) ? value - (1 << size) + 1 : value;
  };
  auto fail = [&](const char* message) {
    clearWritten();
    store();
    ReportError(Tell(), "%s", message);
    return false;
  };

  const int size = decode(dc);
  if (size < 0 || size > 16) return fail("DCT: bad Huffman code");
  if (size) c.dcPrediction = std::clamp(c.dcPrediction + extend(size), -32767, 32767);
  block[0] = c.dcPrediction * q[0];
  for (int k = 1; k < 64;) {
    refill();
    const int fast = ac.fastAc[buf >> (64 - DctHuffmanTable::kLookupBits)];
    if (fast != 0) {
      buf <<= fast & 15;
      count -= fast & 15;
      k += (fast >> 4) & 15;
      if (k < 64) {
        const int pos = kZigZag[k];
        block[pos] = (fast >> 12) * q[pos];
        written[writtenCount++] = static_cast<uint8_t>(pos);
      }
      ++k;
      continue;
    }
    const int symbol = decode(ac);
    if (symbol < 0) return fail("DCT: bad Huffman code");
    const int run = symbol >> 4;
    const int bits = symbol & 15;
    if (bits == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    k += run;
    const int value = extend(bits);
    if (k < 64) {
      const int pos = kZigZag[k];
      block[pos] = value * q[pos];
      written[writtenCount++] = static_cast<uint8_t>(pos);
    }
    ++k;
  }
  store();
  if (Overran()) return fail("DCT: entropy-coded data ends early");
  if (writtenCount == 0) {
    FillFlatBlock(block[0], out, stride);
  } else {
    DctInverseTransform(block, out, stride);
  }
  clearWritten();
  return true;
}

bool DctDecoder::DecodeMcuRow() {
  for (int mx = 0; mx < mcusWide_; ++mx) {
    if (!HandleRestart()) return false;
    for (int i = 0; i < componentCount_; ++i) {
      Component& c = components_[i];
      for (int by = 0; by < c.v; ++by) {
        uint8_t* row = c.rows.data() + static_cast<size_t>(by) * 8 * c.rowStride;
        for (int bx = 0; bx < c.h; ++bx) {
          if (!DecodeBaselineBlock(c, row + (mx * c.h + bx) * 8, c.rowStride)) return false;
        }
      }
    }
  }
  return true;
}

bool DctDecoder::NextRows() {
  if (nextRow_ < rowsDecoded_) {
    DeliverRow(nextRow_++);
    return true;
  }
  const int mcuHeight = 8 * maxV_;
  if (failed_ || mcuRow_ >= mcusHigh_) return false;
  if (wholeImage_) {
    TransformMcuRow();
  } else if (!DecodeMcuRow()) {
    failed_ = true;
    out_ = outEnd_ = nullptr;
    return false;
  }
  rowsDecoded_ = std::min(mcuHeight, height_ - mcuRow_ * mcuHeight);
  nextRow_ = 0;
  ++mcuRow_;
  if (!wholeImage_ && mcuRow_ == mcusHigh_) ReadTrailer();
  DeliverRow(nextRow_++);
  return true;
}

void DctDecoder::DeliverRow(int r) {
  const int n = componentCount_;
  const uint8_t* lines[4];
  int ratio[4];
  for (int i = 0; i < n; ++i) {
    const Component& c = components_[i];
    lines[i] = c.rows.data() + static_cast<size_t>(r / (maxV_ / c.v)) * c.rowStride;
    ratio[i] = maxH_ / c.h;
  }
  if (n == 1) {
    // Gray rows are delivered from where they were decoded.
    out_ = lines[0];
    outEnd_ = out_ + width_;
    return;
  }
  // One row at a time, so that it is still in the nearest cache when read.
  uint8_t* dst = output_.data();
  out_ = dst;
  outEnd_ = dst + static_cast<size_t>(width_) * n;
  if (n == 3 && transform_ && ratio[0] == 1 && ratio[1] == ratio[2] && ratio[1] <= 2) {
    ConvertYccRow(lines[0], lines[1], lines[2], ratio[1] == 2, dst);
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (ratio[i] != 1) {
      Replicate(lines[i], upsampled_[i].data(), width_, ratio[i]);
      lines[i] = upsampled_[i].data();
    }
  }
  if (n == 3 && transform_) {
    ConvertYccRow(lines[0], lines[1], lines[2], false, dst);
    return;
  }
  for (int x = 0; x < width_; ++x) {
    for (int i = 0; i < n; ++i) *dst++ = lines[i][x];
  }
  if (transform_ && n == 4) ConvertDctColors(output_.data(), width_, 4);
}

void DctDecoder::ConvertYccRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr,
                               bool halfChroma, uint8_t* dst) {
  ConvertYccLine(y, cb, cr, halfChroma, dst, width_);
}

// ---------------------------------------------------------------------------
// Whole-image path: every scan into coefficient planes, then the transform

void DctDecoder::TransformMcuRow() {
  alignas(32) int32_t block[64];
  for (int i = 0; i < componentCount_; ++i) {
    Component& c = components_[i];
    const uint16_t* q = quant_[c.quantTable];
    for (int by = 0; by < c.v; ++by) {
      const size_t blockRow = static_cast<size_t>(mcuRow_) * c.v + by;
      const int16_t* coef = c.coefficients.data() + blockRow * c.blocksWide * 64;
      uint8_t* out = c.rows.data() + static_cast<size_t>(by) * 8 * c.rowStride;
      for (int bx = 0; bx < c.blocksWide; ++bx, coef += 64) {
        // Most coefficients are zero: only the others are put in place.
        uint64_t nonzero = NonzeroMask(coef);
        if ((nonzero >> 1) == 0) {
          FillFlatBlock(coef[0] * q[0], out + bx * 8, c.rowStride);
          continue;
        }
        std::memset(block, 0, sizeof(block));
        for (; nonzero != 0; nonzero &= nonzero - 1) {
          const int k = __builtin_ctzll(nonzero);
          const int pos = kZigZag[k];
          block[pos] = coef[k] * q[pos];
        }
        DctInverseTransform(block, out + bx * 8, c.rowStride);
      }
    }
  }
}

void DctDecoder::ReadScan() {
  if (scanCount_ == 1) {
    ReadSingleComponentScan(*scanComponents_[0]);
  } else {
    ReadInterleavedScan();
  }
}

void DctDecoder::ReadInterleavedScan() {
  for (int my = 0; my < mcusHigh_; ++my) {
    for (int mx = 0; mx < mcusWide_; ++mx) {
      if (!HandleRestart()) return;
      for (int i = 0; i < componentCount_; ++i) {
        Component& c = components_[i];
        if (!c.inScan) continue;
        for (int by = 0; by < c.v; ++by) {
          const size_t blockRow = static_cast<size_t>(my) * c.v + by;
          int16_t* coef = c.coefficients.data() + (blockRow * c.blocksWide + mx * c.h) * 64;
          for (int bx = 0; bx < c.h; ++bx) {
            if (!DecodeScanBlock(c, coef + bx * 64)) return;
          }
        }
      }
    }
  }
}

void DctDecoder::ReadSingleComponentScan(Component& c) {
  // The component's own grid: its share of the image, in whole blocks.
  const int64_t wide = (int64_t{width_} * c.h + 8 * maxH_ - 1) / (8 * maxH_);
  const int64_t high = (int64_t{height_} * c.v + 8 * maxV_ - 1) / (8 * maxV_);
  for (int64_t by = 0; by < high; ++by) {
    int16_t* coef = c.coefficients.data() + by * c.blocksWide * 64;
    for (int64_t bx = 0; bx < wide; ++bx) {
      if (!HandleRestart()) return;
      if (!DecodeScanBlock(c, coef + bx * 64)) return;
    }
  }
}

bool DctDecoder::DecodeScanBlock(Component& c, int16_t* coefficients) {
  bool ok;
  if (!progressive_) {
    ok = DecodeSequential(c, coefficients);
  } else if (spectralStart_ == 0) {
    ok = approxHigh_ == 0 ? DecodeDcFirst(c, coefficients) : DecodeDcRefine(coefficients);
  } else {
    ok = approxHigh_ == 0 ? DecodeAcFirst(c, coefficients) : DecodeAcRefine(c, coefficients);
  }
  if (ok && Overran()) {
    ReportError(Tell(), "DCT: entropy-coded data ends early");
    return false;
  }
  return ok;
}

bool DctDecoder::DecodeDcDifference(Component& c) {
  const int size = DecodeHuffman(dcTables_[c.dcTable]);
  if (size < 0 || size > 16) {
    ReportError(Tell(), "DCT: bad Huffman code");
    return false;
  }
  if (size) c.dcPrediction = std::clamp(c.dcPrediction + ReceiveExtend(size), -32767, 32767);
  return true;
}

bool DctDecoder::DecodeSequential(Component& c, int16_t* coefficients) {
  if (!DecodeDcDifference(c)) return false;
  int16_t block[64] = {};
  block[0] = static_cast<int16_t>(c.dcPrediction);
  const DctHuffmanTable& ac = acTables_[c.acTable];
  for (int k = 1; k < 64;) {
    const int symbol = DecodeHuffman(ac);
    if (symbol < 0) {
      ReportError(Tell(), "DCT: bad Huffman code");
      return false;
    }
    const int run = symbol >> 4;
    const int bits = symbol & 15;
    if (bits == 0) {
      if (run != 15) break;
      k += 16;
      continue;
    }
    k += run;
    const int value = ReceiveExtend(bits);
    if (k < 64) block[k] = ClampCoefficient(value);
    ++k;
  }
  std::memcpy(coefficients, block, sizeof(block));
  return true;
}

bool DctDecoder::DecodeDcFirst(Component& c, int16_t* coefficients) {
  if (!DecodeDcDifference(c)) return false;
  coefficients[0] = ClampCoefficient(coefficients[0] + c.dcPrediction * (1 << approxLow_));
  return true;
}

bool DctDecoder::DecodeDcRefine(int16_t* coefficients) {
  if (ReadBits(1)) coefficients[0] = ClampCoefficient(coefficients[0] + (1 << approxLow_));
  return true;
}

bool DctDecoder::DecodeAcFirst(Component& c, int16_t* coefficients) {
  if (eobRun_ > 0) {
    --eobRun_;
    return true;
  }
  const DctHuffmanTable& ac = acTables_[c.acTable];
  for (int k = spectralStart_; k <= spectralEnd_; ++k) {
    const int symbol = DecodeHuffman(ac);
    if (symbol < 0) {
      ReportError(Tell(), "DCT: bad Huffman code");
      return false;
    }
    const int run = symbol >> 4;
    const int bits = symbol & 15;
    if (bits == 0) {
      if (run == 15) {
        k += 15;
        continue;
      }
      eobRun_ = (1 << run) + ReadBits(run) - 1;
      break;
    }
    k += run;
    const int value = ReceiveExtend(bits);
    if (k <= spectralEnd_) coefficients[k] = ClampCoefficient(value * (1 << approxLow_));
  }
  return true;
}

bool DctDecoder::DecodeAcRefine(Component& c, int16_t* coefficients) {
  const int plus = 1 << approxLow_;
  // Which coefficients of the band were significant before this scan; the
  // ones made significant by it lie behind the position reached, so the mask
  // stays right for everything ahead. Walking its bits skips the zeros
  // without a test per coefficient.
  const uint64_t band = (~uint64_t{0} >> (63 - spectralEnd_)) & (~uint64_t{0} << spectralStart_);
  const uint64_t significant = NonzeroMask(coefficients) & band;
  // A correction bit adds to the magnitude, so a negative value moves away
  // from zero; the bit is only taken when it is not there already. The bits
  // of the significant coefficients in positions are read in their order.
  auto refine = [&](uint64_t positions) {
    while (positions != 0) {
      const int n = std::min(__builtin_popcountll(positions), 32);
      uint32_t bits = static_cast<uint32_t>(ReadBits(n)) << (32 - n);
      for (int i = 0; i < n; ++i, bits <<= 1, positions &= positions - 1) {
        const int pos = __builtin_ctzll(positions);
        const int value = coefficients[pos];
        const int add = (bits >> 31) != 0 && (value & plus) == 0 ? plus : 0;
        coefficients[pos] = ClampCoefficient(value >= 0 ? value + add : value - add);
      }
    }
  };
  int k = spectralStart_;
  if (eobRun_ == 0) {
    const DctHuffmanTable& ac = acTables_[c.acTable];
    for (; k <= spectralEnd_; ++k) {
      const int symbol = DecodeHuffman(ac);
      if (symbol < 0) {
        ReportError(Tell(), "DCT: bad Huffman code");
        return false;
      }
      const int run = symbol >> 4;
      int value = 0;
      if (symbol & 15) {
        // A newly significant coefficient is always of magnitude one.
        value = ReadBits(1) ? plus : -plus;
      } else if (run != 15) {
        eobRun_ = (1 << run) + ReadBits(run);
        break;
      }
      // Skip run zero-valued coefficients (refining the others passed) and
      // stop on the next zero one, which takes the new value.
      const uint64_t ahead = ~uint64_t{0} << k;
      uint64_t zeros = band & ~significant & ahead;
      for (int i = 0; i < run && zeros != 0; ++i) zeros &= zeros - 1;
      const int stop = zeros != 0 ? __builtin_ctzll(zeros) : spectralEnd_ + 1;
      const uint64_t passed = stop >= 64 ? ~uint64_t{0} : (uint64_t{1} << stop) - 1;
      refine(significant & ahead & passed);
      k = stop;
      if (value != 0 && k <= spectralEnd_) coefficients[k] = static_cast<int16_t>(value);
    }
  }
  if (eobRun_ > 0) {
    if (k <= spectralEnd_) refine(significant & (~uint64_t{0} << k));
    --eobRun_;
  }
  return true;
}

}  // namespace morvenda::document
