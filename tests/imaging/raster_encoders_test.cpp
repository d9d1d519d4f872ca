/*
 * Encodes generated pictures with the raster encoders and has independent programs decode them, so
 * that an encoder is not judged by its own reader. MakePicture supplies the picture at the wanted
 * depth, SaveImage or a format's own writer stores it in the test's folder, and DecodeToRgb turns
 * the file back into RGB bytes that are compared with RgbOf. Lossy formats are checked by size and
 * header fields instead. Further tests cover refused sizes, unwritable paths and a TIFF that grows
 * page by page. Tests skip themselves when a program they need is not installed.
 */
#include "imaging/raster_encoders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/tiff_encoder.h"
#include "tests/support/image_tools.h"
#include "tests/support/metafile_records.h"
#include "tests/support/test_paths.h"

namespace morvenda::imaging {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutput;
using testing::DecodeToRgb;
using testing::Identify;
using testing::ProgramOnPath;
using testing::ShellQuote;

// The sides reappear as literal 37 and 23 in the expected program output below, so a change here
// must be made there too.
constexpr int kWidth = 37;  // odd, so every row format pads
constexpr int kHeight = 23;

const std::vector<RgbColor> kColors = {{0, 0, 0},    {255, 255, 255}, {200, 30, 40}, {10, 120, 250},
                                       {90, 90, 90}, {250, 220, 0},   {0, 160, 60},  {130, 0, 170}};

// A picture of the given depth: kColors (or black and white at one bit, a
// ramp of levels for gray) in blocks, so runs and edges both occur.
RasterImage MakePicture(int bits, bool gray = false) {
  RasterImage image;
  std::vector<uint8_t> pixels;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Gives blocks 3 wide and 4 high, broken up by the last term. For x = 4, y = 5 it is 1 + 1 +
      // 20 % 3 = 4: colour 4 of the list, or black at one bit since 4 % 2 is 0.
      const size_t k = static_cast<size_t>(x / 3 + y / 4 + (x * y) % 3);
      if (bits == 24) {
        const RgbColor& c = kColors[k % kColors.size()];
        pixels.insert(pixels.end(), c.begin(), c.end());
      } else if (gray) {
        // The sum reaches 36 * 7 + 22 * 11 = 494, so the mask wraps it and the ramp jumps from
        // light to dark.
        pixels.push_back(static_cast<uint8_t>((x * 7 + y * 11) & 0xFF));
      } else {
        // Below 24 bits the buffer holds one palette index per byte, also for depths of 1 and 4;
        // packing is left to the image.
        pixels.push_back(static_cast<uint8_t>(k % (bits == 1 ? 2 : kColors.size())));
      }
    }
  }
  std::vector<RgbColor> palette;
  // Entry i is the gray level i, so index and level are the same. This needs all 256 entries, and
  // callers therefore ask for gray at 8 bits.
  if (gray) {
    for (int i = 0; i < 256; ++i) {
      palette.push_back(RgbColor{uint8_t(i), uint8_t(i), uint8_t(i)});
    }
  } else if (bits != 24) {
    palette = bits == 1 ? std::vector<RgbColor>{{0, 0, 0}, {255, 255, 255}} : kColors;
  }
  EXPECT_TRUE(image.CreateFromPixels(kWidth, kHeight, bits, pixels, palette));
  // The resolution is checked later as 150 in the JPEG and TIFF tests.
  image.SetXDpi(150);
  image.SetYDpi(150);
  return image;
}

// Looks up the colour of each pixel, row by row from the top, so pictures of any depth end up in
// the form DecodeToRgb returns.
std::vector<uint8_t> RgbOf(const RasterImage& image) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < image.Height(); ++y) {
    for (int x = 0; x < image.Width(); ++x) {
      const RgbColor c = image.ColorAt(x, y);
      rgb.insert(rgb.end(), c.begin(), c.end());
    }
  }
  return rgb;
}

