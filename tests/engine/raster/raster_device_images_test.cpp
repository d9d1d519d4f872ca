// Images and masks drawn by the raster device, checked by probing pixels of a
// 100 x 100 page: the expected sample under a probe follows from the image
// matrix (the unit square, first row at the top, through the current matrix).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/color_space.h"
#include "engine/content/graphics_state.h"
#include "engine/content/image_color_map.h"
#include "engine/content/special_color_spaces.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory_source.h"
#include "engine/document/value.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using content::GraphicsState;
using content::ImageColorMap;

// Paints images, stencils and masked images through RasterDevice and compares single pixels with
// values worked out by hand. The first tests call the paint methods directly: a Page is built, a
// matrix is composed onto its state, a Data and an ImageColorMap supply samples and colours, and
// the page is probed afterwards. The first probe flattens the page, so painting must come before
// probing unless the flag for it is cleared. Later tests build small PDF documents as strings and
// run them through the interpreter, which also covers dictionaries, inline data and the pixel
// budget. The last suite compares corpus pages with reference pictures.
const uint8_t kWhite[3] = {255, 255, 255};

// The defaulted equality lets one EXPECT_EQ check all three channels, so a failure shows the
// complete colour and not just the first channel that differs.
struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and prints a mismatch as (r, g, b)
// instead of a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Sets only the far corner; x1 and y1 stay as the PageBox constructor leaves them.
document::PageBox Box(double width, double height) {
  document::PageBox box;
  box.x2 = width;
  box.y2 = height;
  return box;
}

// A started 100 x 100 point page at 72 dpi (device y runs down from the top).
struct Page {
  // The page is begun and the state applied here, so a test can paint as soon as it has a Page.
  // The device is declared before the state and is therefore built first. Antialiasing stays off
  // unless asked for.
  explicit Page(BitmapMode mode = BitmapMode::Rgb24, bool antialias = false)
      : device(mode, 1, false, kWhite, true, antialias), state(72, 72, Box(100, 100), 0, true) {
    device.BeginPage(1, &state);
    device.ApplyAllState(&state);
  }
  // Places the image's unit square at user (x, y) with the given size.
  void Place(double x, double y, double w, double h) { state.ComposeMatrix(w, 0, 0, h, x, y); }
  // Probes see the page as it leaves the device: flattened onto the paper.
  Rgb At(int x, int y) const {
    // Flattening happens once, at the first probe, so a test may probe thousands of pixels without
    // repeating it. Anything painted later needs the flag cleared, or the next probe reads the
    // bitmap without another FinishPage.
    if (!flattened) {
      device.FinishPage();
      flattened = true;
    }
    uint8_t out[3] = {0, 0, 0};
    device.bitmap->ReadPixel(x, y, out);
    return {out[0], out[1], out[2]};
  }
  // Enough for gray and bilevel pages, where the tests look at the first byte alone.
  int Gray(int x, int y) const { return At(x, y).r; }

  // Mutable because At is const for its callers and yet has to run FinishPage on the device.
  mutable RasterDevice device;
  GraphicsState state;
  mutable bool flattened = false;  // cleared by tests that draw again after probing
};

// The bytes stay in the test; the source reads them in place.
struct Data {
  // The parameter hides the member of the same name and is empty or unspecified after the move, so
  // the source must be given this->bytes. A Data has to stay where it was built: a short string
  // keeps its characters inside the object, and moving it would leave the source pointing at the
  // old place.
  explicit Data(std::string bytes) : bytes(std::move(bytes)) {
    source = std::make_unique<document::MemorySource>(
        this->bytes.data(), 0, static_cast<int64_t>(this->bytes.size()), nullptr);
  }
  // Declared before the source, so it is destroyed after it and the source does not outlive the
  // bytes it points at.
  std::string bytes;
  std::unique_ptr<document::MemorySource> source;
};

// An empty decode list passes a null value, which selects the default mapping: the lowest sample
// gives 0 and the highest 255. Otherwise the list is a minimum and maximum pair, so {1, 0} turns
// black into white.
std::unique_ptr<ImageColorMap> GrayMap(int bits, const std::vector<double>& decode = {}) {
  document::PdfValue value;
  value.SetNull();
  if (!decode.empty()) {
    value.SetNewArray(nullptr);
    for (double d : decode) {
      document::PdfValue v;
      v.SetReal(d);
      value.GetArray()->PushValue(&v);
    }
  }
  // The map takes the colour space over through the unique_ptr, so the caller has only the map to
  // keep alive while painting.
  return std::make_unique<ImageColorMap>(bits, value, std::make_unique<content::DeviceGraySpace>());
}

// Like GrayMap, but fixed at 8 bits a component. A decode list needs six numbers here, one minimum
// and maximum pair for red, green and blue in turn.
std::unique_ptr<ImageColorMap> RgbMap(const std::vector<double>& decode = {}) {
  document::PdfValue value;
  value.SetNull();
  if (!decode.empty()) {
    value.SetNewArray(nullptr);
    for (double d : decode) {
      document::PdfValue v;
      v.SetReal(d);
      value.GetArray()->PushValue(&v);
    }
  }
  return std::make_unique<ImageColorMap>(8, value, std::make_unique<content::DeviceRgbSpace>());
}

const document::PdfValue& NullValue() {
  // Built once and kept for the whole run, so the returned reference stays valid for any map made
  // from it. It stands for an image without a Decode array.
  static document::PdfValue null = [] {
    document::PdfValue v;
    v.SetNull();
    return v;
  }();
  return null;
}

// [/Indexed /DeviceRGB highest <palette>]
std::unique_ptr<content::ColorSpace> IndexedRgb(int highest, const std::string& palette) {
  // Highest is the last valid index and not the number of colours, so the palette needs (highest +
  // 1) x 3 bytes: 12 for highest 3, and 768 for highest 255.
  document::PdfValue array;
  array.SetNewArray(nullptr);
  document::PdfValue item;
  item.SetName("Indexed");
  array.GetArray()->PushValue(&item);
  item.SetName("DeviceRGB");
  array.GetArray()->PushValue(&item);
  item.SetInt(highest);
  array.GetArray()->PushValue(&item);
  // The length is passed along because palettes hold zero bytes, which would end a plain C string
  // early.
  item.SetString(new document::ByteString(palette.data(), static_cast<int>(palette.size())));
  array.GetArray()->PushValue(&item);
  return content::IndexedSpace::Parse(*array.GetArray());
}

// --- Sample depths and Decode arrays ----------------------------------------

