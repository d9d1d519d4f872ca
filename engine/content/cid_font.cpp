/*
 * Builds the font object of a Type 0 font from its dictionaries and then decodes string bytes
 * through it. The constructor does the reading in order: descendant, character collection, Unicode
 * maps, CMap, then glyph map and metrics. It returns early with ok unset when a required part is
 * missing. Decoding turns bytes into a CID through the CMap, and that CID is the key for the
 * Unicode map and for the width or vertical ranges. Those ranges are sorted once while reading,
 * because the lookup is a binary search.
 */
#include "engine/content/cid_font.h"

#include <algorithm>

#include "engine/content/cmap.h"
#include "engine/content/to_unicode_map.h"
#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"

namespace morvenda::content {

using document::ActiveEngineSettings;
using document::ByteString;
using document::PdfArray;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;
using document::XrefTable;

namespace {

// CIDs compare as unsigned numbers everywhere: in the sort and in the
// search, so that a negative number in W (a huge CID) cannot leave the
// ranges in an order the search does not expect.
template <typename Range>
void SortByFirstCid(std::vector<Range>* ranges) {
  // Stability decides duplicates: of two ranges with the same first CID, the one later in the PDF
  // array stays later, and FindRange picks it.
  std::stable_sort(ranges->begin(), ranges->end(),
                   [](const Range& a, const Range& b) { return a.firstCid < b.firstCid; });
}

// The last range whose first CID is not above cid, when it covers cid.
template <typename Range>
const Range* FindRange(const std::vector<Range>& ranges, uint32_t cid) {
  // Rules out CIDs below the first range, so the loop starts with ranges[lo].firstCid <= cid
  // already true.
  if (ranges.empty() || cid < ranges[0].firstCid) return nullptr;
  size_t lo = 0, hi = ranges.size();
  // Keeps ranges[lo].firstCid <= cid, with every range from hi on starting above cid. With first
  // CIDs 3, 5, 9 and cid 7, mid 1 moves lo to 1, mid 2 moves hi to 2, and range 1 remains.
  while (hi - lo > 1) {
    const size_t mid = (lo + hi) / 2;
    if (cid < ranges[mid].firstCid) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  // The search looked at first CIDs only, so a CID in a gap between ranges is turned away here and
  // the caller keeps its default.
  return ranges[lo].lastCid >= cid ? &ranges[lo] : nullptr;
}

// The cast wraps negative numbers: -1 becomes 4294967295 and sorts last.
uint32_t AsCid(const PdfValue& value) { return static_cast<uint32_t>(value.GetInt()); }

// An embedded CMap's text is read up to this size; a small compressed stream
// can otherwise expand without bound.
constexpr int64_t kMaxEmbeddedCMapBytes = 16 << 20;

// State handed through the CMap parser's void pointer: the source stream, which is not owned, and
// the number of bytes requested so far.
struct CMapStreamReader {
  document::ByteStream* stream;
  int64_t read = 0;
};

// Byte callback for CMap::ParseText. Reaching the size limit looks to the parser just like the end
// of the stream, since both give a negative value.
int NextCMapByte(void* data) {
  auto* reader = static_cast<CMapStreamReader*>(data);
  if (reader->read >= kMaxEmbeddedCMapBytes) return -1;
  ++reader->read;
  return reader->stream->ReadByte();
}

// The CMap of an Encoding given as a stream, named by its CMapName.
CMap* ReadEmbeddedCMap(document::ByteStream* stream, const ByteString& collection) {
  PdfValue name;
  PdfDict* dict = stream->FetchDict();
  // The name is optional; without a usable one the CMap is called "Embedded", which also appears
  // in the message below.
  const ByteString cmapName(dict && dict->ValueFor("CMapName", &name)->IsName() ? name.GetName()
                                                                                : "Embedded");
  CMapStreamReader reader{stream};
  stream->Rewind();
  CMap* cmap = CMap::ParseText(nullptr, collection, cmapName, NextCMapByte, &reader);
  stream->StopReading();
  if (reader.read >= kMaxEmbeddedCMapBytes) {
    ReportError(-1, "Embedded CMap '%s' is longer than %lld bytes; the rest is ignored",
                cmapName.Data(), static_cast<long long>(kMaxEmbeddedCMapBytes));
  }
  return cmap;
}

}  // namespace

CidFont::CidFont(XrefTable* xref, const char* fontTag, int objectNumber, int objectGeneration,
                 ByteString* fontName, PdfDict* fontDict)
    : PdfFont(fontTag, objectNumber, objectGeneration, fontName) {
  // Fallback metrics, set ahead of ReadDescendant so that whatever ReadFontDescriptor stores in
  // these fields is not overwritten.
  ascent = 0.95;
  descent = -0.35;
  for (double& value : fontBox) value = 0;

  PdfValue descendant;
  if (!ReadDescendant(xref, fontDict, &descendant)) return;
  PdfDict* descendantDict = descendant.GetDict();

  PdfValue value, registry, ordering;
  if (!descendantDict->ValueFor("CIDSystemInfo", &value)->IsDict() ||
      !value.GetDict()->ValueFor("Registry", &registry)->IsString() ||
      !value.GetDict()->ValueFor("Ordering", &ordering)->IsString()) {
    ReportError(-1, "Missing or invalid CIDSystemInfo dictionary in Type 0 font '%s'", tag->Data());
    return;
  }
  // Registry and ordering joined by a hyphen, for example "Adobe" and "Japan1" to "Adobe-Japan1".
  // This is the key for both the Unicode map and the CMap lookups.
  ByteString collection(*registry.GetString());
  collection.AppendChar('-');
  collection.AppendString(*ordering.GetString());

  ReadUnicodeMaps(fontDict, collection);

  fontDict->ValueFor("Encoding", &value);
  if (value.IsStream()) {
    cmap_ = ReadEmbeddedCMap(value.GetStream(), collection);
  } else if (!value.IsName()) {
    ReportError(-1, "Missing or invalid Encoding entry in Type 0 font '%s'", tag->Data());
    return;
  } else {
    const ByteString cmapName(value.GetName());
    // Predefined CMaps come from the settings when there are any, otherwise they are parsed
    // directly. Either way this object holds a reference that the destructor releases.
    if (ActiveEngineSettings) {
      cmap_ = ActiveEngineSettings->FindCMap(collection, cmapName);
    } else {
      cmap_ = CMap::Parse(nullptr, collection, cmapName);
    }
    if (!cmap_) {
      ReportError(-1, "Unknown CMap '%s' for character collection '%s'", cmapName.Data(),
                  collection.Data());
      return;
    }
  }

  ReadCidToGidMap(descendantDict);
  ReadWidths(descendantDict);
  ReadVerticalMetrics(descendantDict);
  // Reached only with a descendant, a collection and an accepted Encoding. Problems in the glyph
  // map or the metrics are reported but do not reject the font.
  ok = true;
}

// Also runs for a font whose constructor returned early, hence the null checks.
CidFont::~CidFont() {
  if (cmap_) cmap_->Release();
  if (unicodeMap_) unicodeMap_->Release();
}

bool CidFont::ReadDescendant(XrefTable* xref, PdfDict* fontDict, PdfValue* descendant) {
  PdfValue array;
  if (!fontDict->ValueFor("DescendantFonts", &array)->IsArray() ||
      !array.GetArray()->ValueAt(0, descendant)->IsDict()) {
    ReportError(-1, "Missing DescendantFonts entry in Type 0 font '%s'", tag->Data());
    return false;
  }
  PdfValue subtype;
  descendant->GetDict()->ValueFor("Subtype", &subtype);
  if (subtype.IsName("CIDFontType0")) {
    kind = FontKind::CidType0;
  } else if (subtype.IsName("CIDFontType2")) {
    // The declared type is remembered separately because kind may later describe the font program
    // instead; ReadCidToGidMap tests both.
    kind = FontKind::CidType2;
    declaredType2_ = true;
  } else {
    ReportError(-1, "Unknown Type 0 descendant font type '%s'",
                subtype.IsName() ? subtype.GetName() : "???");
    return false;
  }
  ReadFontDescriptor(xref, descendant->GetDict());
  FindExternalFontFile();
  return true;
}

// Picks the CID-to-Unicode map: the font's own ToUnicode first, then the collection's map. A map
// registered for the font name is then applied on top. Finding none is not fatal; DecodeNextChar
// then yields no Unicode values.
void CidFont::ReadUnicodeMaps(PdfDict* fontDict, const ByteString& collection) {
  unicodeMap_ = ReadToUnicode(fontDict, 16, nullptr);
  if (!unicodeMap_ && collection.CompareToText("Adobe-Identity") != 0 &&
      collection.CompareToText("Adobe-UCS") != 0) {
    if (ActiveEngineSettings)
      unicodeMap_ = ActiveEngineSettings->FindCollectionUnicodeMap(collection);
    if (!unicodeMap_) {
      ReportError(-1, "Unknown character collection '%s'", collection.Data());
    }
  }

  if (!name || !ActiveEngineSettings) return;
  // Comes with a reference that must be either kept as unicodeMap_ or released at the end.
  ToUnicodeMap* fontNameMap = ActiveEngineSettings->FindFontUnicodeMap(*name);
  if (!fontNameMap) return;
  if (!unicodeMap_) {
    unicodeMap_ = fontNameMap;
    return;
  }
  // Once set, unicodeMap_ is known to be private to this font, so sharing is tested only before
  // the first change.
  bool copied = false;
  const uint32_t length = unicodeMap_->DirectLength();
  for (uint32_t cid = 0; cid < length; ++cid) {
    uint32_t old[UnicodeSequenceEntry::kMaxValues];
    if (unicodeMap_->MapCode(cid, old, UnicodeSequenceEntry::kMaxValues) == 0) continue;
    uint32_t mapped[UnicodeSequenceEntry::kMaxValues];
    // The font name's map is keyed by Unicode, not by CID: if CID 34 gives U+0041, the entry for
    // U+0041 replaces the value of CID 34. Only the first value of a sequence is looked up.
    const int count = fontNameMap->MapCode(old[0], mapped, UnicodeSequenceEntry::kMaxValues);
    if (count == 0) continue;
    if (!copied && unicodeMap_->ReferenceCount() > 1) {
      // The collection map is shared through the settings' cache; the other
      // fonts of the collection must not see this font's values.
      ToUnicodeMap* copy = unicodeMap_->CopyForChange();
      unicodeMap_->Release();
      unicodeMap_ = copy;
    }
    copied = true;
    unicodeMap_->SetMapping(cid, mapped, count);
  }
  fontNameMap->Release();
}

void CidFont::ReadCidToGidMap(PdfDict* descendant) {
  // The map belongs to TrueType outlines, also when they come in an
  // OpenType wrapper, and to every program of a Type 2 descendant.
  if (!declaredType2_ && kind != FontKind::CidType2 && kind != FontKind::CidOpenTypeTrueType) {
    return;
  }
  PdfValue value;
  descendant->ValueFor("CIDToGIDMap", &value);
  if (value.IsStream()) {
    document::ByteStream* stream = value.GetStream();
    // Set before reading, so an empty stream can still be told from an absent map, although
    // CidToGidMap() is null for both.
    hasCidToGid_ = true;
    cidToGid_.reserve(64);
    stream->Rewind();
    int high;
    // Two bytes per CID, high byte first: the entry of CID n is at bytes 2n and 2n + 1, and 01 02
    // gives glyph 258.
    while ((high = stream->ReadByte()) >= 0) {
      const int low = stream->ReadByte();
      if (low < 0) break;  // a trailing odd byte is dropped
      if (static_cast<int>(cidToGid_.size()) >= kMaxCidToGidEntries) {
        ReportError(-1, "CIDToGIDMap of '%s' is longer than %d entries; the rest is ignored",
                    tag->Data(), kMaxCidToGidEntries);
        break;
      }
      cidToGid_.push_back(static_cast<uint16_t>((high << 8) | low));
    }
    stream->StopReading();
  } else if (value.IsName()) {
    // Identity needs no table: the vector stays empty, which means that CIDs are glyph indices.
    if (!value.IsName("Identity")) {
      ReportError(-1, "Invalid CIDToGIDMap entry in CID font '%s'", tag->Data());
    }
  } else if (!value.IsNull()) {
    ReportError(-1, "Invalid CIDToGIDMap entry in CID font '%s'", tag->Data());
  }
}

// W mixes two forms. "1 3 500" gives CIDs 1 to 3 the width 0.5; "10 [400 600]" gives CID 10 the
// width 0.4 and CID 11 the width 0.6. Values are in thousandths and are scaled on reading.
void CidFont::ReadWidths(PdfDict* descendant) {
  PdfValue value;
  if (descendant->ValueFor("DW", &value)->IsInt()) defaultWidth_ = 0.001 * value.GetInt();

  if (!descendant->ValueFor("W", &value)->IsArray()) return;
  const PdfArray* array = value.GetArray();
  const int length = array->Length();
  int i = 0;
  while (i + 1 < length) {
    PdfValue first, second, third;
    array->ValueAt(i, &first);
    array->ValueAt(i + 1, &second);
    if (first.IsInt() && second.IsInt()) {
      if (i + 2 < length && array->ValueAt(i + 2, &third)->IsNumber()) {
        widths_.push_back({AsCid(first), AsCid(second), 0.001 * third.GetNumber()});
      } else {
        ReportError(-1, "Bad widths array in CID font '%s'", tag->Data());
      }
      // A full group is skipped even when its width is bad; a group cut short by the end of the
      // array advances by one, which still ends the loop.
      i += i + 2 < length ? 3 : 1;
    } else if (first.IsInt() && second.IsArray()) {
      const PdfArray* inner = second.GetArray();
      uint32_t cid = AsCid(first);
      for (int j = 0; j < inner->Length(); ++j) {
        PdfValue width;
        if (inner->ValueAt(j, &width)->IsNumber()) {
          widths_.push_back({cid, cid, 0.001 * width.GetNumber()});
          ++cid;
        } else {
          ReportError(-1, "Bad widths array in CID font '%s'", tag->Data());
        }
      }
      i += 2;
    } else {
      ReportError(-1, "Bad widths array in CID font '%s'", tag->Data());
      ++i;
    }
  }
  SortByFirstCid(&widths_);
}

// The two arrays order their numbers differently: DW2 has the origin height first and then the
// advance, while a W2 group has the advance, then the origin's x and y. So "1 3 -1000 500 880"
// gives CIDs 1 to 3 the advance -1.0 and the origin (0.5, 0.88).
void CidFont::ReadVerticalMetrics(PdfDict* descendant) {
  PdfValue value;
  if (descendant->ValueFor("DW2", &value)->IsArray() && value.ArrayLength() == 2) {
    PdfValue element;
    if (value.GetArray()->ValueAt(0, &element)->IsNumber()) {
      defaultVerticalOriginY_ = 0.001 * element.GetNumber();
    }
    if (value.GetArray()->ValueAt(1, &element)->IsNumber()) {
      defaultVerticalAdvance_ = 0.001 * element.GetNumber();
    }
  }

  if (!descendant->ValueFor("W2", &value)->IsArray()) return;
  const PdfArray* array = value.GetArray();
  const int length = array->Length();
  int i = 0;
  while (i + 1 < length) {
    PdfValue first, second;
    array->ValueAt(i, &first);
    array->ValueAt(i + 1, &second);
    if (first.IsInt() && second.IsInt()) {
      double numbers[3];
      // All five numbers of a group must lie inside the array before any metric is read.
      bool good = i + 4 < length;
      for (int k = 0; good && k < 3; ++k) {
        PdfValue element;
        good = array->ValueAt(i + 2 + k, &element)->IsNumber();
        if (good) numbers[k] = 0.001 * element.GetNumber();
      }
      if (good) {
        verticals_.push_back({AsCid(first), AsCid(second), numbers[0], numbers[1], numbers[2]});
      } else {
        ReportError(-1, "Bad vertical metrics array in CID font '%s'", tag->Data());
      }
      i += i + 4 < length ? 5 : 1;
    } else if (first.IsInt() && second.IsArray()) {
      const PdfArray* inner = second.GetArray();
      uint32_t cid = AsCid(first);
      // Metrics come in threes, one CID each; leftover numbers at the end are ignored.
      for (int j = 0; j + 2 < inner->Length(); j += 3) {
        double numbers[3];
        bool good = true;
        for (int k = 0; good && k < 3; ++k) {
          PdfValue element;
          good = inner->ValueAt(j + k, &element)->IsNumber();
          if (good) numbers[k] = 0.001 * element.GetNumber();
        }
        if (good) {
          verticals_.push_back({cid, cid, numbers[0], numbers[1], numbers[2]});
          ++cid;
        } else {
          ReportError(-1, "Bad vertical metrics array in CID font '%s'", tag->Data());
        }
      }
      i += 2;
    } else {
      ReportError(-1, "Bad vertical metrics array in CID font '%s'", tag->Data());
      ++i;
    }
  }
  SortByFirstCid(&verticals_);
}

// Without a CMap the font counts as horizontal.
int CidFont::GetWritingMode() const { return cmap_ ? cmap_->WritingMode() : 0; }

// The caller must release the result when it is not null.
ToUnicodeMap* CidFont::GetToUnicodeMap() const {
  if (unicodeMap_) unicodeMap_->AddRef();
  return unicodeMap_;
}

const ByteString* CidFont::GetCollection() const { return cmap_ ? cmap_->Collection() : nullptr; }

// Returns the number of bytes the CMap consumed. *code receives the CID rather than the character
// code read from the string.
int CidFont::DecodeNextChar(const uint8_t* bytes, int bytesLeft, uint32_t* code, uint32_t* unicode,
                            int capacity, int* unicodeCount, double* dx, double* dy, double* vx,
                            double* vy) {
  int used = 0;
  const uint32_t cid = cmap_ ? cmap_->MapCode(bytes, bytesLeft, &used) : 0;
  *code = cid;
  *unicodeCount = unicodeMap_ ? unicodeMap_->MapCode(cid, unicode, capacity) : 0;
  // One set of metrics is filled per writing mode, defaults first, then overridden by the range
  // covering the CID. Horizontal text moves by dx with a zero origin; vertical text moves by dy.
  if (GetWritingMode() == 0) {
    *dx = defaultWidth_;
    *dy = 0;
    *vx = 0;
    *vy = 0;
    if (const CidWidthRange* range = FindRange(widths_, cid)) *dx = range->width;
  } else {
    *dx = 0;
    *dy = defaultVerticalAdvance_;
    *vx = defaultWidth_ / 2;
    *vy = defaultVerticalOriginY_;
    if (const CidVerticalRange* range = FindRange(verticals_, cid)) {
      *dy = range->advance;
      *vx = range->originX;
      *vy = range->originY;
    }
  }
  return used;
}

}  // namespace morvenda::content
