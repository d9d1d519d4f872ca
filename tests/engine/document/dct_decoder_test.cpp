/*
 * Decodes JPEG fixtures with DctDecoder and compares the samples with libjpeg-turbo's, allowing
 * two levels of difference for rounding. Most tests go through one helper that runs a whole pass
 * and returns the bytes together with the number of errors reported. Fault and color cases start
 * from a good file, find a segment by its marker, change bytes in memory and decode the result.
 * Others call the inverse transform and color conversion directly, or reach the decoder through
 * the filter chain and a PDF page.
 */
#include "engine/document/dct_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "engine/document/value.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using morvenda::testing::FixturePath;
using morvenda::testing::ReadWholeFile;

std::string Fixture(const std::string& name) {
  std::string data = ReadWholeFile(FixturePath("dct/" + name));
  // A non-fatal check, since a fatal one cannot be used in a function that returns a value. After
  // a failed read the caller goes on with an empty string.
  EXPECT_FALSE(data.empty()) << name;
  return data;
}

struct Decoded {
  std::string bytes;
  int reports = 0;
};

// The default -1 stands for no ColorTransform parameter; 0 and 1 switch the conversion off and on
// where the file itself does not decide.
Decoded Decode(const std::string& jpeg, int colorTransform = -1) {
  // Created before the decoder, so that reports made during its construction would be counted too.
  ErrorReportObserver observer;
  DctDecoder decoder(new MemorySource(jpeg.data(), 0, jpeg.size(), nullptr), colorTransform);
  Decoded out;
  decoder.Rewind();
  // The int keeps a sample of 255 apart from the -1 that marks the end. The read after the loop
  // checks that the end stays the end.
  for (int c; (c = decoder.ReadByte()) >= 0;) out.bytes.push_back(static_cast<char>(c));
  EXPECT_EQ(decoder.ReadByte(), -1);
  decoder.StopReading();
  out.reports = observer.Count();
  return out;
}

// Samples of a binary PGM/PPM written by djpeg (header: magic, width, height, 255).
std::string PnmSamples(const std::string& pnm) {
  // Each round skips white space and then one field, which leaves pos on the single separator
  // after the maximum value. For "P6 45 29 255" and a newline, pos stops at 12 and the samples
  // start at 13. Skipping further white space would swallow samples that happen to have such
  // values.
  size_t pos = 0;
  for (int fields = 0; fields < 4; ++fields) {
    while (pos < pnm.size() && std::isspace(static_cast<unsigned char>(pnm[pos]))) ++pos;
    while (pos < pnm.size() && !std::isspace(static_cast<unsigned char>(pnm[pos]))) ++pos;
  }
  return pnm.substr(pos + 1);
}

// Compares just the common length, so a size mismatch does not show here and callers check sizes
// on their own. The truncation tests use this to compare partial output with the start of the full
// image.
int MaxDifference(const std::string& a, const std::string& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<uint8_t>(a[i]) - static_cast<uint8_t>(b[i])));
  }
  return worst;
}

// Offset of the first marker code (the byte after 0xFF) at or after from.
size_t FindMarker(const std::string& jpeg, int marker, size_t from = 0) {
  // The result points at the code byte: the segment starts one byte earlier and its length field
  // one byte later. Passing an earlier result plus one finds the next marker of that kind. A miss
  // records a failure and returns 0.
  for (size_t i = from; i + 1 < jpeg.size(); ++i) {
    if (static_cast<uint8_t>(jpeg[i]) == 0xFF && static_cast<uint8_t>(jpeg[i + 1]) == marker) {
      return i + 1;
    }
  }
  ADD_FAILURE() << "marker " << marker << " not found";
  return 0;
}

// Replaces a single byte, so the segment lengths and the offsets of later segments stay valid.
void Poke(std::string* jpeg, size_t offset, int value) {
  (*jpeg)[offset] = static_cast<char>(value);
}

// Expected samples come from libjpeg-turbo (see make_dct_fixtures.sh).
struct OracleCase {
  const char* jpeg;
  const char* expected;
};

class DctOracleCases : public ::testing::TestWithParam<OracleCase> {};

