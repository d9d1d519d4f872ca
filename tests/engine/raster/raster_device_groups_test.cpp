// Transparency groups and soft masks drawn by the raster device, from
// hand-written page content through the whole engine on a 100 x 100 point
// page at 72 dpi (device y = 100 - user y). Expected grays follow from the
// compositing arithmetic: an opacity of 0.5 is the alpha byte 128, and 128
// of black over white leaves (255 - 128) x 255 / 255 = 127.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/content/graphics_state.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/reference_pages.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};

std::string Stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A form XObject over the whole page (or the given box) that is a
// transparency group; group holds the Group dictionary's extra entries.
std::string GroupForm(const std::string& content, const std::string& group,
                      const std::string& resources = "", const std::string& box = "0 0 100 100") {
  return Stream("/Type /XObject /Subtype /Form /BBox [" + box + "] /Group << /S /Transparency " +
                    group + " >> /Resources << " + resources + " >>",
                content);
}

// The resources every case can use: opacity 0.5, multiply, and soft masks
// whose group forms are the objects 20 and on.
const char* kResources =
    "/ExtGState << /Half << /ca 0.5 /CA 0.5 >> /Mul << /BM /Multiply >>"
    " /Lum << /SMask << /S /Luminosity /G 20 0 R >> >>"
    " /LumInverted << /SMask << /S /Luminosity /G 20 0 R"
    "   /TR << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >> >> >>"
    " /LumWhiteBackdrop << /SMask << /S /Luminosity /G 21 0 R /BC [1] >> >>"
    " /Alpha << /SMask << /S /Alpha /G 22 0 R >> >>"
    " /OffPage << /SMask << /S /Luminosity /G 23 0 R >> >>"
    " /OffPageWhite << /SMask << /S /Luminosity /G 23 0 R /BC [1] >> >>"
    " /Self 30 0 R /NoMask << /SMask /None >> >>"
    " /XObject << /Iso 10 0 R /NonIso 11 0 R /IsoMul 12 0 R /NonIsoMul 13 0 R /Outer 14 0 R"
    "   /Huge 15 0 R /Right 16 0 R >>";

std::map<int, std::string> Objects() {
  std::map<int, std::string> o;
  const std::string twoSquares = "0 g 10 10 50 50 re f 30 30 50 50 re f";
  o[10] = GroupForm(twoSquares, "/I true");
  o[11] = GroupForm("0 g 0 40 100 20 re f", "/I false");
  o[12] = GroupForm("/Mul gs 0.5 g 0 0 100 100 re f", "/I true",
                    "/ExtGState << /Mul << /BM /Multiply >> >>");
  o[13] = GroupForm("/Mul gs 0.5 g 0 0 100 100 re f", "/I false",
                    "/ExtGState << /Mul << /BM /Multiply >> >>");
  o[14] = GroupForm("/Half gs /Inner Do", "",
                    "/ExtGState << /Half << /ca 0.5 >> >> /XObject << /Inner 10 0 R >>");
  o[15] =
      GroupForm(twoSquares, "/I true", "", "-100000000000 -100000000000 100000000000 100000000000");
  // An image with a soft mask in a group whose bitmap starts at x = 50.
  o[16] = GroupForm("q 50 0 0 100 50 0 cm /Im Do Q", "/I true", "/XObject << /Im 17 0 R >>",
                    "50 0 100 100");
  o[17] = Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray"
      " /BitsPerComponent 8 /SMask 18 0 R",
      std::string(2, '\0'));
  o[18] = Stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray"
      " /BitsPerComponent 8",
      std::string("\xff\x00", 2));
  // Soft-mask groups: white on the left half; black on the lower-left
  // quarter of a half-page box; half-opaque left half; a box off the page.
  o[20] = GroupForm("1 g 0 0 50 100 re f", "/CS /DeviceGray");
  o[21] = GroupForm("0 g 0 0 50 50 re f", "/CS /DeviceGray", "", "0 0 50 100");
  o[22] = GroupForm("/Half gs 0 g 0 0 50 100 re f", "", "/ExtGState << /Half << /ca 0.5 >> >>");
  o[23] = GroupForm("1 g 0 0 100 100 re f", "/CS /DeviceGray", "", "200 200 300 300");
  // A soft mask whose group applies the same soft mask again.
  o[30] = "<< /SMask << /S /Luminosity /G 31 0 R >> >>";
  o[31] = GroupForm("/Self gs 1 g 0 0 100 100 re f", "/CS /DeviceGray",
                    "/ExtGState << /Self 30 0 R >>");
  return o;
}

