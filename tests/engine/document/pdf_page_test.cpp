// Page attributes: the boxes, their defaults, clamping and normalisation,
// rotation, and what is and is not inherited down the page tree.
#include "engine/document/pdf_page.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::document {
namespace {

using testing::MemoryDocument;
using testing::TestPdf;

// Root node 2 (rootEntries) over node 3 (nodeEntries) over page 4
// (pageEntries).
MemoryDocument ThreeLevels(const std::string& rootEntries, const std::string& nodeEntries,
                           const std::string& pageEntries) {
  // The entry strings are spliced unparsed into the dictionaries, so a case can pass broken values
  // as easily as good ones. The tree has one leaf, which is why the tests ask for GetPage(1).
  TestPdf pdf;
  pdf.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  pdf.objects[2] = "<< /Type /Pages /Kids [3 0 R] /Count 1 " + rootEntries + " >>";
  pdf.objects[3] = "<< /Type /Pages /Kids [4 0 R] /Count 1 /Parent 2 0 R " + nodeEntries + " >>";
  pdf.objects[4] = "<< /Type /Page /Parent 3 0 R " + pageEntries + " >>";
  // Objects 5 and 6 hang outside the page tree and matter only when a case names them, as in
  // "/MediaBox 5 0 R" or "/Resources 6 0 R".
  pdf.objects[5] = "[0 0 300 400]";
  pdf.objects[6] = "<< /Font << >> >>";
  return MemoryDocument(pdf.Build());
}

// Uses EXPECT rather than ASSERT so that one wrong corner does not hide the others. A failure is
// reported at a line in here, so callers that loop need a SCOPED_TRACE to tell which case it was.
void ExpectBox(const PageBox& box, double x1, double y1, double x2, double y2) {
  EXPECT_DOUBLE_EQ(box.x1, x1);
  EXPECT_DOUBLE_EQ(box.y1, y1);
  EXPECT_DOUBLE_EQ(box.x2, x2);
  EXPECT_DOUBLE_EQ(box.y2, y2);
}

TEST(PdfPageTest, BoxesAndTheirInheritance) {
  struct Case {
    const char* name;
    const char* root;
    const char* node;
    const char* page;
    PageBox media;
    PageBox crop;
    // True only when a CropBox, from the page or an ancestor, leaves some area inside the media
    // box. Where it is false, the expected crop box repeats the media box, even if the file has a
    // CropBox entry.
    bool cropGiven;
  } cases[] = {
      {"no media box anywhere", "", "", "", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"media from the root",
       "/MediaBox [0 0 500 600]",
       "",
       "",
       {0, 0, 500, 600},
       {0, 0, 500, 600},
       false},
      {"page overrides",
       "/MediaBox [0 0 500 600]",
       "/MediaBox [0 0 400 400]",
       "/MediaBox [10 10 200 300]",
       {10, 10, 200, 300},
       {10, 10, 200, 300},
       false},
      {"indirect media box", "", "", "/MediaBox 5 0 R", {0, 0, 300, 400}, {0, 0, 300, 400}, false},
      {"crop inherited",
       "",
       "/CropBox [10 20 110 220]",
       "",
       {0, 0, 612, 792},
       {10, 20, 110, 220},
       true},
      {"crop larger than media is clamped",
       "",
       "",
       "/MediaBox [0 0 100 100] /CropBox [-5 -5 200 50]",
       {0, 0, 100, 100},
       {0, 0, 100, 50},
       true},
      {"reversed boxes are normalised",
       "",
       "",
       "/MediaBox [612 792 0 0] /CropBox [100 100 0 0]",
       {0, 0, 612, 792},
       {0, 0, 100, 100},
       true},
      {"box entries that are not four numbers are ignored",
       "/MediaBox [0 0 500 600]",
       "/MediaBox [0 0 1]",
       "/MediaBox [0 0 /a 5] /CropBox (x)",
       {0, 0, 500, 600},
       {0, 0, 500, 600},
       false},
      {"real coordinates",
       "",
       "",
       "/MediaBox [0.5 0 595.3 841.9]",
       {0.5, 0, 595.3, 841.9},
       {0.5, 0, 595.3, 841.9},
       false},
      // A media box without area counts as absent, and a crop box that keeps
      // nothing of the media box as not given.
      {"empty media box", "", "", "/MediaBox [0 0 0 0]", {0, 0, 612, 792}, {0, 0, 612, 792}, false},
      {"flat media box, inherited one used",
       "/MediaBox [0 0 500 600]",
       "",
       "/MediaBox [10 10 10 300]",
       {0, 0, 500, 600},
       {0, 0, 500, 600},
       false},
      {"crop of zero size",
       "",
       "",
       "/MediaBox [0 0 800 600] /CropBox [0 0 0 0]",
       {0, 0, 800, 600},
       {0, 0, 800, 600},
       false},
      {"crop outside the media box",
       "",
       "",
       "/MediaBox [0 0 600 800] /CropBox [600 800 1000 1000]",
       {0, 0, 600, 800},
       {0, 0, 600, 800},
       false},
      {"crop touching one edge",
       "",
       "",
       "/MediaBox [0 0 100 100] /CropBox [100 0 200 100]",
       {0, 0, 100, 100},
       {0, 0, 100, 100},
       false},
      {"inherited crop outside the page's media box",
       "",
       "/CropBox [0 0 100 100]",
       "/MediaBox [200 200 400 400]",
       {200, 200, 400, 400},
       {200, 200, 400, 400},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryDocument doc = ThreeLevels(c.root, c.node, c.page);
    // ASSERT leaves the whole test, not just this case, because the lines below need a page to
    // read from.
    ASSERT_TRUE(doc->IsOk());
    const PageAttributes& attributes = doc->GetPage(1)->Attributes();
    ExpectBox(attributes.MediaBox(), c.media.x1, c.media.y1, c.media.x2, c.media.y2);
    // Clamping works on each coordinate: [-5 -5 200 50] in a 100 by 100 media box becomes 0 0 100
    // 50. In "crop touching one edge", x runs from 100 to 200 and clamps to 100 and 100, so no
    // width is left and the media box is used.
    ExpectBox(attributes.CropBox(), c.crop.x1, c.crop.y1, c.crop.x2, c.crop.y2);
    // The trim box defaults to the crop box.
    ExpectBox(attributes.TrimBox(), c.crop.x1, c.crop.y1, c.crop.x2, c.crop.y2);
    EXPECT_EQ(attributes.CropGiven(), c.cropGiven);
  }
}

// The middle node's trim, bleed and art boxes would show up as small boxes starting at 1 1 if they
// were inherited. The media box, in contrast, does come down from the root.
TEST(PdfPageTest, BleedTrimAndArtDefaultToTheCropBoxAndAreNotInherited) {
  MemoryDocument doc = ThreeLevels("/MediaBox [0 0 500 500]",
                                   "/TrimBox [1 1 2 2] /BleedBox [1 1 3 3] /ArtBox [1 1 4 4]",
                                   "/CropBox [10 10 400 400] /ArtBox [0 0 900 20]");
  ASSERT_TRUE(doc->IsOk());
  const PageAttributes& attributes = doc->GetPage(1)->Attributes();
  ExpectBox(attributes.TrimBox(), 10, 10, 400, 400);
  ExpectBox(attributes.BleedBox(), 10, 10, 400, 400);
  // Limiting to the crop box would give 10 10 400 20, so this result shows which of the two boxes
  // is the limit.
  ExpectBox(attributes.ArtBox(), 0, 0, 500, 20);  // clamped to the media box
}

TEST(PdfPageTest, Rotation) {
  struct Case {
    const char* node;
    const char* page;
    // Angles are brought into 0 to 359 but not rounded to quarter turns: 450 gives 90, -90 gives
    // 270, and 45 stays 45. The extreme values give 127 and 360 - 128 = 232; the LL suffix is
    // there because 2147483648 does not fit an int.
    int rotation;
  } cases[] = {
      {"", "", 0},
      {"", "/Rotate -90", 270},
      {"", "/Rotate 450", 90},
      {"", "/Rotate -720", 0},
      {"", "/Rotate 45", 45},
      {"/Rotate 180", "", 180},
      {"/Rotate 180", "/Rotate 90.0", 180},  // a real is ignored
      {"/Rotate 180", "/Rotate /Ninety", 180},
      {"", "/Rotate 2147483647", 2147483647 % 360},
      {"", "/Rotate -2147483648", 360 - 2147483648LL % 360},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " | " + c.page);
    MemoryDocument doc = ThreeLevels("/Rotate 270", c.node, c.page);
    ASSERT_TRUE(doc->IsOk());
    // The root has /Rotate 270 in each case. With both strings empty that value must reach the
    // page, so the first row's 0 is not used. An ignored entry falls back to the nearest usable
    // ancestor: "/Rotate 90.0" gives the node's 180, not the root's 270.
    EXPECT_EQ(doc->GetPage(1)->Rotation(), c.node[0] || c.page[0] ? c.rotation : 270);
  }
}

TEST(PdfPageTest, ResourcesAreInheritedUnlessThePageHasItsOwn) {
  {
    // The node's 7 is not a dictionary, so the search goes on up to the root, whose reference must
    // arrive resolved to object 6.
    MemoryDocument doc = ThreeLevels("/Resources 6 0 R", "/Resources 7", "");
    ASSERT_TRUE(doc->IsOk());
    ASSERT_NE(doc->GetPage(1)->Attributes().ResourcesDict(), nullptr);
    PdfValue font;
    doc->GetPage(1)->Attributes().ResourcesDict()->ValueFor("Font", &font);
    EXPECT_TRUE(font.IsDict());
  }
  {
    // The page's dictionary replaces the inherited one as a whole. The two are not merged, so the
    // root's Font entry is not visible through the page.
    MemoryDocument doc = ThreeLevels("/Resources 6 0 R", "", "/Resources << /XObject << >> >>");
    ASSERT_TRUE(doc->IsOk());
    PdfValue font;
    doc->GetPage(1)->Attributes().ResourcesDict()->ValueFor("Font", &font);
    EXPECT_TRUE(font.IsNull());
  }
  {
    // With no Resources at any level the document still opens, and ResourcesDict() is null, so
    // callers have to check it.
    MemoryDocument doc = ThreeLevels("", "", "");
    ASSERT_TRUE(doc->IsOk());
    EXPECT_TRUE(doc->GetPage(1)->Attributes().Resources().IsNull());
    EXPECT_EQ(doc->GetPage(1)->Attributes().ResourcesDict(), nullptr);
  }
}

TEST(PdfPageTest, ThePagesOwnEntriesAreNotInherited) {
  // Group and PieceInfo are set only on the root and must read as null on the page. The other four
  // stand on the page itself, which shows that they are read at all.
  MemoryDocument doc = ThreeLevels("/Group << /S /Transparency >> /PieceInfo << >>", "",
                                   "/LastModified (D:2020) /Metadata 6 0 R /BoxColorInfo << >> "
                                   "/SeparationInfo << >>");
  ASSERT_TRUE(doc->IsOk());
  const PageAttributes& attributes = doc->GetPage(1)->Attributes();
  EXPECT_TRUE(attributes.Group().IsNull());
  EXPECT_TRUE(attributes.PieceInfo().IsNull());
  EXPECT_TRUE(attributes.LastModified().IsString());
  EXPECT_TRUE(attributes.Metadata().IsDict());  // resolved
  EXPECT_TRUE(attributes.BoxColorInfo().IsDict());
  EXPECT_TRUE(attributes.SeparationInfo().IsDict());
}

// Pages that name the same objects share their values: a resources object
// (or a box, a group) used by every page is parsed once when the document
// opens, not once per page. A stream entry stays each page's own.
TEST(PdfPageTest, PagesNamingTheSameObjectShareItsValue) {
  TestPdf pdf = testing::PagesOnly("3 0 R 4 0 R 5 0 R", "3");
  const std::string page =
      "<< /Type /Page /Parent 2 0 R /Resources 6 0 R /MediaBox 7 0 R /Group 8 0 R "
      "/Metadata 9 0 R >>";
  // Pages 1 and 2 have identical text, so the comparisons below turn only on how the referenced
  // objects are loaded.
  pdf.objects[3] = pdf.objects[4] = page;
  // This page names object 6 too, but as the Font inside a direct dictionary, so its resources
  // must not be taken for the shared ones.
  pdf.objects[5] = "<< /Type /Page /Parent 2 0 R /Resources << /Font 6 0 R >> >>";
  pdf.objects[6] = "<< /Font << >> >>";
  pdf.objects[7] = "[0 0 300 400]";
  pdf.objects[8] = "<< /S /Transparency >>";
  pdf.objects[9] = "<< /Length 3 >>\nstream\nabc\nendstream";
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  ASSERT_EQ(doc->PageCount(), 3);
  const PageAttributes& first = doc->GetPage(1)->Attributes();
  const PageAttributes& second = doc->GetPage(2)->Attributes();
  ASSERT_NE(first.ResourcesDict(), nullptr);
  // Compares addresses, not contents: two separately parsed copies of object 6 would be equal in
  // content and still fail here.
  EXPECT_EQ(first.ResourcesDict(), second.ResourcesDict());
  ASSERT_TRUE(first.Group().IsDict());
  EXPECT_EQ(first.Group().GetDict(), second.Group().GetDict());
  ExpectBox(second.MediaBox(), 0, 0, 300, 400);
  ASSERT_TRUE(first.Metadata().IsStream());
  // A stream has a read position, so with a shared one, reading on behalf of one page would move
  // the other's.
  EXPECT_NE(first.Metadata().GetStream(), second.Metadata().GetStream());
  // The third page's own dictionary is its own.
  EXPECT_NE(doc->GetPage(3)->Attributes().ResourcesDict(), first.ResourcesDict());
}

TEST(PdfPageTest, ContentsAndAnnotsAreKeptAsStored) {
  MemoryDocument doc = ThreeLevels("", "", "/Contents 6 0 R /Annots [5 0 R]");
  ASSERT_TRUE(doc->IsOk());
  // Unlike Metadata, Contents stays a reference, and the caller resolves it when it needs the
  // data. That object 6 is no stream therefore does not matter here.
  EXPECT_TRUE(doc->GetPage(1)->Contents().IsRef());
  EXPECT_EQ(doc->GetPage(1)->Contents().GetRefNumber(), 6);
  EXPECT_TRUE(doc->GetPage(1)->Annotations().IsArray());

  MemoryDocument none = ThreeLevels("", "", "");
  ASSERT_TRUE(none->IsOk());
  EXPECT_TRUE(none->GetPage(1)->Contents().IsNull());
  EXPECT_TRUE(none->GetPage(1)->Annotations().IsNull());
}

TEST(PdfPageTest, LimitToClampsIntoTheMediaBox) {
  PageBox box{-10, 5, 700, 900};
  box.LimitTo(PageBox{0, 0, 612, 792});
  ExpectBox(box, 0, 5, 612, 792);
  // A box wholly outside is not rejected but collapses onto the nearest corner: 800 and 900 both
  // become 612 in x and 792 in y. Such a box has no area, the condition under which a page treats
  // its crop box as not given.
  PageBox outside{800, 800, 900, 900};
  outside.LimitTo(PageBox{0, 0, 612, 792});
  ExpectBox(outside, 612, 792, 612, 792);
}

}  // namespace
}  // namespace morvenda::document
