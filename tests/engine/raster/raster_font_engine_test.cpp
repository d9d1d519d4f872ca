// The engine's list of sixteen sized fonts, the device matrix it builds, and
// the safety limits on what a sized font may allocate.
#include "engine/raster/raster_font_engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "engine/document/byte_string.h"
#include "engine/document/file_helpers.h"
#include "engine/document/memory.h"
#include "engine/raster/freetype_font.h"
#include "engine/raster/freetype_font_loader.h"
#include "tests/support/raster_test_helpers.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

using testing::NumberKey;

// The tests read these fonts from the system, so a machine without them fails at the ASSERT_NE
// after each load, not inside the engine.
const char kType1Sans[] = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
const char kTrueTypeSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
// The engine multiplies the text matrix by this one and negates the second column. With -1 here
// the two sign changes cancel, so a text matrix of {12, 0, 0, 12} reaches the font as 12 by 12
// with positive height.
const double kDevice[4] = {1, 0, 0, -1};

// 256 null entries, zeroed because the array is static. That also keeps the returned pointer valid
// after the call.
const char* const* NoNames() {
  static const char* names[256] = {};
  return names;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A copy of the file in a new temporary file, as an embedded program is
// written out; empty when it could not be made.
std::string TempCopyOf(const char* source) {
  document::ByteString* name = nullptr;
  std::FILE* out = nullptr;
  // On success the caller owns both results: the name has to be deleted and the stream closed.
  if (!document::CreateUniqueTempFile(&name, &out, "wb", nullptr)) return "";
  const std::string bytes = testing::ReadWholeFile(source);
  // An empty read counts as a failure, so a test never goes on with a zero-byte font program.
  const bool written =
      !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
  // Closing flushes the buffered bytes, so the whole font is on disk before the engine opens the
  // path.
  std::fclose(out);
  // The path is copied out before the string that holds it is deleted.
  std::string path = name->Data();
  delete name;
  if (!written) {
    unlink(path.c_str());
    return "";
  }
  return path;
}

TEST(RasterFontEngine, SizedFontsAreKeptMostRecentFirstAndSixteenDeep) {
  RasterFontEngine engine(true, true);
  // The key is made with new and handed over; the test must not delete it.
  RasterFontFile* file =
      engine.LoadNamedGlyphFontFile(new NumberKey(7), kType1Sans, false, NoNames());
  ASSERT_NE(file, nullptr);
  // One more than the list holds: sixteen fill it, the last forces an eviction.
  RasterFont* fonts[17];
  for (int i = 0; i < 16; ++i) {
    const double text[4] = {10.0 + i, 0, 0, 10.0 + i};
    fonts[i] = engine.GetSizedFont(file, text, kDevice);
  }
  EXPECT_EQ(engine.SizedFontAt(0), fonts[15]);
  EXPECT_EQ(engine.SizedFontAt(15), fonts[0]);
  // Each sized font in the list holds one reference to its file, and nothing else holds one here.
  EXPECT_EQ(file->RefCount(), 16);

  // The same matrices give the same font, moved to the front.
  const double again[4] = {13, 0, 0, 13};
  // 13 is 10 + 3, so this is fonts[3], which stood at index 12. Moving it to the front shifts only
  // the entries before it: fonts[15] goes from 0 to 1, while fonts[2] stays at 13 and fonts[0] at
  // 15.
  EXPECT_EQ(engine.GetSizedFont(file, again, kDevice), fonts[3]);
  EXPECT_EQ(engine.SizedFontAt(0), fonts[3]);
  EXPECT_EQ(engine.SizedFontAt(1), fonts[15]);
  EXPECT_EQ(engine.SizedFontAt(13), fonts[2]);
  EXPECT_EQ(engine.SizedFontAt(15), fonts[0]);

  // The seventeenth evicts the least recently used.
  const double another[4] = {40, 0, 0, 40};
  // 40 lies outside the sizes 10 to 25 already listed, so it cannot match. fonts[0] falls off the
  // end and fonts[1] moves from 14 to 15. The reference count stays 16, one gained and one
  // dropped.
  fonts[16] = engine.GetSizedFont(file, another, kDevice);
  EXPECT_EQ(engine.SizedFontAt(0), fonts[16]);
  EXPECT_EQ(engine.SizedFontAt(15), fonts[1]);
  EXPECT_EQ(file->RefCount(), 16);
  const double first[4] = {10, 0, 0, 10};
  EXPECT_EQ(engine.SizedFontAt(15), fonts[1]);
  // Only non-null is checked: fonts[0] has been freed and its address may be reused, so comparing
  // pointers would prove nothing. That this evicts fonts[1] shows the size was really missing from
  // the list.
  EXPECT_NE(engine.GetSizedFont(file, first, kDevice), nullptr);  // made anew
  EXPECT_EQ(engine.SizedFontAt(15), fonts[2]);

  // Lookup compares key values, not addresses: a fresh temporary key finds the file.
  EXPECT_EQ(engine.FindFontFile(NumberKey(7)), file);
  EXPECT_EQ(engine.FindFontFile(NumberKey(8)), nullptr);
}

TEST(RasterFontEngine, EvictingTheLastSizedFontRemovesTheTemporaryFile) {
  const std::string path = TempCopyOf(kType1Sans);
  ASSERT_FALSE(path.empty());

  RasterFontEngine engine(true, true);
  RasterFontFile* embedded =
      engine.LoadNamedGlyphFontFile(new NumberKey(1), path.c_str(), true, NoNames());
  ASSERT_NE(embedded, nullptr);
  RasterFontFile* other =
      engine.LoadNamedGlyphFontFile(new NumberKey(2), kType1Sans, false, NoNames());
  ASSERT_NE(other, nullptr);
  const double text[4] = {12, 0, 0, 12};
  // This font goes in first, so the fifteen that follow fill the list and leave it at index 15,
  // next to be evicted.
  engine.GetSizedFont(embedded, text, kDevice);
  for (int i = 0; i < 15; ++i) {
    const double size[4] = {20.0 + i, 0, 0, 20.0 + i};
    engine.GetSizedFont(other, size, kDevice);
  }
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(engine.FindFontFile(NumberKey(1)), embedded);
  const double last[4] = {50, 0, 0, 50};
  // The sixteenth size of the other file pushes out the embedded font, dropping the last
  // reference. From here on embedded dangles, so the check below goes by key.
  engine.GetSizedFont(other, last, kDevice);
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(engine.FindFontFile(NumberKey(1)), nullptr);
}

TEST(RasterFontEngine, KeptFilesOutliveTheirSizedFontsUpToTheBound) {
  const std::string path = TempCopyOf(kType1Sans);
  ASSERT_FALSE(path.empty());

  RasterFontEngine engine(true, true);
  RasterFontFile* embedded =
      engine.LoadNamedGlyphFontFile(new NumberKey(1), path.c_str(), true, NoNames());
  ASSERT_NE(embedded, nullptr);
  // Keeping a file holds a reference of its own, which is the one left in the count below once the
  // sized fonts are gone.
  engine.KeepFontFile(embedded);
  RasterFontFile* other =
      engine.LoadNamedGlyphFontFile(new NumberKey(2), kType1Sans, false, NoNames());
  ASSERT_NE(other, nullptr);
  engine.KeepFontFile(other);
  const double text[4] = {12, 0, 0, 12};
  engine.GetSizedFont(embedded, text, kDevice);
  for (int i = 0; i < RasterFontEngine::kSizedFonts; ++i) {
    const double size[4] = {20.0 + i, 0, 0, 20.0 + i};
    engine.GetSizedFont(other, size, kDevice);
  }
  // No sized font of the embedded file is left, yet it is still loaded.
  EXPECT_TRUE(Exists(path));
  EXPECT_EQ(embedded->RefCount(), 1);
  EXPECT_EQ(engine.FindFontFile(NumberKey(1)), embedded);

  // Keeping it again makes it the newest: it survives the next ones.
  engine.KeepFontFile(embedded);
  // Two files are kept already, so this many more reach the bound exactly without pushing any out.
  for (int i = 0; i < RasterFontEngine::kKeptFontFiles - 2; ++i) {
    RasterFontFile* file =
        engine.LoadNamedGlyphFontFile(new NumberKey(100 + i), kType1Sans, false, NoNames());
    ASSERT_NE(file, nullptr);
    engine.KeepFontFile(file);
  }
  EXPECT_EQ(engine.KeptFontFileCount(), RasterFontEngine::kKeptFontFiles);
  EXPECT_EQ(engine.FindFontFile(NumberKey(1)), embedded);
  // The next two let go of the two oldest: the other file, which its sized
  // fonts still hold, and then the embedded one, whose copy goes with it.
  for (int key : {98, 99}) {
    RasterFontFile* file =
        engine.LoadNamedGlyphFontFile(new NumberKey(key), kType1Sans, false, NoNames());
    ASSERT_NE(file, nullptr);
    engine.KeepFontFile(file);
    EXPECT_EQ(engine.KeptFontFileCount(), RasterFontEngine::kKeptFontFiles);
    EXPECT_EQ(engine.FindFontFile(NumberKey(2)), other);
    // Key 98 pushes out the other file and the copy remains; key 99 pushes out the embedded one
    // and its copy is deleted.
    EXPECT_EQ(Exists(path), key == 98);
  }
  EXPECT_EQ(engine.FindFontFile(NumberKey(1)), nullptr);
}

TEST(RasterFontEngine, DeviceMatrixFlipsRowsAndReplacesSingularOnes) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file =
      engine.LoadNamedGlyphFontFile(new NumberKey(1), kType1Sans, false, NoNames());
  ASSERT_NE(file, nullptr);
  // Worked through: m[0] = 12 * 2 = 24, m[2] = 1 * 2 = 2, and m[3] = -(6 * -2) = 12. The nonzero 1
  // shows that the slant is scaled too.
  const double text[4] = {12, 0, 1, 6};
  const double transform[4] = {2, 0, 0, -2};
  const double* m = engine.GetSizedFont(file, text, transform)->DeviceMatrix();
  EXPECT_DOUBLE_EQ(m[0], 24);
  EXPECT_DOUBLE_EQ(m[1], 0);
  EXPECT_DOUBLE_EQ(m[2], 2);
  EXPECT_DOUBLE_EQ(m[3], 12);

  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The first has determinant 12 * 1 - 12 * 1 = 0. The second gives 0.0025, not zero but still too
  // small. The third gives NaN, for which every ordered comparison is false, so a plain "less
  // than" check would let it through.
  for (const auto& singular :
       {std::array<double, 4>{12, 12, 1, 1}, std::array<double, 4>{0.05, 0, 0, 0.05},
        std::array<double, 4>{nan, 0, 0, 12}}) {
    RasterFont* font = engine.GetSizedFont(file, singular.data(), kDevice);
    const double* d = font->DeviceMatrix();
    EXPECT_EQ(d[0], 0.01);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], 0.01);
    RenderedGlyph glyph;
    // Whether a glyph comes back is left open; the data is the caller's to free only when freeData
    // is set.
    if (font->FetchGlyph(0, 0, 0, &glyph) && glyph.freeData) document::MemFree(glyph.data);
  }
}