// Fixture with a temporary folder for tests that need ImageMagick; programs needed by single tests
// are checked in those tests.
class RasterEncodersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramOnPath("identify") || !ProgramOnPath("convert")) {
      // Skipping here keeps the test body from running, but TearDown still runs.
      GTEST_SKIP() << "ImageMagick (identify, convert) not installed";
    }
    char pattern[] = "/tmp/morvenda-encoders-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // The name is empty when SetUp skipped or failed before it made a folder.
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  std::string folder_;
};

struct LosslessCase {
  const char* label;
  ImageType type;
  // It is not always the name used here: Ras files are read as sun.
  const char* prefix;  // ImageMagick's name of the format
  int bits;
  bool gray;
};

void PrintTo(const LosslessCase& c, std::ostream* os) { *os << c.label; }

class LosslessEncoderTest : public RasterEncodersTest,
                            public ::testing::WithParamInterface<LosslessCase> {};

TEST_P(LosslessEncoderTest, DecodesToThePictureGiven) {
  const LosslessCase& c = GetParam();
  const RasterImage image = MakePicture(c.bits, c.gray);
  // The file name has no extension, so the prefix has to tell ImageMagick which decoder to use.
  const std::string path = folder_ + "/page";
  ASSERT_TRUE(SaveImage(image, path, c.type, EncoderOptions{}));
  const std::string spec = std::string(c.prefix) + ":" + path;
  EXPECT_EQ(Identify(spec, "%w %h"), "37 23");
  EXPECT_EQ(DecodeToRgb(spec), RgbOf(image));
}

// A format appears with depths it can hold without loss: GIF, for instance, has no 24-bit case and
// WBMP and JBIG have one bit only. No name generator is given, so tests are numbered in this order
// and the label shows up through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Formats, LosslessEncoderTest,
    ::testing::Values(LosslessCase{"bmp_1", ImageType::Bmp, "bmp", 1, false},
                      LosslessCase{"bmp_4", ImageType::Bmp, "bmp", 4, false},
                      LosslessCase{"bmp_8", ImageType::Bmp, "bmp", 8, false},
                      LosslessCase{"bmp_24", ImageType::Bmp, "bmp", 24, false},
                      LosslessCase{"gif_1", ImageType::Gif, "gif", 1, false},
                      LosslessCase{"gif_4", ImageType::Gif, "gif", 4, false},
                      LosslessCase{"gif_8_gray", ImageType::Gif, "gif", 8, true},
                      LosslessCase{"png_1", ImageType::Png, "png", 1, false},
                      LosslessCase{"png_4", ImageType::Png, "png", 4, false},
                      LosslessCase{"png_8", ImageType::Png, "png", 8, false},
                      LosslessCase{"png_24", ImageType::Png, "png", 24, false},
                      LosslessCase{"ico_4", ImageType::Ico, "ico", 4, false},
                      LosslessCase{"ico_24", ImageType::Ico, "ico", 24, false},
                      LosslessCase{"tga_8", ImageType::Tga, "tga", 8, false},
                      LosslessCase{"tga_8_gray", ImageType::Tga, "tga", 8, true},
                      LosslessCase{"tga_24", ImageType::Tga, "tga", 24, false},
                      LosslessCase{"pcx_1", ImageType::Pcx, "pcx", 1, false},
                      LosslessCase{"pcx_4", ImageType::Pcx, "pcx", 4, false},
                      LosslessCase{"pcx_8", ImageType::Pcx, "pcx", 8, false},
                      LosslessCase{"pcx_24", ImageType::Pcx, "pcx", 24, false},
                      LosslessCase{"dcx_8", ImageType::Dcx, "dcx", 8, false},
                      LosslessCase{"wbmp_1", ImageType::Wbmp, "wbmp", 1, false},
                      LosslessCase{"pnm_gray", ImageType::Pnm, "pnm", 8, true},
                      LosslessCase{"pnm_24", ImageType::Pnm, "pnm", 24, false},
                      LosslessCase{"ras_8_gray", ImageType::Ras, "sun", 8, true},
                      LosslessCase{"ras_24", ImageType::Ras, "sun", 24, false},
                      LosslessCase{"jbig_1", ImageType::Jbg, "jbig", 1, false},
                      LosslessCase{"mng_24", ImageType::Mng, "mng", 24, false},
                      LosslessCase{"tiff_8", ImageType::Tiff, "tiff", 8, false}));

