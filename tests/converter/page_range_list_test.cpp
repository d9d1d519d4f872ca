/*
 * Checks how PageRangeList turns a text such as "1-3,5" into page numbers and how BuildPageList
 * appends them to a vector. Parse takes the text, the document's page count and whether repeats
 * stay; GetCount then gives the number of entries, and NextPage hands them out one by one until it
 * returns 0. After a failed Parse the list is empty and ErrorText names the reason. The two
 * parameterised suites hold the accepted and the refused texts, and the single tests cover long
 * input, the entry limit, reuse and documents without pages.
 */
#include "converter/page_range_list.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace morvenda::converter {
namespace {

std::vector<int> AllPages(PageRangeList& list) {
  std::vector<int> pages;
  // Pages are numbered from 1, so 0 can serve as the end mark. The loop uses up the list and
  // begins wherever earlier NextPage calls left off.
  for (int page = list.NextPage(); page != 0; page = list.NextPage()) pages.push_back(page);
  return pages;
}

struct RangeCase {
  const char* label;
  std::string text;
  bool keepDuplicates;
  std::vector<int> pages;
};

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.label; }

class PageRangeForms : public ::testing::TestWithParam<RangeCase> {};

// A document of 10 pages throughout.
TEST_P(PageRangeForms, GivesPagesInTextOrder) {
  const RangeCase& c = GetParam();
  PageRangeList list;
  ASSERT_TRUE(list.Parse(c.text, 10, c.keepDuplicates)) << list.ErrorText();
  EXPECT_EQ(list.GetCount(), static_cast<int>(c.pages.size()));
  EXPECT_EQ(AllPages(list), c.pages);
  // Reading past the end keeps returning 0 and does not start over.
  EXPECT_EQ(list.NextPage(), 0);
  EXPECT_EQ(list.NextPage(), 0);
}

// Numbers are clamped to 1..10: "12" gives 10 and "0" gives 1. Digits that overflow an integer
// saturate first and are clamped like any other large number. A reversed range such as "5-3" is
// accepted but adds nothing, so a true result may come with an empty list. With repeats removed
// the first occurrence keeps its place, so "2,1-3" gives 2, 1, 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageRangeForms,
    ::testing::Values(RangeCase{"ItemsAndRange", "1-3,5", true, {1, 2, 3, 5}},
                      RangeCase{"From", "8-", true, {8, 9, 10}},
                      RangeCase{"UpTo", "-3", true, {1, 2, 3}},
                      RangeCase{"SingleAboveCount", "12", true, {10}},
                      RangeCase{"BetweenAboveCount", "9-40", true, {9, 10}},
                      RangeCase{"ZeroIsFirstPage", "0", true, {1}},
                      RangeCase{"ZeroToZero", "0-0", true, {1}},
                      RangeCase{"UpToZero", "-0", true, {1}},
                      RangeCase{"FromZero", "0-", true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      RangeCase{"BlanksAroundItems", " 2 , 4 ", true, {2, 4}},
                      RangeCase{"EmptyItemsBetweenCommas", "1,,3", true, {1, 3}},
                      RangeCase{"CommasAtEnds", ",7,", true, {7}},
                      RangeCase{"ReversedGivesNothing", "5-3", true, {}},
                      RangeCase{"RepeatsKept", "1-3,2", true, {1, 2, 3, 2}},
                      RangeCase{"RepeatsRemoved", "1-3,2", false, {1, 2, 3}},
                      RangeCase{"FirstOccurrenceStays", "2,1-3", false, {2, 1, 3}},
                      RangeCase{"HugeNumberSaturates", "99999999999", true, {10}},
                      RangeCase{"HugeRangeSaturates", "99999999999999999999-", true, {10}},
                      RangeCase{"LeadingZeros", "007", true, {7}}),
    [](const ::testing::TestParamInfo<RangeCase>& info) { return info.param.label; });

struct FailureCase {
  const char* label;
  std::string text;
  std::string error;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.label; }

class PageRangeFailures : public ::testing::TestWithParam<FailureCase> {};

// Pages parsed before the bad item are dropped as well: "1,2-x" leaves no entry, not even page 1.
TEST_P(PageRangeFailures, NamesTheItem) {
  const FailureCase& c = GetParam();
  PageRangeList list;
  EXPECT_FALSE(list.Parse(c.text, 10, true));
  EXPECT_EQ(list.ErrorText(), c.error);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.NextPage(), 0);
}

