#include "engine/document/lzw_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

std::string Decode(const std::string& data, int earlyChange = 1, int* reports = nullptr) {
  return DecodeBytes<LzwDecoder>(data, reports, 1, 1, 1, 8, earlyChange);
}

// Packs codes most significant bit first; widths[i] is the width of codes[i].
std::string Pack(const std::vector<int>& codes, const std::vector<int>& widths) {
  std::string out;
  uint64_t buffer = 0;
  int bits = 0;
  for (size_t i = 0; i < codes.size(); ++i) {
    buffer = (buffer << widths[i]) | static_cast<uint64_t>(codes[i]);
    bits += widths[i];
    while (bits >= 8) {
      out.push_back(static_cast<char>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(static_cast<char>(buffer << (8 - bits)));
  return out;
}

std::string Pack9(const std::vector<int>& codes) {
  return Pack(codes, std::vector<int>(codes.size(), 9));
}

TEST(LzwDecoder, DecodesTable) {
  const struct {
    std::vector<int> codes;
    std::string expected;
    int reports;
  } cases[] = {
      {{256, 65, 66, 258, 257}, "ABAB", 0},
      // Without a leading clear the initial table applies.
      {{65, 66, 258, 257}, "ABAB", 0},
      // A code equal to the next code: previous string plus its first byte.
      {{256, 65, 258, 257}, "AAA", 0},
      // Right after a clear there is no previous string to extend.
      {{256, 258, 257}, "", 1},
      {{65, 256, 258, 65}, "A", 1},
      // A code past the next code ends the data.
      {{256, 65, 300, 66}, "A", 1},
      // A clear in the middle starts a fresh table.
      {{65, 66, 258, 256, 67, 258, 257}, "ABABCCC", 0},
      // The end code stops everything after it.
      {{256, 65, 257, 66}, "A", 0},
  };
  for (const auto& c : cases) {
    int reports = -1;
    EXPECT_EQ(Decode(Pack9(c.codes), 1, &reports), c.expected);
    EXPECT_EQ(reports, c.reports);
  }
}

// A clear, then `count` literal codes; the width grows to 10 from code
// number `firstWide` on (the clear is number 0).
std::string WideningStream(int count, int firstWide, std::string* expected) {
  std::vector<int> codes{256};
  std::vector<int> widths{9};
  for (int i = 1; i <= count; ++i) {
    const int byte = (i * 37) & 0xff;
    codes.push_back(byte);
    widths.push_back(i >= firstWide ? 10 : 9);
    expected->push_back(static_cast<char>(byte));
  }
  codes.push_back(257);
  widths.push_back(10);
  return Pack(codes, widths);
}

TEST(LzwDecoder, EarlyChangeZeroWidensOneCodeLater) {
  // After literal number j the next code is 257 + j; the width becomes 10
  // once next code + early change reaches 512.
  std::string expected;
  const std::string early1 = WideningStream(300, 255, &expected);
  expected.clear();
  const std::string early0 = WideningStream(300, 256, &expected);
  EXPECT_EQ(Decode(early1, 1), expected);
  EXPECT_EQ(Decode(early0, 0), expected);
  EXPECT_NE(Decode(early1, 0), expected);
  EXPECT_NE(Decode(early0, 1), expected);
  // Values other than 0 and 1 are taken as 1.
  EXPECT_EQ(Decode(early1, 7), expected);
  EXPECT_EQ(Decode(early1, -3), expected);
}

TEST(LzwDecoder, TableOverflowWithoutClearIsReportedAndClears) {
  // Literal codes only, widths as the decoder grows them; after the table
  // passes 4096 entries the decoder clears it and widths start at 9 again.
  std::vector<int> codes{256};
  std::vector<int> widths{9};
  std::string expected;
  int nextCode = 258;
  int width = 9;
  bool first = true;
  for (int i = 0; i < 4000; ++i) {
    const int byte = (i * 101) & 0xff;
    codes.push_back(byte);
    widths.push_back(width);
    expected.push_back(static_cast<char>(byte));
    if (nextCode > 4096) {
      nextCode = 258;
      first = true;
    }
    if (!first) ++nextCode;
    first = false;
    const int reach = nextCode + 1;
    width = reach >= 2048 ? 12 : reach >= 1024 ? 11 : reach >= 512 ? 10 : 9;
  }
  int reports = -1;
  EXPECT_EQ(Decode(Pack(codes, widths), 1, &reports), expected);
  EXPECT_EQ(reports, 1);
}

TEST(LzwDecoder, DecodesTiffLzwStrip) {
  // A tiffcp -c lzw strip (leading clear, clears inside); raw rows from the image.
  const std::string data = ReadWholeFile(FixturePath("filters/lzw_rgb.lzw"));
  const std::string raw = ReadWholeFile(FixturePath("filters/lzw_rgb.raw"));
  ASSERT_EQ(raw.size(), 64u * 48 * 3);
  int reports = -1;
  EXPECT_EQ(Decode(data, 1, &reports), raw);
  EXPECT_EQ(reports, 0);
}

TEST(LzwDecoder, EveryCutEndsCleanly) {
  const std::string data = ReadWholeFile(FixturePath("filters/lzw_rgb.lzw"));
  const std::string raw = ReadWholeFile(FixturePath("filters/lzw_rgb.raw"));
  for (size_t cut = 0; cut < data.size(); cut += 331) {
    const std::string out = Decode(data.substr(0, cut));
    ASSERT_EQ(out, raw.substr(0, out.size())) << cut;
  }
}

TEST(LzwDecoder, PeekRewindAndText) {
  const std::string data = Pack9({256, 65, 66, 258, 257});
  LzwDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 1, 1, 1, 8, 1);
  EXPECT_EQ(decoder.ReportKind(), StreamKind::Lzw);
  decoder.Rewind();
  EXPECT_EQ(decoder.PeekByte(), 'A');
  EXPECT_EQ(decoder.ReadByte(), 'A');
  EXPECT_EQ(decoder.PeekByte(), 'B');
  EXPECT_EQ(ReadAll(&decoder), "ABAB");
  EXPECT_EQ(ReadAll(&decoder), "ABAB");
}

}  // namespace
}  // namespace morvenda::document
