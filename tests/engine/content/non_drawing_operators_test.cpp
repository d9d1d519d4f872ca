// Tests of the operators that draw nothing of their own: Type 3 glyph
// metrics, compatibility sections, marked content and rendering intent.
#include <gtest/gtest.h>

#include "tests/support/content_cases.h"

namespace morvenda::content {
namespace {

using testing::ContentCase;

class QuietOperatorTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(QuietOperatorTest, ReportsAndDeviceCalls) { testing::ExpectContentCase(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Cases, QuietOperatorTest,
    ::testing::Values(
        // Unknown operators inside a section pass silently; an EX too many
        // leaves the depth at 0, so the next unknown one is reported.
        ContentCase{"BX /Foo 1 2 xyz EX EX xyz", 1, {}},
        ContentCase{"BX BX xyz EX xyz EX xyz", 1, {}}, ContentCase{"BX xyz", 0, {}},
        // An EMC without its BMC is harmless, and marked content does not
        // change what is drawn.
        ContentCase{"EMC EMC 2 w", 0, {"ApplyLineWidth 2"}},
        ContentCase{"/Span << /MCID 0 >> BDC 0 0 m 1 1 l S EMC", 0, {"StrokePath m 0 0 l 1 1"}},
        ContentCase{"/OC /Props BDC /P MP /P /Props DP /Perceptual ri", 0, {}},
        ContentCase{"/Tag BDC", 1, {}}, ContentCase{"/Relative ri 7 w", 0, {"ApplyLineWidth 7"}},
        ContentCase{"3 4 d0 1 2 3 4 5 6 d1",
                    0,
                    {"SetType3GlyphWidth 3 4", "SetType3GlyphBox 1 2 3 4 5 6"}}));

}  // namespace
}  // namespace morvenda::content
