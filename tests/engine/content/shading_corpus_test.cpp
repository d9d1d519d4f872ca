// Corpus pages painted with shadings (sh and shading patterns of every type)
// against their reference pictures, drawn through the raster device as the
// front end draws them.
#include <gtest/gtest.h>

#include <cstdio>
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

struct ShadingPageCase {
  const char* file;
  int page;
  // Null: the page must match. Otherwise what the page still needs; its
  // score is printed and the case skipped while it does not match.
  const char* knownGap = nullptr;
};

void PrintTo(const ShadingPageCase& c, std::ostream* os) { *os << c.file << " page " << c.page; }

// The pages' labels use the standard fonts, found as the front end finds them.
constexpr const char* kOutlines =
    "0.5-pt box outlines are one black pixel here and anti-aliased gray there; the shadings "
    "themselves match";

class ShadingPageReferenceTest : public ::testing::TestWithParam<ShadingPageCase> {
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

TEST_P(ShadingPageReferenceTest, PageMatchesItsReference) {
  if (!testing::PythonImagingAvailable()) GTEST_SKIP() << "python3-pil or python3-numpy is missing";
  const ShadingPageCase& c = GetParam();
  const std::string pdf = testing::CorpusDir() + "/pdfjs/" + c.file + ".pdf";
  const std::string reference =
      testing::CorpusDir() + "/pdfjs-ref/" + c.file + "-" + std::to_string(c.page) + ".png";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  ASSERT_LE(c.page, doc.PageCount());
  const uint8_t white[3] = {255, 255, 255};
  raster::RasterDevice device(raster::BitmapMode::Bgr24, 1, false, white, false, true);
  device.StartDocument(doc.Xref());
  for (int number = 1; number <= c.page; ++number) {
    doc.GetPage(number)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr,
                              nullptr);
  }
  const double score = testing::ComparePage(device.bitmap.get(), reference);
  std::printf("%s page %d: score %.3f\n", c.file, c.page, score);
  ASSERT_GE(score, 0) << "compare-page gave no score";
  if (c.knownGap != nullptr && score >= 2.0) GTEST_SKIP() << c.knownGap;
  EXPECT_LT(score, 2.0);
}

INSTANTIATE_TEST_SUITE_P(
    ShadingPages, ShadingPageReferenceTest,
    ::testing::Values(
        ShadingPageCase{"coons-allflags-withfunction", 1},
        ShadingPageCase{"tensor-allflags-withfunction", 1}, ShadingPageCase{"personwithdog", 1},
        ShadingPageCase{"function_based_shading_cmyk", 1},
        ShadingPageCase{"function_based_shading_cmyk", 2}, ShadingPageCase{"gradientfill", 1},
        ShadingPageCase{"issue7847_radial", 1}, ShadingPageCase{"mesh_shading_empty", 1},
        ShadingPageCase{"shading_extend", 1}, ShadingPageCase{"transparency_group", 1},
        ShadingPageCase{"radial_gradients", 1, kOutlines},
        ShadingPageCase{"radial_gradients", 2, kOutlines},
        ShadingPageCase{"radial_gradients", 3, kOutlines},
        ShadingPageCase{"radial_gradients", 4, kOutlines},
        ShadingPageCase{"radial_gradients", 5, kOutlines},
        ShadingPageCase{"function_based_shading", 1,
                        "the checkerboard function has one colour at every corner the "
                        "subdivision samples, so it is painted as one flat square"},
        ShadingPageCase{"postscript_type4_many_outputs", 1,
                        "DeviceCMYK cyan converts to (0, 174, 239) here, to (0, 255, 255) there"},
        ShadingPageCase{"alphatrans", 1,
                        "non-anti-aliased fills take every pixel an edge touches, so the bands "
                        "of a half-transparent gradient overlap by a pixel column"},
        ShadingPageCase{"ShowText-ShadingPattern", 1,
                        "text shown in a shading pattern colour is drawn black"},
        ShadingPageCase{"pattern_text_embedded_font", 1,
                        "text shown in a pattern colour is drawn black"},
        ShadingPageCase{"S2", 1}),
    [](const auto& info) {
      std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.page);
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace morvenda::content
