/*
 * Turns font dictionaries into font objects and finds them again by resource name.
 * FontResourceDict walks a Font dictionary, asks the document's DocumentFontCache for each
 * indirect font and otherwise calls PdfFont::Create, which picks the subclass from Subtype. The
 * protected readers serve those subclasses: ReadFontDescriptor settles kind and embeddedFontFile,
 * and FindExternalFontFile and ReadEmbeddedFontFile work from these, so they have to run after it.
 * Cached fonts are shared between resource dictionaries, with object number and generation
 * together as their identity.
 */
#include "engine/content/pdf_font.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/content/cid_font.h"
#include "engine/content/font_file_parser.h"
#include "engine/content/simple_font.h"
#include "engine/content/to_unicode_map.h"
#include "engine/document/byte_stream.h"
#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/xref_table.h"

namespace morvenda::content {

using document::ByteStream;
using document::ByteString;
using document::PdfDict;
using document::PdfValue;
using document::ReportError;
using document::XrefTable;

namespace {

// Extensions tried after the font name in the configured font directories.
// A TrueType font is looked for as ".ttf" only: an ".otf" file is most often a
// compact program, which the TrueType loader cannot draw, and a collection
// would need a face of its own; without a file the font gets a substitute.
const char* const kType1Extensions[] = {".pfb", ".pfa", ".t1", "", nullptr};
const char* const kTrueTypeExtensions[] = {".ttf", nullptr};

// Direct fonts in direct Font dictionaries have no object number of their own.
// Each such dictionary takes a fresh run of numbers, so that two of them never
// give two different fonts one identity (the raster device caches font
// programs by identity).
std::atomic<int> nextDirectFontNumber{0};

const char* KindName(FontKind kind) {
  switch (kind) {
    case FontKind::Type1:
      return "Type1";
    case FontKind::Type1C:
      return "Type1C";
    case FontKind::OpenTypeCff:
      return "OpenType (CFF)";
    case FontKind::Type3:
      return "Type3";
    case FontKind::TrueType:
      return "TrueType";
    case FontKind::OpenTypeTrueType:
      return "OpenType (TrueType)";
    case FontKind::CidType0:
      return "CIDFontType0";
    case FontKind::CidType0C:
      return "CIDFontType0C";
    case FontKind::CidOpenTypeCff:
      return "CID OpenType (CFF)";
    case FontKind::CidType2:
      return "CIDFontType2";
    case FontKind::CidOpenTypeTrueType:
      return "CID OpenType (TrueType)";
    default:
      return "unknown";
  }
}

// Only reports. Callers run it before they reassign kind, so that the message names the kind the
// font had until then.
void ReportMismatch(const char* fileKey, FontKind kind) {
  ReportError(-1, "Mismatch between font type (%s) and embedded font file (%s)", KindName(kind),
              fileKey);
}

// Reads a stream from its start to its end, at most limit bytes. False (and
// a report) when the stream is longer.
bool ReadStreamBytes(ByteStream* stream, int limit, uint8_t** buffer, int* length,
                     const char* what) {
  // On success the caller owns *buffer and frees it with MemFree; on failure *buffer and *length
  // are left untouched.
  int capacity = 0;
  int count = 0;
  uint8_t* bytes = nullptr;
  stream->Rewind();
  bool tooLong = false;
  for (;;) {
    // A full buffer does not prove the stream too long: one that holds exactly limit bytes is
    // accepted. One more byte is read to tell the two apart.
    if (count == limit) {
      tooLong = stream->ReadByte() >= 0;
      break;
    }
    if (count == capacity) {
      // Doubles from 4096 but lands on limit instead of passing it, so the int cannot overflow.
      // With the 16 MiB limit the sizes run 4096, 8192 and so on up to 16777216.
      int grown = capacity == 0 ? 4096 : (capacity > limit / 2 ? limit : capacity * 2);
      bytes = static_cast<uint8_t*>(document::MemRealloc(bytes, grown));
      capacity = grown;
    }
    // Above zero here, since count is below both limit and capacity. A result of 0 from ReadBlock
    // can therefore be taken as the end of the stream.
    const int room = std::min(capacity, limit) - count;
    const size_t got = stream->ReadBlock(bytes + count, static_cast<size_t>(room));
    if (got == 0) break;
    count += static_cast<int>(got);
  }
  // An empty stream is a success with a null buffer and length 0, so callers have to look at the
  // length as well as the result.
  if (count == 0) {
    document::MemFree(bytes);
    bytes = nullptr;
  }
  stream->StopReading();
  if (tooLong) {
    ReportError(-1, "%s is larger than %d bytes; ignored", what, limit);
    document::MemFree(bytes);
    return false;
  }
  *buffer = bytes;
  *length = count;
  return true;
}

// Separates the kinds of CID fonts from those of simple fonts, two families that KindForProgram
// keeps apart.
bool IsCidKind(FontKind kind) {
  return kind == FontKind::CidType0 || kind == FontKind::CidType0C ||
         kind == FontKind::CidOpenTypeCff || kind == FontKind::CidType2 ||
         kind == FontKind::CidOpenTypeTrueType;
}

// What the embedded program's first bytes say it is. A collection names the
// offset of its first font, which is read up to a small bound.
FontProgramFormat PeekProgramFormat(XrefTable* xref, document::ObjectRef ref) {
  PdfValue refValue, stream;
  refValue.SetRef(ref.number, ref.generation);
  // Without an xref, or when the reference leads to no stream, the answer is Unknown, and
  // KindForProgram then leaves the kind as the keys gave it.
  if (!xref || !refValue.Resolve(xref, &stream)->IsStream()) return FontProgramFormat::Unknown;
  // Sixteen bytes reach just to the end of a collection's first font offset, which is stored
  // big-endian in bytes 12 to 15.
  constexpr size_t kHeader = 16;
  constexpr size_t kMaxPeek = 4096;
  uint8_t bytes[kMaxPeek];
  ByteStream* s = stream.GetStream();
  s->Rewind();
  size_t count = s->ReadBlock(bytes, kHeader);
  if (count == kHeader && std::memcmp(bytes, "ttcf", 4) == 0) {
    const uint32_t first =
        (static_cast<uint32_t>(bytes[12]) << 24) | (bytes[13] << 16) | (bytes[14] << 8) | bytes[15];
    // Up to the first font's version, the four bytes at its offset.
    if (first <= kMaxPeek - 4 && first + 4 > kHeader) {
      // Continues where the header read stopped, so that bytes stays one unbroken prefix of the
      // file. With a first font at offset 32 this reads 20 more bytes, 36 in all; the largest
      // offset allowed, 4092, fills the buffer exactly.
      count += s->ReadBlock(bytes + kHeader, first + 4 - kHeader);
    }
  }
  s->StopReading();
  return IdentifyFontProgram(bytes, static_cast<int64_t>(count));
}

// The kind that loads a program of the given format for a font whose keys
// gave kind; the keys decide only when the bytes say nothing.
FontKind KindForProgram(FontProgramFormat format, FontKind kind) {
  // The format chooses the loader but never moves a font between the simple and CID families. A
  // TrueType program makes a Type1 font TrueType, but a CidType0 font CidType2.
  const bool cid = IsCidKind(kind);
  switch (format) {
    case FontProgramFormat::TrueType:
      // A kind already known to be an OpenType wrapper is kept, not reduced to the plain TrueType
      // kind.
      if (cid) return kind == FontKind::CidOpenTypeTrueType ? kind : FontKind::CidType2;
      return kind == FontKind::OpenTypeTrueType ? kind : FontKind::TrueType;
    case FontProgramFormat::OpenTypeCff:
      return cid ? FontKind::CidOpenTypeCff : FontKind::OpenTypeCff;
    case FontProgramFormat::Cff:
      return cid ? FontKind::CidType0C : FontKind::Type1C;
    case FontProgramFormat::Type1:
      // There is no CID kind for a bare Type 1 program, so a CID font keeps the kind it had.
      return cid ? kind : FontKind::Type1;
    default:
      return kind;
  }
}

}  // namespace

// name and givenName start as the same object. A subclass that normalises the name may point name
// at another string, and givenName then still holds the original.
PdfFont::PdfFont(const char* fontTag, int objectNumber, int objectGeneration, ByteString* fontName)
    : tag(new ByteString(fontTag)),
      objectNumber(objectNumber),
      generation(objectGeneration),
      name(fontName),
      givenName(fontName) {}

PdfFont::~PdfFont() {
  delete tag;
  // Both pointers may refer to one string, which must be deleted only once.
  if (givenName != name) delete givenName;
  delete name;
  delete embeddedFontName;
  delete externalFontPath;
}

// Ownership of fontName passes to the new font; it stays null when BaseFont is missing or not a
// name. An unknown Subtype is reported but still gives a SimpleFont, of kind Unknown, so the
// result is never null.
PdfFont* PdfFont::Create(XrefTable* xref, const char* fontTag, int objectNumber,
                         int objectGeneration, PdfDict* fontDict) {
  ByteString* fontName = nullptr;
  PdfValue value;
  if (fontDict->ValueFor("BaseFont", &value)->IsName()) fontName = new ByteString(value.GetName());
  value.Release();

  FontKind kind = FontKind::Unknown;
  fontDict->ValueFor("Subtype", &value);
  if (value.IsName("Type1") || value.IsName("MMType1")) {
    kind = FontKind::Type1;
  } else if (value.IsName("Type1C")) {
    kind = FontKind::Type1C;
  } else if (value.IsName("Type3")) {
    kind = FontKind::Type3;
  } else if (value.IsName("TrueType")) {
    kind = FontKind::TrueType;
  } else if (value.IsName("Type0")) {
    return new CidFont(xref, fontTag, objectNumber, objectGeneration, fontName, fontDict);
  } else {
    ReportError(-1, "Unknown font type: '%s'", value.IsName() ? value.GetName() : "???");
  }
  return new SimpleFont(xref, fontTag, objectNumber, objectGeneration, fontName, kind, fontDict);
}

// Expects kind to be set from the font's Subtype already, and refines it in two steps: first by
// the key that holds the program, then by the program's first bytes. Without a descriptor, kind
// and the metrics keep their earlier values.
void PdfFont::ReadFontDescriptor(XrefTable* xref, PdfDict* dict) {
  missingWidth = 0;
  flags = FontFlags::Serif;
  embeddedFontFile = document::ObjectRef{-1, 0};

  PdfValue descriptorValue;
  if (!dict->ValueFor("FontDescriptor", &descriptorValue)->IsDict()) return;
  PdfDict* descriptor = descriptorValue.GetDict();
  PdfValue value;

  if (descriptor->ValueFor("Flags", &value)->IsInt()) flags = value.GetInt();
  if (descriptor->ValueFor("FontName", &value)->IsName()) {
    embeddedFontName = new ByteString(value.GetName());
  }

  // The raw value is read because the reference itself is kept, to be resolved when the program is
  // loaded; a program that is not given by reference is passed over. The keys are tried in the
  // order FontFile, FontFile2, FontFile3, and the first to set embeddedFontFile wins.
  if (descriptor->RawValueFor("FontFile", &value)->IsRef()) {
    embeddedFontFile = value.GetRef();
    if (kind != FontKind::Type1) {
      ReportMismatch("FontFile", kind);
      // A CID font stays one; its program's bytes decide below.
      if (!IsCidKind(kind)) kind = FontKind::Type1;
    }
  }
  if (embeddedFontFile.number < 0 && descriptor->RawValueFor("FontFile2", &value)->IsRef()) {
    embeddedFontFile = value.GetRef();
    if (kind != FontKind::TrueType && kind != FontKind::CidType2) {
      ReportMismatch("FontFile2", kind);
      kind = kind == FontKind::CidType0 ? FontKind::CidType2 : FontKind::TrueType;
    }
  }
  if (embeddedFontFile.number < 0 && descriptor->RawValueFor("FontFile3", &value)->IsRef()) {
    document::ObjectRef ref = value.GetRef();
    PdfValue stream;
    if (value.Resolve(xref, &stream)->IsStream()) {
      PdfDict* streamDict = stream.GetStream()->FetchDict();
      PdfValue subtype;
      // With a missing or unknown Subtype the reference is not taken, so the font counts as having
      // no embedded program.
      if (!streamDict || !streamDict->ValueFor("Subtype", &subtype)->IsName()) {
        ReportError(-1, "Missing Subtype in FontFile3 stream dictionary");
      } else if (subtype.IsName("Type1")) {
        embeddedFontFile = ref;
        if (kind != FontKind::Type1) {
          ReportMismatch("FontFile3/Type1", kind);
          kind = FontKind::Type1;
        }
      } else if (subtype.IsName("Type1C")) {
        embeddedFontFile = ref;
        // Type1 is the normal kind for a font with a compact program, so it passes without a
        // report and is only narrowed to Type1C.
        if (kind != FontKind::Type1 && kind != FontKind::Type1C) {
          ReportMismatch("FontFile3/Type1C", kind);
        }
        kind = FontKind::Type1C;
      } else if (subtype.IsName("TrueType")) {
        embeddedFontFile = ref;
        if (kind != FontKind::TrueType) {
          ReportMismatch("FontFile3/TrueType", kind);
          kind = FontKind::TrueType;
        }
      } else if (subtype.IsName("CIDFontType0C")) {
        embeddedFontFile = ref;
        if (kind != FontKind::CidType0) ReportMismatch("FontFile3/CIDFontType0C", kind);
        kind = FontKind::CidType0C;
      } else if (subtype.IsName("OpenType")) {
        embeddedFontFile = ref;
        // The OpenType subtype does not say which outlines the file holds, so the font's own type
        // decides here. Kinds outside these four are reported and kept.
        switch (kind) {
          case FontKind::TrueType:
            kind = FontKind::OpenTypeTrueType;
            break;
          case FontKind::Type1:
            kind = FontKind::OpenTypeCff;
            break;
          case FontKind::CidType0:
            kind = FontKind::CidOpenTypeCff;
            break;
          case FontKind::CidType2:
            kind = FontKind::CidOpenTypeTrueType;
            break;
          default:
            ReportMismatch("FontFile3/OpenType", kind);
            break;
        }
      } else {
        ReportError(-1, "Unknown FontFile3 subtype '%s'", subtype.GetName());
      }
    }
  }

  // The key is a hint; the program's own first bytes say what it is.
  if (embeddedFontFile.number >= 0) {
    kind = KindForProgram(PeekProgramFormat(xref, embeddedFontFile), kind);
  }

  if (descriptor->ValueFor("MissingWidth", &value)->IsNumber()) missingWidth = value.GetNumber();
  if (descriptor->ValueFor("Ascent", &value)->IsNumber()) {
    // Descriptor metrics are in thousandths of the font size: an Ascent of 718 becomes 0.718. A
    // zero counts as not given and leaves the default in place.
    double scaled = 0.001 * value.GetNumber();
    if (scaled != 0) ascent = scaled;
  }
  if (descriptor->ValueFor("Descent", &value)->IsNumber()) {
    double scaled = 0.001 * value.GetNumber();
    // Descent must lie below the baseline, so a positive value has its sign turned: 207 becomes
    // -0.207.
    if (scaled != 0) descent = scaled > 0 ? -scaled : scaled;
  }
  if (descriptor->ValueFor("FontBBox", &value)->IsArray()) {
    PdfValue element;
    // A short array or an entry that is not a number leaves the matching side of fontBox as it
    // was.
    for (int i = 0; i < 4 && i < value.ArrayLength(); ++i) {
      if (value.GetArray()->ValueAt(i, &element)->IsNumber()) {
        fontBox[i] = 0.001 * element.GetNumber();
      }
    }
  }
}

ToUnicodeMap* PdfFont::ReadToUnicode(PdfDict* dict, int codeBits, ToUnicodeMap* map) {
  PdfValue value;
  if (!dict->ValueFor("ToUnicode", &value)->IsStream()) return nullptr;
  uint8_t* bytes = nullptr;
  int length = 0;
  // An oversized stream is treated like a missing one: the result is null, and the caller still
  // holds its own reference to map.
  if (!ReadStreamBytes(value.GetStream(), kMaxToUnicodeBytes, &bytes, &length,
                       "ToUnicode stream")) {
    return nullptr;
  }
  ByteString text(reinterpret_cast<const char*>(bytes), length);
  document::MemFree(bytes);
  if (!map) return ToUnicodeMap::FromToUnicodeCMap(text, codeBits);
  if (map->ReferenceCount() > 1) {
    // Other fonts (or a cache) hold this map; they must not see this font's
    // ToUnicode entries.
    ToUnicodeMap* copy = map->CopyForChange();
    // Gives up this font's reference to the shared map; the copy takes its place as the one the
    // caller holds.
    map->Release();
    map = copy;
  }
  map->MergeToUnicodeCMap(text, codeBits);
  return map;
}

void PdfFont::FindExternalFontFile() {
  // Without a name or active settings there is nothing to search by, and externalFontPath stays
  // null.
  if (!name || !document::ActiveEngineSettings) return;
  const char* const* extensions = nullptr;
  // Only these two kinds are looked for on disk. kind chooses the extensions, so it has to be
  // final before this call.
  if (kind == FontKind::Type1) {
    extensions = kType1Extensions;
  } else if (kind == FontKind::TrueType) {
    extensions = kTrueTypeExtensions;
  } else {
    return;
  }
  externalFontPath = document::ActiveEngineSettings->SearchFontDirectories(*name, extensions);
}

uint8_t* PdfFont::ReadEmbeddedFontFile(XrefTable* xref, int* length) {
  *length = 0;
  if (embeddedFontFile.number < 0) return nullptr;
  PdfValue ref, value;
  ref.SetRef(embeddedFontFile.number, embeddedFontFile.generation);
  if (!ref.Resolve(xref, &value)->IsStream()) {
    ReportError(-1, "Embedded font file is not a stream");
    // Later calls then return at the first test, without resolving the reference or reporting
    // again. An oversized or empty program leaves the reference in place.
    embeddedFontFile.number = -1;
    return nullptr;
  }
  uint8_t* bytes = nullptr;
  int count = 0;
  if (!ReadStreamBytes(value.GetStream(), kMaxFontFileBytes, &bytes, &count,
                       "Embedded font file")) {
    return nullptr;
  }
  if (count == 0) {
    document::MemFree(bytes);
    return nullptr;
  }
  *length = count;
  return bytes;
}

DocumentFontCache* DocumentFontCache::For(XrefTable* xref) {
  if (xref == nullptr) return nullptr;
  // The xref has a single cache slot and owns what is in it, so the returned pointer is borrowed.
  // When something else fills the slot the result is null, and FontResourceDict builds its fonts
  // without caching.
  if (auto* cache = dynamic_cast<DocumentFontCache*>(xref->GetDocumentCache())) return cache;
  // Another layer's cache is never displaced.
  if (xref->GetDocumentCache() != nullptr) return nullptr;
  xref->SetDocumentCache(std::make_unique<DocumentFontCache>());
  return static_cast<DocumentFontCache*>(xref->GetDocumentCache());
}

std::shared_ptr<PdfFont> DocumentFontCache::Find(int objectNumber, int generation) {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    if (fonts_[i]->objectNumber != objectNumber || fonts_[i]->generation != generation) continue;
    // Moves the hit to the front and shifts the ones before it back by one: finding C in A B C D
    // gives C A B D. The last entry is thus the one unused for longest.
    std::rotate(fonts_.begin(), fonts_.begin() + static_cast<std::ptrdiff_t>(i),
                fonts_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return fonts_.front();
  }
  return nullptr;
}

// Does not look for duplicates; the caller adds a font only after Find has missed it.
void DocumentFontCache::Add(const std::shared_ptr<PdfFont>& font) {
  fonts_.insert(fonts_.begin(), font);
  if (fonts_.size() > kMaxFonts) fonts_.pop_back();
}

FontResourceDict::FontResourceDict(XrefTable* xref, const document::ObjectRef* fontDictRef,
                                   PdfDict* fontDict) {
  const int count = fontDict->Count();
  fonts_.resize(static_cast<size_t>(count > 0 ? count : 0));
  tags_.reserve(fonts_.size());
  // Takes one number per entry in a single atomic step, so dictionaries built at the same time get
  // separate runs. If the counter stands at 5, three entries get 5, 6 and 7, and the next
  // dictionary starts at 8.
  const int directBase = fontDictRef ? 0 : nextDirectFontNumber.fetch_add(count);
  DocumentFontCache* cache = DocumentFontCache::For(xref);
  for (int i = 0; i < count; ++i) {
    // The tag is stored before any continue below, so that tags_[i] and fonts_[i] describe the
    // same entry even when the font is unusable.
    tags_.emplace_back(fontDict->KeyAt(i));
    PdfValue stored, resolved;
    fontDict->RawValueAt(i, &stored);
    // A font object built for an earlier page is taken as it is.
    if (stored.IsRef() && cache != nullptr) {
      fonts_[i] = cache->Find(stored.GetRefNumber(), stored.GetRefGeneration());
      if (fonts_[i] != nullptr) continue;
    }
    if (!stored.Resolve(xref, &resolved)->IsDict()) {
      ReportError(-1, "Font resource '%s' is not a dictionary", fontDict->KeyAt(i));
      continue;
    }
    int number, generation;
    if (stored.IsRef()) {
      number = stored.GetRefNumber();
      generation = stored.GetRefGeneration();
    } else if (fontDictRef) {
      // Entry position and dictionary number make an identity that is the same each time this
      // dictionary is read: the third entry of object 12 becomes number 2, generation 100012.
      // Generations in a file end at 65535, so no real object has it.
      number = i;
      generation = fontDictRef->number + 100000;
    } else {
      number = directBase + i;
      generation = PdfFont::kDirectFontGeneration;
    }
    std::shared_ptr<PdfFont> font(
        PdfFont::Create(xref, fontDict->KeyAt(i), number, generation, resolved.GetDict()));
    // Counts every call to Create, including those whose font is dropped on the next line.
    if (cache != nullptr) cache->CountBuild();
    if (font && !font->ok) font.reset();
    // Only indirect fonts are cached, because Find is asked by object reference alone. A font that
    // failed is not kept, so the next dictionary that names it tries again.
    if (font && stored.IsRef() && cache != nullptr) cache->Add(font);
    fonts_[i] = std::move(font);
  }
}

FontResourceDict::~FontResourceDict() = default;

PdfFont* FontResourceDict::FindByTag(const char* fontTag) const {
  for (size_t i = 0; i < fonts_.size(); ++i) {
    // Empty slots are skipped before tags are compared, so an unusable entry does not hide a later
    // usable one with the same tag.
    if (!fonts_[i] || tags_[i].CompareToText(fontTag) != 0) continue;
    PdfFont* font = fonts_[i].get();
    // Only what the operator trace prints reads the tag afterwards.
    if (font->tag->CompareToText(fontTag) != 0) *font->tag = tags_[i];
    return font;
  }
  return nullptr;
}

}  // namespace morvenda::content
