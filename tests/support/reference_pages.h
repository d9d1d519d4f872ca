// Comparing a rendered page with the shared corpus's reference pictures
// through the corpus's own compare-page tool.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace morvenda::raster {
class RasterBitmap;
}

namespace morvenda::testing {

// True when /usr/bin/python3 has the modules compare-page needs.
bool PythonImagingAvailable();

// compare-page's score for the bitmap's BMP image against a reference
// picture, or -1 when the tool gave no number. MORVENDA_KEEP_PAGES names a
// folder that keeps our picture for a look.
double ComparePage(raster::RasterBitmap* bitmap, const std::string& reference);

// One page of a corpus file. knownGap null: the page must match its
// reference; otherwise what it still needs, and the case is skipped while
// it does not match.
struct CorpusPageCase {
  const char* file;  // without .pdf
  int page;
  const char* knownGap = nullptr;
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
// match its reference picture.
void ExpectCorpusPageMatches(const CorpusPageCase& c);

}  // namespace morvenda::testing
