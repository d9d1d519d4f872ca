/*
 * Checks how PageImageWriter turns a BMP page image into stored settings, spill files, and EMF or
 * WMF files. Most tests build an image with MakePageImage, hand its raw pointer to Setup, adjust
 * the writer and call Save, then read the file back and compare its records field by field. Setup
 * has to run before the resolution setters, because those do nothing while the writer has no page.
 * The writer works on the caller's memory, so the image must outlive its use and its header
 * changes during a test. PageImageWriterTest supplies the scratch folder that output goes into.
 */
#include "converter/page_image_writer.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/dib_image.h"
#include "platform/file_system.h"
#include "tests/support/metafile_records.h"
#include "tests/support/page_images.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_paths.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;
using testing::Le16;
using testing::Le32;
using testing::LeS16;
using testing::LeS32;
using testing::MakePageImage;
using testing::MetafileRecord;
using testing::PatternColor;
using testing::Rgb;
using testing::ScopedEnv;

// A BMP file header of 14 bytes plus an information header of 40; the pixel rows start right
// behind them.
constexpr int kBmpHeaders = 54;

// Reads a little-endian number by shifting in the highest byte first: 74 12 00 00 gives 0x1274,
// which is 4724. There is no bounds check, so at + 3 must lie inside the image.
uint32_t ImageU32(const std::vector<uint8_t>& image, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | image[at + i];
  return v;
}

class PageImageWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-page-writer-test-XXXXXX";
    // mkdtemp replaces the X characters in place, which is why pattern is a writable array and not
    // a pointer to a literal. The name is copied to folder_ only after the call has succeeded.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Writes one page of the given format and gives the file's bytes (empty
  // when Save failed or wrote nothing).
  std::string WritePage(std::vector<uint8_t>& image, int width, int height, OutputFormat format,
                        int rotation = 0, int dpi = 120) {
    const std::string path = folder_ + "/page";
    PageImageWriter writer;
    // Setup has to precede the two resolution calls below, which would otherwise be ignored. It
    // also writes into the page header, so the image is taken by non-const reference, and callers
    // that compare headers see the new values.
    writer.Setup(width, height, 24, 0, format, path, image.data(),
                 static_cast<int64_t>(image.size()), 0);
    writer.SetXResolution(dpi);
    writer.SetYResolution(dpi);
    writer.SetRotation(rotation);
    if (!writer.Save(path)) return std::string();
    return testing::ReadWholeFile(path);
  }

  std::string folder_;
};

// The rows of a page image, as a metafile must carry them.
std::string RowsOf(const std::vector<uint8_t>& image) {
  // Skips the headers and keeps the row padding, so the result can be compared with a metafile's
  // bitmap bits without any conversion.
  return std::string(image.begin() + kBmpHeaders, image.end());
}

// --- Set-up -----------------------------------------------------------------

struct SetupCase {
  const char* label;
  OutputFormat format;
  // The depth and the gray flag passed to Setup. The flag may be any non-zero number; the stored
  // value is normalised, so 7 is expected back as 1.
  int requested;
  int gray;
  OutputFormat storedFormat;
  // Zero means that no palette is used and the page stays at 24 bits.
  int paletteDepth;
  int grayscale;
};

// GoogleTest finds this overload through the parameter's namespace and prints the label in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const SetupCase& c, std::ostream* os) { *os << c.label; }

class PageImageWriterSetupTest : public ::testing::TestWithParam<SetupCase> {};

TEST_P(PageImageWriterSetupTest, DecidesThePixelFormat) {
  const SetupCase& c = GetParam();
  std::vector<uint8_t> image = MakePageImage(2, 2);
  PageImageWriter writer;
  EXPECT_EQ(writer.Setup(2, 2, c.requested, c.gray, c.format, "", image.data(),
                         static_cast<int64_t>(image.size()), 0),
            1);
  EXPECT_EQ(writer.Format(), c.storedFormat);
  EXPECT_EQ(writer.PaletteDepth(), c.paletteDepth);
  // The bit depth is 24 whatever was requested; a reduced depth shows up in PaletteDepth alone.
  EXPECT_EQ(writer.BitDepth(), 24);
  EXPECT_EQ(writer.Grayscale(), c.grayscale);
}

