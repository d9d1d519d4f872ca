// Drawing a page: the slice box for each rotation, the page matrix and page
// clip the interpreter is set up with, and the contents run on the device.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/document/pdf_document.h"
#include "engine/document/pdf_page.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/recording_device.h"

namespace morvenda::document {
namespace {

using testing::MemoryDocument;
using testing::RecordingDevice;
using testing::TestPdf;

// One page with the given entries and, when content is not empty, a content stream.
MemoryDocument OnePage(const std::string& pageEntries, const std::string& content = "") {
  // Length counts the content alone, not the line break before endstream: "0 0 m 10 10 l S" gives
  // 15. With empty content neither object 4 nor a Contents entry is written, so the page has no
  // contents at all, as opposed to an empty stream.
  TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  std::string contents;
  if (!content.empty()) {
    pdf.objects[4] =
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream";
    contents = " /Contents 4 0 R";
  }
  pdf.objects[3] = "<< /Type /Page /Parent 2 0 R " + pageEntries + contents + " >>";
  return MemoryDocument(pdf.Build());
}

// The expected box is in page coordinates, in points, with y growing upward whatever downwardY
// says.
struct SliceCase {
  int rotation;
  bool downwardY;
  PageBox expected;
};

TEST(PageDrawingTest, SliceBoxForEveryRotationAndAxis) {
  MemoryDocument doc = OnePage("/MediaBox [0 0 200 300] /CropBox [10 20 110 220]");
  ASSERT_TRUE(doc->IsOk());
  PdfPage* page = doc->GetPage(1);
  // Slice (2, 4, 6, 8) at 144 x 72 dpi: x0 1, x1 4, y0 4, y1 12 in points.
  const SliceCase cases[] = {
      {90, true, {14, 21, 22, 24}},     {90, false, {98, 21, 106, 24}},
      {180, true, {106, 24, 109, 32}},  {180, false, {106, 208, 109, 216}},
      {270, true, {98, 216, 106, 219}}, {270, false, {14, 216, 22, 219}},
      {0, false, {11, 24, 14, 32}},     {45, true, {11, 208, 14, 216}},
  };
  // The slice is measured from the crop box edge that the rotation and axis put at the device
  // origin. At 90 with y downward, x runs from 10 + 4 to 10 + 12 and y from 20 + 1 to 20 + 4,
  // giving 14, 21, 22, 24. With y upward, x is taken from the right edge instead: 110 - 12 to 110
  // - 4, or 98 to 106. A rotation of 45 matches no quarter turn and is handled as 0, so y is 220 -
  // 12 to 220 - 4.
  for (const SliceCase& c : cases) {
    PageBox box;
    // The flag goes in as a request to crop and may be cleared by the call. A slice keeps it set,
    // since the slice box is not the crop box itself.
    bool crop = true;
    page->ComputeSliceBox(144, 72, c.rotation, false, c.downwardY, 2, 4, 6, 8, &box, &crop);
    EXPECT_DOUBLE_EQ(box.x1, c.expected.x1) << c.rotation << " " << c.downwardY;
    EXPECT_DOUBLE_EQ(box.y1, c.expected.y1) << c.rotation << " " << c.downwardY;
    EXPECT_DOUBLE_EQ(box.x2, c.expected.x2) << c.rotation << " " << c.downwardY;
    EXPECT_DOUBLE_EQ(box.y2, c.expected.y2) << c.rotation << " " << c.downwardY;
    EXPECT_TRUE(crop);
  }
  // The whole page: the crop box, which already crops; or the media box.
  PageBox box;
  bool crop = true;
  page->ComputeSliceBox(144, 72, 0, false, true, -1, -1, -1, -1, &box, &crop);
  EXPECT_EQ(box.x1, 10);
  EXPECT_EQ(box.y2, 220);
  EXPECT_FALSE(crop);
  // The call above cleared the flag, so it is set again; otherwise the last check would not show
  // what the media box call does with it.
  crop = true;
  page->ComputeSliceBox(144, 72, 0, true, true, -1, -1, -1, -1, &box, &crop);
  EXPECT_EQ(box.x2, 200);
  EXPECT_EQ(box.y2, 300);
  EXPECT_TRUE(crop);
}

// The expected calls are compared as text, so the number format of the recording device matters
// here. A matrix a b c d e f maps a page point to x' = a*x + c*y + e and y' = b*x + d*y + f.
struct MatrixCase {
  const char* pageEntries;
  int requestedRotation;
  bool useMediaBox;
  std::vector<std::string> expected;  // the set-up calls before ApplyAllState
};

TEST(PageDrawingTest, PageMatrixAndClipForEachRotationAndBox) {
  const MatrixCase cases[] = {
      {"/MediaBox [0 0 612 792]",
       0,
       false,
       {"BeginPage 1 page 612x792", "SetBaseMatrix 1 0 0 -1 0 792"}},
      {"/MediaBox [0 0 612 792]",
       90,
       false,
       {"BeginPage 1 page 792x612", "SetBaseMatrix 0 1 1 0 0 0"}},
      {"/MediaBox [0 0 612 792]",
       180,
       false,
       {"BeginPage 1 page 612x792", "SetBaseMatrix -1 0 0 1 612 0"}},
      {"/MediaBox [0 0 612 792]",
       270,
       false,
       {"BeginPage 1 page 792x612", "SetBaseMatrix 0 -1 -1 0 792 612"}},
      // The page's own rotation adds to the requested one: 270 + 90 is 0.
      {"/MediaBox [0 0 612 792] /Rotate 270",
       90,
       false,
       {"BeginPage 1 page 612x792", "SetBaseMatrix 1 0 0 -1 0 792"}},
      // An extreme request folds without overflow (to 217, drawn as 0).
      {"/MediaBox [0 0 612 792] /Rotate 90",
       INT_MAX,
       false,
       {"BeginPage 1 page 612x792", "SetBaseMatrix 1 0 0 -1 0 792"}},
      {"/MediaBox [0 0 612 792]",
       -90,
       false,
       {"BeginPage 1 page 792x612", "SetBaseMatrix 0 -1 -1 0 792 612"}},
      {"/MediaBox [0 0 200 300] /CropBox [10 20 110 220]",
       0,
       false,
       {"BeginPage 1 page 100x200", "SetBaseMatrix 1 0 0 -1 -10 220"}},
      {"/MediaBox [0 0 200 300] /CropBox [10 20 110 220]",
       90,
       false,
       {"BeginPage 1 page 200x100", "SetBaseMatrix 0 1 1 0 -20 -10"}},
      // Drawn on the media box, the crop box becomes the page clip.
      {"/MediaBox [0 0 200 300] /CropBox [10 20 110 220]",
       0,
       true,
       {"BeginPage 1 page 200x300", "SetBaseMatrix 1 0 0 -1 0 300",
        "ClipToPath m 10 20 l 110 20 l 110 220 l 10 220 l 10 20 h box 10 80 110 280"}},
  };
  // Each matrix brings one corner of the drawn box to the device origin. For the crop box without
  // rotation, 1 0 0 -1 -10 220 sends (10, 220) to (0, 0); at 90, 0 1 1 0 -20 -10 sends (10, 20)
  // there and the page size swaps to 200x100. In the clip case the path stays in page coordinates
  // while its box is in device ones: y 20 to 220 becomes 300 - 220 = 80 to 300 - 20 = 280.
  for (const MatrixCase& c : cases) {
    MemoryDocument doc = OnePage(c.pageEntries);
    ASSERT_TRUE(doc->IsOk()) << c.pageEntries;
    RecordingDevice device;
    // At 72 dpi one pixel is one point, so the matrices show only the flip, turn and shift, with
    // no scale.
    doc->GetPage(1)->Draw(&device, 72, 72, c.requestedRotation, c.useMediaBox, true, false,
                          doc->Catalog(), nullptr, nullptr);
    std::vector<std::string> setUp;
    for (size_t i = 1; i < device.log.size(); ++i) {  // after AcceptPageSlice
      if (device.log[i] == "ApplyAllState") continue;
      // Searching backward from position 0 can match only at the start, so this skips each call
      // whose name begins with Apply.
      if (device.log[i].rfind("Apply", 0) == 0) continue;
      if (device.log[i] == "FinishPage") break;
      setUp.push_back(device.log[i]);
    }
    // The whole list is compared, so an unexpected clip fails too: a page drawn on its crop box
    // must not log ClipToPath.
    EXPECT_EQ(setUp, c.expected) << c.pageEntries << " rotate " << c.requestedRotation;
  }
}

TEST(PageDrawingTest, ContentsRunInsideASaveAndAreFlushed) {
  MemoryDocument doc = OnePage("/MediaBox [0 0 100 100]", "0 0 m 10 10 l S");
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  doc->GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
  // The order matters: output is flushed before the saved state is restored, and the state is
  // restored before the page finishes. The path is logged in page coordinates; through the base
  // matrix of this page (0, 0) would have become (0, 100).
  std::vector<std::string> tail(device.log.end() - 5, device.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"PushState", "StrokePath m 0 0 l 10 10", "FlushOutput",
                                            "PopState", "FinishPage"}));
}

