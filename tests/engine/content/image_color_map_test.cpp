/*
 * Checks how raw image samples become gray or RGB. A map is built from a bit depth, a Decode array
 * and a colour space it takes over; it turns each possible sample into a table entry up front, and
 * pixel calls then look entries up and convert them. The cases cover the plain device spaces,
 * indexed palettes, and tint-based spaces whose counting doubles show when conversions really run.
 * A map that cannot be used reports it through IsOk but still answers pixel calls, so tests assert
 * IsOk before they trust any colour.
 */
#include "engine/content/image_color_map.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/pdf_function.h"
#include "engine/content/special_color_spaces.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory_source.h"
#include "engine/document/predictor.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::content {
namespace {

using document::PdfValue;

// A Decode array of numbers.
PdfValue DecodeOf(const std::vector<double>& numbers) {
  PdfValue array;
  array.SetNewArray(nullptr);
  for (double v : numbers) {
    PdfValue element;
    element.SetReal(v);
    array.GetArray()->PushValue(&element);
  }
  return array;
}

PdfValue NullDecode() {
  PdfValue value;
  value.SetNull();
  return value;
}

// A colour space from object 10 of a small file (tint transforms need one).
std::unique_ptr<ColorSpace> SpaceFromObjects(const std::map<int, std::string>& objects) {
  // The given objects are laid over a minimal document, replacing any with the same number. Object
  // 10 must hold the colour space; further objects, such as a stream it refers to, may use other
  // numbers.
  testing::TestPdf pdf = testing::PagesOnly("", "0");
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  testing::MemoryDocument doc(pdf.Build());
  PdfValue value;
  doc->Xref()->LoadObject(10, 0, &value);
  // The document is local and ends with this return, so the space handed back is used after its
  // file is gone.
  return ColorSpace::CreateFromValue(value);
}

// The length counts the data alone, without the line breaks that frame it: "{ 0 0 }" gives /Length
// 7.
std::string StreamBody(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// Passes the address of a single byte, so it suits only maps with one component. The preset -1 is
// no valid colour and would reveal an output that was never written.
ColorComponent Gray(const ImageColorMap& map, uint8_t sample) {
  ColorComponent gray = -1;
  map.PixelToGray(&sample, &gray);
  return gray;
}

// Expected values in this file come from
// tests/fixtures/content/special_color_expectations.py.
struct GrayRow {
  int bits;
  // The Decode pair: the values that the smallest and the largest sample stand for.
  double low, high;
  uint8_t sample;
  // On the fixed-point scale where 65536 is 1.0.
  ColorComponent gray;
};

TEST(ImageColorMapTest, GrayTablesFollowTheDecodeArray) {
  const GrayRow rows[] = {
      {1, 0, 1, 0, 0},
      {1, 0, 1, 1, 65536},
      {1, 1, 0, 0, 65536},
      {1, 1, 0, 1, 0},
      {2, 0, 1, 0, 0},
      {2, 0, 1, 1, 21845},
      {2, 0, 1, 2, 43690},
      {2, 0, 1, 3, 65536},
      {2, 0.2, 0.8, 0, 13107},
      {2, 0.2, 0.8, 1, 26214},
      {2, 0.2, 0.8, 2, 39321},
      {2, 0.2, 0.8, 3, 52428},
      {4, 0, 1, 0, 0},
      {4, 0, 1, 5, 21845},
      {4, 0, 1, 9, 39321},
      {4, 0, 1, 15, 65536},
      {4, 1, 0, 0, 65536},
      {4, 1, 0, 7, 34952},
      {4, 1, 0, 15, 0},
      {8, 0, 1, 0, 0},
      {8, 0, 1, 1, 257},
      {8, 0, 1, 128, 32896},
      {8, 0, 1, 254, 65278},
      {8, 0, 1, 255, 65536},
      {8, 1, 0, 0, 65536},
      {8, 1, 0, 128, 32639},
      {8, 1, 0, 255, 0},
      {8, 0.25, 0.5, 0, 16384},
      {8, 0.25, 0.5, 100, 22809},
      {8, 0.25, 0.5, 255, 32768},
      {8, -1, 2, 0, 0},
      {8, -1, 2, 85, 0},
      {8, -1, 2, 170, 65536},
      {8, -1, 2, 255, 65536},
  };
  for (const GrayRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.bits << " bits [" << row.low << " " << row.high
                                      << "] sample " << int{row.sample});
    ImageColorMap map(row.bits, DecodeOf({row.low, row.high}), std::make_unique<DeviceGraySpace>());
    ASSERT_TRUE(map.IsOk());
    EXPECT_EQ(map.ComponentCount(), 1);
    EXPECT_EQ(map.BitsPerComponent(), row.bits);
    EXPECT_EQ(Gray(map, row.sample), row.gray);
    // A missing Decode must act like [0 1] for gray, so these rows run a second time without one.
    if (row.low == 0 && row.high == 1) {
      ImageColorMap plain(row.bits, NullDecode(), std::make_unique<DeviceGraySpace>());
      EXPECT_EQ(Gray(plain, row.sample), row.gray);
    }
  }
}

struct RgbRow {
  int bits;
  uint8_t samples[3];
  ColorComponent rgb[3];
  ColorComponent gray;
};

// Each component has its own Decode pair, and here they differ: red is direct, green inverted,
// blue halved. Tables mixed up between components would therefore show. In the 2-bit row, green
// sample 1 gives 1 - 1/3, or 43690, and blue sample 3 gives 0.5, or 32768.
TEST(ImageColorMapTest, RgbTablesPerComponent) {
  const RgbRow rows[] = {
      {2, {0, 1, 3}, {0, 43690, 32768}, 29382},
      {4, {3, 8, 12}, {13107, 30583, 26214}, 24860},
      {8, {17, 200, 255}, {4369, 14135, 32768}, 13255},
  };
  for (const RgbRow& row : rows) {
    SCOPED_TRACE(row.bits);
    ImageColorMap map(row.bits, DecodeOf({0, 1, 1, 0, 0, 0.5}), std::make_unique<DeviceRgbSpace>());
    ASSERT_TRUE(map.IsOk());
    EXPECT_EQ(map.ComponentCount(), 3);
    ColorComponent rgb[3] = {-1, -1, -1};
    map.PixelToRgb(row.samples, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]);
    ColorComponent gray = -1;
    // Gray weighs the decoded components, not the raw samples: 0.3 * 0 + 0.59 * 43690 + 0.11 *
    // 32768 is about 29381.6, rounded to 29382.
    map.PixelToGray(row.samples, &gray);
    EXPECT_EQ(gray, row.gray);
  }
}

