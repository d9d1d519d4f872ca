#include "engine/raster/raster_bitmap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/document/memory.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using document::GMemException;

uint32_t Le32(const uint8_t* at) {
  return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
}
uint32_t Le16(const uint8_t* at) { return at[0] | (at[1] << 8); }

// The pixel functions make_raster_fixtures.py wrote into the PIL pictures.
void RgbAt(int x, int y, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>((x * 40 + y * 70) % 256);
  rgb[1] = static_cast<uint8_t>((x * 17 + y * 90 + 30) % 256);
  rgb[2] = static_cast<uint8_t>(((200 - x * 30 - y * 10) % 256 + 256) % 256);
}
uint8_t GrayAt(int x, int y) { return static_cast<uint8_t>((x * 50 + y * 80) % 256); }
bool WhiteAt(int x, int y) { return (x + y) % 3 == 0; }

// Writes the fixture picture through rows and stride, in the mode's memory order.
void Paint(RasterBitmap& bitmap) {
  for (int y = 0; y < bitmap.height; ++y) {
    uint8_t* row = bitmap.rows + static_cast<ptrdiff_t>(y) * bitmap.stride;
    std::memset(row, 0, static_cast<size_t>(std::abs(bitmap.stride)));
    for (int x = 0; x < bitmap.width; ++x) {
      uint8_t rgb[3];
      RgbAt(x, y, rgb);
      switch (bitmap.mode) {
        case BitmapMode::Bilevel:
          if (WhiteAt(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
          break;
        case BitmapMode::Gray8:
          row[x] = GrayAt(x, y);
          break;
        case BitmapMode::Rgb24:
          std::memcpy(row + 3 * x, rgb, 3);
          break;
        case BitmapMode::Bgr24:
          row[3 * x] = rgb[2];
          row[3 * x + 1] = rgb[1];
          row[3 * x + 2] = rgb[0];
          break;
      }
    }
  }
}

TEST(RasterBitmapTest, HeaderFieldsOfEveryMode) {
  struct Case {
    BitmapMode mode;
    int width, height, padding;
    int stride;  // magnitude before export
    int bmpStride;
    int bitsPerPixel;
  };
  const Case cases[] = {
      {BitmapMode::Bgr24, 5, 3, 1, 15, 16, 24}, {BitmapMode::Rgb24, 4, 2, 1, 12, 12, 24},
      {BitmapMode::Bgr24, 5, 2, 4, 16, 16, 24}, {BitmapMode::Gray8, 5, 3, 1, 5, 8, 8},
      {BitmapMode::Gray8, 7, 2, 2, 8, 8, 8},    {BitmapMode::Bilevel, 9, 3, 1, 2, 4, 1},
      {BitmapMode::Bilevel, 33, 2, 1, 5, 8, 1}, {BitmapMode::Bilevel, 64, 1, 1, 8, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " width " << c.width
                                      << " padding " << c.padding);
    RasterBitmap bitmap(c.width, c.height, c.padding, c.mode, false, false);
    EXPECT_EQ(bitmap.stride, -c.stride);
    const int imageSize = c.height * c.bmpStride;
    EXPECT_EQ(bitmap.GetDibBlockSize(), 54 + imageSize);
    const uint8_t* h = bitmap.block;
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    EXPECT_EQ(Le32(h + 2), static_cast<uint32_t>(54 + imageSize));
    EXPECT_EQ(Le16(h + 6), 0u);
    EXPECT_EQ(Le16(h + 8), 0u);
    EXPECT_EQ(Le32(h + 10), 54u);
    EXPECT_EQ(Le32(h + 14), 40u);
    EXPECT_EQ(Le32(h + 18), static_cast<uint32_t>(c.width));
    EXPECT_EQ(Le32(h + 22), static_cast<uint32_t>(c.height));
    EXPECT_EQ(Le16(h + 26), 1u);
    EXPECT_EQ(Le16(h + 28), static_cast<uint32_t>(c.bitsPerPixel));
    EXPECT_EQ(Le32(h + 30), 0u);
    EXPECT_EQ(Le32(h + 34), static_cast<uint32_t>(imageSize));
    for (int offset = 38; offset < 54; offset += 4) EXPECT_EQ(Le32(h + offset), 0u) << offset;
    // The headers stay as they were after the export.
    EXPECT_EQ(bitmap.GetDibBlock(), bitmap.block);
    EXPECT_EQ(Le32(bitmap.block + 34), static_cast<uint32_t>(imageSize));
  }
}

// The exported block must hold the same pixel data, bottom row first at the
// 4-byte stride, as a BMP that PIL wrote of the same picture.
TEST(RasterBitmapTest, ExportMatchesPilPicture) {
  struct Case {
    BitmapMode mode;
    int width;
    const char* fixture;
  };
  const Case cases[] = {{BitmapMode::Bgr24, 5, "raster/bmp_rgb_5x3.bmp"},
                        {BitmapMode::Gray8, 5, "raster/bmp_gray_5x3.bmp"},
                        {BitmapMode::Bilevel, 9, "raster/bmp_bilevel_9x3.bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string pil = testing::ReadWholeFile(testing::FixturePath(c.fixture));
    ASSERT_GT(pil.size(), 54u);
    const auto* pilBytes = reinterpret_cast<const uint8_t*>(pil.data());
    const uint32_t pilOffset = Le32(pilBytes + 10);
    const uint32_t pilImageSize = Le32(pilBytes + 34);
    ASSERT_EQ(pil.size(), pilOffset + pilImageSize);

    RasterBitmap bitmap(c.width, 3, 1, c.mode, false, false);
    Paint(bitmap);
    const int size = bitmap.GetDibBlockSize();
    const uint8_t* block = bitmap.GetDibBlock();
    ASSERT_EQ(static_cast<uint32_t>(size), 54 + pilImageSize);
    EXPECT_EQ(std::memcmp(block + 54, pilBytes + pilOffset, pilImageSize), 0);
    // Same header fields as PIL's, apart from its resolution and colour table.
    EXPECT_EQ(std::memcmp(block + 14, pilBytes + 14, 20), 0);
    EXPECT_EQ(Le32(block + 34), pilImageSize);
  }
}

TEST(RasterBitmapTest, RowOrderInTheBlock) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown);
    RasterBitmap bitmap(5, 3, 1, BitmapMode::Gray8, false, topDown);
    Paint(bitmap);
    const uint8_t* first = bitmap.block + 54;
    const int rowAtStart = topDown ? 0 : 2;
    for (int x = 0; x < 5; ++x) EXPECT_EQ(first[x], GrayAt(x, rowAtStart));
    EXPECT_EQ(bitmap.stride, topDown ? 5 : -5);
    // After the export the rows sit at stride 8, in the same memory order.
    const uint8_t* block = bitmap.GetDibBlock();
    for (int i = 0; i < 3; ++i) {
      const int y = topDown ? i : 2 - i;
      for (int x = 0; x < 5; ++x) EXPECT_EQ(block[54 + 8 * i + x], GrayAt(x, y));
      for (int x = 5; x < 8; ++x) EXPECT_EQ(block[54 + 8 * i + x], 0) << "padding";
    }
  }
}

