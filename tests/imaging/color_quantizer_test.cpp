/*
 * Checks that a small set of colours survives quantizing unchanged, that a large set folds to the
 * limit, and that the bit count decides which colours merge. Stripes turns a colour list into a
 * 24-bit picture, Process takes it in, and the result is read back through Colors, ColorCount or
 * GetPalette. The order of the palette is left open, so the comparisons sort or use sets.
 */
#include "imaging/color_quantizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace morvenda::imaging {
namespace {

RasterImage Stripes(const std::vector<RgbColor>& colors, int repeat) {
  std::vector<uint8_t> pixels;
  for (int r = 0; r < repeat; ++r) {
    for (const RgbColor& c : colors) pixels.insert(pixels.end(), c.begin(), c.end());
  }
  RasterImage image;
  EXPECT_TRUE(image.CreateFromPixels(static_cast<int>(colors.size()), repeat, 24, pixels));
  return image;
}

TEST(ColorQuantizerTest, FewColoursAreKeptExactly) {
  const std::vector<RgbColor> colors = {{0, 0, 0},      {255, 255, 255}, {200, 30, 40},
                                        {10, 120, 250}, {90, 90, 90},    {250, 220, 0}};
  ColorQuantizer quantizer(16, 8);
  quantizer.Process(Stripes(colors, 5));
  std::vector<RgbColor> found = quantizer.Colors();
  std::sort(found.begin(), found.end());
  std::vector<RgbColor> expected = colors;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  // Four bytes per entry, blue first; the rest of the buffer is black.
  uint8_t buffer[64];
  // A non-zero fill proves that GetPalette itself clears the ten unused entries, bytes 24 to 63.
  std::fill(std::begin(buffer), std::end(buffer), 0xAA);
  quantizer.GetPalette(buffer);
  std::set<RgbColor> fromBuffer;
  for (int i = 0; i < 6; ++i) {
    fromBuffer.insert(RgbColor{buffer[4 * i + 2], buffer[4 * i + 1], buffer[4 * i]});
    EXPECT_EQ(buffer[4 * i + 3], 0);
  }
  EXPECT_EQ(fromBuffer, std::set<RgbColor>(colors.begin(), colors.end()));
  EXPECT_TRUE(std::all_of(buffer + 24, buffer + 64, [](uint8_t b) { return b == 0; }));
}

TEST(ColorQuantizerTest, ManyColoursFoldToTheLimit) {
  std::vector<RgbColor> colors;
  for (int i = 0; i < 4096; ++i) {
    // The 4096 colours are distinct: blue stays the same for 16 values of i, and within those the
    // red steps of 7 do not repeat modulo 256.
    colors.push_back(RgbColor{static_cast<uint8_t>(i * 7), static_cast<uint8_t>(i * 13 >> 2),
                              static_cast<uint8_t>(i >> 4)});
  }
  for (const auto& [limit, bits] : {std::pair{16, 8}, std::pair{256, 7}}) {
    ColorQuantizer quantizer(limit, bits);
    quantizer.Process(Stripes(colors, 2));
    EXPECT_LE(quantizer.ColorCount(), limit);
    // The lower bound catches a quantizer that folds far more than it must, such as down to one
    // colour.
    EXPECT_GT(quantizer.ColorCount(), limit / 2);
  }
}

TEST(ColorQuantizerTest, SevenColourBitsMergeOnlyTheLowestBit) {
  // 200 colours that differ above the lowest bit stay apart at 7 bits.
  std::vector<RgbColor> colors;
  for (int i = 0; i < 200; ++i) {
    colors.push_back(RgbColor{static_cast<uint8_t>((i % 8) * 32),
                              static_cast<uint8_t>((i / 8) * 10),
                              static_cast<uint8_t>(i & 1 ? 254 : 0)});
  }
  ColorQuantizer quantizer(256, 7);
  quantizer.Process(Stripes(colors, 1));
  EXPECT_EQ(quantizer.ColorCount(), 200);
  // Two colours one step apart in the lowest bit fold into their mean.
  ColorQuantizer merged(256, 7);
  // At 7 bits 10 and 11 share the value 5; their mean of 10.5 is expected to round up to 11.
  merged.Process(Stripes({{10, 10, 10}, {11, 11, 11}}, 1));
  ASSERT_EQ(merged.ColorCount(), 1);
  EXPECT_EQ(merged.Colors()[0], (RgbColor{11, 11, 11}));
}

}  // namespace
}  // namespace morvenda::imaging
