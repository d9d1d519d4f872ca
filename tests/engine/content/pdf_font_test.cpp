// Font objects: kinds from Subtype and the font-file keys, the descriptor's
// flags and metrics, identities in Font resource dictionaries, embedded
// program reading, the external-file search and its name check.
#include "engine/content/pdf_font.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/content/to_unicode_map.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "tests/engine/content/font_test_support.h"

namespace morvenda::content {
namespace {

using document::ErrorReportObserver;
using testing::StreamObject;
using testing::TestPdf;

class PdfFontTest : public testing::FontTest {};

struct KindCase {
  const char* label;
  std::string subtype;     // Subtype entry of the font dictionary ("" for none)
  std::string descriptor;  // entries of the descriptor (object 4)
  std::string fontFile3;   // Subtype of the FontFile3 stream (object 5), if used
  FontKind kind;
  int reports;
  bool hasFile;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.label; }

class FontKindTest : public PdfFontTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(FontKindTest, KindFollowsSubtypeAndFontFileKey) {
  const KindCase& c = GetParam();
  TestPdf pdf;
  std::string dict = "<< /Type /Font /BaseFont /Some-Font /FontDescriptor 4 0 R";
  if (!c.subtype.empty()) dict += " /Subtype /" + c.subtype;
  pdf.objects[3] = dict + " >>";
  pdf.objects[4] = "<< /Type /FontDescriptor " + c.descriptor + " >>";
  pdf.objects[5] = StreamObject(c.fontFile3.empty() ? "" : "/Subtype /" + c.fontFile3, "xx");
  pdf.objects[6] = StreamObject("", "yy");
  Open(pdf);
  ErrorReportObserver reports;
  auto font = FontOf(3);
  ASSERT_TRUE(font && font->ok);
  EXPECT_EQ(font->kind, c.kind);
  EXPECT_EQ(reports.Count(), c.reports) << reports.LastMessage();
  EXPECT_EQ(font->embeddedFontFile.number >= 0, c.hasFile);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FontKindTest,
    ::testing::Values(
        KindCase{"Type1", "Type1", "", "", FontKind::Type1, 0, false},
        KindCase{"MMType1", "MMType1", "", "", FontKind::Type1, 0, false},
        KindCase{"Type1C", "Type1C", "", "", FontKind::Type1C, 0, false},
        KindCase{"TrueType", "TrueType", "/FontFile2 6 0 R", "", FontKind::TrueType, 0, true},
        KindCase{"NoSubtype", "", "", "", FontKind::Unknown, 1, false},
        KindCase{"BadSubtype", "Type9", "", "", FontKind::Unknown, 1, false},
        KindCase{"TrueTypeWithFontFile", "TrueType", "/FontFile 6 0 R", "", FontKind::Type1, 1,
                 true},
        KindCase{"FontFileWinsOverFontFile2", "Type1", "/FontFile 6 0 R /FontFile2 5 0 R", "",
                 FontKind::Type1, 0, true},
        KindCase{"Type1WithType1C", "Type1", "/FontFile3 5 0 R", "Type1C", FontKind::Type1C, 0,
                 true},
        KindCase{"BareType1Program", "Type1", "/FontFile3 5 0 R", "Type1", FontKind::Type1, 0,
                 true},
        KindCase{"BareTrueTypeProgram", "TrueType", "/FontFile3 5 0 R", "TrueType",
                 FontKind::TrueType, 0, true},
        KindCase{"OpenTypeOnTrueType", "TrueType", "/FontFile3 5 0 R", "OpenType",
                 FontKind::OpenTypeTrueType, 0, true},
        KindCase{"OpenTypeOnType1", "Type1", "/FontFile3 5 0 R", "OpenType", FontKind::OpenTypeCff,
                 0, true},
        KindCase{"OpenTypeOnType3IsKept", "Type3", "/FontFile3 5 0 R", "OpenType", FontKind::Type3,
                 2, true},  // the mismatch, and the missing CharProcs
        KindCase{"UnknownFontFile3", "Type1", "/FontFile3 5 0 R", "Foo", FontKind::Type1, 1, false},
        KindCase{"FontFile3WithoutSubtype", "Type1", "/FontFile3 5 0 R", "", FontKind::Type1, 1,
                 false}));

// A font collection's header: its tag, version 1.0, one font, and the
// offset of that font, whose own first four bytes (the sfnt version) stand
// there; the bytes between are filler.
std::string CollectionProgram(uint32_t first, const std::string& version) {
  std::string bytes = "ttcf" + std::string("\x00\x01\x00\x00\x00\x00\x00\x01", 8);
  for (int shift : {24, 16, 8, 0}) bytes += static_cast<char>((first >> shift) & 0xFF);
  bytes.resize(first, '\0');
  return bytes + version + std::string(12, '\0');
}

// The embedded program's own first bytes decide its kind over the key that
// holds it; a collection goes by its first font, looked at when that lies
// within the first few kilobytes.
TEST_F(PdfFontTest, EmbeddedProgramBytesDecideItsKind) {
  const std::string trueType("\x00\x01\x00\x00", 4);
  const struct {
    const char* label;
    std::string program;
    FontKind kind;
  } cases[] = {
      {"OpenType", "OTTO" + std::string(12, '\0'), FontKind::OpenTypeCff},
      {"TrueType", trueType + std::string(12, '\0'), FontKind::TrueType},
      {"collection of OpenType", CollectionProgram(16, "OTTO"), FontKind::OpenTypeCff},
      {"collection of OpenType further in", CollectionProgram(3000, "OTTO"), FontKind::OpenTypeCff},
      {"collection of TrueType", CollectionProgram(300, trueType), FontKind::TrueType},
      {"collection whose font lies too far in", CollectionProgram(5000, "OTTO"),
       FontKind::TrueType},  // the key decides
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestPdf pdf;
    pdf.objects[3] =
        "<< /Type /Font /Subtype /TrueType /BaseFont /Some-Font /FontDescriptor 4 0 R >>";
    pdf.objects[4] = "<< /Type /FontDescriptor /FontFile2 5 0 R >>";
    pdf.objects[5] = StreamObject("", c.program);
    Open(pdf);
    auto font = FontOf(3);
    ASSERT_TRUE(font && font->ok);
    EXPECT_EQ(font->kind, c.kind);
  }
}

TEST_F(PdfFontTest, Type0FontWithoutDescendantIsReportedAndNotOk) {
  TestPdf pdf;
  pdf.objects[3] = "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>";
  Open(pdf);
  ErrorReportObserver reports;
  auto font = FontOf(3);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->IsCidFont());
  EXPECT_FALSE(font->ok);
  EXPECT_EQ(reports.Count(), 1);
}

TEST_F(PdfFontTest, DescriptorFlagsAndMetrics) {
  struct Case {
    std::string descriptor;
    int flags;
    double ascent, descent, missingWidth;
    double box[4];
  };
  const Case cases[] = {
      // No descriptor entries: Serif, and the defaults of a non-standard font.
      {"", 2, 0.95, -0.35, 0, {0, 0, 0, 0}},
      {"/Flags 34 /Ascent 0 /Descent 250 /MissingWidth 500", 34, 0.95, -0.25, 500, {0, 0, 0, 0}},
      {"/Flags 4.0 /Ascent 800 /Descent -200 /FontBBox [-100 -200 900]",
       2,
       0.8,
       -0.2,
       0,
       {-0.1, -0.2, 0.9, 0}},
  };
  for (const Case& c : cases) {
    TestPdf pdf;
    pdf.objects[4] = "<< /Type /FontDescriptor " + c.descriptor + " >>";
    auto font = SimpleFontFrom(
        "<< /Type /Font /Subtype /Type1 /BaseFont /Custom "
        "/FontDescriptor 4 0 R /Widths [] >>",
        pdf);
    SCOPED_TRACE(c.descriptor);
    // An empty Widths array sets FixedPitch; mask it out here.
    EXPECT_EQ(font->flags & ~FontFlags::FixedPitch, c.flags);
    EXPECT_DOUBLE_EQ(font->ascent, c.ascent);
    EXPECT_DOUBLE_EQ(font->descent, c.descent);
    EXPECT_DOUBLE_EQ(font->missingWidth, c.missingWidth);
    for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(font->fontBox[i], c.box[i]);
  }
}

TEST_F(PdfFontTest, IdentitiesInFontResourceDictionaries) {
  TestPdf pdf;
  pdf.objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  pdf.objects[12] =
      "<< /A << /Type /Font /Subtype /Type1 /BaseFont /Courier >>"
      " /B << /Type /Font /Subtype /Type1 /BaseFont /Symbol >> /C 3 0 R /D 42 /A 3 0 R >>";
  Open(pdf);
  document::PdfValue fonts;
  Xref()->LoadObject(12, 0, &fonts);
  ASSERT_TRUE(fonts.IsDict());

  // Reached through a reference: (index, 100000 + object number).
  document::ObjectRef ref{12, 0};
  FontResourceDict referenced(Xref(), &ref, fonts.GetDict());
  ASSERT_EQ(referenced.Count(), 5);
  EXPECT_EQ(referenced.FontAt(0)->objectNumber, 0);
  EXPECT_EQ(referenced.FontAt(0)->generation, 100012);
  EXPECT_EQ(referenced.FontAt(1)->objectNumber, 1);
  EXPECT_EQ(referenced.FontAt(1)->generation, 100012);
  EXPECT_EQ(referenced.FontAt(2)->objectNumber, 3);
  EXPECT_EQ(referenced.FontAt(2)->generation, 0);
  EXPECT_EQ(referenced.FontAt(3), nullptr);  // not a dictionary
  // The first of two equal tags wins.
  EXPECT_EQ(referenced.FindByTag("A"), referenced.FontAt(0));
  EXPECT_EQ(referenced.FindByTag("D"), nullptr);
  EXPECT_EQ(referenced.FindByTag("Z"), nullptr);

  // Direct Font dictionaries: direct fonts get the direct generation, and two
  // such dictionaries (two pages) never share an identity.
  FontResourceDict page1(Xref(), nullptr, fonts.GetDict());
  FontResourceDict page2(Xref(), nullptr, fonts.GetDict());
  EXPECT_EQ(page1.FontAt(0)->generation, PdfFont::kDirectFontGeneration);
  EXPECT_EQ(page1.FontAt(1)->objectNumber, page1.FontAt(0)->objectNumber + 1);
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) EXPECT_FALSE(page1.FontAt(i)->SameFontAs(*page2.FontAt(j)));
  }
  // A font reached by reference keeps its object identity in both.
  EXPECT_TRUE(page1.FontAt(2)->SameFontAs(*page2.FontAt(2)));
}

