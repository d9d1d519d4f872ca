/*
 * Exercises DibImage on generated 24-bit pages: reading from memory and from a file, turning by
 * quarter and free angles, storing the resolution, and refusing damaged input. MakePageImage
 * yields a whole BMP file, so the tests that read from memory skip its file header before calling
 * CreateFromDib, while the file tests write it to disk for LoadBmpFile. Pixels are compared with
 * PatternColor, which gives the expected colour for a position in the unturned page. The damage
 * tests change one thing at a time in an otherwise good page, so that a refusal can be traced to
 * that change.
 */
#include "imaging/dib_image.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/page_images.h"

namespace morvenda::imaging {
namespace {

using testing::MakePageImage;
using testing::PatternColor;
using testing::Rgb;

// Bytes to skip from the start of a BMP file to its information header, where the data for
// CreateFromDib begins.
constexpr size_t kFileHeader = DibImage::kFileHeaderSize;

// The odd start value 1, 2, 3 keeps a read that stores nothing from passing as black or white.
Rgb PixelOf(const DibImage& image, int x, int y) {
  Rgb rgb{1, 2, 3};
  image.ReadPixel(x, y, rgb.data());
  return rgb;
}

// Little-endian, as BMP fields are: 1000 is stored as E8 03 00 00. The caller must leave four
// bytes from at onwards.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(DibImageTest, CreateFromDibReadsThePage) {
  // 5 pixels of 3 bytes need a padded stride of 16.
  std::vector<uint8_t> page = MakePageImage(5, 3);
  DibImage image;
  ASSERT_TRUE(image.CreateFromDib(page.data() + kFileHeader, page.size() - kFileHeader));
  EXPECT_EQ(image.Width(), 5);
  EXPECT_EQ(image.Height(), 3);
  EXPECT_EQ(image.RowStride(), 16u);
  EXPECT_EQ(image.View().bitsSize, 48u);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(PixelOf(image, x, y), PatternColor(x, y)) << x << "," << y;
  }
}

struct QuarterTurn {
  double degrees;
  // The source pixel that lands on (x, y) of the turned w x h picture.
  std::function<std::pair<int, int>(int x, int y, int w, int h)> source;
};

TEST(DibImageTest, QuarterTurnsMoveWholePixelsClockwise) {
  const int w = 5;
  const int h = 3;
  // Negative angles stand beside the positive ones they equal, -270 with 90 and -90 with 270, and
  // 360 must give the page back unchanged.
  const QuarterTurn cases[] = {
      {90,
       [](int x, int y, int, int h) {
         return std::pair{y, h - 1 - x};
       }},
      {-270,
       [](int x, int y, int, int h) {
         return std::pair{y, h - 1 - x};
       }},
      {180,
       [](int x, int y, int w, int h) {
         return std::pair{w - 1 - x, h - 1 - y};
       }},
      {270,
       [](int x, int y, int w, int) {
         return std::pair{w - 1 - y, x};
       }},
      {-90,
       [](int x, int y, int w, int) {
         return std::pair{w - 1 - y, x};
       }},
      {360,
       [](int x, int y, int, int) {
         return std::pair{x, y};
       }},
  };
  for (const QuarterTurn& turn : cases) {
    SCOPED_TRACE(turn.degrees);
    std::vector<uint8_t> page = MakePageImage(w, h);
    DibImage image;
    ASSERT_TRUE(image.CreateFromDib(page.data() + kFileHeader, page.size() - kFileHeader));
    ASSERT_TRUE(image.RotateFree(turn.degrees));
    // The remainder keeps the sign of the angle, so -270 gives -90; comparing with zero works for
    // both directions. 180 and 360 give 0 and keep the sides as they were.
    const bool sideways = static_cast<int>(turn.degrees) % 180 != 0;
    ASSERT_EQ(image.Width(), sideways ? h : w);
    ASSERT_EQ(image.Height(), sideways ? w : h);
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) {
        auto [sx, sy] = turn.source(x, y, w, h);
        ASSERT_EQ(PixelOf(image, x, y), PatternColor(sx, sy)) << x << "," << y;
      }
    }
  }
}