TEST(RasterFontEngine, BoxInSixteenDotSixteenUnitsStillGivesPixels) {
  RasterFontEngine engine(true, true);
  auto* file = static_cast<FreeTypeFontFile*>(
      engine.LoadTrueTypeFontFile(new NumberKey(1), kTrueTypeSans, false, nullptr, 0));
  ASSERT_NE(file, nullptr);
  const double text[4] = {24, 0, 0, 24};
  RasterFont* plain = engine.GetSizedFont(file, text, kDevice);
  const int width = plain->GlyphBoxXMax() - plain->GlyphBoxXMin();
  const int height = plain->GlyphBoxYMax() - plain->GlyphBoxYMin();
  EXPECT_GT(width, 24);
  EXPECT_LT(width, 100);
  // A reference into the live face, so the assignment below changes what the engine reads when it
  // makes the next font.
  FT_BBox& box = file->Face()->bbox;
  const FT_BBox saved = box;
  box = FT_BBox{saved.xMin * 65536, saved.yMin * 65536, saved.xMax * 65536, saved.yMax * 65536};
  // The tiny difference keeps this from matching the plain font; an identical matrix would return
  // that one from the list and the enlarged box would never be read.
  const double other[4] = {24, 0, 0, 24.0000001};
  RasterFont* scaled = engine.GetSizedFont(file, other, kDevice);
  box = saved;
  // One pixel of slack allows for rounding.
  EXPECT_NEAR(scaled->GlyphBoxXMax() - scaled->GlyphBoxXMin(), width, 1);
  EXPECT_NEAR(scaled->GlyphBoxYMax() - scaled->GlyphBoxYMin(), height, 1);
}