struct DepthCase {
  const char* label;
  int bits;
  // Rows that contain \x00 must be built with an explicit length, as the cases do; a bare literal
  // would stop at the first zero byte.
  std::string row;  // one row of four samples
  std::vector<double> decode;
  int expected[4];  // gray bytes of the four samples
};

// Makes GoogleTest name the case by its label in messages rather than print the raw bytes of the
// struct.
void PrintTo(const DepthCase& c, std::ostream* os) { *os << c.label; }

class ImageDepthTest : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ImageDepthTest, SamplesBecomeGrayBytes) {
  const DepthCase& c = GetParam();
  Page page(BitmapMode::Gray8);
  page.Place(10, 10, 80, 20);  // device columns 10..89, rows 70..89, 20 columns a sample
  Data data(c.row);
  std::unique_ptr<ImageColorMap> map = GrayMap(c.bits, c.decode);
  page.device.PaintImage(&page.state, nullptr, data.source.get(), 4, 1, map.get(), nullptr, false);
  // Sample i covers columns 10 + 20i to 29 + 20i, so x = 20 + 20i lies at its middle and row 80 at
  // the middle of rows 70 to 89. Rounding at the sample edges cannot reach these probes.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(page.Gray(20 + 20 * i, 80), c.expected[i]) << "sample " << i;
  // Column 5 lies left of the image, which starts at 10, and row 60 in the next check lies above
  // its first row, 70.
  EXPECT_EQ(page.Gray(5, 80), 255);  // outside the image: paper
  EXPECT_EQ(page.Gray(50, 60), 255);
}

// Samples are packed from the high bit down. 0x60 is 0110 0000, so the four 1-bit samples are 0,
// 1, 1, 0. 0x1b is 00 01 10 11, so the 2-bit samples 0 to 3 become 0, 85, 170 and 255. The 4-bit
// samples 0, 5, 10, 15 give the same grays, at 17 a step. With Decode [0 0.5] the top sample
// reaches only half of 255, which comes out as 128.
INSTANTIATE_TEST_SUITE_P(
    Depths, ImageDepthTest,
    ::testing::Values(
        DepthCase{"bits1", 1, std::string("\x60", 1), {}, {0, 255, 255, 0}},
        DepthCase{"bits2", 2, std::string("\x1b", 1), {}, {0, 85, 170, 255}},
        DepthCase{"bits4", 4, std::string("\x05\xaf", 2), {}, {0, 85, 170, 255}},
        DepthCase{"bits8", 8, std::string("\x00\x40\x80\xff", 4), {}, {0, 64, 128, 255}},
        DepthCase{"bits1_decode_inverted", 1, std::string("\x60", 1), {1, 0}, {255, 0, 0, 255}},
        DepthCase{"bits8_decode_inverted",
                  8,
                  std::string("\x00\x40\x80\xff", 4),
                  {1, 0},
                  {255, 191, 127, 0}},
        DepthCase{"bits2_decode_half", 2, std::string("\x1b", 1), {0, 0.5}, {0, 42, 85, 128}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ImageColourTest, RgbAndIndexedSamplesGiveTheirColours) {
  Page page(BitmapMode::Bgr24);
  page.Place(0, 0, 100, 100);
  // Two rows of two pixels: red and green on top, blue and a mixed colour below. With red
  // inverted, ff0000 turns black, 00ff00 yellow and 0000ff magenta, while 0x10 in the last pixel
  // becomes 255 - 16 = 0xef.
  Data rgb(std::string("\xff\x00\x00\x00\xff\x00\x00\x00\xff\x10\x20\x30", 12));
  // Decode [1 0 0 1 0 1] inverts red only.
  std::unique_ptr<ImageColorMap> map = RgbMap({1, 0, 0, 1, 0, 1});
  page.device.PaintImage(&page.state, nullptr, rgb.source.get(), 2, 2, map.get(), nullptr, false);
  EXPECT_EQ(page.At(25, 25), (Rgb{0, 0, 0}));
  EXPECT_EQ(page.At(75, 25), (Rgb{255, 255, 0}));
  EXPECT_EQ(page.At(25, 75), (Rgb{255, 0, 255}));
  EXPECT_EQ(page.At(75, 75), (Rgb{0xef, 0x20, 0x30}));

  // A 2-bit indexed image over DeviceRGB.
  ImageColorMap indexedMap(2, NullValue(),
                           IndexedRgb(3, std::string("\xff\0\0\0\xff\0\0\0\xff\xff\xff\0", 12)));
  // Parsing the palette array can fail, and painting with a map that is not usable would make the
  // colour checks below meaningless, so the test stops here.
  ASSERT_TRUE(indexedMap.IsOk());
  // The probes above have already flattened this page. Without this reset the probes after the
  // second image would skip FinishPage.
  page.flattened = false;
  Data samples(std::string("\x1b", 1));  // indices 0, 1, 2, 3
  page.device.PaintImage(&page.state, nullptr, samples.source.get(), 4, 1, &indexedMap, nullptr,
                         false);
  // Four samples over 100 columns are 25 columns wide, so 12, 37, 62 and 87 fall near their
  // middles and show palette entries 0 to 3 in order.
  EXPECT_EQ(page.At(12, 50), (Rgb{255, 0, 0}));
  EXPECT_EQ(page.At(37, 50), (Rgb{0, 255, 0}));
  EXPECT_EQ(page.At(62, 50), (Rgb{0, 0, 255}));
  EXPECT_EQ(page.At(87, 50), (Rgb{255, 255, 0}));
}

// The table's size is the number of sample values times the bytes of a pixel in the bitmap's mode:
// 256 x 3 for 8-bit samples in RGB, and 2 x 1 for 1-bit samples in gray.
TEST(ImageLookupTableTest, OneEntryPerSampleValue) {
  ImageColorMap indexedMap(8, NullValue(), IndexedRgb(255, std::string(256 * 3, '\x40')));
  ASSERT_TRUE(indexedMap.IsOk());
  EXPECT_EQ(RasterDevice::MakeImageLookupTable(indexedMap, BitmapMode::Rgb24).size(), 256u * 3);
  std::unique_ptr<ImageColorMap> gray = GrayMap(1);
  const std::vector<uint8_t> table = RasterDevice::MakeImageLookupTable(*gray, BitmapMode::Gray8);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0], 0);
  EXPECT_EQ(table[1], 255);
  // Several components: no table, every pixel is converted.
  EXPECT_TRUE(RasterDevice::MakeImageLookupTable(*RgbMap(), BitmapMode::Rgb24).empty());
}

// --- Placement: turned, mirrored and sheared matrices ------------------------

struct MatrixCase {
  const char* label;
  double m[6];  // user-space matrix concatenated for the image
};

