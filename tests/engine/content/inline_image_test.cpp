// Inline images: the abbreviated dictionary, filtered data read in place,
// and the search for EI, which must start after the data whatever the
// device read, so that the operator after the image still runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/content/image_test_device.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::ImageRecordingDevice;

std::vector<std::string> Images(const ImageRecordingDevice& device) {
  std::vector<std::string> out;
  for (const std::string& entry : device.log) {
    if (entry.rfind("Image", 0) == 0 || entry.rfind("Stencil", 0) == 0) out.push_back(entry);
  }
  return out;
}

// 10 20 30 40 45 49 50 60 compressed by Python's zlib (level 9); the
// decoded bytes hold "EI".
const std::string kFlateData("\x78\xda\x13\x50\x30\x70\x70\xf5\x0c\x48\x00\x00\x06\xb7\x01\xdf",
                             16);

struct InlineCase {
  const char* label;
  std::string image;  // from BI to the end of the data
  std::string expected;
};

TEST(InlineImageTest, AbbreviationsAndFiltersReachTheDevice) {
  const InlineCase cases[] = {
      {"short names", "BI /W 2 /H 1 /CS /G /BPC 8 ID \x10\x20",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 1 data 1020"},
      {"full names",
       "BI /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 ID \x10\x20",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 1 data 1020"},
      {"rgb, 4 bits", "BI /W 3 /H 1 /CS /RGB /BPC 4 ID \x12\x34\x56\x78\x9a",
       "Image 3x1 c 3 b 4 space 2 decode 0 1 kind 10 key none inline 1 data 123456789a"},
      {"cmyk, 2 bits, decode", "BI /W 1 /H 2 /CS /CMYK /BPC 2 /D [1 0 0 1 0 1 0 1] ID \x1b\xe4",
       "Image 1x2 c 4 b 2 space 4 decode 1 -1 kind 10 key none inline 1 data 1be4"},
      {"indexed", "BI /W 2 /H 1 /CS [/I /RGB 1 <ff000000ff00>] /BPC 1 ID \x40",
       "Image 2x1 c 1 b 1 space 7 decode 0 1 kind 10 key none inline 1 data 40"},
      {"interpolate", "BI /W 2 /H 1 /CS /G /BPC 8 /I true ID \x10\x20",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 1 data 1020"},
      {"16 bits", "BI /W 2 /H 1 /CS /G /BPC 16 ID \x12\x34\xab\xcd",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 1 data 12ab"},
      {"colour key", "BI /W 2 /H 1 /CS /G /BPC 8 /Mask [0 16] ID \x10\x20",
       "Image 2x1 c 1 b 8 space 0 decode 0 1 kind 10 key 0 16 inline 1 data 1020"},
      {"stencil", std::string("BI /IM true /W 9 /H 2 ID \xff\x80\x00\x7f", 29),
       "Stencil 9x2 invert 0 inline 1 data ff80007f"},
      {"stencil decode 1 0", std::string("BI /IM true /W 9 /H 2 /D [1 0] ID \xff\x80\x00\x7f", 38),
       "Stencil 9x2 invert 1 inline 1 data ff80007f"},
      {"hex", "BI /W 2 /H 2 /CS /G /BPC 8 /F /AHx ID 10 20 45 49>",
       "Image 2x2 c 1 b 8 space 0 decode 0 1 kind 1 key none inline 1 data 10204549"},
      {"flate", "BI /W 4 /H 2 /CS /G /BPC 8 /F /Fl ID " + kFlateData,
       "Image 4x2 c 1 b 8 space 0 decode 0 1 kind 7 key none inline 1 data 1020304045495060"},
      {"ascii85 then flate", "BI /W 4 /H 2 /CS /G /BPC 8 /F [/A85 /Fl] ID GhNg-0Q;\"($qL?u#.FWj~>",
       "Image 4x2 c 1 b 8 space 0 decode 0 1 kind 7 key none inline 1 data 1020304045495060"},
      {"raw data holding EI", "BI /W 4 /H 1 /CS /G /BPC 8 ID aEIb",
       "Image 4x1 c 1 b 8 space 0 decode 0 1 kind 10 key none inline 1 data 61454962"},
  };
  for (const InlineCase& c : cases) {
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    testing::RunContentOnPage("q " + c.image + " EI 7 w Q", &device);
    std::vector<std::string> images = Images(device);
    ASSERT_EQ(images.size(), 1u) << c.label;
    EXPECT_EQ(images[0], c.expected) << c.label;
    EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u) << c.label;
    EXPECT_EQ(device.Matching("PopState").size(), 1u) << c.label;
    EXPECT_EQ(reports.Count(), 0) << c.label << ": " << reports.LastMessage();
  }
}

// A device may read all of an inline image, part of it or nothing (the
// raster device reads nothing for a stencil whose colour paints nothing):
// the data is read to its end either way, so an "EI" inside it never ends
// the image early.
TEST(InlineImageTest, DataHoldingEIIsSkippedWhateverTheDeviceReads) {
  const char* images[] = {
      "BI /IM true /W 16 /H 2 ID EIEI",
      "BI /W 4 /H 2 /CS [/Separation /None /G << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] "
      "/N 1 >>] /BPC 8 ID EI EI Q",
      "BI /W 4 /H 2 /CS /G /BPC 8 /F /AHx ID 45 49 45 49 20 45 49 51>",
  };
  for (int64_t limit : {int64_t{-1}, int64_t{1}, int64_t{0}}) {
    for (const char* image : images) {
      ImageRecordingDevice device;
      if (limit == 0) {
        device.readsImageData = false;
      } else {
        device.readLimit = limit;
      }
      ErrorReportObserver reports;
      testing::RunContentOnPage(std::string(image) + " EI 7 w", &device);
      EXPECT_EQ(Images(device).size(), 1u) << image << " " << limit;
      EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u) << image << " " << limit;
      EXPECT_EQ(device.Matching("PopState").size(), 0u) << image << " " << limit;
      EXPECT_EQ(reports.Count(), 0) << image << " " << limit << ": " << reports.LastMessage();
    }
  }
}

TEST(InlineImageTest, DamagedImagesAreReportedAndParsingResumesAfterEI) {
  struct DamagedCase {
    const char* label;
    std::string image;
    bool drawn;
    const char* message;  // the one report, "" for none, or null for any
  };
  const DamagedCase cases[] = {
      {"no width", "BI /H 1 /CS /G /BPC 8 ID ab", false, nullptr},
      {"width 0", "BI /W 0 /H 1 /CS /G /BPC 8 ID ab", false, "bad image size"},
      {"height -5", "BI /W 1 /H -5 /CS /G /BPC 8 ID ab", false, "bad image size"},
      {"200000 x 200000", "BI /W 200000 /H 200000 /CS /RGB /BPC 16 ID abcd", false,
       "bad image size"},
      {"huge stencil", "BI /IM true /W 2147483647 /H 2147483647 ID abcd", false, "bad image size"},
      {"unknown colour space", "BI /W 1 /H 1 /CS /Nothing /BPC 8 ID a", false, nullptr},
      {"no bits", "BI /W 1 /H 1 /CS /G ID a", false, nullptr},
      // The hex data ends before the declared size; what was read is drawn.
      {"short filtered data", "BI /W 4 /H 4 /CS /G /BPC 8 /F /AHx ID 1020>", true, ""},
      {"unknown filter", "BI /W 1 /H 1 /CS /G /BPC 8 /F /Nope ID a", true, nullptr},
      {"operator inside the dictionary", "BI /W 1 q /H 1 /CS /G /BPC 8 ID a", true, nullptr},
      {"number as a key", "BI /W 1 5 /H 1 /CS /G /BPC 8 ID a", true, nullptr},
  };
  for (const DamagedCase& c : cases) {
    ImageRecordingDevice device;
    ErrorReportObserver reports;
    testing::RunContentOnPage(c.image + " EI 7 w", &device);
    EXPECT_EQ(Images(device).size(), c.drawn ? 1u : 0u) << c.label;
    EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u) << c.label;
    if (c.message == nullptr) {
      EXPECT_GE(reports.Count(), 1) << c.label;
    } else if (*c.message == '\0') {
      EXPECT_EQ(reports.Count(), 0) << c.label << ": " << reports.LastMessage();
    } else {
      EXPECT_EQ(reports.Count(), 1) << c.label;
      EXPECT_EQ(reports.LastMessage(), c.message) << c.label;
    }
  }
}

TEST(InlineImageTest, TruncatedImagesEndTheContent) {
  const char* contents[] = {
      "BI /W 2 /H",                                  // end inside the dictionary
      "BI /W 2 /H 1 /CS /G /BPC 8",                  // no ID
      "BI /W 2 /H 1 /CS /G /BPC 8 ID a",             // data cut short, no EI
      "BI /W 10 /H 10 /CS /G /BPC 8 ID abc EI 7 w",  // 100 bytes declared: the rest is data
  };
  for (const char* content : contents) {
    ImageRecordingDevice device;
    testing::RunContentOnPage(content, &device);
    EXPECT_TRUE(device.Matching("ApplyLineWidth 7").empty()) << content;
  }
}

// A value the parser refuses (arrays nested past its limit) ends the
// dictionary: the image is drawn from what was read, and the content after
// EI still runs.
TEST(InlineImageTest, ADamagedValueEndsTheDictionaryEarly) {
  std::string nested = std::string(600, '[') + std::string(600, ']');
  ImageRecordingDevice device;
  ErrorReportObserver reports;
  testing::RunContentOnPage("BI /W 2 /H 1 /CS /G /BPC 8 /D " + nested + " ID ab EI 7 w", &device);
  EXPECT_GE(reports.Count(), 1);
  EXPECT_EQ(device.Matching("ApplyLineWidth 7").size(), 1u);
}

// ps2pdf writes PostScript imagemask stencils as inline images with /F /CCF
// (see tests/fixtures/content/make_xobject_pages.py): polarity true gives
// Decode [1 0], false none. Both hold the rows ff00 ff00 f0f0 0f0f.
TEST(InlineImageTest, Ps2pdfStencilsThroughTheFaxDecoder) {
  std::string path = testing::FixturePath("content/ps2pdf_stencil.pdf");
  document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk());
  ImageRecordingDevice device;
  ErrorReportObserver reports;
  doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  std::string rows;
  for (int i = 0; i < 4; ++i) rows += "ff00ff00f0f00f0f";
  std::vector<std::string> images = Images(device);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0], "Stencil 16x16 invert 1 inline 1 data " + rows);
  EXPECT_EQ(images[1], "Stencil 16x16 invert 0 inline 1 data " + rows);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  // Both images' "Q" after EI ran.
  EXPECT_EQ(device.Matching("PushState").size(), device.Matching("PopState").size());
}

}  // namespace
}  // namespace morvenda::content
