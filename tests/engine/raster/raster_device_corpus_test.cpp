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

using testing::ComparePage;
using testing::PythonImagingAvailable;

struct ReferenceCase {
  const char* file;
  int page;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.file << " page " << c.page; }

class ReferencePictureTest : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(ReferencePictureTest, PathPageMatchesItsReference) {
  if (!PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or python3-numpy is missing";
  const ReferenceCase& c = GetParam();
  const std::string stem = std::string(c.file);
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + stem + ".pdf";
  const std::string reference =
      testing::CorpusDir() + "/pdfjs-ref/" + stem + "-" + std::to_string(c.page) + ".png";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  ASSERT_LE(c.page, doc.PageCount());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  // Earlier pages first, so that the page meets the device as in a real run.
  for (int number = 1; number <= c.page; ++number) DrawPage(doc, number, &device, 72);
  const double score = ComparePage(device.bitmap.get(), reference);
  std::printf("%s page %d: score %.3f\n", c.file, c.page, score);
  ASSERT_GE(score, 0) << "compare-page gave no score";
  EXPECT_LT(score, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    PathPages, ReferencePictureTest,
    ::testing::Values(ReferenceCase{"clippath", 1}, ReferenceCase{"close-path-bug", 1},
                      ReferenceCase{"zerowidthline", 1}, ReferenceCase{"rotation", 1},
                      ReferenceCase{"rotation", 2}),
    [](const auto& info) {
      std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.page);
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace morvenda::raster
