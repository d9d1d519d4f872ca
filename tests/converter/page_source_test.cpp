/*
 * Checks PageSource from opening a PDF to the finished BMP image of a page. A test writes a small
 * PDF into its scratch folder, opens it, sets zoom and resolution, calls RenderPage and looks at
 * the bitmap size or at the bytes from GetPageImage. Settings are accepted only while a document
 * is open, so Open comes first. Refused settings and failed renders must leave the earlier values
 * and image in place. Living PageSource objects also share one global engine settings object,
 * which one test follows from creation to release.
 */
#include "converter/page_source.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/engine_settings.h"
#include "tests/converter/test_documents.h"
#include "tests/support/test_paths.h"

namespace morvenda::converter {
namespace {

namespace fs = std::filesystem;
using testing::MakeTestPdf;
using testing::TestPage;

class PageSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = testing::MakeScratchFolder("page_source");
    ASSERT_FALSE(folder_.empty());
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Callers pass the result straight on as Open(WritePdf(...).c_str()). The temporary string lives
  // until that call ends, so the pointer is valid during Open and not afterwards.
  std::string WritePdf(const std::string& name, const std::vector<TestPage>& pages) {
    const std::string path = folder_ + "/" + name;
    testing::WriteTestFile(path, MakeTestPdf(pages));
    return path;
  }

  std::string folder_;
};

TEST_F(PageSourceTest, LetterPageAt100DpiIsWholeBmpImage) {
  PageSource source;
  ASSERT_EQ(source.Open(WritePdf("letter.pdf", {TestPage{}}).c_str(), nullptr, nullptr), 1);
  EXPECT_EQ(source.GetPageCount(), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 100, 100), 1);
  ASSERT_EQ(source.RenderPage(1), 1);
  // A page of 612 x 792 points at 100 dpi: 612 * 100 / 72 = 850 and 792 * 100 / 72 = 1100.
  EXPECT_EQ(source.bitmapWidth, 850);
  EXPECT_EQ(source.bitmapHeight, 1100);
  int64_t size = 0;
  const uint8_t* image = source.GetPageImage(&size);
  ASSERT_NE(image, nullptr);
  // 850 pixels take 2550 bytes, padded to 2552 so that each row is a multiple of four; the 54
  // bytes are the BMP headers.
  EXPECT_EQ(size, 54 + 1100 * 2552);
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[1], 'M');
  // The page was filled with (200, 40, 40); rows hold blue, green, red.
  const uint8_t* pixel = image + 54 + 500 * 2552 + 3 * 400;
  EXPECT_EQ(pixel[0], 40);
  EXPECT_EQ(pixel[1], 40);
  EXPECT_EQ(pixel[2], 200);
}

struct ResolutionCase {
  const char* label;
  int zoom;
  int x, y;
  // The expected resolution after zoom, for instance 200 dpi at 50 % gives 100.
  double drawX, drawY;
  int width, height;
};

void PrintTo(const ResolutionCase& c, std::ostream* out) { *out << c.label; }

class PageSourceResolutionTest : public PageSourceTest,
                                 public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(PageSourceResolutionTest, DrawsAtZoomedResolution) {
  const ResolutionCase& c = GetParam();
  PageSource source;
  ASSERT_EQ(source.Open(WritePdf("letter.pdf", {TestPage{}}).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Zoom, c.zoom, 0), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, c.x, c.y), 1);
  // Compared exactly, without a tolerance. The 150 % case expects 149.99999999999997, so
  // reordering the floating-point steps in the calculation can break this test even when the page
  // size stays at 1275 x 1650.
  EXPECT_EQ(source.HorizontalDrawingResolution(), c.drawX);
  EXPECT_EQ(source.VerticalDrawingResolution(), c.drawY);
  ASSERT_EQ(source.RenderPage(1), 1);
  EXPECT_EQ(source.bitmapWidth, c.width);
  EXPECT_EQ(source.bitmapHeight, c.height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PageSourceResolutionTest,
    ::testing::Values(ResolutionCase{"pair_120_96", 100, 120, 96, 120.0, 96.0, 1020, 1056},
                      ResolutionCase{"zoom50_at_200", 50, 200, 200, 100.0, 100.0, 850, 1100},
                      ResolutionCase{"zoom150_at_100", 150, 100, 100, 149.99999999999997,
                                     149.99999999999997, 1275, 1650}),
    [](const ::testing::TestParamInfo<ResolutionCase>& info) { return info.param.label; });

