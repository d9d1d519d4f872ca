// The glyph cache of sized fonts and the reference counting of font files,
// over a scripted font that draws each glyph as a box of its code.
#include "engine/raster/raster_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

#include "engine/document/memory.h"

namespace morvenda::raster {
namespace {

// The cast in SameFontAs is unchecked, so a FakeKey may only be compared with another FakeKey.
// FakeFile gives each key the id 1, so the keys of two fake files compare equal.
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
  // Writes through the caller's pointer, so the flag must outlive the file. The tests declare it
  // before the font that may destroy the file.
  ~FakeFile() override { *deleted_ = true; }
  RasterFont* InstantiateFont(const double*, const double*) override { return nullptr; }

 private:
  bool* deleted_;
};

// Renders code as a glyphWidth x glyphHeight block filled with the code byte.
class FakeFont : public RasterFont {
 public:
  // The box is set before the cache is set up. glyphWidth and glyphHeight start equal to the box
  // but are separate, so a test can later render a bitmap of another size without changing the
  // box.
  FakeFont(RasterFontFile* file, bool antiAliased, int boxWidth, int boxHeight)
      : RasterFont(file, kUnit, kUnit, antiAliased) {
    SetGlyphBox(0, 0, boxWidth, boxHeight);
    SetUpGlyphCache();
    glyphWidth = boxWidth;
    glyphHeight = boxHeight;
  }
  // Logs each call, so the length of renders counts the fetches that the cache could not answer.
  // The offsets carry the fraction and the code, which lets a test recognise them in a cached
  // glyph.
  bool RenderGlyph(int code, int xFraction, int yFraction, RenderedGlyph* glyph) override {
    renders.push_back({code, xFraction, yFraction});
    const int bytes = glyphHeight * GlyphRowBytes(glyphWidth, IsAntiAliased());
    auto* data = static_cast<uint8_t*>(document::MemAlloc(bytes));
    // memset needs a valid pointer even for a length of zero, so an empty glyph skips it.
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
  // Static, so it can be handed to the base constructor before the members of this object exist.
  static constexpr double kUnit[4] = {1, 0, 0, 1};
};

// Frees what a fetch handed out uncached.
void Drop(RenderedGlyph* glyph) {
  // With freeData false the bitmap still belongs to the cache, and freeing it here would leave the
  // cache a dangling pointer.
  if (glyph->freeData) document::MemFree(glyph->data);
}

// A glyph is kept when its bitmap (rows of the glyph layout) fits the
// cache's largest entry: 256 KB under the default budget.
struct KeptCase {
  const char* label;
  bool antiAliased;
  int width, height;
  bool kept;
};

// GoogleTest finds this by argument-dependent lookup and prints the label in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.label; }

class GlyphCacheKeeps : public ::testing::TestWithParam<KeptCase> {};

// Fetches the same glyph twice. A kept one is rendered once and stays owned by the cache; one over
// the limit is rendered each time and must be freed by the caller.
TEST_P(GlyphCacheKeeps, BitmapsUpToTheLargestEntry) {
  const KeptCase& c = GetParam();
  bool deleted = false;
  auto* file = new FakeFile(&deleted);
  {
    // The inner scope destroys the font, the file's only user, before the deleted flag is checked.
    FakeFont font(file, c.antiAliased, 10, 10);
    font.glyphWidth = c.width;
    font.glyphHeight = c.height;
    ASSERT_EQ(font.Cache().LargestKeptGlyph(), 256 * 1024);
    RenderedGlyph glyph;
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(font.FetchGlyph(5, 0, 0, &glyph));
      EXPECT_EQ(glyph.freeData, !c.kept);
      EXPECT_EQ(glyph.width, c.width);
      Drop(&glyph);
    }
    EXPECT_EQ(font.renders.size(), c.kept ? 1u : 2u);
    EXPECT_EQ(font.Cache().GlyphCount(), c.kept ? 1 : 0);
  }
  EXPECT_TRUE(deleted);
}

// The limit is 262144 bytes and is inclusive: 512 x 512 grey bytes meet it exactly. A 4088-pixel
// mono row takes 511 bytes, so 513 rows make 262143 and fit, while 512 x 513 = 262656 does not.
INSTANTIATE_TEST_SUITE_P(
    Sizes, GlyphCacheKeeps,
    ::testing::Values(KeptCase{"grey512x512", true, 512, 512, true},
                      KeptCase{"grey513x512", true, 513, 512, false},
                      // 4096 one-bit pixels are 512 bytes a row, and so are 4089.
                      KeptCase{"mono4096x512", false, 4096, 512, true},
                      KeptCase{"mono4096x513", false, 4096, 513, false},
                      KeptCase{"mono4089x513", false, 4089, 513, false},
                      KeptCase{"mono4088x513", false, 4088, 513, true},
                      KeptCase{"empty", true, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(GlyphCache, SecondFetchComesFromTheCache) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 10, 10);
  RenderedGlyph first, second;
  ASSERT_TRUE(font.FetchGlyph(65, 1, 0, &first));
  ASSERT_TRUE(font.FetchGlyph(65, 1, 0, &second));
  EXPECT_EQ(font.renders.size(), 1u);
  EXPECT_EQ(font.Cache().Renders(), 1);
  EXPECT_FALSE(first.freeData);
  // Equal pointers, not just equal bytes, show that both fetches hand out the one kept bitmap.
  EXPECT_EQ(first.data, second.data);
  EXPECT_EQ(second.width, 10);
  EXPECT_EQ(second.yOffset, 65);
  EXPECT_EQ(second.xOffset, 1);
  EXPECT_EQ(second.data[99], 65);
}

TEST(GlyphCache, BudgetEvictsTheLeastRecentlyUsedOfAnyFont) {
  // Room for exactly eight 10 x 10 grey glyphs.
  GlyphCache cache(8 * GlyphCache::ChargeFor(100));
  bool deleted = false;
  auto* file = new FakeFile(&deleted);
  FakeFont a(file, true, 10, 10);
  FakeFont b(file, true, 10, 10);
  a.ShareGlyphCache(&cache);
  b.ShareGlyphCache(&cache);
  RenderedGlyph glyph;
  for (int code = 0; code < 4; ++code) ASSERT_TRUE(a.FetchGlyph(code, 0, 0, &glyph));
  for (int code = 0; code < 4; ++code) ASSERT_TRUE(b.FetchGlyph(code, 0, 0, &glyph));
  EXPECT_EQ(cache.GlyphCount(), 8);
  EXPECT_EQ(cache.BytesUsed(), cache.Budget());
  ASSERT_TRUE(a.FetchGlyph(0, 0, 0, &glyph));  // a's 0 is now the newest, a's 1 the oldest
  // The cache is full, so this ninth glyph pushes out a's 1 and leaves a with 0, 2 and 3.
  ASSERT_TRUE(b.FetchGlyph(9, 0, 0, &glyph));
  EXPECT_EQ(cache.GlyphCount(), 8);
  EXPECT_EQ(a.CachedGlyphCount(), 3);
  ASSERT_TRUE(a.FetchGlyph(0, 0, 0, &glyph));
  ASSERT_TRUE(a.FetchGlyph(2, 0, 0, &glyph));
  EXPECT_EQ(a.renders.size(), 4u);
  // A miss again, since a's 1 was evicted. The total becomes 8 first renders + b's 9 + this one =
  // 10.
  ASSERT_TRUE(a.FetchGlyph(1, 0, 0, &glyph));
  EXPECT_EQ(a.renders.size(), 5u);
  EXPECT_EQ(a.renders.back().code, 1);
  EXPECT_EQ(glyph.data[0], 1);
  EXPECT_EQ(cache.Renders(), 10);
  EXPECT_LE(cache.BytesUsed(), cache.Budget());
}

TEST(GlyphCache, LoweredBudgetAndDeletedFontsGiveTheirBytesBack) {
  GlyphCache cache(64 * GlyphCache::ChargeFor(100));
  bool deleted = false;
  auto* file = new FakeFile(&deleted);
  // On the heap, so that it can be deleted while the cache and b are still in use.
  auto* a = new FakeFont(file, true, 10, 10);
  FakeFont b(file, true, 10, 10);
  a->ShareGlyphCache(&cache);
  b.ShareGlyphCache(&cache);
  RenderedGlyph glyph;
  for (int code = 0; code < 20; ++code) ASSERT_TRUE(a->FetchGlyph(code, 0, 0, &glyph));
  for (int code = 0; code < 20; ++code) ASSERT_TRUE(b.FetchGlyph(code, 0, 0, &glyph));
  EXPECT_EQ(cache.BytesUsed(), 40 * GlyphCache::ChargeFor(100));
  delete a;
  EXPECT_EQ(cache.GlyphCount(), 20);
  EXPECT_EQ(cache.BytesUsed(), 20 * GlyphCache::ChargeFor(100));
  // Lowering the budget evicts at once, without waiting for the next fetch: of b's codes 0 to 19
  // only 15 to 19 remain.
  cache.SetBudget(5 * GlyphCache::ChargeFor(100));
  EXPECT_EQ(cache.GlyphCount(), 5);
  EXPECT_EQ(b.CachedGlyphCount(), 5);
  // The five newest stay.
  ASSERT_TRUE(b.FetchGlyph(15, 0, 0, &glyph));
  ASSERT_TRUE(b.FetchGlyph(19, 0, 0, &glyph));
  EXPECT_EQ(b.renders.size(), 20u);
  EXPECT_EQ(glyph.data[0], 19);
}

struct FractionCase {
  const char* label;
  bool antiAliased;
  int boxHeight;
  size_t renders;
};

void PrintTo(const FractionCase& c, std::ostream* out) { *out << c.label; }

class GlyphCacheFractions : public ::testing::TestWithParam<FractionCase> {};

// Fetches one code at fractions 0 and 2. Where variants are allowed the second fetch renders again
// with fraction 2; otherwise the fraction is dropped to 0 and the first bitmap is found.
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

// The cell is 3 larger than the box, so heights 47 and 48 give cells of 50 and 51, on either side
// of the limit. The mono case is well below it and still gets no variants.
INSTANTIATE_TEST_SUITE_P(Heights, GlyphCacheFractions,
                         ::testing::Values(FractionCase{"greyCell50", true, 47, 2},
                                           FractionCase{"greyCell51", true, 48, 1},
                                           FractionCase{"monoCell20", false, 17, 1}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(GlyphCache, GlyphLargerThanTheFontBoxIsStillKept) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 10, 10);
  font.glyphWidth = 14;  // the cell is 13 wide
  RenderedGlyph glyph;
  ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
  EXPECT_FALSE(glyph.freeData);
  EXPECT_EQ(glyph.width, 14);
  ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
  EXPECT_EQ(font.renders.size(), 1u);
  // The last byte of the full 14 x 10 bitmap, read after a cache hit, shows that the glyph was not
  // cut to the cell.
  EXPECT_EQ(glyph.data[14 * 10 - 1], 3);
}

// 600 x 600 is 360000 bytes, above the largest entry, so each fetch passes its bitmap to the
// caller and the cache is charged nothing.
TEST(GlyphCache, OversizedGlyphsAreNotKeptButStillRender) {
  bool deleted = false;
  FakeFont font(new FakeFile(&deleted), true, 600, 600);
  RenderedGlyph glyph;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(font.FetchGlyph(3, 0, 0, &glyph));
    EXPECT_TRUE(glyph.freeData);
    EXPECT_EQ(glyph.data[600 * 600 - 1], 3);
    Drop(&glyph);
  }
  EXPECT_EQ(font.renders.size(), 2u);
  EXPECT_EQ(font.Cache().BytesUsed(), 0);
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
  // A new file starts with no references. It is deleted when a release takes the count from 1 to
  // 0, not merely because the count is 0.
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
