// Simple fonts: one byte per code, 256 glyph names, Unicode values and widths
// settled once by the constructor; Type 3 glyph procedures and resources.
#pragma once

#include <cstdint>

#include "engine/content/pdf_font.h"
#include "engine/document/value.h"

namespace morvenda::content {

class TrueTypeParser;
struct StandardFontInfo;

// The font of every Type1, Type1C, Type3, TrueType or unknown font dictionary.
class SimpleFont : public PdfFont {
 public:
  // Called by PdfFont::Create only; always completes with ok set. Adopts
  // fontName.
  SimpleFont(document::XrefTable* xref, const char* fontTag, int objectNumber, int objectGeneration,
             document::ByteString* fontName, FontKind fontKind, document::PdfDict* fontDict);
  ~SimpleFont() override;

  int DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code, uint32_t* unicode,
                     int capacity, int* unicodeCount, double* dx, double* dy, double* vx,
                     double* vy) override;

  // 256 glyph indices (0 = none) for the font's TrueType program, in a
  // MemAlloc block the caller frees.
  uint16_t* BuildTrueTypeGlyphMap(const TrueTypeParser& parser) const;
  // Type 3: the glyph procedure of the code's glyph name (resolved; Null when
  // absent or when there are no procedures).
  document::PdfValue* GetCharProc(int code, document::PdfValue* out) const;
  // Type 3: the Resources dictionary, or null.
  document::PdfDict* GetType3Resources() const;

  const char* GlyphName(int code) const { return glyphNames_[code & 0xFF]; }
  double Width(int code) const { return widths_[code & 0xFF]; }
  bool HasEncoding() const { return hasEncoding_; }
  bool UsesMacRoman() const { return macRoman_; }
  ToUnicodeMap* GetUnicodeMap() const { return unicodeMap_; }

 private:
  void NormaliseName();
  // True in the from-file case: a program was read while the dictionary named
  // no base encoding. The program's encoding, when it gives one, becomes the
  // glyph names and sets programEncoded.
  bool ReadFontProgram(document::XrefTable* xref, bool haveBaseEncoding, bool* programEncoded);
  void ReadDifferences(const document::PdfValue& encoding);
  void BuildUnicodeMap(document::PdfDict* fontDict);
  void ApplyFontUnicodeMap();
  void ReadWidths(document::PdfDict* fontDict, const StandardFontInfo* row);
  void SetOwnedName(int code, const char* glyphName);

  const char* glyphNames_[256] = {};
  bool ownedNames_[256] = {};
  ToUnicodeMap* unicodeMap_ = nullptr;  // one reference owned
  bool hasEncoding_ = false;
  bool macRoman_ = false;
  double widths_[256] = {};
  document::PdfValue charProcs_;
  document::PdfValue type3Resources_;
};

}  // namespace morvenda::content
