// CID fonts: the font object of a Type 0 font, whose codes a CMap turns into
// CIDs and whose metrics come from the descendant CID font.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/pdf_font.h"

namespace morvenda::content {

class CMap;

// Horizontal metrics of a run of CIDs (text space for a font size of 1).
struct CidWidthRange {
  uint32_t firstCid;
  uint32_t lastCid;
  double width;
};

// Vertical metrics of a run of CIDs: advance and vertical-origin offset.
struct CidVerticalRange {
  uint32_t firstCid;
  uint32_t lastCid;
  double advance;
  double originX;
  double originY;
};

// The font of a Type 0 font dictionary over a CIDFontType0 or CIDFontType2
// descendant. Everything is final after construction.
class CidFont : public PdfFont {
 public:
  // CIDToGIDMap streams beyond this many glyph indices are cut: CIDs stop at
  // 65535, and a compressed stream can otherwise expand without bound.
  static constexpr int kMaxCidToGidEntries = 65536;

  // Called by PdfFont::Create; ok is set only when the font is complete.
  // Adopts fontName.
  CidFont(document::XrefTable* xref, const char* fontTag, int objectNumber, int objectGeneration,
          document::ByteString* fontName, document::PdfDict* fontDict);
  ~CidFont() override;

  bool IsCidFont() const override { return true; }
  int GetWritingMode() const override;
  int DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code, uint32_t* unicode,
                     int capacity, int* unicodeCount, double* dx, double* dy, double* vx,
                     double* vy) override;

  // The CID-to-Unicode map with one reference added for the caller, or null.
  ToUnicodeMap* GetToUnicodeMap() const;
  // Registry, hyphen and ordering; owned by the CMap (null before it is set).
  const document::ByteString* GetCollection() const;

  // The CIDToGIDMap of a TrueType-based descendant; null means CIDs are
  // glyph indices.
  const uint16_t* CidToGidMap() const { return cidToGid_.empty() ? nullptr : cidToGid_.data(); }
  int CidToGidLength() const { return static_cast<int>(cidToGid_.size()); }
  bool HasCidToGidMap() const { return hasCidToGid_; }

  double DefaultWidth() const { return defaultWidth_; }
  double DefaultVerticalAdvance() const { return defaultVerticalAdvance_; }
  double DefaultVerticalOriginY() const { return defaultVerticalOriginY_; }
  const std::vector<CidWidthRange>& WidthRanges() const { return widths_; }
  const std::vector<CidVerticalRange>& VerticalRanges() const { return verticals_; }

 private:
  bool ReadDescendant(document::XrefTable* xref, document::PdfDict* fontDict,
                      document::PdfValue* descendant);
  void ReadUnicodeMaps(document::PdfDict* fontDict, const document::ByteString& collection);
  void ReadCidToGidMap(document::PdfDict* descendant);
  void ReadWidths(document::PdfDict* descendant);
  void ReadVerticalMetrics(document::PdfDict* descendant);

  CMap* cmap_ = nullptr;                // one reference owned
  ToUnicodeMap* unicodeMap_ = nullptr;  // one reference owned
  double defaultWidth_ = 1.0;
  double defaultVerticalAdvance_ = -1.0;
  double defaultVerticalOriginY_ = 0.88;
  std::vector<CidWidthRange> widths_;        // sorted by first CID, unsigned
  std::vector<CidVerticalRange> verticals_;  // sorted by first CID, unsigned
  std::vector<uint16_t> cidToGid_;
  bool hasCidToGid_ = false;  // a CIDToGIDMap stream was read (it may be empty)
  // A CIDFontType2 descendant: its CIDToGIDMap holds whatever its program.
  bool declaredType2_ = false;
};

}  // namespace morvenda::content
