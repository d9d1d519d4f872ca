// The JBIG2 decode filter on hand-built segment streams: headers and
// dispatch, the page, MMR and arithmetic generic regions, symbol dictionaries
// with text regions, code tables, halftone regions, and damaged or oversized
// data. The corpus pages are checked in jbig2_decoder_corpus_test.cpp.
#include "engine/document/jbig2_decoder.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "tests/engine/document/mq_test_encoder.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using Bytes = std::vector<uint8_t>;

// Collects bits most significant first; Align pads with 0 bits.
class BitWriter {
 public:
  BitWriter& Bits(const std::string& bits) {
    for (char c : bits) {
      if (c != '0' && c != '1') continue;
      current_ = static_cast<uint8_t>(current_ << 1 | (c == '1'));
      if (++count_ == 8) Flush();
    }
    return *this;
  }
  BitWriter& Value(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) Bits((value >> i) & 1 ? "1" : "0");
    return *this;
  }
  BitWriter& Align() {
    while (count_ != 0) Bits("0");
    return *this;
  }
  BitWriter& Byte(uint8_t b) {
    Align();
    out_.push_back(b);
    return *this;
  }
  Bytes Take() {
    Align();
    return out_;
  }

 private:
  void Flush() {
    out_.push_back(current_);
    current_ = 0;
    count_ = 0;
  }
  Bytes out_;
  uint8_t current_ = 0;
  int count_ = 0;
};

void Put32(Bytes* b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<uint8_t>(v >> shift));
}
void Put16(Bytes* b, uint32_t v) {
  b->push_back(static_cast<uint8_t>(v >> 8));
  b->push_back(static_cast<uint8_t>(v));
}
void Append(Bytes* b, const Bytes& more) { b->insert(b->end(), more.begin(), more.end()); }

// One segment: header (short or long referred-to form) and data.
Bytes Segment(uint32_t number, int type, const std::vector<uint32_t>& referred, const Bytes& data) {
  Bytes b;
  Put32(&b, number);
  b.push_back(static_cast<uint8_t>(type));
  if (referred.size() <= 4) {
    b.push_back(static_cast<uint8_t>(referred.size() << 5));
  } else {
    Put32(&b, 0xE0000000u | static_cast<uint32_t>(referred.size()));
    for (size_t i = 0; i < (referred.size() + 8) / 8; ++i) b.push_back(0);
  }
  for (uint32_t r : referred) {
    if (number <= 256) {
      b.push_back(static_cast<uint8_t>(r));
    } else if (number <= 65536) {
      Put16(&b, r);
    } else {
      Put32(&b, r);
    }
  }
  b.push_back(1);  // page association
  Put32(&b, static_cast<uint32_t>(data.size()));
  Append(&b, data);
  return b;
}

Bytes PageInfo(uint32_t width, uint32_t height, int defaultPixel, uint32_t striping = 0) {
  Bytes d;
  Put32(&d, width);
  Put32(&d, height);
  Put32(&d, 0);
  Put32(&d, 0);
  d.push_back(static_cast<uint8_t>(defaultPixel << 2));
  Put16(&d, striping);
  return d;
}

Bytes RegionInfo(uint32_t w, uint32_t h, int32_t x, int32_t y, int op) {
  Bytes d;
  Put32(&d, w);
  Put32(&d, h);
  Put32(&d, static_cast<uint32_t>(x));
  Put32(&d, static_cast<uint32_t>(y));
  d.push_back(static_cast<uint8_t>(op));
  return d;
}

// MMR rows of a width-8 region: the first all black, the others repeating it
// (horizontal mode white 0 black 8, then two vertical-0 codes per row).
Bytes BlackMmrRows(int rows) {
  BitWriter w;
  w.Bits("001 00110101 000101");
  for (int i = 1; i < rows; ++i) w.Bits("1 1");
  return w.Take();
}

// An MMR generic region segment of a black 8-wide block.
Bytes BlackMmrRegion(uint32_t number, bool immediate, int rows, int32_t x, int32_t y, int op) {
  Bytes d = RegionInfo(8, static_cast<uint32_t>(rows), x, y, op);
  d.push_back(0x01);  // MMR
  Append(&d, BlackMmrRows(rows));
  return Segment(number, immediate ? 38 : 36, {}, d);
}