TEST_F(RasterEncodersTest, Jpeg2000At100IsLossless) {
  if (!ProgramOnPath("opj_decompress")) GTEST_SKIP() << "opj_decompress not installed";
  EncoderOptions options;
  options.jpegQuality = 100;
  for (bool fileFormat : {true, false}) {
    for (bool gray : {true, false}) {
      // The trace reads as two digits, file format and then gray: 10 is a colour picture in a .jp2
      // file.
      SCOPED_TRACE(std::to_string(fileFormat) + std::to_string(gray));
      const RasterImage image = MakePicture(gray ? 8 : 24, gray);
      const std::string path = folder_ + (fileFormat ? "/page.jp2" : "/page.j2k");
      ASSERT_TRUE(WriteJpeg2000File(image, path, fileFormat, options));
      const std::string decoded = folder_ + "/decoded.ppm";
      // The second pass of the outer loop would otherwise find the colour output of the first.
      fs::remove(decoded);
      // opj_decompress chooses the output format by the extension, and PGM holds one component
      // where PPM holds three.
      const std::string pgmOrPpm = gray ? folder_ + "/decoded.pgm" : decoded;
      ASSERT_EQ(testing::RunCommand("opj_decompress -i " + ShellQuote(path) + " -o " +
                                    ShellQuote(pgmOrPpm) + " >/dev/null 2>&1"),
                0);
      EXPECT_EQ(DecodeToRgb(pgmOrPpm), RgbOf(image));
    }
  }
}

TEST_F(RasterEncodersTest, JpegKeepsSizeDensityAndComponents) {
  EncoderOptions options;
  options.jpegQuality = 90;
  options.jpegProgressive = true;
  const std::string path = folder_ + "/page.jpg";
  ASSERT_TRUE(WriteJpegFile(MakePicture(24), path, options));
  // The sampling factors 2x2,1x1,1x1 mean that both colour components are stored at half the width
  // and half the height of the brightness. The colours are not compared, since JPEG changes them.
  EXPECT_EQ(Identify(path, "%w %h %[colorspace] %x %y %[jpeg:sampling-factor]"),
            "37 23 sRGB 150 150 2x2,1x1,1x1");
  EXPECT_EQ(Identify(path, "%[interlace]"), "JPEG");  // progressive
  // A gray palette must lead to a file with a single component, not to three equal ones.
  ASSERT_TRUE(WriteJpegFile(MakePicture(8, true), path, options));
  EXPECT_EQ(Identify(path, "%[colorspace]"), "Gray");
}

