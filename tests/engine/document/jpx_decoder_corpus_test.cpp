// The corpus's JPEG 2000 pages (bare and boxed codestreams, layered and tiled
// 9/7 images with soft masks, context resets, images with an opacity channel)
// drawn through the raster device against their reference pictures.
#include <gtest/gtest.h>

#include "tests/support/reference_pages.h"

namespace morvenda::document {
namespace {

class JpxPageTest : public testing::CorpusPageTest {};

TEST_P(JpxPageTest, MatchesItsReference) { testing::ExpectCorpusPageMatches(GetParam()); }

const testing::CorpusPageCase kCases[] = {
    {"S2", 1},
    {"bug_jpx", 1},
    {"jp2k-resetprob", 1},
    {"jpx_smaskindata", 1},
};

INSTANTIATE_TEST_SUITE_P(CorpusPages, JpxPageTest, ::testing::ValuesIn(kCases),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::document
