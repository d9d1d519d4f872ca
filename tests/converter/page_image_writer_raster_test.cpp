// The raster formats of the page image writer, read back by independent
// decoders.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "converter/page_image_writer.h"
#include "imaging/raster_encoders.h"
#include "tests/support/image_tools.h"
#include "tests/support/metafile_records.h"
#include "tests/support/page_images.h"
#include "tests/support/test_paths.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;
using testing::CommandOutput;
using testing::DecodeToRgb;
using testing::Identify;
using testing::MakePageImage;
using testing::ProgramOnPath;
using testing::Rgb;
using testing::ShellQuote;

// Twelve colours that stay apart at 7 colour bits, black and white among them.
const Rgb kBlockColors[] = {{0, 0, 0},       {255, 255, 255}, {200, 30, 40},  {10, 120, 250},
                            {90, 90, 90},    {250, 220, 0},   {0, 160, 60},   {130, 0, 170},
                            {240, 240, 200}, {40, 40, 100},   {180, 120, 60}, {20, 200, 200}};

// Blocks are 40 pixels wide and 30 high, and each band of blocks starts three colours further on.
// Pixel (85, 65) gives 2 + 2 * 3 = 8, the pale yellow {240, 240, 200}.
Rgb BlockColor(int x, int y) { return kBlockColors[(x / 40 + y / 30 * 3) % 12]; }

// The weights add up to 256, so the shift maps white to exactly 255. {200, 30, 40} sums to 21060
// and becomes 82.
uint8_t Gray(const Rgb& c) {
  return static_cast<uint8_t>((77 * c[0] + 150 * c[1] + 29 * c[2]) >> 8);
}

// The kit's two-colour reduction: the nearer of black and white.
uint8_t Bilevel(const Rgb& c) {
  // Squared distances to the two corners of the colour cube. {10, 120, 250} is 77000 from black
  // and 78275 from white, so it turns black, if only just.
  int64_t toBlack = 0, toWhite = 0;
  for (int i = 0; i < 3; ++i) {
    toBlack += int64_t{c[i]} * c[i];
    toWhite += int64_t{255 - c[i]} * (255 - c[i]);
  }
  return toBlack <= toWhite ? 0 : 255;
}

// Builds the expected pixels row by row from the top, in the layout the decoded files are compared
// in. Mode 0 keeps the colour, 1 takes the gray level, and any other value reduces to black and
// white; the numbers agree with FormatCase::expect, which is passed straight in.
std::vector<uint8_t> Picture(int width, int height, Rgb (*color)(int, int), int mode) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = color(x, y);
      if (mode == 0) {
        rgb.insert(rgb.end(), c.begin(), c.end());
      } else {
        const uint8_t v = mode == 1 ? Gray(c) : Bilevel(c);
        // Gray and bilevel values still take three equal bytes, so a single comparison serves
        // every mode.
        rgb.insert(rgb.end(), {v, v, v});
      }
    }
  }
  return rgb;
}

// Reads index + 1 numbers and returns the last, so index 1 of "100 99.5" is 99.5. Empty text gives
// 0, which fails the resolution checks.
double Number(const std::string& text, size_t index) {
  std::istringstream in(text);
  double value = 0;
  for (size_t i = 0; i <= index; ++i) in >> value;
  return value;
}

// Base of the file-writing tests: each gets its own folder, and Write sends one page through a new
// writer.
class RasterWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ProgramOnPath("identify") || !ProgramOnPath("convert")) {
      GTEST_SKIP() << "ImageMagick (identify, convert) not installed";
    }
    char pattern[] = "/tmp/morvenda-raster-writer-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    // TearDown also runs after SetUp has skipped the test, when no folder was made and folder_ is
    // still empty.
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  // Settings of one Write call; a test changes only the fields it is about.
  struct Request {
    int bits = 24;
    int gray = 0;
    int dpi = 100;
    int rotation = 0;
    // Zero leaves the page at its own size; the writer resamples only when both fields are set.
    int outputWidth = 0;
    int outputHeight = 0;
    CompressionCode compression = CompressionCode::Automatic;
    int quality = 75;
  };

  // Writes one page through the writer as the converter drives it.
  bool Write(std::vector<uint8_t>& page, int width, int height, OutputFormat format,
             const std::string& path, const Request& r) {
    // A new writer for each call, so no setting or open file carries over from an earlier page.
    PageImageWriter writer;
    // Setup comes first and hands over the pixels, the setters then adjust the output, and Save
    // produces the file. The final 0 asks for a single-page file; the multi-page tests pass 1.
    writer.Setup(width, height, r.bits, r.gray, format, path, page.data(),
                 static_cast<int64_t>(page.size()), 0);
    writer.SetXResolution(r.dpi);
    writer.SetYResolution(r.dpi);
    writer.SetCompression(r.compression);
    writer.SetJpegQuality(r.quality);
    writer.SetRotation(r.rotation);
    writer.SetOutputSize(r.outputWidth, r.outputHeight);
    return writer.Save(path);
  }

  std::string folder_;
};