PdfValue NameDecode() {
  PdfValue value;
  value.SetName("Decode");
  return value;
}

// Holds two elements, the right number for gray, so the element's type is the only reason left to
// refuse it.
PdfValue DecodeWithAName() {
  PdfValue array = DecodeOf({0});
  PdfValue element;
  element.SetName("x");
  array.GetArray()->PushValue(&element);
  return array;
}

// These factories return the base pointer type so that they fit the function pointer in the table
// below.
std::unique_ptr<ColorSpace> GraySpace() { return std::make_unique<DeviceGraySpace>(); }
std::unique_ptr<ColorSpace> RgbSpace() { return std::make_unique<DeviceRgbSpace>(); }
std::unique_ptr<ColorSpace> NoSpace() { return nullptr; }
std::unique_ptr<ColorSpace> PatternSpaceAlone() { return std::make_unique<PatternSpace>(); }

// The number of whole pairs must equal the component count, so three numbers still make one pair
// for gray while four make two and are refused. Depths outside 1 to 8, a null space and a pattern
// space are refused as well.
TEST(ImageColorMapTest, DecodeMustFitTheSpace) {
  const struct {
    const char* label;
    int bits;
    // Rows hold functions instead of finished values, so each row makes its own Decode and a space
    // that the map can take over.
    PdfValue (*decode)();
    std::unique_ptr<ColorSpace> (*space)();
    bool ok;
  } rows[] = {
      {"3 numbers for gray", 8,
       [] {
         return DecodeOf({1, 0, 0.5});
       },
       GraySpace, true},
      {"4 numbers for gray", 8,
       [] {
         return DecodeOf({0, 1, 0, 1});
       },
       GraySpace, false},
      {"2 numbers for rgb", 8,
       [] {
         return DecodeOf({0, 1});
       },
       RgbSpace, false},
      {"6 numbers for rgb", 8,
       [] {
         return DecodeOf({0, 1, 0, 1, 0, 1});
       },
       RgbSpace, true},
      {"a name", 8, NameDecode, GraySpace, false},
      {"a non-number element", 8, DecodeWithAName, GraySpace, false},
      {"0 bits", 0, NullDecode, GraySpace, false},
      {"9 bits", 9, NullDecode, GraySpace, false},
      {"16 bits", 16, NullDecode, GraySpace, false},
      {"no space", 8, NullDecode, NoSpace, false},
      {"pattern space", 8, NullDecode, PatternSpaceAlone, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ImageColorMap map(row.bits, row.decode(), row.space());
    EXPECT_EQ(map.IsOk(), row.ok);
    if (row.ok) continue;
    // An unusable map still answers, with black.
    const uint8_t samples[3] = {255, 255, 255};
    ColorComponent rgb[3] = {-1, -1, -1};
    ColorComponent gray = -1;
    map.PixelToRgb(samples, rgb);
    map.PixelToGray(samples, &gray);
    // The bitwise OR is zero only if all four values are zero, and a leftover -1 would fail it
    // too.
    EXPECT_EQ(rgb[0] | rgb[1] | rgb[2] | gray, 0);
  }
  // The accepted 3-number Decode uses its first pair: inverted gray.
  ImageColorMap map(8, DecodeOf({1, 0, 0.5}), std::make_unique<DeviceGraySpace>());
  EXPECT_EQ(Gray(map, 0), kColorComponentOne);
  EXPECT_EQ(Gray(map, 255), 0);
}

// A Decode that reaches far outside 0..1 saturates the table entries instead
// of overflowing them; the space then clamps.
TEST(ImageColorMapTest, HugeDecodeSaturates) {
  ImageColorMap up(8, DecodeOf({0, 1e6}), std::make_unique<DeviceGraySpace>());
  // Sample 0 maps to exactly 0, while sample 1 already means 1e6 / 255, about 3922, far above full
  // scale.
  EXPECT_EQ(Gray(up, 0), 0);
  EXPECT_EQ(Gray(up, 1), kColorComponentOne);
  EXPECT_EQ(Gray(up, 255), kColorComponentOne);
  ImageColorMap down(8, DecodeOf({-1e300, 1e300}), std::make_unique<DeviceGraySpace>());
  EXPECT_EQ(Gray(down, 0), 0);
  EXPECT_EQ(Gray(down, 255), kColorComponentOne);
  // For an indexed space the decoded value is a palette index, so -1e300 must be held at entry 0
  // before it is used for a lookup.
  ImageColorMap indexed(8, DecodeOf({-1e300, 1e300}),
                        std::make_unique<IndexedSpace>(std::make_unique<DeviceGraySpace>(), 3));
  EXPECT_TRUE(indexed.IsOk());
  EXPECT_EQ(Gray(indexed, 0), 0);
}

// A byte above the depth's largest sample cannot come from a row reader of
// that depth; it reads the last real entry rather than past the table.
TEST(ImageColorMapTest, SampleAboveTheDepthReadsTheLastEntry) {
  ImageColorMap map(1, NullDecode(), std::make_unique<DeviceGraySpace>());
  // One bit gives two entries, so 200 reads entry 1, which is white.
  EXPECT_EQ(Gray(map, 200), kColorComponentOne);
  ImageColorMap inverted(2, DecodeOf({1, 0}), std::make_unique<DeviceGraySpace>());
  // Two bits give four entries; the last one, inverted, is 1 - 3/3 = 0.
  EXPECT_EQ(Gray(inverted, 255), 0);
}

struct IndexedRow {
  double low, high;
  uint8_t sample;
  // The palette entry the sample should reach; it appears only in the trace text, while the gray
  // value is what gets compared.
  int entry;
  ColorComponent gray;
};

// The decoded index is rounded to the nearest whole number and then held to 0..3. With [0 3] at 4
// bits, sample 2 gives 0.4 and entry 0, sample 3 gives 0.6 and entry 1. With [0 15], sample 9
// gives index 9 and is held at entry 3.
TEST(ImageColorMapTest, IndexedSamplesAreHeldInsideThePalette) {
  // The palette bytes 00, 55, aa and ff are 0, 1/3, 2/3 and 1 of full gray, so every entry can be
  // told apart by its result.
  auto space = SpaceFromObjects({{10, "[/Indexed /DeviceGray 3 <0055aaff>]"}});
  ASSERT_NE(space, nullptr);
  const IndexedRow rows[] = {
      {0, 15, 0, 0, 0},     {0, 15, 1, 1, 21845},  {0, 15, 2, 2, 43690}, {0, 15, 3, 3, 65536},
      {0, 15, 9, 3, 65536}, {0, 15, 15, 3, 65536}, {0, 3, 0, 0, 0},      {0, 3, 1, 0, 0},
      {0, 3, 2, 0, 0},      {0, 3, 3, 1, 21845},   {0, 3, 9, 2, 43690},  {0, 3, 15, 3, 65536},
      {3, 0, 0, 3, 65536},  {3, 0, 1, 3, 65536},   {3, 0, 2, 3, 65536},  {3, 0, 3, 2, 43690},
      {3, 0, 9, 1, 21845},  {3, 0, 15, 0, 0},
  };
  for (const IndexedRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << "[" << row.low << " " << row.high << "] sample "
                                      << int{row.sample} << " entry " << row.entry);
    // The map takes ownership of its space, so each row gets a clone and the original stays
    // usable.
    ImageColorMap map(4, DecodeOf({row.low, row.high}), space->Clone());
    ASSERT_TRUE(map.IsOk());
    EXPECT_EQ(Gray(map, row.sample), row.gray);
    if (row.low == 0 && row.high == 15) {
      // No Decode: the default range of an indexed image is 0..15.
      ImageColorMap plain(4, NullDecode(), space->Clone());
      EXPECT_EQ(Gray(plain, row.sample), row.gray);
    }
  }
}

