// Loading real Type 1, TrueType and OpenType CFF programs through FreeType:
// glyph names, rendered ink and boxes, outlines, and the temporary copies.
#include "engine/raster/freetype_font_loader.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include "engine/document/memory.h"
#include "engine/raster/freetype_font.h"
#include "engine/raster/raster_font_engine.h"
#include "engine/raster/raster_path.h"
#include "tests/support/raster_test_helpers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using testing::NumberKey;

const char kType1Sans[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char kOpenTypeRoman[] = "/usr/share/fonts/opentype/urw-base35/NimbusRoman-Regular.otf";
const char kTrueTypeSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// Glyph names for codes 'A'..'Z' and 'a'..'z', plus one the fonts lack.
struct LatinNames {
  LatinNames() {
    for (int c = 'A'; c <= 'Z'; ++c) letters[c] = std::string(1, static_cast<char>(c));
    for (int c = 'a'; c <= 'z'; ++c) letters[c] = std::string(1, static_cast<char>(c));
    letters['#'] = "nosuchglyphname";
    for (int c = 0; c < 256; ++c) names[c] = letters[c].empty() ? nullptr : letters[c].c_str();
  }
  std::string letters[256];
  const char* names[256];
};

// Ink of a glyph: total coverage and the box of the inked pixels, with y
// counted upwards from the origin.
struct Ink {
  int64_t coverage = 0;
  int left = 1 << 30, right = -(1 << 30), bottom = 1 << 30, top = -(1 << 30);
  int Width() const { return right - left + 1; }
  int Height() const { return top - bottom + 1; }
};

Ink MeasureInk(const RenderedGlyph& glyph) {
  Ink ink;
  const int rowBytes = GlyphRowBytes(glyph.width, glyph.antiAliased);
  for (int y = 0; y < glyph.height; ++y) {
    for (int x = 0; x < glyph.width; ++x) {
      const uint8_t* row = glyph.data + y * rowBytes;
      const int value = glyph.antiAliased ? row[x] : ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255;
      if (value == 0) continue;
      ink.coverage += value;
      const int px = x - glyph.xOffset, py = glyph.yOffset - y;
      ink.left = std::min(ink.left, px);
      ink.right = std::max(ink.right, px);
      ink.bottom = std::min(ink.bottom, py);
      ink.top = std::max(ink.top, py);
    }
  }
  return ink;
}

// Files in a folder, so that a test can see what was left behind.
int CountFiles(const std::string& folder) {
  int count = 0;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
    closedir(dir);
  }
  return count;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// Every test gets its own temporary folder through TMPDIR.
class FontLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/morvenda-ft-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    tmpdir_.emplace("TMPDIR", folder_.c_str());
  }
  void TearDown() override {
    tmpdir_.reset();
    if (DIR* dir = opendir(folder_.c_str())) {
      while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.') unlink((folder_ + "/" + entry->d_name).c_str());
      }
      closedir(dir);
    }
    rmdir(folder_.c_str());
  }
  // A copy of a file in the test's folder, as the device writes embedded programs.
  std::string CopyIntoFolder(const char* source, const char* name) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << testing::ReadWholeFile(source);
    return path;
  }

  std::string folder_;
  std::optional<testing::ScopedEnv> tmpdir_;
  LatinNames latin_;
};

TEST_F(FontLoaderTest, LibraryIsNewerThan217) {
  std::unique_ptr<FreeTypeFontLoader> loader(FreeTypeFontLoader::Create(true));
  ASSERT_TRUE(loader);
  EXPECT_TRUE(loader->IsNewerLibrary());
}

TEST_F(FontLoaderTest, NamedGlyphMapFollowsTheFace) {
  std::unique_ptr<FreeTypeFontLoader> loader(FreeTypeFontLoader::Create(true));
  for (const char* path : {kType1Sans, kOpenTypeRoman}) {
    SCOPED_TRACE(path);
    FreeTypeFontFile* file =
        loader->LoadNamedGlyphFontFile(new NumberKey(1), path, false, latin_.names);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->CodeToGlyphLength(), 256);
    EXPECT_GT(file->MapCodeToGlyphIndex('A'), 0);
    EXPECT_NE(file->MapCodeToGlyphIndex('A'), file->MapCodeToGlyphIndex('B'));
    // Unknown names and codes without a name go to glyph 0, which Type 1 and
    // CFF files still render.
    EXPECT_EQ(file->MapCodeToGlyphIndex('#'), 0);
    EXPECT_EQ(file->MapCodeToGlyphIndex('1'), 0);
    file->AddRef();
    file->Release();
  }
}