std::string OnePage(const std::string& content, const std::map<int, std::string>& objects) {
  testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  pdf.objects[3] = std::string(
                       "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
                       " /Resources << ") +
                   kResources + " >> >>";
  pdf.objects[4] = Stream("", content);
  for (const auto& [number, body] : objects) pdf.objects[number] = body;
  return pdf.Build();
}

std::unique_ptr<RasterDevice> DrawDocument(const std::string& bytes,
                                           BitmapMode mode = BitmapMode::Gray8,
                                           int64_t groupPixelBudget = -1) {
  testing::MemoryDocument doc(bytes);
  EXPECT_TRUE(doc->IsOk());
  auto device = std::make_unique<RasterDevice>(mode, 1, false, kWhite, true, false);
  if (groupPixelBudget >= 0) device->SetGroupPixelBudget(groupPixelBudget);
  if (!doc->IsOk()) return device;
  device->StartDocument(doc->Xref());
  doc->GetPage(1)->Draw(device.get(), 72, 72, 0, false, true, false, doc->Catalog(), nullptr,
                        nullptr);
  return device;
}

int GrayAt(const RasterDevice& device, int x, int y) {
  uint8_t out[3] = {0, 0, 0};
  device.bitmap->ReadPixel(x, y, out);
  return out[0];
}

struct Probe {
  int x, y;  // device pixel
  int gray;
};

struct GroupCase {
  const char* label;
  const char* content;
  int reports;
  std::vector<Probe> probes;
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.label; }

class GroupPageTest : public ::testing::TestWithParam<GroupCase> {};

TEST_P(GroupPageTest, PixelsShowTheComposite) {
  const GroupCase& c = GetParam();
  document::ErrorReportObserver reports;
  std::unique_ptr<RasterDevice> device = DrawDocument(OnePage(c.content, Objects()));
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
  EXPECT_EQ(device->groupDepth, 0);
  EXPECT_EQ(device->groups, nullptr);
  ASSERT_EQ(device->bitmap->width, 100);
  for (const Probe& p : c.probes) {
    EXPECT_EQ(GrayAt(*device, p.x, p.y), p.gray) << "at " << p.x << "," << p.y;
  }
}

