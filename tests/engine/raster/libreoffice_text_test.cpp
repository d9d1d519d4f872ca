// Pages of the LibreOffice fixtures drawn through the raster device: every
// glyph of their embedded TrueType subsets lands inside the ink box its
// outline and the text state give it, carries about as much ink as its
// outline covers, and nothing is drawn beside the lines.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/content/libreoffice_fixtures.h"
#include "tests/support/font_environment.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using testing::LibreOfficeFixture;
using testing::LibreOfficeGlyph;

const uint8_t kWhite[3] = {255, 255, 255};
constexpr double kPageHeight = 144;  // points: the documents' 2-inch page

const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::FontTestEnvironment);
using testing::FilesInTempDir;

// The page's ink: 0 for paper, 1 for full black.
struct InkMap {
  int width = 0, height = 0;
  std::vector<double> ink;
  double At(int x, int y) const { return ink[static_cast<size_t>(y) * width + x]; }
};

InkMap RenderInk(const std::string& path, double dpi) {
  InkMap map;
  document::PdfDocument doc(new document::ByteString(path.c_str()), nullptr, nullptr);
  EXPECT_TRUE(doc.IsOk());
  if (!doc.IsOk()) return map;
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.Xref());
  doc.GetPage(1)->Draw(&device, dpi, dpi, 0, false, true, false, doc.Catalog(), nullptr, nullptr);
  const RasterBitmap& bitmap = *device.bitmap;
  map.width = bitmap.width;
  map.height = bitmap.height;
  map.ink.resize(static_cast<size_t>(map.width) * map.height);
  for (int y = 0; y < map.height; ++y) {
    for (int x = 0; x < map.width; ++x) {
      uint8_t rgb[3];
      bitmap.ReadPixel(x, y, rgb);
      map.ink[static_cast<size_t>(y) * map.width + x] = 1 - (rgb[0] + rgb[1] + rgb[2]) / 765.0;
    }
  }
  return map;
}

// Keeps the page's ink as a grey picture for a look when MORVENDA_KEEP_PAGES
// names a folder.
void KeepPage(const std::string& name, const InkMap& map) {
  const char* folder = std::getenv("MORVENDA_KEEP_PAGES");
  if (folder == nullptr || *folder == 0) return;
  if (FILE* out = std::fopen((std::string(folder) + "/" + name + ".pgm").c_str(), "wb")) {
    std::fprintf(out, "P5 %d %d 255\n", map.width, map.height);
    for (double ink : map.ink) std::fputc(255 - static_cast<int>(std::lround(ink * 255)), out);
    std::fclose(out);
  }
}

// A rectangle in device pixels (y down), continuous coordinates.
struct Box {
  double left, top, right, bottom;
  Box Grown(double by) const { return {left - by, top - by, right + by, bottom + by}; }
  bool Meets(const Box& o) const {
    return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
  }
  bool HoldsPixel(int x, int y) const {
    return x + 1 > left && x < right && y + 1 > top && y < bottom;
  }
};

Box DeviceBox(const LibreOfficeGlyph& g, double scale) {
  return {g.left * scale, (kPageHeight - g.top) * scale, g.right * scale,
          (kPageHeight - g.bottom) * scale};
}

double InkIn(const InkMap& map, const Box& box) {
  double sum = 0;
  const int x0 = std::max(0, static_cast<int>(std::floor(box.left)));
  const int x1 = std::min(map.width, static_cast<int>(std::ceil(box.right)));
  const int y0 = std::max(0, static_cast<int>(std::floor(box.top)));
  const int y1 = std::min(map.height, static_cast<int>(std::ceil(box.bottom)));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) sum += map.At(x, y);
  }
  return sum;
}

struct PageCase {
  LibreOfficeFixture fixture;
  double dpi;
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.fixture.name << " at " << c.dpi; }

std::vector<PageCase> PageCases() {
  std::vector<PageCase> cases;
  for (const LibreOfficeFixture& fixture : testing::LibreOfficeFixtures()) {
    for (double dpi : {72.0, 150.0, 300.0}) cases.push_back({fixture, dpi});
  }
  return cases;
}

class LibreOfficeTextTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(LibreOfficeTextTest, GlyphsCarryTheirInkWhereTheirOutlinesLie) {
  const PageCase& c = GetParam();
  const std::vector<LibreOfficeGlyph>& glyphs = c.fixture.glyphs;
  ASSERT_FALSE(glyphs.empty()) << "expectations of " << c.fixture.name << " not found";
  const double scale = c.dpi / 72;
  {
    const InkMap map = RenderInk(c.fixture.PdfPath(), c.dpi);
    KeepPage(c.fixture.name + "-" + std::to_string(static_cast<int>(c.dpi)), map);
    ASSERT_EQ(map.height, static_cast<int>(std::floor(kPageHeight * scale + 0.5)));
    // Hinting can move an edge by about half a pixel; anti-aliasing then
    // greys the pixels the edge touches.
    const double slack = 1.5;
    std::vector<Box> tight, loose;
    for (const LibreOfficeGlyph& g : glyphs) {
      tight.push_back(DeviceBox(g, scale).Grown(0.5));
      loose.push_back(DeviceBox(g, scale).Grown(slack));
    }

    // Each glyph: ink inside its box. Where no other glyph's box reaches into
    // it, about as much ink as the outline's area, out to the box's edges.
    int isolated = 0, inked = 0;
    double pageInk = 0, pageArea = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const LibreOfficeGlyph& g = glyphs[i];
      if (!g.HasInk()) continue;
      ++inked;
      std::ostringstream label;
      label << "line " << g.line << " " << g.tag << " U+" << std::hex << std::uppercase
            << g.unicode[0];
      SCOPED_TRACE(label.str());
      const double expected = g.area * scale * scale;
      pageArea += expected;
      const double ink = InkIn(map, tight[i]);
      bool alone = true;
      for (size_t j = 0; j < glyphs.size() && alone; ++j) {
        if (j != i && glyphs[j].HasInk() && tight[i].Meets(tight[j])) alone = false;
      }
      if (!alone) {
        EXPECT_GT(ink, 0.6 * expected) << "ink " << ink << ", outline " << expected;
        continue;
      }
      ++isolated;
      // Hinting thickens or thins stems by a fraction of a pixel, which
      // weighs most on small glyphs at 72 dpi.
      const Box b = DeviceBox(g, scale);
      const double edges = 0.25 * (b.right - b.left + b.bottom - b.top);
      EXPECT_NEAR(ink, expected, 0.12 * expected + edges) << "outline " << expected;
      int left = map.width, right = -1, top = map.height, bottom = -1;
      const int yEnd = std::min(map.height, static_cast<int>(std::ceil(tight[i].bottom)));
      const int xEnd = std::min(map.width, static_cast<int>(std::ceil(tight[i].right)));
      for (int y = std::max(0, static_cast<int>(tight[i].top)); y < yEnd; ++y) {
        for (int x = std::max(0, static_cast<int>(tight[i].left)); x < xEnd; ++x) {
          if (map.At(x, y) < 0.1 || !tight[i].HoldsPixel(x, y)) continue;
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
      EXPECT_NEAR(left, b.left, slack);
      EXPECT_NEAR(right + 1, b.right, slack);
      EXPECT_NEAR(top, b.top, slack);
      EXPECT_NEAR(bottom + 1, b.bottom, slack);
    }
    EXPECT_GE(isolated, inked / 5) << "too few glyphs got the close look";
    for (int y = 0; y < map.height; ++y) {
      for (int x = 0; x < map.width; ++x) pageInk += map.At(x, y);
    }
    EXPECT_NEAR(pageInk, pageArea, 0.06 * pageArea) << "the page's ink against its outlines";

    // Nothing beside the glyphs.
    int stray = 0;
    for (int y = 0; y < map.height; ++y) {
      for (int x = 0; x < map.width; ++x) {
        if (map.At(x, y) < 0.1) continue;
        bool inside = false;
        for (size_t i = 0; i < glyphs.size() && !inside; ++i) {
          inside = glyphs[i].HasInk() && loose[i].HoldsPixel(x, y);
        }
        if (!inside && ++stray <= 5) ADD_FAILURE() << "ink at " << x << "," << y;
      }
    }
    EXPECT_EQ(stray, 0);
  }
  EXPECT_EQ(FilesInTempDir(), 0) << "a temporary font copy outlived the device";
}

INSTANTIATE_TEST_SUITE_P(Pages, LibreOfficeTextTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) {
                           return info.param.fixture.name + "_" +
                                  std::to_string(static_cast<int>(info.param.dpi));
                         });

}  // namespace
}  // namespace morvenda::raster
