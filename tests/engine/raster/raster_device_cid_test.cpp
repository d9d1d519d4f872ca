// CID fonts on the raster device: every way a CID font reaches its program
// (embedded CID-keyed compact font, bare or in an OpenType wrapper; embedded
// TrueType with a CIDToGIDMap; a configured TrueType file reached through the
// font's Unicode values) draws the glyph of each CID.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/font_files.h"
#include "engine/document/pdf_document.h"
#include "engine/raster/raster_device.h"
#include "tests/engine/document/test_pdf_builder.h"
#include "tests/support/test_paths.h"

namespace morvenda::raster {
namespace {

const uint8_t kWhite[3] = {255, 255, 255};
const char kTrueTypeSans[] = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const int kGlyphA = 36;  // 'A' in Liberation Sans

std::string Stream(const std::string& entries, const std::string& data) {
  return "<< " + entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
         "\nendstream";
}

// A 200 x 100 page showing codes with the Type 0 font F1 (object 5) over the
// descendant (object 6) and descriptor (object 7); object 8 is free for a
// font program, 9 for a ToUnicode or CIDToGIDMap stream.
testing::TestPdf CidPage(const std::string& codes, const std::string& descendant,
                         const std::string& type0Extra = "") {
  testing::TestPdf pdf = testing::PagesOnly("3 0 R", "1");
  const std::string content = "BT /F1 60 Tf 10 30 Td <" + codes + "> Tj ET";
  pdf.objects[3] =
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>";
  pdf.objects[4] = Stream("", content);
  pdf.objects[5] =
      "<< /Type /Font /Subtype /Type0 /BaseFont /Test-CID /Encoding /Identity-H "
      "/DescendantFonts [6 0 R] " +
      type0Extra + " >>";
  pdf.objects[6] = descendant;
  return pdf;
}

std::string Descendant(const char* subtype, const char* ordering, const std::string& extra) {
  return std::string("<< /Type /Font /Subtype /") + subtype +
         " /BaseFont /Test-CID /CIDSystemInfo << /Registry (Adobe) /Ordering (" + ordering +
         ") /Supplement 0 >> /FontDescriptor 7 0 R /DW 1000 " + extra + " >>";
}

std::string Descriptor(const std::string& fileEntry) {
  return "<< /Type /FontDescriptor /FontName /Test-CID /Flags 4 /FontBBox [0 -200 1000 900] "
         "/ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 " +
         fileEntry + " >>";
}

std::string FixtureBytes(const char* name) {
  return testing::ReadWholeFile(testing::FixturePath(name));
}

// CidPage with the program as object 8 under the descriptor's key (FontFile,
// FontFile2 or FontFile3); streamEntries go into the program's stream
// dictionary.
testing::TestPdf EmbeddedCidPage(const std::string& codes, const std::string& descendant,
                                 const std::string& key, const std::string& streamEntries,
                                 const std::string& program) {
  testing::TestPdf pdf = CidPage(codes, descendant);
  pdf.objects[7] = Descriptor("/" + key + " 8 0 R");
  pdf.objects[8] = Stream(streamEntries, program);
  return pdf;
}

// The rendered page as BMP bytes, and how many pixels are dark.
struct Rendered {
  std::vector<uint8_t> bmp;
  int ink = 0;
  bool hadFont = false;
};

Rendered Render(const testing::TestPdf& pdf) {
  testing::MemoryDocument doc(pdf.Build());
  Rendered out;
  EXPECT_TRUE(doc.doc->IsOk());
  if (!doc.doc->IsOk()) return out;
  RasterDevice device(BitmapMode::Bgr24, 1, false, kWhite, false, true);
  device.StartDocument(doc.doc->Xref());
  doc.doc->GetPage(1)->Draw(&device, 72, 72, 0, false, true, false, doc.doc->Catalog(), nullptr,
                            nullptr);
  out.hadFont = device.currentFont != nullptr;
  RasterBitmap& bitmap = *device.bitmap;
  for (int y = 0; y < bitmap.height; ++y) {
    for (int x = 0; x < bitmap.width; ++x) {
      uint8_t rgb[3];
      bitmap.ReadPixel(x, y, rgb);
      if (rgb[0] + rgb[1] + rgb[2] < 3 * 128) ++out.ink;
    }
  }
  const uint8_t* block = bitmap.GetDibBlock();
  out.bmp.assign(block, block + bitmap.GetDibBlockSize());
  return out;
}

class CidDeviceTest : public ::testing::Test {
 protected:
  CidDeviceTest() { document::ActiveEngineSettings = &settings; }
  ~CidDeviceTest() override { document::ActiveEngineSettings = nullptr; }
  document::EngineSettings settings{""};
};

// CIDs 100 and 200 are H and O (fixtures/raster/make_cid_fonts.py), at glyph
// indices 1 and 2: both programs must give the same page.
TEST_F(CidDeviceTest, CompactCidFontsBareAndWrapped) {
  struct Case {
    const char* label;
    const char* file;
    const char* subtype;
  };
  std::vector<Rendered> pages;
  for (const Case& c : {Case{"bare", "raster/cid_subset.cff", "CIDFontType0C"},
                        Case{"OpenType", "raster/cid_subset.otf", "OpenType"}}) {
    SCOPED_TRACE(c.label);
    testing::TestPdf pdf =
        EmbeddedCidPage("006400C8", Descendant("CIDFontType0", "Identity", ""), "FontFile3",
                        std::string("/Subtype /") + c.subtype, FixtureBytes(c.file));
    pages.push_back(Render(pdf));
    EXPECT_TRUE(pages.back().hadFont);
    // Two cap-height glyphs at 60 pt cover well over a few hundred pixels.
    EXPECT_GT(pages.back().ink, 400);
  }
  EXPECT_TRUE(pages[0].bmp == pages[1].bmp);
}

// A program under a key that names another kind is loaded as what its own
// bytes say: the bare compact font under FontFile (the Type 1 key) and the
// OpenType one under FontFile2 draw the page the right key draws.
TEST_F(CidDeviceTest, ProgramUnderAnotherKindsKeyIsLoadedAsWhatItIs) {
  testing::TestPdf right =
      EmbeddedCidPage("006400C8", Descendant("CIDFontType0", "Identity", ""), "FontFile3",
                      "/Subtype /CIDFontType0C", FixtureBytes("raster/cid_subset.cff"));
  const Rendered expected = Render(right);
  ASSERT_GT(expected.ink, 400);
  struct Case {
    const char* file;
    const char* key;
    const char* subtype;
  };
  for (const Case& c : {Case{"raster/cid_subset.cff", "FontFile", "CIDFontType0"},
                        Case{"raster/cid_subset.otf", "FontFile2", "CIDFontType0"},
                        Case{"raster/cid_subset.otf", "FontFile2", "CIDFontType2"}}) {
    SCOPED_TRACE(std::string(c.file) + " under " + c.key + " of a " + c.subtype);
    testing::TestPdf pdf = EmbeddedCidPage("006400C8", Descendant(c.subtype, "Identity", ""), c.key,
                                           "", FixtureBytes(c.file));
    const Rendered page = Render(pdf);
    EXPECT_TRUE(page.hadFont);
    EXPECT_TRUE(page.bmp == expected.bmp);
  }
}

// A Type 2 descendant's CIDToGIDMap also holds when its program has compact
// outlines: CIDs 1 and 2 reach glyphs 1 and 2 (CIDs 100 and 200 of the font).
TEST_F(CidDeviceTest, CidToGidMapHoldsForACompactProgramOfAType2Font) {
  testing::TestPdf right =
      EmbeddedCidPage("006400C8", Descendant("CIDFontType0", "Identity", ""), "FontFile3",
                      "/Subtype /OpenType", FixtureBytes("raster/cid_subset.otf"));
  const Rendered expected = Render(right);
  ASSERT_GT(expected.ink, 400);
  testing::TestPdf pdf =
      EmbeddedCidPage("00010002", Descendant("CIDFontType2", "Identity", "/CIDToGIDMap 9 0 R"),
                      "FontFile2", "", FixtureBytes("raster/cid_subset.otf"));
  pdf.objects[9] = Stream("", std::string("\x00\x00\x00\x01\x00\x02", 6));
  const Rendered page = Render(pdf);
  EXPECT_TRUE(page.hadFont);
  EXPECT_TRUE(page.bmp == expected.bmp);
}

// The same 'A' three ways: the embedded TrueType program through its
// CIDToGIDMap, and a configured TrueType file through the font's ToUnicode
// values, both at CID 1; and the embedded program at CID 36 without a map.
TEST_F(CidDeviceTest, TrueTypeCidFontsDrawTheGlyphOfEachCid) {
  const std::string program = testing::ReadWholeFile(kTrueTypeSans);
  ASSERT_FALSE(program.empty());
  const std::string mapBytes = std::string("\x00\x00", 2) + static_cast<char>(0) +
                               static_cast<char>(kGlyphA);  // CID 1 -> glyph 36

  testing::TestPdf mapped =
      EmbeddedCidPage("0001", Descendant("CIDFontType2", "Identity", "/CIDToGIDMap 9 0 R"),
                      "FontFile2", "", program);
  mapped.objects[9] = Stream("", mapBytes);
  const Rendered viaMap = Render(mapped);
  EXPECT_TRUE(viaMap.hadFont);
  EXPECT_GT(viaMap.ink, 200);

  testing::TestPdf identity =
      EmbeddedCidPage("0024", Descendant("CIDFontType2", "Identity", ""), "FontFile2", "", program);
  EXPECT_TRUE(Render(identity).bmp == viaMap.bmp);

  auto* entry = new document::FontFileEntry(new document::ByteString("Adobe-Japan1"),
                                            document::FontFileKind::TrueType);
  entry->path = new document::ByteString(kTrueTypeSans);
  settings.StoreCidFontByCollection(entry);
  testing::TestPdf configured =
      CidPage("0001", Descendant("CIDFontType2", "Japan1", ""), "/ToUnicode 9 0 R");
  configured.objects[7] = Descriptor("");
  configured.objects[9] = Stream("", "1 beginbfchar <0001> <0041> endbfchar");
  const Rendered viaUnicode = Render(configured);
  EXPECT_TRUE(viaUnicode.hadFont);
  EXPECT_TRUE(viaUnicode.bmp == viaMap.bmp);
}

// Clipping text whose glyph does not load (CID 1 names glyph 60000 of a
// font with far fewer) still clips: the red page fill after it shows nowhere.
TEST_F(CidDeviceTest, ClippingTextWithAGlyphThatDoesNotLoadLetsNothingThrough) {
  testing::TestPdf pdf =
      EmbeddedCidPage("0001", Descendant("CIDFontType2", "Identity", "/CIDToGIDMap 9 0 R"),
                      "FontFile2", "", testing::ReadWholeFile(kTrueTypeSans));
  pdf.objects[4] = Stream("", "BT /F1 60 Tf 7 Tr 10 30 Td <0001> Tj ET 1 0 0 rg 0 0 200 100 re f");
  pdf.objects[9] = Stream("", std::string("\x00\x00\xEA\x60", 4));
  const Rendered page = Render(pdf);
  EXPECT_TRUE(page.hadFont);
  EXPECT_EQ(page.ink, 0);
}

// A CID that the font's own CIDToGIDMap sends to glyph 0 draws that glyph:
// subsets put real glyphs there. Glyph 0 of fixtures/fonts/composite_cycle.ttf
// is a square of 500 units, 30 pixels at 60 pt. Without a map, CID 0 is no
// glyph and draws nothing.
TEST_F(CidDeviceTest, CidMappedToGlyphZeroDrawsIt) {
  const std::string program =
      testing::ReadWholeFile(testing::FixturePath("fonts/composite_cycle.ttf"));
  testing::TestPdf mapped =
      EmbeddedCidPage("0001", Descendant("CIDFontType2", "Identity", "/CIDToGIDMap 9 0 R"),
                      "FontFile2", "", program);
  mapped.objects[9] = Stream("", std::string("\x00\x01\x00\x00", 4));
  EXPECT_NEAR(Render(mapped).ink, 30 * 30, 70);
  testing::TestPdf identity =
      EmbeddedCidPage("0000", Descendant("CIDFontType2", "Identity", ""), "FontFile2", "", program);
  EXPECT_EQ(Render(identity).ink, 0);
}

TEST_F(CidDeviceTest, CidFontWithoutAnyProgramDrawsNothing) {
  testing::TestPdf pdf = CidPage("0001", Descendant("CIDFontType2", "Japan1", ""));
  pdf.objects[7] = Descriptor("");
  document::ErrorReportObserver reports;
  const Rendered page = Render(pdf);
  EXPECT_FALSE(page.hadFont);
  EXPECT_EQ(page.ink, 0);
  EXPECT_GE(reports.Count(), 1);
}

}  // namespace
}  // namespace morvenda::raster
