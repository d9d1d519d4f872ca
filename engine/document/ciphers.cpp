#include "engine/document/ciphers.h"

#include <array>
#include <cstring>

namespace morvenda::document {

// ---------------------------------------------------------------------------
// MD5 (RFC 1321)

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Per-step rotation amounts, one row per round.
// clang-format off
constexpr int kMd5Shifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20, 5,  9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};
// clang-format on

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void Md5Block(uint32_t* h, const uint8_t* block) {
  uint32_t m[16];
  for (int k = 0; k < 16; ++k) {
    m[k] = uint32_t(block[4 * k]) | uint32_t(block[4 * k + 1]) << 8 |
           uint32_t(block[4 * k + 2]) << 16 | uint32_t(block[4 * k + 3]) << 24;
  }
  uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int k = 0; k < 64; ++k) {
    uint32_t f;
    int g;
    if (k < 16) {
      f = (b & c) | (~b & d);
      g = k;
    } else if (k < 32) {
      f = (d & b) | (~d & c);
      g = (5 * k + 1) & 15;
    } else if (k < 48) {
      f = b ^ c ^ d;
      g = (3 * k + 5) & 15;
    } else {
      f = c ^ (b | ~d);
      g = (7 * k) & 15;
    }
    uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kMd5Sines[k] + m[g], kMd5Shifts[k]);
    a = next;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

}  // namespace

void Md5Digest(const uint8_t* bytes, size_t length, uint8_t* out) {
  uint32_t h[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  size_t whole = length / 64;
  for (size_t b = 0; b < whole; ++b) Md5Block(h, bytes + 64 * b);

  // Tail, the 0x80 marker and the bit length: one or two final blocks.
  uint8_t tail[128] = {};
  size_t rest = length % 64;
  if (rest > 0) std::memcpy(tail, bytes + 64 * whole, rest);
  tail[rest] = 0x80;
  size_t tailLength = rest < 56 ? 64 : 128;
  uint64_t bits = uint64_t(length) * 8;
  for (int k = 0; k < 8; ++k) tail[tailLength - 8 + k] = uint8_t(bits >> (8 * k));
  Md5Block(h, tail);
  if (tailLength == 128) Md5Block(h, tail + 64);

  // Written last, so out may be the input.
  for (int k = 0; k < 4; ++k) {
    for (int b = 0; b < 4; ++b) out[4 * k + b] = uint8_t(h[k] >> (8 * b));
  }
}

// ---------------------------------------------------------------------------
// RC4

void Rc4Schedule(const uint8_t* key, int keyLength, uint8_t* state) {
  for (int k = 0; k < 256; ++k) state[k] = uint8_t(k);
  // A key of no bytes cannot be scheduled; the identity permutation keeps
  // the cipher defined (callers never pass one).
  if (keyLength <= 0) return;
  uint8_t j = 0;
  for (int k = 0; k < 256; ++k) {
    j = uint8_t(j + state[k] + key[k % keyLength]);
    uint8_t t = state[k];
    state[k] = state[j];
    state[j] = t;
  }
}

uint8_t Rc4NextByte(uint8_t* state, uint8_t& i, uint8_t& j, uint8_t byte) {
  i = uint8_t(i + 1);
  j = uint8_t(j + state[i]);
  uint8_t t = state[i];
  state[i] = state[j];
  state[j] = t;
  return byte ^ state[uint8_t(state[i] + state[j])];
}

void Rc4Crypt(const uint8_t* key, int keyLength, uint8_t* bytes, size_t length) {
  uint8_t state[256];
  Rc4Schedule(key, keyLength, state);
  uint8_t i = 0, j = 0;
  for (size_t k = 0; k < length; ++k) bytes[k] = Rc4NextByte(state, i, j, bytes[k]);
}

// ---------------------------------------------------------------------------
// AES-128 decryption (FIPS-197), CBC chaining

namespace {

constexpr uint8_t XTime(uint8_t x) { return uint8_t((x << 1) ^ ((x & 0x80) ? 0x1b : 0)); }

// The S-box as the standard defines it: the multiplicative inverse in
// GF(2^8) followed by the affine map. Computed at compile time rather than
// typed in, so no table entry can be mistyped.
struct SboxTables {
  std::array<uint8_t, 256> forward{};
  std::array<uint8_t, 256> inverse{};
};

constexpr SboxTables MakeSboxTables() {
  // Inverses through powers of the generator 3: x = 3^k has the inverse
  // 3^(255-k). This keeps the compile-time work small enough for every
  // compiler's constant-evaluation budget.
  std::array<uint8_t, 256> power{};
  std::array<uint8_t, 256> logarithm{};
  uint8_t value = 1;
  for (int k = 0; k < 255; ++k) {
    power[k] = value;
    logarithm[value] = uint8_t(k);
    value = uint8_t(value ^ XTime(value));  // value * 3
  }
  SboxTables t;
  for (int x = 0; x < 256; ++x) {
    uint8_t inv = x == 0 ? 0 : power[(255 - logarithm[x]) % 255];
    uint8_t s = inv;
    for (int shift = 1; shift <= 4; ++shift) s ^= uint8_t((inv << shift) | (inv >> (8 - shift)));
    s ^= 0x63;
    t.forward[x] = s;
    t.inverse[s] = uint8_t(x);
  }
  return t;
}

constexpr SboxTables kSbox = MakeSboxTables();
static_assert(kSbox.forward[0x00] == 0x63 && kSbox.forward[0x53] == 0xed);
static_assert(kSbox.inverse[0x63] == 0x00);

constexpr uint8_t kRoundConstants[10] = {0x01, 0x02, 0x04, 0x08, 0x10,
                                         0x20, 0x40, 0x80, 0x1b, 0x36};

inline uint8_t WordByte(uint32_t w, int row) { return uint8_t(w >> (24 - 8 * row)); }

inline uint32_t MakeWord(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3) {
  return uint32_t(b0) << 24 | uint32_t(b1) << 16 | uint32_t(b2) << 8 | uint32_t(b3);
}

// Inverse MixColumns of one column held as a word.
uint32_t InvMixWord(uint32_t w) {
  uint8_t a0 = WordByte(w, 0), a1 = WordByte(w, 1), a2 = WordByte(w, 2), a3 = WordByte(w, 3);
  return MakeWord(GfMul14(a0) ^ GfMul11(a1) ^ GfMul13(a2) ^ GfMul9(a3),
                  GfMul9(a0) ^ GfMul14(a1) ^ GfMul11(a2) ^ GfMul13(a3),
                  GfMul13(a0) ^ GfMul9(a1) ^ GfMul14(a2) ^ GfMul11(a3),
                  GfMul11(a0) ^ GfMul13(a1) ^ GfMul9(a2) ^ GfMul14(a3));
}

// state[r + 4c] is row r of column c.
void AddRoundKey(uint8_t* state, const uint32_t* words) {
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) state[r + 4 * c] ^= WordByte(words[c], r);
  }
}