TEST_F(FontLoaderTest, UnreadableFontFailsAndLeavesTheKeyToTheCaller) {
  std::unique_ptr<FreeTypeFontLoader> loader(FreeTypeFontLoader::Create(true));
  const std::string garbage = folder_ + "/garbage";
  std::ofstream(garbage) << "not a font at all";
  NumberKey key(1);
  EXPECT_EQ(loader->LoadNamedGlyphFontFile(&key, garbage.c_str(), false, latin_.names), nullptr);
  EXPECT_EQ(loader->LoadCidCompactFontFile(&key, garbage.c_str(), false), nullptr);
  EXPECT_EQ(loader->LoadTrueTypeFontFile(&key, garbage.c_str(), false, nullptr, 0), nullptr);
  // FreeType would open a Type 1 file, but the TrueType path must not hand
  // it over: the parser refuses it first.
  EXPECT_EQ(loader->LoadTrueTypeFontFile(&key, kType1Sans, false, nullptr, 0), nullptr);
  // The rejected TrueType files never got a copy.
  EXPECT_EQ(CountFiles(folder_), 1);
}

TEST_F(FontLoaderTest, CidLoadersOnFontsThatAreNotCidKeyedUseCodesAsGlyphs) {
  std::unique_ptr<FreeTypeFontLoader> loader(FreeTypeFontLoader::Create(true));
  FreeTypeFontFile* file = loader->LoadCidOpenTypeFontFile(new NumberKey(1), kOpenTypeRoman, false);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->CodeToGlyph(), nullptr);
  EXPECT_EQ(file->MapCodeToGlyphIndex(0), 0);  // not TrueType: glyph 0 is allowed
  EXPECT_EQ(file->MapCodeToGlyphIndex(1234), 1234);
  file->AddRef();
  file->Release();
}

TEST_F(FontLoaderTest, EmbeddedTrueTypeIsReplacedByItsCopyUntilReleased) {
  const std::string embedded = CopyIntoFolder(kTrueTypeSans, "embedded.ttf");
  std::string copyName;
  {
    RasterFontEngine engine(true, true);
    RasterFontFile* file =
        engine.LoadTrueTypeFontFile(new NumberKey(1), embedded.c_str(), true, nullptr, 0);
    ASSERT_NE(file, nullptr);
    copyName = file->FileName().Data();
    EXPECT_FALSE(Exists(embedded));
    EXPECT_TRUE(Exists(copyName));
    EXPECT_EQ(copyName.rfind(folder_, 0), 0u);
    const double text[4] = {12, 0, 0, 12}, device[4] = {1, 0, 0, -1};
    ASSERT_NE(engine.GetSizedFont(file, text, device), nullptr);
    EXPECT_TRUE(Exists(copyName));
  }
  EXPECT_FALSE(Exists(copyName));
  EXPECT_EQ(CountFiles(folder_), 0);
}

TEST_F(FontLoaderTest, TrueTypeRefusesGlyphZero) {
  RasterFontEngine engine(true, true);
  auto* map = static_cast<uint16_t*>(document::MemAllocArray(256, sizeof(uint16_t)));
  for (int c = 0; c < 256; ++c) map[c] = 0;
  map['A'] = 36;  // 'A' in Liberation Sans
  RasterFontFile* file =
      engine.LoadTrueTypeFontFile(new NumberKey(1), kTrueTypeSans, false, map, 256);
  ASSERT_NE(file, nullptr);
  const double text[4] = {20, 0, 0, 20}, device[4] = {1, 0, 0, -1};
  RasterFont* font = engine.GetSizedFont(file, text, device);
  RenderedGlyph glyph;
  EXPECT_FALSE(font->FetchGlyph('B', 0, 0, &glyph));
  ASSERT_TRUE(font->FetchGlyph('A', 0, 0, &glyph));
  EXPECT_GT(MeasureInk(glyph).coverage, 0);
  // Codes past the map are glyph indices.
  ASSERT_TRUE(font->FetchGlyph(300, 0, 0, &glyph));
}

