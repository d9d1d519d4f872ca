/*
 * Exercises RasterImage on two kinds of picture: a generated page whose colour at any x, y can be
 * recomputed with Expected, and short pixel lists written out by hand. The page travels as file
 * bytes into DibImage and from there into RasterImage, so a wrong row or colour order shows up as
 * a mismatch. Refused calls are checked by their false result.
 */
#include "imaging/raster_image.h"

#include <gtest/gtest.h>

#include <vector>

#include "imaging/dib_image.h"
#include "tests/support/page_images.h"

namespace morvenda::imaging {
namespace {

using testing::MakePageImage;
using testing::PatternColor;

// CreateFromDib wants data that begins at the info header, so the 14-byte BMP file header is
// skipped. ASSERT macros cannot be used here because the function returns a value.
RasterImage FromPage(int width, int height) {
  std::vector<uint8_t> page = MakePageImage(width, height);
  DibImage dib;
  EXPECT_TRUE(dib.CreateFromDib(page.data() + 14, page.size() - 14));
  RasterImage image;
  EXPECT_TRUE(image.CreateFromDib(dib));
  return image;
}

RgbColor Expected(int x, int y) {
  const auto c = PatternColor(x, y);
  return RgbColor{c[0], c[1], c[2]};
}

TEST(RasterImageTest, TakesThePageTopDownWithItsResolution) {
  std::vector<uint8_t> page = MakePageImage(5, 3);
  // 300 dpi in the header.
  for (int at : {38, 42}) {
    // Offsets 38 and 42 of a BMP file hold the horizontal and vertical pixels per metre, low byte
    // first. 11811 is 0x2E23, so 0x23 and then 0x2E are stored, and 11811 * 0.0254 rounds to 300.
    page[at] = 11811 & 0xFF;
    page[at + 1] = 11811 >> 8;
  }
  DibImage dib;
  ASSERT_TRUE(dib.CreateFromDib(page.data() + 14, page.size() - 14));
  RasterImage image;
  ASSERT_TRUE(image.CreateFromDib(dib));
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.BitsPerPixel(), 24);
  EXPECT_EQ(image.XDpi(), 300);
  EXPECT_EQ(image.YDpi(), 300);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(image.ColorAt(x, y), Expected(x, y));
  }
  EXPECT_FALSE(image.CreateFromDib(DibImage()));
}

TEST(RasterImageTest, GrayScaleUsesTheKitWeights) {
  // Weights of 77, 150 and 29 over 256, rounded down, reproduce every row: 100 * 77 + 150 * 150 +
  // 200 * 29 is 36000, and 36000 / 256 gives 140.
  const struct {
    RgbColor in;
    uint8_t gray;
  } cases[] = {{{255, 255, 255}, 255}, {{0, 0, 0}, 0},    {{255, 0, 0}, 76},
               {{0, 255, 0}, 149},     {{0, 0, 255}, 28}, {{100, 150, 200}, 140}};
  for (const auto& c : cases) {
    RasterImage image;
    ASSERT_TRUE(image.CreateFromPixels(1, 1, 24, {c.in[0], c.in[1], c.in[2]}));
    image.GrayScale();
    EXPECT_TRUE(image.IsGrayRamp());
    EXPECT_EQ(image.Pixels()[0], c.gray);
  }
}

TEST(RasterImageTest, DecreaseBppTakesTheNearestColour) {
  RasterImage image;
  ASSERT_TRUE(
      image.CreateFromPixels(4, 1, 24, {10, 10, 10, 200, 30, 30, 240, 240, 240, 90, 90, 160}));
  const RgbColor palette[] = {{0, 0, 0}, {255, 0, 0}, {255, 255, 255}, {0, 0, 255}};
  // The last pixel is the closest call: the squared distance from (90, 90, 160) is 25225 to blue
  // and 41800 to black, so index 3 wins.
  ASSERT_TRUE(image.DecreaseBpp(4, palette, 4));
  EXPECT_EQ(image.BitsPerPixel(), 4);
  // Four colours went in, yet the palette has all 2^4 entries; the pixels still take one byte
  // each.
  EXPECT_EQ(image.Palette().size(), 16u);
  EXPECT_EQ(image.Pixels(), (std::vector<uint8_t>{0, 1, 2, 3}));
  // The standard one-bit palette: index 0 black, 1 white.
  RasterImage gray;
  ASSERT_TRUE(gray.CreateFromPixels(2, 1, 24, {100, 100, 100, 160, 160, 160}));
  ASSERT_TRUE(gray.DecreaseBpp(1, nullptr, 2));
  EXPECT_EQ(gray.Pixels(), (std::vector<uint8_t>{0, 1}));
  EXPECT_EQ(gray.Palette()[0], (RgbColor{0, 0, 0}));
  EXPECT_FALSE(gray.DecreaseBpp(2, nullptr, 4));
  EXPECT_FALSE(gray.DecreaseBpp(4, palette, 17));
}