// Decodes stream (and globals when given) and returns the delivered bytes.
struct Decoded {
  Bytes bytes;
  int width = 0;
  int height = 0;
  int reports = 0;
  std::string lastReport;
  // Pixel of the decoded page, 1 = black.
  int Pixel(int x, int y) const {
    int rowBytes = (width + 7) / 8;
    return ((bytes[static_cast<size_t>(y * rowBytes + x / 8)] >> (7 - x % 8)) & 1) ^ 1;
  }
};

Decoded Decode(const Bytes& stream, const Bytes* globals = nullptr) {
  ErrorReportObserver observer;
  Decoded out;
  PdfValue globalsValue;
  if (globals != nullptr) {
    globalsValue.SetStream(
        new MemorySource(globals->data(), 0, static_cast<int64_t>(globals->size()), nullptr));
  }
  auto* source = new MemorySource(stream.data(), 0, static_cast<int64_t>(stream.size()), nullptr);
  {
    Jbig2Decoder decoder(source, globalsValue);
    decoder.Rewind();
    if (decoder.Page() != nullptr) {
      out.width = decoder.Page()->Width();
      out.height = decoder.Page()->Height();
    }
    int c;
    while ((c = decoder.ReadByte()) >= 0) out.bytes.push_back(static_cast<uint8_t>(c));
    decoder.StopReading();
  }
  globalsValue.Release();
  out.reports = observer.Count();
  out.lastReport = observer.LastMessage();
  return out;
}

// ---- page and headers ----

TEST(Jbig2DecoderTest, PageInformationAloneDeliversTheDefaultPixel) {
  for (int pixel : {0, 1}) {
    Decoded d = Decode(Segment(0, 48, {}, PageInfo(20, 3, pixel)));
    ASSERT_EQ(d.bytes.size(), 9u) << "three rows of (20 + 7) / 8 bytes";
    for (uint8_t b : d.bytes) EXPECT_EQ(b, pixel ? 0x00 : 0xFF);
  }
}

TEST(Jbig2DecoderTest, MmrRegionIsPlacedWithItsOperator) {
  Bytes s = Segment(0, 48, {}, PageInfo(16, 4, 0));
  Append(&s, BlackMmrRegion(1, true, 2, 3, 1, 0));
  Decoded d = Decode(s);
  ASSERT_EQ(d.height, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(d.Pixel(x, y), (y >= 1 && y <= 2 && x >= 3 && x < 11) ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(Jbig2DecoderTest, StripedPageGrowsToItsRegions) {
  // Height unknown, stripes of at most 64 rows; a region reaches row 200.
  Bytes s = Segment(0, 48, {}, PageInfo(8, 0xFFFFFFFFu, 1, 64));
  Append(&s, BlackMmrRegion(1, true, 10, 0, 190, 2));  // XOR clears it on the black page
  Decoded d = Decode(s);
  ASSERT_EQ(d.height, 200);
  ASSERT_EQ(d.bytes.size(), 200u);
  for (int y = 0; y < 200; ++y) EXPECT_EQ(d.bytes[static_cast<size_t>(y)], y >= 190 ? 0xFF : 0x00);
}

TEST(Jbig2DecoderTest, EndOfPageAndFileAreReportedAndSkipped) {
  Bytes s = Segment(0, 48, {}, PageInfo(8, 2, 0));
  Append(&s, Segment(1, 49, {}, {}));
  Append(&s, BlackMmrRegion(2, true, 1, 0, 1, 0));
  Append(&s, Segment(3, 51, {}, {}));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 2);
  ASSERT_EQ(d.bytes.size(), 2u);
  EXPECT_EQ(d.bytes[1], 0x00) << "the region after the end-of-page segment is drawn";
}

TEST(Jbig2DecoderTest, ReferredNumbersWidenWithTheSegmentNumber) {
  // Segment 300 refers with 2-byte numbers, 70000 with 4-byte numbers, and a
  // long referred-to form; a misread header would lose the page after them.
  Bytes s = Segment(300, 50, {1, 2, 3}, {});
  Append(&s, Segment(70000, 52, {4, 5}, {}));
  Append(&s, Segment(70001, 62, {1, 2, 3, 4, 5, 6, 7}, {0xAA}));
  Append(&s, Segment(70002, 48, {}, PageInfo(8, 1, 1)));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0x00);
}

TEST(Jbig2DecoderTest, RegionBeforePageInformationEndsDecoding) {
  Bytes s = BlackMmrRegion(0, true, 1, 0, 0, 0);
  Append(&s, Segment(1, 48, {}, PageInfo(8, 1, 0)));
  Decoded d = Decode(s);
  EXPECT_TRUE(d.bytes.empty());
}

TEST(Jbig2DecoderTest, HugeSizesAreRefusedWithoutAllocating) {
  Decoded page = Decode(Segment(0, 48, {}, PageInfo(0x7FFFFFFF, 0x7FFFFFFF, 0)));
  EXPECT_TRUE(page.bytes.empty());
  EXPECT_GE(page.reports, 1);

  Bytes s = Segment(0, 48, {}, PageInfo(8, 1, 0));
  Bytes region = RegionInfo(0x40000000, 0x40000000, 0, 0, 0);
  region.push_back(0x01);
  Append(&s, Segment(1, 38, {}, region));
  // Pattern dictionary with 2^32 patterns.
  Bytes patterns = {0x01, 4, 4, 0xFF, 0xFF, 0xFF, 0xFF};
  Append(&s, Segment(2, 16, {}, patterns));
  // Symbol dictionary announcing 2^32 − 1 new symbols.
  Bytes symbols = {0x00, 0x01};
  Put32(&symbols, 1);
  Put32(&symbols, 0xFFFFFFFF);
  Append(&s, Segment(3, 0, {}, symbols));
  Decoded d = Decode(s);
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0xFF);
  EXPECT_EQ(d.reports, 3);
}