TEST_F(PageSourceTest, SharesEngineSettingsWhileAnyIsAlive) {
  // Holds only if no PageSource from another test is still alive in this process.
  ASSERT_EQ(document::ActiveEngineSettings, nullptr);
  auto first = std::make_unique<PageSource>();
  document::EngineSettings* shared = document::ActiveEngineSettings;
  ASSERT_NE(shared, nullptr);
  auto second = std::make_unique<PageSource>();
  EXPECT_EQ(document::ActiveEngineSettings, shared);
  EXPECT_EQ(PageSourceCount, 2);
  // The object that caused the settings to be created goes first. They must survive it, because
  // their lifetime follows the count of living sources and not their creator.
  first.reset();
  EXPECT_EQ(document::ActiveEngineSettings, shared);
  second.reset();
  EXPECT_EQ(document::ActiveEngineSettings, nullptr);
  EXPECT_EQ(PageSourceCount, 0);
  // After the count has dropped to zero, the next source has to set everything up again.
  PageSource third;
  EXPECT_NE(document::ActiveEngineSettings, nullptr);
}

TEST_F(PageSourceTest, FailedOpensLeaveItClosed) {
  const std::string encrypted = testing::FixturePath("document/rc4_128.pdf");
  const std::string notPdf = folder_ + "/not.pdf";
  testing::WriteTestFile(notPdf, "just some text, no PDF here\n");
  struct Case {
    std::string path;
    const char* owner;
    const char* user;
    int result;
  } cases[] = {
      {encrypted, nullptr, nullptr, -2},
      {encrypted, "wrong", "wrong", -2},
      {notPdf, nullptr, nullptr, -1},
      {folder_ + "/missing.pdf", nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PageSource source;
    EXPECT_EQ(source.Open(c.path.c_str(), c.owner, c.user), c.result);
    EXPECT_EQ(source.GetPageCount(), 0);
    EXPECT_EQ(source.RenderPage(1), 0);
    // An arbitrary mark: GetPageImage must leave the size argument untouched when there is no
    // image.
    int64_t size = -7;
    EXPECT_EQ(source.GetPageImage(&size), nullptr);
    EXPECT_EQ(size, -7);
  }
  PageSource source;
  // The user password alone is enough; the owner password may be null.
  EXPECT_EQ(source.Open(encrypted.c_str(), nullptr, "usr"), 1);
  EXPECT_EQ(source.GetPageCount(), 3);
}

TEST_F(PageSourceTest, RefusedSettingsKeepThePreviousValues) {
  PageSource source;
  // Closed: everything is refused and lost.
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::Zoom, 50, 0), 0);
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 300, 300), 0);
  // The defaults of 100 % and 72 dpi, at which one point becomes one pixel.
  EXPECT_EQ(source.zoomPercent, 100);
  EXPECT_EQ(source.xResolution, 72);
  ASSERT_EQ(source.Open(WritePdf("a.pdf", {TestPage{}}).c_str(), nullptr, nullptr), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Zoom, 50, 0), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 144, 288), 1);
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::Zoom, 0, 0), 0);
  // The two resolutions are accepted or refused as a pair: although 100 would be a valid vertical
  // value, the 288 set before has to remain.
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 0, 100), 0);
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 100, -1), 0);
  EXPECT_EQ(source.SetRenderSetting(static_cast<PageSourceSetting>(3), 1, 1), 0);
  EXPECT_EQ(source.SetRenderSetting(PageSourceSetting::DrawText, 0, 0), 1);
  EXPECT_EQ(source.zoomPercent, 50);
  EXPECT_EQ(source.xResolution, 144);
  EXPECT_EQ(source.yResolution, 288);
  // The scale is resolution / 72 times zoom: 144 / 72 * 0.5 = 1 and 288 / 72 * 0.5 = 2.
  EXPECT_DOUBLE_EQ(source.xScale, 1.0);
  EXPECT_DOUBLE_EQ(source.yScale, 2.0);
}