// 8-bit samples reach all 256 entries of a full palette.
TEST(ImageColorMapTest, EightBitIndexedUsesTheWholeTable) {
  std::string hex = "<";
  const char* digits = "0123456789abcdef";
  // Counting down makes entry n hold the byte 255 - n, so a sample used directly as gray would not
  // match.
  for (int i = 255; i >= 0; --i) {
    hex += digits[i >> 4];
    hex += digits[i & 15];
  }
  hex += ">";
  ImageColorMap map(8, NullDecode(),
                    SpaceFromObjects({{10, "[/Indexed /DeviceGray 255 " + hex + "]"}}));
  // Also catches a palette that failed to load, because a map without a space is not OK.
  ASSERT_TRUE(map.IsOk());
  EXPECT_EQ(Gray(map, 0), kColorComponentOne);
  EXPECT_EQ(Gray(map, 127), 32896);  // entry byte 128
  EXPECT_EQ(Gray(map, 255), 0);
}

// An RGB space whose conversions count their calls.
class CountingRgbSpace : public ColorSpace {
 public:
  // The counter belongs to the caller and must outlive the space. Clones receive the same pointer,
  // so calls made on a copy are counted too.
  explicit CountingRgbSpace(int* calls) : calls_(calls) {}
  std::unique_ptr<ColorSpace> Clone() const override {
    return std::make_unique<CountingRgbSpace>(calls_);
  }
  ColorSpaceKind GetKind() const override { return ColorSpaceKind::DeviceRgb; }
  // Gray is simply the first component, which is enough for a double whose purpose is counting.
  void ToGray(const ColorComponent* color, ColorComponent* gray) const override {
    ++*calls_;
    *gray = ClampColorComponent(color[0]);
  }
  void ToRgb(const ColorComponent* color, ColorComponent* rgb) const override {
    ++*calls_;
    for (int i = 0; i < 3; ++i) rgb[i] = ClampColorComponent(color[i]);
  }
  void ToCmyk(const ColorComponent*, ColorComponent* cmyk) const override {
    ++*calls_;
    cmyk[0] = cmyk[1] = cmyk[2] = cmyk[3] = 0;
  }
  int ComponentCount() const override { return 3; }
  void GetInitialColor(ColorComponent* color) const override { color[0] = color[1] = color[2] = 0; }