TEST_F(PdfFontTest, AFontObjectIsBuiltOncePerDocument) {
  TestPdf pdf;
  pdf.objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  pdf.objects[12] = "<< /F1 3 0 R >>";
  pdf.objects[13] =
      "<< /G7 3 0 R /H << /Type /Font /Subtype /Type1 /BaseFont /Courier >> /X 99 0 R >>";
  std::string many = "<<";
  for (size_t i = 0; i <= DocumentFontCache::kMaxFonts; ++i) {
    const int number = 100 + static_cast<int>(i);
    pdf.objects[number] = "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>";
    many += " /T" + std::to_string(i) + " " + std::to_string(number) + " 0 R";
  }
  pdf.objects[14] = many + " >>";
  Open(pdf);
  document::PdfValue first, second, third;
  Xref()->LoadObject(12, 0, &first);
  Xref()->LoadObject(13, 0, &second);
  Xref()->LoadObject(14, 0, &third);
  ASSERT_TRUE(first.IsDict() && second.IsDict() && third.IsDict());
  DocumentFontCache* cache = DocumentFontCache::For(Xref());
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(DocumentFontCache::For(Xref()), cache);

  PdfFont* shared = nullptr;
  {
    FontResourceDict page1(Xref(), nullptr, first.GetDict());
    FontResourceDict page2(Xref(), nullptr, second.GetDict());
    // One object under two names: one font, carrying the name it was last
    // found by. The direct font and the broken entry are each page's own.
    shared = page1.FindByTag("F1");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(page2.FindByTag("G7"), shared);
    EXPECT_EQ(shared->tag->CompareToText("G7"), 0);
    EXPECT_EQ(page2.FindByTag("F1"), nullptr);
    EXPECT_EQ(page1.FindByTag("F1"), shared);
    EXPECT_EQ(shared->tag->CompareToText("F1"), 0);
    EXPECT_NE(page2.FindByTag("H"), nullptr);
    EXPECT_EQ(page2.FindByTag("X"), nullptr);
    EXPECT_EQ(cache->FontsBuilt(), 2);  // 3 0 R and the direct font
  }
  // The pages are gone; the font stays with the document.
  FontResourceDict again(Xref(), nullptr, first.GetDict());
  EXPECT_EQ(again.FindByTag("F1"), shared);
  EXPECT_EQ(cache->FontsBuilt(), 2);

  // More fonts than the cache keeps: the least recently used one goes.
  FontResourceDict crowd(Xref(), nullptr, third.GetDict());
  EXPECT_EQ(cache->Count(), DocumentFontCache::kMaxFonts);
  EXPECT_EQ(cache->FontsBuilt(), 2 + static_cast<int64_t>(DocumentFontCache::kMaxFonts) + 1);
  FontResourceDict later(Xref(), nullptr, first.GetDict());
  EXPECT_EQ(cache->FontsBuilt(), 2 + static_cast<int64_t>(DocumentFontCache::kMaxFonts) + 2);
  // A dictionary still holding the old one keeps it alive.
  EXPECT_EQ(again.FindByTag("F1"), shared);
  EXPECT_NE(later.FindByTag("F1"), nullptr);
}

