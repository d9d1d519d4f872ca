// Corpus pages with annotations and form widgets against their reference
// pictures, drawn through the raster device as the front end draws them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

struct AnnotatedPageCase {
  const char* file;
  // Null: the page must match. Otherwise why it does not yet; its score is
  // printed and the case skipped.
  const char* knownGap = nullptr;
};

void PrintTo(const AnnotatedPageCase& c, std::ostream* os) { *os << c.file; }

class AnnotatedPageReferenceTest : public ::testing::TestWithParam<AnnotatedPageCase> {
 protected:
  static void SetUpTestSuite() {
    document::ActiveEngineSettings = new document::EngineSettings("");
    document::ActiveEngineSettings->FindStandardFontFiles(nullptr);
  }
  static void TearDownTestSuite() {
    delete document::ActiveEngineSettings;
    document::ActiveEngineSettings = nullptr;
  }
};

TEST_P(AnnotatedPageReferenceTest, PageMatchesItsReference) {
  if (!testing::PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or python3-numpy is missing";
  const AnnotatedPageCase& c = GetParam();
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + c.file + ".pdf";
  const std::string reference = testing::CorpusDir() + "/pdfjs-ref/" + c.file + "-1.png";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  const uint8_t white[3] = {255, 255, 255};
  raster::RasterDevice device(raster::BitmapMode::Bgr24, 1, false, white, false, true);
  device.StartDocument(doc.Xref());
  doc.GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  const double score = testing::ComparePage(device.bitmap.get(), reference);
  std::printf("%s: score %.3f\n", c.file, score);
  if (c.knownGap != nullptr) GTEST_SKIP() << c.file << " (score " << score << "): " << c.knownGap;
  EXPECT_GE(score, 0) << "compare-page gave no score";
  EXPECT_LT(score, 2.0);
}

const AnnotatedPageCase kCases[] = {
    {"annotation-border-styles"},
    {"annotation-button-widget"},
    {"annotation-freetext"},
    {"annotation-highlight"},
    {"annotation-line"},
    {"annotation-square-circle"},
    {"annotation-stamp"},
    {"annotation-text-widget"},
};

INSTANTIATE_TEST_SUITE_P(Corpus, AnnotatedPageReferenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace morvenda::content