// --- Every format at 850 x 1100 (a Letter page at 100 dpi) ------------------

struct FormatCase {
  const char* label;
  OutputFormat format;
  // Used both as the file extension and as ImageMagick's format prefix, which forces the decoder
  // instead of leaving it to detection. That is why the Ras rows say "sun".
  const char* prefix;
  int bits;
  int gray;
  int expect;       // 0 colour, 1 gray levels, 2 black and white, 3 quantized gray, -1 lossy
  bool resolution;  // the format carries dots per inch
};

// GoogleTest finds this overload by argument-dependent lookup and shows the label for a failing
// case instead of the raw bytes of the struct.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.label; }

class RasterFormatTest : public RasterWriterTest,
                         public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RasterFormatTest, AnIndependentDecoderReadsThePage) {
  const FormatCase& c = GetParam();
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page." + c.prefix;
  Request request;
  request.bits = c.bits;
  request.gray = c.gray;
  // Without compression the TIFF row keeps exact pixels; Automatic would choose lossy JPEG at 24
  // bits.
  request.compression = CompressionCode::None;
  ASSERT_TRUE(Write(page, 850, 1100, c.format, path, request));
  const std::string spec = std::string(c.prefix) + ":" + path;
  EXPECT_EQ(Identify(spec, "%w %h"), "850 1100");
  if (c.resolution) {
    // BMP and PNG store whole pixels per metre, so 100 dpi becomes 3937 and reads back as about
    // 99.9998. The tolerance below allows for that.
    const std::string dpi =
        CommandOutput("identify -units PixelsPerInch -format '%x %y' " + ShellQuote(spec));
    EXPECT_NEAR(Number(dpi, 0), 100, 0.01) << dpi;
    EXPECT_NEAR(Number(dpi, 1), 100, 0.01) << dpi;
  }
  const std::vector<uint8_t> decoded = DecodeToRgb(spec);
  // A lossy file can only be held to its size, three bytes for each of the 935000 pixels.
  if (c.expect < 0) {
    EXPECT_EQ(decoded.size(), 850u * 1100 * 3);
  } else if (c.expect == 3) {
    // Gray levels through the 7-bit quantizer: neighbours may share a level.
    const std::vector<uint8_t> gray = Picture(850, 1100, BlockColor, 1);
    // Must stop the test on a mismatch, since the loop indexes decoded by the length of gray.
    ASSERT_EQ(decoded.size(), gray.size());
    size_t off = 0;
    // Counts the samples more than one level away from the exact gray; a difference of one is
    // accepted.
    for (size_t i = 0; i < gray.size(); ++i) off += std::abs(int{decoded[i]} - int{gray[i]}) > 1;
    EXPECT_EQ(off, 0u);
  } else {
    EXPECT_TRUE(decoded == Picture(850, 1100, BlockColor, c.expect));
  }
}

// The 4-bit and 8-bit colour rows can expect exact pixels because the twelve block colours fit
// even a 16-entry palette. Some formats override the request: wbmp and jbig come out black and
// white from 24 bits, and mng stays in colour although 8-bit gray is asked for.
INSTANTIATE_TEST_SUITE_P(
    Formats, RasterFormatTest,
    ::testing::Values(FormatCase{"bmp_24", OutputFormat::Bmp, "bmp", 24, 0, 0, true},
                      FormatCase{"bmp_4", OutputFormat::Bmp, "bmp", 4, 0, 0, true},
                      FormatCase{"gif", OutputFormat::Gif, "gif", 24, 0, 0, false},
                      FormatCase{"gif_gray", OutputFormat::Gif, "gif", 8, 1, 3, false},
                      FormatCase{"jpeg", OutputFormat::Jpeg, "jpg", 24, 0, -1, true},
                      FormatCase{"png_8", OutputFormat::Png, "png", 8, 0, 0, true},
                      FormatCase{"png_8_gray", OutputFormat::Png, "png", 8, 1, 3, true},
                      FormatCase{"png_1", OutputFormat::Png, "png", 1, 0, 2, true},
                      FormatCase{"ico", OutputFormat::Ico, "ico", 24, 0, 0, false},
                      FormatCase{"tiff", OutputFormat::Tiff, "tif", 24, 0, 0, true},
                      FormatCase{"tga_8", OutputFormat::Tga, "tga", 8, 0, 0, false},
                      FormatCase{"tga_8_gray", OutputFormat::Tga, "tga", 8, 1, 1, false},
                      FormatCase{"pcx_24", OutputFormat::Pcx, "pcx", 24, 0, 0, true},
                      FormatCase{"pcx_1", OutputFormat::Pcx, "pcx", 1, 0, 2, true},
                      FormatCase{"dcx_4", OutputFormat::Dcx, "dcx", 4, 0, 0, false},
                      FormatCase{"wbmp", OutputFormat::Wbmp, "wbmp", 24, 0, 2, false},
                      FormatCase{"pnm", OutputFormat::Pnm, "pnm", 24, 0, 0, false},
                      FormatCase{"pnm_gray", OutputFormat::Pnm, "pnm", 24, 1, 1, false},
                      FormatCase{"ras", OutputFormat::Ras, "sun", 24, 0, 0, false},
                      FormatCase{"ras_gray", OutputFormat::Ras, "sun", 8, 1, 1, false},
                      FormatCase{"jbig", OutputFormat::Jbg, "jbig", 24, 0, 2, false},
                      FormatCase{"mng", OutputFormat::Mng, "mng", 8, 1, 0, false}));

