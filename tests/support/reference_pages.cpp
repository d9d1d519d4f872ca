/*
 * Scores rendered PDF pages against reference PNGs. Suite setup installs the global engine
 * settings that all tests of the suite share, and teardown deletes them. In between, each case
 * draws its pages into one raster device, and the device's bitmap, as BMP bytes, is turned grey
 * and compared with the reference. The score is then judged against the fixed match limit or the
 * page's recorded ceiling.
 */
#include "tests/support/reference_pages.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_bitmap.h"
#include "engine/raster/raster_device.h"
#include "tests/support/test_paths.h"

namespace morvenda::testing {

double ComparePage(raster::RasterBitmap* bitmap, const std::string& reference,
                   const PictureBox* box) {
  const int size = bitmap->GetDibBlockSize();
  const uint8_t* block = bitmap->GetDibBlock();
  // MORVENDA_KEEP_PAGES names a folder that keeps our picture for a look,
  // named after the reference.
  if (const char* folder = std::getenv("MORVENDA_KEEP_PAGES"); folder != nullptr && *folder) {
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept.
    // A reference "pdfjs-ref/a-3.png" is kept as "a-3.bmp".
    std::string kept = reference.substr(reference.find_last_of('/') + 1);
    kept = std::string(folder) + "/" + kept.substr(0, kept.find_last_of('.')) + ".bmp";
    if (FILE* out = std::fopen(kept.c_str(), "wb")) {
      std::fwrite(block, 1, static_cast<size_t>(size), out);
      std::fclose(out);
    }
  }
  GreyPicture ours, theirs;
  if (!GreyFromBmp(block, static_cast<size_t>(size), &ours) || !ReadPngAsGrey(reference, &theirs)) {
    return -1;
  }
  if (box != nullptr) {
    // Both pictures cut to the box, so that what lies outside it (and a
    // one-pixel difference in page width, which would rescale the
    // reference) leaves the score alone.
    ours = CropPicture(ours, *box);
    theirs = CropPicture(theirs, *box);
  }
  return PictureDifference(ours, theirs);
}

void PrintTo(const CorpusPageCase& c, std::ostream* os) { *os << c.file << " page " << c.page; }

std::string CorpusPageCaseName(const ::testing::TestParamInfo<CorpusPageCase>& info) {
  std::string name = std::string(info.param.file) + "_" + std::to_string(info.param.page);
  for (char& ch : name) {
    // GoogleTest allows only letters, digits and underscores here, and names must be unique: "a-b"
    // page 2 becomes "a_b_2", as would "a_b" page 2.
    if (ch == '-') ch = '_';
  }
  return name;
}

void CorpusPageTest::SetUpTestSuite() {
  document::ActiveEngineSettings = new document::EngineSettings("");
  document::ActiveEngineSettings->FindStandardFontFiles(nullptr);
}

void CorpusPageTest::TearDownTestSuite() {
  delete document::ActiveEngineSettings;
  document::ActiveEngineSettings = nullptr;
}

void ExpectCorpusPageMatches(const CorpusPageCase& c) {
  const std::string pdf = CorpusDir() + "/pdfjs/" + c.file + ".pdf";
  const std::string reference =
      CorpusDir() + "/pdfjs-ref/" + c.file + "-" + std::to_string(c.page) + ".png";
  document::PdfDocument doc(new document::ByteString(pdf.c_str()), nullptr, nullptr);
  ASSERT_TRUE(doc.IsOk()) << pdf;
  // GetPage counts from 1, so this check must come before the loop; a failed ASSERT leaves the
  // function.
  ASSERT_LE(c.page, doc.PageCount());
  const uint8_t white[3] = {255, 255, 255};
  raster::RasterDevice device(raster::BitmapMode::Bgr24, 1, false, white, false, true);
  device.StartDocument(doc.Xref());
  for (int number = 1; number <= c.page; ++number) {
    doc.GetPage(number)->Draw(&device, 72, 72, 0, false, true, false, doc.Catalog(), nullptr,
                              nullptr);
  }
  const double score = ComparePage(device.bitmap.get(), reference);
  std::printf("%s page %d: score %.3f\n", c.file, c.page, score);
  // This must come before the limits below, since a score of -1 would pass both as a very good
  // match.
  ASSERT_GE(score, 0) << "no score: the reference is missing or the sizes differ";
  if (c.knownGap != nullptr) {
    // With a ceiling of 5.0, a score of 5.3 is about the highest that passes.
    EXPECT_LE(score, c.ceiling + kCeilingMargin) << c.knownGap;
    // A page that matches again should lose its gap and its ceiling.
    if (score < kMatchingScore) std::printf("  matches now: %s\n", c.knownGap);
    return;
  }
  EXPECT_LT(score, kMatchingScore);
}

}  // namespace morvenda::testing
