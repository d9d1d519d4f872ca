// The glyph cache of a sized font and the reference counting of font files,
// over a scripted font that draws each glyph as a box of its code.
#include "engine/raster/raster_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "engine/document/memory.h"

namespace morvenda::raster {
namespace {

class FakeKey : public FontFileKey {
 public:
  explicit FakeKey(int id) : id_(id) {}
  bool SameFontAs(const FontFileKey& other) const override {
    return id_ == static_cast<const FakeKey&>(other).id_;
  }

 private:
  int id_;
};

class FakeFont;

class FakeFile : public RasterFontFile {
 public:
  FakeFile(bool* deleted, const char* name = "fake", bool deleteOnRelease = false)
      : RasterFontFile(new FakeKey(1), name, deleteOnRelease), deleted_(deleted) {}
  ~FakeFile() override { *deleted_ = true; }
  RasterFont* InstantiateFont(const double*, const double*) override { return nullptr; }

 private:
  bool* deleted_;
};

// Renders code as a glyphWidth x glyphHeight block filled with the code byte.
class FakeFont : public RasterFont {
 public:
  FakeFont(RasterFontFile* file, bool antiAliased, int boxWidth, int boxHeight)
      : RasterFont(file, kUnit, kUnit, antiAliased) {
    SetGlyphBox(0, 0, boxWidth, boxHeight);
    SetUpGlyphCache();
    glyphWidth = boxWidth;
    glyphHeight = boxHeight;
  }
  bool RenderGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) override {
    renders.push_back({code, xFraction, yFraction});
    const int bytes = glyphHeight * GlyphRowBytes(glyphWidth, IsAntiAliased());
    auto* data = static_cast<uint8_t*>(document::MemAlloc(bytes));
    if (bytes > 0) std::memset(data, code & 0xFF, static_cast<size_t>(bytes));
    *glyph = RenderedGlyph{xFraction, code, glyphWidth, glyphHeight, IsAntiAliased(), data, true};
    return true;
  }
  RasterPath* ExtractGlyphOutline(int) override { return nullptr; }

  struct Render {
    int code, xFraction, yFraction;
  };
  std::vector<Render> renders;
  int glyphWidth = 0;
  int glyphHeight = 0;
  static constexpr double kUnit[4] = {1, 0, 0, 1};
};

// Frees what a fetch handed out uncached.
void Drop(RenderedGlyph* glyph) {
  if (glyph->freeData) document::MemFree(glyph->data);
}

struct GeometryCase {
  const char* label;
  bool antiAliased;
  int boxWidth, boxHeight;  // cell is 3 larger each way
  int64_t cellBytes;
  int sets;
};

void PrintTo(const GeometryCase& c, std::ostream* out) { *out << c.label; }

class GlyphCacheGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GlyphCacheGeometry, SetsFollowCellBytes) {
  const GeometryCase& c = GetParam();
  bool deleted = false;
  auto* file = new FakeFile(&deleted);
  {
    FakeFont font(file, c.antiAliased, c.boxWidth, c.boxHeight);
    EXPECT_EQ(font.CellBytes(), c.cellBytes);
    EXPECT_EQ(font.Sets(), c.sets);
  }
  EXPECT_TRUE(deleted);
}

INSTANTIATE_TEST_SUITE_P(Cells, GlyphCacheGeometry,
                         ::testing::Values(GeometryCase{"grey16x16", true, 13, 13, 256, 8},
                                           GeometryCase{"mono257", false, 5, 254, 257, 4},
                                           GeometryCase{"mono512", false, 5, 509, 512, 4},
                                           GeometryCase{"grey513", true, 0, 168, 513, 2},
                                           GeometryCase{"mono1025", false, 5, 1022, 1025, 1},
                                           GeometryCase{"greyHuge", true, 1000, 1000,
                                                        int64_t{1003} * 1003, 0}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GlyphCache, SecondFetchComesFromTheCell) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 10, 10);
  RenderedGlyph first, second;
  ASSERT_TRUE(font.FetchGlyph(65, 1, 0, &first));
  ASSERT_TRUE(font.FetchGlyph(65, 1, 0, &second));
  EXPECT_EQ(font.renders.size(), 1u);
  EXPECT_FALSE(first.freeData);
  EXPECT_EQ(first.data, second.data);
  EXPECT_EQ(second.width, 10);
  EXPECT_EQ(second.yOffset, 65);
  EXPECT_EQ(second.xOffset, 1);
  EXPECT_EQ(second.data[99], 65);
}