TEST_F(RasterWriterTest, JpegIsProgressiveAtTheResolutionAndGrayOnRequest) {
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.jpg";
  Request request;
  request.bits = 8;  // ignored by JPEG
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Jpeg, path, request));
  // The first component is sampled 2x2 against 1x1 for the others, so chroma is halved in both
  // directions. An interlace value of JPEG means progressive.
  EXPECT_EQ(Identify(path, "%[colorspace] %[jpeg:sampling-factor] %[interlace]"),
            "sRGB 2x2,1x1,1x1 JPEG");
  if (ProgramOnPath("file")) {
    const std::string kind = CommandOutput("file -b " + ShellQuote(path));
    EXPECT_NE(kind.find("progressive"), std::string::npos) << kind;
    EXPECT_NE(kind.find("density 100x100"), std::string::npos) << kind;
  }
  // The depth stays at 8, so the change to a gray colourspace comes from this switch alone.
  request.gray = 1;
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Jpeg, path, request));
  EXPECT_EQ(Identify(path, "%[colorspace]"), "Gray");
}

TEST_F(RasterWriterTest, PngGrayIsAPaletteOnlyBelow24Bits) {
  if (!ProgramOnPath("file")) GTEST_SKIP() << "file not installed";
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.png";
  // Every row is written with the gray switch on. At 24 bits the file is still plain RGB, while
  // the lower depths give a colormap with that many bits per index.
  const struct {
    int bits;
    const char* kind;
  } cases[] = {{8, "850 x 1100, 8-bit colormap"},
               {24, "850 x 1100, 8-bit/color RGB"},
               {4, "850 x 1100, 4-bit colormap"},
               {1, "850 x 1100, 1-bit colormap"}};
  for (const auto& c : cases) {
    Request request;
    request.bits = c.bits;
    request.gray = 1;
    ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Png, path, request));
    const std::string kind = CommandOutput("file -b " + ShellQuote(path));
    EXPECT_NE(kind.find(c.kind), std::string::npos) << kind;
  }
}

TEST_F(RasterWriterTest, Jpeg2000KeepsSizeAndComponents) {
  if (!ProgramOnPath("opj_dump")) GTEST_SKIP() << "opj_dump not installed (libopenjp2-tools)";
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  for (OutputFormat format : {OutputFormat::Jp2, OutputFormat::Jpc}) {
    for (int gray : {0, 1}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(format)) + "/" + std::to_string(gray));
      // OpenJPEG's tools choose the container or the bare codestream by extension, so each format
      // needs its own.
      const std::string path = folder_ + (format == OutputFormat::Jp2 ? "/page.jp2" : "/page.j2k");
      Request request;
      request.gray = gray;
      ASSERT_TRUE(Write(page, 850, 1100, format, path, request));
      const std::string dump = CommandOutput("opj_dump -i " + ShellQuote(path));
      EXPECT_NE(dump.find("x1=850, y1=1100"), std::string::npos) << dump.substr(0, 400);
      // The gray switch must reduce the file to one component, not merely store three equal ones.
      EXPECT_NE(dump.find(gray ? "numcomps=1" : "numcomps=3"), std::string::npos);
    }
  }
}

TEST_F(RasterWriterTest, PgxIsAlwaysGrayAndAcceptedByOpenJpeg) {
  if (!ProgramOnPath("opj_compress")) GTEST_SKIP() << "opj_compress not installed";
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.pgx";
  // The default request leaves the gray switch off, yet the file must hold gray samples.
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Pgx, path, Request{}));
  const std::string bytes = testing::ReadWholeFile(path);
  const std::string head = "PG ML + 8 850 1100\n";
  // One byte for each pixel after the 19-byte header: 19 + 935000 = 935019.
  ASSERT_EQ(bytes.size(), head.size() + 850u * 1100);
  EXPECT_EQ(bytes.substr(0, head.size()), head);
  const std::vector<uint8_t> gray = Picture(850, 1100, BlockColor, 1);
  // Checks a sample of the pixels. A step of 997 moves on one row and 147 columns each time, so
  // the probes spread over the width instead of staying in one column.
  for (size_t i = 0; i < 850u * 1100; i += 997) {
    // Picture stores each gray value three times, so pixel i starts at 3 * i, while the file has
    // it once.
    ASSERT_EQ(static_cast<uint8_t>(bytes[head.size() + i]), gray[3 * i]);
  }
  // Exit status 0 shows that a separate reader accepts the header and the data together.
  EXPECT_EQ(testing::RunCommand("opj_compress -i " + ShellQuote(path) + " -o " +
                                ShellQuote(folder_ + "/x.j2k") + " >/dev/null 2>&1"),
            0);
}

