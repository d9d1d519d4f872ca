// Path construction, painting and clipping: the path the device is handed,
// the fill rules, the pending clip and the clip box it narrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/content_cases.h"

namespace morvenda::content {
namespace {

using PathCase = testing::ContentCase;

class PathOperatorTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathOperatorTest, HandsTheDeviceThePathWithItsRule) {
  testing::ExpectContentCase(GetParam());
}

// The page is 612 x 792 at 72 dpi with y pointing down: device y = 792 - y.
INSTANTIATE_TEST_SUITE_P(
    Construction, PathOperatorTest,
    ::testing::Values(PathCase{"10 10 l", 1, {}},
                      PathCase{"h 1 2 3 4 v 1 2 3 4 y 1 2 3 4 5 6 c", 4, {}},
                      PathCase{"10 10 m 20 20 l S", 0, {"StrokePath m 10 10 l 20 20"}},
                      // A move-to followed by a move-to leaves only the second.
                      PathCase{"1 2 m 3 4 m 5 6 l S", 0, {"StrokePath m 3 4 l 5 6"}},
                      PathCase{"0 0 m 1 2 3 4 5 6 c S", 0, {"StrokePath m 0 0 c 1 2 3 4 5 6"}},
                      // v starts at the current point, y ends at its own end point.
                      PathCase{"7 8 m 1 2 3 4 v S", 0, {"StrokePath m 7 8 c 7 8 1 2 3 4"}},
                      PathCase{"7 8 m 1 2 3 4 y S", 0, {"StrokePath m 7 8 c 1 2 3 4 3 4"}},
                      // A rectangle is closed; h then adds nothing and leaves the current
                      // point at the rectangle's start, where v takes it from. A segment
                      // after a close starts a new subpath at the closing point.
                      PathCase{"0 0 10 10 re h 1 1 2 2 v S",
                               0,
                               {"StrokePath m 0 0 l 10 0 l 10 10 l 0 10 l 0 0 h m 0 0 c 0 0 1 1 2 2"}},
                      PathCase{"10 10 80 80 re h 50 10 l 50 90 l S",
                               0,
                               {"StrokePath m 10 10 l 90 10 l 90 90 l 10 90 l 10 10 h m 10 10 l 50 10 "
                                "l 50 90"}},
                      PathCase{"0 0 m 4 0 l 4 4 l h 8 8 l 1 2 3 4 5 6 c S",
                               0,
                               {"StrokePath m 0 0 l 4 0 l 4 4 l 0 0 h m 0 0 l 8 8 c 1 2 3 4 5 6"}},
                      PathCase{"5 5 m h S", 0, {"StrokePath m 5 5 h"}},
                      PathCase{"0 0 m 4 0 l 4 4 l h 9 9 m 9 10 l S",
                               0,
                               {"StrokePath m 0 0 l 4 0 l 4 4 l 0 0 h m 9 9 l 9 10"}}));

INSTANTIATE_TEST_SUITE_P(
    Painting, PathOperatorTest,
    ::testing::Values(
        PathCase{"0 0 m 10 0 l 10 10 l f", 0, {"FillPath m 0 0 l 10 0 l 10 10"}},
        PathCase{"0 0 m 10 0 l 10 10 l F", 0, {"FillPath m 0 0 l 10 0 l 10 10"}},
        PathCase{"0 0 m 10 0 l 10 10 l f*", 0, {"FillPathEvenOdd m 0 0 l 10 0 l 10 10"}},
        PathCase{"0 0 m 10 0 l 10 10 l B",
                 0,
                 {"FillPath m 0 0 l 10 0 l 10 10", "StrokePath m 0 0 l 10 0 l 10 10"}},
        PathCase{"0 0 m 10 0 l 10 10 l B*",
                 0,
                 {"FillPathEvenOdd m 0 0 l 10 0 l 10 10", "StrokePath m 0 0 l 10 0 l 10 10"}},
        PathCase{
            "0 0 m 10 0 l 10 10 l b",
            0,
            {"FillPath m 0 0 l 10 0 l 10 10 l 0 0 h", "StrokePath m 0 0 l 10 0 l 10 10 l 0 0 h"}},
        PathCase{"0 0 m 10 0 l 10 10 l b*",
                 0,
                 {"FillPathEvenOdd m 0 0 l 10 0 l 10 10 l 0 0 h",
                  "StrokePath m 0 0 l 10 0 l 10 10 l 0 0 h"}},
        PathCase{"0 0 m 10 0 l 10 10 l s", 0, {"StrokePath m 0 0 l 10 0 l 10 10 l 0 0 h"}},
        // Painting ends the path: the next paint has nothing to draw.
        PathCase{"0 0 m 1 1 l S S f", 0, {"StrokePath m 0 0 l 1 1"}},
        PathCase{"0 0 m 1 1 l n S", 0, {}},
        // A lone move-to paints nothing.
        PathCase{"3 3 m S 3 3 m f", 0, {}}, PathCase{"/Missing sh", 1, {}}));

INSTANTIATE_TEST_SUITE_P(
    Clipping, PathOperatorTest,
    ::testing::Values(PathCase{"0 0 m 5 5 l W n", 0, {"ClipToPath m 0 0 l 5 5 box 0 787 5 792"}},
                      PathCase{
                          "0 0 m 5 5 l W* n", 0, {"ClipToPathEvenOdd m 0 0 l 5 5 box 0 787 5 792"}},
                      // The clip is applied after the paint, with the same path.
                      PathCase{"0 0 m 5 5 l W f",
                               0,
                               {"FillPath m 0 0 l 5 5", "ClipToPath m 0 0 l 5 5 box 0 787 5 792"}},
                      // With no path at all, the clip waits for the next path.
                      PathCase{"W S 0 0 m 5 5 l n", 0, {"ClipToPath m 0 0 l 5 5 box 0 787 5 792"}},
                      // A clip to a lone move-to clips everything away.
                      PathCase{"0 0 m W n", 0, {"ClipToPath  box 0 0 0 0"}},
                      // Clips only narrow.
                      PathCase{"0 0 m 100 100 l W n 50 50 m 200 200 l W n",
                               0,
                               {"ClipToPath m 0 0 l 100 100 box 0 692 100 792",
                                "ClipToPath m 50 50 l 200 200 box 50 692 100 742"}},
                      // A restore brings the wider clip box back.
                      PathCase{"q 0 0 m 5 5 l W n Q 0 0 m 10 10 l W n",
                               0,
                               {"PushState", "ClipToPath m 0 0 l 5 5 box 0 787 5 792", "PopState",
                                "ClipToPath m 0 0 l 10 10 box 0 782 10 792"}}));

}  // namespace
}  // namespace morvenda::content
