/*
 * Checks the run-length decoder against hand-written byte strings, a fixture strip with known
 * pixels, and mixed peeking and reading. Decode covers short inputs in one call, while the later
 * tests build a decoder over a MemorySource so that they can read it twice or byte by byte. The
 * source gets a pointer into a std::string, which has to outlive the decoder.
 */
#include "engine/document/run_length_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/memory_source.h"
#include "tests/support/decode_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::DecodeBytes;
using morvenda::testing::FixturePath;
using morvenda::testing::ReadAll;
using morvenda::testing::ReadWholeFile;

std::string Decode(const std::string& data) { return DecodeBytes<RunLengthDecoder>(data, nullptr); }

// A length byte n below 128 copies n + 1 bytes, and one above 128 repeats the next byte 257 - n
// times: 0xFE gives 257 - 254 = 3 copies of x.
TEST(RunLengthDecoder, DecodesTable) {
  const struct {
    std::string input, expected;
  } cases[] = {
      {"\x02"
       "abc\xfex\x80"
       "ignored",
       "abcxxx"},
      {"\x81z\x80", std::string(128, 'z')},
      {"\x7f" + std::string(128, 'q') + "\x80", std::string(128, 'q')},
      // Without 128 the data ends with the input.
      {std::string("\x00"
                   "a\xffq",
                   4),
       "aqq"},
      // Missing bytes read as 0xFF.
      {"\x05"
       "ab",
       "ab\xff\xff\xff\xff"},
      {"\xfe", "\xff\xff\xff"},
      {"", ""},
      {"\x80", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(c.input), c.expected);
}

TEST(RunLengthDecoder, DecodesTiffPackBitsStrip) {
  // A tiffcp -c packbits strip with 128 appended; raw rows from the same image.
  const std::string data = ReadWholeFile(FixturePath("filters/runlength_gray.rl"));
  const std::string raw = ReadWholeFile(FixturePath("filters/runlength_gray.raw"));
  ASSERT_EQ(raw.size(), 1200u);
  RunLengthDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr));
  EXPECT_EQ(ReadAll(&decoder), raw);
  // The second pass must start over and give the same 1200 bytes.
  EXPECT_EQ(ReadAll(&decoder), raw);
  EXPECT_EQ(decoder.ReportKind(), StreamKind::RunLength);
}

TEST(RunLengthDecoder, PeekDoesNotConsume) {
  const std::string data = "\x01xy\x80";
  RunLengthDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr));
  decoder.Rewind();
  EXPECT_EQ(decoder.PeekByte(), 'x');
  EXPECT_EQ(decoder.ReadByte(), 'x');
  EXPECT_EQ(decoder.PeekByte(), 'y');
  EXPECT_EQ(decoder.ReadByte(), 'y');
  // 128 ends the data, so peeking there gives -1.
  EXPECT_EQ(decoder.PeekByte(), -1);
}

}  // namespace
}  // namespace morvenda::document
