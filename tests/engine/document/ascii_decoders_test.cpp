/*
 * Checks the ASCII hex and base-85 decoders by running encoded text through them and comparing the
 * decoded bytes. Table tests go through Decode, which also hands back a report count, while the
 * peek tests build a decoder over a memory source and call Rewind before the first byte is taken.
 */
#include "engine/document/ascii_decoders.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "tests/support/decode_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::DecodeBytes;
using morvenda::testing::FixturePath;
using morvenda::testing::ReadAll;
using morvenda::testing::ReadWholeFile;

template <typename Decoder>
std::string Decode(const std::string& data, int* reports = nullptr) {
  return DecodeBytes<Decoder>(data, reports);
}

struct TextCase {
  const char* input;
  // A std::string rather than a C string, because expected output may contain zero bytes, as in
  // the row for "z".
  std::string expected;
  int reports;
};

// A bad character costs one report and counts as digit 0: "4G1>" pairs as 4,0 and 1,0, giving 40
// 10.
TEST(AsciiHexDecoder, DecodesTable) {
  const TextCase cases[] = {
      {"4 1 >", "\x41", 0},
      {"4>", "\x40", 0},
      {"4G1>", "\x40\x10", 1},
      {"x1>", "\x01", 1},
      {" 41\n\t4a 0F ff>ignored", "\x41\x4a\x0f\xff", 0},
      // Without '>', the data ends where it ends: no extra zero byte, and a
      // dangling digit stands for digit times 16.
      {"41", "\x41", 0},
      {"414", "\x41\x40", 0},
      {"", "", 0},
      {"  ", "", 0},
      {">", "", 0},
  };
  for (const TextCase& c : cases) {
    // No row expects -1, so a count that is never filled in fails the check below.
    int reports = -1;
    EXPECT_EQ(Decode<AsciiHexDecoder>(c.input, &reports), c.expected) << c.input;
    EXPECT_EQ(reports, c.reports) << c.input;
  }
}

TEST(AsciiHexDecoder, PeekThenReadAndKind) {
  const std::string data = "6162>";
  AsciiHexDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr));
  EXPECT_EQ(decoder.ReportKind(), StreamKind::AsciiHex);
  decoder.Rewind();
  EXPECT_EQ(decoder.PeekByte(), 'a');
  EXPECT_EQ(decoder.PeekByte(), 'a');
  EXPECT_EQ(decoder.ReadByte(), 'a');
  EXPECT_EQ(decoder.ReadByte(), 'b');
  EXPECT_EQ(decoder.PeekByte(), -1);
  EXPECT_EQ(decoder.ReadByte(), -1);
  EXPECT_FALSE(decoder.HoldsBinary(true));
}

// A final group of n characters yields n - 1 bytes, so "5sb" gives two and a lone "5" gives none.
TEST(Ascii85Decoder, DecodesTable) {
  // Groups from python3 base64.a85encode: A → 5l, AB → 5sb, ABC → 5sdp,
  // ABCD → 5sdq, ; (85^5 - 1) mod 2^32 = 0x08780ec4.
  const TextCase cases[] = {
      {"z", std::string(4, '\0'), 0},
      {"5l~>", "A", 0},
      {"5sb~>", "AB", 0},
      {"5sdp~>", "ABC", 0},
      {"5sdq,~>", "ABCD", 0},
      {" 5s\r\n dq,\t5l ~>", "ABCDA", 0},
      {"5sdq,z5l", std::string("ABCD\0\0\0\0A", 9), 0},
      {"~", "", 0},
      {"~>", "", 0},
      {"5~>", "", 0},
      {"", "", 0},
      {"uuuuu", "\x08\x78\x0e\xc4", 0},
  };
  for (const TextCase& c : cases) {
    int reports = -1;
    EXPECT_EQ(Decode<Ascii85Decoder>(c.input, &reports), c.expected) << c.input;
    EXPECT_EQ(reports, c.reports) << c.input;
  }
}

TEST(Ascii85Decoder, RoundTripsPythonEncoding) {
  // base64.a85encode(data, wrapcol=64) + "~>", with a zero group inside.
  const std::string text = ReadWholeFile(FixturePath("filters/ascii85_random.txt"));
  const std::string data = ReadWholeFile(FixturePath("filters/ascii85_random.bin"));
  // Stops before two empty strings could compare equal. 997 is 4 * 249 + 1, so the last group is a
  // partial one.
  ASSERT_EQ(data.size(), 997u);
  EXPECT_EQ(Decode<Ascii85Decoder>(text), data);
}

TEST(Ascii85Decoder, PeekAndSecondPass) {
  const std::string data = "5sdq,5l~>";
  Ascii85Decoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr));
  EXPECT_EQ(decoder.ReportKind(), StreamKind::Ascii85);
  decoder.Rewind();
  EXPECT_EQ(decoder.PeekByte(), 'A');
  EXPECT_EQ(decoder.ReadByte(), 'A');
  // One byte of the first group is already consumed here, so the full text shows that the pass
  // restarts without leftover "BCD".
  EXPECT_EQ(ReadAll(&decoder), "ABCDA");
  EXPECT_EQ(ReadAll(&decoder), "ABCDA");
}

}  // namespace
}  // namespace morvenda::document