TEST_F(RasterWriterTest, JbigDecodesToA850By1100Bitmap) {
  if (!ProgramOnPath("jbgtopbm")) GTEST_SKIP() << "jbgtopbm not installed (jbigkit-bin)";
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.jbg";
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Jbg, path, Request{}));
  // The bitmap made by jbgtopbm is what gets compared, so the pixels pass through JBIG-KIT's own
  // decoder. The %k in the format below counts distinct colours, hence the closing 2.
  const std::string pbm = folder_ + "/page.pbm";
  ASSERT_EQ(testing::RunCommand("jbgtopbm " + ShellQuote(path) + " " + ShellQuote(pbm)), 0);
  EXPECT_EQ(Identify(pbm, "%w %h %k"), "850 1100 2");
  EXPECT_TRUE(DecodeToRgb(pbm) == Picture(850, 1100, BlockColor, 2));
}

TEST_F(RasterWriterTest, DcxIsRecognisedWithOnePcxFrame) {
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.dcx";
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Dcx, path, Request{}));
  // identify prints one line for each frame, so equality with a single line also proves there is
  // just one page inside.
  EXPECT_EQ(CommandOutput("identify -format '%m %w %h\\n' " + ShellQuote(path)), "DCX 850 1100\n");
  if (ProgramOnPath("file")) {
    EXPECT_NE(CommandOutput("file -b " + ShellQuote(path)).find("DCX"), std::string::npos);
  }
}

// --- Output depth by format, requested depth and gray switch -----------------

// What a decoded picture holds.
enum class Holds {
  Colour,
  Palette256,
  Palette16,
  // Exact gray values, compared pixel by pixel. The two gray palette kinds below are only checked
  // for being gray and for their number of colours.
  GrayLevels,
  GrayPalette256,
  GrayPalette16,
  BlackWhite
};

struct DepthCase {
  OutputFormat format;
  const char* prefix;
  int bits;
  int gray;
};

// The writer's decisions, in the order format, requested depth, gray switch.
Holds ExpectedHolds(OutputFormat format, int bits, int gray) {
  // Any other depth, such as 24, means direct colour, except for GIF, which is handled further
  // down.
  const bool palette = bits == 1 || bits == 4 || bits == 8;
  switch (format) {
    case OutputFormat::Wbmp:
    case OutputFormat::Jbg:
      return Holds::BlackWhite;
    case OutputFormat::Mng:
      return Holds::Colour;
    case OutputFormat::Pnm:
    case OutputFormat::Ras:
      return gray ? Holds::GrayLevels : Holds::Colour;
    case OutputFormat::Tga:
      // Targa has a palette or gray form only at 8 bits here; at 1 or 4 bits it stays in full
      // colour even with the gray switch on.
      if (bits != 8) return Holds::Colour;
      return gray ? Holds::GrayLevels : Holds::Palette256;
    default:
      break;
  }
  // GIF cannot hold direct colour, so 24 bits becomes 8 and falls through to the palette rules:
  // GIF at 24 with gray gives GrayPalette256. PNG at 24 with gray returns Colour, the switch
  // having no effect.
  if (!palette && format == OutputFormat::Gif)
    bits = 8;
  else if (!palette)
    return Holds::Colour;
  // Tested before the gray switch, which makes no difference at one bit.
  if (bits == 1) return Holds::BlackWhite;
  if (bits == 4) return gray ? Holds::GrayPalette16 : Holds::Palette16;
  return gray ? Holds::GrayPalette256 : Holds::Palette256;
}

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << c.prefix << "_" << c.bits << (c.gray ? "_gray" : "");
}

class RasterDepthTest : public RasterWriterTest, public ::testing::WithParamInterface<DepthCase> {};

