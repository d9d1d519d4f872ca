// The raster device over the shared corpus: every page draws to its end, and
// pages made of paths alone look like their reference pictures.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

// Keeps a page with a huge box from taking the sanitizer run's time and
// memory: such a page is drawn at a lower resolution instead.
constexpr double kMaxPagePixels = 4e6;

double CappedResolution(const document::PdfPage& page, double dpi) {
  const document::PageBox& box = page.CropBox();
  const double pixels = std::fabs(box.Width() * (box.y2 - box.y1)) * (dpi / 72) * (dpi / 72);
  if (!(pixels > kMaxPagePixels)) return dpi;
  return dpi * std::sqrt(kMaxPagePixels / pixels);
}

// As the front end drives it: one device per document, every page in turn.
void DrawPage(const document::PdfDocument& doc, int number, RasterDevice* device, double dpi) {
  document::PdfPage* page = doc.GetPage(number);
  const double resolution = CappedResolution(*page, dpi);
  page->Draw(device, resolution, resolution, 0, false, true, false, doc.Catalog(), nullptr,
             nullptr);
}

TEST(RasterDeviceCorpusTest, EveryPageDrawsToItsEnd) {
  const std::vector<std::string> files = testing::CorpusPdfFiles();
  ASSERT_GT(files.size(), 50u) << "corpus not found under " << testing::CorpusDir();
  size_t pages = 0;
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
    if (!doc.IsOk()) continue;
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    device.StartDocument(doc.Xref());
    for (int number = 1; number <= doc.PageCount(); ++number) {
      DrawPage(doc, number, &device, 72);
      ASSERT_GE(device.bitmap->width, 1);
      ASSERT_GT(device.bitmap->GetDibBlockSize(), RasterBitmap::kHeaderSize);
      ASSERT_NE(device.bitmap->GetDibBlock(), nullptr);
      ++pages;
    }
  }
  std::printf("%zu pages drawn\n", pages);
  EXPECT_GT(pages, 100u);
}

using ReferenceCase = testing::CorpusPageCase;

class ReferencePictureTest : public testing::CorpusPageTest {};

TEST_P(ReferencePictureTest, PathPageMatchesItsReference) {
  testing::ExpectCorpusPageMatches(GetParam());
}

INSTANTIATE_TEST_SUITE_P(PathPages, ReferencePictureTest,
                         ::testing::Values(ReferenceCase{"clippath", 1},
                                           ReferenceCase{"close-path-bug", 1},
                                           ReferenceCase{"zerowidthline", 1},
                                           ReferenceCase{"rotation", 1},
                                           ReferenceCase{"rotation", 2}),
                         testing::CorpusPageCaseName);

// Simple fonts whose programs need care: OpenType under the TrueType key, a
// program with bytes lost, a high-byte cmap, composite glyphs made of
// themselves drawn as a clip.
INSTANTIATE_TEST_SUITE_P(FontProgramPages, ReferencePictureTest,
                         ::testing::Values(ReferenceCase{"issue215", 1},
                                           ReferenceCase{"bug1050040", 1},
                                           ReferenceCase{"issue14117", 1},
                                           ReferenceCase{"recursiveCompositGlyf", 1}),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::raster