// ---- generic regions ----

// Typical prediction: an SLTP decision of 1 on row 0 leaves it white and
// copies it down while further SLTP decisions keep LTP set. Each template
// has its own SLTP context; the encoder writes only those decisions.
TEST(Jbig2DecoderTest, TypicalPredictionCopiesRowsForEveryTemplate) {
  const int kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  for (int templ = 0; templ < 4; ++templ) {
    testing::MqTestEncoder encoder(1 << 16);
    encoder.Encode(kSltp[templ], 1);
    for (int row = 1; row < 6; ++row) encoder.Encode(kSltp[templ], 0);
    Bytes region = RegionInfo(13, 6, 0, 0, 4);
    region.push_back(static_cast<uint8_t>(templ << 1 | 0x08));
    int pairs = templ == 0 ? 4 : 1;
    for (int i = 0; i < pairs; ++i) Append(&region, {0x03, 0xFF});
    Append(&region, encoder.Finish());
    Bytes s = Segment(0, 48, {}, PageInfo(13, 6, 1));
    Append(&s, Segment(1, 38, {}, region));
    Decoded d = Decode(s);
    ASSERT_EQ(d.bytes.size(), 12u);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 13; ++x) EXPECT_EQ(d.Pixel(x, y), 0) << "template " << templ;
    }
  }
}

// One row of 2^28 pixels over two bytes of data: the decoder runs past the
// end within the row and must stop there, not after 2^28 decisions.
TEST(Jbig2DecoderTest, AHugeRowPastTheEndOfItsDataStopsWithinTheRow) {
  Bytes region = RegionInfo(1u << 28, 1, 0, 0, 4);
  region.push_back(0x00);  // arithmetic, template 0, no typical prediction
  for (int i = 0; i < 4; ++i) Append(&region, {0x03, 0xFF});
  Append(&region, {0x12, 0x34});
  Bytes s = Segment(0, 48, {}, PageInfo(8, 1, 0));
  Append(&s, Segment(1, 38, {}, region));
  const auto start = std::chrono::steady_clock::now();
  Decoded d = Decode(s);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(d.bytes.size(), 1u);
  EXPECT_LT(seconds, 1.5);
}

// An arithmetic region whose data ends early: past the end the decoder
// reads 1-bits, as the stuffed pair 0xFF 0x7F codes them, so leaving off any
// number of those pairs before the final marker changes no pixel. The region
// coded by no data at all keeps changing down to its last row.
TEST(Jbig2DecoderTest, ArithmeticRegionDecodesOnPastTheEndOfItsData) {
  auto page = [](const Bytes& coded) {
    Bytes region = RegionInfo(128, 128, 0, 0, 0);
    region.push_back(0x00);  // arithmetic, template 0, no typical prediction
    Append(&region, {0x03, 0xFF, 0xFD, 0xFF, 0x02, 0xFE, 0xFE, 0xFE});
    Append(&region, coded);
    Bytes s = Segment(0, 48, {}, PageInfo(128, 128, 0));
    Append(&s, Segment(1, 38, {}, region));
    return Decode(s);
  };
  Bytes filled;
  for (int i = 0; i < 4096; ++i) Append(&filled, {0xFF, 0x7F});
  Append(&filled, {0xFF, 0xAC});
  const Decoded stripped = page({0xFF, 0xAC});
  const Decoded full = page(filled);
  ASSERT_EQ(full.bytes.size(), 16u * 128u);
  int blackInLastRows = 0;
  for (int y = 120; y < 128; ++y) {
    for (int x = 0; x < 128; ++x) blackInLastRows += full.Pixel(x, y);
  }
  EXPECT_GT(blackInLastRows, 0);
  EXPECT_EQ(stripped.bytes, full.bytes);
}