TEST(RasterImageTest, QuarterTurnsMatchTheFreeRotation) {
  const RasterImage page = FromPage(7, 4);
  RasterImage right = page;
  right.RotateRight();
  ASSERT_EQ(right.Width(), 4);
  ASSERT_EQ(right.Height(), 7);
  // Clockwise: the bottom-left corner goes to the top left.
  EXPECT_EQ(right.ColorAt(0, 0), Expected(0, 3));
  EXPECT_EQ(right.ColorAt(3, 0), Expected(0, 0));
  RasterImage left = page;
  left.RotateLeft();
  EXPECT_EQ(left.ColorAt(0, 0), Expected(6, 0));
  for (double degrees : {90.0, 180.0, 270.0}) {
    RasterImage quarter = page;
    RasterImage free = page;
    // 270 / 90 makes three right turns, so Rotate has to count positive angles clockwise as well.
    for (int i = 0; i < degrees / 90; ++i) quarter.RotateRight();
    ASSERT_TRUE(free.Rotate(degrees));
    EXPECT_EQ(free.Width(), quarter.Width());
    EXPECT_EQ(free.Pixels(), quarter.Pixels()) << degrees;
  }
  RasterImage turned = page;
  turned.RotateRight();
  turned.RotateLeft();
  EXPECT_EQ(turned.Pixels(), page.Pixels());
}

TEST(RasterImageTest, FreeRotationGrowsTheCanvasWithWhiteCorners) {
  RasterImage image;
  ASSERT_TRUE(image.CreateFromPixels(100, 100, 24, std::vector<uint8_t>(30000, 0)));
  ASSERT_TRUE(image.Rotate(45));
  EXPECT_EQ(image.Width(), 142);  // ceil(100 * sqrt 2)
  EXPECT_EQ(image.Height(), 142);
  EXPECT_EQ(image.ColorAt(0, 0), (RgbColor{255, 255, 255}));
  EXPECT_EQ(image.ColorAt(71, 71), (RgbColor{0, 0, 0}));
  // A palette picture's corners take its colour nearest to white.
  RasterImage mapped;
  ASSERT_TRUE(mapped.CreateFromPixels(10, 10, 8, std::vector<uint8_t>(100, 0),
                                      {{0, 0, 0}, {250, 250, 240}, {255, 0, 0}}));
  ASSERT_TRUE(mapped.Rotate(30));
  // All source pixels are index 0, so a 1 here can only be corner fill.
  EXPECT_EQ(mapped.Pixels()[0], 1);
  EXPECT_FALSE(mapped.Rotate(std::numeric_limits<double>::infinity()));
}

TEST(RasterImageTest, ResampleTakesTheTruncatedNearestPixel) {
  const RasterImage page = FromPage(6, 4);
  RasterImage scaled = page;
  ASSERT_TRUE(scaled.Resample(4, 3));
  for (int y = 0; y < 3; ++y) {
    // Going from 6 columns to 4, x * 6 / 4 picks 0, 1, 3 and 4; columns 2 and 5 are dropped.
    for (int x = 0; x < 4; ++x) EXPECT_EQ(scaled.ColorAt(x, y), Expected(x * 6 / 4, y * 4 / 3));
  }
  RasterImage same = page;
  ASSERT_TRUE(same.Resample(6, 4));
  EXPECT_EQ(same.Pixels(), page.Pixels());
  EXPECT_FALSE(same.Resample(0, 4));
  // Sizes whose product passes the limit are refused, not wrapped.
  EXPECT_FALSE(same.Resample(0x40000000, 0x40000000));
  EXPECT_EQ(same.Width(), 6);
}

TEST(RasterImageTest, PixelBytesStayWithinTheLimit) {
  EXPECT_EQ(PixelBytesFor(10, 10, 3), 300);
  // The product is 2^32, which would wrap to 0 in 32 bits and pass as a tiny picture.
  EXPECT_EQ(PixelBytesFor(65536, 65536, 1), -1);
  EXPECT_EQ(PixelBytesFor(-1, 5, 1), -1);
  EXPECT_EQ(PixelBytesFor(int64_t{1} << 40, 1, 1), -1);
}

}  // namespace
}  // namespace morvenda::imaging
