// Corpus pages whose text uses simple fonts (embedded, standard or
// substituted) against their reference pictures, drawn as the front end
// draws them: one settings object with the standard fonts, one device per
// document, every page in turn.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

bool PythonImagingAvailable() {
  return std::system("/usr/bin/python3 -c 'import PIL, numpy' >/dev/null 2>&1") == 0;
}

// Keeps the page picture for a look when MORVENDA_KEEP_PAGES names a folder.
void KeepPage(const std::string& name, const uint8_t* block, int size) {
  const char* folder = std::getenv("MORVENDA_KEEP_PAGES");
  if (folder == nullptr || *folder == 0) return;
  if (FILE* out = std::fopen((std::string(folder) + "/" + name + ".bmp").c_str(), "wb")) {
    std::fwrite(block, 1, static_cast<size_t>(size), out);
    std::fclose(out);
  }
}

// compare-page's score for the page against a reference picture; negative
// when the tool gave no number (a size mismatch included).
double ComparePage(RasterBitmap* bitmap, const std::string& reference, const std::string& keptAs) {
  char name[] = "/tmp/morvenda-text-XXXXXX.bmp";
  const int fd = mkstemps(name, 4);
  if (fd < 0) return -1;
  const int size = bitmap->GetDibBlockSize();
  const uint8_t* block = bitmap->GetDibBlock();
  KeepPage(keptAs, block, size);
  const bool written = write(fd, block, static_cast<size_t>(size)) == size;
  close(fd);
  double score = -1;
  if (written) {
    const std::string command = "/usr/bin/python3 '" + testing::CorpusDir() +
                                "/../tools/compare-page' '" + name + "' '" + reference + "'";
    if (FILE* pipe = popen(command.c_str(), "r")) {
      if (std::fscanf(pipe, "%lf", &score) != 1) score = -1;
      pclose(pipe);
    }
  }
  unlink(name);
  return score;
}

struct TextPageCase {
  const char* file;
  int firstPage;
  int lastPage;  // every page from first to last is compared
};

void PrintTo(const TextPageCase& c, std::ostream* os) {
  *os << c.file << " pages " << c.firstPage << "-" << c.lastPage;
}

class TextPageTest : public ::testing::TestWithParam<TextPageCase> {
 protected:
  static void SetUpTestSuite() {
    document::ActiveEngineSettings = new document::EngineSettings("");
    document::ActiveEngineSettings->FindStandardFontFiles(std::getenv("DT_DIR"));
  }
  static void TearDownTestSuite() {
    delete document::ActiveEngineSettings;
    document::ActiveEngineSettings = nullptr;
  }
};

TEST_P(TextPageTest, MatchesItsReference) {
  if (!PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or python3-numpy is missing";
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
    const std::string reference = testing::CorpusDir() + "/pdfjs-ref/" + c.file + "-" +
                                  std::to_string(number) + ".png";
    const double score = ComparePage(device.bitmap.get(), reference,
                                    std::string(c.file) + "-" + std::to_string(number));
    std::printf("%s page %d: score %.3f\n", c.file, number, score);
    EXPECT_GE(score, 0) << "page " << number << ": compare-page gave no score";
    EXPECT_LT(score, 2.0) << "page " << number;
  }
}

INSTANTIATE_TEST_SUITE_P(
    SimpleFontPages, TextPageTest,
    ::testing::Values(TextPageCase{"standard_fonts", 1, 14}, TextPageCase{"Embedded_font", 1, 1},
                      TextPageCase{"TrueType_without_cmap", 1, 1},
                      TextPageCase{"mixedfonts", 1, 1}, TextPageCase{"text_rise_eol_bug", 1, 1},
                      TextPageCase{"french_diacritics", 1, 1}, TextPageCase{"glyph_accent", 1, 1},
                      TextPageCase{"ZapfDingbats", 1, 2}, TextPageCase{"pdkids", 1, 55},
                      TextPageCase{"S2", 1, 1}),
    [](const auto& info) { return std::string(info.param.file); });

}  // namespace
}  // namespace morvenda::raster