// Writes a small many-coloured page at each format, depth and gray setting, then judges the
// decoded pixels by the kind ExpectedHolds names.
TEST_P(RasterDepthTest, TheFileHoldsWhatTheWriterDecided) {
  const DepthCase& c = GetParam();
  // Nearly every pixel its own colour, so a palette shows as few colours.
  constexpr int kW = 64, kH = 48;
  // Called without a colour function, MakePageImage paints its default pattern; the exact
  // comparisons below rely on that being testing::PatternColor.
  std::vector<uint8_t> page = MakePageImage(kW, kH);
  const std::string path = folder_ + "/page." + c.prefix;
  Request request;
  request.bits = c.bits;
  request.gray = c.gray;
  // Keeps the TIFF rows exact, as the Colour case compares every byte.
  request.compression = CompressionCode::None;
  ASSERT_TRUE(Write(page, kW, kH, c.format, path, request));
  const std::vector<uint8_t> decoded = DecodeToRgb(std::string(c.prefix) + ":" + path);
  ASSERT_EQ(decoded.size(), size_t{kW} * kH * 3);
  std::set<uint32_t> colours;
  bool allGray = true;
  for (size_t i = 0; i < decoded.size(); i += 3) {
    // Packs a pixel into one integer, so the set's size is the number of distinct colours.
    colours.insert(decoded[i] << 16 | decoded[i + 1] << 8 | decoded[i + 2]);
    allGray = allGray && decoded[i] == decoded[i + 1] && decoded[i] == decoded[i + 2];
  }
  // A lambda, so that the reference picture is built only for the cases that compare with it.
  auto original = [&] {
    std::vector<uint8_t> rgb;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const Rgb p = testing::PatternColor(x, y);
        rgb.insert(rgb.end(), p.begin(), p.end());
      }
    }
    return rgb;
  };
  switch (ExpectedHolds(c.format, c.bits, c.gray)) {
    case Holds::Colour:
      EXPECT_TRUE(decoded == original());
      break;
    case Holds::Palette256:
      EXPECT_LE(colours.size(), 256u);
      // The lower bound matters too: a file reduced to 16 colours would satisfy the upper limit
      // alone. With 3072 mostly different pixels, a real 256-entry palette should be more than
      // half used.
      EXPECT_GT(colours.size(), 128u);
      EXPECT_FALSE(allGray);
      break;
    case Holds::Palette16:
      EXPECT_LE(colours.size(), 16u);
      // More than 8 colours shows that the fourth index bit is in use.
      EXPECT_GT(colours.size(), 8u);
      EXPECT_FALSE(allGray);
      break;
    case Holds::GrayLevels: {
      std::vector<uint8_t> gray;
      for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
          const uint8_t v = Gray(testing::PatternColor(x, y));
          gray.insert(gray.end(), {v, v, v});
        }
      }
      EXPECT_TRUE(decoded == gray);
      break;
    }
    case Holds::GrayPalette256:
      EXPECT_TRUE(allGray);
      // No lower bound here, since neighbouring gray levels may merge in the quantizer.
      EXPECT_LE(colours.size(), 256u);
      break;
    case Holds::GrayPalette16:
      EXPECT_TRUE(allGray);
      EXPECT_LE(colours.size(), 16u);
      break;
    case Holds::BlackWhite:
      EXPECT_TRUE(allGray);
      EXPECT_LE(colours.size(), 2u);
      break;
  }
}

