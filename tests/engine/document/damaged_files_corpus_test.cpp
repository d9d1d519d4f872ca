// Damaged corpus files that open and draw: a content stream without Length,
// page boxes that leave nothing to draw, a table that points at nothing.
#include <gtest/gtest.h>

#include "tests/support/reference_pages.h"

namespace morvenda::document {
namespace {

class DamagedFilePageTest : public testing::CorpusPageTest {};

TEST_P(DamagedFilePageTest, MatchesItsReference) { testing::ExpectCorpusPageMatches(GetParam()); }

const testing::CorpusPageCase kCases[] = {
    {"issue1293r", 1},
    {"boundingBox_invalid", 1},
    {"boundingBox_invalid", 2},
    {"operator_list_cycle", 1},
};

INSTANTIATE_TEST_SUITE_P(CorpusPages, DamagedFilePageTest, ::testing::ValuesIn(kCases),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::document