TEST(RasterBitmapTest, ExportMovesRowsOnlyOnce) {
  // 4 px of Bgr24 are 12 bytes: already the BMP stride, nothing moves.
  RasterBitmap aligned(4, 3, 1, BitmapMode::Bgr24, false, false);
  Paint(aligned);
  const std::vector<uint8_t> before(aligned.block + 54, aligned.block + 54 + 36);
  EXPECT_EQ(aligned.GetDibBlock(), aligned.block);
  EXPECT_EQ(std::vector<uint8_t>(aligned.block + 54, aligned.block + 54 + 36), before);
  EXPECT_TRUE(aligned.IsExported());

  RasterBitmap spread(5, 3, 1, BitmapMode::Bgr24, false, false);
  Paint(spread);
  uint8_t* first = spread.GetDibBlock();
  const std::vector<uint8_t> exported(first + 54, first + 54 + 48);
  EXPECT_EQ(spread.GetDibBlock(), first);
  EXPECT_EQ(std::vector<uint8_t>(first + 54, first + 54 + 48), exported);
  EXPECT_EQ(spread.stride, -15) << "the drawing stride is kept";
}

TEST(RasterBitmapTest, ReadPixel) {
  RasterBitmap bilevel(9, 2, 1, BitmapMode::Bilevel, false, true);
  std::memset(bilevel.block + 54, 0, 4);
  bilevel.rows[1] = 0x80;  // bit 7 of the second byte: pixel (8, 0)
  uint8_t out[3] = {7, 7, 7};
  bilevel.ReadPixel(8, 0, out);
  EXPECT_EQ(out[0], 255);
  bilevel.ReadPixel(7, 0, out);
  EXPECT_EQ(out[0], 0);

  for (BitmapMode mode : {BitmapMode::Rgb24, BitmapMode::Bgr24, BitmapMode::Gray8}) {
    SCOPED_TRACE(static_cast<int>(mode));
    RasterBitmap bitmap(5, 3, 1, mode, false, false);
    Paint(bitmap);
    uint8_t rgb[3];
    RgbAt(3, 1, rgb);
    uint8_t pixel[3] = {0, 0, 0};
    bitmap.ReadPixel(3, 1, pixel);
    if (mode == BitmapMode::Gray8) {
      EXPECT_EQ(pixel[0], GrayAt(3, 1));
    } else {
      EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 3), std::vector<uint8_t>(rgb, rgb + 3));
    }
    const int outside[][2] = {{5, 0}, {0, -1}, {-1, 0}, {0, 3}, {INT_MIN, INT_MAX}};
    for (const auto& at : outside) {
      uint8_t untouched[3] = {1, 2, 3};
      bitmap.ReadPixel(at[0], at[1], untouched);
      EXPECT_EQ(untouched[0], 1);
      EXPECT_EQ(untouched[1], 2);
      EXPECT_EQ(untouched[2], 3);
    }
  }
}

