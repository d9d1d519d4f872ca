#include "engine/document/flate_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "tests/support/decode_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::CorpusDir;
using morvenda::testing::DecodeBytes;
using morvenda::testing::FilterFixture;
using morvenda::testing::FixturePath;
using morvenda::testing::ReadAll;
using morvenda::testing::ReadWholeFile;

// Inflates data (which must outlive nothing: the result is copied out).
std::string Inflate(const std::string& data, int* reports = nullptr) {
  return DecodeBytes<FlateDecoder>(data, reports, 1, 1, 1, 8);
}

// Expected bytes: python3 zlib.decompress of the same fixture (checked by the
// script that wrote them).
struct ZlibCase {
  const char* file;
  size_t expectedLength;  // prefix of flate_text.bin
};

void PrintTo(const ZlibCase& c, std::ostream* out) { *out << c.file; }

class FlateZlibCases : public ::testing::TestWithParam<ZlibCase> {};

TEST_P(FlateZlibCases, MatchesPythonZlib) {
  const std::string text = FilterFixture("flate_text.bin");
  int reports = -1;
  const std::string out = Inflate(FilterFixture(GetParam().file), &reports);
  EXPECT_EQ(out, text.substr(0, GetParam().expectedLength));
  EXPECT_EQ(reports, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FlateZlibCases,
    ::testing::Values(ZlibCase{"flate_level0.zz", 5000}, ZlibCase{"flate_level1.zz", 40000},
                      ZlibCase{"flate_level6.zz", 40000}, ZlibCase{"flate_level9.zz", 40000},
                      ZlibCase{"flate_fixed.zz", 40000}, ZlibCase{"flate_rle.zz", 40000},
                      ZlibCase{"flate_sync.zz", 40000}),
    [](const auto& info) {
      std::string name = info.param.file;
      return name.substr(6, name.size() - 9);
    });

TEST(FlateDecoder, OutputLongerThanTheWindow) {
  // Five copies of 20000 bytes: matches reach back across the window's wrap.
  const std::string part = FilterFixture("flate_text.bin").substr(0, 20000);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += part;
  const std::string data = FilterFixture("flate_repeat.zz");
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 1, 1, 1, 8);
  EXPECT_EQ(ReadAll(&decoder), expected);
  EXPECT_EQ(ReadAll(&decoder), expected);
}

// Runs of every size across the ring's wrap give the bytes ReadByte gives,
// with and without a predictor stage (which reads byte by byte below).
TEST(FlateDecoder, ReadBlockGivesTheBytesOfReadByte) {
  const std::string part = FilterFixture("flate_text.bin").substr(0, 20000);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += part;
  const std::string data = FilterFixture("flate_repeat.zz");
  for (int predictor : {1, 2}) {
    for (size_t chunk : {size_t{1}, size_t{1000}, size_t{65536}, size_t{300000}}) {
      // The TIFF predictor (2) changes the bytes, so its runs are compared
      // with its single bytes only.
      FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), predictor, 1,
                           1, 8);
      decoder.Rewind();
      std::string viaBytes;
      for (int c; (c = decoder.ReadByte()) >= 0;) viaBytes.push_back(static_cast<char>(c));
      decoder.Rewind();
      std::string viaRuns;
      std::vector<uint8_t> buffer(chunk);
      for (size_t got; (got = decoder.ReadBlock(buffer.data(), chunk)) > 0;) {
        viaRuns.append(reinterpret_cast<const char*>(buffer.data()), got);
      }
      EXPECT_EQ(viaRuns, viaBytes) << predictor << " in " << chunk;
      if (predictor == 1) {
        EXPECT_EQ(viaRuns, expected) << chunk;
      }
    }
  }
}