TEST_F(PageSourceTest, PagesThatCannotBeDrawnKeepThePreviousImage) {
  TestPage flat;
  flat.cropWidth = 0;
  // 14400 points is 200 inches: at 1200 dpi and 200 % far beyond a BMP image.
  TestPage huge;
  huge.width = 14400;
  huge.height = 14400;
  PageSource source;
  ASSERT_EQ(source.Open(WritePdf("mixed.pdf", {TestPage{}, flat, huge}).c_str(), nullptr, nullptr),
            1);
  ASSERT_EQ(source.RenderPage(1), 1);
  int64_t size = 0;
  source.GetPageImage(&size);
  // At the default settings that is 54 + 792 * 1836 = 1,454,166 bytes.
  const int64_t firstSize = size;
  // A crop box without area is not given: the page draws on its media box.
  ASSERT_EQ(source.RenderPage(2), 1);
  EXPECT_EQ(source.bitmapWidth, 612);
  EXPECT_EQ(source.bitmapHeight, 792);
  source.GetPageImage(&size);
  EXPECT_EQ(size, firstSize);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Zoom, 200, 0), 1);
  ASSERT_EQ(source.SetRenderSetting(PageSourceSetting::Resolution, 1200, 1200), 1);
  // Pages 0 and 4 lie outside the document's 1 to 3. Page 3 exists but would need 14400 * 2400 /
  // 72 = 480,000 pixels a side. In each case the size and the image must still be those of page 2.
  for (int page : {0, 3, 4}) {
    SCOPED_TRACE(page);
    EXPECT_EQ(source.RenderPage(page), 0);
    EXPECT_EQ(source.bitmapWidth, 612);
    EXPECT_EQ(source.bitmapHeight, 792);
    source.GetPageImage(&size);
    EXPECT_EQ(size, firstSize);
  }
}

// The pages whose text no font could draw are kept per document, ascending
// and once each, whatever order they are drawn in.
TEST_F(PageSourceTest, KeepsThePagesWhereTextWasLeftUndrawn) {
  // The flags mark the pages with undrawable text, here 2, 4 and 5. Page 4 is never rendered
  // below, so it must not be listed.
  const std::string lost = folder_ + "/lost.pdf";
  testing::WriteTestFile(lost, testing::MakeTextPdf({false, true, false, true, true}));
  PageSource source;
  ASSERT_EQ(source.Open(lost.c_str(), nullptr, nullptr), 1);
  // RenderPage reports success even when text is left out, so the list is the only sign of it in
  // this test.
  for (int page : {5, 1, 2, 2, 3}) ASSERT_EQ(source.RenderPage(page), 1) << page;
  EXPECT_EQ(source.UndrawnTextPages(), (std::vector<int>{2, 5}));

  // A document whose text all draws starts with an empty list.
  const std::string drawn = folder_ + "/drawn.pdf";
  testing::WriteTestFile(drawn, testing::MakeTextPdf({false, false}));
  // Opens a second document on the same object without closing the first; the pages noted for the
  // earlier one must not carry over.
  ASSERT_EQ(source.Open(drawn.c_str(), nullptr, nullptr), 1);
  for (int page : {1, 2}) ASSERT_EQ(source.RenderPage(page), 1) << page;
  EXPECT_EQ(source.UndrawnTextPages(), std::vector<int>{});
}

TEST(PageSourceSizeTest, PageImageBytesIsTheBmpSizeInDouble) {
  // The sides are given in points, followed by both resolutions and the rotation.
  EXPECT_EQ(PageSource::PageImageBytes(612, 792, 100, 100, 0), 54.0 + 1100 * 2552);
  // A quarter turn swaps the sides, and with them the row padding.
  EXPECT_EQ(PageSource::PageImageBytes(1, 2, 72, 72, 0), 54.0 + 2 * 4);
  // Turned, the page is one row of two pixels: 6 bytes, padded to 8. Upright it is two rows of 3
  // bytes, each padded to 4.
  EXPECT_EQ(PageSource::PageImageBytes(1, 2, 72, 72, 90), 54.0 + 1 * 8);
  // 200 inches at 1200 dpi and 200 %: 480,000 pixels a side.
  EXPECT_GT(PageSource::PageImageBytes(14400, 14400, 2400, 2400, 0), 6.9e11);
}

}  // namespace
}  // namespace morvenda::converter