// Sides a format's header cannot hold are refused, never wrapped.
TEST_F(RasterEncodersTest, SizesBeyondTheFormatFailWithNoFile) {
  // GIF and TGA keep their sides in 16 bits, where 65536 would wrap to 0. PCX stores the last
  // column instead, so 65537 is the first width too large for that field; at 65536 the column
  // 65535 still fits, but the bytes per line do not. libjpeg stops at 65500. The last case is
  // about depth: a GIF holds palette indices, so 24 bits are refused at any size.
  const struct {
    const char* label;
    ImageType type;
    int width;
    int height;
    int bits;
  } cases[] = {
      {"gif_wide", ImageType::Gif, 65536, 1, 8}, {"tga_wide", ImageType::Tga, 65536, 1, 8},
      {"tga_tall", ImageType::Tga, 1, 65536, 8}, {"pcx_wide", ImageType::Pcx, 65537, 1, 8},
      {"pcx_line", ImageType::Pcx, 65536, 1, 8}, {"jpeg_wide", ImageType::Jpeg, 65501, 1, 24},
      {"gif_colour", ImageType::Gif, 2, 2, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    RasterImage image;
    // The cast comes first so that the product is formed in size_t rather than int.
    const size_t bytes = size_t(c.width) * c.height * (c.bits == 24 ? 3 : 1);
    // Creating the image has to succeed, so that the refusal below can only come from saving. All
    // indices are 0, which is why one palette entry is enough.
    ASSERT_TRUE(image.CreateFromPixels(c.width, c.height, c.bits, std::vector<uint8_t>(bytes, 0),
                                       {{0, 0, 0}}));
    const std::string path = folder_ + "/page";
    EXPECT_FALSE(SaveImage(image, path, c.type, EncoderOptions{}));
    EXPECT_FALSE(fs::exists(path));
  }
  // The same widths one below the limit are written.
  RasterImage widest;
  // 65535 is the largest value a 16-bit field holds, so this guards against a limit that is one
  // too strict.
  ASSERT_TRUE(widest.CreateFromPixels(65535, 1, 8, std::vector<uint8_t>(65535, 0), {{0, 0, 0}}));
  EXPECT_TRUE(SaveImage(widest, folder_ + "/wide.tga", ImageType::Tga, EncoderOptions{}));
  EXPECT_TRUE(SaveImage(widest, folder_ + "/wide.gif", ImageType::Gif, EncoderOptions{}));
}

TEST_F(RasterEncodersTest, UnwritablePathsFailEveryEncoder) {
  const RasterImage image = MakePicture(8);
  const ImageType types[] = {ImageType::Bmp, ImageType::Gif,  ImageType::Jpeg, ImageType::Png,
                             ImageType::Ico, ImageType::Tiff, ImageType::Tga,  ImageType::Pcx,
                             ImageType::Dcx, ImageType::Wbmp, ImageType::Jp2,  ImageType::Jpc,
                             ImageType::Pgx, ImageType::Pnm,  ImageType::Ras,  ImageType::Jbg,
                             ImageType::Mng};
  for (ImageType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    // Three kinds of failure are tried: a folder that does not exist, an empty name, and a device
    // that opens but has no room. The last one shows that write errors are noticed and not just a
    // failed open.
    EXPECT_FALSE(SaveImage(image, folder_ + "/missing/page", type, EncoderOptions{}));
    EXPECT_FALSE(SaveImage(image, "", type, EncoderOptions{}));
    if (fs::exists("/dev/full")) {
      EXPECT_FALSE(SaveImage(image, "/dev/full", type, EncoderOptions{}));
    }
  }
  // This path is writable, so the refusal is due to the type itself, and no empty file may be left
  // behind.
  EXPECT_FALSE(SaveImage(image, folder_ + "/page.ska", ImageType::Ska, EncoderOptions{}));
  EXPECT_FALSE(fs::exists(folder_ + "/page.ska"));
}

TEST_F(RasterEncodersTest, DcxHasItsPageTable) {
  const std::string path = folder_ + "/page.dcx";
  ASSERT_TRUE(WriteDcxFile(MakePicture(4), path));
  const std::string bytes = testing::ReadWholeFile(path);
  // 12 bytes of DCX header and 128 bytes of PCX header make 140; the coded rows must come after
  // them.
  ASSERT_GT(bytes.size(), 140u);
  EXPECT_EQ(testing::Le32(bytes, 0), 987654321u);
  // The table of page offsets starts at byte 4. Its first entry points to byte 12, just behind the
  // table, and the zero entry at byte 8 ends the list.
  EXPECT_EQ(testing::Le32(bytes, 4), 12u);
  EXPECT_EQ(testing::Le32(bytes, 8), 0u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[12]), 0x0A);  // the PCX image
  EXPECT_EQ(Identify(path, "%n"), "1");
}

TEST_F(RasterEncodersTest, PgxIsAcceptedByOpenJpeg) {
  if (!ProgramOnPath("opj_compress") || !ProgramOnPath("opj_decompress")) {
    GTEST_SKIP() << "opj_compress/opj_decompress not installed (libopenjp2-tools)";
  }
  const RasterImage image = MakePicture(8, true);
  const std::string path = folder_ + "/page.pgx";
  ASSERT_TRUE(WritePgxFile(image, path));
  // Reversible coding by default: the round trip gives the gray levels back.
  const std::string j2k = folder_ + "/page.j2k";
  const std::string pgm = folder_ + "/back.pgm";
  // Three resolutions mean two halvings, which even the short side can bear: 23, 12, 6.
  ASSERT_EQ(testing::RunCommand("opj_compress -n 3 -i " + ShellQuote(path) + " -o " +
                                ShellQuote(j2k) + " >/dev/null 2>&1"),
            0);
  ASSERT_EQ(testing::RunCommand("opj_decompress -i " + ShellQuote(j2k) + " -o " + ShellQuote(pgm) +
                                " >/dev/null 2>&1"),
            0);
  // Equality here proves the PGX file right as well, because the coding between the two programs
  // loses nothing.
  EXPECT_EQ(DecodeToRgb(pgm), RgbOf(image));
}

