// Font objects: what a page's font resources become. The base class reads the
// font descriptor, the ToUnicode stream and the embedded or external font
// program; the subclasses decode strings into codes, Unicode values and
// advances.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/document/byte_string.h"
#include "engine/document/value.h"
#include "engine/document/xref_table.h"

namespace morvenda::document {
class PdfDict;
}  // namespace morvenda::document

namespace morvenda::content {

class ToUnicodeMap;

// How the raster device loads the font program.
enum class FontKind : int {
  Unknown = 0,
  Type1 = 1,  // also multiple-master Type 1, and a bare Type 1 program
  Type1C = 2,
  OpenTypeCff = 3,
  Type3 = 4,
  TrueType = 5,
  OpenTypeTrueType = 6,
  CidType0 = 7,
  CidType0C = 8,
  CidOpenTypeCff = 9,
  CidType2 = 10,
  CidOpenTypeTrueType = 11,
};

// The bits of a descriptor's Flags that the engine tests.
struct FontFlags {
  static constexpr int FixedPitch = 0x1;
  static constexpr int Serif = 0x2;
  static constexpr int Symbolic = 0x4;
  static constexpr int Italic = 0x40;
  static constexpr int ForceBold = 0x40000;
};

// A font selected by a resource name. Fields are final once the subclass
// constructor returns; the raster device reads them to pick a font program.
class PdfFont {
 public:
  // Generation of the identities given to direct font dictionaries; real
  // objects never have one this large.
  static constexpr int kDirectFontGeneration = 999999;
  // Decoded font programs and ToUnicode streams beyond these are refused: a
  // small compressed stream can otherwise expand without bound.
  static constexpr int kMaxFontFileBytes = 64 << 20;
  static constexpr int kMaxToUnicodeBytes = 16 << 20;

  // A new SimpleFont or CidFont; the caller tests ok.
  static PdfFont* Create(document::XrefTable* xref, const char* fontTag, int objectNumber,
                         int objectGeneration, document::PdfDict* fontDict);

  virtual ~PdfFont();
  PdfFont(const PdfFont&) = delete;
  PdfFont& operator=(const PdfFont&) = delete;

  virtual bool IsCidFont() const { return false; }
  // 0 horizontal, 1 vertical.
  virtual int GetWritingMode() const { return 0; }
  // Takes the next code from bytes and gives its Unicode values (at most
  // capacity), advance and vertical-origin offset for a font size of 1.
  // Returns the number of bytes used.
  virtual int DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code, uint32_t* unicode,
                             int capacity, int* unicodeCount, double* dx, double* dy, double* vx,
                             double* vy) = 0;

  // The whole decoded embedded font program in a MemAlloc block (the caller
  // frees it), or null. A reference that leads to no stream is cleared.
  uint8_t* ReadEmbeddedFontFile(document::XrefTable* xref, int* length);

  bool SameFontAs(const PdfFont& other) const {
    return objectNumber == other.objectNumber && generation == other.generation;
  }

  document::ByteString* tag;  // owned
  int objectNumber;
  int generation;
  document::ByteString* name;       // after alias normalisation, or null
  document::ByteString* givenName;  // BaseFont as given; may be the same object as name
  FontKind kind = FontKind::Unknown;
  int flags = FontFlags::Serif;
  document::ByteString* embeddedFontName = nullptr;  // owned
  document::ObjectRef embeddedFontFile{-1, 0};       // number -1: none
  document::ByteString* externalFontPath = nullptr;  // owned
  double fontMatrix[6] = {1, 0, 0, 1, 0, 0};
  double fontBox[4] = {0, 0, 0, 0};
  double missingWidth = 0;  // glyph units, as given
  double ascent = 0.95;
  double descent = -0.35;
  bool ok = false;

 protected:
  // Adopts fontName (may be null); copies the tag.
  PdfFont(const char* fontTag, int objectNumber, int objectGeneration,
          document::ByteString* fontName);

  // dict is the font dictionary (the descendant font for a CID font).
  void ReadFontDescriptor(document::XrefTable* xref, document::PdfDict* dict);
  // The given map with the ToUnicode stream merged into it, or a new map when
  // map is null; null when there is no ToUnicode stream (map untouched). A
  // shared map is copied first; its reference then passes to the copy's
  // maker, so the caller holds exactly one reference either way.
  ToUnicodeMap* ReadToUnicode(document::PdfDict* dict, int codeBits, ToUnicodeMap* map);
  void FindExternalFontFile();
};

// The fonts built from indirect font objects of one document, kept while it
// is open, so that a font met on every page is read (and its program parsed)
// once. The least recently used beyond the bound are let go; resource
// dictionaries that still hold one keep it alive.
class DocumentFontCache : public document::DocumentCache {
 public:
  // A simple font is a few kilobytes; a CID font with its maps can be a
  // few hundred.
  static constexpr size_t kMaxFonts = 64;

  // The cache attached to xref, attached on first use.
  static DocumentFontCache* For(document::XrefTable* xref);

  // The font built for the object, or null.
  std::shared_ptr<PdfFont> Find(int objectNumber, int generation);
  void Add(const std::shared_ptr<PdfFont>& font);
  size_t Count() const { return fonts_.size(); }
  // Fonts built through the resource dictionaries of this document.
  int64_t FontsBuilt() const { return built_; }
  void CountBuild() { ++built_; }

 private:
  std::vector<std::shared_ptr<PdfFont>> fonts_;  // most recently used first
  int64_t built_ = 0;
};

// The fonts of one Font resource dictionary, one slot per entry (null where
// an entry gave no usable font). Fonts of indirect objects come from the
// document's font cache and are shared; direct ones are this dictionary's.
class FontResourceDict {
 public:
  // fontDictRef: the reference through which the Font dictionary was reached,
  // or null when it is direct.
  FontResourceDict(document::XrefTable* xref, const document::ObjectRef* fontDictRef,
                   document::PdfDict* fontDict);
  ~FontResourceDict();
  FontResourceDict(const FontResourceDict&) = delete;
  FontResourceDict& operator=(const FontResourceDict&) = delete;

  // The first font (in entry order) with this tag, or null. A shared font
  // takes the tag it was found by.
  PdfFont* FindByTag(const char* fontTag) const;
  int Count() const { return static_cast<int>(fonts_.size()); }
  PdfFont* FontAt(int index) const { return fonts_[index].get(); }

 private:
  std::vector<std::shared_ptr<PdfFont>> fonts_;
  std::vector<document::ByteString> tags_;  // the entries' keys
};

}  // namespace morvenda::content