TEST(DibImageTest, FreeTurnGrowsTheCanvasAndWhitensTheCorners) {
  const Rgb red{255, 0, 0};
  // One flat colour makes the result independent of how pixels are sampled: what is not red must
  // come from the added canvas.
  std::vector<uint8_t> page = MakePageImage(10, 10, [&](int, int) { return red; });
  DibImage image;
  ASSERT_TRUE(image.CreateFromDib(page.data() + kFileHeader, page.size() - kFileHeader));
  ASSERT_TRUE(image.RotateFree(45));
  // The diagonal of 10 px is 14.14 px.
  EXPECT_EQ(image.Width(), 15);
  EXPECT_EQ(image.Height(), 15);
  const Rgb white{255, 255, 255};
  EXPECT_EQ(PixelOf(image, 0, 0), white);
  EXPECT_EQ(PixelOf(image, 14, 14), white);
  // The centre of the page stays at the centre of the larger canvas.
  EXPECT_EQ(PixelOf(image, 7, 7), red);
  EXPECT_EQ(PixelOf(image, 7, 0), red);  // a corner of the square now points up
  // A row of 15 pixels takes 45 bytes and is padded to 48, so the buffer must have been sized for
  // the new width.
  EXPECT_EQ(image.View().bitsSize, 48u * 15);
}

