// Corpus pages with annotations and form widgets against their reference
// pictures, drawn through the raster device as the front end draws them.
#include <gtest/gtest.h>

#include "tests/support/reference_pages.h"

namespace morvenda::content {
namespace {

class AnnotatedPageReferenceTest : public testing::CorpusPageTest {};

TEST_P(AnnotatedPageReferenceTest, PageMatchesItsReference) {
  testing::ExpectCorpusPageMatches(GetParam());
}

const testing::CorpusPageCase kCases[] = {
    {"annotation-border-styles", 1},
    {"annotation-button-widget", 1},
    {"annotation-freetext", 1},
    {"annotation-highlight", 1},
    {"annotation-line", 1},
    {"annotation-square-circle", 1},
    {"annotation-stamp", 1},
    {"annotation-text-widget", 1},
    {"160F-2019", 1},
};

INSTANTIATE_TEST_SUITE_P(Corpus, AnnotatedPageReferenceTest, ::testing::ValuesIn(kCases),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::content