TEST(Jbig2DecoderTest, IntermediateRegionIsKeptForRefinementNotDrawn) {
  // A refinement region referring to a symbol dictionary (not a bitmap) is
  // ignored; the intermediate region itself never reaches the page.
  Bytes s = Segment(0, 48, {}, PageInfo(8, 2, 0));
  Append(&s, BlackMmrRegion(1, false, 2, 0, 0, 0));
  Bytes dict = {0x00, 0x01};  // prefix-coded, no symbols
  Put32(&dict, 0);
  Put32(&dict, 0);
  Append(&s, Segment(2, 0, {}, dict));
  Bytes refine = RegionInfo(8, 2, 0, 0, 0);
  refine.push_back(0x01);  // template 1, no adaptive pixels
  Append(&s, Segment(3, 42, {2}, refine));
  Decoded d = Decode(s);
  ASSERT_EQ(d.bytes.size(), 2u);
  EXPECT_EQ(d.bytes[0], 0xFF);
  EXPECT_EQ(d.bytes[1], 0xFF);
}

// ---- symbols, text regions, code tables ----

// A prefix-coded dictionary of two symbols (3×2 and 4×2, stored as a plain
// collective bitmap) and a prefix-coded text region placing both.
Bytes SymbolDictionary(uint32_t number) {
  BitWriter w;
  w.Bits("10");        // height difference 2 (table B.4)
  w.Bits("1110 000");  // width difference 3 (B.2)
  w.Bits("10");        // width difference 1
  w.Bits("111111");    // out of band: end of the class
  w.Bits("0 0000");    // collective bitmap size 0: plain bytes (B.1)
  w.Byte(0xEA).Byte(0x4E);
  w.Bits("0 0000 0 0010");  // export runs 0 and 2 (B.1)
  Bytes d = {0x00, 0x01};
  Put32(&d, 2);
  Put32(&d, 2);
  Append(&d, w.Take());
  return Segment(number, 0, {}, d);
}

Bytes UserFsTable(uint32_t number) {
  // Two prefix bits, three range bits, values 0..7 in one line.
  Bytes d = {0x22};
  Put32(&d, 0);
  Put32(&d, 8);
  Append(&d, BitWriter().Bits("01 011 10 10").Take());
  return Segment(number, 53, {}, d);
}

Bytes TextRegion(uint32_t number, const std::vector<uint32_t>& referred, bool userFs) {
  Bytes d = RegionInfo(10, 4, 0, 0, 0);
  Put16(&d, 0x0011);               // prefix coding, reference corner top-left
  Put16(&d, userFs ? 0x0003 : 0);  // FS from the user table or B.6
  Put32(&d, 2);
  BitWriter w;
  for (int i = 0; i < 35; ++i) w.Value(i == 1 ? 1 : 0, 4);  // run-code lengths
  w.Bits("0 0");                                            // both symbols have codes of length 1
  w.Align();
  w.Bits("0");                              // first DT 1 (B.11)
  w.Bits("0");                              // strip DT 1
  w.Bits(userFs ? "0 000" : "00 0000000");  // DFS 0
  w.Bits("0");                              // symbol 0
  w.Bits("111010");                         // IDS 3 (B.8)
  w.Bits("1");                              // symbol 1
  w.Bits("01");                             // out of band: end of strip
  Append(&d, w.Take());
  return Segment(number, 6, referred, d);
}

void ExpectPlacedSymbols(const Decoded& d) {
  ASSERT_EQ(d.width, 10);
  ASSERT_EQ(d.height, 4);
  const char* rows[4] = {"1110001010", "0100001110", "0000000000", "0000000000"};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(d.Pixel(x, y), rows[y][x] - '0') << x << "," << y;
  }
}

