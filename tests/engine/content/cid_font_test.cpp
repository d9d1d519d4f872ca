// CID fonts: the descendant and its kinds, W and W2 in both forms with their
// defaults, CIDToGIDMap, the CMap and the Unicode maps, and the failures that
// discard a Type 0 font.
#include "engine/content/cid_font.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/content/to_unicode_map.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "tests/engine/content/font_test_support.h"

namespace morvenda::content {
namespace {

namespace fs = std::filesystem;
using document::ByteString;
using document::ErrorReportObserver;
using testing::StreamObject;
using testing::TestPdf;

// One decoded code.
struct Decoded {
  // The distances are in units of the font size: a width of 500 in the PDF arrives as 0.5. The
  // pair dx, dy is the advance, and vx, vy is the position vector used in vertical writing. The
  // number of bytes that the code took is in used.
  uint32_t cid;
  int used;
  double dx, dy, vx, vy;
  std::vector<uint32_t> unicode;
};

// Decodes just the first code in bytes; later bytes are there for the decoder to look at or leave
// alone. The result starts zeroed, and the eight-value limit passed to the call matches the local
// buffer.
Decoded Decode(PdfFont* font, const std::vector<uint8_t>& bytes) {
  Decoded d{};
  uint32_t unicode[8];
  int count = 0;
  d.used = font->DecodeNextChar(bytes.data(), static_cast<int>(bytes.size()), &d.cid, unicode, 8,
                                &count, &d.dx, &d.dy, &d.vx, &d.vy);
  d.unicode.assign(unicode, unicode + count);
  return d;
}

// Writes the CID as the two-byte big-endian code that Identity-H and Identity-V map to itself:
// 7887, or 0x1ECF, becomes 1E CF. Values above 0xFFFF do not fit and lose their upper bits.
std::vector<uint8_t> Cid(uint32_t cid) {
  return {static_cast<uint8_t>(cid >> 8), static_cast<uint8_t>(cid)};
}

// Builds a small PDF around a Type 0 font and loads the font from it. Tests vary the descendant's
// entries, the encoding or whole objects, and check ok themselves, since a font that failed to
// load also comes back as an object.
class CidFontTest : public testing::FontTest {
 protected:
  // A Type 0 font (object 3) over a descendant (object 4) with the given
  // entries; extra objects from 5 on.
  std::unique_ptr<CidFont> Build(const std::string& descendantEntries,
                                 const std::string& encoding = "/Identity-H",
                                 const std::string& fontEntries = "", TestPdf pdf = {},
                                 const std::string& baseFont = "/Some-CID") {
    // Object 3 is always written here, so an object 3 supplied by the caller is lost. The document
    // is passed by value, which leaves the caller's copy unchanged and ready for another call.
    pdf.objects[3] = "<< /Type /Font /Subtype /Type0 /BaseFont " + baseFont + " /Encoding " +
                     encoding + " /DescendantFonts [4 0 R] " + fontEntries + " >>";
    // A test that supplies its own object 4 replaces the whole descendant; descendantEntries and
    // ordering then have no effect.
    if (pdf.objects.count(4) == 0) {
      pdf.objects[4] =
          "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Some-CID "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (" +
          ordering + ") /Supplement 6 >> " + descendantEntries + " >>";
    }
    Open(pdf);
    std::unique_ptr<PdfFont> font = FontOf(3);
    // This is EXPECT and not ASSERT because ASSERT returns without a value, which a function with
    // a result does not allow.
    EXPECT_TRUE(font && font->IsCidFont());
    // The cast relies on the check above. Releasing the first pointer hands over ownership, so the
    // font is deleted once.
    return std::unique_ptr<CidFont>(static_cast<CidFont*>(font.release()));
  }

  // The collection of the default descendant; Adobe-Identity needs no
  // collection Unicode map (and so gives no report for its absence).
  std::string ordering = "Identity";
};

TEST_F(CidFontTest, WidthsInBothFormsAndTheDefault) {
  struct Case {
    const char* label;
    std::string entries;
    std::vector<std::pair<uint32_t, double>> widths;  // CID, expected advance
  };
  // In the list form, 1 [500 600] gives CIDs 1 and 2 one width each; in the range form, 10 20 700
  // gives CIDs 10 to 20 the same width. Others take the default, 1000 unless DW says otherwise.
  // The Descending case lists its ranges out of order, so lookup cannot depend on the order in the
  // file.
  const Case cases[] = {
      {"BothForms",
       "/W [1 [500 600] 10 20 700]",
       {{1, 0.5}, {2, 0.6}, {3, 1.0}, {5, 1.0}, {10, 0.7}, {15, 0.7}, {20, 0.7}, {21, 1.0}}},
      {"Descending",
       "/DW 250 /W [30 40 900 20 [800] 1 5 300 0 [100]]",
       {{0, 0.1}, {3, 0.3}, {6, 0.25}, {20, 0.8}, {21, 0.25}, {35, 0.9}, {41, 0.25}}},
      // A negative CID sorts (unsigned) after every other: the search, with
      // the same order, still finds the rest.
      {"NegativeCid", "/W [-1 -1 400 5 [600] 2 3 700]", {{2, 0.7}, {5, 0.6}, {4, 1.0}}},
      {"RealDefaultIgnored", "/DW 500.0 /W [1 [250.5]]", {{1, 0.2505}, {2, 1.0}}},
      {"IntegerDefault", "/DW 500", {{7, 0.5}}},
      {"BadEntriesSkipped",
       "/W [1 [500 /x 600] /y 8 9 (s) 10 11 900]",
       {{1, 0.5}, {2, 0.6}, {3, 1.0}, {10, 0.9}, {11, 0.9}}},
  };
  // In BadEntriesSkipped the name inside the list uses up no CID, so 600 goes to CID 2 and not 3.
  // In RealDefaultIgnored a real number is refused as DW but accepted as a width in W.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    auto font = Build(c.entries);
    ASSERT_TRUE(font->ok);
    // Horizontal writing: the whole advance is in dx, and the vertical values must stay 0.
    EXPECT_EQ(font->GetWritingMode(), 0);
    for (const auto& [cid, width] : c.widths) {
      const Decoded d = Decode(font.get(), Cid(cid));
      EXPECT_EQ(d.cid, cid);
      EXPECT_EQ(d.used, 2);
      EXPECT_DOUBLE_EQ(d.dx, width) << "CID " << cid;
      EXPECT_EQ(d.dy, 0);
      EXPECT_EQ(d.vx, 0);
      EXPECT_EQ(d.vy, 0);
    }
  }
}

TEST_F(CidFontTest, VerticalMetricsFromW2AndDw2) {
  struct Probe {
    uint32_t cid;
    double dy, vx, vy;
  };
  struct Case {
    const char* label;
    std::string entries;
    std::vector<Probe> probes;
  };
  // W2 gives the vertical advance first, then the position vector: -900 400 800 becomes dy -0.9,
  // vx 0.4, vy 0.8. DW2 has another order, vy before the advance. Where W2 says nothing, vx is
  // half the horizontal width, so a DW of 600 gives 0.3.
  const Case cases[] = {
      // Every CID of a ten-CID range takes its metrics, not only the last.
      {"RangeForm",
       "/W2 [10 19 -900 400 800]",
       {{10, -0.9, 0.4, 0.8}, {15, -0.9, 0.4, 0.8}, {19, -0.9, 0.4, 0.8}, {20, -1.0, 0.5, 0.88}}},
      {"Defaults", "/DW 600 /DW2 [800 -900]", {{3, -0.9, 0.3, 0.8}}},
      {"ListFormAndDescending",
       "/W2 [30 31 -500 100 200 5 [-1000 500 880 -800 450 700]]",
       {{5, -1.0, 0.5, 0.88}, {6, -0.8, 0.45, 0.7}, {7, -1.0, 0.5, 0.88}, {31, -0.5, 0.1, 0.2}}},
      {"Dw2OfThreeIgnored", "/DW2 [800 -900 1]", {{3, -1.0, 0.5, 0.88}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The V encoding selects vertical writing; with Identity-H these metrics would not show in the
    // decoded values.
    auto font = Build(c.entries, "/Identity-V");
    ASSERT_TRUE(font->ok);
    EXPECT_EQ(font->GetWritingMode(), 1);
    for (const Probe& p : c.probes) {
      const Decoded d = Decode(font.get(), Cid(p.cid));
      // In vertical writing the pen moves along y alone.
      EXPECT_EQ(d.dx, 0) << "CID " << p.cid;
      EXPECT_DOUBLE_EQ(d.dy, p.dy) << "CID " << p.cid;
      EXPECT_DOUBLE_EQ(d.vx, p.vx) << "CID " << p.cid;
      EXPECT_DOUBLE_EQ(d.vy, p.vy) << "CID " << p.cid;
    }
  }
}

TEST_F(CidFontTest, W2ListAfterManyWEntriesAddsOneRangePerCompleteTriple) {
  // Forty one-CID lists make forty separate width ranges, for CIDs 100 to 139. The W2 list that
  // follows has to start its own count and not continue from this one.
  std::string w = "/W [";
  for (int i = 0; i < 40; ++i) w += std::to_string(100 + i) + " [" + std::to_string(i) + "] ";
  w += "]";
  // The observer has to exist before Build, because the reports are made while the font loads.
  ErrorReportObserver reports;
  auto font = Build(w + " /W2 [1 [-1000 500 880 -900 450 800 -800 (x) 700 -700 400 600 -1]]");
  ASSERT_TRUE(font->ok);
  EXPECT_EQ(font->WidthRanges().size(), 40u);
  // The list holds four triples and a leftover -1. The triple with the string is dropped and
  // reported, and the leftover adds neither a range nor a report, so three ranges remain.
  ASSERT_EQ(font->VerticalRanges().size(), 3u);
  EXPECT_EQ(reports.Count(), 1);  // the triple with a string in it
  // The dropped triple does not use up a CID: the good ones get CIDs 1, 2 and 3, and the last has
  // advance -700, that is -0.7.
  EXPECT_EQ(font->VerticalRanges()[2].firstCid, 3u);
  EXPECT_DOUBLE_EQ(font->VerticalRanges()[2].advance, -0.7);
}

TEST_F(CidFontTest, CidToGidMapStreamIdentityAndAbsence) {
  struct Case {
    const char* label;
    std::string subtype;
    std::string entry;
    std::vector<uint16_t> map;  // empty: CIDs are glyph indices
    int reports;
  };
  // Two big-endian glyph indices and an odd byte that is dropped.
  const std::string stream = StreamObject("", std::string("\x00\x05\x01\x02\x07", 5));
  // An absent entry and the name Identity both mean that there is no map, without a report. Other
  // names and wrong types are reported but do not discard the font. A CIDFontType0 descendant does
  // not use the entry at all, even when it is a valid stream.
  const Case cases[] = {
      {"Stream", "CIDFontType2", "/CIDToGIDMap 5 0 R", {5, 0x102}, 0},
      {"Identity", "CIDFontType2", "/CIDToGIDMap /Identity", {}, 0},
      {"Absent", "CIDFontType2", "", {}, 0},
      {"OtherName", "CIDFontType2", "/CIDToGIDMap /Other", {}, 1},
      {"NotANameOrStream", "CIDFontType2", "/CIDToGIDMap 12", {}, 1},
      {"CompactFontIgnoresIt", "CIDFontType0", "/CIDToGIDMap 5 0 R", {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestPdf pdf;
    pdf.objects[4] = "<< /Type /Font /Subtype /" + c.subtype +
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> " + c.entry +
                     " >>";
    // The stream is present in all cases, so the result depends on the entry in the descendant
    // alone.
    pdf.objects[5] = stream;
    ErrorReportObserver reports;
    auto font = Build("", "/Identity-H", "", pdf);
    ASSERT_TRUE(font->ok);
    EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
    // Stops on a wrong length before the loop indexes the map. The five-byte stream gives two
    // entries, 0x0005 and 0x0102.
    ASSERT_EQ(font->CidToGidLength(), static_cast<int>(c.map.size()));
    for (size_t i = 0; i < c.map.size(); ++i) EXPECT_EQ(font->CidToGidMap()[i], c.map[i]);
    // No map is shown by a null pointer along with length 0, and not by an identity table.
    if (c.map.empty()) {
      EXPECT_EQ(font->CidToGidMap(), nullptr);
    }
  }
}

TEST_F(CidFontTest, KindsFollowTheDescendantAndItsFontFile) {
  struct Case {
    const char* label;
    std::string subtype;
    std::string fileKey;
    std::string fontFile3;
    FontKind kind;
    int reports;
  };
  // The font file has the last word: a FontFile2 makes a CIDFontType0 descendant CidType2, with
  // one report about the mismatch. For an OpenType file it is the descendant's subtype that
  // decides between the CFF and the TrueType kind.
  const Case cases[] = {
      {"Type0NoFile", "CIDFontType0", "", "", FontKind::CidType0, 0},
      {"Type2FontFile2", "CIDFontType2", "FontFile2", "", FontKind::CidType2, 0},
      {"Type0WithFontFile2", "CIDFontType0", "FontFile2", "", FontKind::CidType2, 1},
      {"CompactProgram", "CIDFontType0", "FontFile3", "CIDFontType0C", FontKind::CidType0C, 0},
      {"OpenTypeCff", "CIDFontType0", "FontFile3", "OpenType", FontKind::CidOpenTypeCff, 0},
      {"OpenTypeTrueType", "CIDFontType2", "FontFile3", "OpenType", FontKind::CidOpenTypeTrueType,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestPdf pdf;
    pdf.objects[4] = "<< /Type /Font /Subtype /" + c.subtype +
                     " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> "
                     "/FontDescriptor 5 0 R >>";
    // Without a file key the descriptor has no reference to object 6, so the font counts as not
    // embedded although the stream exists.
    pdf.objects[5] = "<< /Type /FontDescriptor /Flags 4 " +
                     (c.fileKey.empty() ? std::string() : "/" + c.fileKey + " 6 0 R") + " >>";
    // The stream content is no real font program. The expected kinds still come out, so they
    // follow from the dictionaries and not from the program's bytes.
    pdf.objects[6] = StreamObject(c.fontFile3.empty() ? "" : "/Subtype /" + c.fontFile3, "program");
    ErrorReportObserver reports;
    auto font = Build("", "/Identity-H", "", pdf);
    ASSERT_TRUE(font->ok);
    EXPECT_EQ(font->kind, c.kind);
    EXPECT_EQ(font->flags, 4);
    EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
    // A negative object number marks a font without an embedded file.
    EXPECT_EQ(font->embeddedFontFile.number >= 0, !c.fileKey.empty());
  }
}

// An Encoding given as an embedded CMap stream maps codes as its text says:
// one-byte codes in its code space, single CIDs and ranges.
TEST_F(CidFontTest, EmbeddedCMapStreamMapsCodesToCids) {
  TestPdf pdf;
  pdf.objects[5] = StreamObject("/Type /CMap /CMapName /Embedded-H",
                                "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                "1 begincodespacerange <20> <7E> endcodespacerange "
                                "2 begincidchar <20> 1 <41> 5 endcidchar "
                                "1 begincidrange <61> <6A> 17 endcidrange "
                                "endcmap CMapName currentdict /CMap defineresource pop end end");
  ErrorReportObserver reports;
  auto font = Build("", "5 0 R", "", pdf);
  ASSERT_TRUE(font->ok);
  EXPECT_EQ(reports.Count(), 0) << reports.LastMessage();
  struct Expected {
    uint8_t code;
    uint32_t cid;
  };
  // The range starts at 0x61 with CID 17, so 0x6A, nine codes further on, gives 17 + 9 = 26. Code
  // 0x42 lies in the code space but has no mapping and falls back to CID 0.
  for (const Expected& e : {Expected{0x20, 1}, Expected{0x41, 5}, Expected{0x61, 17},
                            Expected{0x6A, 26}, Expected{0x42, 0}}) {
    // The second byte is there so that a result of one used byte comes from the CMap's code space
    // and not from the end of the input.
    const Decoded d = Decode(font.get(), {e.code, 0x41});
    EXPECT_EQ(d.used, 1) << int{e.code};
    EXPECT_EQ(d.cid, e.cid) << int{e.code};
  }
}

TEST_F(CidFontTest, FailuresDiscardTheFont) {
  struct Case {
    const char* label;
    std::string font;        // the Type 0 dictionary, object 3
    std::string descendant;  // object 4
  };
  const std::string info = "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >>";
  // A descendant that loads without trouble, so the cases that use it fail because of their Type 0
  // dictionary.
  const std::string good = "<< /Subtype /CIDFontType2 " + info + " >>";
  const auto type0 = [](const std::string& entries) {
    return "<< /Type /Font /Subtype /Type0 /BaseFont /X " + entries + " >>";
  };
  // The cases break one thing at a time. In DescendantNotADict the array holds the number 5, not a
  // reference to object 5. In RegistryNotAString the registry is a name where a string is
  // required.
  const Case cases[] = {
      {"NoDescendants", type0("/Encoding /Identity-H"), good},
      {"DescendantNotADict", type0("/Encoding /Identity-H /DescendantFonts [5]"), good},
      {"UnknownDescendantType", type0("/Encoding /Identity-H /DescendantFonts [4 0 R]"),
       "<< /Subtype /CIDFontType3 " + info + " >>"},
      {"NoCidSystemInfo", type0("/Encoding /Identity-H /DescendantFonts [4 0 R]"),
       "<< /Subtype /CIDFontType2 >>"},
      {"RegistryNotAString", type0("/Encoding /Identity-H /DescendantFonts [4 0 R]"),
       "<< /Subtype /CIDFontType2 /CIDSystemInfo << /Registry /Adobe /Ordering (Identity) >> >>"},
      {"EncodingNeitherNameNorStream", type0("/Encoding 12 /DescendantFonts [4 0 R]"), good},
      {"UnknownCMap", type0("/Encoding /UniJIS-UTF16-H /DescendantFonts [4 0 R]"), good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TestPdf pdf;
    pdf.objects[3] = c.font;
    pdf.objects[4] = c.descendant;
    pdf.objects[5] = StreamObject("/Type /CMap /CMapName /Embedded-H",
                                  "1 begincodespacerange <00> <FF> endcodespacerange");
    Open(pdf);
    // Created between opening the document and loading the font, so that it counts what the
    // loading reports.
    ErrorReportObserver reports;
    std::unique_ptr<PdfFont> font = FontOf(3);
    // A discarded font is still returned as an object with ok false. Callers therefore have to
    // test ok and not just the pointer.
    ASSERT_NE(font, nullptr);
    EXPECT_FALSE(font->ok);
    EXPECT_GE(reports.Count(), 1);
  }
}

// The Unicode maps: the font's ToUnicode stream; the shared collection map,
// rewritten for one font through its font-name map on a private copy; and a
// collection without a map.
class CidUnicodeTest : public CidFontTest {
 protected:
  void SetUp() override {
    // Makes the default descendant use Adobe-Japan1, the collection for which the maps below are
    // registered.
    ordering = "Japan1";
    // mkdtemp replaces the six X characters in place, so it needs a writable string and not a
    // literal. Each test gets a directory of its own.
    std::string pattern = (fs::temp_directory_path() / "cid_font_test_XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // CIDs 0-3 of the collection; CID 2 is U+0041.
    Write("japan1.txt", "0000\n0020\n0041\n3042\n");
    // The font-name map turns U+0041 into U+FF21.
    Write("gothic.map", "0041 FF21\n");
    // These registrations must come before Build, since the font looks up its maps while it loads.
    // In the collection file the position of a line is the CID: the third line, 0041, belongs to
    // CID 2.
    settings.StoreCollectionUnicodeFile("Adobe-Japan1", (dir_ + "/japan1.txt").c_str());
    settings.StoreFontUnicodeFile("Gothic", (dir_ + "/gothic.map").c_str());
    settings.AppendCMapDirectory("Adobe-Japan1", testing::FixturePath("cmaps").c_str());
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The ASSERT leaves only this function, not the SetUp that called it. Binary mode writes the
  // line ends as given.
  void Write(const std::string& name, const std::string& text) {
    FILE* file = std::fopen((dir_ + "/" + name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
  std::string dir_;
};

TEST_F(CidUnicodeTest, FontNameMapWorksOnACopyOfTheSharedCollectionMap) {
  auto plain = Build("", "/Identity-H", "", {}, "/Plain");
  // The key Gothic is found inside the longer name MyGothic-W3, while Plain does not contain it.
  // Both fonts are built before anything is decoded, so a change to the shared map would already
  // show in the plain one.
  auto gothic = Build("", "/Identity-H", "", {}, "/MyGothic-W3");
  ASSERT_TRUE(plain->ok);
  ASSERT_TRUE(gothic->ok);
  // CID 2 goes through both maps, first to U+0041 and then to U+FF21. CID 3 gives U+3042, which
  // the font-name map does not list, and stays as it is.
  EXPECT_EQ(Decode(gothic.get(), Cid(2)).unicode, std::vector<uint32_t>{0xFF21});
  EXPECT_EQ(Decode(gothic.get(), Cid(3)).unicode, std::vector<uint32_t>{0x3042});
  EXPECT_EQ(Decode(plain.get(), Cid(2)).unicode, std::vector<uint32_t>{0x41});
  // Looks at the shared map itself, which must still have U+0041 for CID 2. The lookup hands out a
  // reference, which is given back below.
  ToUnicodeMap* cached = settings.FindCollectionUnicodeMap(ByteString("Adobe-Japan1"));
  ASSERT_NE(cached, nullptr);
  uint32_t value = 0;
  EXPECT_EQ(cached->MapCode(2, &value, 1), 1);
  EXPECT_EQ(value, 0x41u);
  cached->Release();
  EXPECT_STREQ(gothic->GetCollection()->Data(), "Adobe-Japan1");
}

TEST_F(CidUnicodeTest, ToUnicodeStreamAndPredefinedCMap) {
  TestPdf pdf;
  pdf.objects[5] = StreamObject("",
                                "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                "1 beginbfchar <1ECF> <304B> endbfchar\n");  // CID 7887
  // The CMap Test-V comes from the fixture directory registered in SetUp, and it is the CMap that
  // sets vertical writing.
  auto font = Build("", "/Test-V", "/ToUnicode 5 0 R", pdf);
  ASSERT_TRUE(font->ok);
  EXPECT_EQ(font->GetWritingMode(), 1);
  // A one-byte code of the CMap, then a two-byte one.
  const std::vector<uint8_t> text = {0x41, 0x81, 0x41};
  // Three bytes are available but the code 0x41 takes one of them, so the CMap decides the length
  // of each code.
  Decoded d = Decode(font.get(), text);
  EXPECT_EQ(d.cid, 34u);
  EXPECT_EQ(d.used, 1);
  d = Decode(font.get(), {0x81, 0x41});
  EXPECT_EQ(d.cid, 7887u);
  EXPECT_EQ(d.used, 2);
  // The ToUnicode stream is looked up by CID and not by character code: its entry is 1ECF, the CID
  // 7887, while the code in the text is 81 41.
  EXPECT_EQ(d.unicode, std::vector<uint32_t>{0x304B});
  ToUnicodeMap* map = font->GetToUnicodeMap();
  ASSERT_NE(map, nullptr);
  // One reference belongs to the font and one was added for the caller, who must release it.
  EXPECT_EQ(map->ReferenceCount(), 2);
  map->Release();
}

TEST_F(CidUnicodeTest, CollectionWithoutAMapIsReportedButUsable) {
  TestPdf pdf;
  pdf.objects[4] =
      "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Korea1) >> >>";
  ErrorReportObserver reports;
  // The Korea1 descendant replaces the Japan1 default, and no Unicode map is registered for it.
  // That costs one report and the Unicode values, but the font still loads and decodes.
  auto font = Build("", "/Identity-H", "", pdf);
  ASSERT_TRUE(font->ok);
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_EQ(font->GetToUnicodeMap(), nullptr);
  EXPECT_TRUE(Decode(font.get(), Cid(5)).unicode.empty());
  // Adobe-Identity needs no map and gives no report.
  pdf.objects[4] =
      "<< /Subtype /CIDFontType0 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) >> >>";
  // Clears the report from the first font, so that the count below is that of the second font
  // alone.
  reports.Reset();
  auto identity = Build("", "/Identity-H", "", pdf);
  ASSERT_TRUE(identity->ok);
  EXPECT_EQ(reports.Count(), 0);
}

}  // namespace
}  // namespace morvenda::content