TEST(RasterFontEngine, HugeMatrixNeitherCachesNorAllocatesHugeGlyphs) {
  RasterFontEngine engine(true, true);
  RasterFontFile* file =
      engine.LoadTrueTypeFontFile(new NumberKey(1), kTrueTypeSans, false, nullptr, 0);
  ASSERT_NE(file, nullptr);
  for (double size : {2000.0, 1e6, 1e12}) {
    SCOPED_TRACE(size);
    const double text[4] = {size, 0, 0, size};
    RasterFont* font = engine.GetSizedFont(file, text, kDevice);
    const auto start = std::chrono::steady_clock::now();
    RenderedGlyph glyph;
    const bool fetched = font->FetchGlyph(43, 0, 0, &glyph);
    // At 1e6 and 1e12 the fetch must be refused; at 2000 either outcome is accepted.
    if (size > 1e4) {
      EXPECT_FALSE(fetched);
    }
    if (fetched) {
      // A glyph that was not cached belongs to the caller, so it must arrive marked for freeing.
      EXPECT_TRUE(glyph.freeData);
      document::MemFree(glyph.data);
    }
    EXPECT_EQ(engine.Glyphs().BytesUsed(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
}

TEST(RasterFontEngine, SwitchedOffEngineLoadsNothingAndFreesTheMap) {
  RasterFontEngine engine(false, true);
  EXPECT_EQ(engine.Loader(), nullptr);
  // This key can live on the stack because an engine that is switched off does not take it over.
  NumberKey key(1);
  EXPECT_EQ(engine.LoadNamedGlyphFontFile(&key, kType1Sans, false, NoNames()), nullptr);
  EXPECT_EQ(engine.LoadCidOpenTypeFontFile(&key, kTrueTypeSans, false), nullptr);
  // The engine takes over the map even when the load fails, so freeing it here as well would be a
  // double free.
  auto* map = static_cast<uint16_t*>(document::MemAllocArray(256, sizeof(uint16_t)));
  EXPECT_EQ(engine.LoadTrueTypeFontFile(&key, kTrueTypeSans, false, map, 256), nullptr);
}

}  // namespace
}  // namespace morvenda::raster