 private:
  int* calls_;
};

// A one-input tint t -> (t, t/2, 0) that counts its evaluations.
class CountingTint : public PdfFunc {
 public:
  // One input and three outputs suit a single tint feeding an RGB alternate.
  explicit CountingTint(int* calls) : calls_(calls) {
    inputCount_ = 1;
    outputCount_ = 3;
  }
  std::unique_ptr<PdfFunc> Clone() const override { return std::make_unique<CountingTint>(calls_); }
  int GetFunctionType() const override { return 2; }
  // The method is const, yet it can count because only the integer behind the pointer changes.
  void Evaluate(const double* in, double* out) const override {
    ++*calls_;
    out[0] = in[0];
    out[1] = in[0] / 2;
    out[2] = 0;
  }
  bool IsValid() const override { return true; }

 private:
  int* calls_;
};

// The tint transform is folded into the tables: built once per sample value,
// and pixels go straight to the alternate space.
TEST(ImageColorMapTest, SeparationImageConvertsThroughTheAlternateOnly) {
  int alternateCalls = 0;
  int tintCalls = 0;
  ImageColorMap map(
      2, NullDecode(),
      std::make_unique<SeparationSpace>(document::ByteString("Spot"),
                                        std::make_unique<CountingRgbSpace>(&alternateCalls),
                                        std::make_unique<CountingTint>(&tintCalls)));
  ASSERT_TRUE(map.IsOk());
  // Two bits allow four sample values, so four evaluations happen while the map is built, before
  // any pixel is read.
  EXPECT_EQ(tintCalls, 4);
  for (int i = 0; i < 50; ++i) {
    const uint8_t sample = static_cast<uint8_t>(i % 4);
    ColorComponent rgb[3];
    map.PixelToRgb(&sample, rgb);
    if (sample == 3) {
      // Sample 3 is full tint, t = 1, so the result is (1, 0.5, 0) and 0.5 is 0x8000.
      EXPECT_EQ(rgb[0], kColorComponentOne);
      EXPECT_EQ(rgb[1], 0x8000);
      EXPECT_EQ(rgb[2], 0);
    }
  }
  EXPECT_EQ(tintCalls, 4);
  // Exactly one alternate conversion per pixel: filling the tables did not use the alternate
  // space, and the unchanged tint count shows that pixels did not return to the transform.
  EXPECT_EQ(alternateCalls, 50);
}

