// Every font program embedded in the shared corpus goes through its parser:
// compact fonts and TrueType fonts parse, and each TrueType font's written copy
// is a valid font that FreeType opens with every glyph.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/content/cff_parser.h"
#include "engine/content/truetype_parser.h"
#include "engine/content/type1_parser.h"
#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/pdf_document.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"
#include "tests/support/freetype_probe.h"
#include "tests/support/test_paths.h"

namespace morvenda::content {
namespace {

using document::ByteString;
using document::PdfDocument;
using document::PdfValue;
using document::XrefSlotKind;

// Copies the decoded stream into memory up to 64 MiB, which also keeps the size within the int
// that the parsers take. A negative value from ReadByte ends the loop; the stream is rewound first
// and stopped afterwards.
std::string ReadStream(const PdfValue& stream) {
  std::string bytes;
  document::ByteStream* s = stream.GetStream();
  s->Rewind();
  for (int c; (c = s->ReadByte()) >= 0 && bytes.size() < (64u << 20);) {
    bytes.push_back(static_cast<char>(c));
  }
  s->StopReading();
  return bytes;
}

// WriteFont gets this as its output callback and passes the string back through the untyped
// pointer. Each piece is appended, so the order of the calls becomes the order of the font's
// bytes.
void AppendPiece(void* data, const char* bytes, int length) {
  static_cast<std::string*>(data)->append(bytes, length);
}

TEST(FontProgramCorpusTest, EmbeddedProgramsParseAndTrueTypeRewritesLoad) {
  int trueTypeFonts = 0, compactFonts = 0;
  for (const std::string& path : testing::CorpusPdfFiles()) {
    std::string file = path.substr(path.rfind('/') + 1);
    PdfDocument document(new ByteString(path.c_str()), nullptr, nullptr);
    // A corpus file that does not open is passed over and does not fail the test.
    if (!document.IsOk()) continue;
    document::XrefTable* xref = document.Xref();
    // Counting starts at 1 because object 0 is the head of the free list in a PDF cross-reference
    // table.
    for (int number = 1; number < xref->SlotCount(); ++number) {
      const document::XrefSlot* slot = xref->SlotAt(number);
      if (slot->kind == XrefSlotKind::Free) continue;
      PdfValue object;
      // An object stored directly in the file is asked for by its own generation; otherwise 0 is
      // passed, the generation that PDF gives to objects inside object streams.
      xref->LoadObject(number, slot->kind == XrefSlotKind::InFile ? slot->generation : 0, &object);
      if (!object.IsDict("FontDescriptor")) continue;
      for (const char* key : {"FontFile", "FontFile2", "FontFile3"}) {
        PdfValue stream;
        object.GetDict()->ValueFor(key, &stream);
        if (!stream.IsStream()) continue;
        std::string bytes = ReadStream(stream);
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        int length = static_cast<int>(bytes.size());
        std::string where = file + " object " + std::to_string(number) + " " + key;
        PdfValue subtype;
        document::PdfDict* streamDict = stream.GetStream()->FetchDict();
        if (streamDict) streamDict->ValueFor("Subtype", &subtype);
        // The program's own first bytes decide its parser; the key only when
        // they say nothing.
        const FontProgramFormat format = IdentifyFontProgram(data, length);
        // For example, unidentified bytes under FontFile2 are tried as sfnt, while under FontFile3
        // they go to the compact-font parser unless the Subtype is OpenType.
        const bool sfnt = format == FontProgramFormat::TrueType ||
                          format == FontProgramFormat::OpenTypeCff ||
                          (format == FontProgramFormat::Unknown &&
                           (std::string(key) == "FontFile2" || subtype.IsName("OpenType")));
        const bool type1 = format == FontProgramFormat::Type1 ||
                           (format == FontProgramFormat::Unknown && std::string(key) == "FontFile");
        if (type1) {
          std::unique_ptr<Type1Parser> parser(Type1Parser::MakeFromBuffer(data, length));
          EXPECT_NE(parser->GetName(), nullptr) << where;
        } else if (sfnt) {
          std::unique_ptr<TrueTypeParser> parser(TrueTypeParser::MakeFromBuffer(data, length));
          ASSERT_TRUE(parser) << where;
          // Such a font has no TrueType outlines to rewrite; it goes on to the next key and enters
          // neither count.
          if (parser->IsCffFlavoured()) continue;
          std::string font;
          parser->WriteFont(AppendPiece, &font);
          // The glyph count comes from the parser of the embedded program, so the written copy is
          // probed for as many glyphs as its source declares.
          const testing::FreeTypeProbe probe =
              testing::ProbeWithFreeType(font, parser->GlyphCount());
          // GTEST_SKIP returns from the test body, so without the library the walk ends at the
          // first TrueType font that reaches this point.
          if (!probe.started) GTEST_SKIP() << "libfreetype6 not installed";
          EXPECT_TRUE(probe.opened && probe.failedGlyphs.empty()) << where;
          ++trueTypeFonts;
        } else {
          std::unique_ptr<CffParser> parser(CffParser::MakeFromBuffer(data, length));
          ASSERT_TRUE(parser) << where;
          EXPECT_NE(parser->GetName(), nullptr) << where;
          if (subtype.IsName("CIDFontType0C")) {
            EXPECT_TRUE(parser->IsCidKeyed()) << where;
          }
          ++compactFonts;
        }
      }
    }
  }
  // With nothing counted the test is skipped, since the lower bounds below only make sense when a
  // corpus is present.
  if (trueTypeFonts + compactFonts == 0) GTEST_SKIP() << "no corpus";
  RecordProperty("trueTypeFonts", trueTypeFonts);
  RecordProperty("compactFonts", compactFonts);
  EXPECT_GT(trueTypeFonts, 20);
  EXPECT_GT(compactFonts, 5);
}

}  // namespace
}  // namespace morvenda::content