// The compressed bytes are taken from the runs a memory source offers, or
// byte by byte from a source that offers none; both leave the source at the
// same place after the data (an inline image's EI must stay unread there).
TEST(FlateDecoder, InputRunsAndSingleBytesStopAtTheSamePlace) {
  const std::string text = FilterFixture("flate_text.bin");
  const std::string data = FilterFixture("flate_level6.zz") + "EI Q";
  int64_t ends[2] = {-1, -1};
  for (bool runs : {true, false}) {
    // The embedded source leaves its stream to its owner, here the test.
    MemorySource held(data.data(), 0, data.size(), nullptr);
    MemorySource* memory = runs ? new MemorySource(data.data(), 0, data.size(), nullptr) : &held;
    ByteStream* below = runs ? static_cast<ByteStream*>(memory)
                             : new EmbeddedSource(memory, nullptr, false, 0);
    const uint8_t* offered = nullptr;
    below->Rewind();
    EXPECT_EQ(below->PeekRun(&offered) > 0, runs);
    FlateDecoder decoder(below, 1, 1, 1, 8);
    EXPECT_EQ(ReadAll(&decoder), text) << runs;
    ends[runs] = memory->Tell();
    EXPECT_LT(ends[runs], static_cast<int64_t>(data.size()) - 3);
  }
  EXPECT_EQ(ends[0], ends[1]);
}

TEST(FlateDecoder, PeekByteDoesNotConsume) {
  const std::string text = FilterFixture("flate_text.bin");
  const std::string data = FilterFixture("flate_level6.zz");
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 1, 1, 1, 8);
  decoder.Rewind();
  std::string out;
  for (;;) {
    const int peeked = decoder.PeekByte();
    const int c = decoder.ReadByte();
    ASSERT_EQ(peeked, c);
    if (c < 0) break;
    out.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(out, text);
}

TEST(FlateDecoder, SecondPassGivesTheSameBytes) {
  const std::string text = FilterFixture("flate_text.bin");
  const std::string data = FilterFixture("flate_level1.zz");
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 1, 1, 1, 8);
  EXPECT_EQ(ReadAll(&decoder), text);
  EXPECT_EQ(ReadAll(&decoder), text);
}

// A stored block of 65535 bytes is built here as the format defines it.
TEST(FlateDecoder, FullStoredBlockIsDeliveredWhole) {
  std::string payload(65535, '\0');
  uint32_t seed = 12345;
  for (char& c : payload) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  std::string data = "\x78\x01";
  data += '\x01';  // final, stored
  data += "\xff\xff";
  data += std::string("\x00\x00", 2);
  data += payload;
  int reports = -1;
  EXPECT_EQ(Inflate(data, &reports), payload);
  EXPECT_EQ(reports, 0);
}

TEST(FlateDecoder, StoredLengthMismatchIsOnlyReported) {
  std::string data = "\x78\x01";
  data += '\x01';
  data += std::string("\x03\x00\x00\x00", 4);  // NLEN should be fc ff
  data += "abc";
  int reports = -1;
  EXPECT_EQ(Inflate(data, &reports), "abc");
  EXPECT_EQ(reports, 1);
}

struct FaultCase {
  const char* file;
  const char* expectedFile;  // null: nothing decodes
  int reports;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.file; }

class FlateFaultCases : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FlateFaultCases, DecodesPrefixAndReportsOnce) {
  int reports = -1;
  const std::string out = Inflate(FilterFixture(GetParam().file), &reports);
  const std::string expected =
      GetParam().expectedFile ? FilterFixture(GetParam().expectedFile) : "";
  EXPECT_EQ(out, expected);
  EXPECT_EQ(reports, GetParam().reports);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FlateFaultCases,
                         ::testing::Values(
                             // Preset dictionary and bad FCHECK: empty after one report.
                             FaultCase{"flate_zdict.zz", nullptr, 1},
                             FaultCase{"flate_bad_fcheck.zz", nullptr, 1},
                             // Cut in mid-block: the prefix python's zlib decodes, then one report.
                             FaultCase{"flate_truncated.zz", "flate_truncated.out", 1},
                             // HLIT 288 / HDIST 30 accepted; symbols 286 and 287 act as length 258.
                             FaultCase{"crafted_hlit288.zz", "crafted_hlit288.out", 0},
                             // The same bit writer, checked by zlib with HLIT 286.
                             FaultCase{"crafted_hlit286.zz", "crafted_hlit288.out", 0},
                             // A lone one-bit distance code is legal.
                             FaultCase{"crafted_one_distance.zz", "crafted_one_distance.out", 0},
                             // A distance before the start of the data reads zeros, on every pass.
                             FaultCase{"crafted_too_far.zz", "crafted_too_far.out", 0},
                             // HDIST 31 fails the block before any byte.
                             FaultCase{"crafted_hdist31.zz", nullptr, 1}),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           return name.substr(0, name.size() - 3);
                         });

