// Corpus pages whose text uses simple fonts (embedded, standard or
// substituted) against their reference pictures, drawn as the front end
// draws them: one settings object with the standard fonts, one device per
// document, every page in turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

struct TextPageCase {
  const char* file;
  int firstPage;
  int lastPage;  // every page from first to last is compared
  // When set, only these parts of the pages are compared: the rest of the
  // page differs for reasons that are not text (said where the case is).
  std::vector<testing::PictureBox> textRegions;
};

void PrintTo(const TextPageCase& c, std::ostream* os) {
  *os << c.file << " pages " << c.firstPage << "-" << c.lastPage;
}

class TextPageTest : public ::testing::TestWithParam<TextPageCase> {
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

TEST_P(TextPageTest, MatchesItsReference) {
  const TextPageCase& c = GetParam();
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + c.file + ".pdf";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  ASSERT_LE(c.lastPage, doc.PageCount());
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  for (int number = 1; number <= c.lastPage; ++number) {
    doc.GetPage(number)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr,
                              nullptr);
    if (number < c.firstPage) continue;
    const std::string reference =
        testing::CorpusDir() + "/pdfjs-ref/" + c.file + "-" + std::to_string(number) + ".png";
    const double whole = testing::ComparePage(device.bitmap.get(), reference);
    std::printf("%s page %d: score %.3f\n", c.file, number, whole);
    if (c.textRegions.empty()) {
      EXPECT_GE(whole, 0) << "page " << number << ": no score";
      EXPECT_LT(whole, 2.0) << "page " << number;
    }
    for (const testing::PictureBox& r : c.textRegions) {
      const double score = testing::ComparePage(device.bitmap.get(), reference, &r);
      std::printf("  text region %d,%d-%d,%d: score %.3f\n", r.left, r.top, r.right, r.bottom,
                  score);
      EXPECT_GE(score, 0) << "page " << number << ": no score";
      EXPECT_LT(score, 2.0) << "page " << number << " region " << r.left << "," << r.top;
    }
  }
}

// Every page of the corpus with the standard fonts and substitutes at hand,
// so that each font of every document goes through the selection: no crash
// and no hang.
TEST_F(TextPageTest, EveryCorpusPageDrawsItsTextToTheEnd) {
  const std::vector<std::string> files = testing::CorpusPdfFiles();
  ASSERT_GT(files.size(), 50u) << "corpus not found under " << testing::CorpusDir();
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
    if (!doc.IsOk()) continue;
    RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
    device.StartDocument(doc.Xref());
    for (int number = 1; number <= doc.PageCount(); ++number) {
      document::PdfPage* page = doc.GetPage(number);
      // Large pages at a lower resolution keep the sanitizer run short.
      const document::PageBox& box = page->CropBox();
      const double points = std::fabs(box.Width() * (box.y2 - box.y1));
      const double dpi = points > 2e6 ? 72 * std::sqrt(2e6 / points) : 72;
      page->Draw(&device, dpi, dpi, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
      ASSERT_GE(device.bitmap->width, 1);
    }
  }
}

// standard_fonts: the page is 595.3 pt wide, which the reference rounds up
// to 596 (so the comparison rescales the reference), and its table rules (0.57 pt) are
// drawn one pixel wide and solid here but anti-aliased there; the headers and
// the sample line of every page are compared.
const TextPageCase kCases[] = {
    {"standard_fonts", 1, 14, {{0, 0, 595, 52}, {0, 620, 595, 800}}},
    {"Embedded_font", 1, 1, {}},
    {"TrueType_without_cmap", 1, 1, {}},
    {"mixedfonts", 1, 1, {}},
    {"text_rise_eol_bug", 1, 1, {}},
    {"french_diacritics", 1, 1, {}},
    {"glyph_accent", 1, 1, {}},
    {"ZapfDingbats", 1, 2, {}},
    {"pdkids", 1, 55, {}},
    {"S2", 1, 1, {}},
};

INSTANTIATE_TEST_SUITE_P(SimpleFontPages, TextPageTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.file); });

}  // namespace
}  // namespace morvenda::raster
