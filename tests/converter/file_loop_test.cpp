/*
 * Checks the exact wording of UndrawnTextWarning for page lists of growing length, from an empty
 * list, which gives empty text, to one that is cut short.
 */
#include "converter/file_loop.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morvenda::converter {
namespace {

TEST(UndrawnTextWarning, NamesTheFirstTenPagesThenHowManyMore) {
  struct Case {
    std::vector<int> pages;
    const char* text;
  };
  // Ten pages are still listed in full; with twelve, the first ten are listed and 12 - 10 = 2 are
  // only counted.
  const Case cases[] = {
      {{}, ""},
      {{3}, "/d/a.pdf: text on page 3 could not be drawn (no usable font)"},
      {{3, 5}, "/d/a.pdf: text on pages 3, 5 could not be drawn (no usable font)"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       "/d/a.pdf: text on pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 could not be drawn (no usable "
       "font)"},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 40},
       "/d/a.pdf: text on pages 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 and 2 more could not be drawn (no "
       "usable font)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UndrawnTextWarning("/d/a.pdf", c.pages), c.text);
  }
}

}  // namespace
}  // namespace morvenda::converter
