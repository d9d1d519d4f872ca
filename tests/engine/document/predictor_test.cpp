#include "engine/document/predictor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/flate_decoder.h"
#include "engine/document/lzw_decoder.h"
#include "engine/document/memory_source.h"
#include "tests/support/decode_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FilterFixture;
using morvenda::testing::FixturePath;
using morvenda::testing::ReadAll;
using morvenda::testing::ReadWholeFile;

// A zlib stream holding raw as one stored block (the format's own layout).
std::string StoredZlib(const std::string& raw) {
  const size_t n = raw.size();
  std::string out = "\x78\x01\x01";
  out += static_cast<char>(n & 0xff);
  out += static_cast<char>(n >> 8);
  out += static_cast<char>(~n & 0xff);
  out += static_cast<char>((~n >> 8) & 0xff);
  return out + raw;
}

std::string Predict(const std::string& zlibData, int predictor, int colors, int bits, int columns) {
  FlateDecoder decoder(new MemorySource(zlibData.data(), 0, zlibData.size(), nullptr), predictor,
                       columns, colors, bits);
  return ReadAll(&decoder);
}

struct PredictorCase {
  std::string name;
  int predictor, colors, bits, columns;
};

std::vector<PredictorCase> LoadCases() {
  std::vector<PredictorCase> cases;
  std::istringstream lines(ReadWholeFile(FixturePath("filters/predictor_cases.txt")));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    PredictorCase c;
    fields >> c.name >> c.predictor >> c.colors >> c.bits >> c.columns;
    cases.push_back(c);
  }
  return cases;
}

// Pillow PNGs and crafted rows (tags 0-4 and 7), TIFF predictor 2 at 1, 2, 4,
// 8 and 16 bits. Expected rows: the python reference unfilter of the PNG
// standard, or the samples the differences were made from.
TEST(PredictorDecoder, MatchesPythonReference) {
  const std::vector<PredictorCase> cases = LoadCases();
  ASSERT_GE(cases.size(), 13u);
  for (const PredictorCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = FilterFixture(c.name + ".raw");
    const std::string out =
        Predict(FilterFixture(c.name + ".zz"), c.predictor, c.colors, c.bits, c.columns);
    EXPECT_EQ(out, expected);
  }
}

TEST(PredictorDecoder, RewindRestartsTheStage) {
  const std::string data = FilterFixture("png_rgb8.zz");
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 15, 37, 3, 8);
  // A first pass stopped in mid-row must not leak into the second.
  decoder.Rewind();
  for (int i = 0; i < 50; ++i) decoder.ReadByte();
  const std::string first = ReadAll(&decoder);
  EXPECT_EQ(first, FilterFixture("png_rgb8.raw"));
  EXPECT_EQ(ReadAll(&decoder), first);
}

TEST(PredictorDecoder, OutOfRangeParametersPassBytesUnpredicted) {
  const std::string raw("\x02\x10\x20\x30\x01\x05\x06\x07", 8);
  const std::string data = StoredZlib(raw);
  struct Params {
    int colors, bits, columns;
  };
  for (const Params& p : {Params{1, 8, 0}, Params{33, 8, 3}, Params{1, 17, 3}, Params{1, 0, 3},
                          Params{4, 16, 1 << 25}}) {
    EXPECT_EQ(Predict(data, 15, p.colors, p.bits, p.columns), raw)
        << p.colors << " " << p.bits << " " << p.columns;
  }
}

TEST(PredictorDecoder, PngRowCutShortRepeatsTheRowAbove) {
  // Row 1 (none) 01 02 03 04; row 2 (Up) has one byte: 05 + 01, then 02 03 04.
  const std::string data = StoredZlib(std::string("\x00\x01\x02\x03\x04\x02\x05", 7));
  EXPECT_EQ(Predict(data, 15, 1, 8, 4), std::string("\x01\x02\x03\x04\x06\x02\x03\x04", 8));
  // A tag byte alone makes no row.
  EXPECT_EQ(Predict(StoredZlib(std::string("\x00\x01\x02\x03\x04\x02", 6)), 15, 1, 8, 4),
            std::string("\x01\x02\x03\x04", 4));
}

TEST(PredictorDecoder, TiffOneBitDifferences) {
  // Differences 1 0 0 0 give the samples 1 1 1 1; the unused low bits stay.
  EXPECT_EQ(Predict(StoredZlib("\x85"), 2, 1, 1, 4), "\xf5");
}