TEST_F(PdfFontTest, ReadsTheDecodedEmbeddedProgramAndClearsABadReference) {
  TestPdf pdf;
  pdf.objects[4] = "<< /Type /FontDescriptor /FontFile2 5 0 R >>";
  pdf.objects[5] = StreamObject("/Filter /ASCIIHexDecode", "48656C6C6F>");
  auto font = SimpleFontFrom(
      "<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 4 0 R >>", pdf);
  int length = 0;
  uint8_t* bytes = font->ReadEmbeddedFontFile(Xref(), &length);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), length), "Hello");
  document::MemFree(bytes);

  pdf.objects[5] = "(not a stream)";
  font = SimpleFontFrom("<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 4 0 R >>",
                        pdf);
  ErrorReportObserver reports;
  EXPECT_EQ(font->ReadEmbeddedFontFile(Xref(), &length), nullptr);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(font->embeddedFontFile.number, -1);
  EXPECT_EQ(reports.Count(), 1);
}

// Exposes the ToUnicode reader to the test.
class ToUnicodeReader : public PdfFont {
 public:
  ToUnicodeReader() : PdfFont("T", 0, 0, nullptr) {}
  using PdfFont::ReadToUnicode;
  int DecodeNextChar(const uint8_t*, int, uint32_t*, uint32_t*, int, int*, double*, double*,
                     double*, double*) override {
    return 1;
  }
};