TEST_F(RasterEncodersTest, JbigDecodesWithJbigKit) {
  if (!ProgramOnPath("jbgtopbm")) GTEST_SKIP() << "jbgtopbm not installed (jbigkit-bin)";
  const RasterImage image = MakePicture(1);
  const std::string path = folder_ + "/page.jbg";
  ASSERT_TRUE(WriteJbigFile(image, path));
  const std::string pbm = folder_ + "/page.pbm";
  // A second decoder besides the one behind ImageMagick's jbig prefix, which the table of lossless
  // formats uses.
  ASSERT_EQ(testing::RunCommand("jbgtopbm " + ShellQuote(path) + " " + ShellQuote(pbm)), 0);
  EXPECT_EQ(DecodeToRgb(pbm), RgbOf(image));
}

// --- TIFF --------------------------------------------------------------------

struct TiffCase {
  const char* label;
  int bits;
  bool gray;
  uint32_t compression;
  const char* scheme;       // tiffinfo's "Compression Scheme"
  const char* photometric;  // tiffinfo's "Photometric Interpretation"
  bool lossless;
};

void PrintTo(const TiffCase& c, std::ostream* os) { *os << c.label; }

class TiffEncoderTest : public RasterEncodersTest,
                        public ::testing::WithParamInterface<TiffCase> {};

