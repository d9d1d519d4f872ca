#include "engine/document/fax_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::CorpusDir;
using morvenda::testing::FixturePath;
using morvenda::testing::ReadWholeFile;

struct Params {
  int k = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int columns = 1728;
  int rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

std::string Decode(const std::string& data, const Params& p) {
  FaxDecoder decoder(new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr),
                     p.k, p.endOfLine, p.byteAlign, p.columns, p.rows, p.endOfBlock, p.blackIs1);
  std::string out;
  decoder.Rewind();
  for (int c; (c = decoder.ReadByte()) >= 0;) out.push_back(static_cast<char>(c));
  decoder.StopReading();
  return out;
}

// "0101..." text to bytes, zero-padded to whole bytes.
std::string Bits(const std::string& text) {
  std::string out((text.size() + 7) / 8, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
  }
  return out;
}

std::string ToBitText(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    for (int b = 7; b >= 0; --b) out.push_back((c >> b) & 1 ? '1' : '0');
  }
  return out;
}

// A fixture picture: rows packed MSB first, 1 = black, zero padding.
struct Picture {
  int width = 0;
  int height = 0;
  std::string rows;
  int RowBytes() const { return (width + 7) / 8; }
  // What the decoder delivers: white = 1 with zero padding, then inverted
  // as a whole byte when black is 1.
  std::string Expected(bool blackIs1) const {
    std::string out = rows;
    const int pad = RowBytes() * 8 - width;
    const char padMask = static_cast<char>((1 << pad) - 1);
    for (size_t i = 0; i < out.size(); ++i) {
      const bool last = (i + 1) % RowBytes() == 0;
      char c = static_cast<char>(~out[i]);
      if (last) c = static_cast<char>(c & ~padMask);
      out[i] = blackIs1 ? static_cast<char>(~c) : c;
    }
    return out;
  }
};

Picture LoadPbm(const std::string& name) {
  const std::string file = ReadWholeFile(FixturePath("fax/" + name + ".pbm"));
  Picture picture;
  size_t pos = 0;
  int numbers[2];
  // "P4\n<w> <h>\n" as written by the fixture script.
  pos = file.find('\n') + 1;
  for (int& n : numbers) {
    n = 0;
    while (file[pos] >= '0' && file[pos] <= '9') n = n * 10 + (file[pos++] - '0');
    ++pos;
  }
  picture.width = numbers[0];
  picture.height = numbers[1];
  picture.rows = file.substr(pos);
  return picture;
}

struct FixtureCase {
  const char* picture;
  const char* coding;  // file suffix, see make_fax_fixtures.py
  int k;
  bool byteAlign;
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.picture << "." << c.coding; }

class FaxFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// tiffcp writes an end-of-line code before every row and no return to
// control; :fill makes each end-of-line code end on a byte boundary. The
// .g4align files start every row on a byte boundary.
TEST_P(FaxFixtureTest, DecodesToSourcePicture) {
  const FixtureCase& c = GetParam();
  const Picture picture = LoadPbm(c.picture);
  ASSERT_GT(picture.width, 0);
  ASSERT_EQ(picture.rows.size(), static_cast<size_t>(picture.RowBytes() * picture.height));
  const std::string data =
      ReadWholeFile(FixturePath(std::string("fax/") + c.picture + "." + c.coding));
  ASSERT_FALSE(data.empty());

  Params p;
  p.k = c.k;
  p.byteAlign = c.byteAlign;
  p.columns = picture.width;
  p.rows = picture.height;
  ErrorReportObserver errors;
  EXPECT_EQ(Decode(data, p), picture.Expected(false));
  p.blackIs1 = true;
  EXPECT_EQ(Decode(data, p), picture.Expected(true));
  p.blackIs1 = false;
  p.endOfLine = true;
  EXPECT_EQ(Decode(data, p), picture.Expected(false));
  // Without the end-of-block code, matching goes by growing code length and
  // stops after Rows rows.
  p.endOfBlock = false;
  EXPECT_EQ(Decode(data, p), picture.Expected(false));
  EXPECT_EQ(errors.Count(), 0) << errors.LastMessage();
}

