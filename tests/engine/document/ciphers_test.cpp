// Known-answer tests of the MD5 digest, RC4 and AES-128 CBC decryption.
#include "engine/document/ciphers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/document/crypto_fixture_reader.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FromHex;
using morvenda::testing::ToHex;

// Gives the digest as lowercase hex, the form in which the expected values are written.
std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> digest(16);
  Md5Digest(bytes.data(), bytes.size(), digest.data());
  return ToHex(digest);
}

std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(Md5DigestTest, Rfc1321Suite) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901"
       "234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(Md5Hex(Text(c.text)), c.digest) << '"' << c.text << '"';
}

// Lengths around the 56- and 64-byte block edges, where the length field
// does or does not fit the last block (digests from python3 hashlib).
TEST(Md5DigestTest, BlockBoundaries) {
  // Padding adds a 0x80 byte and an 8-byte length: 55 + 9 = 64 just fills one block, while 56 + 9
  // = 65 needs a second.
  const struct {
    size_t length;
    const char* digest;
  } cases[] = {
      {55, "6912ee65fff2d9f9ce2508cddf8bcda0"}, {56, "51fdd1acda72405dfdfa03fcb85896d7"},
      {63, "48a6295221902e8e0938f773a7185e72"}, {64, "b2d3f56bc197fd985d5965079b5e7148"},
      {65, "8bd7053801c768420faf816fadba971c"}, {1000, "cbecbdb0fdd5cec1e242493b6008cc79"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(c.length);
    // The byte value wraps after 255, so the 1000-byte input repeats the run from 0 to 255.
    for (size_t k = 0; k < c.length; ++k) bytes[k] = uint8_t(k);
    EXPECT_EQ(Md5Hex(bytes), c.digest) << c.length;
  }
}

TEST(Md5DigestTest, OutputMayOverlapInput) {
  std::vector<uint8_t> buffer = Text("abc");
  // The digest is longer than the three input bytes, so the buffer is enlarged first. The digest
  // may be written only after the input has been consumed, or it would change its own source.
  buffer.resize(16);
  Md5Digest(buffer.data(), 3, buffer.data());
  EXPECT_EQ(ToHex(buffer), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Rc4Test, KnownKeyStreams) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } cases[] = {
      // RFC 6229, 40-bit and 128-bit keys, key stream at offsets 0 and 16.
      {"0102030405", "0000000000000000000000000000000000000000000000000000000000000000",
       "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
      {"0102030405060708090a0b0c0d0e0f10", "00000000000000000000000000000000",
       "9ac7cc9a609d1ef7b2932899cde41b97"},
      // The classic test vectors "Key"/"Plaintext" and "Secret"/"Attack at
      // dawn".
      {"4b6579", "506c61696e74657874", "bbf316e8d940af0ad3"},
      {"536563726574", "41747461636b206174206461776e", "45a01f645fc35b383552544b9bf5"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> key = FromHex(c.key), bytes = FromHex(c.plain);
    // Works in place. With an all-zero plaintext the XOR leaves the key stream itself, which is
    // what the first two rows compare.
    Rc4Crypt(key.data(), int(key.size()), bytes.data(), bytes.size());
    EXPECT_EQ(ToHex(bytes), c.cipher) << c.key;

    // The single-step form gives the same stream.
    uint8_t state[256];
    Rc4Schedule(key.data(), int(key.size()), state);
    // Both indexes start at zero after the schedule. Together with the permuted state they carry
    // the stream position from one call to the next, so resetting them between bytes would give a
    // different stream.
    uint8_t i = 0, j = 0;
    std::vector<uint8_t> stepped = FromHex(c.plain);
    for (auto& b : stepped) b = Rc4NextByte(state, i, j, b);
    EXPECT_EQ(stepped, bytes);
  }
}

TEST(AesTest, Fips197DecryptsOneBlock) {
  std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
  AesCbcState state;
  AesExpandDecryptionKey(state.roundKeys, key.data());
  std::vector<uint8_t> cipher = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
  AesDecryptBlockCbc(state, cipher.data(),
                     false);  // a zero IV leaves the block as it is
  EXPECT_EQ(ToHex({state.plainBlock, state.plainBlock + 16}), "00112233445566778899aabbccddeeff");
  // A freshly decrypted block is to be handed out from its first byte.
  EXPECT_EQ(state.deliveryIndex, 0);
  // CBC combines the next block with this block's ciphertext, so that must be kept here and not
  // the plaintext.
  EXPECT_EQ(std::memcmp(state.previousBlock, cipher.data(), 16), 0);
}

// NIST SP 800-38A F.2.2, CBC-AES128 decryption, four chained blocks.
TEST(AesTest, Sp80038aCbcChain) {
  std::vector<uint8_t> key = FromHex("2b7e151628aed2a6abf7158809cf4f3c");
  std::vector<uint8_t> cipher = FromHex(
      "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
      "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7");
  AesCbcState state;
  AesExpandDecryptionKey(state.roundKeys, key.data());
  // Puts the initialization vector 00 to 0f where the previous ciphertext is expected; this has to
  // happen before the first block.
  for (int k = 0; k < 16; ++k) state.previousBlock[k] = uint8_t(k);
  std::vector<uint8_t> plain;
  for (size_t block = 0; block < cipher.size(); block += 16) {
    // Each call leaves its ciphertext behind for the next, so the blocks must go through in order,
    // and plainBlock must be copied out before the next call overwrites it.
    AesDecryptBlockCbc(state, cipher.data() + block, false);
    plain.insert(plain.end(), state.plainBlock, state.plainBlock + 16);
  }
  EXPECT_EQ(ToHex(plain),
            "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
            "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
}

// Products from the fixture script's bitwise multiplication; 0x80 and 0xff
// exercise the reduction.
TEST(AesTest, GaloisFieldProducts) {
  // The multipliers are those of the AES inverse column mix. For 0x57 times 9, doubling gives
  // 0xae, then 0x15c reduced by 0x11b to 0x47, then 0x8e; XOR with 0x57 gives 0xd9.
  const struct {
    uint8_t x, by9, by11, by13, by14;
  } cases[] = {
      {0x57, 0xd9, 0x77, 0x9e, 0x67},
      {0x80, 0xec, 0xf7, 0xda, 0x41},
      {0xff, 0x46, 0xa3, 0x97, 0x8d},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GfMul9(c.x), c.by9);
    EXPECT_EQ(GfMul11(c.x), c.by11);
    EXPECT_EQ(GfMul13(c.x), c.by13);
    EXPECT_EQ(GfMul14(c.x), c.by14);
  }
}

}  // namespace
}  // namespace morvenda::document