struct TintImageRow {
  uint8_t sample;
  ColorComponent gray;
  ColorComponent rgb[3];
};

// The tint scales a CMYK colour from none to (1, 0.5, 0, 0.2). At full tint, gray is 1 - (0.2 +
// 0.3 * 1 + 0.59 * 0.5) = 0.205, which is 13435.
TEST(ImageColorMapTest, SeparationImageValues) {
  auto space = SpaceFromObjects(
      {{10,
        "[/Separation /Spot /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [1 0.5 0 0.2] /N 1 >>]"}});
  ASSERT_NE(space, nullptr);
  ImageColorMap map(2, NullDecode(), std::move(space));
  ASSERT_TRUE(map.IsOk());
  const TintImageRow rows[] = {
      {0, 65536, {65536, 65536, 65536}},
      {1, 48170, {41286, 46528, 56061}},
      {2, 30802, {21143, 32637, 47780}},
      {3, 13435, {4729, 23207, 40555}},
  };
  for (const TintImageRow& row : rows) {
    SCOPED_TRACE(int{row.sample});
    EXPECT_EQ(Gray(map, row.sample), row.gray);
    ColorComponent rgb[3];
    map.PixelToRgb(&row.sample, rgb);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]);
  }
}

struct DeviceNImageRow {
  uint8_t samples[2];
  ColorComponent gray;
  ColorComponent rgb[3];
};