// Crosses 13 formats with four depths and both gray settings, 104 cases in all. JPEG has no row,
// because its lossy pixels could not meet the exact comparisons.
std::vector<DepthCase> AllDepthCases() {
  const std::pair<OutputFormat, const char*> formats[] = {
      {OutputFormat::Bmp, "bmp"}, {OutputFormat::Gif, "gif"},   {OutputFormat::Png, "png"},
      {OutputFormat::Ico, "ico"}, {OutputFormat::Tga, "tga"},   {OutputFormat::Pcx, "pcx"},
      {OutputFormat::Dcx, "dcx"}, {OutputFormat::Wbmp, "wbmp"}, {OutputFormat::Pnm, "pnm"},
      {OutputFormat::Ras, "sun"}, {OutputFormat::Jbg, "jbig"},  {OutputFormat::Mng, "mng"},
      {OutputFormat::Tiff, "tif"}};
  std::vector<DepthCase> cases;
  for (const auto& [format, prefix] : formats) {
    for (int bits : {1, 4, 8, 24}) {
      for (int gray : {0, 1}) cases.push_back(DepthCase{format, prefix, bits, gray});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, RasterDepthTest, ::testing::ValuesIn(AllDepthCases()));

// --- TIFF compression ---------------------------------------------------------

TEST(TiffCompressionTest, ValueByCodeAndDepth) {
  using imaging::kTiffCcittGroup3;
  using imaging::kTiffCcittGroup4;
  using imaging::kTiffCcittRle;
  using imaging::kTiffJpeg;
  using imaging::kTiffLzw;
  using imaging::kTiffNone;
  using imaging::kTiffPackBits;
  const CompressionCode codes[] = {CompressionCode::Lzw,         CompressionCode::Jpeg,
                                   CompressionCode::PackBits,    CompressionCode::CcittGroup4,
                                   CompressionCode::CcittGroup3, CompressionCode::CcittRle,
                                   CompressionCode::Automatic};
  // Rows: depth 1, 4, 8, 24; columns: the codes above. One-bit JPEG becomes
  // Group 4.
  const uint32_t expected[4][7] = {
      {kTiffLzw, kTiffCcittGroup4, kTiffCcittGroup4, kTiffCcittGroup4, kTiffCcittGroup3,
       kTiffCcittRle, kTiffCcittGroup4},
      {kTiffLzw, kTiffLzw, kTiffPackBits, kTiffLzw, kTiffLzw, kTiffLzw, kTiffLzw},
      {kTiffLzw, kTiffJpeg, kTiffPackBits, kTiffLzw, kTiffLzw, kTiffLzw, kTiffLzw},
      {kTiffLzw, kTiffJpeg, kTiffPackBits, kTiffJpeg, kTiffJpeg, kTiffJpeg, kTiffJpeg}};
  // Same order as the rows of expected. A code that does not suit the depth falls back: CCITT
  // codes become LZW at 4 and 8 bits and JPEG at 24, while JPEG itself becomes LZW at 4 bits.
  const int depths[] = {1, 4, 8, 24};
  for (int d = 0; d < 4; ++d) {
    // None is honoured at every depth, so it is checked apart from the table.
    EXPECT_EQ(PageImageWriter::TiffCompressionFor(CompressionCode::None, depths[d]), kTiffNone);
    for (int c = 0; c < 7; ++c) {
      EXPECT_EQ(PageImageWriter::TiffCompressionFor(codes[c], depths[d]), expected[d][c])
          << depths[d] << " " << static_cast<int>(codes[c]);
    }
  }
  // Codes outside the list act as Automatic.
  EXPECT_EQ(PageImageWriter::TiffCompressionFor(static_cast<CompressionCode>(77), 24), kTiffJpeg);
}

// One TIFF request together with the text tiffinfo should print for it.
struct TiffCase {
  const char* label;
  int bits;
  int gray;
  CompressionCode code;
  const char* scheme;
  const char* other;  // a further line tiffinfo must show
};

void PrintTo(const TiffCase& c, std::ostream* os) { *os << c.label; }

class TiffWriterTest : public RasterWriterTest, public ::testing::WithParamInterface<TiffCase> {};

// Checks the tag values in finished files, where TiffCompressionTest only checks the choice of
// code.
TEST_P(TiffWriterTest, TiffinfoShowsTheCompression) {
  if (!ProgramOnPath("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed (libtiff-tools)";
  const TiffCase& c = GetParam();
  std::vector<uint8_t> page = MakePageImage(850, 1100, BlockColor);
  const std::string path = folder_ + "/page.tif";
  Request request;
  request.bits = c.bits;
  request.gray = c.gray;
  request.compression = c.code;
  ASSERT_TRUE(Write(page, 850, 1100, OutputFormat::Tiff, path, request));
  const std::string info = CommandOutput("tiffinfo " + ShellQuote(path));
  // The newline closes the match, so a scheme whose name merely begins with the expected text does
  // not pass.
  EXPECT_NE(info.find(std::string("Compression Scheme: ") + c.scheme + "\n"), std::string::npos)
      << info;
  EXPECT_NE(info.find(c.other), std::string::npos) << info;
  EXPECT_NE(info.find("Resolution: 100, 100 pixels/inch"), std::string::npos) << info;
  EXPECT_EQ(Identify(path, "%w %h"), "850 1100");
}

// Some rows show a side effect of the code on the pixels: JPEG at 8 bits is stored as gray,
// "min-is-black", even with the gray switch off, and LZW with 8-bit gray still uses a palette. The
// jpeg_1 and jpeg_4 rows show the fallbacks reaching the file.
INSTANTIATE_TEST_SUITE_P(
    Codes, TiffWriterTest,
    ::testing::Values(
        TiffCase{"auto_24", 24, 0, CompressionCode::Automatic, "JPEG", "YCbCr"},
        TiffCase{"auto_1", 1, 0, CompressionCode::Automatic, "CCITT Group 4", "Bits/Sample: 1"},
        TiffCase{"jpeg_8", 8, 0, CompressionCode::Jpeg, "JPEG", "min-is-black"},
        TiffCase{"packbits_4", 4, 0, CompressionCode::PackBits, "PackBits", "Bits/Sample: 4"},
        TiffCase{"jpeg_1", 1, 0, CompressionCode::Jpeg, "CCITT Group 4", "Bits/Sample: 1"},
        TiffCase{"jpeg_4", 4, 0, CompressionCode::Jpeg, "LZW", "RGB color"},
        TiffCase{"g3_1", 1, 0, CompressionCode::CcittGroup3, "CCITT Group 3", "Bits/Sample: 1"},
        TiffCase{"rle_1", 1, 0, CompressionCode::CcittRle, "CCITT RLE", "Bits/Sample: 1"},
        TiffCase{"lzw_8_gray", 8, 1, CompressionCode::Lzw, "LZW", "palette"},
        TiffCase{"none_1", 1, 0, CompressionCode::None, "None", "Bits/Sample: 1"},
        TiffCase{"none_4", 4, 0, CompressionCode::None, "None", "Bits/Sample: 4"},
        TiffCase{"none_8", 8, 0, CompressionCode::None, "None", "Bits/Sample: 8"},
        TiffCase{"none_24", 24, 0, CompressionCode::None, "None", "RGB color"}));

// --- Turns and resampling -------------------------------------------------------

TEST_F(RasterWriterTest, QuarterTurnsAndFreeRotation) {
  // Unequal sides, so a quarter turn that failed to swap width and height would be noticed.
  constexpr int kW = 100, kH = 80;
  std::vector<uint8_t> page = MakePageImage(kW, kH);
  const std::string path = folder_ + "/page.png";
  auto original = [](int x, int y) { return testing::PatternColor(x, y); };
  // At 45 degrees the bounding box is (100 + 80) * 0.7071 = 127.3 on each side, rounded up to 128.
  // The turns by -90 and 270 must give the same picture.
  const struct {
    int rotation;
    int width;
    int height;
  } cases[] = {{90, 80, 100}, {-90, 80, 100}, {270, 80, 100}, {180, 100, 80}, {45, 128, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    Request request;
    request.rotation = c.rotation;
    ASSERT_TRUE(Write(page, kW, kH, OutputFormat::Png, path, request));
    // Has to hold before at() is used, which computes its index from the expected width.
    ASSERT_EQ(Identify(path, "%w %h"), std::to_string(c.width) + " " + std::to_string(c.height));
    const std::vector<uint8_t> rgb = DecodeToRgb(path);
    auto at = [&](int x, int y) {
      const size_t i = (size_t(y) * c.width + x) * 3;
      return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    };
    if (c.rotation == 90) {
      // Clockwise: the top-left pixel was the bottom-left one.
      EXPECT_EQ(at(0, 0), original(0, kH - 1));
      EXPECT_EQ(at(c.width - 1, 0), original(0, 0));
      // Clockwise, new (x, y) shows old (y, kH - 1 - x), so (10, 20) comes from (20, 69). An
      // off-centre point catches a mirrored picture that a single corner could miss.
      EXPECT_EQ(at(10, 20), original(20, kH - 1 - 10));
    } else if (c.rotation == 270 || c.rotation == -90) {
      EXPECT_EQ(at(0, 0), original(kW - 1, 0));
      // The opposite turn: new (x, y) shows old (kW - 1 - y, x), so (10, 20) comes from (79, 10).
      EXPECT_EQ(at(10, 20), original(kW - 1 - 20, 10));
    } else if (c.rotation == 180) {
      EXPECT_EQ(at(10, 20), original(kW - 1 - 10, kH - 1 - 20));
    } else {
      // The free rotation's uncovered corners are white.
      EXPECT_EQ(at(0, 0), (Rgb{255, 255, 255}));
      EXPECT_EQ(at(c.width - 1, c.height - 1), (Rgb{255, 255, 255}));
    }
  }
}

TEST_F(RasterWriterTest, ResamplesOnlyWhenBothSizesAreSet) {
  std::vector<uint8_t> page = MakePageImage(100, 80);
  const std::string path = folder_ + "/page.bmp";
  // One size alone is ignored. With both set, the page is stretched to them without keeping its
  // proportions, as 300 by 20 shows.
  const struct {
    int width;
    int height;
    const char* size;
  } cases[] = {{500, 0, "100 80"}, {0, 500, "100 80"}, {50, 40, "50 40"}, {300, 20, "300 20"}};
  for (const auto& c : cases) {
    Request request;
    request.outputWidth = c.width;
    request.outputHeight = c.height;
    ASSERT_TRUE(Write(page, 100, 80, OutputFormat::Bmp, path, request));
    EXPECT_EQ(Identify(path, "%w %h"), c.size);
  }
  // Nearest pixel, truncated: new (x, y) shows old (x * 100 / 50, y * 80 / 40).
  Request request;
  request.outputWidth = 50;
  request.outputHeight = 40;
  ASSERT_TRUE(Write(page, 100, 80, OutputFormat::Bmp, path, request));
  const std::vector<uint8_t> rgb = DecodeToRgb(path);
  // New pixel (7, 9) comes from old (14, 18). In the decoded bytes it starts at (9 * 50 + 7) * 3 =
  // 1371.
  const Rgb expected = testing::PatternColor(2 * 7, 2 * 9);
  const size_t i = (9 * 50 + 7) * 3;
  EXPECT_EQ((Rgb{rgb[i], rgb[i + 1], rgb[i + 2]}), expected);
}

// --- Multi-page TIFF ------------------------------------------------------------

TEST_F(RasterWriterTest, MultiPageTiffHoldsEveryPageInOrderAndIsCompleteAfterEach) {
  if (!ProgramOnPath("tiffinfo")) GTEST_SKIP() << "tiffinfo not installed (libtiff-tools)";
  const std::string path = folder_ + "/document.tif";
  {
    // Leaves a file at the target path, so the first page has to replace it instead of appending
    // to it.
    std::FILE* old = std::fopen(path.c_str(), "wb");
    ASSERT_NE(old, nullptr);
    std::fputs("an older file that must go", old);
    std::fclose(old);
  }
  // Different widths identify the pages, so the list of widths read back proves their order. The
  // depths differ as well, as each page of the file has its own.
  const int widths[] = {120, 90, 60};
  const int depths[] = {24, 1, 8};
  PageImageWriter writer;
  writer.SetSpillThreshold(100);  // every page goes through its temporary file
  // Keeps every page's pixels alive for the whole run. When the outer vector grows, the inner
  // vectors are moved and their buffers stay where they are.
  std::vector<std::vector<uint8_t>> pages;
  for (int page = 0; page < 3; ++page) {
    pages.push_back(MakePageImage(widths[page], 50));
    writer.Setup(widths[page], 50, depths[page], 0, OutputFormat::Tiff, path, pages.back().data(),
                 static_cast<int64_t>(pages.back().size()), 1);
    writer.SetXResolution(100);
    writer.SetYResolution(100);
    // The name is already set after Setup, so spilling does not wait for Save.
    ASSERT_FALSE(writer.TempFileName().empty());
    // Copied now because Save clears the name, and the path is still needed to see that the file
    // has gone.
    const std::string spilled = writer.TempFileName();
    ASSERT_TRUE(writer.Save(path));
    // The page's temporary file goes once it is appended.
    EXPECT_TRUE(writer.TempFileName().empty());
    EXPECT_FALSE(fs::exists(spilled));
    // Called between pages on the same writer; the next Setup must still add to this document and
    // not start it again.
    writer.ReleaseResources();
    // Readable with every page so far while the writer still holds the file.
    std::string sizes;
    // After the second page this is "120\n90\n", one line for each page in the order written.
    for (int i = 0; i <= page; ++i) sizes += std::to_string(widths[i]) + "\n";
    EXPECT_EQ(CommandOutput("identify -format '%w\\n' " + ShellQuote(path)), sizes);
  }
  const std::string info = CommandOutput("tiffinfo " + ShellQuote(path));
  // tiffinfo counts pages from zero, so the third of three is shown as 2-3.
  EXPECT_NE(info.find("Page Number: 2-3"), std::string::npos) << info;
  EXPECT_NE(info.find("multi-page document"), std::string::npos) << info;
  EXPECT_EQ(info.find("older"), std::string::npos);
}

// A failed open must not spoil the writer: the second Save runs without another Setup, so the page
// and its settings have to survive the first.
TEST_F(RasterWriterTest, AMultiPageFileThatCannotBeOpenedFailsThePage) {
  std::vector<uint8_t> page = MakePageImage(20, 10);
  const std::string path = folder_ + "/missing/document.tif";
  PageImageWriter writer;
  writer.Setup(20, 10, 24, 0, OutputFormat::Tiff, path, page.data(),
               static_cast<int64_t>(page.size()), 1);
  EXPECT_FALSE(writer.Save(path));
  EXPECT_FALSE(fs::exists(path));
  // A later page whose folder exists gets the file.
  fs::create_directory(folder_ + "/missing");
  EXPECT_TRUE(writer.Save(path));
  EXPECT_EQ(Identify(path, "%w %h"), "20 10");
}

// --- Failures -------------------------------------------------------------------

TEST_F(RasterWriterTest, PagesBeyondAFormatsLimitsFailWithNoFile) {
  // 70000 is beyond 65535, the largest value the 16-bit size fields of these four formats can
  // hold.
  std::vector<uint8_t> page = MakePageImage(70000, 1, [](int, int) { return Rgb{0, 0, 0}; });
  for (const auto& [format, name] :
       {std::pair{OutputFormat::Gif, "gif"}, std::pair{OutputFormat::Tga, "tga"},
        std::pair{OutputFormat::Pcx, "pcx"}, std::pair{OutputFormat::Jpeg, "jpg"}}) {
    SCOPED_TRACE(name);
    const std::string path = folder_ + "/page." + name;
    Request request;
    request.bits = 8;
    EXPECT_FALSE(Write(page, 70000, 1, format, path, request));
    // A refused page must not leave an empty or partial file behind.
    EXPECT_FALSE(fs::exists(path));
  }
  // Turned a quarter, the same page fits neither as a 70000-row GIF.
  Request turned;
  // The turn makes the page 1 wide and 70000 high, so the limit has to be applied to the size
  // after rotation.
  turned.rotation = 90;
  EXPECT_FALSE(Write(page, 70000, 1, OutputFormat::Gif, folder_ + "/turned.gif", turned));
  // PNG sizes are 32 bits wide, so the same page succeeds there, which ties the failures above to
  // the formats and not to the page.
  EXPECT_TRUE(Write(page, 70000, 1, OutputFormat::Png, folder_ + "/wide.png", Request{}));
}

// Ska is a known format code that the writer turns down, unlike an unknown code, which falls back
// to BMP.
TEST_F(RasterWriterTest, SkaIsNotWritten) {
  std::vector<uint8_t> page = MakePageImage(20, 10);
  const std::string path = folder_ + "/page.ska";
  EXPECT_FALSE(Write(page, 20, 10, OutputFormat::Ska, path, Request{}));
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(RasterWriterTest, UnknownFormatsAreWrittenAsBmp) {
  std::vector<uint8_t> page = MakePageImage(20, 10);
  // No extension, so identify has to recognise the format from the file's contents.
  const std::string path = folder_ + "/page";
  ASSERT_TRUE(Write(page, 20, 10, static_cast<OutputFormat>(99), path, Request{}));
  EXPECT_EQ(Identify(path, "%w %h"), "20 10");
  // ImageMagick may add a version digit, as in BMP3, so only the first three letters are compared.
  EXPECT_EQ(Identify(path, "%m").substr(0, 3), "BMP");
}

}  // namespace
}  // namespace morvenda::converter