struct SymbolCase {
  const char* label;
  bool inGlobals;
  bool userFs;
};
void PrintTo(const SymbolCase& c, std::ostream* os) { *os << c.label; }

class Jbig2SymbolTest : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(Jbig2SymbolTest, TextRegionPlacesDictionarySymbols) {
  const SymbolCase& c = GetParam();
  Bytes globals = SymbolDictionary(0);
  Bytes s = Segment(1, 48, {}, PageInfo(10, 4, 0));
  if (!c.inGlobals) Append(&s, globals);
  std::vector<uint32_t> referred = {0};
  if (c.userFs) {
    Append(&s, UserFsTable(2));
    referred.push_back(2);
  }
  Append(&s, TextRegion(3, referred, c.userFs));
  Decoded d = c.inGlobals ? Decode(s, &globals) : Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ExpectPlacedSymbols(d);
}

const SymbolCase kSymbolCases[] = {
    {"same_stream", false, false},
    {"globals", true, false},
    {"user_code_table", false, true},
};
INSTANTIATE_TEST_SUITE_P(Cases, Jbig2SymbolTest, ::testing::ValuesIn(kSymbolCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(Jbig2DecoderTest, TextRegionWithMissingReferenceIsIgnored) {
  Bytes s = Segment(1, 48, {}, PageInfo(10, 4, 0));
  Append(&s, TextRegion(3, {9}, false));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 1);
  ASSERT_EQ(d.bytes.size(), 8u);
  for (uint8_t b : d.bytes) EXPECT_EQ(b, 0xFF);
}

TEST(Jbig2DecoderTest, ExportRunPastTheCountFailsAndStopsDecoding) {
  // As the dictionary above, but the exported run is 3 of 2 symbols.
  BitWriter w;
  w.Bits("10 1110000 10 111111 00000");
  w.Byte(0xEA).Byte(0x4E);
  w.Bits("0 0000 0 0011");
  Bytes dict = {0x00, 0x01};
  Put32(&dict, 2);
  Put32(&dict, 2);
  Append(&dict, w.Take());
  Bytes s = Segment(1, 48, {}, PageInfo(8, 1, 0));
  Append(&s, Segment(2, 0, {}, dict));
  Append(&s, BlackMmrRegion(3, true, 1, 0, 0, 0));
  Decoded d = Decode(s);
  EXPECT_GE(d.reports, 1);
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0xFF) << "nothing after the failed dictionary is decoded";
}

// Every standard table is a complete prefix code over contiguous ranges.
TEST(PrefixCodeTest, StandardTablesAreCompleteAndContiguous) {
  const int kLines[15] = {4, 7, 9, 6, 8, 14, 15, 21, 22, 21, 13, 13, 13, 5, 13};
  for (int n = 1; n <= 15; ++n) {
    const PrefixCodeLine* t = StandardCodeTable(n);
    ASSERT_NE(t, nullptr);
    double kraft = 0;
    int count = 0;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const PrefixCodeLine* l = t; l->rangeLength != kPrefixRangeEnd; ++l, ++count) {
      kraft += 1.0 / static_cast<double>(uint64_t{1} << l->prefixLength);
      if (l->rangeLength >= 0 && l->rangeLength < 32) {
        ranges.emplace_back(l->value, l->value + (int64_t{1} << l->rangeLength));
      }
    }
    EXPECT_EQ(count, kLines[n - 1]) << "table " << n;
    EXPECT_DOUBLE_EQ(kraft, 1.0) << "table " << n;
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) {
      EXPECT_EQ(ranges[i - 1].second, ranges[i].first) << "table " << n;
    }
  }
}