TEST_F(PdfFontTest, ToUnicodeIsMergedIntoACopyOfASharedMap) {
  TestPdf pdf;
  pdf.objects[3] = "<< /ToUnicode 4 0 R >>";
  pdf.objects[4] = StreamObject("", "1 beginbfchar <0041> <0061> endbfchar");
  pdf.objects[5] = "<< >>";
  Open(pdf);
  document::PdfValue withStream, without;
  Xref()->LoadObject(3, 0, &withStream);
  Xref()->LoadObject(5, 0, &without);
  ToUnicodeReader reader;
  auto values = [](ToUnicodeMap* map, uint32_t code) {
    uint32_t out[8];
    return map->MapCode(code, out, 8) > 0 ? out[0] : 0;
  };

  ToUnicodeMap* shared = ToUnicodeMap::FromToUnicodeCMap(
      document::ByteString("2 beginbfchar <0041> <0041> <0042> <0042> endbfchar"), 16);
  shared->AddRef();  // a second holder, as a cache would be
  ToUnicodeMap* merged = reader.ReadToUnicode(withStream.GetDict(), 16, shared);
  ASSERT_NE(merged, shared);
  EXPECT_EQ(values(merged, 0x41), 0x61u);
  EXPECT_EQ(values(merged, 0x42), 0x42u);
  EXPECT_EQ(values(shared, 0x41), 0x41u);  // the other holder sees no change
  EXPECT_EQ(shared->ReferenceCount(), 1);  // the caller's reference went to the copy
  merged->Release();

  // A map only the caller holds is merged in place; no stream leaves it alone.
  EXPECT_EQ(reader.ReadToUnicode(withStream.GetDict(), 16, shared), shared);
  EXPECT_EQ(values(shared, 0x41), 0x61u);
  EXPECT_EQ(reader.ReadToUnicode(without.GetDict(), 16, shared), nullptr);
  shared->Release();
}