std::vector<FixtureCase> AllFixtures() {
  std::vector<FixtureCase> cases;
  for (const char* picture : {"pattern64x40", "odd61x37", "wide2480x12"}) {
    cases.push_back({picture, "g3", 0, false});
    cases.push_back({picture, "g3fill", 0, true});
    cases.push_back({picture, "g3_2d", 4, false});
    cases.push_back({picture, "g3_2dfill", 4, true});
    cases.push_back({picture, "g4", -1, false});
    cases.push_back({picture, "g4align", -1, true});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FaxFixtureTest, ::testing::ValuesIn(AllFixtures()),
                         [](const ::testing::TestParamInfo<FixtureCase>& info) {
                           return std::string(info.param.picture) + "_" + info.param.coding;
                         });

// White run of 1728: make-up 1728, terminating 0.
constexpr const char* kWhite1728 =
    "010011011"
    "00110101";

TEST(FaxDecoder, DefaultWhiteRow) {
  Params p;
  EXPECT_EQ(Decode(Bits(kWhite1728), p), std::string(216, '\xff'));
  p.blackIs1 = true;
  EXPECT_EQ(Decode(Bits(kWhite1728), p), std::string(216, '\0'));
}

TEST(FaxDecoder, ColumnsBelowOneAreOne) {
  Params p;
  p.columns = 0;
  // Two rows of one white pixel (white run 1 each).
  EXPECT_EQ(Decode(Bits("000111"
                        "000111"),
                   p),
            "\x80\x80");
  p.columns = -5;
  p.blackIs1 = true;
  EXPECT_EQ(Decode(Bits("000111"), p), "\x7f");
}

TEST(FaxDecoder, HugeColumnsReadAsEmpty) {
  ErrorReportObserver errors;
  Params p;
  p.columns = 2000000000;
  EXPECT_EQ(Decode(Bits(kWhite1728), p), "");
  EXPECT_EQ(errors.Count(), 1);
}

TEST(FaxDecoder, EmptyDataGivesNoRows) {
  Params p;
  EXPECT_EQ(Decode("", p), "");
  p.k = -1;
  EXPECT_EQ(Decode("", p), "");
}

TEST(FaxDecoder, RowsEndTheDataWithoutEndOfBlock) {
  Params p;
  p.columns = 8;
  p.rows = 3;
  p.endOfBlock = false;
  // Five rows of white 8 ("10011"); only three are delivered.
  const std::string data = Bits(
      "10011"
      "10011"
      "10011"
      "10011"
      "10011");
  EXPECT_EQ(Decode(data, p), std::string(3, '\xff'));
  p.endOfBlock = true;  // Rows is not looked at then
  EXPECT_EQ(Decode(data, p), std::string(5, '\xff'));
}

// Two rows of 8 columns, coded two-dimensionally (see the comments).
std::string TwoDimensionalRows() {
  return std::string(
             "001"
             "000111"
             "010"
             "1")  // H white 1 black 1, V0: W B W W W W W W
         +
         "000010"
         "1"
         "1";  // VL2 at the left edge, V0, V0: B B W W ...
}

constexpr const char* kEndOfBlock =
    "000000000001"
    "000000000001";

TEST(FaxDecoder, VerticalLeftAtLeftEdgeReportsAndTakesZero) {
  ErrorReportObserver errors;
  Params p;
  p.k = -1;
  p.columns = 8;
  EXPECT_EQ(Decode(Bits(TwoDimensionalRows() + kEndOfBlock), p), "\xbf\x3f");
  EXPECT_EQ(errors.Count(), 1);
}

TEST(FaxDecoder, EndOfBlockStopsBeforeTrailingBytes) {
  const std::string data = ReadWholeFile(FixturePath("fax/pattern64x40.g4"));
  const Picture picture = LoadPbm("pattern64x40");
  Params p;
  p.k = -1;
  p.columns = picture.width;
  EXPECT_EQ(Decode(data + "\xff\x00\x13junk", p), picture.Expected(false));
  // The same from a hand-made stream.
  p.columns = 8;
  EXPECT_EQ(Decode(Bits(TwoDimensionalRows() + kEndOfBlock + "1111") + "\xffjunk", p), "\xbf\x3f");
}

TEST(FaxDecoder, ReturnToControlEndsOneDimensionalData) {
  Params p;
  p.columns = 8;
  std::string rtc;
  for (int i = 0; i < 6; ++i) rtc += "000000000001";
  EXPECT_EQ(Decode(Bits(std::string("10011") + rtc + "10011"), p), "\xff");
  // Mixed coding: each end-of-line code carries a tag bit.
  p.k = 2;
  std::string rtc2;
  for (int i = 0; i < 6; ++i) rtc2 += "0000000000011";
  EXPECT_EQ(Decode(Bits(std::string("0000000000011") + "10011" + rtc2 + "10011"), p), "\xff");
}

// Positions just past each end-of-line code of a bit text.
std::vector<size_t> EndOfLineEnds(const std::string& bits) {
  std::vector<size_t> ends;
  for (size_t i = bits.find("000000000001"); i != std::string::npos;
       i = bits.find("000000000001", i + 12)) {
    ends.push_back(i + 12);
  }
  return ends;
}

std::string ExpectedWithWhiteRow(const Picture& picture, int row) {
  std::string expected = picture.Expected(false);
  Picture white = picture;
  white.rows.assign(picture.rows.size(), '\0');
  const std::string whiteRows = white.Expected(false);
  expected.replace(row * picture.RowBytes(), picture.RowBytes(), whiteRows, 0, picture.RowBytes());
  return expected;
}

// Damage inside one row of end-of-line coded data: that row may be wrong,
// every other row must be right and the row count must not change.
TEST(FaxDecoder, ResynchronisesAtNextEndOfLine) {
  const Picture picture = LoadPbm("pattern64x40");
  const std::string clean = ToBitText(ReadWholeFile(FixturePath("fax/pattern64x40.g3")));
  const std::vector<size_t> ends = EndOfLineEnds(clean);
  ASSERT_EQ(ends.size(), static_cast<size_t>(picture.height));
  const std::string expected = picture.Expected(false);
  const struct {
    size_t offset;  // from the start of the row's code
    std::string bits;
    bool flip;  // the 1 bits flip the code's bits; else they replace them
  } damages[] = {
      {0, std::string(16, '1'), false},  // white runs of 7 that overrun the row
      {2, "0000000", false},             // no code at all, where it forms none
      {1, "1", true},
      {3, "1011", true},
  };
  ErrorReportObserver errors;
  int cases = 0;
  for (int row : {1, 10, 25, 33, 38}) {
    for (const auto& damage : damages) {
      std::string bits = clean;
      const size_t at = ends[row] + damage.offset;
      if (at + damage.bits.size() >= ends[row + 1] - 12) continue;  // row too short
      for (size_t i = 0; i < damage.bits.size(); ++i) {
        if (!damage.flip) {
          bits[at + i] = damage.bits[i];
        } else if (damage.bits[i] == '1') {
          bits[at + i] = bits[at + i] == '1' ? '0' : '1';
        }
      }
      // Damage that forms an end-of-line code adds a row, as it would for
      // any reader; such cases are left out.
      const size_t codeEnd = ends[row + 1] - 12;
      if (bits.substr(0, codeEnd).find(std::string(11, '0'), ends[row] - 1) != std::string::npos) {
        continue;
      }
      ++cases;
      Params p;
      p.columns = picture.width;
      p.endOfLine = true;
      const std::string out = Decode(Bits(bits), p);
      ASSERT_EQ(out.size(), picture.rows.size()) << "row " << row << " damage " << damage.bits;
      for (int y = 0; y < picture.height; ++y) {
        if (y == row) continue;
        EXPECT_EQ(out.substr(y * picture.RowBytes(), picture.RowBytes()),
                  expected.substr(y * picture.RowBytes(), picture.RowBytes()))
            << "row " << y << " after damage in row " << row;
      }
    }
  }
  EXPECT_GE(cases, 12);
  EXPECT_GE(errors.Count(), cases / 2);  // a flip can also give another valid row
}

TEST(FaxDecoder, BadModeCodeEndsOnlyItsRow) {
  const Picture picture = LoadPbm("pattern64x40");
  std::string bits = ToBitText(ReadWholeFile(FixturePath("fax/pattern64x40.g3_2d")));
  const std::vector<size_t> ends = EndOfLineEnds(bits);
  ASSERT_EQ(ends.size(), static_cast<size_t>(picture.height));
  // A two-dimensional row (tag bit 0) whose first mode code is no code.
  int row = -1;
  for (int y = 1; y < picture.height - 1 && row < 0; ++y) {
    if (bits[ends[y]] == '0' && ends[y + 1] - ends[y] > 12 + 1 + 8) row = y;
  }
  ASSERT_GT(row, 0);
  bits.replace(ends[row] + 1, 7, "0000001");
  Params p;
  p.k = 4;
  p.columns = picture.width;
  ErrorReportObserver errors;
  // The data has end-of-line codes, so the flag is not needed to find the next.
  for (bool endOfLine : {true, false}) {
    p.endOfLine = endOfLine;
    EXPECT_EQ(Decode(Bits(bits), p), ExpectedWithWhiteRow(picture, row)) << endOfLine;
  }
  EXPECT_GE(errors.Count(), 2);
}

TEST(FaxDecoder, BadModeCodeWithoutEndOfLineEndsTheData) {
  ErrorReportObserver errors;
  Params p;
  p.k = -1;
  p.columns = 8;
  // Row 1 as before, then a code that is none: row 2 is white and last.
  EXPECT_EQ(Decode(Bits(std::string("001"
                                    "000111"
                                    "010"
                                    "1") +
                        "0000001"
                        "1"
                        "1" +
                        kEndOfBlock),
                   p),
            "\xbf\xff");
  EXPECT_EQ(errors.Count(), 1);
}

TEST(FaxDecoder, DataEndingInsideRowsCompletesThem) {
  Params p;
  p.columns = 16;
  // One-dimensional: white 8 then the data ends; the rest are runs of 1.
  EXPECT_EQ(Decode(Bits("10011"), p), std::string("\xff\x55", 2));
  // Two-dimensional: horizontal white 8 black 4, then the rest is white.
  p.k = -1;
  EXPECT_EQ(Decode(Bits("001"
                        "10011"
                        "011"),
                   p),
            std::string("\xff\x0f", 2));
}

TEST(FaxDecoder, ChangeAtEveryPixelFitsTheArrays) {
  // Alternating pixels: every column is a change, then a two-dimensional
  // row copies all of them into the reference line.
  std::string row1;
  for (int i = 0; i < 4; ++i)
    row1 +=
        "000111"
        "010";  // white 1, black 1
  Params p;
  p.k = 2;
  p.columns = 8;
  const std::string data = Bits("0000000000011" + row1 +
                                "0000000000010"
                                "1111"
                                "1111");
  EXPECT_EQ(Decode(data, p), "\xaa\xaa");
}

TEST(FaxDecoder, RewindRestarts) {
  const std::string data = ReadWholeFile(FixturePath("fax/odd61x37.g4"));
  FaxDecoder decoder(new MemorySource(data.data(), 0, static_cast<int64_t>(data.size()), nullptr),
                     -1, false, false, 61, 37, true, false);
  decoder.Rewind();
  const int first = decoder.PeekByte();
  EXPECT_EQ(decoder.ReadByte(), first);
  for (int i = 0; i < 50; ++i) decoder.ReadByte();
  decoder.Rewind();
  EXPECT_EQ(decoder.ReadByte(), first);
  EXPECT_EQ(decoder.ReportKind(), StreamKind::Fax);
}

TEST(FaxDecoder, PostScriptText) {
  FaxDecoder decoder(new MemorySource("", 0, 0, nullptr), -1, false, true, 81, 26, false, true);
  EXPECT_EQ(decoder.MakePsFilterText(1, ""), nullptr);
  std::unique_ptr<ByteString> text(decoder.MakePsFilterText(2, "  "));
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text->Data(),
               "  << /K -1 /EncodedByteAlign true /Columns 81 /Rows 26 /EndOfBlock false "
               "/BlackIs1 true >> /CCITTFaxDecode filter\n");
}