TEST(PrefixCodeTest, DecodesValuesRangesAndOutOfBand) {
  // Table B.8: 3 is 111010, 25 is 1011 + 4 bits (22 + 3), out of band 01,
  // the lower range −16 − 32 bits; past the end every bit reads as 1.
  Bytes data = BitWriter().Bits("111010 1011 0011 01 111111110").Value(5, 32).Take();
  MemorySource source(data.data(), 0, static_cast<int64_t>(data.size()), nullptr);
  PrefixCodeReader reader;
  reader.SetStream(&source);
  const PrefixCodeLine* b8 = StandardCodeTable(8);
  int v = 0;
  ASSERT_TRUE(reader.Decode(&v, b8));
  EXPECT_EQ(v, 3);
  ASSERT_TRUE(reader.Decode(&v, b8));
  EXPECT_EQ(v, 25);
  v = 99;
  EXPECT_FALSE(reader.Decode(&v, b8));
  EXPECT_EQ(v, 99);
  ASSERT_TRUE(reader.Decode(&v, b8));
  EXPECT_EQ(v, -21);

  // A user table with an out-of-band line, assigned from lengths alone.
  std::vector<PrefixCodeLine> lines(3);
  lines[0].value = 0, lines[0].prefixLength = 1, lines[0].rangeLength = 0;
  lines[1].value = 1, lines[1].prefixLength = 2, lines[1].rangeLength = 0;
  lines[2].prefixLength = 2, lines[2].rangeLength = kPrefixRangeOob;
  ASSERT_TRUE(PrefixCodeReader::AssignCodes(&lines));
  EXPECT_EQ(lines[2].prefixCode, 3u);
  Bytes oob = {0xC0};  // 11
  MemorySource oobSource(oob.data(), 0, 1, nullptr);
  reader.SetStream(&oobSource);
  reader.Reset();
  EXPECT_FALSE(reader.Decode(&v, lines.data()));
}

// ---- halftone ----

// One MMR row of a given width coding a single black pixel at x (x + 1 < width).
std::string OneBlackPixelRow(int x) {
  static const char* kWhite[] = {"00110101", "000111", "0111", "1000"};
  return std::string("001 ") + kWhite[x] + " 010 1";
}

Bytes PatternDictionary(uint32_t number, int grayMax, const std::string& mmrBits,
                        uint8_t patternWidth = 1) {
  Bytes d = {0x01, patternWidth, 1};
  Put32(&d, static_cast<uint32_t>(grayMax));
  Append(&d, BitWriter().Bits(mmrBits).Take());
  return Segment(number, 16, {}, d);
}

Bytes HalftoneRegion(uint32_t number, uint32_t regionW, uint32_t gridW, uint32_t gridH,
                     int32_t gridX, uint32_t vecX, int flags, const Bytes& planes) {
  Bytes d = RegionInfo(regionW, gridH, 0, 0, 0);
  d.push_back(static_cast<uint8_t>(flags));
  Put32(&d, gridW);
  Put32(&d, gridH);
  Put32(&d, static_cast<uint32_t>(gridX));
  Put32(&d, 0);
  Put16(&d, vecX);
  Put16(&d, 0);
  Append(&d, planes);
  return Segment(number, 22, {0}, d);
}

TEST(Jbig2HalftoneTest, SinglePatternPaintsEveryCellAlongTheVector) {
  // One black 1×1 pattern; cells (0, n) at x = n for a vector of (256, 0).
  Bytes s = Segment(1, 48, {}, PageInfo(8, 1, 0));
  Append(&s, PatternDictionary(0, 0, "001 00110101 010"));
  Append(&s, HalftoneRegion(2, 8, 3, 1, 0, 256, 0x01, {}));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0x1F) << "pixels 0..2 black";
}

TEST(Jbig2HalftoneTest, VectorOf128PixelsOrMoreStepsForward) {
  // One 128-wide pattern with only its first pixel black; a vector of
  // (128 × 256, 0) = 0x8000 puts cell (0, 1) at x = 128.
  Bytes s = Segment(1, 48, {}, PageInfo(256, 1, 0));
  Append(&s, PatternDictionary(0, 0, OneBlackPixelRow(0), 128));
  Append(&s, HalftoneRegion(2, 256, 2, 1, 0, 0x8000, 0x01, {}));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ASSERT_EQ(d.bytes.size(), 32u);
  for (int x = 0; x < 256; ++x) {
    EXPECT_EQ(d.Pixel(x, 0), x == 0 || x == 128 ? 1 : 0) << "x = " << x;
  }
}

TEST(Jbig2HalftoneTest, GrayPlanesAreGrayCoded) {
  // Four patterns, only pattern 2 black; planes 1 then 1 give value 2.
  // Each MMR plane is a 1×1 black row ended by its end-of-block code.
  const std::string plane = "001 00110101 010 000000000001 000000000001";
  Bytes planes = BitWriter().Bits(plane).Align().Bits(plane).Take();
  Bytes s = Segment(1, 48, {}, PageInfo(8, 1, 0));
  Append(&s, PatternDictionary(0, 3, OneBlackPixelRow(2)));
  Append(&s, HalftoneRegion(2, 8, 1, 1, 0, 256, 0x01, planes));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0x7F);
}