TEST_F(FontLoaderTest, Type1RendersGlyphZeroForAnUnknownName) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file =
      engine.LoadNamedGlyphFontFile(new NumberKey(1), kType1Sans, false, latin_.names);
  ASSERT_NE(file, nullptr);
  const double text[4] = {20, 0, 0, 20}, device[4] = {1, 0, 0, -1};
  RenderedGlyph glyph;
  EXPECT_TRUE(engine.GetSizedFont(file, text, device)->FetchGlyph('#', 0, 0, &glyph));
}

TEST_F(FontLoaderTest, ShortWriteOfTheRepairedCopyFailsTheLoad) {
  // A file-size limit stands in for a full disk: the copy cannot be written whole.
  std::unique_ptr<FreeTypeFontLoader> loader(FreeTypeFontLoader::Create(true));
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  NumberKey key(1);
  FreeTypeFontFile* file = loader->LoadTrueTypeFontFile(&key, kTrueTypeSans, false, nullptr, 0);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(CountFiles(folder_), 0);
}

// CID-keyed compact fonts, bare and in an OpenType wrapper, where CIDs 100
// and 200 are the glyphs H and O at glyph indices 1 and 2
// (fixtures/raster/make_cid_fonts.py). The bare one goes to FreeType without
// a map (it maps CIDs itself); the wrapped one needs the loader's map.
TEST_F(FontLoaderTest, CidCompactFontsDrawTheGlyphOfEachCid) {
  RasterFontEngine engine(true, true);
  const std::string bare = testing::FixturePath("raster/cid_subset.cff");
  const std::string wrapped = testing::FixturePath("raster/cid_subset.otf");
  const double text[4] = {40, 0, 0, 40}, device[4] = {1, 0, 0, -1};
  for (int wrappedKind = 0; wrappedKind < 2; ++wrappedKind) {
    SCOPED_TRACE(wrappedKind ? "OpenType" : "bare");
    RasterFontFile* file =
        wrappedKind
            ? engine.LoadCidOpenTypeFontFile(new NumberKey(10 + wrappedKind), wrapped.c_str(),
                                             false)
            : engine.LoadCidCompactFontFile(new NumberKey(10 + wrappedKind), bare.c_str(), false);
    ASSERT_NE(file, nullptr);
    RasterFont* font = engine.GetSizedFont(file, text, device);
    RenderedGlyph glyph;
    ASSERT_TRUE(font->FetchGlyph(100, 0, 0, &glyph));
    const Ink h = MeasureInk(glyph);
    ASSERT_TRUE(font->FetchGlyph(200, 0, 0, &glyph));
    const Ink o = MeasureInk(glyph);
    // H stands on the baseline with its cap height; O overshoots below it.
    EXPECT_NEAR(h.Height(), 0.729 * 40, 1.5);
    EXPECT_GE(h.bottom, 0);
    EXPECT_LT(o.bottom, h.bottom);
    EXPECT_GT(o.Width(), h.Width());
    // Glyph index 1 is no CID of the font.
    EXPECT_FALSE(font->FetchGlyph(1, 0, 0, &glyph) && MeasureInk(glyph).coverage > 0);
  }
}

struct RenderCase {
  const char* label;
  const char* path;
  bool trueType;
  double size;
  bool antiAliased;
  double capHeight;  // of 'H', in em
};

void PrintTo(const RenderCase& c, std::ostream* out) { *out << c.label; }

class GlyphRendering : public FontLoaderTest, public ::testing::WithParamInterface<RenderCase> {
 protected:
  RasterFontFile* Load(RasterFontEngine* engine) {
    const RenderCase& c = GetParam();
    if (c.trueType) {
      // Codes stay glyph indices: the glyph of 'H' in Liberation Sans is 43.
      return engine->LoadTrueTypeFontFile(new NumberKey(1), c.path, false, nullptr, 0);
    }
    return engine->LoadNamedGlyphFontFile(new NumberKey(1), c.path, false, latin_.names);
  }
  int CodeOfH() const { return GetParam().trueType ? 43 : 'H'; }
};

