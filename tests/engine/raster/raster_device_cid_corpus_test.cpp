// Corpus pages whose text uses CID-keyed fonts (embedded CID-keyed compact,
// OpenType and TrueType programs under Identity and predefined CMaps) against
// their reference pictures, drawn as the front end draws them.
#include <gtest/gtest.h>

#include "tests/support/reference_pages.h"

namespace morvenda::raster {
namespace {

class CidPageTest : public testing::CorpusPageTest {};

TEST_P(CidPageTest, MatchesItsReference) { testing::ExpectCorpusPageMatches(GetParam()); }

// noembed-identity and noembed-sjis are not here: their CID fonts are not
// embedded and need a configured CID font file (and, for the second, the
// 90ms-RKSJ-H CMap file), which a default settings object does not have.
// Their text is missing, although the small text keeps the score under 2.
const testing::CorpusPageCase kCases[] = {
    {"Embedded_font", 1}, {"arial_unicode_en_cidfont", 1}, {"cid_cff", 1},  {"complex_ttf_font", 1},
    {"mixedfonts", 1},    {"text_clip_cff_cid", 1},        {"vertical", 1}, {"vertical", 2},
    {"vertical", 3},
};

INSTANTIATE_TEST_SUITE_P(CidFontPages, CidPageTest, ::testing::ValuesIn(kCases),
                         testing::CorpusPageCaseName);

// Programs under another kind's key, embedded CMap encodings and a real glyph
// at index 0.
const testing::CorpusPageCase kFontProgramCases[] = {
    {"bug1186827", 1},   {"issue5751", 1},          {"issue2931", 1},
    {"bug1019475_1", 1}, {"issue10519_reduced", 1},
};

INSTANTIATE_TEST_SUITE_P(CidFontProgramPages, CidPageTest, ::testing::ValuesIn(kFontProgramCases),
                         testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::raster