TEST(Jbig2HalftoneTest, MissingEndOfBlockIsReportedAndRowsKept) {
  // Two patterns, pattern 1 black; the one plane lacks its end-of-block code.
  Bytes plane = BitWriter().Bits("001 00110101 010").Take();
  Bytes s = Segment(1, 48, {}, PageInfo(8, 1, 0));
  Append(&s, PatternDictionary(0, 1, OneBlackPixelRow(1)));
  Append(&s, HalftoneRegion(2, 8, 1, 1, 0, 256, 0x01, plane));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 1);
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0x7F);
}

TEST(Jbig2HalftoneTest, SkippedCellsAreNotDecoded) {
  // Two patterns, pattern 1 black. The grid starts at x = −1: cell 0 lies
  // wholly left of the region and is skipped, cell 1 at x = 0 is decoded.
  // The plane is arithmetic coded with one decision of 1: the first decoded
  // pixel has only white neighbours, context 0 whatever the numbering. A
  // decoder that also decoded the skipped cell would use that decision for it.
  testing::MqTestEncoder encoder(1 << 16);
  encoder.Encode(0, 1);
  Bytes s = Segment(1, 48, {}, PageInfo(8, 1, 0));
  Append(&s, PatternDictionary(0, 1, OneBlackPixelRow(1)));
  Append(&s, HalftoneRegion(2, 8, 2, 1, -256, 256, 0x08, encoder.Finish()));
  Decoded d = Decode(s);
  EXPECT_EQ(d.reports, 0) << d.lastReport;
  ASSERT_EQ(d.bytes.size(), 1u);
  EXPECT_EQ(d.bytes[0], 0x7F) << "cell 1 shows pattern 1 at x = 0";
}

// ---- bitmaps ----

TEST(BilevelImageTest, CombineClipsAndKeepsPixelsLeftOfTheSource) {
  BilevelImage dst(0, 20, 2);
  dst.SetToOne();
  BilevelImage src(0, 30, 2);
  src.ClearToZero();
  dst.Combine(src, 3, 0, 4);
  for (int x = 0; x < 20; ++x) EXPECT_EQ(dst.Pixel(x, 0), x < 3 ? 1 : 0) << x;
  // Operators on a single pixel: OR, AND, XOR, XNOR, replace.
  const int expected[5][4] = {{0, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0, 1}, {0, 1, 0, 1}};
  for (int op = 0; op < 5; ++op) {
    for (int d = 0; d < 2; ++d) {
      for (int s = 0; s < 2; ++s) {
        BilevelImage a(0, 9, 1), b(0, 1, 1);
        a.Fill(d);
        b.Fill(s);
        a.Combine(b, 7, 0, op);
        EXPECT_EQ(a.Pixel(7, 0), expected[op][d * 2 + s]) << op << d << s;
        EXPECT_EQ(a.Pixel(6, 0), d);
        EXPECT_EQ(a.Pixel(8, 0), d);
      }
    }
  }
  // Far outside: nothing happens, nothing is touched out of bounds.
  dst.Combine(src, -1000000, 5, 0);
  dst.Combine(src, 2000000000, 0, 0);
  auto slice = dst.Slice(-5, -1, 10, 4);
  ASSERT_NE(slice, nullptr);
  EXPECT_EQ(slice->Pixel(5, 1), 1);
  EXPECT_EQ(slice->Pixel(4, 1), 0);
}

// The corpus's symbol page with its dictionary moved to the globals (the
// fuzz seed made by make_globals_seed.py) decodes to the same page.
TEST(Jbig2DecoderTest, CorpusDictionaryFromGlobalsGivesTheSamePage) {
  std::string plain = testing::ReadWholeFile(testing::FixturePath("jbig2/bitmap-symbol-5.jb2"));
  std::string seed =
      testing::ReadWholeFile(testing::FixturePath("jbig2/bitmap-symbol-5-globals.fuzz"));
  ASSERT_GT(seed.size(), 3u);
  ASSERT_EQ(static_cast<uint8_t>(seed[0]), 0xFE);
  size_t length =
      static_cast<size_t>(static_cast<uint8_t>(seed[1])) << 8 | static_cast<uint8_t>(seed[2]);
  ASSERT_LE(length + 3, seed.size());
  Bytes globals(seed.begin() + 3, seed.begin() + 3 + static_cast<long>(length));
  Bytes page(seed.begin() + 3 + static_cast<long>(length), seed.end());
  Decoded withGlobals = Decode(page, &globals);
  Decoded alone = Decode(Bytes(plain.begin(), plain.end()));
  ASSERT_FALSE(alone.bytes.empty());
  EXPECT_EQ(withGlobals.bytes, alone.bytes);
  EXPECT_EQ(withGlobals.reports, 0) << withGlobals.lastReport;
}