TEST_P(DctOracleCases, WithinTwoLevelsOfLibjpeg) {
  const std::string expectedFile = Fixture(GetParam().expected);
  // The four-component samples are stored bare, without a PGM or PPM header to strip.
  const bool raw = std::string(GetParam().expected).ends_with(".raw");
  const std::string expected = raw ? expectedFile : PnmSamples(expectedFile);
  const Decoded out = Decode(Fixture(GetParam().jpeg));
  EXPECT_EQ(out.bytes.size(), expected.size());
  EXPECT_LE(MaxDifference(out.bytes, expected), 2);
  EXPECT_EQ(out.reports, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, DctOracleCases,
    ::testing::Values(OracleCase{"baseline_420.jpg", "baseline_420.ppm"},
                      OracleCase{"baseline_444.jpg", "baseline_444.ppm"},
                      OracleCase{"baseline_422.jpg", "baseline_422.ppm"},
                      OracleCase{"baseline_440.jpg", "baseline_440.ppm"},
                      OracleCase{"baseline_4x2.jpg", "baseline_4x2.ppm"},
                      OracleCase{"gray.jpg", "gray.pgm"},
                      OracleCase{"restart_mcu.jpg", "restart_mcu.ppm"},
                      OracleCase{"restart_row.jpg", "restart_row.ppm"},
                      OracleCase{"progressive_420.jpg", "progressive_420.ppm"},
                      OracleCase{"progressive_gray.jpg", "progressive_gray.pgm"},
                      OracleCase{"progressive_restart.jpg", "progressive_restart.ppm"},
                      OracleCase{"component_scans.jpg", "component_scans.ppm"},
                      OracleCase{"rgb.jpg", "rgb.ppm"}, OracleCase{"cmyk.jpg", "cmyk.raw"},
                      OracleCase{"ycck.jpg", "ycck.raw"}));

// Same source, quality and sampling: the coefficients are the same, so a
// wrong refinement of negative values shows as a difference.
TEST(DctDecoder, ProgressiveMatchesBaseline) {
  const Decoded baseline = Decode(Fixture("baseline_420.jpg"));
  const Decoded progressive = Decode(Fixture("progressive_420.jpg"));
  ASSERT_EQ(baseline.bytes.size(), progressive.bytes.size());
  EXPECT_LE(MaxDifference(baseline.bytes, progressive.bytes), 2);
}

TEST(DctDecoder, InverseTransformOfLoneDcValue) {
  // Only the DC coefficient is set. A lone DC value spreads evenly as 64 / 8 = 8, and the level
  // shift of 128 makes that 136. The stride of 10 is wider than the 8 columns, so a transform that
  // ignored it would put rows in the wrong place.
  int32_t block[64] = {64};
  uint8_t out[8 * 10];
  std::memset(out, 0, sizeof(out));
  DctInverseTransform(block, out, 10);
  for (int row = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col) EXPECT_EQ(out[row * 10 + col], 136) << row << "," << col;
  }
}

TEST(DctDecoder, YcckInvertsTheConvertedThreeAndKeepsTheFourth) {
  // The neutral sample gives RGB 128 and so CMY 127. The last two rows push channels outside 0 to
  // 255 (250 + 1.402 * 122 is about 421), so the complement has to be taken from the clamped
  // value.
  const uint8_t ycc[][3] = {{128, 128, 128}, {100, 40, 200}, {250, 10, 250}, {0, 255, 0}};
  for (const auto& sample : ycc) {
    uint8_t rgb[3] = {sample[0], sample[1], sample[2]};
    uint8_t cmyk[4] = {sample[0], sample[1], sample[2], 77};
    ConvertDctColors(rgb, 1, 3);
    ConvertDctColors(cmyk, 1, 4);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(cmyk[i], 255 - rgb[i]);
    EXPECT_EQ(cmyk[3], 77);
  }
}

