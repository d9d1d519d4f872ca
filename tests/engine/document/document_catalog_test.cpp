// The page-tree walk: order, references, loops, damaged counts and nodes,
// depth, and the other catalog entries.
#include "engine/document/document_catalog.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/document/error_report.h"
#include "engine/document/pdf_page.h"
#include "engine/document/tokenizer.h"
#include "tests/engine/document/test_pdf_builder.h"

namespace morvenda::document {
namespace {

using testing::MemoryDocument;
using testing::PagesOnly;
using testing::TestPdf;

constexpr const char* kPage = "<< /Type /Page /Parent 2 0 R >>";

// Catalog, root Pages node 2 with the given Kids and Count, and pages 3..
// (pageCount of them).
TestPdf FlatTree(int pageCount, const std::string& count) {
  std::string kids;
  for (int i = 0; i < pageCount; ++i) kids += std::to_string(3 + i) + " 0 R ";
  TestPdf pdf = PagesOnly(kids, count);
  for (int i = 0; i < pageCount; ++i) pdf.objects[3 + i] = kPage;
  return pdf;
}

TEST(DocumentCatalogTest, ListsPagesInKidsOrderWithTheirReferences) {
  TestPdf pdf = PagesOnly("5 0 R 3 0 R 4 0 R", "3");
  for (int n : {3, 4, 5}) pdf.objects[n] = kPage;
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  DocumentCatalog* catalog = doc->Catalog();
  ASSERT_EQ(catalog->PageCount(), 3);
  const int expected[] = {5, 3, 4};
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(catalog->PageRef(i).number, expected[i - 1]);
    EXPECT_EQ(catalog->PageRef(i).generation, 0);
    EXPECT_EQ(catalog->GetPage(i)->Number(), i);
  }
  EXPECT_EQ(catalog->GetPage(0), nullptr);
  EXPECT_EQ(catalog->GetPage(4), nullptr);
  EXPECT_EQ(catalog->PageRef(4).number, -1);
}

// A declared Count is only a hint: the pages found decide, and a value that
// could not presize an array (negative, huge, real) does no harm.
TEST(DocumentCatalogTest, CountIsAHint) {
  struct Case {
    int pages;
    const char* count;
    int declared;   // as presized
    bool mismatch;  // reported
  } cases[] = {
      {12, "10", 10, true},
      {8, "10", 10, true},
      {3, "3.9", 3, false},
      {2, "-1", 0, true},
      {2, "2147483647", 0, true},
      {2, "1e300", 0, true},
      {2, "99999999999999999999", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    ErrorReportObserver reports;
    MemoryDocument doc(FlatTree(c.pages, c.count).Build());
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->PageCount(), c.pages);
    if (c.declared > 0) {
      EXPECT_EQ(doc->Catalog()->DeclaredPageCount(), c.declared);
    }
    // A huge count is capped at the table's object numbers.
    EXPECT_LE(doc->Catalog()->DeclaredPageCount(), doc->Xref()->SlotCount());
    EXPECT_EQ(reports.Count() > 0, c.mismatch);
  }
}

TEST(DocumentCatalogTest, KidReferringToItsParentIsSkippedOnce) {
  TestPdf pdf = PagesOnly("3 0 R 2 0 R 4 0 R", "2");
  pdf.objects[3] = kPage;
  pdf.objects[4] = kPage;
  ErrorReportObserver reports;
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(reports.Count(), 1);
}

TEST(DocumentCatalogTest, LoopsAndSharedKidsEndTheWalk) {
  // Node 3 lists node 5, which lists node 3 again and page 4; node 6 shares
  // page 4 with node 5.
  TestPdf pdf = PagesOnly("3 0 R 6 0 R", "1");
  pdf.objects[3] = "<< /Type /Pages /Kids [5 0 R] >>";
  pdf.objects[4] = kPage;
  pdf.objects[5] = "<< /Type /Pages /Kids [3 0 R 4 0 R] >>";
  pdf.objects[6] = "<< /Type /Pages /Kids [4 0 R] >>";
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(doc->PageCount(), 1);
}

TEST(DocumentCatalogTest, DirectKidIsWalkedWithoutAReference) {
  TestPdf pdf = PagesOnly(
      "3 0 R << /Type /Page /Rotate 90 >> "
      "<< /Kids [4 0 R << /Type /Page >>] >>",
      "4");
  pdf.objects[3] = kPage;
  pdf.objects[4] = kPage;
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  ASSERT_EQ(doc->PageCount(), 4);
  EXPECT_EQ(doc->Catalog()->PageRef(1).number, 3);
  EXPECT_EQ(doc->Catalog()->PageRef(2).number, -1);
  EXPECT_EQ(doc->Catalog()->PageRef(2).generation, -1);
  EXPECT_EQ(doc->GetPage(2)->Rotation(), 90);
  EXPECT_EQ(doc->Catalog()->PageRef(3).number, 4);
  EXPECT_EQ(doc->Catalog()->PageRef(4).number, -1);
}

TEST(DocumentCatalogTest, NodeWithoutTypeIsStillANode) {
  TestPdf pdf = PagesOnly("3 0 R", "1");
  pdf.objects[3] = "<< /Kids [4 0 R] /Rotate 180 >>";
  pdf.objects[4] = kPage;
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  ASSERT_EQ(doc->PageCount(), 1);
  EXPECT_EQ(doc->GetPage(1)->Rotation(), 180);
}

TEST(DocumentCatalogTest, KidsThatAreNotDictionariesAreSkipped) {
  TestPdf pdf = PagesOnly("3 0 R 7 (text) 4 0 R 99 0 R", "1");
  pdf.objects[3] = kPage;
  pdf.objects[4] = "42";
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  EXPECT_EQ(doc->PageCount(), 1);
}

// A deep chain of nodes: the walk stops at its depth limit and skips what
// lies below, without exhausting the stack.
TEST(DocumentCatalogTest, DeepTreesAreCutAtTheDepthLimit) {
  for (int levels : {100, 10000}) {
    SCOPED_TRACE(levels);
    TestPdf pdf = PagesOnly("3 0 R", "1");
    for (int i = 0; i < levels; ++i) {
      pdf.objects[3 + i] = "<< /Type /Pages /Kids [" + std::to_string(4 + i) + " 0 R] >>";
    }
    pdf.objects[3 + levels] = kPage;
    MemoryDocument doc(pdf.Build());
    ASSERT_TRUE(doc->IsOk());
    EXPECT_EQ(doc->PageCount(), levels < DocumentCatalog::kMaxTreeDepth ? 1 : 0);
  }
}

// A page entry of the wrong type is dropped, and the page is kept.
TEST(DocumentCatalogTest, PageWithBadContentsOrAnnotsIsKept) {
  TestPdf pdf = PagesOnly("3 0 R 4 0 R", "2");
  pdf.objects[3] = "<< /Type /Page /Contents 5 /Annots [6 0 R] >>";
  pdf.objects[4] = "<< /Type /Page /Contents [5 0 R] /Annots (x) >>";
  ErrorReportObserver reports;
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  ASSERT_EQ(doc->PageCount(), 2);
  EXPECT_EQ(reports.Count(), 2);
  EXPECT_TRUE(doc->GetPage(1)->Contents().IsNull());
  EXPECT_TRUE(doc->GetPage(1)->Annotations().IsArray());
  EXPECT_TRUE(doc->GetPage(2)->Contents().IsArray());
  EXPECT_TRUE(doc->GetPage(2)->Annotations().IsNull());
}

// Faults that leave no page tree to read make the document fail as
// BadCatalog.
TEST(DocumentCatalogTest, UnreadableTreesFailTheCatalog) {
  struct Case {
    const char* name;
    const char* catalog;
    const char* pages;
  } cases[] = {
      {"root not a dictionary", "[/Catalog]", "<< /Type /Pages /Kids [] /Count 0 >>"},
      {"no Pages", "<< /Type /Catalog >>", "<< /Type /Pages /Kids [] /Count 0 >>"},
      {"Pages not a dictionary", "<< /Type /Catalog /Pages 2 0 R >>", "[1 2]"},
      {"no Count", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] >>"},
      {"Count a name", "<< /Type /Catalog /Pages 2 0 R >>",
       "<< /Type /Pages /Kids [] /Count /Three >>"},
      {"no Kids", "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Count 0 >>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf;
    pdf.objects[1] = c.catalog;
    pdf.objects[2] = c.pages;
    MemoryDocument doc(pdf.Build());
    EXPECT_FALSE(doc->IsOk());
    EXPECT_EQ(doc->Error(), DocumentError::BadCatalog);
    EXPECT_EQ(doc->PageCount(), 0);
  }
  // A Root that names no object at all.
  TestPdf missing = FlatTree(1, "1");
  missing.root = 9;
  MemoryDocument doc(missing.Build());
  EXPECT_EQ(doc->Error(), DocumentError::BadCatalog);
}

// Page objects that never close end with their object, and opening reads
// the file a bounded number of times rather than once per page: a dictionary
// (and an array in it) ends at its own endobj; a string takes in the rest of
// the file the first time, and from then on a load ends at the next object.
TEST(DocumentCatalogTest, UnclosedPageObjectsEndWithTheirObject) {
  constexpr int kPages = 1000;
  struct Case {
    const char* name;
    const char* page;
    double mediaWidth;  // as the page says, or the default
    double mediaHeight;
  } cases[] = {
      {"dictionary and array", "<< /Type /Page /Parent 2 0 R /Rotate 90 /MediaBox [0 0 300 400",
       300, 400},
      {"string", "<< /Type /Page /Parent 2 0 R /Rotate 90 /Title (page", 612, 792},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestPdf pdf = FlatTree(kPages, "1000");
    for (int i = 0; i < kPages; ++i) pdf.objects[3 + i] = c.page;
    const std::string bytes = pdf.Build();
    const int64_t before = Tokenizer::BytesReadOnThisThread();
    MemoryDocument doc(bytes);
    const int64_t read = Tokenizer::BytesReadOnThisThread() - before;
    ASSERT_TRUE(doc->IsOk());
    ASSERT_EQ(doc->PageCount(), kPages);
    for (int number : {1, kPages}) {
      const PdfPage* page = doc->GetPage(number);
      EXPECT_EQ(page->Attributes().Rotation(), 90) << "page " << number;
      EXPECT_DOUBLE_EQ(page->MediaBox().x2, c.mediaWidth) << "page " << number;
      EXPECT_DOUBLE_EQ(page->MediaBox().y2, c.mediaHeight) << "page " << number;
    }
    EXPECT_LT(read, 4 * static_cast<int64_t>(bytes.size()));
  }
}

TEST(DocumentCatalogTest, KeepsTheOtherRootEntries) {
  TestPdf pdf = FlatTree(1, "1");
  pdf.objects[1] =
      "<< /Type /Catalog /Pages 2 0 R /Dests 10 0 R /Names << /Dests << /Names [(a) [3 0 R "
      "/Fit]] >> >> /URI << /Base (http://example.org/) >> /Outlines 11 0 R /AcroForm << "
      "/NeedAppearances true >> /Metadata 12 0 R /StructTreeRoot << /Type /StructTreeRoot >> "
      ">>";
  pdf.objects[10] = "<< /a [3 0 R /Fit] >>";
  pdf.objects[11] = "<< /Type /Outlines /Count 0 >>";
  pdf.objects[12] = "<< /Type /Metadata /Subtype /XML /Length 0 >>\nstream\n\nendstream";
  MemoryDocument doc(pdf.Build());
  ASSERT_TRUE(doc->IsOk());
  const DocumentCatalog* catalog = doc->Catalog();
  EXPECT_TRUE(catalog->NamedDestinations().IsDict());
  EXPECT_TRUE(catalog->NamedDestinationTree().IsDict());
  ASSERT_NE(catalog->BaseUri(), nullptr);
  EXPECT_STREQ(catalog->BaseUri()->Data(), "http://example.org/");
  EXPECT_TRUE(catalog->Outlines().IsDict());
  EXPECT_TRUE(catalog->AcroForm().IsDict());
  EXPECT_TRUE(catalog->Metadata().IsStream());
  EXPECT_TRUE(catalog->StructTreeRoot().IsDict());

  MemoryDocument bare(FlatTree(1, "1").Build());
  ASSERT_TRUE(bare->IsOk());
  EXPECT_EQ(bare->Catalog()->BaseUri(), nullptr);
  EXPECT_TRUE(bare->Catalog()->NamedDestinationTree().IsNull());
  EXPECT_TRUE(bare->Catalog()->Outlines().IsNull());
}

}  // namespace
}  // namespace morvenda::document