// Probes: (15, 85) one square only, (45, 55) both squares, (90, 10) neither.
INSTANTIATE_TEST_SUITE_P(
    Groups, GroupPageTest,
    ::testing::Values(
        // Without a group each square composites on its own: 127, then 63.
        GroupCase{"squares_without_group",
                  "/Half gs 0 g 10 10 50 50 re f 30 30 50 50 re f",
                  0,
                  {{15, 85, 127}, {45, 55, 63}, {90, 10, 255}}},
        // An isolated group is composited as a whole at the opacity.
        GroupCase{"isolated_group_opacity",
                  "/Half gs /Iso Do",
                  0,
                  {{15, 85, 127}, {45, 55, 127}, {90, 10, 255}}},
        GroupCase{"huge_box_is_clamped", "/Half gs /Huge Do", 0, {{15, 85, 127}, {45, 55, 127}}},
        // A band over a backdrop of 0.5 gray (byte 128) on the left half:
        // (127 x 128) / 255 = 63 there, 127 on white; the backdrop copied
        // into a non-isolated group is not counted twice.
        GroupCase{"non_isolated_over_backdrop",
                  "0.5 g 0 0 50 100 re f /Half gs /NonIso Do",
                  0,
                  {{25, 50, 63}, {75, 50, 127}, {25, 10, 128}, {75, 10, 255}}},
        // Multiply inside a non-isolated group sees the backdrop: 128 x
        // 128 / 255 = 64; an isolated group multiplies with nothing.
        GroupCase{"non_isolated_multiply_sees_backdrop",
                  "0.5 g 0 0 50 100 re f /NonIsoMul Do",
                  0,
                  {{25, 50, 64}, {75, 50, 128}}},
        GroupCase{"isolated_multiply_does_not",
                  "0.5 g 0 0 50 100 re f /IsoMul Do",
                  0,
                  {{25, 50, 128}, {75, 50, 128}}},
        // 0.5 inside 0.5: shape 128 / 255 at 127.5 gives a = 64, 191 on white.
        GroupCase{"nested_groups_multiply_opacities", "/Half gs /Outer Do", 0, {{15, 85, 191}}},
        // The image's soft mask lands on the group's own pixels.
        GroupCase{"image_soft_mask_inside_a_group",
                  "/Right Do",
                  0,
                  {{60, 50, 0}, {90, 50, 255}, {20, 50, 255}}}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    SoftMasks, GroupPageTest,
    ::testing::Values(
        // White group over the default black backdrop: 255 where it is
        // white, 0 elsewhere; black fills through it.
        GroupCase{"luminosity", "/Lum gs 0 g 0 0 100 100 re f", 0, {{25, 50, 0}, {75, 50, 255}}},
        GroupCase{"luminosity_transfer_inverts",
                  "/LumInverted gs 0 g 0 0 100 100 re f",
                  0,
                  {{25, 50, 255}, {75, 50, 0}}},
        // White backdrop: the group's transparent part and everything outside
        // its box (the right half) show the backdrop's 255.
        GroupCase{"luminosity_backdrop_inside_and_outside_the_box",
                  "/LumWhiteBackdrop gs 0 g 0 0 100 100 re f",
                  0,
                  {{25, 75, 255}, {25, 25, 0}, {75, 75, 0}}},
        // The mask is the group's alpha: 128 on the left half.
        GroupCase{"alpha", "/Alpha gs 0 g 0 0 100 100 re f", 0, {{25, 50, 127}, {75, 50, 255}}},
        GroupCase{"removed_again",
                  "/Lum gs /NoMask gs 0 g 0 0 100 100 re f",
                  0,
                  {{25, 50, 0}, {75, 50, 0}}},
        GroupCase{"restore_removes_it", "q /Lum gs Q 0 g 0 0 100 100 re f", 0, {{75, 50, 0}}},
        // A group box off the page: nothing of the group shows, only the
        // backdrop (black by default, white when asked).
        GroupCase{"box_off_the_page", "/OffPage gs 0 g 0 0 100 100 re f", 0, {{50, 50, 255}}},
        GroupCase{"box_off_the_page_white_backdrop",
                  "/OffPageWhite gs 0 g 0 0 100 100 re f",
                  0,
                  {{50, 50, 0}}},
        // The inner use of the same mask is refused with one report; the
        // mask of the outer use still forms and shows the fill.
        GroupCase{"self_referencing_mask", "/Self gs 0 g 0 0 100 100 re f", 1, {{50, 50, 0}}}),
    [](const auto& info) { return std::string(info.param.label); });

struct BudgetCase {
  const char* label;
  const char* content;
  int64_t budget;  // group and mask pixels for the page (100 x 100 each)
  int reports;
  std::vector<Probe> probes;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.label; }

class GroupBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

// Forms that fan out into many groups are cut off by the page's pixel
// budget: later groups are empty, later soft masks hide what they cover,
// one report, and plain painting goes on.
TEST_P(GroupBudgetTest, GroupsPastTheBudgetAreNotDrawn) {
  const BudgetCase& c = GetParam();
  document::ErrorReportObserver reports;
  std::unique_ptr<RasterDevice> device =
      DrawDocument(OnePage(c.content, Objects()), BitmapMode::Gray8, c.budget);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
  EXPECT_EQ(device->groupDepth, 0);
  for (const Probe& p : c.probes) {
    EXPECT_EQ(GrayAt(*device, p.x, p.y), p.gray) << "at " << p.x << "," << p.y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Budget, GroupBudgetTest,
    ::testing::Values(
        BudgetCase{"group_within_budget", "/Half gs /Iso Do", 10000, 0, {{15, 85, 127}}},
        BudgetCase{"group_past_budget",
                   "/Half gs /Iso Do /NoMask gs 0 g 90 90 10 10 re f",
                   9999,
                   1,
                   {{15, 85, 255}, {95, 5, 127}}},
        // The mask's group fits, the mask itself does not.
        BudgetCase{"mask_past_budget",
                   "/Lum gs 0 g 0 0 100 100 re f /NoMask gs 0 g 90 90 10 10 re f",
                   15000,
                   1,
                   {{25, 50, 255}, {75, 50, 255}, {95, 5, 0}}},
        BudgetCase{"mask_within_budget",
                   "/Lum gs 0 g 0 0 100 100 re f",
                   20000,
                   0,
                   {{25, 50, 0}, {75, 50, 255}}}),
    [](const auto& info) { return std::string(info.param.label); });

// Groups nested deeper than the device keeps are not drawn (reported once
// per group), and the device is back on its page afterwards.
TEST(GroupNestingTest, GroupsBeyondTheLimitAreNotDrawn) {
  for (int depth : {RasterDevice::kMaxGroupDepth, RasterDevice::kMaxGroupDepth + 1}) {
    SCOPED_TRACE(depth);
    std::map<int, std::string> objects;
    // Form 40 + i draws form 41 + i; the last one paints.
    for (int i = 0; i < depth; ++i) {
      const bool last = i == depth - 1;
      objects[40 + i] =
          GroupForm(last ? "0 g 0 0 100 100 re f" : "/Next Do", "/I true",
                    last ? "" : "/XObject << /Next " + std::to_string(41 + i) + " 0 R >>");
    }
    const std::string bytes = [&] {
      testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
      pdf.objects[3] =
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R"
          " /Resources << /XObject << /First 40 0 R >> >> >>";
      pdf.objects[4] = Stream("", "/First Do");
      for (const auto& [number, body] : objects) pdf.objects[number] = body;
      return pdf.Build();
    }();
    document::ErrorReportObserver reports;
    std::unique_ptr<RasterDevice> device = DrawDocument(bytes);
    const bool drawn = depth <= RasterDevice::kMaxGroupDepth;
    EXPECT_EQ(reports.Count(), drawn ? 0 : 1) << reports.LastMessage();
    EXPECT_EQ(GrayAt(*device, 50, 50), drawn ? 0 : 255);
    EXPECT_EQ(device->groupDepth, 0);
    EXPECT_EQ(device->bitmap->width, 100);
  }
}

// Every bitmap mode runs groups and masks to the end, and the colour modes
// show gray content exactly as the gray mode does.
TEST(GroupModesTest, EveryModeDrawsGroupsAndMasks) {
  const std::string content =
      "0.5 g 0 0 50 100 re f q /Half gs /NonIso Do Q q /Lum gs 0 g 0 60 100 10 re f Q"
      " q /Alpha gs /Iso Do Q /Right Do q /NonIsoMul Do Q";
  std::vector<int> grays;
  for (BitmapMode mode :
       {BitmapMode::Gray8, BitmapMode::Rgb24, BitmapMode::Bgr24, BitmapMode::Bilevel}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::unique_ptr<RasterDevice> device = DrawDocument(OnePage(content, Objects()), mode);
    EXPECT_EQ(device->groups, nullptr);
    if (mode == BitmapMode::Bilevel) continue;
    int i = 0;
    for (int y = 5; y < 100; y += 10) {
      for (int x = 5; x < 100; x += 10, ++i) {
        if (mode == BitmapMode::Gray8) {
          grays.push_back(GrayAt(*device, x, y));
        } else {
          ASSERT_EQ(GrayAt(*device, x, y), grays[i]) << x << "," << y;
        }
      }
    }
  }
}

// --- The device's operations without an interpreter --------------------------

document::PageBox Box(double width, double height) {
  document::PageBox box;
  box.x2 = width;
  box.y2 = height;
  return box;
}

// A started 100 x 100 page whose backdrop is gray 100 on the left half.
struct Page {
  Page()
      : device(BitmapMode::Gray8, 1, false, kWhite, true, true),
        state(72, 72, Box(100, 100), 0, true) {
    device.BeginPage(1, &state);
    device.ApplyAllState(&state);
    const uint8_t gray[3] = {100, 100, 100};
    device.rasterizer->Erase(gray, 255);
  }
  RasterDevice device;
  content::GraphicsState state;
};

// The state's matrix is the identity, so the box is in device pixels.
void UseDeviceSpace(content::GraphicsState* state) { state->ReplaceMatrix(1, 0, 0, 1, 0, 0); }

TEST(GroupDeviceTest, GroupBitmapCoversTheBoxPlusOnePixel) {
  Page page;
  UseDeviceSpace(&page.state);
  const double box[4] = {10.2, 20.7, 30.1, 40.0};
  page.device.BeginGroup(&page.state, box, nullptr, true, false, false);
  ASSERT_NE(page.device.groups, nullptr);
  EXPECT_EQ(page.device.groups->x, 10);
  EXPECT_EQ(page.device.groups->y, 20);
  EXPECT_EQ(page.device.bitmap->width, 22);
  EXPECT_EQ(page.device.bitmap->height, 21);
  // The content now lands on the group bitmap.
  EXPECT_EQ(page.state.Matrix().e, -10);
  EXPECT_EQ(page.state.Matrix().f, -20);
  page.device.EndGroup(&page.state);
  EXPECT_EQ(page.device.bitmap->width, 100);
  EXPECT_EQ(page.state.Matrix().e, 0);
  page.device.CompositeGroup(&page.state, box);
  EXPECT_EQ(page.device.groups, nullptr);
}

TEST(GroupDeviceTest, IsolatedStartsTransparentNonIsolatedWithTheBackdrop) {
  for (bool isolated : {true, false}) {
    Page page;
    UseDeviceSpace(&page.state);
    const double box[4] = {0, 0, 9.5, 9.5};
    page.device.BeginGroup(&page.state, box, nullptr, isolated, false, false);
    const RasterBitmap& group = *page.device.bitmap;
    uint8_t out[3] = {0, 0, 0};
    group.ReadPixel(4, 4, out);
    EXPECT_EQ(out[0], isolated ? 0 : 100);
    EXPECT_EQ(group.alpha[4 * group.width + 4], 0);
    page.device.EndGroup(&page.state);
    page.device.CompositeGroup(&page.state, box);
    EXPECT_EQ(GrayAt(page.device, 4, 4), 100);  // nothing drawn, nothing changed
  }
}

TEST(GroupDeviceTest, HugeAndMissingBoxesAllocateNoMoreThanThePage) {
  struct BoxCase {
    double box[4];
    int width, height;
  };
  const BoxCase cases[] = {{{-1e300, -1e300, 1e300, 1e300}, 100, 100},
                           {{-50, -50, 5, 5}, 6, 6},
                           {{500, 500, 600, 600}, 1, 1},
                           {{-20, -20, -10, -10}, 1, 1}};
  for (const BoxCase& c : cases) {
    Page page;
    UseDeviceSpace(&page.state);
    page.device.BeginGroup(&page.state, c.box, nullptr, false, false, false);
    EXPECT_EQ(page.device.bitmap->width, c.width) << c.box[0];
    EXPECT_EQ(page.device.bitmap->height, c.height) << c.box[0];
    page.device.rasterizer->Erase(kWhite, 255);
    page.device.EndGroup(&page.state);
    page.device.CompositeGroup(&page.state, c.box);
    // A group that missed the page changes nothing.
    if (c.width == 1) {
      EXPECT_EQ(GrayAt(page.device, 0, 0), 100);
    }
  }
}

TEST(GroupDeviceTest, AntialiasingSwitchesOffAndOnAgain) {
  Page page;
  ASSERT_TRUE(page.device.QueryVectorAntialiasing());
  page.device.SwitchVectorAntialiasing(false);
  EXPECT_FALSE(page.device.QueryVectorAntialiasing());
  EXPECT_FALSE(page.device.QueryVectorAntialiasing());
  page.device.SwitchVectorAntialiasing(true);
  EXPECT_TRUE(page.device.QueryVectorAntialiasing());
}

TEST(GroupDeviceTest, NewPageDropsGroupsLeftOpen) {
  Page page;
  const double box[4] = {0, 0, 50, 50};
  page.device.BeginGroup(&page.state, box, nullptr, true, false, false);
  page.device.BeginGroup(&page.state, box, nullptr, false, false, false);
  content::GraphicsState next(72, 72, Box(100, 100), 0, true);
  page.device.BeginPage(2, &next);
  EXPECT_EQ(page.device.groups, nullptr);
  EXPECT_EQ(page.device.groupDepth, 0);
  EXPECT_EQ(page.device.bitmap->width, 100);
}

// --- Corpus pages with groups and soft masks ---------------------------------

using CorpusCase = testing::CorpusPageCase;

class GroupCorpusTest : public testing::CorpusPageTest {};

TEST_P(GroupCorpusTest, PageMatchesItsReference) { testing::ExpectCorpusPageMatches(GetParam()); }

// The corpus pages that draw transparency groups, soft-mask groups or
// soft-masked images, all of which match. Not here: knockout_groups_test
// pages 1 and 2 (knockout groups are drawn as ordinary ones). Pages that
// carry only a page-level group draw no group here.
INSTANTIATE_TEST_SUITE_P(
    Pages, GroupCorpusTest,
    ::testing::Values(CorpusCase{"S2", 1}, CorpusCase{"transparency_group", 1},
                      CorpusCase{"knockout_isolated_overlap", 1},
                      CorpusCase{"knockout_groups_test", 3},
                      CorpusCase{"nonisolated_blend_smask", 1}, CorpusCase{"smask_alpha_bc", 1},
                      CorpusCase{"smaskdim", 1}, CorpusCase{"blendmode", 1},
                      CorpusCase{"firefox_logo", 1}, CorpusCase{"annotation-stamp", 1},
                      CorpusCase{"tiling-pattern-box", 1}, CorpusCase{"personwithdog", 1},
                      CorpusCase{"jpx_smaskindata", 1}),
    testing::CorpusPageCaseName);

}  // namespace
}  // namespace morvenda::raster
