// The decrypting stream: object keys, AES padding cases, rewinding, and the
// strings and streams of files encrypted by qpdf.
#include "engine/document/decrypt_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/memory_source.h"
#include "tests/engine/document/crypto_fixture_reader.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FromHex;
using morvenda::testing::ReadCryptoFixtureLines;
using morvenda::testing::ReadQpdfFixture;
using morvenda::testing::ToHex;

// A filter over a memory copy of data; the vector must outlive the filter.
DecryptFilter* MakeFilter(const std::vector<uint8_t>& data, const std::vector<uint8_t>& key,
                          CipherKind kind, int number, int generation) {
  auto* source = new MemorySource(data.data(), 0, int64_t(data.size()), nullptr);
  return new DecryptFilter(source, key.data(), kind, int(key.size()), number, generation);
}

// One reading pass; also checks that PeekByte always shows the next byte.
std::vector<uint8_t> ReadAll(ByteStream* stream) {
  std::vector<uint8_t> out;
  stream->Rewind();
  for (int peeked = stream->PeekByte();; peeked = stream->PeekByte()) {
    int c = stream->ReadByte();
    EXPECT_EQ(peeked, c);
    if (c < 0) break;
    out.push_back(uint8_t(c));
  }
  stream->StopReading();
  return out;
}

TEST(DecryptFilterTest, ObjectKeys) {
  // objkey file_key number generation aes expected (python3 hashlib)
  int seen = 0;
  for (const auto& f : ReadCryptoFixtureLines("vectors.txt")) {
    if (f[0] != "objkey") continue;
    ++seen;
    std::vector<uint8_t> key = FromHex(f[1]), data;
    CipherKind kind = f[4] == "1" ? CipherKind::Aes128 : CipherKind::Rc4;
    DecryptFilter* filter = MakeFilter(data, key, kind, std::stoi(f[2]), std::stoi(f[3]));
    EXPECT_EQ(filter->ObjectKeyLength(), int(FromHex(f[5]).size()));
    EXPECT_EQ(ToHex({filter->ObjectKey(), filter->ObjectKey() + filter->ObjectKeyLength()}), f[5])
        << f[1] << " object " << f[2];
    delete filter;
  }
  EXPECT_EQ(seen, 3);
}

// IV only, a short IV, padding 16 and 5, a partial block after the padding
// block (dropped; the padding block is then not the last and stays whole),
// padding 0 (the whole block), a final byte 0x20 that is no padding (the
// whole block), and a 5-byte file key (AES still keys with all 16 digest
// bytes).
TEST(DecryptFilterTest, AesPaddingCases) {
  int seen = 0;
  for (const auto& f : ReadCryptoFixtureLines("vectors.txt")) {
    if (f[0] != "aes") continue;
    ++seen;
    std::vector<uint8_t> key = FromHex(f[2]), data = FromHex(f[5]);
    DecryptFilter* filter =
        MakeFilter(data, key, CipherKind::Aes128, std::stoi(f[3]), std::stoi(f[4]));
    EXPECT_EQ(ToHex(ReadAll(filter)), f[6] == "-" ? "" : f[6]) << f[1];
    EXPECT_EQ(ToHex(ReadAll(filter)), f[6] == "-" ? "" : f[6]) << f[1] << " after a rewind";
    delete filter;
  }
  EXPECT_EQ(seen, 8);
}

TEST(DecryptFilterTest, Rc4RewindRestartsTheCipher) {
  std::vector<uint8_t> key = FromHex("0102030405"), data = FromHex("00000000000000000000");
  DecryptFilter* filter = MakeFilter(data, key, CipherKind::Rc4, 10, 0);
  std::vector<uint8_t> first = ReadAll(filter);
  EXPECT_EQ(first.size(), data.size());
  EXPECT_EQ(ReadAll(filter), first);
  // The key stream of the object key, which is MD5(key, 0A 00 00, 00
  // 00)[0..10).
  std::vector<uint8_t> stream = data;
  Rc4Crypt(filter->ObjectKey(), filter->ObjectKeyLength(), stream.data(), stream.size());
  EXPECT_EQ(first, stream);
  delete filter;
}

TEST(DecryptFilterTest, DescribesItselfAsTheUndecodedStream) {
  std::vector<uint8_t> key = FromHex("0102030405"), data = FromHex("0102");
  DecryptFilter* filter = MakeFilter(data, key, CipherKind::Rc4, 1, 0);
  EXPECT_EQ(filter->ReportKind(), StreamKind::Other);
  EXPECT_EQ(filter->FindUndecoded(), filter);
  EXPECT_NE(filter->FindSource(), nullptr);
  EXPECT_TRUE(filter->HoldsBinary(true));
  delete filter;
}

TEST(DecryptFilterTest, UnknownCipherReadsAsEmpty) {
  std::vector<uint8_t> key = FromHex("0102030405"), data = FromHex("0102030405060708");
  DecryptFilter* filter = MakeFilter(data, key, static_cast<CipherKind>(7), 1, 0);
  EXPECT_TRUE(ReadAll(filter).empty());
  delete filter;
}

// Every string and stream of the qpdf files (streams copied unchanged)
// decrypts to the same object of the unencrypted input.
TEST(DecryptFilterTest, QpdfObjectsDecryptToTheInput) {
  const struct {
    const char* name;
    CipherKind kind;
  } fixtures[] = {{"r2", CipherKind::Rc4},
                  {"r3", CipherKind::Rc4},
                  {"v4rc4", CipherKind::Rc4},
                  {"aes", CipherKind::Aes128},
                  {"aesclear", CipherKind::Aes128}};
  for (const auto& fx : fixtures) {
    auto fixture = ReadQpdfFixture(fx.name);
    std::vector<uint8_t> key = FromHex(fixture.Entry("key"));
    ASSERT_FALSE(key.empty()) << fx.name;
    int streams = 0;
    for (const auto& object : fixture.objects) {
      DecryptFilter* filter =
          MakeFilter(object.encrypted, key, fx.kind, object.number, object.generation);
      EXPECT_EQ(ReadAll(filter), object.plain) << fx.name << " object " << object.number;
      delete filter;
      streams += object.isStream;
    }
    EXPECT_GE(fixture.objects.size(), 5u) << fx.name;
    EXPECT_GE(streams, 1) << fx.name;
  }
}

}  // namespace
}  // namespace morvenda::document