TEST(DibImageTest, RefusesAnglesThatAreNotNumbers) {
  std::vector<uint8_t> page = MakePageImage(2, 2);
  DibImage image;
  ASSERT_TRUE(image.CreateFromDib(page.data() + kFileHeader, page.size() - kFileHeader));
  // The refusal must come before anything is changed, which is why the width is checked again
  // afterwards.
  EXPECT_FALSE(image.RotateFree(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(image.RotateFree(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(image.Width(), 2);
}

// One field of the information header and the bad value to put there. The offset counts from the
// start of that header, not from the start of the file.
struct DamagedHeader {
  const char* label;
  size_t fieldAt;  // in the information header
  uint32_t value;
};

// GoogleTest finds this function by argument lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const DamagedHeader& c, std::ostream* os) { *os << c.label; }

class DibImageDamagedTest : public ::testing::TestWithParam<DamagedHeader> {};

TEST_P(DibImageDamagedTest, IsRefusedWithoutReadingPastTheBuffer) {
  std::vector<uint8_t> page = MakePageImage(4, 4);
  std::vector<uint8_t> dib(page.begin() + kFileHeader, page.end());
  const DamagedHeader& c = GetParam();
  // The plane count at 12 and the bit depth at 14 are two bytes wide. Writing four bytes at 12
  // would also zero the depth, and the case would then be refused for the wrong reason.
  if (c.fieldAt == 12 || c.fieldAt == 14) {
    dib[c.fieldAt] = static_cast<uint8_t>(c.value);
    dib[c.fieldAt + 1] = static_cast<uint8_t>(c.value >> 8);
  } else {
    PutU32(dib, c.fieldAt, c.value);
  }
  DibImage image;
  EXPECT_FALSE(image.CreateFromDib(dib.data(), dib.size()));
  EXPECT_FALSE(image.IsValid());
}

// The values sit near limits on purpose. Four pixels make a 12-byte row, so a height of 5 asks for
// 60 bytes where the page has 48. A width of 0x7FFFFFFF needs about 6 GiB for a row, and
// 0xFFFFFFFF palette entries of four bytes overflow a 32-bit product. The name generator puts the
// label into the test name, so labels may hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, DibImageDamagedTest,
                         ::testing::Values(DamagedHeader{"short_header_size", 0, 12},
                                           DamagedHeader{"header_larger_than_buffer", 0, 4000},
                                           DamagedHeader{"zero_width", 4, 0},
                                           DamagedHeader{"negative_width", 4, 0xFFFFFFFF},
                                           DamagedHeader{"zero_height", 8, 0},
                                           DamagedHeader{"top_down", 8, static_cast<uint32_t>(-4)},
                                           DamagedHeader{"rows_past_the_end", 8, 5},
                                           DamagedHeader{"above_2_gib", 4, 0x7FFFFFFF},
                                           DamagedHeader{"two_planes", 12, 2},
                                           DamagedHeader{"eight_bits", 14, 8},
                                           DamagedHeader{"compressed", 16, 1},
                                           DamagedHeader{"colour_table_past_the_end", 32, 200},
                                           DamagedHeader{"huge_colour_table", 32, 0xFFFFFFFF}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(DibImageTest, RefusesABufferShorterThanAHeader) {
  std::vector<uint8_t> page = MakePageImage(1, 1);
  DibImage image;
  // The information header takes 40 bytes, so 39 is the largest size that must fail on length
  // alone.
  EXPECT_FALSE(image.CreateFromDib(page.data() + kFileHeader, 39));
  EXPECT_FALSE(image.CreateFromDib(nullptr, 100));
}

class DibImageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/morvenda-dib-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }
  // Uses the same name each time and truncates it, so a later call within a test replaces the
  // earlier file.
  std::string Write(const std::vector<uint8_t>& bytes) {
    std::string path = folder_ + "/page.bmp";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }
  std::string folder_;
};

TEST_F(DibImageFileTest, LoadsAPageWrittenToDisk) {
  std::vector<uint8_t> page = MakePageImage(7, 2);
  DibImage image;
  ASSERT_TRUE(image.LoadBmpFile(Write(page)));
  ASSERT_EQ(image.Width(), 7);
  ASSERT_EQ(image.Height(), 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(PixelOf(image, x, y), PatternColor(x, y));
  }
  // Owned rows: the file may go away.
  std::filesystem::remove(folder_ + "/page.bmp");
  EXPECT_EQ(PixelOf(image, 6, 1), PatternColor(6, 1));
}

TEST_F(DibImageFileTest, RefusesDamagedFiles) {
  std::vector<uint8_t> page = MakePageImage(7, 2);
  struct Case {
    const char* label;
    std::function<void(std::vector<uint8_t>&)> damage;
  } cases[] = {
      {"truncated_rows", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
      {"not_bm", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"rows_offset_past_end", [](std::vector<uint8_t>& b) { PutU32(b, 10, 1000); }},
      {"rows_offset_inside_header", [](std::vector<uint8_t>& b) { PutU32(b, 10, 20); }},
      {"height_beyond_file", [](std::vector<uint8_t>& b) { PutU32(b, 22, 100000); }},
      {"only_headers", [](std::vector<uint8_t>& b) { b.resize(30); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case damages a fresh copy, so that faults do not add up from one case to the next.
    std::vector<uint8_t> bytes = page;
    c.damage(bytes);
    DibImage image;
    EXPECT_FALSE(image.LoadBmpFile(Write(bytes)));
  }
  DibImage image;
  EXPECT_FALSE(image.LoadBmpFile(folder_ + "/missing.bmp"));
}

TEST(DibImageTest, ResolutionIsStoredAsPixelsPerMetre) {
  const std::pair<int, int32_t> cases[] = {
      {72, 2835}, {100, 3937}, {120, 4724}, {300, 11811}, {600, 23622}};
  // The value is dpi / 0.0254 rounded to the nearest integer: 72 gives 2834.6 and so 2835, 120
  // gives 4724.4 and so 4724.
  for (auto [dpi, ppm] : cases) EXPECT_EQ(PixelsPerMetre(dpi), ppm) << dpi;
  std::vector<uint8_t> page = MakePageImage(2, 2);
  DibImage image;
  ASSERT_TRUE(image.CreateFromDib(page.data() + kFileHeader, page.size() - kFileHeader));
  image.SetXResolution(300);
  image.SetYResolution(600);
  EXPECT_EQ(image.XPixelsPerMetre(), 11811);
  EXPECT_EQ(image.YPixelsPerMetre(), 23622);
  // The header handed to drawing carries it; the page itself is untouched.
  uint32_t stored = 0;
  // Offset 24 of the information header holds the horizontal pixels per metre.
  std::memcpy(&stored, image.View().header + 24, 4);
  EXPECT_EQ(stored, 11811u);
  // Two bytes are enough for the comparison because 11811 fits in 16 bits.
  EXPECT_NE(page[kFileHeader + 24] | (page[kFileHeader + 25] << 8), 11811 & 0xFFFF);
}

}  // namespace
}  // namespace morvenda::imaging