TEST(FlateDecoder, DataWithoutFinalBlockEndsWithOneReport) {
  const std::string text = FilterFixture("flate_text.bin");
  int reports = -1;
  EXPECT_EQ(Inflate(FilterFixture("flate_no_final.zz"), &reports), text.substr(0, 10000));
  EXPECT_EQ(reports, 1);
}

TEST(FlateDecoder, FixedDistanceCode30IsReported) {
  int reports = -1;
  EXPECT_EQ(Inflate(FilterFixture("crafted_fixed_dist30.zz"), &reports), "A");
  EXPECT_EQ(reports, 1);
}

TEST(FlateDecoder, OverSubscribedCodeSetFailsTheBlock) {
  // The first block gives "AB"; the second's three one-bit codes are refused.
  int reports = -1;
  EXPECT_EQ(Inflate(FilterFixture("crafted_oversubscribed.zz"), &reports), "AB");
  EXPECT_EQ(reports, 1);
}

TEST(FlateDecoder, ShortOrEmptyDataReadsAsEmpty) {
  for (const std::string& data : {std::string(), std::string("\x78")}) {
    int reports = -1;
    EXPECT_EQ(Inflate(data, &reports), "");
    EXPECT_EQ(reports, 0);
  }
}

TEST(FlateDecoder, EveryCutOfAStreamEndsCleanly) {
  // Each prefix decodes to a prefix of the text; nothing reads out of bounds.
  const std::string text = FilterFixture("flate_text.bin");
  const std::string data = FilterFixture("flate_level9.zz");
  for (size_t cut = 0; cut < data.size(); cut += 97) {
    const std::string out = Inflate(data.substr(0, cut));
    ASSERT_LE(out.size(), text.size());
    ASSERT_EQ(out, text.substr(0, out.size())) << cut;
  }
}

TEST(FlateDecoder, PredictorStageAndKind) {
  // PNG Up rows: 02 01 02, 02 01 01 → 01 02, 02 03.
  const std::string raw("\x02\x01\x02\x02\x01\x01", 6);
  std::string data = "\x78\x01\x01";
  data += std::string("\x06\x00\xf9\xff", 4) + raw;
  FlateDecoder decoder(new MemorySource(data.data(), 0, data.size(), nullptr), 12, 2, 1, 8);
  EXPECT_EQ(decoder.ReportKind(), StreamKind::Flate);
  EXPECT_EQ(ReadAll(&decoder), std::string("\x01\x02\x02\x03", 4));
  EXPECT_EQ(decoder.MakePsFilterText(3, " "), nullptr);
}

uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Real-world streams of the shared corpus, with length and CRC-32 of what
// python3's zlib decodes from them (and the reference PNG unfilter where a
// predictor is given); listed by make_corpus_flate_manifest.py.
TEST(FlateDecoder, CorpusStreamsMatchPythonZlib) {
  std::istringstream lines(ReadWholeFile(FixturePath("filters/corpus_flate_streams.txt")));
  int checked = 0;
  std::string currentName, file;
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    int64_t offset, length;
    int predictor, colors, bits, columns;
    size_t outLength;
    std::string crcText;
    fields >> name >> offset >> length >> predictor >> colors >> bits >> columns >> outLength >>
        crcText;
    if (name != currentName) {
      currentName = name;
      file = ReadWholeFile(CorpusDir() + "/pdfjs/" + name);
    }
    if (file.empty()) continue;
    ASSERT_LE(offset + length, static_cast<int64_t>(file.size())) << line;
    FlateDecoder decoder(new MemorySource(file.data(), offset, length, nullptr), predictor, columns,
                         colors, bits);
    const std::string out = ReadAll(&decoder);
    EXPECT_EQ(out.size(), outLength) << line;
    EXPECT_EQ(Crc32(out), std::stoul(crcText, nullptr, 16)) << line;
    ++checked;
  }
  if (checked == 0) GTEST_SKIP() << "shared corpus not found at " << CorpusDir();
  EXPECT_GE(checked, 200);
}

}  // namespace
}  // namespace morvenda::document