TEST(GlyphCache, NinthGlyphOfASetEvictsTheLeastRecentlyUsed) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 10, 10);
  ASSERT_EQ(font.Sets(), 8);
  RenderedGlyph glyph;
  for (int code = 0; code < 64; code += 8) ASSERT_TRUE(font.FetchGlyph(code, 0, 0, &glyph));
  ASSERT_TRUE(font.FetchGlyph(0, 0, 0, &glyph));  // 0 is now the most recent, 8 the oldest
  ASSERT_TRUE(font.FetchGlyph(64, 0, 0, &glyph));
  EXPECT_EQ(font.renders.size(), 9u);
  ASSERT_TRUE(font.FetchGlyph(0, 0, 0, &glyph));
  ASSERT_TRUE(font.FetchGlyph(16, 0, 0, &glyph));
  EXPECT_EQ(font.renders.size(), 9u);
  ASSERT_TRUE(font.FetchGlyph(8, 0, 0, &glyph));
  EXPECT_EQ(font.renders.size(), 10u);
  EXPECT_EQ(font.renders.back().code, 8);
}

struct FractionCase {
  const char* label;
  bool antiAliased;
  int boxHeight;
  size_t renders;
};

void PrintTo(const FractionCase& c, std::ostream* out) { *out << c.label; }

class GlyphCacheFractions : public ::testing::TestWithParam<FractionCase> {};

TEST_P(GlyphCacheFractions, SubpixelVariantsOnlyForSmallGreyGlyphs) {
  const FractionCase& c = GetParam();
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), c.antiAliased, 10, c.boxHeight);
  RenderedGlyph glyph;
  ASSERT_TRUE(font.FetchGlyph(7, 0, 0, &glyph));
  ASSERT_TRUE(font.FetchGlyph(7, 2, 0, &glyph));
  EXPECT_EQ(font.renders.size(), c.renders);
  EXPECT_EQ(font.renders.back().xFraction, c.renders == 2 ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(Heights, GlyphCacheFractions,
                         ::testing::Values(FractionCase{"greyCell50", true, 47, 2},
                                           FractionCase{"greyCell51", true, 48, 1},
                                           FractionCase{"monoCell20", false, 17, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GlyphCache, GlyphLargerThanTheCellGoesOutUncached) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 10, 10);
  font.glyphWidth = 14;  // the cell is 13 wide
  RenderedGlyph glyph;
  ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
  EXPECT_TRUE(glyph.freeData);
  EXPECT_EQ(glyph.width, 14);
  Drop(&glyph);
  ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
  EXPECT_EQ(font.renders.size(), 2u);
  Drop(&glyph);
}

TEST(GlyphCache, OversizedCellsKeepNothingButStillRender) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 600, 600);
  EXPECT_EQ(font.Sets(), 0);
  RenderedGlyph glyph;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
    EXPECT_TRUE(glyph.freeData);
    Drop(&glyph);
  }
  EXPECT_EQ(font.renders.size(), 2u);
}

TEST(RasterFontFile, LastFontReleasesTheFileAndExtraReleasesDoNothing) {
  bool deleted = false;
  auto* file = new FakeFile(&deleted);
  auto* first = new FakeFont(file, true, 4, 4);
  auto* second = new FakeFont(file, true, 4, 4);
  EXPECT_EQ(file->RefCount(), 2);
  delete first;
  EXPECT_FALSE(deleted);
  delete second;
  EXPECT_TRUE(deleted);

  bool unusedDeleted = false;
  auto* unused = new FakeFile(&unusedDeleted);
  unused->Release();  // no reference taken: must neither underflow nor free
  EXPECT_EQ(unused->RefCount(), 0);
  EXPECT_FALSE(unusedDeleted);
  unused->AddRef();
  unused->Release();
  EXPECT_TRUE(unusedDeleted);
}

}  // namespace
}  // namespace morvenda::raster