void PrintTo(const MatrixCase& c, std::ostream* os) { *os << c.label; }

class ImageMatrixTest : public ::testing::TestWithParam<MatrixCase> {};

// Four samples of a 2 x 2 image: 0, 80 in the first row, 160, 240 in the second.
TEST_P(ImageMatrixTest, EveryPixelShowsTheSampleItsCentreMapsTo) {
  const MatrixCase& c = GetParam();
  Page page(BitmapMode::Gray8);
  page.state.ComposeMatrix(c.m[0], c.m[1], c.m[2], c.m[3], c.m[4], c.m[5]);
  // This matrix already holds the page's own transform, including its flip of y, so the expected
  // positions below come out directly in device pixels.
  const content::AffineMatrix& t = page.state.Matrix();
  // The image matrix and its inverse: device (x, y) to image (u, v).
  const double a = t.a, b = t.b, cc = -t.c, d = -t.d, e = t.c + t.e, f = t.d + t.f;
  // The matrices of this suite all have a determinant other than zero, which the two divisions
  // below rely on. Singular matrices are tested separately.
  const double det = a * d - b * cc;
  Data data(std::string("\x00\x50\xa0\xf0", 4));
  std::unique_ptr<ImageColorMap> map = GrayMap(8);
  page.device.PaintImage(&page.state, nullptr, data.source.get(), 2, 2, map.get(), nullptr, false);
  int probed = 0;
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) {
      // A pixel is judged at its centre, half a pixel in from its corner, and then moved back by
      // the image's origin before the inverse is applied.
      const double px = x + 0.5 - e, py = y + 0.5 - f;
      const double u = (d * px - cc * py) / det;
      const double v = (a * py - b * px) / det;
      // Pixels within two device pixels of a cell edge may go either way.
      const double marginU = 2.5 / std::hypot(a, b), marginV = 2.5 / std::hypot(cc, d);
      // True when a coordinate is well inside one of the two cells, away from 0, 0.5 and 1. For a
      // side 60 pixels long the margin is 2.5 / 60 = 0.042, so u has to lie between 0.042 and
      // 0.458 or between 0.542 and 0.958.
      const auto clear = [](double s, double margin) {
        return s > margin && s < 1 - margin && std::fabs(s - 0.5) > margin;
      };
      if (clear(u, marginU) && clear(v, marginV)) {
        // The second row adds 160 and the second column 80, which rebuilds the samples 0x00, 0x50,
        // 0xa0 and 0xf0. For example u = 0.75 and v = 0.25 give 80.
        const int expected = (v < 0.5 ? 0 : 160) + (u < 0.5 ? 0 : 80);
        ASSERT_EQ(page.Gray(x, y), expected)
            << "pixel " << x << ", " << y << " (u " << u << ", v " << v << ")";
        ++probed;
      }
      // Pixels in the band around the image's border satisfy neither test and are left unchecked,
      // since rounding decides whether they are painted.
      const bool outside = u < -marginU || u > 1 + marginU || v < -marginV || v > 1 + marginV;
      if (outside) {
        ASSERT_EQ(page.Gray(x, y), 255) << "pixel " << x << ", " << y;
      }
    }
  }
  // Guards against a test that passes because its margins exclude everything. The upright case
  // probes about 50 x 30 = 1500 pixels.
  EXPECT_GT(probed, 200);
}

// The matrices keep the image inside the page, so mirrored and turned ones shift the origin to the
// far side: -60 starting from 80 spans 20 to 80. The 30-degree case is a 60 x 40 image: 60 cos 30
// = 51.96 and 60 sin 30 = 30, while the side of 40 gives -20 and 34.64.
INSTANTIATE_TEST_SUITE_P(
    Matrices, ImageMatrixTest,
    ::testing::Values(MatrixCase{"upright", {60, 0, 0, 40, 20, 30}},
                      MatrixCase{"mirrored_x", {-60, 0, 0, 40, 80, 30}},
                      MatrixCase{"upside_down", {60, 0, 0, -40, 20, 70}},
                      MatrixCase{"quarter_turn", {0, 60, -40, 0, 70, 20}},
                      MatrixCase{"half_turn", {-60, 0, 0, -40, 80, 70}},
                      MatrixCase{"three_quarter_turn", {0, -60, 40, 0, 30, 80}},
                      MatrixCase{"sheared_columns", {50, 0, 30, 40, 10, 20}},
                      MatrixCase{"sheared_rows", {50, 20, 0, 40, 20, 10}},
                      MatrixCase{"turned_30_degrees", {51.96, 30, -20, 34.64, 40, 10}}),
    [](const auto& info) { return std::string(info.param.label); });

// Matrices the rasterizer cannot or must not place draw nothing, fast, and
// an inline image's data is still consumed.
TEST(ImageMatrixTest, UnplaceableMatricesDrawNothingAndConsumeInlineData) {
  // In order: a flat image, an all-zero matrix, one far smaller than a pixel, one far off the
  // page, one with a NaN, and a huge one with determinant 0. The last entry is invertible and is
  // the only one that covers the probe at (50, 50).
  const double matrices[][6] = {
      {10, 0, 0, 0, 5, 5},
      {0, 0, 0, 0, 0, 0},
      {1e-8, 0, 0, 1e-8, 50, 50},
      {40, 0, 0, 40, 1e10, 1e10},
      {NAN, 0, 0, 40, 0, 0},
      {1e10, 1e10, 1e10, 1e10, 0, 0},
      {1e10, 0, 0, 1e10, -5e9, -5e9},  // placeable, far larger than the page: drawn below
  };
  for (const auto& m : matrices) {
    SCOPED_TRACE(m[0]);
    Page page(BitmapMode::Gray8);
    page.state.ComposeMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
    // The image needs exactly 4 bytes, 2 x 2 at 8 bits. The stencil below needs 2, since a row of
    // two 1-bit samples is padded to a byte. The first byte left after a correct read is therefore
    // the E.
    Data data(std::string(4, '\0') + "EI");
    Data stencil(std::string(2, '\0') + "EI");
    std::unique_ptr<ImageColorMap> map = GrayMap(8);
    const auto start = std::chrono::steady_clock::now();
    page.device.PaintImage(&page.state, nullptr, data.source.get(), 2, 2, map.get(), nullptr, true);
    page.device.PaintStencilMask(&page.state, nullptr, stencil.source.get(), 2, 2, false, true);
    // A generous bound that still catches work proportional to the size of the placed image, 1e10
    // pixels a side, instead of the size of the page.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(data.source->ReadByte(), 'E');
    EXPECT_EQ(stencil.source->ReadByte(), 'E');
    // The condition picks out the last matrix: its image spans -5e9 to 5e9 and its samples are
    // zero, so the centre is black. The sheared 1e10 matrix is excluded by m[1], and comparing a
    // NaN is false.
    EXPECT_EQ(page.Gray(50, 50), m[0] == 1e10 && m[1] == 0 ? 0 : 255);
  }
}