// The request is only a wish: each format maps it to a depth it accepts. Ska, for example, raises
// 1 to 4 and lowers 24 to 8, while Tga takes 8 but turns 4 into full colour. Format codes 0 and 23
// fall back to Bmp. The labels become test names, so they must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, PageImageWriterSetupTest,
    ::testing::Values(
        SetupCase{"gif_24_gives_8", OutputFormat::Gif, 24, 0, OutputFormat::Gif, 8, 0},
        SetupCase{"gif_4_keeps_4", OutputFormat::Gif, 4, 0, OutputFormat::Gif, 4, 0},
        SetupCase{"bmp_1", OutputFormat::Bmp, 1, 0, OutputFormat::Bmp, 1, 0},
        SetupCase{"png_4", OutputFormat::Png, 4, 0, OutputFormat::Png, 4, 0},
        SetupCase{"tiff_8", OutputFormat::Tiff, 8, 0, OutputFormat::Tiff, 8, 0},
        SetupCase{"emf_8_keeps_palette_depth", OutputFormat::Emf, 8, 0, OutputFormat::Emf, 8, 0},
        SetupCase{"png_32_is_24", OutputFormat::Png, 32, 0, OutputFormat::Png, 0, 0},
        SetupCase{"jpeg_gray", OutputFormat::Jpeg, 4, 1, OutputFormat::Jpeg, 8, 1},
        SetupCase{"jpeg_color_ignores_request", OutputFormat::Jpeg, 1, 0, OutputFormat::Jpeg, 0, 0},
        SetupCase{"pnm_gray", OutputFormat::Pnm, 24, 7, OutputFormat::Pnm, 8, 1},
        SetupCase{"wbmp_1", OutputFormat::Wbmp, 24, 0, OutputFormat::Wbmp, 1, 0},
        SetupCase{"jbg_1", OutputFormat::Jbg, 8, 0, OutputFormat::Jbg, 1, 0},
        SetupCase{"mng_24", OutputFormat::Mng, 8, 0, OutputFormat::Mng, 0, 0},
        SetupCase{"tga_8", OutputFormat::Tga, 8, 0, OutputFormat::Tga, 8, 0},
        SetupCase{"tga_4_gives_24", OutputFormat::Tga, 4, 0, OutputFormat::Tga, 0, 0},
        SetupCase{"ska_1_gives_4", OutputFormat::Ska, 1, 0, OutputFormat::Ska, 4, 0},
        SetupCase{"ska_24_gives_8", OutputFormat::Ska, 24, 0, OutputFormat::Ska, 8, 0},
        SetupCase{"pgx_sets_gray", OutputFormat::Pgx, 24, 0, OutputFormat::Pgx, 8, 1},
        SetupCase{"code_0_is_bmp", static_cast<OutputFormat>(0), 24, 0, OutputFormat::Bmp, 0, 0},
        SetupCase{"code_23_is_bmp", static_cast<OutputFormat>(23), 24, 0, OutputFormat::Bmp, 0, 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(PageImageWriterSettersTest, ClampAndNormalise) {
  PageImageWriter writer;
  EXPECT_EQ(writer.SetJpegQuality(0), 1);
  EXPECT_EQ(writer.SetJpegQuality(150), 100);
  EXPECT_EQ(writer.SetJpegQuality(42), 42);
  // A rotation is reduced by the remainder of 360, and a negative input then gets 360 added. So
  // -450 leaves -90 and becomes 270, while -360 leaves 0 and is stored as 360, unlike 360 itself,
  // which is stored as 0. INT_MIN leaves -128 and gives 232; negating it first would overflow.
  const std::pair<int, int> rotations[] = {{450, 90},   {360, 0},       {-90, 270},    {-450, 270},
                                           {-360, 360}, {INT_MIN, 232}, {INT_MAX, 127}};
  for (auto [given, stored] : rotations) {
    writer.SetRotation(given);
    EXPECT_EQ(writer.Rotation(), stored) << given;
  }
  writer.SetOutputSize(300, 400);
  // A zero side leaves the stored value alone, so the width stays 300 while the height becomes
  // 500.
  writer.SetOutputSize(0, 500);
  EXPECT_EQ(writer.OutputWidth(), 300);
  EXPECT_EQ(writer.OutputHeight(), 500);
  writer.SetCompression(CompressionCode::PackBits);
  EXPECT_EQ(writer.Compression(), CompressionCode::PackBits);
}

TEST(PageImageWriterResolutionTest, IsWrittenIntoThePageHeader) {
  std::vector<uint8_t> image = MakePageImage(3, 2);
  PageImageWriter writer;
  // Without a page nothing changes, not even the stored value.
  writer.SetXResolution(300);
  EXPECT_EQ(writer.XResolution(), 120);
  writer.Setup(3, 2, 24, 0, OutputFormat::Emf, "", image.data(), static_cast<int64_t>(image.size()),
               0);
  // Setup writes the stored resolution into the new page.
  EXPECT_EQ(ImageU32(image, 38), 4724u);
  EXPECT_EQ(ImageU32(image, 42), 4724u);
  writer.SetXResolution(50);
  // Values under 72 dpi are raised to 72. That is 2834.6 pixels per metre, and the expected 2835
  // shows that the conversion rounds to the nearest number and does not cut.
  EXPECT_EQ(writer.XResolution(), 72);
  EXPECT_EQ(ImageU32(image, 38), 2835u);
  const std::pair<int, uint32_t> cases[] = {{100, 3937}, {120, 4724}, {300, 11811}, {600, 23622}};
  for (auto [dpi, ppm] : cases) {
    writer.SetYResolution(dpi);
    EXPECT_EQ(ImageU32(image, 42), ppm) << dpi;
  }
  // After the page is released the writer no longer touches its memory.
  writer.ReleaseResources();
  writer.SetXResolution(600);
  // Still the value for 72 dpi: the call with 600 after the release must not reach the vector,
  // which could already be freed in real use.
  EXPECT_EQ(ImageU32(image, 38), 2835u);
}

// --- Spill file -------------------------------------------------------------

TEST_F(PageImageWriterTest, OnlyPagesAbove256MiBAreSpilled) {
  // Sends the spill file into the scratch folder, so its location can be checked below and
  // TearDown removes whatever is left.
  ScopedEnv tmp("TMPDIR", folder_.c_str());
  // The decision looks at the page size only, so a small image stands in.
  std::vector<uint8_t> image = MakePageImage(2, 2);
  {
    PageImageWriter writer;
    // A row of 10000 pixels takes 30,000 bytes, and the limit is 268,435,456. With 8947 rows the
    // page stays 25,456 bytes below it; one row more goes over.
    writer.Setup(10000, 8947, 24, 0, OutputFormat::Emf, "", image.data(),
                 static_cast<int64_t>(image.size()), 0);
    EXPECT_TRUE(writer.TempFileName().empty());  // 268,410,000 bytes
  }
  std::string spilled;
  {
    PageImageWriter writer;
    writer.Setup(10000, 8948, 24, 0, OutputFormat::Emf, "", image.data(),
                 static_cast<int64_t>(image.size()), 0);
    spilled = writer.TempFileName();  // 268,440,000 bytes
    ASSERT_FALSE(spilled.empty());
    EXPECT_EQ(spilled.rfind(folder_ + "/ZQ_", 0), 0u) << spilled;
    EXPECT_EQ(spilled.substr(spilled.size() - 4), ".bmp");
    // lstat does not follow links, so a symbolic link in place of the spill file would fail the
    // regular-file check. The mode must be exactly 0600, because the page content should be
    // readable by its owner alone.
    struct stat info {};
    ASSERT_EQ(lstat(spilled.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The file holds the bytes of the image that was passed in, headers included. Its length
    // follows the size argument, not the claimed 10000 x 8948 pixels.
    EXPECT_EQ(testing::ReadWholeFile(spilled), std::string(image.begin(), image.end()));
  }
  // The destructor removes the spill file, so the name is copied out of the inner scope and tested
  // once the writer is gone.
  EXPECT_FALSE(fs::exists(spilled));
}

TEST_F(PageImageWriterTest, ASpilledPageIsWrittenFromItsFile) {
  ScopedEnv tmp("TMPDIR", folder_.c_str());
  std::vector<uint8_t> image = MakePageImage(4, 3);
  // Copied before the image is altered further down; it is the content that Save is expected to
  // write.
  const std::string original = RowsOf(image);
  const std::string path = folder_ + "/page.emf";
  std::string spilled;
  {
    PageImageWriter writer;
    // Four pixels take 12 bytes without padding, and three rows take 36. A threshold of 35 is
    // therefore just exceeded.
    writer.SetSpillThreshold(4 * 3 * 3 - 1);
    writer.Setup(4, 3, 24, 0, OutputFormat::Emf, path, image.data(),
                 static_cast<int64_t>(image.size()), 0);
    spilled = writer.TempFileName();
    ASSERT_FALSE(spilled.empty());
    // Changing the page in memory after the spill shows where Save reads from.
    image[kBmpHeaders] ^= 0xFF;
    ASSERT_TRUE(writer.Save(path));
  }
  EXPECT_FALSE(fs::exists(spilled));
  const std::string bytes = testing::ReadWholeFile(path);
  std::vector<MetafileRecord> records;
  ASSERT_TRUE(testing::WalkEmfRecords(bytes, records));
  ASSERT_EQ(records.size(), 13u);
  // Record 11 is the bitmap record. Its pixel rows start 120 bytes in, after 80 bytes of record
  // fields and the 40-byte information header.
  EXPECT_EQ(bytes.substr(records[11].offset + 120, original.size()), original);
}

TEST_F(PageImageWriterTest, AFailedSpillFallsBackToTheImageInMemory) {
  ScopedEnv tmp("TMPDIR", (folder_ + "/no-such-folder").c_str());
  std::vector<uint8_t> image = MakePageImage(4, 3);
  const std::string path = folder_ + "/page.emf";
  PageImageWriter writer;
  // With a threshold of zero this page has to be spilled, so an empty temporary file name can only
  // come from the failed attempt to create the file.
  writer.SetSpillThreshold(0);
  writer.Setup(4, 3, 24, 0, OutputFormat::Emf, path, image.data(),
               static_cast<int64_t>(image.size()), 0);
  EXPECT_TRUE(writer.TempFileName().empty());
  ASSERT_TRUE(writer.Save(path));
  const std::string bytes = testing::ReadWholeFile(path);
  EXPECT_NE(bytes.find(RowsOf(image)), std::string::npos);
}

// --- EMF --------------------------------------------------------------------

struct EmfCase {
  int width;
  int height;
  // The frame is given in hundredths of a millimetre on the reference device of 1920 x 1080 pixels
  // and 508 x 286 mm. A width of 1000 gives 1000 * 50800 / 1920 = 26458.3, cut to 26458; a height
  // of 1100 gives 1100 * 28600 / 1080 = 29129.6, cut to 29129. The page's dpi plays no part in it.
  int32_t frameRight;
  int32_t frameBottom;
};

void PrintTo(const EmfCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

// Checks every field of the records a page of w x h makes, and gives the
// record walk.
void ExpectPageEmf(const std::string& bytes, int w, int h, int32_t frameRight, int32_t frameBottom,
                   const std::string& rows, uint32_t ppm) {
  // An ASSERT in this helper returns from the helper only. It protects the fixed record indexes
  // used below from an unexpected record list.
  std::vector<MetafileRecord> r;
  ASSERT_TRUE(testing::WalkEmfRecords(bytes, r));
  std::vector<uint32_t> types;
  for (const MetafileRecord& record : r) types.push_back(record.type);
  // In order: header, create pen, select, create brush, select, rectangle, two selects of stock
  // objects, two deletions, stretch mode, bitmap, end of file. The numbers in the field table are
  // positions in this list, so a record added or removed here shifts them.
  ASSERT_EQ(types, (std::vector<uint32_t>{1, 38, 37, 39, 37, 43, 37, 37, 40, 40, 21, 81, 14}));

  struct Field {
    size_t record;
    size_t at;
    // Wide enough to take signed sizes, unsigned strides and handles such as 0x80000007 in one
    // braced table without a narrowing error. Each value is cut to 32 bits when compared.
    int64_t value;
  };
  // Rows are padded to a multiple of four bytes: five pixels take 15 bytes, and (15 + 3) / 4 * 4
  // gives 16.
  const uint32_t stride = (w * 3 + 3) / 4 * 4;
  // Offsets count from the start of each record, whose type is at 0 and size at 4. The header
  // record is 140 bytes: 108 of fields, then 15 UTF-16 units of description (30 bytes), padded
  // from 138 to a multiple of four. A set high bit in an object number marks a stock object. Those
  // are selected before the deletions, so the pen and brush are no longer in use when they are
  // deleted.
  const Field fields[] = {
      // Header: bounds, frame, signature, version, counts, device.
      {0, 4, 140},
      {0, 8, 0},
      {0, 12, 0},
      {0, 16, w - 1},
      {0, 20, h - 1},
      {0, 24, 0},
      {0, 28, 0},
      {0, 32, frameRight},
      {0, 36, frameBottom},
      {0, 40, 0x464D4520},
      {0, 44, 0x10000},
      {0, 48, static_cast<int64_t>(bytes.size())},
      {0, 52, 13},
      {0, 60, 15},
      {0, 64, 108},
      {0, 68, 0},
      {0, 72, 1920},
      {0, 76, 1080},
      {0, 80, 508},
      {0, 84, 286},
      {0, 100, 508000},
      {0, 104, 286000},
      // White pen 1 and brush 2, selected.
      {1, 4, 28},
      {1, 8, 1},
      {1, 12, 0},
      {1, 16, 1},
      {1, 24, 0xFFFFFF},
      {2, 8, 1},
      {3, 4, 24},
      {3, 8, 2},
      {3, 12, 0},
      {3, 16, 0xFFFFFF},
      {4, 8, 2},
      // The rectangle, the previous stock objects, the deletions.
      {5, 8, 0},
      {5, 12, 0},
      {5, 16, w},
      {5, 20, h},
      {6, 8, 0x80000007},
      {7, 8, 0x80000000},
      {8, 8, 1},
      {9, 8, 2},
      {10, 8, 3},
      // The bitmap: bounds, destination, source, layout, usage, operation.
      {11, 4, 120 + stride * h},
      {11, 8, 0},
      {11, 12, 0},
      {11, 16, w - 1},
      {11, 20, h - 1},
      {11, 24, 0},
      {11, 28, 0},
      {11, 32, 0},
      {11, 36, 0},
      {11, 40, w},
      {11, 44, h},
      {11, 48, 80},
      {11, 52, 40},
      {11, 56, 120},
      {11, 60, stride * h},
      {11, 64, 0},
      {11, 68, 0x00CC0020},
      {11, 72, w},
      {11, 76, h},
      // Its information header.
      {11, 80, 40},
      {11, 84, w},
      {11, 88, h},
      {11, 100, stride * h},
      {11, 104, ppm},
      {11, 108, ppm},
      // The end.
      {12, 4, 20},
      {12, 8, 0},
      {12, 12, 16},
      {12, 16, 20},
  };
  for (const Field& f : fields) {
    EXPECT_EQ(Le32(bytes, r[f.record].offset + f.at), static_cast<uint32_t>(f.value))
        << "record " << f.record << " at " << f.at;
  }
  // The handle count is a 16-bit field, so it cannot go into the table of 32-bit values; the same
  // holds for the plane and bit counts checked next.
  EXPECT_EQ(bytes[r[0].offset + 56], 3);  // handles: the metafile, pen and brush
  EXPECT_EQ(Le16(bytes, r[11].offset + 92), 1);
  EXPECT_EQ(Le16(bytes, r[11].offset + 94), 24);
  // The length is passed explicitly because the text contains zero characters, at which the
  // constructor would otherwise stop. 8 + 1 + 4 + 2 makes 15.
  const std::u16string description(u"Morvenda\0page\0\0", 15);
  std::string expected;
  for (char16_t c : description) {
    // Enough for UTF-16LE because the characters are all ASCII: the low byte is the character and
    // the high byte is zero.
    expected.push_back(static_cast<char>(c));
    expected.push_back(0);
  }
  EXPECT_EQ(bytes.substr(108, 30), expected);
  EXPECT_EQ(bytes.substr(r[11].offset + 120, stride * h), rows);
}

// The base fixture already derives from Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in Test a second time.
class PageImageWriterEmfTest : public PageImageWriterTest,
                               public ::testing::WithParamInterface<EmfCase> {};

TEST_P(PageImageWriterEmfTest, RecordsCarryTheFrameAndTheBitmap) {
  const EmfCase& c = GetParam();
  std::vector<uint8_t> image = MakePageImage(c.width, c.height);
  const std::string bytes = WritePage(image, c.width, c.height, OutputFormat::Emf, 0, 300);
  ASSERT_FALSE(bytes.empty());
  // 300 dpi is 11811 pixels per metre. It must appear in the bitmap's own header, while the
  // expected frame is independent of it.
  ExpectPageEmf(bytes, c.width, c.height, c.frameRight, c.frameBottom, RowsOf(image), 11811);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageImageWriterEmfTest,
                         ::testing::Values(EmfCase{1000, 800, 26458, 21185},
                                           EmfCase{850, 1100, 22489, 29129},
                                           EmfCase{5, 3, 132, 79}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

TEST_F(PageImageWriterTest, ATurnedEmfPageKeepsItsProportions) {
  std::vector<uint8_t> image = MakePageImage(5, 3);
  const std::string bytes = WritePage(image, 5, 3, OutputFormat::Emf, -270);
  ASSERT_FALSE(bytes.empty());
  // The clockwise quarter turn of the page, three pixels wide and five high.
  std::vector<uint8_t> turned =
      MakePageImage(3, 5, [](int x, int y) { return PatternColor(y, 2 - x); });
  // -270 is normalised to 90, so width and height change places in bounds, frame and stride. The
  // top left pixel of the turned page comes from column 0, row 2 of the original, its bottom left
  // corner. The resolution is WritePage's default of 120 dpi.
  ExpectPageEmf(bytes, 3, 5, 79, 132, RowsOf(turned), 4724);
}

TEST_F(PageImageWriterTest, IndependentReadersOpenTheEmf) {
  std::vector<uint8_t> image = MakePageImage(200, 120);
  const std::string bytes = WritePage(image, 200, 120, OutputFormat::Emf);
  ASSERT_FALSE(bytes.empty());
  const std::string emf = folder_ + "/page";
  // This check is optional and passes over a missing tool. It comes before the skip below, so it
  // still counts where only the converter is absent.
  if (testing::ProgramOnPath("file")) {
    EXPECT_EQ(testing::RunCommand("file -b '" + emf + "' | grep -q 'Enhanced Metafile'"), 0);
  }
  if (!testing::ProgramOnPath("emf2svg-conv")) {
    GTEST_SKIP() << "emf2svg-conv not installed (Debian package emf2svg)";
  }
  const std::string svg = folder_ + "/page.svg";
  ASSERT_EQ(testing::RunCommand("emf2svg-conv -i '" + emf + "' -o '" + svg + "' 2>&1"), 0);
  const std::string text = testing::ReadWholeFile(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  // An image element shows that the reader found the bitmap record, not merely a valid but empty
  // drawing.
  EXPECT_NE(text.find("<image"), std::string::npos);
}

// --- WMF --------------------------------------------------------------------

TEST_F(PageImageWriterTest, WmfRecordsCarryTheBitmapAtTheSetResolution) {
  // Seven pixels take 21 bytes, padded to 24, so a writer that dropped the row padding would be
  // noticed.
  const int w = 7;
  const int h = 4;
  std::vector<uint8_t> image = MakePageImage(w, h);
  const std::string bytes = WritePage(image, w, h, OutputFormat::Wmf, 0, 300);
  ASSERT_FALSE(bytes.empty());
  std::vector<MetafileRecord> r;
  ASSERT_TRUE(testing::WalkWmfRecords(bytes, r));
  std::vector<uint32_t> functions;
  for (const MetafileRecord& record : r) functions.push_back(record.type);
  // The order is that of the EMF file without the selection of stock objects: create pen, select,
  // create brush, select, rectangle, two deletions, stretch mode, bitmap, end.
  ASSERT_EQ(functions, (std::vector<uint32_t>{0x02FA, 0x012D, 0x02FC, 0x012D, 0x041B, 0x01F0,
                                              0x01F0, 0x0107, 0x0F43, 0x0000}));
  const uint32_t stride = (w * 3 + 3) / 4 * 4;
  // WMF sizes count 16-bit words. The bitmap record has 28 bytes, or 14 words, before the bitmap;
  // with a stride of 24 and four rows it adds (40 + 96) / 2 = 68 words, giving 82. It is also the
  // largest record, which the file header has to state.
  const uint32_t dibWords = 14 + (40 + stride * h) / 2;
  // Header: kind, size, version, file size in words, objects, largest record.
  EXPECT_EQ(Le16(bytes, 0), 1);
  EXPECT_EQ(Le16(bytes, 2), 9);
  EXPECT_EQ(Le16(bytes, 4), 0x0300);
  EXPECT_EQ(Le32(bytes, 6) * 2, bytes.size());
  EXPECT_EQ(Le16(bytes, 10), 2);
  EXPECT_EQ(Le32(bytes, 12), dibWords);
  EXPECT_EQ(Le16(bytes, 16), 0);
  struct Field {
    size_t record;
    size_t at;
    int value;
  };
  // Parameters start at offset 6, after a 32-bit size and a 16-bit function number, and are stored
  // in reverse order, so height comes before width. Object numbers start at 0 here, whereas in the
  // EMF file the pen is number 1.
  const Field fields16[] = {
      {0, 6, 0},  {0, 8, 1},  {1, 6, 0},  {2, 6, 0},  {3, 6, 1},   // pen 0, brush 1
      {4, 6, h},  {4, 8, w},  {4, 10, 0}, {4, 12, 0},              // rectangle, last first
      {5, 6, 0},  {6, 6, 1},  {7, 6, 3},                           // deletions, stretch mode
      {8, 10, 0}, {8, 12, h}, {8, 14, w}, {8, 16, 0}, {8, 18, 0},  // usage, source
      {8, 20, h}, {8, 22, w}, {8, 24, 0}, {8, 26, 0},              // destination
  };
  for (const Field& f : fields16) {
    EXPECT_EQ(LeS16(bytes, r[f.record].offset + f.at), f.value)
        << "record " << f.record << " at " << f.at;
  }
  EXPECT_EQ(Le32(bytes, r[0].offset + 12), 0xFFFFFFu);
  EXPECT_EQ(Le32(bytes, r[2].offset + 8), 0xFFFFFFu);
  EXPECT_EQ(Le32(bytes, r[8].offset), dibWords);
  EXPECT_EQ(Le32(bytes, r[8].offset + 6), 0x00CC0020u);
  // The bitmap's information header follows the 28 bytes of record fields; its resolution fields
  // are 24 and 28 bytes into it.
  const size_t dib = r[8].offset + 28;
  EXPECT_EQ(LeS32(bytes, dib + 4), w);
  EXPECT_EQ(LeS32(bytes, dib + 8), h);
  EXPECT_EQ(Le32(bytes, dib + 24), 11811u);
  EXPECT_EQ(Le32(bytes, dib + 28), 11811u);
  EXPECT_EQ(bytes.substr(dib + 40, stride * h), RowsOf(image));
}

TEST_F(PageImageWriterTest, IndependentReaderOpensTheWmf) {
  std::vector<uint8_t> image = MakePageImage(200, 120);
  ASSERT_FALSE(WritePage(image, 200, 120, OutputFormat::Wmf).empty());
  if (!testing::ProgramOnPath("wmf2svg")) {
    GTEST_SKIP() << "wmf2svg not installed (Debian package libwmf-bin)";
  }
  const std::string svg = folder_ + "/page.svg";
  ASSERT_EQ(testing::RunCommand("wmf2svg -o '" + svg + "' '" + folder_ + "/page' 2>&1"), 0);
  const std::string text = testing::ReadWholeFile(svg);
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("<image"), std::string::npos);
}

TEST_F(PageImageWriterTest, AWmfPageBeyondSixteenBitCoordinatesIsRefused) {
  // 32768 is one more than a signed 16-bit coordinate can hold. A single row keeps the image
  // small.
  std::vector<uint8_t> image = MakePageImage(32768, 1, [](int, int) { return Rgb{0, 0, 0}; });
  EXPECT_TRUE(WritePage(image, 32768, 1, OutputFormat::Wmf).empty());
  // The refusal must leave no file behind, not even one with just a header.
  EXPECT_FALSE(fs::exists(folder_ + "/page"));
  // The same page as EMF has 32-bit coordinates.
  EXPECT_FALSE(WritePage(image, 32768, 1, OutputFormat::Emf).empty());
}

// --- Dispatch and failures --------------------------------------------------

TEST_F(PageImageWriterTest, FormatsWithoutAWriterNeverClaimAFile) {
  std::vector<uint8_t> image = MakePageImage(3, 3);
  const struct {
    OutputFormat format;
    // Save returns true for Raw and Psd although no file appears, so its result alone does not
    // prove that there is output. Ska returns false.
    bool saved;
  } cases[] = {{OutputFormat::Raw, true}, {OutputFormat::Psd, true}, {OutputFormat::Ska, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    const std::string path = folder_ + "/page";
    PageImageWriter writer;
    writer.Setup(3, 3, 24, 0, c.format, path, image.data(), static_cast<int64_t>(image.size()), 0);
    EXPECT_EQ(writer.Save(path), c.saved);
    EXPECT_FALSE(fs::exists(path));
  }
}

TEST_F(PageImageWriterTest, AnUnwritableOutputFailsThePage) {
  std::vector<uint8_t> image = MakePageImage(3, 3);
  ASSERT_TRUE(testing::RunCommand("touch '" + folder_ + "/plain-file'") == 0);
  // Covers a folder that does not exist, a plain file used as a folder, and an empty path.
  // /dev/full can be opened, but writing to it fails for lack of space, so Save also has to notice
  // errors that arise after the open.
  const std::string paths[] = {folder_ + "/missing-folder/page.emf",
                               folder_ + "/plain-file/page.emf", "", "/dev/full"};
  for (OutputFormat format : {OutputFormat::Emf, OutputFormat::Wmf}) {
    for (const std::string& path : paths) {
      if (path == "/dev/full" && !fs::exists(path)) continue;
      SCOPED_TRACE(path);
      PageImageWriter writer;
      writer.Setup(3, 3, 24, 0, format, path, image.data(), static_cast<int64_t>(image.size()), 0);
      EXPECT_FALSE(writer.Save(path));
    }
  }
  // Fails on a system that has /dev but no /dev/full, so that the skipped case above does not go
  // unnoticed there.
  EXPECT_TRUE(fs::exists("/dev/full") || !fs::exists("/dev"));
}

TEST_F(PageImageWriterTest, ADamagedOrMissingPageFails) {
  const std::string path = folder_ + "/page.emf";
  std::vector<uint8_t> image = MakePageImage(3, 3);
  const struct {
    const char* label;
    int width;
    int height;
    int64_t size;
    bool nullImage;
  } cases[] = {
      {"size_disagrees_with_header", 4, 3, static_cast<int64_t>(image.size()), false},
      {"image_shorter_than_rows", 3, 3, static_cast<int64_t>(image.size()) - 1, false},
      {"headers_only", 3, 3, kBmpHeaders - 1, false},
      {"no_image", 3, 3, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PageImageWriter writer;
    writer.Setup(c.width, c.height, 24, 0, OutputFormat::Emf, path,
                 c.nullImage ? nullptr : image.data(), c.size, 0);
    EXPECT_FALSE(writer.Save(path));
    EXPECT_FALSE(fs::exists(path));
  }
}

}  // namespace
}  // namespace morvenda::converter
