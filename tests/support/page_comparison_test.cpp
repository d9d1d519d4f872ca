// The page comparison the reference-page tests rely on: known shares of
// differing pixels on pictures built here, the size rule, and PNG reading
// checked against the BMP path.
#include "tests/support/page_comparison.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <png.h>

namespace morvenda::testing {
namespace {

GreyPicture Filled(int width, int height, uint8_t level) {
  GreyPicture p;
  p.width = width;
  p.height = height;
  p.levels.assign(static_cast<size_t>(width) * height, level);
  return p;
}

void Paint(GreyPicture* p, const PictureBox& box, uint8_t level) {
  for (int y = box.top; y < box.bottom; ++y) {
    for (int x = box.left; x < box.right; ++x) p->levels[static_cast<size_t>(y) * p->width + x] = level;
  }
}

TEST(PictureDifference, SharesOfDifferingPixels) {
  const GreyPicture white = Filled(100, 100, 255);
  EXPECT_EQ(PictureDifference(white, white), 0);
  // A black 10 x 10 square: after the 3 x 3 blur the inner 10 x 10 pixels
  // and the ring whose blurred level falls by more than 48 (at least two of
  // nine neighbours black) differ: 12 x 12 less the four corners.
  GreyPicture square = white;
  Paint(&square, {40, 40, 50, 50}, 0);
  EXPECT_DOUBLE_EQ(PictureDifference(square, white), 100.0 * (12 * 12 - 4) / 10000);
  // A change of 48 levels or less is no visible difference.
  EXPECT_EQ(PictureDifference(Filled(50, 50, 100), Filled(50, 50, 148)), 0);
  EXPECT_EQ(PictureDifference(Filled(50, 50, 100), Filled(50, 50, 149)), 100);
}

TEST(PictureDifference, SizesMoreThanTwoPixelsApartNeverMatch) {
  EXPECT_EQ(PictureDifference(Filled(100, 100, 255), Filled(103, 100, 255)), -1);
  EXPECT_EQ(PictureDifference(Filled(100, 100, 255), Filled(100, 97, 255)), -1);
  // Two pixels apart: the reference is brought to our size first.
  EXPECT_EQ(PictureDifference(Filled(100, 100, 255), Filled(102, 98, 255)), 0);
}

TEST(ResizePicture, KeepsFlatAreasAndHalvesAStep) {
  const GreyPicture flat = ResizePicture(Filled(7, 5, 77), 9, 4);
  ASSERT_EQ(flat.width, 9);
  ASSERT_EQ(flat.height, 4);
  for (uint8_t v : flat.levels) EXPECT_EQ(v, 77);
  // 0 0 255 255 reduced to two pixels averages each pair.
  GreyPicture step = Filled(4, 1, 0);
  step.levels = {0, 0, 255, 255};
  const GreyPicture half = ResizePicture(step, 2, 1);
  EXPECT_LT(half.levels[0], 64);
  EXPECT_GT(half.levels[1], 191);
}

TEST(ReadPictures, PngAndBmpOfOnePictureAgree) {
  // A 3 x 2 RGB picture written by libpng and as a bottom-up 24-bit BMP.
  const uint8_t rgb[2][3][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                                {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}};
  char name[] = "/tmp/morvenda-compare-XXXXXX.png";
  const int fd = mkstemps(name, 4);
  ASSERT_GE(fd, 0);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = 3;
  image.height = 2;
  image.format = PNG_FORMAT_RGB;
  FILE* file = fdopen(fd, "wb");
  ASSERT_TRUE(png_image_write_to_stdio(&image, file, 0, rgb, 0, nullptr));
  std::fclose(file);
  GreyPicture fromPng;
  ASSERT_TRUE(ReadPngAsGrey(name, &fromPng));
  std::remove(name);

  std::vector<uint8_t> bmp(54 + 2 * 12, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  bmp[10] = 54;
  bmp[14] = 40;
  bmp[18] = 3;
  bmp[22] = 2;
  bmp[26] = 1;
  bmp[28] = 24;
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) {
      uint8_t* pixel = &bmp[54 + (1 - y) * 12 + 3 * x];
      pixel[0] = rgb[y][x][2];
      pixel[1] = rgb[y][x][1];
      pixel[2] = rgb[y][x][0];
    }
  }
  GreyPicture fromBmp;
  ASSERT_TRUE(GreyFromBmp(bmp.data(), bmp.size(), &fromBmp));
  EXPECT_EQ(fromPng.levels, fromBmp.levels);
  // Luma of pure red, green and blue, black, mid grey and white.
  EXPECT_EQ(fromPng.levels, (std::vector<uint8_t>{76, 150, 29, 0, 128, 255}));
}

}  // namespace
}  // namespace morvenda::testing
