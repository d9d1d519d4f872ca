// Corpus pages whose text uses CID-keyed fonts (embedded CID-keyed compact,
// OpenType and TrueType programs under Identity and predefined CMaps) against
// their reference pictures, drawn as the front end draws them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

struct CidPageCase {
  const char* file;
  int page;
};

void PrintTo(const CidPageCase& c, std::ostream* os) { *os << c.file << " page " << c.page; }

class CidPageTest : public ::testing::TestWithParam<CidPageCase> {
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

TEST_P(CidPageTest, MatchesItsReference) {
  if (!testing::PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or python3-numpy is missing";
  const CidPageCase& c = GetParam();
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + c.file + ".pdf";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  ASSERT_LE(c.page, doc.PageCount());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  doc.GetPage(c.page)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr,
                            nullptr);
  const std::string reference =
      testing::CorpusDir() + "/pdfjs-ref/" + c.file + "-" + std::to_string(c.page) + ".png";
  const double score = testing::ComparePage(device.bitmap.get(), reference);
  std::printf("%s page %d: score %.3f\n", c.file, c.page, score);
  EXPECT_GE(score, 0) << "compare-page gave no score";
  EXPECT_LT(score, 2.0);
}

// noembed-identity and noembed-sjis are not here: their CID fonts are not
// embedded and need a configured CID font file (and, for the second, the
// 90ms-RKSJ-H CMap file), which a default settings object does not have.
// Their text is missing, although the small text keeps the score under 2.
const CidPageCase kCases[] = {
    {"Embedded_font", 1}, {"arial_unicode_en_cidfont", 1}, {"cid_cff", 1},  {"complex_ttf_font", 1},
    {"mixedfonts", 1},    {"text_clip_cff_cid", 1},        {"vertical", 1}, {"vertical", 2},
    {"vertical", 3},
};

INSTANTIATE_TEST_SUITE_P(CidFontPages, CidPageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string label =
                               std::string(info.param.file) + "_" + std::to_string(info.param.page);
                           for (char& c : label) {
                             if (c == '-') c = '_';
                           }
                           return label;
                         });

}  // namespace
}  // namespace morvenda::raster
