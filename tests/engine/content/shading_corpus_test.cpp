// Corpus pages painted with shadings (sh and shading patterns of every type)
// against their reference pictures, drawn through the raster device as the
// front end draws them.
#include <gtest/gtest.h>

#include "tests/support/reference_pages.h"

namespace morvenda::content {
namespace {

using Case = testing::CorpusPageCase;

// Shared by the five radial_gradients rows, whose last number still differs from page to page.
constexpr const char* kOutlines =
    "0.5-pt box outlines are one black pixel here and anti-aliased gray there; the shadings "
    "themselves match";

// Adds nothing to the base, but gives these rows a suite name of their own, so they are not mixed
// with other tests built on CorpusPageTest.
class ShadingPageReferenceTest : public testing::CorpusPageTest {};

TEST_P(ShadingPageReferenceTest, PageMatchesItsReference) {
  // The whole comparison happens in this helper; a new page needs only a new row below.
  testing::ExpectCorpusPageMatches(GetParam());
}

// Rows with just a name and page leave the remaining fields at their defaults; the others add a
// reason for the difference and a number. GoogleTest requires unique test names, and
// function_based_shading_cmyk and radial_gradients occur with several pages, so the name made by
// CorpusPageCaseName has to tell pages apart.
INSTANTIATE_TEST_SUITE_P(
    ShadingPages, ShadingPageReferenceTest,
    ::testing::Values(
        Case{"coons-allflags-withfunction", 1}, Case{"tensor-allflags-withfunction", 1},
        Case{"personwithdog", 1}, Case{"function_based_shading_cmyk", 1},
        Case{"function_based_shading_cmyk", 2}, Case{"gradientfill", 1},
        Case{"issue7847_radial", 1}, Case{"mesh_shading_empty", 1}, Case{"shading_extend", 1},
        Case{"transparency_group", 1}, Case{"radial_gradients", 1, kOutlines, 2.03},
        Case{"radial_gradients", 2, kOutlines, 3.51}, Case{"radial_gradients", 3, kOutlines, 2.27},
        Case{"radial_gradients", 4, kOutlines, 3.28}, Case{"radial_gradients", 5, kOutlines, 3.30},
        Case{"function_based_shading", 1,
             "the checkerboard function has one colour at every corner the "
             "subdivision samples, so it is painted as one flat square",
             4.07},
        Case{"postscript_type4_many_outputs", 1,
             "DeviceCMYK cyan converts to (0, 174, 239) here, to (0, 255, 255) there", 4.50},
        Case{"alphatrans", 1,
             "non-anti-aliased fills take every pixel an edge touches, so the bands "
             "of a half-transparent gradient overlap by a pixel column",
             7.20},
        Case{"ShowText-ShadingPattern", 1}, Case{"pattern_text_embedded_font", 1}, Case{"S2", 1}),
    testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::content
