// The corpus's JPEG 2000 pages (bare and boxed codestreams, layered and tiled
// 9/7 images with soft masks, context resets, images with an opacity channel)
// drawn through the raster device against their reference pictures.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

struct JpxPageCase {
  const char* file;
};

void PrintTo(const JpxPageCase& c, std::ostream* os) { *os << c.file; }

class JpxPageTest : public ::testing::TestWithParam<JpxPageCase> {
 protected:
  static void SetUpTestSuite() { ActiveEngineSettings = new EngineSettings(""); }
  static void TearDownTestSuite() {
    delete ActiveEngineSettings;
    ActiveEngineSettings = nullptr;
  }
};

TEST_P(JpxPageTest, MatchesItsReference) {
  if (!testing::PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or numpy is missing";
  const std::string name = GetParam().file;
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + name + ".pdf";
  PdfDocument doc(new ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  raster::RasterDevice device(raster::BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  const double score = testing::ComparePage(device.bitmap.get(),
                                            testing::CorpusDir() + "/pdfjs-ref/" + name + "-1.png");
  std::printf("%s: score %.3f\n", name.c_str(), score);
  EXPECT_GE(score, 0) << "compare-page gave no score";
  EXPECT_LT(score, 2.0);
}

const JpxPageCase kCases[] = {
    {"S2"},
    {"bug_jpx"},
    {"jp2k-resetprob"},
    {"jpx_smaskindata"},
};

INSTANTIATE_TEST_SUITE_P(CorpusPages, JpxPageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string n = info.param.file;
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

}  // namespace
}  // namespace morvenda::document