TEST(PageDrawingTest, NothingIsDrawnWhenTheDeviceRefusesThePageOrTheResolution) {
  MemoryDocument doc = OnePage("/MediaBox [0 0 100 100]", "0 0 m 10 10 l S");
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice refusing;
  refusing.acceptPage = false;
  // The four slice numbers and the two resolutions all differ, so arguments passed on in the wrong
  // order would show in the log. After a refusal that question must be the only entry, without
  // BeginPage or FinishPage.
  doc->GetPage(1)->DrawSlice(&refusing, 150, 300, 90, true, false, 1, 2, 3, 4, true, doc->Catalog(),
                             nullptr, nullptr);
  EXPECT_EQ(refusing.log, (std::vector<std::string>{"AcceptPageSlice 150 300 90 1 0 1 2 3 4 1"}));

  RecordingDevice device;
  // Only the horizontal resolution is 0, which is enough to stop the drawing. A single log entry
  // leaves no room for a page that begins and finishes.
  doc->GetPage(1)->Draw(&device, 0, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
  EXPECT_EQ(device.log.size(), 1u);
}

TEST(PageDrawingTest, APageWithoutContentsStillStartsAndFinishes) {
  MemoryDocument doc = OnePage("/MediaBox [0 0 100 100]");
  ASSERT_TRUE(doc->IsOk());
  RecordingDevice device;
  doc->GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc->Catalog(), nullptr, nullptr);
  // PushState brackets the contents, so it must be absent when there are none to run, while
  // FinishPage still closes the page.
  EXPECT_TRUE(device.Matching("PushState").empty());
  EXPECT_EQ(device.log.back(), "FinishPage");
}

}  // namespace
}  // namespace morvenda::document