TEST(DctDecoder, RewindDecodesAgainAndPeekDoesNotAdvance) {
  const std::string jpeg = Fixture("progressive_420.jpg");
  DctDecoder decoder(new MemorySource(jpeg.data(), 0, jpeg.size(), nullptr), -1);
  // The second pass reuses the decoder, so Rewind has to reset the source position as well as the
  // state and coefficients of the first pass. Both passes are compared with a fresh decoder.
  for (int pass = 0; pass < 2; ++pass) {
    decoder.Rewind();
    std::string bytes;
    for (int c; (c = decoder.PeekByte()) >= 0;) {
      EXPECT_EQ(decoder.ReadByte(), c);
      bytes.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(bytes, Decode(jpeg).bytes);
    decoder.StopReading();
  }
}

TEST(DctDecoder, BuiltByTheFilterChainWithColorTransform) {
  const std::string jpeg = Fixture("baseline_444.jpg");
  auto* source = new MemorySource(jpeg.data(), 0, jpeg.size(), nullptr);
  PdfValue params;
  params.SetNewDict(nullptr);
  PdfValue zero;
  zero.SetInt(0);
  params.GetDict()->AddEntry(MemDupString("ColorTransform"), &zero);
  ByteStream* decoder = source->CreateDecoder("DCTDecode", source, params);
  // Released before any reading, so the decoder must have taken the ColorTransform value when it
  // was created.
  params.Release();
  EXPECT_EQ(decoder->ReportKind(), StreamKind::Dct);
  decoder->Rewind();
  std::string bytes;
  for (int c; (c = decoder->ReadByte()) >= 0;) bytes.push_back(static_cast<char>(c));
  decoder->StopReading();
  delete decoder;
  // Transform off: the YCbCr samples themselves.
  EXPECT_EQ(bytes, Decode(jpeg, 0).bytes);
  // Makes sure the parameter matters for this file; otherwise the comparison above would pass even
  // if it were ignored.
  EXPECT_NE(bytes, Decode(jpeg, -1).bytes);
}

// img2pdf passes the JPEG through as the page's DCTDecode image XObject.
TEST(DctDecoder, ImageOfAPdfPageDecodesThroughItsFilter) {
  PdfDocument document(new ByteString(FixturePath("dct/img2pdf_baseline_420.pdf").c_str()), nullptr,
                       nullptr);
  ASSERT_TRUE(document.IsOk());
  PdfValue xobjects;
  document.GetPage(1)->Attributes().ResourcesDict()->ValueFor("XObject", &xobjects);
  ASSERT_TRUE(xobjects.IsDict());
  PdfValue image;
  xobjects.GetDict()->ValueAt(0, &image);
  ASSERT_TRUE(image.IsStream());
  // The stream is obtained from the image value, so that value is released only after the last
  // read.
  ByteStream* stream = image.GetStream();
  EXPECT_EQ(stream->ReportKind(), StreamKind::Dct);
  stream->Rewind();
  std::string bytes;
  for (int c; (c = stream->ReadByte()) >= 0;) bytes.push_back(static_cast<char>(c));
  stream->StopReading();
  const std::string expected = PnmSamples(Fixture("baseline_420.ppm"));
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_LE(MaxDifference(bytes, expected), 2);
  image.Release();
  xobjects.Release();
}

// rgb.jpg: components 'R','G','B', an Adobe segment with transform 0 and no
// JFIF segment. Each case edits it and says whether the samples come out
// converted from YCbCr.
struct TransformCase {
  const char* name;
  int adobeTransform;  // -2: Adobe segment removed
  bool addJfif;
  // Handed to the decoder as its ColorTransform argument, with -1 for none.
  int parameter;
  bool converted;
};

std::string EditRgbFile(const TransformCase& edit) {
  std::string jpeg = Fixture("rgb.jpg");
  const size_t app14 = FindMarker(jpeg, 0xEE);
  if (edit.adobeTransform == -2) {
    // Removes the two marker bytes and the 14 that the segment length covers: length 2, "Adobe" 5,
    // version 2, two flag words 4, transform 1.
    jpeg.erase(app14 - 1, 2 + 14);
  } else {
    // From the code byte, 3 leads past the code and length to the payload, and the transform
    // follows 11 bytes into it (5 + 2 + 2 + 2).
    Poke(&jpeg, app14 + 3 + 11, edit.adobeTransform);
  }
  if (edit.addJfif) {
    static const char kJfif[] = "\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00";
    // Goes right behind the two-byte start-of-image marker. The count 18 is the marker plus a
    // segment length of 16; it is given explicitly because the data holds zeros, and it leaves out
    // the literal's terminator.
    jpeg.insert(2, kJfif, 18);
  }
  return jpeg;
}

class DctTransformCases : public ::testing::TestWithParam<TransformCase> {};

TEST_P(DctTransformCases, DecidesTheConversion) {
  // The unconverted samples are checked against libjpeg above; here only the
  // decision matters.
  std::string expected = Decode(Fixture("rgb.jpg"), 0).bytes;
  if (GetParam().converted) {
    // Applies the conversion to the raw samples, so the result can be compared exactly instead of
    // within a tolerance.
    ConvertDctColors(reinterpret_cast<uint8_t*>(expected.data()), expected.size() / 3, 3);
  }
  const Decoded out = Decode(EditRgbFile(GetParam()), GetParam().parameter);
  EXPECT_EQ(out.bytes, expected);
}

// An Adobe transform of 0 beats the parameter, while 2 and 0xFF both convert. Without an Adobe
// segment the parameter decides, and with no parameter the samples are converted. Component ids
// 'R', 'G', 'B' do not turn the conversion off, with or without JFIF.
INSTANTIATE_TEST_SUITE_P(
    Edits, DctTransformCases,
    ::testing::Values(TransformCase{"Adobe0", 0, false, -1, false},
                      TransformCase{"Adobe0OverridesParameter", 0, false, 1, false},
                      TransformCase{"Adobe2", 2, false, -1, true},
                      TransformCase{"AdobeFFRgbIds", 0xFF, false, -1, true},
                      TransformCase{"AdobeFFRgbIdsWithJfif", 0xFF, true, -1, true},
                      TransformCase{"NoAdobeRgbIds", -2, false, -1, true},
                      TransformCase{"NoAdobeRgbIdsWithJfif", -2, true, -1, true},
                      TransformCase{"NoAdobeParameterOn", -2, false, 1, true},
                      TransformCase{"NoAdobeParameterOff", -2, true, 0, false}),
    [](const ::testing::TestParamInfo<TransformCase>& info) { return info.param.name; });

TEST(DctDecoder, SkipsForeignSegments) {
  const std::string plain = Fixture("gray.jpg");
  std::string jpeg = plain;
  // A comment, an APP1 and an APP14 of another origin before the tables.
  static const char kSegments[] =
      "\xFF\xFE\x00\x06note"
      "\xFF\xE1\x00\x04\x01\x02"
      "\xFF\xEE\x00\x0EXdobe\x00\x64\x00\x00\x00\x00\x01";
  // Each segment's length is consistent, so a decoder that skips by length lands on the original
  // tables. The APP14 ends in transform 1 but does not start with "Adobe", so that value must not
  // be used.
  jpeg.insert(2, kSegments, sizeof(kSegments) - 1);
  const Decoded out = Decode(jpeg);
  EXPECT_EQ(out.bytes, Decode(plain).bytes);
  EXPECT_EQ(out.reports, 1);  // the foreign APP14
}

TEST(DctDecoder, SingleComponentSamplingIsTakenAsOneByOne) {
  std::string jpeg = Fixture("gray.jpg");
  // Offset 10 is the sampling byte of the first component. With a single component the scan is not
  // interleaved and an MCU is one block, so 2x2 must not change the block order or the 45 x 29
  // output.
  Poke(&jpeg, FindMarker(jpeg, 0xC0) + 10, 0x22);
  const Decoded out = Decode(jpeg);
  EXPECT_LE(MaxDifference(out.bytes, PnmSamples(Fixture("gray.pgm"))), 2);
  EXPECT_EQ(out.bytes.size(), 45u * 29u);
}

// Header faults: reported, no data, no crash (the sanitizer build checks the
// reads and writes).
struct HeaderFault {
  const char* name;
  const char* file;
  int marker;     // segment to edit
  size_t offset;  // from the marker code byte
  int value;
};

class DctHeaderFaults : public ::testing::TestWithParam<HeaderFault> {};

TEST_P(DctHeaderFaults, GiveNoData) {
  std::string jpeg = Fixture(GetParam().file);
  // The first segment with this marker is edited, so a file with several Huffman tables or scans
  // has its first one changed.
  Poke(&jpeg, FindMarker(jpeg, GetParam().marker) + GetParam().offset, GetParam().value);
  const Decoded out = Decode(jpeg);
  EXPECT_EQ(out.bytes.size(), 0u);
  EXPECT_GE(out.reports, 1);
}

// Frame header: code, length(2), precision, height(2), width(2), count, then
// id, sampling, table per component. DHT: code, length(2), class and number,
// 16 counts. Scan header: code, length(2), count, id and tables per
// component, start, end, approximation bits.
constexpr const char* kBaseline = "baseline_420.jpg";
// Offsets count from the code byte, so 5 and 7 are the low bytes of height and width, and 13 is
// the sampling of the second component. There 0x31 makes the largest horizontal factor 3, which
// the first component's 2 does not divide. In DHT, 19 is the count of 16-bit codes. In the
// progressive scan with three components, the approximation byte is at 3 + 1 + 6 + 2 = 12.
INSTANTIATE_TEST_SUITE_P(
    Patches, DctHeaderFaults,
    ::testing::Values(HeaderFault{"HeightZero", kBaseline, 0xC0, 5, 0},
                      HeaderFault{"WidthZero", kBaseline, 0xC0, 7, 0},
                      HeaderFault{"Precision12", kBaseline, 0xC0, 3, 12},
                      HeaderFault{"ComponentCount5", kBaseline, 0xC0, 8, 5},
                      HeaderFault{"SamplingZero", kBaseline, 0xC0, 10, 0x20},
                      HeaderFault{"SamplingFive", kBaseline, 0xC0, 13, 0x51},
                      HeaderFault{"SamplingNotDivisor", kBaseline, 0xC0, 13, 0x31},
                      HeaderFault{"QuantTableFive", kBaseline, 0xC0, 11, 5},
                      HeaderFault{"HuffmanTableFive", kBaseline, 0xC4, 3, 0x05},
                      HeaderFault{"HuffmanCountsPast256", kBaseline, 0xC4, 19, 0xFF},
                      HeaderFault{"ScanTableFive", kBaseline, 0xDA, 5, 0x55},
                      HeaderFault{"ScanComponentUnknown", kBaseline, 0xDA, 4, 0x77},
                      HeaderFault{"ApproxBitFifteen", "progressive_420.jpg", 0xDA, 12, 0x0F}),
    [](const ::testing::TestParamInfo<HeaderFault>& info) { return info.param.name; });

TEST(DctDecoder, ArithmeticCodingGivesNoData) {
  const Decoded out = Decode(Fixture("arithmetic.jpg"));
  EXPECT_EQ(out.bytes.size(), 0u);
  EXPECT_GE(out.reports, 1);
}

TEST(DctDecoder, SecondFrameHeaderEndsTheScans) {
  std::string jpeg = Fixture("progressive_420.jpg");
  const size_t sof = FindMarker(jpeg, 0xC2) - 1;
  const int sofLength =
      (static_cast<uint8_t>(jpeg[sof + 2]) << 8) | static_cast<uint8_t>(jpeg[sof + 3]);
  // The length field counts itself but not the marker, hence the extra 2.
  std::string frame = jpeg.substr(sof, 2 + sofLength);
  // Counted from 0xFF, these are the high bytes of height and width, so a height of 29 becomes
  // 0x7F1D, or 32541.
  frame[5] = frame[7] = 0x7F;  // a much larger geometry
  const size_t secondScan = FindMarker(jpeg, 0xDA, FindMarker(jpeg, 0xDA) + 1) - 1;
  jpeg.insert(secondScan, frame);
  const Decoded out = Decode(jpeg);
  // The size must stay that of the first header. Taking over the new geometry between scans would
  // no longer match the coefficients already stored.
  EXPECT_EQ(out.bytes.size(), 45u * 29u * 3u);
  EXPECT_GE(out.reports, 1);
}

TEST(DctDecoder, WrongRestartMarkerEndsAtItsMcuRow) {
  // 64 x 48, 4:2:0: four MCUs per MCU row, a restart marker after each MCU.
  std::string jpeg = Fixture("restart_mcu.jpg");
  size_t at = FindMarker(jpeg, 0xDA);
  // RST0 to RST3 follow the four MCUs of row 0, and RST4 follows the first MCU of row 1. Each
  // search starts behind the previous hit.
  for (int i = 0; i < 5; ++i) at = FindMarker(jpeg, 0xD0 + i, at + 1);
  Poke(&jpeg, at, 0xD7);  // the marker before the second MCU of MCU row 1
  const Decoded out = Decode(jpeg);
  const std::string expected = PnmSamples(Fixture("restart_mcu.ppm"));
  // Row 0 was complete before the bad marker, so its 64 x 16 pixels are delivered and the damaged
  // row is left out.
  ASSERT_EQ(out.bytes.size(), 64u * 16u * 3u);
  EXPECT_LE(MaxDifference(out.bytes, expected.substr(0, out.bytes.size())), 2);
  EXPECT_GE(out.reports, 1);
}

TEST(DctDecoder, TruncatedBaselineDeliversWholeMcuRows) {
  const std::string full = Fixture("restart_mcu.jpg");
  const std::string expected = PnmSamples(Fixture("restart_mcu.ppm"));
  const size_t scan = FindMarker(full, 0xDA);
  // Keeps the headers and about two thirds of what follows the scan marker, so the cut falls
  // inside the coded data.
  const Decoded out = Decode(full.substr(0, scan + (full.size() - scan) * 2 / 3));
  EXPECT_GT(out.bytes.size(), 0u);
  EXPECT_LT(out.bytes.size(), expected.size());
  // One MCU row is 64 * 16 * 3 = 3072 bytes. A partly decoded row must not be output.
  EXPECT_EQ(out.bytes.size() % (64u * 16u * 3u), 0u);
  EXPECT_LE(MaxDifference(out.bytes, expected), 2);
  EXPECT_GE(out.reports, 1);
}

TEST(DctDecoder, TruncatedProgressiveGivesCoarserImage) {
  const std::string full = Fixture("progressive_gray.jpg");
  const std::string expected = PnmSamples(Fixture("progressive_gray.pgm"));
  // Cut inside the first (DC) scan: the blocks it never reached stay mid-grey.
  const size_t firstScan = FindMarker(full, 0xDA);
  const size_t secondScan = FindMarker(full, 0xDA, firstScan + 1);
  // The one-component scan header takes 9 bytes from its code byte, which leaves 15 bytes of coded
  // data.
  const Decoded cut = Decode(full.substr(0, firstScan + 24));
  // A progressive image is built from stored coefficients after the scans, so it has its full size
  // even when they are cut. Coefficients left at zero turn into 128.
  ASSERT_EQ(cut.bytes.size(), expected.size());
  EXPECT_EQ(cut.bytes.substr(cut.bytes.size() - 8), std::string(8, static_cast<char>(128)));
  EXPECT_NE(cut.bytes.substr(0, 64), std::string(64, static_cast<char>(128)));
  // Cut after the second scan: every block coded, the detail still missing.
  const size_t thirdScan = FindMarker(full, 0xDA, secondScan + 1);
  // Ends just before the 0xFF of the third scan marker, so the first two scans are complete.
  const Decoded coarse = Decode(full.substr(0, thirdScan - 1));
  ASSERT_EQ(coarse.bytes.size(), expected.size());
  EXPECT_GT(MaxDifference(coarse.bytes, expected), 2);
  EXPECT_LT(MaxDifference(coarse.bytes, expected), 128);
}

TEST(DctDecoder, EmptyAndGarbageInputGiveNoData) {
  // Three ways to have no frame header: no bytes, a start-of-image marker alone, and bytes without
  // a marker. Each must end the decoding with a report instead of waiting for more input.
  for (const std::string& data : {std::string(), std::string("\xFF\xD8"), std::string(100, 'x')}) {
    const Decoded out = Decode(data);
    EXPECT_EQ(out.bytes.size(), 0u);
    EXPECT_GE(out.reports, 1);
  }
}

}  // namespace
}  // namespace morvenda::document