// Blanks around an item are trimmed before it is quoted, while inner ones stay, so " 3 - 5 " is
// named as '3 - 5'. A tab is not trimmed. An item of blanks only is an error with an empty name,
// whereas a truly empty item between commas is skipped, unless the text has nothing but commas;
// then the whole text is named.
INSTANTIATE_TEST_SUITE_P(
    Texts, PageRangeFailures,
    ::testing::Values(
        FailureCase{"Empty", "", "Invalid custom pages range!"},
        FailureCase{"OnlyCommas", ",,,", "Analysis syntax error,near by ',,,'"},
        FailureCase{"Letter", "1,2-x", "Analysis syntax error,near by '2-x'"},
        FailureCase{"InnerBlanks", "1, 3 - 5 ", "Analysis syntax error,near by '3 - 5'"},
        FailureCase{"LoneHyphen", " - ", "Analysis syntax error,near by '-'"},
        FailureCase{"DoubleLeadingHyphen", "--2", "Analysis syntax error,near by '--2'"},
        FailureCase{"DoubleTrailingHyphen", "2--", "Analysis syntax error,near by '2--'"},
        FailureCase{"TwoHyphens", "1-2-3", "Analysis syntax error,near by '1-2-3'"},
        FailureCase{"BlankItem", "1, ,3", "Analysis syntax error,near by ''"},
        FailureCase{"Tab", "\t1", "Analysis syntax error,near by '\t1'"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.label; });

TEST(PageRangeList, LongTextsAreNotCut) {
  // Items and error texts have no fixed capacity: a long bad item is named
  // whole, and a long good text keeps every item.
  const std::string badItem = std::string(300, '1') + "x";
  PageRangeList list;
  EXPECT_FALSE(list.Parse("1," + badItem, 10, true));
  EXPECT_EQ(list.ErrorText(), "Analysis syntax error,near by '" + badItem + "'");

  std::string many;
  // The numbers run from 1 to 10 over and over. With repeats kept, the 200 items and the final "9"
  // make 201 entries.
  for (int i = 0; i < 200; ++i) many += "   " + std::to_string(i % 10 + 1) + ",";
  ASSERT_TRUE(list.Parse(many + "9", 10, true));
  EXPECT_EQ(list.GetCount(), 201);
}

TEST(PageRangeList, RefusesMoreEntriesThanItsLimit) {
  const int pages = 1 << 20;
  std::string text;
  // Each "1-" stands for all 1,048,576 pages. The loop adds one item more than fits into the
  // limit, so the total is above it even when the limit is an exact multiple. The 64-bit counter
  // keeps the product from overflowing.
  for (int64_t i = 0; i * pages <= PageRangeList::kMaxEntries; ++i) text += "1-,";
  PageRangeList list;
  EXPECT_FALSE(list.Parse(text, pages, true));
  EXPECT_FALSE(list.ErrorText().empty());
  EXPECT_EQ(list.NextPage(), 0);
}

TEST(PageRangeList, ParsesAgainFromScratch) {
  PageRangeList list;
  ASSERT_TRUE(list.Parse("4-5", 10, true));
  EXPECT_EQ(list.NextPage(), 4);
  // Page 5 of the first text is still unread here; a new Parse has to discard it and reset the
  // reading position.
  ASSERT_TRUE(list.Parse("2", 10, true));
  EXPECT_EQ(AllPages(list), std::vector<int>{2});
}

TEST(BuildPageList, AppendsParsedPagesOnly) {
  std::vector<int> pageList = {99};
  EXPECT_TRUE(BuildPageList("4-6,5", 10, true, pageList));
  EXPECT_EQ(pageList, (std::vector<int>{99, 4, 5, 6, 5}));
  // Repeats are removed within one text only. 4, 5 and 6 are appended although the vector already
  // holds them from the first call.
  EXPECT_TRUE(BuildPageList("4-6,5", 10, false, pageList));
  EXPECT_EQ(pageList, (std::vector<int>{99, 4, 5, 6, 5, 4, 5, 6}));
  EXPECT_FALSE(BuildPageList("2-x", 10, true, pageList));
  EXPECT_FALSE(BuildPageList("", 10, true, pageList));
  // One entry to begin with, then four and three; the two failed calls added nothing.
  EXPECT_EQ(pageList.size(), 8u);
}

TEST(BuildPageList, DocumentWithoutPagesGetsNone) {
  // 0 stands for page 1 only where there is a page 1.
  std::vector<int> pageList;
  BuildPageList("0,3,5-", 0, true, pageList);
  BuildPageList("4-6", -2, false, pageList);
  EXPECT_TRUE(pageList.empty());
  PageRangeList list;
  EXPECT_TRUE(list.Parse("0", 0, true));
  EXPECT_EQ(list.GetCount(), 0);
  // The syntax is checked even when there are no pages to choose from.
  EXPECT_FALSE(list.Parse("x", 0, true));
}

}  // namespace
}  // namespace morvenda::converter
