/*
 * Reads a TrueType or OpenType font image, maps codes and names to glyphs, and writes out a mended
 * TrueType font. The two factories run Parse, which checks the table directory, shifts slightly
 * misplaced tables back into position and only then copies offsets and counts into members;
 * lookups and WriteFont depend on that order. Failed reads during parsing clear the shared ok_
 * flag and reject the font, while lookups use a flag of their own and answer glyph 0. WriteFont
 * passes a sound image through unchanged; otherwise it rebuilds the tables in memory, lays out a
 * new directory and sends the pieces to the callback.
 */
#include "engine/content/truetype_parser.h"

#include <algorithm>
#include <cstring>

#include "engine/content/cff_parser.h"
#include "engine/content/font_program_tables.h"
#include "engine/document/byte_string.h"
#include "engine/document/memory.h"
#include "engine/document/str_hash_table.h"

namespace morvenda::content {

using document::ByteString;
using document::StrHashTable;

namespace {

constexpr uint32_t kTagTtcf = TrueTypeParser::MakeTag("ttcf");
constexpr uint32_t kTagOtto = TrueTypeParser::MakeTag("OTTO");
constexpr uint32_t kTagHead = TrueTypeParser::MakeTag("head");
constexpr uint32_t kTagHhea = TrueTypeParser::MakeTag("hhea");
constexpr uint32_t kTagHmtx = TrueTypeParser::MakeTag("hmtx");
constexpr uint32_t kTagMaxp = TrueTypeParser::MakeTag("maxp");
constexpr uint32_t kTagGlyf = TrueTypeParser::MakeTag("glyf");
constexpr uint32_t kTagLoca = TrueTypeParser::MakeTag("loca");
constexpr uint32_t kTagCff = TrueTypeParser::MakeTag("CFF ");
constexpr uint32_t kTagCmap = TrueTypeParser::MakeTag("cmap");
constexpr uint32_t kTagName = TrueTypeParser::MakeTag("name");
constexpr uint32_t kTagPost = TrueTypeParser::MakeTag("post");
constexpr uint32_t kTagOs2 = TrueTypeParser::MakeTag("OS/2");

// Shortest tables whose fixed fields are read; anything shorter would make the
// readers run into the neighbouring table.
constexpr int64_t kMinHeadLength = 54;
// The last field read is the 16-bit metric count at offset 34; WriteFont also copies exactly this
// many bytes when it rewrites the table.
constexpr int64_t kMinHheaLength = 36;
// The glyph count is the 16-bit value at offset 4, so six bytes suffice.
constexpr int64_t kMinMaxpLength = 6;

constexpr uint32_t kHeadMagic = 0x5F0F3CF5;

// A misfit measure for TrueTypeParser::Realign from a yes-or-no check.
template <typename Check>
auto Exact(Check check) {
  // Matches are all equally good (0), so Realign takes the first one in its order of tries.
  return [check](int64_t offset) -> int64_t { return check(offset) ? 0 : -1; };
}

// A name index in a version 2 post table below this means a standard name; 258 is the first string
// stored in the table itself.
constexpr int kStandardMacNames = 258;
// The rewriter hands pieces of at most this size to the callback.
constexpr int64_t kMaxPiece = int64_t{1} << 30;

// Used when the font has no cmap table, or an empty one, which WriteFont drops first.
const uint8_t kDefaultCmap[36] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                                  0x00, 0x00, 0x0C, 0x00, 0x04, 0x00, 0x18, 0x00, 0x00,
                                  0x00, 0x02, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0xFF,
                                  0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kDefaultName[8] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00};

// Big-endian, as font files are; bits above the low 16 are dropped.
void PutUInt16(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

void PutUInt32(uint8_t* at, uint32_t value) {
  PutUInt16(at, value >> 16);
  PutUInt16(at + 2, value & 0xFFFF);
}

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
int64_t PadTo4(int64_t length) { return (length + 3) & ~int64_t{3}; }

// One table of the rewritten font.
struct OutputTable {
  // The bytes are kept without padding, which is added only while writing. Checksum and offset are
  // filled in after the tables are sorted.
  uint32_t tag;
  std::vector<uint8_t> bytes;
  uint32_t checksum = 0;
  uint32_t offset = 0;
};

// One glyph location while glyphs are put back in order.
struct GlyphLocation {
  int glyph;
  int64_t offset;
  int64_t length;
};

}  // namespace

TrueTypeParser::TrueTypeParser(const uint8_t* image, int length, bool ownsImage)
    : FontFileParser(image, length, ownsImage) {}

// The body runs before the members are destroyed, so the pointers into glyphIndex_ held by the
// table are still good while it is deleted.
TrueTypeParser::~TrueTypeParser() { delete glyphNames_; }

// Null when the file cannot be read or does not parse. The parser takes over the image, so
// deleting it on failure also settles the image.
TrueTypeParser* TrueTypeParser::LoadFile(const char* path) {
  int length = 0;
  uint8_t* image = ReadWholeFile(path, &length);
  if (!image) return nullptr;
  auto* parser = new TrueTypeParser(image, length, true);
  if (!parser->Parse()) {
    delete parser;
    return nullptr;
  }
  return parser;
}

// The buffer stays the caller's, since ownsImage is false. Null when it does not parse.
TrueTypeParser* TrueTypeParser::MakeFromBuffer(const uint8_t* bytes, int length) {
  auto* parser = new TrueTypeParser(bytes, length, false);
  if (!parser->Parse()) {
    delete parser;
    return nullptr;
  }
  return parser;
}

// The first table of a repeated tag is the one found; WriteFont keeps the same one. Gives -1 when
// there is none.
int TrueTypeParser::FindTable(uint32_t tag) const {
  for (size_t i = 0; i < tables_.size(); ++i) {
    if (tables_[i].tag == tag) return static_cast<int>(i);
  }
  return -1;
}

// Sums big-endian 32-bit words modulo 2^32, with a short tail filled up with zero bytes: 01 02 03
// 04 05 gives 0x01020304 + 0x05000000 = 0x06020304. The sum is therefore the same with or without
// the padding WriteFont adds.
uint32_t TrueTypeParser::ComputeChecksum(const uint8_t* bytes, int64_t length) {
  uint32_t sum = 0;
  int64_t i = 0;
  for (; i + 4 <= length; i += 4) {
    sum += (static_cast<uint32_t>(bytes[i]) << 24) | (static_cast<uint32_t>(bytes[i + 1]) << 16) |
           (static_cast<uint32_t>(bytes[i + 2]) << 8) | bytes[i + 3];
  }
  uint32_t last = 0;
  for (int shift = 24; i < length; ++i, shift -= 8)
    last |= static_cast<uint32_t>(bytes[i]) << shift;
  return sum + last;
}

bool TrueTypeParser::Parse() {
  int64_t start = 0;
  // In a collection the first font is read; its offset follows the 12-byte collection header.
  // Table offsets count from the start of the file either way.
  if (ReadUInt32(0, &ok_) == kTagTtcf) start = ReadUInt32(12, &ok_);
  cffFlavoured_ = ReadUInt32(start, &ok_) == kTagOtto;
  int tableCount = ReadUInt16(start + 4, &ok_);
  // Checked before the resize, so the number of records is bounded by what the file can hold.
  if (!ok_ || !CheckRange(start + 12, int64_t{16} * tableCount)) return ok_ = false;
  tables_.resize(tableCount);
  for (int i = 0; i < tableCount; ++i) {
    int64_t entry = start + 12 + 16 * int64_t{i};
    TrueTypeTableRecord& table = tables_[i];
    table.tag = ReadUInt32(entry, &ok_);
    table.checksum = ReadUInt32(entry + 4, &ok_);
    table.offset = ReadUInt32(entry + 8, &ok_);
    table.length = ReadUInt32(entry + 12, &ok_);
    // Later code, ImageBytes::TableUInt16 for one, indexes the image after checking against the
    // table length alone. That relies on each table lying inside the file, which Realign
    // preserves.
    if (!CheckRange(table.offset, table.length)) return ok_ = false;
  }
  int head = FindTable(kTagHead), hhea = FindTable(kTagHhea), maxp = FindTable(kTagMaxp);
  if (head < 0 || hhea < 0 || maxp < 0 || FindTable(kTagHmtx) < 0) return ok_ = false;
  if (cffFlavoured_ ? FindTable(kTagCff) < 0
                    : (FindTable(kTagGlyf) < 0 || FindTable(kTagLoca) < 0)) {
    return ok_ = false;
  }
  if (tables_[head].length < kMinHeadLength || tables_[hhea].length < kMinHheaLength ||
      tables_[maxp].length < kMinMaxpLength) {
    return ok_ = false;
  }
  // Must come before any table field is read, and before ReadCmaps, which stores absolute subtable
  // offsets.
  RealignTables();
  int cmap = FindTable(kTagCmap);
  if (cmap >= 0) ReadCmaps(tables_[cmap]);

  glyphCount_ = ReadUInt16(tables_[maxp].offset + 4, &ok_);
  int64_t headOffset = tables_[head].offset;
  for (int i = 0; i < 4; ++i) fontBox_[i] = ReadInt16(headOffset + 36 + 2 * i, &ok_);
  // Zero means 16-bit locations counted in units of two bytes; any other value means 32-bit byte
  // offsets.
  locationFormat_ = ReadInt16(headOffset + 50, &ok_);
  if (!ok_) return false;

  if (!cffFlavoured_) {
    TrueTypeTableRecord& loca = tables_[FindTable(kTagLoca)];
    int entrySize = locationFormat_ != 0 ? 4 : 2;
    // There is one location more than there are glyphs. A 20-byte table of 2-byte entries holds 10
    // locations, so the font is cut to 9 glyphs; an empty table gives 0.
    if (loca.length < (glyphCount_ + int64_t{1}) * entrySize) {
      glyphCount_ = static_cast<int>(std::max<int64_t>(0, loca.length / entrySize - 1));
    }
    const TrueTypeTableRecord& glyf = tables_[FindTable(kTagGlyf)];
    const int64_t stated = loca.offset;
    // Locations in order and inside the glyph table fit; the last one
    // nearest the table's end fits best (an entry away the values are in
    // order too, one glyph off).
    auto locationsMisfit = [&](int64_t offset) -> int64_t {
      // A shift by a whole entry is refused. With 2-byte entries that rules out 2 bytes either way
      // and leaves 1 and 3; with 4-byte entries all six shifts are tried.
      if (offset != stated && (offset - stated) % entrySize == 0) return -1;
      // Short locations are compared as stored, in halves: a glyph table of 1000 bytes allows
      // values up to 500.
      int64_t limit = entrySize == 4 ? glyf.length : glyf.length / 2;
      bool ok = true;
      int64_t previous = 0;
      for (int i = 0; i <= glyphCount_ && ok; ++i) {
        int64_t location = ReadUIntN(offset + int64_t{i} * entrySize, entrySize, &ok);
        if (location > limit || location < previous) return -1;
        previous = location;
      }
      return ok ? limit - previous : -1;
    };
    Realign(&loca, locationsMisfit);
    // A table too short for one entry has already reduced the glyph count to 0, and there is no
    // location to check.
    if (loca.length >= entrySize) {
      for (int i = 0; i <= glyphCount_; ++i) {
        uint32_t location = ReadUIntN(loca.offset + int64_t{i} * entrySize, entrySize, &ok_);
        // The stored value is compared with the file length, not the glyph table's. Locations past
        // the glyph table but within this bound are accepted here; ImageBytes gives zeros for what
        // lies outside the file.
        if (!ok_ || location > static_cast<uint32_t>(Length())) return ok_ = false;
      }
    }
  }
  // Comes last because it needs the final glyph count. A bad post table costs the names but not
  // the font, as its reads do not touch ok_.
  ReadPostNames();
  return ok_;
}

// The misfit function gives a negative value for no fit, else how far from ideal the offset is, 0
// being best. It is called with offsets whose whole table range, at the unchanged length, lies in
// the file.
template <typename Check>
void TrueTypeParser::Realign(TrueTypeTableRecord* table, Check misfit) {
  // Bytes lost or added in front of a table (a stream whose line ends were
  // converted, say) leave its directory offset a little off: a table whose
  // own header does not check out at its offset, but does a few bytes away,
  // is read from there (the nearest best fit). A table that fits where it
  // is stays there.
  if (misfit(table->offset) >= 0) return;
  int64_t best = -1, bestMisfit = 0;
  // Nearest shifts come first, and the strict comparison below keeps the earlier of two equal
  // fits, so a closer offset wins a tie.
  for (int64_t delta : {-1, 1, -2, 2, -3, 3}) {
    int64_t offset = table->offset + delta;
    if (offset < 0 || !CheckRange(offset, table->length)) continue;
    int64_t m = misfit(offset);
    if (m >= 0 && (best < 0 || m < bestMisfit)) {
      best = offset;
      bestMisfit = m;
    }
  }
  if (best >= 0) {
    table->offset = best;
    // Makes WriteFont rebuild the font: the image's own directory still holds the old offset.
    realigned_ = true;
  }
}

void TrueTypeParser::RealignTables() {
  auto at = [this](uint32_t tag) {
    return FindTable(tag) >= 0 ? &tables_[FindTable(tag)] : nullptr;
  };
  // Probes may run past the end of the file, so they use a local flag instead of ok_. The value
  // given then matches none of the signatures, versions or formats accepted below.
  auto word = [this](int64_t position) {
    bool ok = true;
    uint32_t value = ReadUInt32(position, &ok);
    return ok ? value : 0xFFFFFFFFu;
  };
  Realign(at(kTagHead), Exact([&](int64_t offset) { return word(offset + 12) == kHeadMagic; }));
  Realign(at(kTagMaxp), Exact([&](int64_t offset) {
            return word(offset) == 0x00005000 || word(offset) == 0x00010000;
          }));
  Realign(at(kTagHhea), Exact([&](int64_t offset) { return word(offset) == 0x00010000; }));
  if (TrueTypeTableRecord* post = at(kTagPost)) {
    Realign(post, Exact([&](int64_t offset) {
              uint32_t version = word(offset);
              return version == 0x00010000 || version == 0x00020000 || version == 0x00025000 ||
                     version == 0x00030000 || version == 0x00040000;
            }));
  }
  if (TrueTypeTableRecord* os2 = at(kTagOs2)) {
    // Each version has its shortest length.
    Realign(os2, Exact([&](int64_t offset) {
              static const int64_t kShortest[6] = {78, 86, 96, 96, 96, 100};
              uint32_t version = word(offset) >> 16;
              // The version test comes first because it also bounds the index. A version 1 table,
              // for example, must have at least 86 bytes.
              return version <= 5 && os2->length >= kShortest[version];
            }));
  }
  if (TrueTypeTableRecord* name = at(kTagName)) {
    Realign(name, Exact([&](int64_t offset) {
              uint32_t format = word(offset) >> 16, count = word(offset) & 0xFFFF;
              uint32_t strings = word(offset + 4) >> 16;
              // The strings must start behind the 6-byte header and the 12-byte records: with 10
              // records, at 126 or later.
              return format <= 1 && strings >= 6 + 12 * count && strings <= name->length;
            }));
  }
  if (TrueTypeTableRecord* cmap = at(kTagCmap)) {
    Realign(cmap, Exact([&](int64_t offset) {
              uint32_t version = word(offset) >> 16, count = word(offset) & 0xFFFF;
              // A 4-byte header and 8-byte records; the 64-bit product avoids wrapping before the
              // comparison.
              if (version != 0 || count == 0 || 4 + 8 * int64_t{count} > cmap->length) return false;
              for (uint32_t i = 0; i < count; ++i) {
                uint32_t subtable = word(offset + 4 + 8 * int64_t{i} + 4);
                if (subtable >= cmap->length) return false;
                uint32_t format = word(offset + subtable) >> 16;
                // Leaves the even formats 0 to 14, and 13. Requiring this of each subtable makes a
                // chance match at a wrong shift unlikely.
                if (format > 14 || (format % 2 != 0 && format != 13)) return false;
              }
              return true;
            }));
  }
}

// Offsets are turned from table-relative into file positions here. A record or subtable header
// outside the file clears ok_, and Parse then rejects the font.
void TrueTypeParser::ReadCmaps(const TrueTypeTableRecord& cmap) {
  int count = ReadUInt16(cmap.offset + 2, &ok_);
  for (int i = 0; i < count && ok_; ++i) {
    int64_t entry = cmap.offset + 4 + 8 * int64_t{i};
    TrueTypeCmapRecord record;
    record.platform = ReadUInt16(entry, &ok_);
    record.encoding = ReadUInt16(entry + 2, &ok_);
    record.offset = cmap.offset + ReadUInt32(entry + 4, &ok_);
    record.format = ReadUInt16(record.offset, &ok_);
    record.length = ReadUInt16(record.offset + 2, &ok_);
    if (ok_) cmaps_.push_back(record);
  }
}

void TrueTypeParser::AddGlyphName(const char* name, int length, int glyph) {
  ByteString* key = new ByteString(name, length);
  // The last glyph of a name wins, so an earlier entry goes first.
  glyphNames_->Take(*key);
  // The value stored is a pointer into glyphIndex_, so that vector must have its final size before
  // the first name is added; growing it later would leave the pointers dangling.
  glyphNames_->Put(key, &glyphIndex_[glyph]);
}

void TrueTypeParser::ReadPostNames() {
  int post = FindTable(kTagPost);
  if (post < 0) return;
  int64_t table = tables_[post].offset;
  bool ok = true;
  uint32_t version = ReadUInt32(table, &ok);
  if (!ok) return;
  // At least 258 entries even in a smaller font, since version 1 adds all standard names whatever
  // the glyph count.
  glyphIndex_.resize(std::max(glyphCount_, kStandardMacNames));
  for (size_t i = 0; i < glyphIndex_.size(); ++i) glyphIndex_[i] = static_cast<int>(i);
  glyphNames_ = new StrHashTable(true);
  if (version == 0x00010000) {
    for (int i = 0; i < kStandardMacNames; ++i) {
      AddGlyphName(kMacGlyphNames[i], static_cast<int>(std::strlen(kMacGlyphNames[i])), i);
    }
  } else if (version == 0x00020000) {
    int postGlyphs = ReadUInt16(table + 32, &ok);
    // The table's own count may differ from the font's. Names are taken for glyphs both know, but
    // the strings still start behind all of the table's indexes.
    int count = std::min(postGlyphs, glyphCount_);
    std::vector<int> nameIndex(count);
    int maxIndex = -1;
    for (int i = 0; i < count && ok; ++i) {
      nameIndex[i] = ReadUInt16(table + 34 + 2 * int64_t{i}, &ok);
      maxIndex = std::max(maxIndex, nameIndex[i]);
    }
    // The string starts are found once; walking the strings for every
    // out-of-order index would be quadratic in the glyph count.
    std::vector<int64_t> stringStart;
    int64_t position = table + 34 + 2 * int64_t{postGlyphs};
    // Walks just far enough for the highest index used: a highest index of 260 needs three
    // strings, for 258, 259 and 260. With standard names alone the bound is not positive and
    // nothing is walked.
    while (ok && static_cast<int>(stringStart.size()) < maxIndex - kStandardMacNames + 1) {
      int length = ReadByte(position, &ok);
      // Each string is a length byte and its characters. Checking the range here is what allows
      // the loop below to read the string straight from the image.
      if (ok && !CheckRange(position + 1, length)) ok = false;
      stringStart.push_back(position);
      position += 1 + length;
    }
    for (int i = 0; i < count && ok; ++i) {
      if (nameIndex[i] < kStandardMacNames) {
        const char* name = kMacGlyphNames[nameIndex[i]];
        AddGlyphName(name, static_cast<int>(std::strlen(name)), i);
      } else {
        int64_t at = stringStart[nameIndex[i] - kStandardMacNames];
        AddGlyphName(reinterpret_cast<const char*>(Data() + at + 1), Data()[at], i);
      }
    }
  } else if (version == 0x00025000) {
    for (int i = 0; i < glyphCount_ && ok; ++i) {
      int delta = ReadByte(table + 34 + i, &ok);
      // The byte is a signed distance from the glyph's own number to its standard name: for glyph
      // 40, 0xFE means -2 and so name 38.
      int index = i + (delta >= 128 ? delta - 256 : delta);
      // An index outside the standard names leaves just this glyph unnamed; a failed read also
      // ends the loop and drops the names altogether.
      if (!ok || index < 0 || index >= kStandardMacNames) continue;
      const char* name = kMacGlyphNames[index];
      AddGlyphName(name, static_cast<int>(std::strlen(name)), i);
    }
  } else {
    // Other versions, among them 3, which carries no names, end with a null name table, and
    // MapNameToGlyph then answers 0.
    ok = false;
  }
  if (!ok) {
    delete glyphNames_;
    glyphNames_ = nullptr;
  }
}

// Out-of-range indexes give 0, which is also a valid platform number, so the result alone does not
// show that a cmap exists.
int TrueTypeParser::GetCmapPlatform(int index) const {
  return index >= 0 && index < GetCmapCount() ? cmaps_[index].platform : 0;
}

int TrueTypeParser::GetCmapEncoding(int index) const {
  return index >= 0 && index < GetCmapCount() ? cmaps_[index].encoding : 0;
}

// Gives glyph 0 for an unmapped code, a bad index, a format not handled here or a read outside the
// file. The index counts cmaps_ in directory order.
int TrueTypeParser::MapCodeToGlyph(int index, int code) const {
  if (index < 0 || index >= GetCmapCount() || code < 0) return 0;
  const TrueTypeCmapRecord& cmap = cmaps_[index];
  int64_t at = cmap.offset;
  bool ok = true;
  int glyph = 0;
  if (cmap.format == 0) {
    // Six header bytes precede the glyph bytes, so a subtable of the usual 262 bytes reaches code
    // 255.
    if (code > cmap.length - 7) return 0;
    glyph = ReadByte(at + 6 + code, &ok);
  } else if (cmap.format == 4) {
    int segCountX2 = ReadUInt16(at + 6, &ok);
    int segCount = segCountX2 / 2;
    if (!ok || segCount == 0) return 0;
    int64_t ends = at + 14;
    // Four parallel arrays of segCount words follow the 14-byte header, with one unused word
    // between the segment ends and the starts.
    int64_t starts = ends + segCountX2 + 2;
    int64_t deltas = starts + segCountX2;
    int64_t rangeOffsets = deltas + segCountX2;
    // Beyond the last segment's end nothing matches. This also gives the search its invariant: the
    // end at hi is never below the code.
    if (code > ReadUInt16(ends + 2 * (segCount - 1), &ok)) return 0;
    // Finds the first segment whose end is not below the code; lo stays on ends below it, with -1
    // standing before the first. For ends 0x7E, 0xFF, 0xFFFF and code 0xA0, mid 0 moves lo to 0,
    // mid 1 moves hi to 1, and segment 1 is the answer.
    int lo = -1, hi = segCount - 1;
    while (hi - lo > 1 && ok) {
      int mid = (lo + hi) / 2;
      if (ReadUInt16(ends + 2 * mid, &ok) < code) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    int start = ReadUInt16(starts + 2 * hi, &ok);
    // The code falls in the gap before the segment found.
    if (!ok || code < start) return 0;
    int delta = ReadUInt16(deltas + 2 * hi, &ok);
    int rangeOffset = ReadUInt16(rangeOffsets + 2 * hi, &ok);
    if (rangeOffset == 0) {
      // Deltas work modulo 65536, which lets them be negative: code 65 with delta 65508 gives
      // 65573, and so glyph 37.
      glyph = (code + delta) & 0xFFFF;
    } else {
      // The range offset is counted from the position of its own word, not from the start of the
      // subtable. A 0 found there means no glyph and must not have the delta added.
      glyph = ReadUInt16(rangeOffsets + 2 * hi + rangeOffset + 2 * int64_t{code - start}, &ok);
      if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
    }
  } else if (cmap.format == 2) {
    // High-byte mapping: a first byte whose key is 0 is a one-byte code of
    // sub-header 0; any other key names the sub-header of its second bytes.
    int high = code >> 8, low = code & 0xFF;
    if (high > 0xFF) return 0;
    int key = ReadUInt16(at + 6 + 2 * int64_t{high != 0 ? high : low}, &ok);
    if (!ok || (high == 0 && key != 0) || (high != 0 && key == 0)) return 0;
    int byte = high != 0 ? low : code;
    // The 256 two-byte keys take 512 bytes. A key is eight times its sub-header's number, and
    // sub-headers are 8 bytes long; the division rounds a key that is no multiple of 8 down.
    int64_t header = at + 6 + 512 + (key / 8) * int64_t{8};
    int first = ReadUInt16(header, &ok);
    int count = ReadUInt16(header + 2, &ok);
    int delta = ReadUInt16(header + 4, &ok);
    int rangeOffset = ReadUInt16(header + 6, &ok);
    if (!ok || byte < first || byte >= first + count) return 0;
    // As in format 4, the offset counts from its own field, the one at header + 6.
    glyph = ReadUInt16(header + 6 + rangeOffset + 2 * int64_t{byte - first}, &ok);
    if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
  } else if (cmap.format == 6) {
    int first = ReadUInt16(at + 6, &ok);
    int count = ReadUInt16(at + 8, &ok);
    // One dense run of codes: first 32 and count 95 cover codes 32 to 126.
    if (!ok || code < first || code >= first + count) return 0;
    glyph = ReadUInt16(at + 10 + 2 * int64_t{code - first}, &ok);
  }
  return ok ? glyph : 0;
}

// Glyph 0 stands for an unknown name, a null name and a font without usable names alike.
int TrueTypeParser::MapNameToGlyph(const char* name) const {
  if (!glyphNames_ || !name) return 0;
  const int* glyph = static_cast<const int*>(glyphNames_->SearchByText(name));
  return glyph ? *glyph : 0;
}

// The map is taken from a temporary parser over the table's bytes and outlives it. Null, with
// length 0, when the font is not CFF flavoured or the table does not parse.
uint16_t* TrueTypeParser::GetCffCidToGidMap(int* length) const {
  *length = 0;
  int cff = FindTable(kTagCff);
  if (!cffFlavoured_ || cff < 0) return nullptr;
  const TrueTypeTableRecord& table = tables_[cff];
  CffParser* parser =
      CffParser::MakeFromBuffer(Data() + table.offset, static_cast<int>(table.length));
  if (!parser) return nullptr;
  uint16_t* map = parser->GetCidToGidMap(length);
  delete parser;
  return map;
}

namespace {

// Bytes of the image for the rewriter: ranges outside the file read as zeros.
class ImageBytes {
 public:
  ImageBytes(const uint8_t* data, int64_t length) : data_(data), length_(length) {}
  void CopyTo(uint8_t* out, int64_t offset, int64_t count) const {
    if (count <= 0) return;
    // Zeros go in first, then whatever part the file has: 8 bytes asked for at offset 96 of a
    // 100-byte file give 4 real bytes and 4 zeros.
    std::memset(out, 0, count);
    if (offset >= length_ || offset < 0) return;
    std::memcpy(out, data_ + offset, std::min(count, length_ - offset));
  }
  // Reads inside the table only; 0 past its end.
  int TableUInt16(const TrueTypeTableRecord& table, int64_t at) const {
    if (at < 0 || at + 2 > table.length) return 0;
    return (data_[table.offset + at] << 8) | data_[table.offset + at + 1];
  }

 private:
  const uint8_t* data_;
  int64_t length_;
};

// The cast restores the sign: FF FF is -1, a contour count that marks a composite glyph.
int GlyphInt16(const uint8_t* at) { return static_cast<int16_t>((at[0] << 8) | at[1]); }
int GlyphUInt16(const uint8_t* at) { return (at[0] << 8) | at[1]; }

// Whether a simple glyph's contour ends, instructions, flags and coordinates
// lie inside its bytes, with the contour ends in increasing order.
bool SimpleGlyphFits(const uint8_t* glyph, int64_t length, int contours) {
  int64_t at = 10;
  // With no contours the rest of the bytes is not looked at, so nearly anything passes; MendGlyphs
  // therefore tests for this case itself.
  if (contours == 0) return true;
  // Room for the contour ends and for the instruction length behind them, both read below without
  // a further check.
  if (at + 2 * int64_t{contours} + 2 > length) return false;
  int last = -1;
  for (int i = 0; i < contours; ++i, at += 2) {
    // Read as signed, so an end above 32767 turns negative and fails the order test.
    int end = GlyphInt16(glyph + at);
    if (end <= last) return false;
    last = end;
  }
  int64_t points = last + 1;
  at += 2 + GlyphUInt16(glyph + at);
  int64_t coordinates = 0;
  for (int64_t point = 0; point < points;) {
    if (at >= length) return false;
    int flags = glyph[at++];
    int64_t repeat = 1;
    // A repeat byte follows the flags and says how many more points share them; a run going past
    // the last point is refused.
    if (flags & 0x08) {
      if (at >= length) return false;
      repeat += glyph[at++];
    }
    if (point + repeat > points) return false;
    // A short coordinate takes 1 byte, an unchanged one none, any other 2. Flags 0x12, for
    // instance, mean 1 byte for x and 2 for y, so 3 for each point in the run.
    int64_t x = (flags & 0x02) ? 1 : (flags & 0x10) ? 0 : 2;
    int64_t y = (flags & 0x04) ? 1 : (flags & 0x20) ? 0 : 2;
    coordinates += repeat * (x + y);
    point += repeat;
  }
  return at + coordinates <= length;
}

// Whether a composite glyph's component records lie inside its bytes and
// name glyphs of the font; the components are appended to parts.
bool CompositeGlyphFits(const uint8_t* glyph, int64_t length, int glyphCount,
                        std::vector<int>* parts) {
  int64_t at = 10;
  int flags = 0;
  do {
    // Covers the flags and component number of this record, and catches a previous record whose
    // arguments or scale ran over the end.
    if (at + 4 > length) return false;
    flags = GlyphUInt16(glyph + at);
    int component = GlyphUInt16(glyph + at + 2);
    if (component >= glyphCount) return false;
    parts->push_back(component);
    at += 4 + ((flags & 0x0001) ? 4 : 2);
    // Room for one scale, separate x and y scales, or a full two-by-two matrix, tested in that
    // order.
    at += (flags & 0x0008) ? 2 : (flags & 0x0040) ? 4 : (flags & 0x0080) ? 8 : 0;
  } while (flags & 0x0020);
  // These are the flags of the last component, since instructions come once, behind all records.
  if (flags & 0x0100) {
    if (at + 2 > length) return false;
    at += 2 + GlyphUInt16(glyph + at);
  }
  return at <= length;
}

bool GlyphFits(const uint8_t* glyph, int64_t length, int glyphCount, std::vector<int>* parts) {
  // The contour count and the four box values take 10 bytes.
  if (length < 10) return false;
  int contours = GlyphInt16(glyph);
  return contours >= 0 ? SimpleGlyphFits(glyph, length, contours)
                       : CompositeGlyphFits(glyph, length, glyphCount, parts);
}

bool GlyphBoxInOrder(const uint8_t* glyph) {
  return GlyphInt16(glyph + 2) <= GlyphInt16(glyph + 6) &&
         GlyphInt16(glyph + 4) <= GlyphInt16(glyph + 8);
}

// Glyphs on a cycle of composite references (a glyph made of itself, or of
// a glyph made of it); parts[i] lists the components of glyph i.
std::vector<bool> GlyphsOnCycles(const std::vector<std::vector<int>>& parts) {
  const int count = static_cast<int>(parts.size());
  // An open glyph is on the path now being walked; a done one has had its components followed to
  // the end.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(count, kNew);
  std::vector<bool> onCycle(count, false);
  // Walked with an explicit stack: chains of composites can be long.
  std::vector<std::pair<int, size_t>> stack;
  for (int root = 0; root < count; ++root) {
    if (state[root] != kNew || parts[root].empty()) continue;
    stack.push_back({root, 0});
    state[root] = kOpen;
    while (!stack.empty()) {
      auto& [glyph, next] = stack.back();
      if (next == parts[glyph].size()) {
        state[glyph] = kDone;
        stack.pop_back();
        continue;
      }
      // next is advanced before the push below, which may move the stack's storage and leave both
      // references dangling.
      int component = parts[glyph][next++];
      if (state[component] == kOpen) {
        // Meeting an open glyph closes a loop, and the path from the top of the stack down to that
        // glyph is the loop. If 5 uses 7, 7 uses 9 and 9 uses 7, then 9 and 7 are marked and 5 is
        // not.
        for (size_t k = stack.size(); k-- > 0;) {
          onCycle[stack[k].first] = true;
          if (stack[k].first == component) break;
        }
      } else if (state[component] == kNew) {
        state[component] = kOpen;
        stack.push_back({component, 0});
      }
    }
  }
  return onCycle;
}

// Checks every glyph as the font engine will read it. A glyph that does not
// fit its bytes is read from a few bytes away where it does (bytes lost in
// front of it), else emptied; glyphs made of themselves are emptied too, so
// no outline reaches the engine that it would misread or recurse into.
// Returns whether any glyph changed.
bool MendGlyphs(const ImageBytes& image, const TrueTypeTableRecord& glyf, int glyphCount,
                std::vector<int64_t>* source, std::vector<int64_t>* length) {
  std::vector<std::vector<int>> parts(glyphCount);
  std::vector<uint8_t> bytes;
  bool changed = false;
  for (int i = 0; i < glyphCount; ++i) {
    int64_t size = (*length)[i];
    if (size == 0) continue;
    bytes.resize(size);
    image.CopyTo(bytes.data(), glyf.offset + (*source)[i], size);
    const bool fits = GlyphFits(bytes.data(), size, glyphCount, &parts[i]);
    // A glyph that fits is still looked for nearby when it does not look
    // like one: its box upside down, or no contours in more bytes than
    // padding explains.
    if (fits && GlyphBoxInOrder(bytes.data()) && (GlyphInt16(bytes.data()) != 0 || size <= 12)) {
      continue;
    }
    std::vector<int> kept;
    // The trials below write into the same component list, so the one from the original position
    // is set aside.
    kept.swap(parts[i]);
    bool moved = false;
    for (int64_t delta : {-1, 1, -2, 2, -3, 3}) {
      int64_t at = (*source)[i] + delta;
      if (at < 0) continue;
      image.CopyTo(bytes.data(), glyf.offset + at, size);
      // Stricter than the first test: a glyph without contours fits almost any bytes, so such a
      // match would say nothing about the shift.
      if (GlyphFits(bytes.data(), size, glyphCount, &parts[i]) && GlyphBoxInOrder(bytes.data()) &&
          GlyphInt16(bytes.data()) != 0) {
        (*source)[i] = at;
        moved = true;
        break;
      }
      // Components collected by a failed trial would otherwise reach the cycle check.
      parts[i].clear();
    }
    if (moved) {
      changed = true;
    } else if (fits) {
      // It fits but looks odd, and no better place was found: it stays as it is, with its own
      // components back.
      parts[i].swap(kept);
    } else {
      (*length)[i] = 0;
      changed = true;
    }
  }
  // Needs the final position of each glyph, as a shifted one may name other components.
  std::vector<bool> onCycle = GlyphsOnCycles(parts);
  for (int i = 0; i < glyphCount; ++i) {
    if (onCycle[i]) {
      (*length)[i] = 0;
      changed = true;
    }
  }
  return changed;
}

void WritePieces(FontWriteFunction write, void* data, const uint8_t* bytes, int64_t length) {
  while (length > 0) {
    // The callback takes its length as an int, so a longer stretch is split up.
    int64_t piece = std::min(length, kMaxPiece);
    write(data, reinterpret_cast<const char*>(bytes), static_cast<int>(piece));
    bytes += piece;
    length -= piece;
  }
}

}  // namespace

// Nothing is written for a CFF-flavoured font. The checks come first and decide which tables are
// rebuilt; bytes reach the callback only once the whole layout is known.
void TrueTypeParser::WriteFont(FontWriteFunction write, void* data) const {
  if (cffFlavoured_) return;
  ImageBytes image(Data(), Length());
  const TrueTypeTableRecord& loca = tables_[FindTable(kTagLoca)];
  const TrueTypeTableRecord& hhea = tables_[FindTable(kTagHhea)];
  const TrueTypeTableRecord& hmtx = tables_[FindTable(kTagHmtx)];
  const int glyphs = glyphCount_;

  // Checks: what an embedded subset typically lacks or gets wrong.
  bool missingTable = FindTable(kTagCmap) < 0 || FindTable(kTagName) < 0 ||
                      FindTable(kTagPost) < 0 || FindTable(kTagOs2) < 0;
  bool longFormat = locationFormat_ != 0;
  int entrySize = longFormat ? 4 : 2;
  std::vector<int64_t> locations(glyphs + 1, 0);
  for (int i = 0; i <= glyphs; ++i) {
    bool ok = true;
    // A table that ends early leaves the remaining locations at 0.
    if (int64_t{i + 1} * entrySize > loca.length) break;
    int64_t value = ReadUIntN(loca.offset + int64_t{i} * entrySize, entrySize, &ok);
    locations[i] = longFormat ? value : 2 * value;
  }
  bool badLocations = false;
  for (int i = 0; i < glyphs; ++i) {
    int64_t length = locations[i + 1] - locations[i];
    if (length < 0) {
      badLocations = true;
    } else if (length >= 1 && length <= 11) {
      // Too short to be a glyph: it becomes empty.
      locations[i] = locations[i + 1];
      badLocations = true;
    }
  }
  bool zeroLength = false;
  for (const TrueTypeTableRecord& table : tables_) zeroLength |= table.length == 0;
  int cmapIndex = FindTable(kTagCmap);
  int64_t cmapLength = cmapIndex >= 0 ? tables_[cmapIndex].length : 0;
  bool shortCmap = false;
  for (const TrueTypeCmapRecord& cmap : cmaps_) {
    // A subtable may claim bytes past the cmap table's end. With a 300-byte table, a subtable at
    // 28 of length 280 ends at 308, so 308 bytes are copied from the image.
    int64_t end = cmap.offset - tables_[cmapIndex].offset + cmap.length;
    if (end > cmapLength) {
      cmapLength = end;
      shortCmap = true;
    }
  }
  int metricCount = image.TableUInt16(hhea, 34);
  // With fewer metrics than glyphs, hhea and hmtx are rewritten together to give each glyph a full
  // pair.
  bool shortMetrics = metricCount < glyphs;

  // Each glyph as long as the distance to the next location in stored order.
  std::vector<int64_t> glyphLength(glyphs + 1, 0), newLocation(glyphs + 1, 0);
  std::vector<int64_t> glyphSource(locations);
  {
    std::vector<GlyphLocation> order(glyphs + 1);
    // The closing location is sorted along with the glyphs. Locations 200, 0, 100 and closing 300
    // give each of the three glyphs 100 bytes, though glyph 0 is stored last.
    for (int i = 0; i <= glyphs; ++i) order[i] = {i, locations[i], 0};
    std::sort(order.begin(), order.end(), [](const GlyphLocation& a, const GlyphLocation& b) {
      // Of glyphs at the same offset the highest number gets the bytes and the others become
      // empty, which is how the location table itself marks empty glyphs.
      return a.offset != b.offset ? a.offset < b.offset : a.glyph < b.glyph;
    });
    for (int k = 0; k < glyphs; ++k)
      glyphLength[order[k].glyph] = order[k + 1].offset - order[k].offset;
  }
  const TrueTypeTableRecord& glyf = tables_[FindTable(kTagGlyf)];
  // The operator does not short-circuit, so glyphs are mended even when the locations are already
  // known to be bad.
  badLocations |= MendGlyphs(image, glyf, glyphs, &glyphSource, &glyphLength);

  if (!missingTable && !badLocations && !zeroLength && !shortCmap && !shortMetrics && !realigned_) {
    WritePieces(write, data, Data(), Length());
    return;
  }

  // Glyphs back in order.
  if (badLocations) {
    // Padding each glyph to 4 bytes keeps the locations even, so halving them for the short format
    // loses nothing.
    for (int i = 0; i < glyphs; ++i) newLocation[i + 1] = newLocation[i] + PadTo4(glyphLength[i]);
    // Halved 16-bit offsets end at 0x1FFFE; a longer table needs the long form.
    if (!longFormat && newLocation[glyphs] > 0x1FFFE) longFormat = true;
  }

  std::vector<OutputTable> out;
  auto taken = [&out](uint32_t tag) {
    return std::any_of(out.begin(), out.end(),
                       [tag](const OutputTable& t) { return t.tag == tag; });
  };
  for (const TrueTypeTableRecord& table : tables_) {
    // Empty tables are dropped, and a repeated tag keeps the first table, the
    // one the parser read.
    if (table.length == 0 || taken(table.tag)) continue;
    OutputTable o{table.tag, {}};
    if (table.tag == kTagLoca && badLocations) {
      o.bytes.resize((glyphs + 1) * int64_t{longFormat ? 4 : 2});
      for (int i = 0; i <= glyphs; ++i) {
        if (longFormat) {
          PutUInt32(&o.bytes[4 * int64_t{i}], static_cast<uint32_t>(newLocation[i]));
        } else {
          PutUInt16(&o.bytes[2 * int64_t{i}], static_cast<uint32_t>(newLocation[i] / 2));
        }
      }
    } else if (table.tag == kTagGlyf && badLocations) {
      o.bytes.resize(newLocation[glyphs]);
      for (int i = 0; i < glyphs; ++i) {
        // Reads from the mended source position, which can differ by up to 3 bytes from the stored
        // location.
        image.CopyTo(o.bytes.data() + newLocation[i], table.offset + glyphSource[i],
                     glyphLength[i]);
      }
    } else if (table.tag == kTagHhea && shortMetrics) {
      o.bytes.resize(kMinHheaLength);
      image.CopyTo(o.bytes.data(), table.offset, kMinHheaLength);
      // Must agree with the hmtx written below, which holds one advance and side bearing for each
      // glyph.
      PutUInt16(&o.bytes[34], static_cast<uint32_t>(glyphs));
    } else if (table.tag == kTagHmtx && shortMetrics) {
      o.bytes.resize(4 * int64_t{glyphs});
      // With no metrics at all there is no last advance to repeat.
      int lastAdvance = metricCount > 0 ? image.TableUInt16(hmtx, 4 * int64_t{metricCount - 1}) : 0;
      for (int i = 0; i < glyphs; ++i) {
        bool paired = i < metricCount;
        int advance = paired ? image.TableUInt16(hmtx, 4 * int64_t{i}) : lastAdvance;
        // Behind the pairs the table holds side bearings alone, 2 bytes each. With 3 pairs, that
        // of glyph 5 is at 12 + 4 = 16.
        int sideBearing =
            paired
                ? image.TableUInt16(hmtx, 4 * int64_t{i} + 2)
                : image.TableUInt16(hmtx, 4 * int64_t{metricCount} + 2 * int64_t{i - metricCount});
        PutUInt16(&o.bytes[4 * int64_t{i}], advance);
        PutUInt16(&o.bytes[4 * int64_t{i} + 2], sideBearing);
      }
    } else {
      int64_t length = table.tag == kTagCmap ? cmapLength : table.length;
      o.bytes.resize(length);
      image.CopyTo(o.bytes.data(), table.offset, length);
      if (table.tag == kTagHead) {
        // The font checksum field counts as zero in the sums taken below and is filled in during
        // writing.
        PutUInt32(&o.bytes[8], 0);
        // Keeps the format field in step with a location table that had to change to 32-bit
        // entries.
        if (longFormat && locationFormat_ == 0) PutUInt16(&o.bytes[50], 1);
      }
    }
    out.push_back(std::move(o));
  }
  // Runs after the copy loop, so it fills in just the tables that were absent or empty. A non-zero
  // version overwrites the first four bytes.
  auto addDefault = [&](uint32_t tag, const uint8_t* bytes, int length, uint32_t version) {
    if (taken(tag)) return;
    OutputTable o{tag, std::vector<uint8_t>(length, 0)};
    if (bytes) std::memcpy(o.bytes.data(), bytes, length);
    if (version) PutUInt32(o.bytes.data(), version);
    out.push_back(std::move(o));
  };
  addDefault(kTagCmap, kDefaultCmap, sizeof(kDefaultCmap), 0);
  addDefault(kTagName, kDefaultName, sizeof(kDefaultName), 0);
  addDefault(kTagPost, nullptr, 32, 0x00010000);
  // The first word sets version 1, and 86 is the length RealignTables demands of that version.
  addDefault(kTagOs2, nullptr, 86, 0x00010001);

  // The directory is searched by tag and must be in ascending order; the tables are laid out in
  // the same order.
  std::stable_sort(out.begin(), out.end(),
                   [](const OutputTable& a, const OutputTable& b) { return a.tag < b.tag; });
  const int count = static_cast<int>(out.size());
  std::vector<uint8_t> header(12 + 16 * static_cast<size_t>(count), 0);
  int64_t offset = static_cast<int64_t>(header.size());
  uint32_t sum = 0;
  for (OutputTable& table : out) {
    // The directory holds 32-bit offsets; a font that cannot be described is
    // not written at all.
    if (offset + PadTo4(static_cast<int64_t>(table.bytes.size())) > 0xFFFFFFFFLL) return;
    table.checksum = ComputeChecksum(table.bytes.data(), static_cast<int64_t>(table.bytes.size()));
    table.offset = static_cast<uint32_t>(offset);
    offset += PadTo4(static_cast<int64_t>(table.bytes.size()));
    sum += table.checksum;
  }
  // Ends as the exponent of the largest power of two not above the table count. Ten tables give 3,
  // so the search fields hold 128, 3 and 160 - 128 = 32.
  int selector = 0;
  while ((2 << selector) <= count) ++selector;
  PutUInt32(&header[0], 0x00010000);
  PutUInt16(&header[4], count);
  PutUInt16(&header[6], 16 << selector);
  PutUInt16(&header[8], selector);
  PutUInt16(&header[10], 16 * count - (16 << selector));
  for (int i = 0; i < count; ++i) {
    uint8_t* entry = &header[12 + 16 * static_cast<size_t>(i)];
    PutUInt32(entry, out[i].tag);
    PutUInt32(entry + 4, out[i].checksum);
    PutUInt32(entry + 8, out[i].offset);
    PutUInt32(entry + 12, static_cast<uint32_t>(out[i].bytes.size()));
  }
  // Needs the finished directory, table checksums included, since the sum covers the whole file.
  sum += ComputeChecksum(header.data(), static_cast<int64_t>(header.size()));
  WritePieces(write, data, header.data(), static_cast<int64_t>(header.size()));
  static const uint8_t kZeros[4] = {0, 0, 0, 0};
  for (OutputTable& table : out) {
    // Chosen so that the whole file sums to 0xB1B0AFBA. The directory keeps the head checksum
    // computed with this field at zero. Parse guarantees that the table is long enough for the
    // field.
    if (table.tag == kTagHead) PutUInt32(&table.bytes[8], 0xB1B0AFBA - sum);
    WritePieces(write, data, table.bytes.data(), static_cast<int64_t>(table.bytes.size()));
    int64_t padding =
        PadTo4(static_cast<int64_t>(table.bytes.size())) - static_cast<int64_t>(table.bytes.size());
    // The directory states unpadded lengths, but the offsets were advanced by padded ones, so
    // these zeros keep each following table at its stated offset.
    if (padding > 0) WritePieces(write, data, kZeros, padding);
  }
}

}  // namespace morvenda::content