TEST_P(TiffEncoderTest, EveryCompressionReadsBack) {
  // The fixture has checked for ImageMagick but not for tiffinfo.
  if (!ProgramOnPath("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed (libtiff-tools)";
  const TiffCase& c = GetParam();
  const RasterImage image = MakePicture(c.bits, c.gray);
  const std::string path = folder_ + "/page.tif";
  EncoderOptions options;
  options.tiffCompression = c.compression;
  options.jpegQuality = 90;
  ASSERT_TRUE(WriteTiffFile(image, path, options));
  const std::string info = CommandOutput("tiffinfo " + ShellQuote(path));
  // The whole output is added to the message, since a failed search alone would not tell what was
  // written instead.
  EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme), std::string::npos) << info;
  EXPECT_NE(info.find(std::string("Photometric Interpretation: ") + c.photometric),
            std::string::npos)
      << info;
  EXPECT_NE(info.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info;
  EXPECT_NE(info.find("Image Width: 37 Image Length: 23"), std::string::npos) << info;
  const std::vector<uint8_t> decoded = DecodeToRgb(path);
  if (c.lossless) {
    EXPECT_EQ(decoded, RgbOf(image));
  } else {
    // JPEG alters the colours, so just the amount is compared: 37 * 23 * 3 = 2553 bytes.
    EXPECT_EQ(decoded.size(), RgbOf(image).size());
  }
}

// The CCITT codings occur with one bit per pixel only; the next test covers their refusal at 8
// bits. One-bit pages are expected as min-is-white under each compression, gray ones as
// min-is-black, and 24-bit JPEG as YCbCr where the other 24-bit pages stay RGB.
INSTANTIATE_TEST_SUITE_P(
    Compressions, TiffEncoderTest,
    ::testing::Values(
        TiffCase{"none_1", 1, false, kTiffNone, "None", "min-is-white", true},
        TiffCase{"rle_1", 1, false, kTiffCcittRle, "CCITT RLE", "min-is-white", true},
        TiffCase{"g3_1", 1, false, kTiffCcittGroup3, "CCITT Group 3", "min-is-white", true},
        TiffCase{"g4_1", 1, false, kTiffCcittGroup4, "CCITT Group 4", "min-is-white", true},
        TiffCase{"lzw_1", 1, false, kTiffLzw, "LZW", "min-is-white", true},
        TiffCase{"packbits_4", 4, false, kTiffPackBits, "PackBits", "palette", true},
        TiffCase{"lzw_4", 4, false, kTiffLzw, "LZW", "palette", true},
        TiffCase{"none_8", 8, false, kTiffNone, "None", "palette", true},
        TiffCase{"lzw_gray", 8, true, kTiffLzw, "LZW", "min-is-black", true},
        TiffCase{"jpeg_gray", 8, true, kTiffJpeg, "JPEG", "min-is-black", false},
        TiffCase{"jpeg_24", 24, false, kTiffJpeg, "JPEG", "YCbCr", false},
        TiffCase{"lzw_24", 24, false, kTiffLzw, "LZW", "RGB color", true},
        TiffCase{"packbits_24", 24, false, kTiffPackBits, "PackBits", "RGB color", true},
        TiffCase{"none_24", 24, false, kTiffNone, "None", "RGB color", true}));

TEST_F(RasterEncodersTest, FaxCodingRefusesPagesOfMoreThanOneBit) {
  EncoderOptions options;
  // Group 4 codes runs of black and white and has no way to store an 8-bit index.
  options.tiffCompression = kTiffCcittGroup4;
  EXPECT_FALSE(WriteTiffFile(MakePicture(8), folder_ + "/page.tif", options));
  EXPECT_FALSE(fs::exists(folder_ + "/page.tif"));
}

TEST_F(RasterEncodersTest, TiffPagesAppendAndStayReadable) {
  if (!ProgramOnPath("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed (libtiff-tools)";
  const std::string path = folder_ + "/pages.tif";
  // Opened for reading as well as writing, because adding a page to a TIFF means going back to
  // link the new directory to the earlier ones.
  std::FILE* file = std::fopen(path.c_str(), "w+b");
  ASSERT_NE(file, nullptr);
  TiffWriter writer;
  ASSERT_TRUE(writer.Open(file));
  // Mixed depths make sure that settings of one page do not carry over to the next.
  const int depths[] = {24, 1, 8};
  for (int page = 0; page < 3; ++page) {
    EncoderOptions options;
    // Chosen per page, as Group 4 would refuse the 24-bit and 8-bit pages.
    options.tiffCompression = depths[page] == 1 ? kTiffCcittGroup4 : kTiffLzw;
    ASSERT_TRUE(writer.AppendPage(MakePicture(depths[page]), options, true));
    // Complete after every page, while the stream is still open.
    EXPECT_EQ(
        CommandOutput("identify -format %z " + ShellQuote(path + "[" + std::to_string(page) + "]")),
        depths[page] == 1 ? "1" : "8");
    // Another process reads the file here, so the page must have left the stream's buffer by now.
    const std::string info = CommandOutput("tiffinfo " + ShellQuote(path));
    size_t directories = 0;
    // Counts the directory headings, one per page; the search goes on one character further so
    // that it does not find the same heading again.
    for (size_t at = info.find("TIFF Directory"); at != std::string::npos;
         at = info.find("TIFF Directory", at + 1)) {
      ++directories;
    }
    EXPECT_EQ(directories, static_cast<size_t>(page + 1));
    // The total grows with the file: the second page is looked for as 1-2, the third as 2-3.
    EXPECT_NE(info.find("Page Number: " + std::to_string(page) + "-" + std::to_string(page + 1)),
              std::string::npos)
        << info;
  }
  EXPECT_TRUE(writer.Close());
  // The stream belongs to the test: Close on the writer leaves it open, and it is closed here
  // afterwards.
  EXPECT_EQ(std::fclose(file), 0);
  // Prints index and width for each page, which shows that the earlier pages are still reachable
  // after the file is closed.
  EXPECT_EQ(CommandOutput("identify -format '%p %w\\n' " + ShellQuote(path)), "0 37\n1 37\n2 37\n");
}

}  // namespace
}  // namespace morvenda::imaging