// Random matrices (turned, sheared, mirrored, tiny, huge, far off) with every
// paint kind: no crash, no read outside the data, bounded time.
TEST(ImageMatrixTest, RandomMatricesWithEveryPaintKindAreSafe) {
  // A fixed seed makes the sequence the same on every run, so a failure can be repeated.
  uint64_t seed = 0x9e3779b97f4a7c15ull;
  const auto next = [&seed] {
    // The unsigned multiplication wraps modulo 2 to the 64th, which is well defined. Dropping the
    // low 11 bits leaves 53, which a double holds exactly, so the result is at least 0 and below
    // 1.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  const double scales[] = {1e-7, 0.3, 1, 37, 150, 4000, 1e9};
  const auto start = std::chrono::steady_clock::now();
  for (BitmapMode mode : {BitmapMode::Bilevel, BitmapMode::Gray8, BitmapMode::Bgr24}) {
    Page page(mode, mode != BitmapMode::Gray8);
    std::unique_ptr<ImageColorMap> rgb = RgbMap();
    std::unique_ptr<ImageColorMap> gray = GrayMap(8);
    // The image bytes are 0x40 = 64, inside 0 to 100 for the three components, so the colour-key
    // case below finds all its pixels masked out.
    const int ranges[6] = {0, 100, 0, 100, 0, 100};
    for (int i = 0; i < 300; ++i) {
      // The four entries step through the scales at different paces, so one matrix can mix a tiny
      // column with a huge one. The offset lies within 150 of the origin on either side.
      const double m[6] = {(next() - 0.5) * scales[i % 7],
                           (next() - 0.5) * scales[(i / 7) % 7],
                           (next() - 0.5) * scales[(i / 3) % 7],
                           (next() - 0.5) * scales[(i / 5) % 7],
                           (next() - 0.5) * 300,
                           (next() - 0.5) * 300};
      // ComposeMatrix multiplies onto the current matrix. Without restoring this copy at the end
      // of the round, the 300 matrices would pile up into one meaningless product.
      const content::AffineMatrix keep = page.state.Matrix();
      page.state.ComposeMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
      const int w = 1 + i % 13, h = 1 + i % 7;
      // Three bytes a pixel are enough for the RGB cases and more than enough for the stencil,
      // which reads 1-bit rows from the same source.
      Data image(std::string(static_cast<size_t>(w * h * 3), '\x40'));
      // Holds an explicit mask of up to twice the image's width at one bit a sample. As a soft
      // mask of one byte a sample it can run short: a width of 13 needs 13 bytes a row and gets 2
      // x 4 = 8, so that case also meets the end of the data.
      Data mask(std::string(static_cast<size_t>((w + 7) / 8 * h * 4), '\x5a'));
      switch (i % 5) {
        case 0:
          page.device.PaintStencilMask(&page.state, nullptr, image.source.get(), w, h, i % 2, true);
          break;
        case 1:
          page.device.PaintImage(&page.state, nullptr, image.source.get(), w, h, rgb.get(), ranges,
                                 true);
          break;
        case 2:
          page.device.PaintImageWithMask(&page.state, nullptr, image.source.get(), w, h, rgb.get(),
                                         mask.source.get(), w * (1 + i % 2), h, i % 3 == 0);
          break;
        case 3:
          page.device.PaintImageWithSoftMask(&page.state, nullptr, image.source.get(), w, h,
                                             rgb.get(), mask.source.get(), w, h, gray.get());
          break;
        default:
          page.device.PaintImage(&page.state, nullptr, image.source.get(), w, h, rgb.get(), nullptr,
                                 false);
          break;
      }
      page.state.ReplaceMatrix(keep);
    }
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// --- Stencil masks -----------------------------------------------------------

TEST(StencilMaskTest, DecodeChoosesWhichSamplesPaint) {
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert);
    Page page(BitmapMode::Rgb24);
    page.Place(0, 0, 100, 100);
    // Each sample covers half the page, so columns 25 and 75 are well inside the first and the
    // second one.
    Data data(std::string("\x40", 1));  // samples 0, 1
    page.device.PaintStencilMask(&page.state, nullptr, data.source.get(), 2, 1, invert, false);
    // Default Decode: a 0 sample paints (the fill colour, black).
    EXPECT_EQ(page.At(25, 50), invert ? (Rgb{255, 255, 255}) : (Rgb{0, 0, 0}));
    EXPECT_EQ(page.At(75, 50), invert ? (Rgb{0, 0, 0}) : (Rgb{255, 255, 255}));
  }
}

TEST(StencilMaskTest, InlineMaskOutsideTheClipStillConsumesItsRows) {
  Page page(BitmapMode::Gray8);
  // The mask ends at -490 and cannot touch the page, so its only visible effect is on the position
  // in the source.
  page.Place(-500, -500, 10, 10);
  // Ten rows of two bytes, then what the content stream holds after them.
  Data data(std::string(20, '\x00') + "EI Q");
  page.device.PaintStencilMask(&page.state, nullptr, data.source.get(), 10, 10, false, true);
  EXPECT_EQ(data.source->ReadByte(), 'E');
  EXPECT_EQ(data.source->ReadByte(), 'I');
}

TEST(StencilMaskTest, ShrunkMaskPaintsTheShareOfSetSamples) {
  // 100 x 100 samples into a 10 x 10 area: each device pixel averages a
  // 10 x 10 block; rows of alternating 0 and 1 bytes give half the samples.
  Page page(BitmapMode::Gray8);
  // User y from 90 to 100 is the top of the page, device rows 0 to 9, so the probe at (5, 5) is in
  // the middle of the small image.
  page.Place(0, 90, 10, 10);
  std::string rows;
  // A row of 100 samples takes 13 bytes, the last 4 bits being padding. Even rows are zeros, which
  // paint, and odd rows are ones, which do not, so a block of 10 rows has 5 painting ones.
  for (int y = 0; y < 100; ++y) rows += std::string(13, y % 2 == 0 ? '\x00' : '\xff');
  Data data(rows);
  page.device.PaintStencilMask(&page.state, nullptr, data.source.get(), 100, 100, false, false);
  // Half coverage of black over white is 127 or 128 depending on how the average is rounded, hence
  // the tolerance of 1.
  EXPECT_NEAR(page.Gray(5, 5), 128, 1);
}

// --- Colour-key masks ---------------------------------------------------------

TEST(ColorKeyTest, PixelsWithEverySampleInRangeShowTheBackdrop) {
  Page page(BitmapMode::Rgb24);
  page.Place(0, 0, 100, 100);
  // Four pixels: all within 0..10; one component out; all at 10; red.
  Data data(std::string("\x05\x05\x05\x05\x0b\x05\x0a\x0a\x0a\xc8\x00\x00", 12));
  // One minimum and maximum pair for each component, with both ends included: 0x0a is 10 and hides
  // the third pixel. In the second pixel a single component of 0x0b, 11, is enough to keep it
  // visible.
  const int ranges[6] = {0, 10, 0, 10, 0, 10};
  std::unique_ptr<ImageColorMap> map = RgbMap();
  page.device.PaintImage(&page.state, nullptr, data.source.get(), 4, 1, map.get(), ranges, false);
  EXPECT_EQ(page.At(12, 50), (Rgb{255, 255, 255}));
  EXPECT_EQ(page.At(37, 50), (Rgb{5, 11, 5}));
  EXPECT_EQ(page.At(62, 50), (Rgb{255, 255, 255}));
  EXPECT_EQ(page.At(87, 50), (Rgb{200, 0, 0}));
}

// --- Explicit masks -------------------------------------------------------------

// A black 100 x 100 image over the page; its mask shows the left half.
struct MaskCase {
  const char* label;
  // Samples along each side of the square mask. The image has 100, so 50 is coarser than the image
  // and 200 is finer.
  int maskSide;
  bool invert;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.label; }

class ExplicitMaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(ExplicitMaskTest, MaskCutsTheImage) {
  const MaskCase& c = GetParam();
  Page page(BitmapMode::Rgb24);
  page.Place(0, 0, 100, 100);
  Data image(std::string(100 * 100, '\x00'));
  std::unique_ptr<ImageColorMap> map = GrayMap(8);
  // Each mask row: the left half 0 (shown), the right half 1; inverted
  // masks swap the bytes.
  const int rowBytes = (c.maskSide + 7) / 8;
  // Starts with all samples shown; the loop then sets bits from the middle on, high bit first. For
  // a side of 50 the row has 7 bytes and the first bit set is x = 25, which is 0x80 >> 1 in byte
  // 3.
  std::string maskRow(static_cast<size_t>(rowBytes), '\x00');
  for (int x = c.maskSide / 2; x < c.maskSide; ++x)
    maskRow[x / 8] |= static_cast<char>(0x80 >> (x % 8));
  // The padding bits flip as well, which does not matter because they lie beyond the mask's width.
  if (c.invert) {
    for (char& ch : maskRow) ch = static_cast<char>(~ch);
  }
  std::string maskBytes;
  for (int y = 0; y < c.maskSide; ++y) maskBytes += maskRow;
  Data mask(maskBytes);
  // Image and mask are both stretched over the same unit square whatever their sizes, so the cut
  // falls at column 50 in every case.
  page.device.PaintImageWithMask(&page.state, nullptr, image.source.get(), 100, 100, map.get(),
                                 mask.source.get(), c.maskSide, c.maskSide, c.invert);
  // Columns 47 and 53 stay a few pixels clear of the cut at 50, where a mask of another resolution
  // may blend. The outer probes check that the mask reaches the page's borders.
  for (int y : {2, 50, 97}) {
    for (int x : {2, 30, 47}) EXPECT_EQ(page.At(x, y), (Rgb{0, 0, 0})) << x << ", " << y;
    for (int x : {53, 70, 97}) EXPECT_EQ(page.At(x, y), (Rgb{255, 255, 255})) << x << ", " << y;
  }
}

INSTANTIATE_TEST_SUITE_P(Masks, ExplicitMaskTest,
                         ::testing::Values(MaskCase{"coarser_mask", 50, false},
                                           MaskCase{"coarser_mask_inverted", 50, true},
                                           MaskCase{"same_size_mask", 100, false},
                                           MaskCase{"finer_mask_as_soft_mask", 200, false},
                                           MaskCase{"finer_mask_inverted", 200, true}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Soft masks -------------------------------------------------------------------

TEST(SoftMaskTest, MaskBytesScaleTheImage) {
  Page page(BitmapMode::Gray8);
  page.Place(0, 0, 100, 100);
  Data image(std::string(1, '\x00'));  // one black pixel over the page
  // Three mask samples share one image pixel, so the mask must be scaled independently of the
  // image. Each covers about 33 columns: hidden, half and full. The middle one leaves 255 - 128 =
  // 127 of the white paper.
  Data mask(std::string("\x00\x80\xff", 3));
  std::unique_ptr<ImageColorMap> map = GrayMap(8);
  std::unique_ptr<ImageColorMap> maskMap = GrayMap(8);
  page.device.PaintImageWithSoftMask(&page.state, nullptr, image.source.get(), 1, 1, map.get(),
                                     mask.source.get(), 3, 1, maskMap.get());
  EXPECT_EQ(page.Gray(10, 50), 255);
  EXPECT_NEAR(page.Gray(50, 50), 127, 1);
  EXPECT_EQ(page.Gray(90, 50), 0);
  // Nothing of the image's mask stays: a fill after it is drawn in full.
  EXPECT_EQ(page.device.rasterizer->state->softMask, nullptr);
}

TEST(SoftMaskTest, OuterSoftMaskAppliesToTheImageAndStaysInForce) {
  Page page(BitmapMode::Gray8);
  // The test passes this bitmap to the rasterizer and does not delete it. It keeps the pointer
  // only to compare it at the end.
  auto* outer = new RasterBitmap(100, 100, 1, BitmapMode::Gray8, false, true);
  // Filled row by row because the stride, and not the width of 100, is the distance between rows.
  for (int y = 0; y < 100; ++y) std::memset(outer->rows + y * outer->stride, 128, 100);
  page.device.rasterizer->ReplaceSoftMask(outer);
  page.Place(0, 0, 100, 100);
  Data image(std::string(1, '\x00'));
  Data mask(std::string("\xff", 1));
  std::unique_ptr<ImageColorMap> map = GrayMap(8);
  std::unique_ptr<ImageColorMap> maskMap = GrayMap(8);
  page.device.PaintImageWithSoftMask(&page.state, nullptr, image.source.get(), 1, 1, map.get(),
                                     mask.source.get(), 1, 1, maskMap.get());
  // The image's own mask is fully opaque, so the gray comes from the outer mask alone: 255 - 128 =
  // 127. Had the image replaced the outer mask without combining the two, this would be 0.
  EXPECT_NEAR(page.Gray(50, 50), 127, 1);
  // Comparing the pointer shows that the very same mask is back in force after the image, so what
  // is painted next is still masked by it.
  EXPECT_EQ(page.device.rasterizer->state->softMask, outer);
}

// --- Damaged sizes ------------------------------------------------------------------

TEST(ImageSizeTest, BadSizesReportAndDrawNothing) {
  // A zero width, a negative height, and a size whose product, 4e10, does not fit a 32-bit int.
  const int sizes[][2] = {{0, 10}, {10, -5}, {200000, 200000}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(size[0]);
    Page page(BitmapMode::Gray8);
    page.Place(0, 0, 100, 100);
    // 64 bytes are exactly an 8 x 8 image at 8 bits, so in the calls with a good image size only
    // the mask's size can be the reason for the report.
    Data data(std::string(64, '\x00'));
    Data mask(std::string(64, '\x00'));
    std::unique_ptr<ImageColorMap> map = GrayMap(8);
    document::ErrorReportObserver errors;
    page.device.PaintImage(&page.state, nullptr, data.source.get(), size[0], size[1], map.get(),
                           nullptr, false);
    page.device.PaintStencilMask(&page.state, nullptr, data.source.get(), size[0], size[1], false,
                                 false);
    page.device.PaintImageWithMask(&page.state, nullptr, data.source.get(), size[0], size[1],
                                   map.get(), mask.source.get(), 8, 8, false);
    page.device.PaintImageWithMask(&page.state, nullptr, data.source.get(), 8, 8, map.get(),
                                   mask.source.get(), size[0], size[1], false);
    page.device.PaintImageWithSoftMask(&page.state, nullptr, data.source.get(), 8, 8, map.get(),
                                       mask.source.get(), size[0], size[1], map.get());
    // One report for each of the five calls. A bad mask size is refused like a bad image size, and
    // the image is then not painted without its mask either.
    EXPECT_EQ(errors.Count(), 5);
    EXPECT_NE(errors.LastMessage().find("bad image size"), std::string::npos);
    EXPECT_EQ(page.Gray(50, 50), 255);
  }
}

// --- Bilevel pages ------------------------------------------------------------------

TEST(BilevelImageTest, GrayImagesAreHalftoned) {
  Page page(BitmapMode::Bilevel);
  page.Place(0, 0, 100, 100);
  // Pure black and pure white have to stay solid through halftoning, so exact values can be
  // expected at any row of the two halves.
  Data data(std::string("\x00\xff", 2));
  std::unique_ptr<ImageColorMap> map = GrayMap(8);
  page.device.PaintImage(&page.state, nullptr, data.source.get(), 2, 1, map.get(), nullptr, false);
  for (int y = 10; y < 90; y += 7) {
    EXPECT_EQ(page.Gray(20, y), 0);
    EXPECT_EQ(page.Gray(80, y), 255);
  }
}

TEST(BilevelImageTest, MasksCutTheImage) {
  for (bool soft : {false, true}) {
    SCOPED_TRACE(soft);
    Page page(BitmapMode::Bilevel);
    page.Place(0, 0, 100, 100);
    Data image(std::string(4, '\0'));
    // Both forms show the left half only. A soft mask shows where its byte is 0xff, while an
    // explicit mask shows where its bit is 0, and 0x40 starts with the samples 0 and 1.
    Data mask(soft ? std::string("\xff\x00", 2) : std::string("\x40", 1));
    std::unique_ptr<ImageColorMap> map = GrayMap(8);
    std::unique_ptr<ImageColorMap> maskMap = GrayMap(8);
    if (soft) {
      page.device.PaintImageWithSoftMask(&page.state, nullptr, image.source.get(), 2, 2, map.get(),
                                         mask.source.get(), 2, 1, maskMap.get());
    } else {
      page.device.PaintImageWithMask(&page.state, nullptr, image.source.get(), 2, 2, map.get(),
                                     mask.source.get(), 2, 1, false);
    }
    for (int y = 10; y < 90; y += 7) {
      EXPECT_EQ(page.Gray(20, y), 0);
      EXPECT_EQ(page.Gray(80, y), 255);
    }
  }
}

// --- Through the whole engine: image XObjects and inline images ---------------

// A one-page document of a 100 x 100 point page with the given content and
// extra objects (numbered from 5).
std::string OnePage(const std::string& content, const std::string& resources,
                    const std::map<int, std::string>& extra = {}) {
  // Object 3 is the page and 4 its content. The extra objects are stored last, so one numbered 3
  // or 4 would replace these.
  testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " +
      resources + " >> >>";
  pdf.objects[4] =
      "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
  for (const auto& [number, body] : extra) pdf.objects[number] = body;
  return pdf.Build();
}

// Length is counted from the string itself, so binary data with zero bytes works as long as the
// caller built it with an explicit length.
std::string ImageObject(const std::string& dict, const std::string& data) {
  return "<< /Type /XObject /Subtype /Image " + dict + " /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream";
}

std::unique_ptr<RasterDevice> DrawDocument(const std::string& bytes,
                                           int64_t groupPixelBudget = -1) {
  testing::MemoryDocument doc(bytes);
  EXPECT_TRUE(doc->IsOk());
  auto device = std::make_unique<RasterDevice>(BitmapMode::Gray8, 1, false, kWhite, true, false);
  // A negative budget leaves the device's own limit in place. Zero is a real budget and is passed
  // on.
  if (groupPixelBudget >= 0) device->SetGroupPixelBudget(groupPixelBudget);
  // The expectation above has already failed the test at this point; the page is not drawn when
  // the document could not be opened.
  if (!doc->IsOk()) return device;
  device->StartDocument(doc->Xref());
  // At 72 dpi one point is one pixel, so probes follow from user coordinates as (x, 100 - y). The
  // document ends with this function, so callers look only at the finished bitmap.
  doc->GetPage(1)->Draw(device.get(), 72, 72, 0, false, true, false, doc->Catalog(), nullptr,
                        nullptr);
  return device;
}

// Reads the bitmap as Draw left it; unlike Page::At it does not call FinishPage.
int GrayAt(const RasterDevice& device, int x, int y) {
  uint8_t out[3] = {0, 0, 0};
  device.bitmap->ReadPixel(x, y, out);
  return out[0];
}

// Four samples across the page: 16-bit samples arrive as their high bytes.
TEST(ImageDocumentTest, SixteenBitSamplesKeepTheirHighByte) {
  // The second sample tells taking the high byte from rounding: 0x40ff has the high byte 64, while
  // scaling 16639 / 65535 to 255 would give 64.7 and round to 65.
  const std::string samples("\x00\x00\x40\xff\x80\x01\xff\xff", 8);
  const std::string bytes = OnePage(
      "q 100 0 0 100 0 0 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>",
      {{5,
        ImageObject("/Width 4 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", samples)}});
  std::unique_ptr<RasterDevice> device = DrawDocument(bytes);
  EXPECT_EQ(GrayAt(*device, 12, 50), 0);
  EXPECT_EQ(GrayAt(*device, 37, 50), 64);
  EXPECT_EQ(GrayAt(*device, 62, 50), 128);
  EXPECT_EQ(GrayAt(*device, 87, 50), 255);
}

// Every mask kind from a PDF file: a black 2 x 1 image over the page whose
// mask hides its right half (samples left to right).
struct DocumentMaskCase {
  const char* label;
  std::string imageDict;             // entries besides Width, Height and the data
  std::map<int, std::string> extra;  // mask objects from 6 on
  std::string data;
  int left, right;  // expected gray of the two halves
};

void PrintTo(const DocumentMaskCase& c, std::ostream* os) { *os << c.label; }

class DocumentMaskTest : public ::testing::TestWithParam<DocumentMaskCase> {};

TEST_P(DocumentMaskTest, MaskKindsCutTheImage) {
  const DocumentMaskCase& c = GetParam();
  // The case is const, so its mask objects are copied before the image is added as object 5, the
  // number the resources refer to.
  std::map<int, std::string> objects = c.extra;
  objects[5] = ImageObject("/Width 2 /Height 1 " + c.imageDict, c.data);
  std::unique_ptr<RasterDevice> device =
      DrawDocument(OnePage("q 100 0 0 100 0 0 cm /Im0 Do Q", "/XObject << /Im0 5 0 R >>", objects));
  EXPECT_EQ(GrayAt(*device, 25, 50), c.left);
  EXPECT_EQ(GrayAt(*device, 75, 50), c.right);
}

// The 0 sample on the left lets the image show and the 1 sample on the right hides it. As a
// stencil of its own it paints its left half, which the pattern tests further down use.
const std::string kMaskLeftShown =
    ImageObject("/Width 2 /Height 1 /ImageMask true", std::string("\x40", 1));  // samples 0, 1

// The finer mask has rows of 0x30, 0011 in its four used bits, so two samples show and two hide.
// The colour key 200 to 255 catches 0xf0 = 240 and lets 0 through. An RGB image needs six key
// numbers, so three are ignored and the right half shows its 240.
INSTANTIATE_TEST_SUITE_P(
    MaskKinds, DocumentMaskTest,
    ::testing::Values(
        DocumentMaskCase{"stencil", "/ImageMask true", {}, std::string("\x40", 1), 0, 255},
        DocumentMaskCase{"stencil_decode_inverted",
                         "/ImageMask true /Decode [1 0]",
                         {},
                         std::string("\x40", 1),
                         255,
                         0},
        DocumentMaskCase{"explicit_mask",
                         "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
                         {{6, kMaskLeftShown}},
                         std::string(2, '\0'),
                         0,
                         255},
        DocumentMaskCase{
            "explicit_mask_finer",
            "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 6 0 R",
            {{6, ImageObject("/Width 4 /Height 2 /ImageMask true", std::string("\x30\x30", 2))}},
            std::string(2, '\0'),
            0,
            255},
        DocumentMaskCase{"soft_mask",
                         "/ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 6 0 R",
                         {{6, ImageObject("/Width 2 /Height 1 /ColorSpace /DeviceGray "
                                          "/BitsPerComponent 8",
                                          std::string("\xff\x00", 2))}},
                         std::string(2, '\0'),
                         0,
                         255},
        DocumentMaskCase{"colour_key",
                         "/ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [200 255]",
                         {},
                         std::string("\x00\xf0", 2),
                         0,
                         255},
        DocumentMaskCase{"colour_key_too_short_is_ignored",
                         "/ColorSpace /DeviceRGB /BitsPerComponent 8 /Mask [200 255 0]",
                         {},
                         std::string("\x00\x00\x00\xf0\xf0\xf0", 6),
                         0,
                         240}),
    [](const auto& info) { return std::string(info.param.label); });

// Interpolate asks for smoothing the device does not do: the same pixels.
TEST(ImageDocumentTest, InterpolateFlagDrawsTheSamePixels) {
  const std::string samples("\x00\x80\xff\x40", 4);
  std::vector<std::string> pictures;
  for (const char* flag : {"", "/Interpolate true", "/Interpolate false", "/I true"}) {
    SCOPED_TRACE(flag);
    const std::string dict =
        std::string("/Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 ") + flag;
    // The abbreviated key belongs to inline images, so that variant sends the samples in the
    // content stream. Object 5 is still written to the file but is not drawn.
    const bool isInline = std::string(flag) == "/I true";
    const std::string content =
        isInline ? "q 100 0 0 100 0 0 cm BI /W 2 /H 2 /CS /G /BPC 8 /I true ID " + samples + " EI Q"
                 : "q 100 0 0 100 0 0 cm /Im0 Do Q";
    std::unique_ptr<RasterDevice> device = DrawDocument(
        OnePage(content, "/XObject << /Im0 5 0 R >>", {{5, ImageObject(dict, samples)}}));
    // The first sample, 0, is at the top left and the last, 0x40 = 64, at the bottom right.
    EXPECT_EQ(GrayAt(*device, 25, 25), 0);
    EXPECT_EQ(GrayAt(*device, 75, 75), 64);
    const RasterBitmap& b = *device->bitmap;
    // Copies the whole bitmap, since smoothing would show first along the borders between samples,
    // which the two probes at the cell centres do not see.
    pictures.emplace_back(reinterpret_cast<const char*>(b.rows),
                          static_cast<size_t>(b.stride) * b.height);
  }
  for (const std::string& p : pictures) EXPECT_EQ(p, pictures[0]);
}

// An inline stencil whose fill paints nothing still has its data consumed,
// even data that holds "EI": what the data would mean as operators (a black
// square at the lower left) must not run, and the fill after the image must.
TEST(ImageDocumentTest, InlineImagesLeaveTheContentAfterTheirData) {
  const std::string data = "EI 0 g 0 0 1 1 re f ";  // 10 rows of 2 bytes
  // The size must match the image exactly, 16 samples or 2 bytes a row over 10 rows. Otherwise the
  // EI after the data would be looked for at the wrong place.
  ASSERT_EQ(data.size(), 20u);
  // The image matrix is still in force where the data sits, so its 1 x 1 rectangle would become a
  // 50 x 50 point square covering the probe at (25, 75).
  const std::string content = "q /CS0 cs 1 scn 50 0 0 50 0 0 cm BI /W 16 /H 10 /IM true ID " +
                              data + "EI Q 0 g 60 60 30 30 re f";
  // The Separation colourant None leaves no marks, so the stencil itself cannot darken the page
  // and a black pixel there could only come from data run as operators.
  const std::string resources =
      "/ColorSpace << /CS0 [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] "
      "/C0 [0] /C1 [1] /N 1 >>] >>";
  std::unique_ptr<RasterDevice> device = DrawDocument(OnePage(content, resources));
  EXPECT_EQ(GrayAt(*device, 25, 75), 255);
  // The last fill covers user 60 to 90 both ways, which is device rows 10 to 39, so this probe is
  // at its centre.
  EXPECT_EQ(GrayAt(*device, 75, 25), 0);
}

// A stencil in a pattern colour shows the pattern through its painting
// samples: cells of 10 x 10 points, gray 0.5 on their left half and black on
// their right, through a 2 x 1 stencil whose left sample paints. The stencil
// comes as an image XObject and inline, with content after the inline data.
std::string HalfGrayCellPattern() {
  // The two halves have different grays, so a probe tells the pattern from a plain fill and also
  // shows whether the cells line up with the page.
  const std::string cell = "0.5 g 0 0 5 10 re f 0 g 5 0 5 10 re f";
  return "<< /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 10 10] /XStep 10 /YStep 10 "
         "/Resources << >> /Length " +
         std::to_string(cell.size()) + " >>\nstream\n" + cell + "\nendstream";
}

TEST(ImageDocumentTest, PatternColouredStencilShowsThePattern) {
  const std::string pattern = HalfGrayCellPattern();
  const std::string resources = "/XObject << /Im0 5 0 R >> /Pattern << /P0 6 0 R >>";
  // The inline data is the single byte 0x40, samples 0 and 1, and the newline separates it from
  // EI. Both variants end with a black square at the top right that only appears if the
  // interpreter resumes at the right place.
  const std::string painted[] = {
      "/Pattern cs /P0 scn q 100 0 0 100 0 0 cm /Im0 Do Q 0 g 90 90 10 10 re f",
      "/Pattern cs /P0 scn q 100 0 0 100 0 0 cm BI /W 2 /H 1 /IM true ID \x40\nEI Q "
      "0 g 90 90 10 10 re f"};
  for (const std::string& content : painted) {
    SCOPED_TRACE(content);
    std::unique_ptr<RasterDevice> device =
        DrawDocument(OnePage(content, resources, {{5, kMaskLeftShown}, {6, pattern}}));
    // Cells repeat every 10 columns from 0, so columns ending in 2 fall in the gray half, 0.5 or
    // byte 128, and those ending in 7 in the black half. From column 50 on the stencil's 1 sample
    // leaves the paper.
    for (int x : {2, 12, 42}) EXPECT_EQ(GrayAt(*device, x, 50), 128) << x;
    for (int x : {7, 17, 47}) EXPECT_EQ(GrayAt(*device, x, 50), 0) << x;
    for (int x : {52, 57, 80}) EXPECT_EQ(GrayAt(*device, x, 50), 255) << x;
    EXPECT_EQ(GrayAt(*device, 95, 5), 0);  // the content after the image ran
  }
}

// Each pattern-coloured stencil takes a page of mask pixels from the page's
// budget, so a page of countless tiny stencils cannot run for minutes. With
// one page of budget the first stencil (left half) shows the pattern and the
// second (right half) is painted in the pattern space's plain colour, black.
TEST(ImageDocumentTest, PatternColouredStencilsPastTheBudgetArePaintedPlain) {
  // The second image is shifted by 50, so its painting half covers columns 50 to 99 and does not
  // overlap the first.
  const std::string content =
      "/Pattern cs /P0 scn q 100 0 0 100 0 0 cm /Im0 Do Q q 100 0 0 100 50 0 cm /Im0 Do Q";
  document::ErrorReportObserver reports;
  std::unique_ptr<RasterDevice> device =
      DrawDocument(OnePage(content, "/XObject << /Im0 5 0 R >> /Pattern << /P0 6 0 R >>",
                           {{5, kMaskLeftShown}, {6, HalfGrayCellPattern()}}),
                   100 * 100);
  EXPECT_EQ(GrayAt(*device, 2, 50), 128);
  EXPECT_EQ(GrayAt(*device, 7, 50), 0);
  // With the pattern this pixel would be 128, so 0 shows that the plain colour was used. Column 57
  // is black either way and only confirms that the stencil was still painted.
  EXPECT_EQ(GrayAt(*device, 52, 50), 0);
  EXPECT_EQ(GrayAt(*device, 57, 50), 0);
  // The stencil that exceeds the budget is reported once.
  EXPECT_EQ(reports.Count(), 1);
}

// --- Corpus pages with images against their reference pictures ------------------

using ReferenceCase = testing::CorpusPageCase;

class ImagePageReferenceTest : public testing::CorpusPageTest {};

// The drawing and the comparison are in the shared corpus helper; this suite only chooses the
// pages.
TEST_P(ImagePageReferenceTest, PageMatchesItsReference) {
  testing::ExpectCorpusPageMatches(GetParam());
}

// The text in some of the cases gives the reason why the picture drawn here differs from its
// reference.
INSTANTIATE_TEST_SUITE_P(
    ImagePages, ImagePageReferenceTest,
    ::testing::Values(
        ReferenceCase{"cmykjpeg", 1}, ReferenceCase{"IndexedCS_negative_and_high", 1},
        ReferenceCase{"devicen", 1},
        ReferenceCase{"images_1bit_grayscale", 1,
                      "595.3 pt make 595 px here and 596 there, and the reference's doubling "
                      "of the 1-bit pictures starts a pixel higher",
                      2.61},
        ReferenceCase{"ccitt_EndOfBlock_false", 1,
                      "595.3 pt make 595 px here and 596 there, so the reference is rescaled",
                      2.17},
        ReferenceCase{"colorkeymask", 1},
        ReferenceCase{"xobject-image", 1,
                      "the JPEG holds 1 x 1 pixels for a 200 x 100 image dictionary: the "
                      "missing bytes read as 0xFF (white) here, the reference paints black",
                      100},
        ReferenceCase{"personwithdog", 1}, ReferenceCase{"issue11931", 1},
        // 1-bit stencils painted with a pattern colour.
        ReferenceCase{"issue13372", 1}, ReferenceCase{"issue13561_reduced", 1}),
    testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::raster