TEST_F(PdfFontTest, ExternalFontFilesAreFoundOnlyUnderPlainNames) {
  char folder[] = "/tmp/morvenda-fonts-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
  for (const char* file :
       {"/Plain.pfb", "/sub/Evil.pfb", "/Face.ttf", "/Other.otf", "/Other.ttc"}) {
    std::FILE* f = std::fopen((dir + file).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  ASSERT_EQ(mkdir((dir + "/Folder.pfb").c_str(), 0700), 0);
  settings.AppendFontDirectory((dir + "/sub").c_str());
  settings.AppendFontDirectory(dir.c_str());

  struct Case {
    const char* baseFont;  // as written in the dictionary
    const char* subtype;
    const char* expected;  // path below dir, or null
    int reports;
  };
  const Case cases[] = {
      {"Plain", "Type1", "/Plain.pfb", 0},
      {"Face", "TrueType", "/Face.ttf", 0},
      {"Face", "Type1C", nullptr, 0},                // no search for this kind
      {"Other", "TrueType", nullptr, 0},             // only ".ttf" is a TrueType file
      {"Folder", "Type1", nullptr, 0},               // a directory is no font file
      {"#2E#2E#2Fsub#2FEvil", "Type1", nullptr, 1},  // ../sub/Evil
      {"sub#2FEvil", "Type1", nullptr, 1},
      {".Plain", "Type1", nullptr, 1},
      {"sub\\Evil", "Type1", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baseFont);
    ErrorReportObserver reports;
    auto font = SimpleFontFrom(std::string("<< /Type /Font /Subtype /") + c.subtype +
                               " /BaseFont /" + c.baseFont + " >>");
    ASSERT_TRUE(font);
    if (c.expected) {
      ASSERT_NE(font->externalFontPath, nullptr);
      EXPECT_STREQ(font->externalFontPath->Data(), (dir + c.expected).c_str());
    } else {
      EXPECT_EQ(font->externalFontPath, nullptr);
    }
    EXPECT_EQ(reports.Count(), c.reports);
  }
  for (const char* file : {"/Plain.pfb", "/sub/Evil.pfb", "/Face.ttf", "/Other.otf", "/Other.ttc"})
    unlink((dir + file).c_str());
  rmdir((dir + "/Folder.pfb").c_str());
  rmdir((dir + "/sub").c_str());
  rmdir(dir.c_str());
}

TEST_F(PdfFontTest, FixtureFontsHaveTheirKinds) {
  struct Case {
    const char* file;
    const char* tag;
    FontKind kind;
    bool embedded;
    const char* programName;  // part of the embedded font name, or null for none
  };
  const Case cases[] = {
      {"fonts/standard14.pdf", "F1", FontKind::Type1, false, nullptr},
      {"fonts/dejavu_ttf.pdf", "F2+0", FontKind::TrueType, true, "DejaVuSans"},
      // The name the compact program declares replaces the descriptor's.
      {"fonts/type1c.pdf", nullptr, FontKind::Type1C, true, "NimbusSans-Regular"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenFile(testing::FixturePath(c.file));
    document::PdfPage* page = (*doc)->GetPage(1);
    ASSERT_NE(page, nullptr);
    document::PdfValue fonts;
    ASSERT_TRUE(page->Attributes().ResourcesDict()->ValueFor("Font", &fonts)->IsDict());
    FontResourceDict dict(Xref(), nullptr, fonts.GetDict());
    PdfFont* font = c.tag ? dict.FindByTag(c.tag) : dict.FontAt(dict.Count() - 1);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->kind, c.kind);
    EXPECT_EQ(font->embeddedFontFile.number >= 0, c.embedded);
    if (!c.embedded) {
      EXPECT_EQ(font->flags, FontFlags::Serif);  // no descriptor
    }
    if (c.programName) {
      ASSERT_NE(font->embeddedFontName, nullptr);
      EXPECT_NE(std::strstr(font->embeddedFontName->Data(), c.programName), nullptr)
          << font->embeddedFontName->Data();
    } else {
      EXPECT_EQ(font->embeddedFontName, nullptr);
    }
  }
}

}  // namespace
}  // namespace morvenda::content
