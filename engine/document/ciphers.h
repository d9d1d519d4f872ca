// The engine's own MD5 digest, RC4 stream cipher and AES-128 CBC decryption:
// the primitives that the standard security handler and the decrypting
// stream are built from. No crypto library is linked into the product.
#pragma once

#include <cstddef>
#include <cstdint>

namespace morvenda::document {

// The cipher that decrypts an encrypted file's strings and streams. The
// numbers are stored in the cross-reference table's decryption state.
enum class CipherKind : int {
  Rc4 = 0,
  Aes128 = 1,
};

inline constexpr int kMd5DigestSize = 16;
inline constexpr int kAesBlockSize = 16;
inline constexpr int kAesRoundKeyWords = 44;

// The 16-byte MD5 digest of length bytes. out may overlap bytes: the digest
// is computed in a local state and copied at the end.
void Md5Digest(const uint8_t* bytes, size_t length, uint8_t* out);

// RC4 key schedule of keyLength bytes (1 to 256) into a 256-byte state.
void Rc4Schedule(const uint8_t* key, int keyLength, uint8_t* state);

// One RC4 step: advances the indices i and j and returns byte XORed with the
// next key-stream byte.
uint8_t Rc4NextByte(uint8_t* state, uint8_t& i, uint8_t& j, uint8_t byte);

// Decrypts (or encrypts: RC4 is symmetric) length bytes in place with a
// fresh key schedule. Used by the password checks.
void Rc4Crypt(const uint8_t* key, int keyLength, uint8_t* bytes, size_t length);

// The AES-128 key expansion into 44 words, with the round keys of rounds 1
// to 9 passed through the inverse MixColumns so that decryption can run the
// equivalent inverse cipher.
void AesExpandDecryptionKey(uint32_t* roundKeys, const uint8_t* key);

// State of one AES-128 CBC decryption pass.
struct AesCbcState {
  uint32_t roundKeys[kAesRoundKeyWords] = {};
  uint8_t previousBlock[kAesBlockSize] = {};  // the last cipher block (first: the IV)
  uint8_t plainBlock[kAesBlockSize] = {};
  int deliveryIndex = kAesBlockSize;  // next byte of plainBlock to deliver; 16 = used up
};

// Decrypts one 16-byte block into state.plainBlock, chains it with the
// previous cipher block, keeps this block as the next previous one and sets
// the delivery index to 0. With isLast the padding is removed: the block's
// final byte c counts padding bytes, the 16 - c data bytes are moved to the
// end of the block and delivery starts at c. A c above 16 is not valid
// padding; the block is then delivered whole.
void AesDecryptBlockCbc(AesCbcState& state, const uint8_t* cipherBlock, bool isLast);

// Multiplications in GF(2^8) modulo the AES polynomial, for the inverse
// MixColumns.
uint8_t GfMul9(uint8_t x);
uint8_t GfMul11(uint8_t x);
uint8_t GfMul13(uint8_t x);
uint8_t GfMul14(uint8_t x);

}  // namespace morvenda::document
