// The outline: sibling chains and their ends, loops, titles, open state and
// actions of the items.
#include "engine/document/outline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/test_paths.h"

namespace morvenda::document {
namespace {

using testing::MemoryDocument;
using testing::TestPdf;

// A one-page document whose catalog's Outlines is object 10; items are given
// by number.
MemoryDocument WithOutline(const std::string& outline, const std::map<int, std::string>& items) {
  // Object 1 is the catalog, 2 the page tree, 3 the page and 10 the outline. The items are stored
  // last, so one numbered 1, 2, 3 or 10 would replace part of that frame; the tests here number
  // theirs from 11.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Outlines 10 0 R >>";
  pdf.objects[3] = "<< /Type /Page >>";
  pdf.objects[10] = outline;
  for (const auto& [number, body] : items) pdf.objects[number] = body;
  return MemoryDocument(pdf.Build());
}

// Joins the titles in list order, each followed by a semicolon. A null list gives "(none)" and an
// empty one gives "", so a test can tell the two apart.
std::string Titles(const BookmarkItem::List* items) {
  std::string titles;
  if (!items) return "(none)";
  for (const auto& item : *items) {
    // Each code is cut to one char, which is exact for ASCII only: 0x2713 would become 0x13.
    // Titles with other characters have to be compared as code vectors.
    for (uint32_t c : item->Title()) titles += static_cast<char>(c);
    titles += ';';
  }
  return titles;
}

// Reaching Last ends the list even when that item has a Next. In the three-item loop Last names
// object 99, which is not in the chain, so only noticing the return to object 11 can end the walk
// after "a;b;c;". A dictionary with no First, or a direct one, gives an empty list, while an
// outline that is not a dictionary gives a null one.
TEST(OutlineTest, SiblingChains) {
  struct Case {
    const char* name;
    const char* outline;
    std::map<int, std::string> items;
    const char* titles;
  } cases[] = {
      {"three in a row",
       "<< /First 11 0 R /Last 13 0 R >>",
       {{11, "<< /Title (a) /Next 12 0 R >>"},
        {12, "<< /Title (b) /Next 13 0 R >>"},
        {13, "<< /Title (c) >>"}},
       "a;b;c;"},
      {"first equals last",
       "<< /First 11 0 R /Last 11 0 R >>",
       {{11, "<< /Title (a) /Next 12 0 R >>"}, {12, "<< /Title (b) >>"}},
       "a;"},
      {"direct Next ends the list",
       "<< /First 11 0 R /Last 13 0 R >>",
       {{11, "<< /Title (a) /Next << /Title (x) >> >>"}, {13, "<< /Title (c) >>"}},
       "a;"},
      {"Next to a non-dictionary",
       "<< /First 11 0 R >>",
       {{11, "<< /Title (a) /Next 12 0 R >>"}, {12, "(b)"}},
       "a;"},
      {"loop back to the first item",
       "<< /First 11 0 R /Last 99 0 R >>",
       {{11, "<< /Title (a) /Next 12 0 R >>"},
        {12, "<< /Title (b) /Next 13 0 R >>"},
        {13, "<< /Title (c) /Next 11 0 R >>"}},
       "a;b;c;"},
      {"item pointing at itself",
       "<< /First 11 0 R >>",
       {{11, "<< /Title (a) /Next 11 0 R >>"}},
       "a;"},
      {"no First", "<< /Count 0 >>", {}, ""},
      {"direct First", "<< /First << /Title (a) >> >>", {}, ""},
      {"not a dictionary", "[1 2 3]", {}, "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The clock covers building, opening and walking the document, so a loop that is followed many
    // times before it is cut off fails even if the titles come out right.
    const auto start = std::chrono::steady_clock::now();
    MemoryDocument doc = WithOutline(c.outline, c.items);
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(Titles(doc->Bookmarks()->Items()), c.titles);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
}

TEST(OutlineTest, NoOutlineGivesNoList) {
  // The catalog stays as PagesOnly made it, with no Outlines added. Bookmarks() must still return
  // an object, because Items() is called through it; only the list is null.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Type /Page >>";
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(doc->Bookmarks()->Items(), nullptr);
}

// A leading FEFF selects big-endian UTF-16, read as separate 16-bit units. In <FEFF004100> the
// bytes after the mark are 00 41 00: the first two give 'A' and the last has no partner. Without
// the mark each byte maps through PDFDocEncoding, so 0x18 becomes 0x02D8 and 0xA0 becomes 0x20AC,
// while 0x9F, which has no character there, keeps its own value.
TEST(OutlineTest, Titles) {
  struct Case {
    const char* title;
    std::vector<uint32_t> codes;
  } cases[] = {
      {"<FEFF00410042>", {'A', 'B'}},
      {"<FEFF0041D83DDE00>", {'A', 0xD83D, 0xDE00}},  // pairs stay two units
      {"<FEFF004100>", {'A'}},                        // odd final byte dropped
      {"<FEFF>", {}},
      {"<80>", {0x2022}},
      {"<41189FA0A9E9>", {'A', 0x02D8, 0x9F, 0x20AC, 0xA9, 0xE9}},
      {"(plain)", {'p', 'l', 'a', 'i', 'n'}},
      {"/NotAString", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    MemoryDocument doc = WithOutline("<< /First 11 0 R /Last 11 0 R >>",
                                     {{11, std::string("<< /Title ") + c.title + " >>"}});
    ASSERT_TRUE(doc->IsOk());
    // An item whose Title is a name instead of a string still belongs in the list, with an empty
    // title. The size check also guards the index 0 below.
    ASSERT_EQ(doc->Bookmarks()->Items()->size(), 1u);
    EXPECT_EQ((*doc->Bookmarks()->Items())[0]->Title(), c.codes);
  }
}

TEST(OutlineTest, OpenStateAndActions) {
  MemoryDocument doc =
      WithOutline("<< /First 11 0 R /Last 15 0 R >>",
                  {{11,
                    "<< /Title (a) /Count 2 /Dest [3 0 R /Fit] /A << /S /URI /URI (http://x) >> "
                    "/Next 12 0 R >>"},
                   {12, "<< /Title (b) /Count -3 /A << /S /URI /URI (http://x) >> /Next 13 0 R >>"},
                   {13, "<< /Title (c) /Count 0 /Dest (named) /Next 14 0 R >>"},
                   {14, "<< /Title (d) /Count 2.0 /Dest [3 0 R /FitH] /Next 15 0 R >>"},
                   {15, "<< /Title (e) /A << /S /Named /N /LastPage >> >>"}});
  ASSERT_TRUE(doc->IsOk());
  const BookmarkItem::List& items = *doc->Bookmarks()->Items();
  ASSERT_EQ(items.size(), 5u);
  // Only a positive integer Count opens an item: 2 does, while -3, 0 and the real number 2.0 leave
  // it closed.
  EXPECT_TRUE(items[0]->IsOpen());
  EXPECT_FALSE(items[1]->IsOpen());
  EXPECT_FALSE(items[2]->IsOpen());
  EXPECT_FALSE(items[3]->IsOpen());
  ASSERT_NE(items[0]->Action(), nullptr);
  EXPECT_EQ(items[0]->Action()->Kind(), NavActionKind::GoToPage);  // Dest wins over A
  ASSERT_NE(items[1]->Action(), nullptr);
  EXPECT_EQ(items[1]->Action()->Kind(), NavActionKind::Uri);
  ASSERT_NE(items[2]->Action(), nullptr);
  // The document defines no destination called "named", yet the item gets a page action, so
  // building the action does not depend on finding the name.
  EXPECT_EQ(items[2]->Action()->Kind(), NavActionKind::GoToPage);
  // The array has /FitH without the coordinate that belongs after it, and the item has no A entry
  // to use instead.
  EXPECT_EQ(items[3]->Action(), nullptr);  // destination not valid
  ASSERT_NE(items[4]->Action(), nullptr);
  EXPECT_EQ(items[4]->Action()->Kind(), NavActionKind::Named);
}

// Children are filled on request; a child chain that leads back to an
// ancestor nests only down to the depth limit.
TEST(OutlineTest, ChildrenAreFilledOnRequestAndBounded) {
  // Object 11 lists 12 and 13, and 13 lists 11 again, so the nesting has no natural end. Only one
  // child per level has children of its own, which keeps the full walk linear in the depth limit.
  MemoryDocument doc = WithOutline("<< /First 11 0 R /Last 11 0 R >>",
                                   {{11, "<< /Title (top) /First 12 0 R /Last 13 0 R >>"},
                                    {12, "<< /Title (x) /Next 13 0 R >>"},
                                    {13, "<< /Title (y) /First 11 0 R /Last 11 0 R >>"}});
  ASSERT_TRUE(doc->IsOk());
  BookmarkItem* top = (*doc->Bookmarks()->Items())[0].get();
  EXPECT_EQ(top->Children(), nullptr);
  top->FillChildren();
  EXPECT_EQ(Titles(top->Children()), "x;y;");

  int deepest = 0;
  // The lambda calls itself by name, which is why it is held in a std::function. It reads
  // Children() right after FillChildren(), so a leaf such as "x", or an item at the depth limit,
  // must get an empty list and not a null one. For the top item this is a second fill.
  std::function<void(BookmarkItem*)> fillAll = [&](BookmarkItem* item) {
    deepest = std::max(deepest, item->Depth());
    item->FillChildren();
    for (const auto& child : *item->Children()) fillAll(child.get());
  };
  fillAll(top);
  // Equality checks both sides: nesting must reach the limit and must not pass it.
  EXPECT_EQ(deepest, BookmarkItem::kMaxDepth);
  top->DropChildren();
  EXPECT_EQ(top->Children(), nullptr);
}

// reportlab's outline: top-level items with a nested one, UTF-16 titles for
// text outside ASCII.
TEST(OutlineTest, ReportlabOutline) {
  PdfDocument document(new ByteString(testing::FixturePath("document/outline.pdf").c_str()),
                       nullptr, nullptr);
  ASSERT_TRUE(document.IsOk());
  const BookmarkItem::List& items = *document.Bookmarks()->Items();
  EXPECT_EQ(Titles(&items), "Intro;End;");
  ASSERT_NE(items[0]->Action(), nullptr);
  // The cast is not checked at run time, so the fixture's first item has to carry a page action.
  auto* goTo = static_cast<const GoToPageAction*>(items[0]->Action());
  ASSERT_NE(goTo->Destination(), nullptr);
  EXPECT_EQ(goTo->Destination()->Kind(), DestinationKind::FitPage);
  EXPECT_EQ(goTo->Destination()->PageRef().number, document.Catalog()->PageRef(1).number);

  items[0]->FillChildren();
  ASSERT_EQ(items[0]->Children()->size(), 1u);
  // The title holds 0xE9 and 0x2713, so it is compared code by code and not through Titles().
  const std::vector<uint32_t> expected = {'D', 0xE9, 't', 'a', 'i', 'l', 's', ' ', 0x2713};
  EXPECT_EQ((*items[0]->Children())[0]->Title(), expected);
}

}  // namespace
}  // namespace morvenda::document