// The decoded data of every CCITT image stream of a PDF file, read through
// the filter chain that the stream dictionary asks for.
std::vector<std::string> DecodeImagesOfPdf(const std::string& path) {
  PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
  EXPECT_TRUE(document.IsOk()) << path;
  std::vector<std::string> images;
  if (!document.IsOk()) return images;
  XrefTable* xref = document.Xref();
  for (int number = 1; number < xref->SlotCount(); ++number) {
    PdfValue object;
    xref->LoadObject(number, 0, &object);
    if (!object.IsStream()) continue;
    PdfValue filter;
    object.GetStream()->FetchDict()->ValueFor("Filter", &filter);
    if (!filter.IsName("CCITTFaxDecode")) continue;
    ByteStream* stream = object.GetStream();
    std::string out;
    stream->Rewind();
    for (int c; (c = stream->ReadByte()) >= 0 && out.size() < 100000;) {
      out.push_back(static_cast<char>(c));
    }
    stream->StopReading();
    images.push_back(out);
  }
  return images;
}

TEST(FaxDecoder, FixturePdfsThroughTheEngine) {
  ErrorReportObserver errors;
  // tiff2pdf: /K -1 /Columns 61 /Rows 37.
  std::vector<std::string> images = DecodeImagesOfPdf(FixturePath("fax/odd61x37_tiff2pdf.pdf"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], LoadPbm("odd61x37").Expected(false));
  // Wrapped strip: /K 4 /EndOfLine /EncodedByteAlign /BlackIs1.
  images = DecodeImagesOfPdf(FixturePath("fax/pattern64x40_g3.pdf"));
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0], LoadPbm("pattern64x40").Expected(true));
  EXPECT_EQ(errors.Count(), 0) << errors.LastMessage();
}

// The corpus file holds three 81 x 26 pictures, each coded with and without
// the end-of-block code (K -1, 0 and 1 by their dictionaries).
TEST(FaxDecoder, CorpusImagesThroughTheEngine) {
  const std::string path = CorpusDir() + "/pdfjs/ccitt_EndOfBlock_false.pdf";
  if (ReadWholeFile(path).empty()) GTEST_SKIP() << "corpus file missing";
  ErrorReportObserver errors;
  const std::vector<std::string> images = DecodeImagesOfPdf(path);
  ASSERT_EQ(images.size(), 6u);
  for (size_t i = 0; i < images.size(); ++i) {
    EXPECT_EQ(images[i].size(), 26u * 11u);
    // Each picture is stored twice, with and without the end-of-block code.
    if (i % 2 == 1) {
      EXPECT_EQ(images[i], images[i - 1]) << "image " << i;
    }
  }
  EXPECT_EQ(errors.Count(), 0) << errors.LastMessage();
}

}  // namespace
}  // namespace morvenda::document