TEST(PredictorDecoder, OtherPredictorValuesLeaveRowsRaw) {
  const std::string raw("\x01\x02\x03\x04\x05\x06", 6);
  for (int predictor : {3, 9, -4}) EXPECT_EQ(Predict(StoredZlib(raw), predictor, 1, 8, 3), raw);
}

// Packs codes of the given width, most significant bit first.
std::string PackCodes(const std::vector<int>& codes, int width) {
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (int code : codes) {
    buffer = (buffer << width) | static_cast<uint32_t>(code);
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<char>(buffer >> (bits - 8)));
      bits -= 8;
    }
  }
  if (bits) out.push_back(static_cast<char>(buffer << (8 - bits)));
  return out;
}

TEST(PredictorDecoder, LzwDecoderUsesTheStageToo) {
  // Rows tagged Up: 01 02, then 01 01 over it gives 02 03.
  const std::string codes = PackCodes({256, 2, 1, 2, 2, 1, 1, 257}, 9);
  LzwDecoder decoder(new MemorySource(codes.data(), 0, codes.size(), nullptr), 12, 2, 1, 8, 1);
  EXPECT_EQ(ReadAll(&decoder), std::string("\x01\x02\x02\x03", 4));
  EXPECT_EQ(ReadAll(&decoder), std::string("\x01\x02\x02\x03", 4));
}

std::vector<int> ReadRowSamples(ImageRowReader& reader, int count) {
  const uint8_t* row = reader.ReadRow();
  return row ? std::vector<int>(row, row + count) : std::vector<int>();
}

TEST(ImageRowReader, UnpacksEachDepth) {
  struct Case {
    std::string data;
    int width, components, bits;
    std::vector<std::vector<int>> rows;
  };
  const Case cases[] = {
      // 3 one-bit samples take one byte, and the buffer holds 8.
      {"\xa5\x40", 3, 1, 1, {{1, 0, 1, 0, 0, 1, 0, 1}, {0, 1, 0, 0, 0, 0, 0, 0}}},
      // 4-bit rows of odd width start on byte boundaries.
      {"\x12\x30\x45\x60", 3, 1, 4, {{1, 2, 3}, {4, 5, 6}}},
      {"\x1b\xe4", 2, 2, 2, {{0, 1, 2, 3}, {3, 2, 1, 0}}},
      {std::string("\xff\x00\x7f", 3), 3, 1, 8, {{255, 0, 127}}},
      // 16-bit samples keep their high byte.
      {std::string("\x12\x34\xab\xcd\x00\xff", 6), 1, 3, 16, {{0x12, 0xab, 0x00}}},
      // Missing bytes read as all bits set.
      {std::string(1, '\0'), 6, 1, 2, {{0, 0, 0, 0, 3, 3}, {3, 3, 3, 3, 3, 3}}},
      {"", 2, 1, 16, {{255, 255}}},
      {"\x80", 10, 1, 1, {{1, 0, 0, 0, 0, 0, 0, 0, 1, 1}}},
      {"\x05", 3, 1, 8, {{5, 255, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    MemorySource source(c.data.data(), 0, c.data.size(), nullptr);
    ImageRowReader reader(&source, c.width, c.components, c.bits);
    ASSERT_TRUE(reader.IsOk());
    EXPECT_EQ(reader.SampleBits(), c.bits == 16 ? 8 : c.bits);
    reader.Rewind();
    for (const auto& row : c.rows)
      EXPECT_EQ(ReadRowSamples(reader, static_cast<int>(row.size())), row);
  }
}

TEST(ImageRowReader, RefusesShapesItCannotHold) {
  MemorySource source("", 0, 0, nullptr);
  struct Shape {
    int width, components, bits;
  };
  for (const Shape& s : {Shape{0, 1, 8}, Shape{4, 0, 8}, Shape{4, 33, 8}, Shape{4, 1, 12},
                         Shape{4, 1, 0}, Shape{2147483647, 3, 8}, Shape{1 << 22, 32, 1}}) {
    ImageRowReader reader(&source, s.width, s.components, s.bits);
    EXPECT_FALSE(reader.IsOk()) << s.width << " " << s.components << " " << s.bits;
    EXPECT_EQ(reader.ReadRow(), nullptr);
  }
}

}  // namespace
}  // namespace morvenda::document