// DeviceN images keep one table per colorant and convert through the space.
TEST(ImageColorMapTest, DeviceNImageValues) {
  auto space = SpaceFromObjects(
      {{10, "[/DeviceN [/Cyan /Magenta] /DeviceCMYK 11 0 R]"},
       {11, StreamBody("/FunctionType 4 /Domain [0 1 0 1] /Range [0 1 0 1 0 1 0 1]", "{ 0 0 }")}});
  ASSERT_NE(space, nullptr);
  ImageColorMap map(8, NullDecode(), std::move(space));
  ASSERT_TRUE(map.IsOk());
  EXPECT_EQ(map.ComponentCount(), 2);
  const DeviceNImageRow rows[] = {
      {{0, 0}, 65536, {65536, 65536, 65536}},
      {{64, 191}, 31640, {48571, 17489, 43428}},
      {{255, 255}, 7209, {11822, 12596, 37519}},
  };
  for (const DeviceNImageRow& row : rows) {
    SCOPED_TRACE(int{row.samples[0]});
    ColorComponent gray = -1, rgb[3];
    map.PixelToGray(row.samples, &gray);
    map.PixelToRgb(row.samples, rgb);
    EXPECT_EQ(gray, row.gray);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], row.rgb[i]);
  }
}

// Repeated DeviceN pixels reuse the last conversion; the results are those
// of converting each pixel afresh.
TEST(ImageColorMapTest, DeviceNRepeatsReuseTheLastConversion) {
  int tintCalls = 0;
  std::vector<document::ByteString> names = {document::ByteString("Cyan"),
                                             document::ByteString("Magenta")};
  auto space = std::make_unique<DeviceNSpace>(names, std::make_unique<DeviceRgbSpace>(),
                                              std::make_unique<CountingTint>(&tintCalls));
  // Cloned before the original is moved into the map. The clone shares the tint counter, so its
  // evaluations enter the total as well.
  std::unique_ptr<ColorSpace> reference = space->Clone();
  ImageColorMap map(8, NullDecode(), std::move(space));
  ASSERT_TRUE(map.IsOk());
  // The second sample changes from 1 to 2 although the tint reads only its first input, so reuse
  // depends on the samples and not on the resulting colour. The closing {10, 1} is converted
  // again, because only the last pixel is remembered.
  const uint8_t pixels[][2] = {{10, 1}, {10, 1}, {10, 1}, {200, 1}, {200, 2}, {200, 2}, {10, 1}};
  for (const auto& pixel : pixels) {
    ColorComponent rgb[3];
    map.PixelToRgb(pixel, rgb);
    ComponentColor color;
    // Repeats by hand the default decoding of an 8-bit sample, so that the reference space starts
    // from the same components as the map.
    for (int i = 0; i < 2; ++i) color.c[i] = DoubleToColorComponent(pixel[i] / 255.0);
    ColorComponent expected[3];
    reference->ToRgb(color.c, expected);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(rgb[i], expected[i]);
  }
  // Four runs of equal pixels, plus one evaluation per reference conversion.
  EXPECT_EQ(tintCalls, 4 + 7);
}

// 16-bit images reach the map as the high bytes of their samples, with the
// row reader's 8-bit depth; the Decode array is read on that scale.
TEST(ImageColorMapTest, SixteenBitSamplesArriveAsTheirHighByte) {
  // Three big-endian samples, 0x8000, 0xffff and 0x00ff, whose high bytes are 0x80, 0xff and 0x00.
  const uint8_t data[] = {0x80, 0x00, 0xff, 0xff, 0x00, 0xff};
  PdfValue noDict;
  noDict.SetNull();
  document::MemorySource source(data, 0, sizeof(data), &noDict);
  document::ImageRowReader reader(&source, 3, 1, 16);
  ASSERT_TRUE(reader.IsOk());
  ASSERT_EQ(reader.SampleBits(), 8);
  reader.Rewind();
  const uint8_t* row = reader.ReadRow();
  ASSERT_NE(row, nullptr);
  // The depth must come from the reader, which reports 8; the image's own 16 would make the map
  // unusable.
  ImageColorMap map(reader.SampleBits(), DecodeOf({1, 0}), std::make_unique<DeviceGraySpace>());
  ASSERT_TRUE(map.IsOk());
  EXPECT_EQ(Gray(map, row[0]), 32639);  // 1 - 128/255
  EXPECT_EQ(Gray(map, row[1]), 0);
  // The last sample's low byte is ff but its high byte is 0, so the inverted result is full white
  // only if the low byte was dropped.
  EXPECT_EQ(Gray(map, row[2]), kColorComponentOne);
}

}  // namespace
}  // namespace morvenda::content
