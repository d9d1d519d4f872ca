// Comparing a rendered page with the corpus's reference pictures.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/page_comparison.h"

namespace morvenda::raster {
class RasterBitmap;
}

namespace morvenda::testing {

// The difference score (PictureDifference) of the bitmap's BMP image
// against a reference picture, of the whole page or of one box of both; -1
// when the reference cannot be read or the sizes differ.
// MORVENDA_KEEP_PAGES names a folder that keeps our picture for a look.
double ComparePage(raster::RasterBitmap* bitmap, const std::string& reference,
                   const PictureBox* box = nullptr);

// A score under this is a match.
constexpr double kMatchingScore = 2.0;
// How far a page with a known gap may rise above its recorded score.
constexpr double kCeilingMargin = 0.3;

// One page of a corpus file. knownGap null: the page must match its
// reference. Otherwise what it still needs, and ceiling the score it has
// today: it may not rise above that by more than the margin, so that a
// regression shows even on a page that does not match.
struct CorpusPageCase {
  const char* file;  // without .pdf
  int page;
  const char* knownGap = nullptr;
  double ceiling = 0;
};

void PrintTo(const CorpusPageCase& c, std::ostream* os);

// A test name from the file and page ("file_page", '-' made '_').
std::string CorpusPageCaseName(const ::testing::TestParamInfo<CorpusPageCase>& info);

// Suite fixture: one settings object with the standard fonts, found as the
// front end finds them.
class CorpusPageTest : public ::testing::TestWithParam<CorpusPageCase> {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
};

// Draws pages 1 to c.page through one raster device at 72 dpi, as the front
// end draws a document, prints the score of page c.page and expects it to
// match its reference picture, or to stay under its ceiling.
void ExpectCorpusPageMatches(const CorpusPageCase& c);

}  // namespace morvenda::testing