TEST_P(GlyphRendering, CapitalHasItsHeightAndTurnsWithTheMatrix) {
  const RenderCase& c = GetParam();
  RasterFontEngine engine(true, c.antiAliased);
  RasterFontFile* file = Load(&engine);
  ASSERT_NE(file, nullptr);
  const double device[4] = {1, 0, 0, -1};
  const double upright[4] = {c.size, 0, 0, c.size};
  RenderedGlyph glyph;
  ASSERT_TRUE(engine.GetSizedFont(file, upright, device)->FetchGlyph(CodeOfH(), 0, 0, &glyph));
  EXPECT_EQ(glyph.antiAliased, c.antiAliased);
  const Ink ink = MeasureInk(glyph);
  EXPECT_NEAR(ink.Height(), c.capHeight * c.size, 1.5);
  EXPECT_GE(ink.bottom, -1);
  EXPECT_LE(ink.bottom, 1);
  EXPECT_GT(ink.Width(), 0.4 * c.size);
  EXPECT_LT(ink.Width(), 0.8 * c.size);

  // A quarter turn counter-clockwise: the stems now run left from the origin.
  const double turned[4] = {0, c.size, -c.size, 0};
  ASSERT_TRUE(engine.GetSizedFont(file, turned, device)->FetchGlyph(CodeOfH(), 0, 0, &glyph));
  const Ink turnedInk = MeasureInk(glyph);
  EXPECT_NEAR(turnedInk.Width(), ink.Height(), 1.5);
  EXPECT_NEAR(turnedInk.Height(), ink.Width(), 1.5);
  EXPECT_LE(turnedInk.right, 1);
  if (glyph.freeData) document::MemFree(glyph.data);
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, GlyphRendering,
    ::testing::Values(RenderCase{"Type1At12", kType1Sans, false, 12, true, 0.729},
                      RenderCase{"Type1At48Mono", kType1Sans, false, 48, false, 0.729},
                      RenderCase{"OpenTypeCffAt30", kOpenTypeRoman, false, 30, true, 0.662},
                      RenderCase{"TrueTypeAt24", kTrueTypeSans, true, 24, true, 0.688},
                      RenderCase{"TrueTypeAt100Mono", kTrueTypeSans, true, 100, false, 0.688}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FontLoaderTest, OutlineLiesInTextSpaceAndIsClosed) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file =
      engine.LoadNamedGlyphFontFile(new NumberKey(1), kType1Sans, false, latin_.names);
  ASSERT_NE(file, nullptr);
  // The device matrix must not matter: outlines come out in text space.
  const double text[4] = {10, 0, 0, 10}, device[4] = {3, 0, 0, -3};
  RasterFont* font = engine.GetSizedFont(file, text, device);
  std::unique_ptr<RasterPath> path(font->ExtractGlyphOutline('O'));
  ASSERT_TRUE(path);
  ASSERT_GT(path->count, 4);
  double yMin = 1e9, yMax = -1e9;
  int subpaths = 0, controls = 0;
  for (int i = 0; i < path->count; ++i) {
    yMin = std::min(yMin, path->points[i].y);
    yMax = std::max(yMax, path->points[i].y);
    if (path->flags[i] & kPathFirst) {
      ++subpaths;
      EXPECT_TRUE(path->flags[i] & kPathClosed);
    }
    controls += (path->flags[i] & kPathControl) != 0;
  }
  EXPECT_EQ(subpaths, 2);  // outer and inner ring of the O
  EXPECT_GT(controls, 0);
  // Nimbus Sans 'O' runs from about -0.02 to 0.74 em.
  EXPECT_NEAR(yMin, -0.2, 0.25);
  EXPECT_NEAR(yMax, 7.4, 0.25);
}

TEST_F(FontLoaderTest, TrueTypeOutlineTurnsConicsIntoCurves) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file =
      engine.LoadTrueTypeFontFile(new NumberKey(1), kTrueTypeSans, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  const double text[4] = {20, 0, 0, 20}, device[4] = {1, 0, 0, -1};
  std::unique_ptr<RasterPath> path(
      engine.GetSizedFont(file, text, device)->ExtractGlyphOutline(50));
  ASSERT_TRUE(path);  // glyph 50 is 'O'
  int controls = 0;
  double yMax = -1e9;
  for (int i = 0; i < path->count; ++i) {
    controls += (path->flags[i] & kPathControl) != 0;
    yMax = std::max(yMax, path->points[i].y);
  }
  EXPECT_GT(controls, 8);
  EXPECT_NEAR(yMax, 0.70 * 20, 0.5);
  EXPECT_TRUE(path->flags[path->count - 1] & kPathClosed);
}

}  // namespace
}  // namespace morvenda::raster
