// Reader of TrueType and OpenType font files (the first font of a
// collection): tables, cmap lookups, glyph names; and the rewriter that turns
// a damaged embedded TrueType font into one the font engine accepts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/content/font_file_parser.h"

namespace morvenda::document {
class StrHashTable;
}

namespace morvenda::content {

// One entry of the table directory; offset and length lie inside the file.
struct TrueTypeTableRecord {
  uint32_t tag = 0;
  uint32_t checksum = 0;
  int64_t offset = 0;
  int64_t length = 0;
};

// One cmap subtable.
struct TrueTypeCmapRecord {
  int platform = 0;
  int encoding = 0;
  int64_t offset = 0;  // absolute
  int length = 0;      // its 16-bit length field
  int format = 0;
};

// Receives the rewritten font piece by piece.
using FontWriteFunction = void (*)(void* data, const char* bytes, int length);

class TrueTypeParser : public FontFileParser {
 public:
  ~TrueTypeParser() override;

  // Null when the file cannot be read or does not parse.
  static TrueTypeParser* LoadFile(const char* path);
  // Over bytes the caller keeps alive; null when they do not parse.
  static TrueTypeParser* MakeFromBuffer(const uint8_t* bytes, int length);

  int GetCmapCount() const { return static_cast<int>(cmaps_.size()); }
  int GetCmapPlatform(int index) const;
  int GetCmapEncoding(int index) const;
  // Glyph of code in cmap subtable index (formats 0, 2, 4 and 6); 0 otherwise.
  int MapCodeToGlyph(int index, int code) const;
  // Glyph index of a 'post' glyph name; 0 when unknown.
  int MapNameToGlyph(const char* name) const;
  // CFF-flavoured fonts: the CID-to-glyph map of the 'CFF ' table (a
  // MemAlloc array the caller frees). Null and 0 otherwise.
  uint16_t* GetCffCidToGidMap(int* length) const;
  // Writes a repaired copy (or the file unchanged when nothing needs repair).
  // CFF-flavoured fonts write nothing.
  void WriteFont(FontWriteFunction write, void* data) const;
  int FindTable(uint32_t tag) const;
  static uint32_t ComputeChecksum(const uint8_t* bytes, int64_t length);

  bool IsCffFlavoured() const { return cffFlavoured_; }
  int GlyphCount() const { return glyphCount_; }
  int LocationFormat() const { return locationFormat_; }
  const int* FontBox() const { return fontBox_; }
  int TableCount() const { return static_cast<int>(tables_.size()); }
  const TrueTypeTableRecord& Table(int index) const { return tables_[index]; }

  static constexpr uint32_t MakeTag(const char (&text)[5]) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
  }

 private:
  TrueTypeParser(const uint8_t* image, int length, bool ownsImage);
  bool Parse();
  // Moves table to the nearby offset that fits best when it does not fit
  // at its own. misfit(offset): negative when the table does not fit there,
  // else how far from a perfect fit (0), to choose between offsets.
  template <typename Check>
  void Realign(TrueTypeTableRecord* table, Check misfit);
  void RealignTables();
  void ReadCmaps(const TrueTypeTableRecord& cmap);
  void ReadPostNames();
  void AddGlyphName(const char* name, int length, int glyph);

  std::vector<TrueTypeTableRecord> tables_;
  std::vector<TrueTypeCmapRecord> cmaps_;
  int glyphCount_ = 0;
  int locationFormat_ = 0;
  int fontBox_[4] = {};
  document::StrHashTable* glyphNames_ = nullptr;
  // glyphIndex_[i] == i; the name table points at these entries.
  std::vector<int> glyphIndex_;
  bool cffFlavoured_ = false;
  bool realigned_ = false;  // a table is read away from its directory offset
  bool ok_ = true;
};

}  // namespace morvenda::content