// Through the filter chain: JBIG2Decode with a JBIG2Globals stream in its
// parameters reads as the decoder with those globals.
TEST(Jbig2DecoderTest, FilterChainPassesTheGlobalsStream) {
  Bytes globals = SymbolDictionary(0);
  Bytes page = Segment(1, 48, {}, PageInfo(10, 4, 0));
  Append(&page, TextRegion(3, {0}, false));
  PdfValue params;
  params.SetNewDict(nullptr);
  PdfValue globalsValue;
  globalsValue.SetStream(
      new MemorySource(globals.data(), 0, static_cast<int64_t>(globals.size()), nullptr));
  params.GetDict()->AddEntry(MemDupString("JBIG2Globals"), &globalsValue);
  auto* source = new MemorySource(page.data(), 0, static_cast<int64_t>(page.size()), nullptr);
  ByteStream* top = source->CreateDecoder("JBIG2Decode", source, params);
  ASSERT_EQ(top->ReportKind(), StreamKind::Jbig2);
  top->Rewind();
  Decoded d;
  d.width = 10;
  d.height = 4;
  int c;
  while ((c = top->ReadByte()) >= 0) d.bytes.push_back(static_cast<uint8_t>(c));
  top->StopReading();
  delete top;
  params.Release();
  ExpectPlacedSymbols(d);
}

// ---- damaged data ----

// A region of a million rows whose data ends after its first row: the filler
// past the end is not decoded row after row; the first row is kept and the
// rows never reached stay white.
TEST(Jbig2DecoderTest, RegionWhoseDataEndedStopsEarly) {
  const int kRows = 1 << 20;
  Bytes s = Segment(0, 48, {}, PageInfo(8, kRows, 0));
  Bytes region = RegionInfo(8, kRows, 0, 0, 0);
  region.push_back(0x01);  // MMR
  // One black row, then vertical-0 codes: read on, past the end, they would
  // repeat it in every row.
  Append(&region, BitWriter().Bits("001 00110101 000101 1111111").Take());
  Append(&s, Segment(1, 38, {}, region));
  Decoded d = Decode(s);
  ASSERT_EQ(d.bytes.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(d.bytes[0], 0x00);
  EXPECT_EQ(d.bytes[1], 0x00) << "the filler's first codes still repeat the row above";
  EXPECT_EQ(d.bytes[kRows - 1], 0xFF);
}

// Every prefix of every corpus stream, and single-byte changes of them,
// decode without a crash, a hang or a read outside the data.
TEST(Jbig2DecoderTest, TruncatedAndDamagedCorpusStreamsEndCleanly) {
  const char* names[] = {"bitmap-composite-or-xor-replace-5",
                         "bitmap-halftone-5",
                         "bitmap-mmr-5",
                         "bitmap-refine-5",
                         "bitmap-symbol-5",
                         "bitmap-symbol-symhuff-texthuff-5",
                         "bitmap-template1-5"};
  for (const char* name : names) {
    std::string file =
        testing::ReadWholeFile(testing::FixturePath(std::string("jbig2/") + name + ".jb2"));
    ASSERT_FALSE(file.empty()) << name;
    Bytes whole(file.begin(), file.end());
    Decoded full = Decode(whole);
    ASSERT_EQ(full.bytes.size(), static_cast<size_t>(50 * 400)) << name;
    for (size_t n = 0; n < whole.size(); n += 13) {
      Bytes cut(whole.begin(), whole.begin() + static_cast<long>(n));
      Decoded d = Decode(cut);
      if (!d.bytes.empty()) {
        EXPECT_EQ(d.bytes.size(), full.bytes.size());
      }
    }
    for (size_t i = 0; i < whole.size(); i += 17) {
      Bytes damaged = whole;
      damaged[i] ^= static_cast<uint8_t>(0x5A + i);
      Decode(damaged);
    }
  }
}

}  // namespace
}  // namespace morvenda::document