TEST(RasterBitmapTest, WidthZeroHasNoRows) {
  // Tall enough that spreading rows of "-1" bytes to 4 would run past the
  // spare bytes; the export must move nothing.
  RasterBitmap bitmap(0, 40000, 1, BitmapMode::Bgr24, true, false);
  EXPECT_EQ(bitmap.stride, -1);
  EXPECT_EQ(bitmap.rows, bitmap.block + 54);
  EXPECT_EQ(bitmap.GetDibBlockSize(), 54);
  EXPECT_EQ(Le32(bitmap.block + 2), 54u);
  EXPECT_EQ(bitmap.GetDibBlock(), bitmap.block);
  uint8_t out[3] = {9, 9, 9};
  bitmap.ReadPixel(0, 0, out);
  EXPECT_EQ(out[0], 9);
}

// Records what the helpers ask of the heap; refuses requests above 1 MiB.
std::vector<size_t> heapRequests;
int failAfter = -1;  // fail the n-th request (0-based), -1 never
void* RecordingHeap(void* block, size_t bytes) {
  if (bytes == 0) {
    std::free(block);
    return nullptr;
  }
  heapRequests.push_back(bytes);
  if (bytes > (1u << 20)) return nullptr;
  if (failAfter >= 0 && static_cast<int>(heapRequests.size()) > failAfter) return nullptr;
  return block ? std::realloc(block, bytes) : std::malloc(bytes);
}

class RasterBitmapSizeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapRequests.clear();
    failAfter = -1;
    previous_ = document::SetHeapFunctionForTesting(RecordingHeap);
  }
  void TearDown() override { document::SetHeapFunctionForTesting(previous_); }

 private:
  document::HeapFunction previous_ = nullptr;
};

TEST_F(RasterBitmapSizeTest, OversizedBitmapsThrowBeforeAllocating) {
  struct Case {
    int width, height;
    BitmapMode mode;
  };
  const Case cases[] = {
      {39700, 56200, BitmapMode::Bgr24},     // A0 at 600 dpi and 200 %: 6.7 GB
      {800000000, 1, BitmapMode::Bgr24},     // 3 x width passes 31 bits
      {INT_MAX, 2, BitmapMode::Gray8},       // rounding the stride up passes 31 bits
      {65536, 262144, BitmapMode::Bilevel},  // 2 GiB of bits
      {2147381193, 1, BitmapMode::Gray8},    // one byte more than fits the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    heapRequests.clear();
    EXPECT_THROW(RasterBitmap(c.width, c.height, 1, c.mode, false, false), GMemException);
    EXPECT_TRUE(heapRequests.empty());
  }
}

TEST_F(RasterBitmapSizeTest, LargestBlockIsRequestedWhole) {
  // 54 + 2147381192 + 102400 = INT32_MAX - 1: asked of the heap in one piece
  // (which the recording heap refuses).
  EXPECT_THROW(RasterBitmap(2147381192, 1, 1, BitmapMode::Gray8, false, false), GMemException);
  ASSERT_EQ(heapRequests.size(), 1u);
  EXPECT_EQ(heapRequests[0], 2147483646u);
  // Bilevel INT_MAX wide: (INT_MAX + 7) / 8 row bytes, formed without overflow.
  heapRequests.clear();
  EXPECT_THROW(RasterBitmap(INT_MAX, 1, 1, BitmapMode::Bilevel, false, false), GMemException);
  ASSERT_EQ(heapRequests.size(), 1u);
  EXPECT_EQ(heapRequests[0], 54u + 268435456u + 102400u);
}

TEST_F(RasterBitmapSizeTest, FailedAlphaPlaneFreesTheBlock) {
  failAfter = 1;  // the block succeeds, the alpha plane fails
  EXPECT_THROW(RasterBitmap(10, 10, 1, BitmapMode::Gray8, true, false), GMemException);
  ASSERT_EQ(heapRequests.size(), 2u);
  EXPECT_EQ(heapRequests[1], 100u);
  // LeakSanitizer reports the block if the constructor dropped it.
}

TEST(RasterBitmapTest, AlphaPlane) {
  RasterBitmap with(7, 3, 1, BitmapMode::Rgb24, true, false);
  ASSERT_NE(with.alpha, nullptr);
  std::memset(with.alpha, 0xAB, 21);  // the whole plane is addressable
  RasterBitmap without(7, 3, 1, BitmapMode::Rgb24, false, false);
  EXPECT_EQ(without.alpha, nullptr);
}

TEST(RasterBitmapDeathTest, PaddingAndHeightMustBePositive) {
  EXPECT_DEBUG_DEATH(RasterBitmap(4, 4, 0, BitmapMode::Gray8, false, false), "rowPadding");
  EXPECT_DEBUG_DEATH(RasterBitmap(4, 0, 1, BitmapMode::Gray8, false, false), "height");
}

}  // namespace
}  // namespace morvenda::raster