void InvSubBytesShiftRows(uint8_t* state) {
  uint8_t shifted[16];
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) shifted[r + 4 * ((c + r) & 3)] = kSbox.inverse[state[r + 4 * c]];
  }
  std::memcpy(state, shifted, sizeof(shifted));
}

void InvMixColumns(uint8_t* state) {
  for (int c = 0; c < 4; ++c) {
    uint8_t* col = state + 4 * c;
    uint32_t w = InvMixWord(MakeWord(col[0], col[1], col[2], col[3]));
    for (int r = 0; r < 4; ++r) col[r] = WordByte(w, r);
  }
}

}  // namespace

uint8_t GfMul9(uint8_t x) { return XTime(XTime(XTime(x))) ^ x; }
uint8_t GfMul11(uint8_t x) { return XTime(XTime(XTime(x))) ^ XTime(x) ^ x; }
uint8_t GfMul13(uint8_t x) { return XTime(XTime(XTime(x))) ^ XTime(XTime(x)) ^ x; }
uint8_t GfMul14(uint8_t x) { return XTime(XTime(XTime(x))) ^ XTime(XTime(x)) ^ XTime(x); }

void AesExpandDecryptionKey(uint32_t* roundKeys, const uint8_t* key) {
  for (int k = 0; k < 4; ++k) {
    roundKeys[k] = MakeWord(key[4 * k], key[4 * k + 1], key[4 * k + 2], key[4 * k + 3]);
  }
  for (int k = 4; k < kAesRoundKeyWords; ++k) {
    uint32_t temp = roundKeys[k - 1];
    if (k % 4 == 0) {
      // RotWord, SubWord, then the round constant on the first byte.
      temp = MakeWord(kSbox.forward[WordByte(temp, 1)] ^ kRoundConstants[k / 4 - 1],
                      kSbox.forward[WordByte(temp, 2)], kSbox.forward[WordByte(temp, 3)],
                      kSbox.forward[WordByte(temp, 0)]);
    }
    roundKeys[k] = roundKeys[k - 4] ^ temp;
  }
  for (int k = 4; k < 40; ++k) roundKeys[k] = InvMixWord(roundKeys[k]);
}

void AesDecryptBlockCbc(AesCbcState& state, const uint8_t* cipherBlock, bool isLast) {
  // Copied first: the caller may hand in a buffer that this call overwrites.
  uint8_t cipher[kAesBlockSize];
  std::memcpy(cipher, cipherBlock, sizeof(cipher));

  uint8_t* s = state.plainBlock;
  std::memcpy(s, cipher, sizeof(cipher));
  AddRoundKey(s, state.roundKeys + 40);
  for (int round = 9; round >= 1; --round) {
    InvSubBytesShiftRows(s);
    InvMixColumns(s);
    AddRoundKey(s, state.roundKeys + 4 * round);
  }
  InvSubBytesShiftRows(s);
  AddRoundKey(s, state.roundKeys);

  for (int k = 0; k < kAesBlockSize; ++k) s[k] ^= state.previousBlock[k];
  std::memcpy(state.previousBlock, cipher, sizeof(cipher));
  state.deliveryIndex = 0;

  if (isLast) {
    int padding = s[kAesBlockSize - 1];
    // A count above 16 is not padding at all; the block is delivered whole
    // rather than letting the index leave the block.
    if (padding <= kAesBlockSize) {
      std::memmove(s + padding, s, size_t(kAesBlockSize - padding));
      state.deliveryIndex = padding;
    }
  }
}

}  // namespace morvenda::document
