// Cross-reference table: reads the section chain (classic tables, stream
// sections, hybrids), rebuilds damaged files by a line scan, and loads
// objects from the file and from object streams.
#include "engine/document/xref_table.h"

#include <algorithm>
#include <cstring>

#include "engine/document/byte_stream.h"
#include "engine/document/embedded_source.h"
#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/object_parser.h"
#include "engine/document/tokenizer.h"

namespace morvenda::document {

namespace {

constexpr char kEndOfFileKeyword[] = "startxref";
constexpr int kEndOfFileKeywordLength = 9;
constexpr int kTailSearchBytes = 1024;
constexpr int kScanLineBufferSize = 256;
constexpr int kMaxOffsetDigits = 10;
// Below this many slots no file-size bound applies: small handcrafted files
// may number their objects sparsely.
constexpr int64_t kSlotFloor = int64_t{1} << 20;
// The trailer is copied into containers bound to the table; deeper nesting
// than this is shared as read (a trailer is shallow in any real file).
constexpr int kMaxTrailerCopyDepth = 32;

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Offsets come out of the 32-bit tokenizer: read them as unsigned so that
// files up to 4 GiB keep their offsets.
int64_t OffsetFromToken(const PdfValue& value) {
  return static_cast<int64_t>(static_cast<uint32_t>(value.GetInt()));
}

// A parser over a new slice of source from absolute position start, limited
// to length bytes when length is not negative.
ObjectParser* OpenParser(SourceStream* source, XrefTable* xref, int64_t start, bool allowStreams,
                         int64_t length = -1) {
  SourceStream* slice =
      source->OpenSlice(start, length >= 0, std::max<int64_t>(length, 0), nullptr);
  if (slice == nullptr) return nullptr;
  return new ObjectParser(xref, new Tokenizer(xref, slice), allowStreams);
}

// Copies value into out with every array and dictionary rebuilt bound to
// xref, so that the entries of a trailer read before the table existed
// resolve through it.
void CopyBound(const PdfValue& value, XrefTable* xref, int depth, PdfValue* out) {
  if (depth >= kMaxTrailerCopyDepth || !(value.IsArray() || value.IsDict())) {
    value.Clone(out);
    return;
  }
  if (value.IsArray()) {
    out->SetNewArray(xref);
    PdfArray* from = value.GetArray();
    for (int i = 0; i < from->Length(); ++i) {
      PdfValue raw, copy;
      from->RawValueAt(i, &raw);
      CopyBound(raw, xref, depth + 1, &copy);
      out->GetArray()->PushValue(&copy);
    }
    return;
  }
  out->SetNewDict(xref);
  PdfDict* from = value.GetDict();
  for (int i = 0; i < from->Count(); ++i) {
    PdfValue raw, copy;
    from->RawValueAt(i, &raw);
    CopyBound(raw, xref, depth + 1, &copy);
    out->GetDict()->AddEntry(MemDupString(from->KeyAt(i)), &copy);
  }
}

// Reads a big-endian field of width bytes; false at the end of the data.
bool ReadField(ByteStream* stream, int width, uint32_t* out) {
  uint32_t value = 0;
  for (int i = 0; i < width; ++i) {
    int c = stream->ReadByte();
    if (c < 0) return false;
    value = (value << 8) | static_cast<uint32_t>(c);
  }
  *out = value;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

XrefTable::XrefTable(SourceStream* source) : source_(source) {
  start_ = source_->TellStart();
  lastSectionOffset_ = FindLastSectionOffset();
  slotLimit_ = std::min(kMaxSlots, std::max(kSlotFloor, fileSize_));
  bool read = false;
  if (lastSectionOffset_ > 0) {
    int64_t offset = lastSectionOffset_;
    int64_t prev = 0;
    while (ok_ && ReadSection(offset, &prev, true)) offset = prev;
    read = ok_;
  }
  if (!read && !Rebuild()) {
    Fail();
    return;
  }

  PdfValue root;
  if (trailer_.IsDict()) trailer_.GetDict()->RawValueFor("Root", &root);
  if (!root.IsRef()) {
    if (!read || !Rebuild()) {
      Fail();
      return;
    }
  } else {
    root_ = root.GetRef();
  }
  BindTrailer();
}

void XrefTable::BindTrailer() {
  PdfValue bound;
  CopyBound(trailer_, this, 0, &bound);
  trailer_ = std::move(bound);
}

bool XrefTable::RebuildAfterDamage() {
  if (rebuilt_ || !ok_) return false;
  if (!Rebuild()) {
    Fail();
    return false;
  }
  BindTrailer();
  return true;
}

DocumentCache::~DocumentCache() = default;

XrefTable::~XrefTable() = default;

void XrefTable::Fail() {
  ok_ = false;
  errorCode_ = 3;
  packedCache_.clear();
}

int64_t XrefTable::FindLastSectionOffset() {
  char tail[kTailSearchBytes + 1];
  source_->Rewind();
  source_->Seek(0, -1);
  fileSize_ = std::max<int64_t>(0, source_->Tell() - start_);
  source_->Seek(kTailSearchBytes, -1);
  int length = 0;
  while (length < kTailSearchBytes) {
    int c = source_->ReadByte();
    if (c < 0) break;
    tail[length++] = static_cast<char>(c);
  }
  source_->StopReading();
  tail[length] = '\0';

  for (int pos = length - kEndOfFileKeywordLength; pos >= 0; --pos) {
    if (std::memcmp(tail + pos, kEndOfFileKeyword, kEndOfFileKeywordLength) != 0) continue;
    int p = pos + kEndOfFileKeywordLength;
    while (p < length && Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(tail[p]))) ++p;
    int64_t offset = 0;
    for (int digits = 0; digits < kMaxOffsetDigits && p < length && IsDigit(tail[p]);
         ++digits, ++p) {
      offset = offset * 10 + (tail[p] - '0');
    }
    // An offset past the end of the file is damage: the table is rebuilt.
    return offset < fileSize_ ? offset : 0;
  }
  return 0;
}

bool XrefTable::ReadSection(int64_t offset, int64_t* prev, bool followXrefStm) {
  // A chain that leads back to a section already read ends there.
  if (!visitedSections_.insert(offset).second) return false;
  if (offset < 0 || offset >= fileSize_) {
    ok_ = false;
    return false;
  }
  std::unique_ptr<ObjectParser> parser(OpenParser(source_, nullptr, start_ + offset, true));
  if (!parser) {
    ok_ = false;
    return false;
  }
  parser->StopAtObjectBoundaries();
  bool hasPrev = false;
  if (parser->CurrentToken().IsCommand("xref")) {
    parser->Advance();
    if (!ReadClassicSection(parser.get(), prev, &hasPrev, followXrefStm)) ok_ = false;
    return ok_ && hasPrev;
  }
  if (parser->CurrentToken().IsInt() && parser->NextToken().IsInt()) {
    PdfValue number, generation, keyword, stream;
    parser->ParseObject(&number);
    parser->ParseObject(&generation);
    parser->ParseObject(&keyword);
    if (keyword.IsCommand("obj")) {
      parser->ParseObject(&stream);
      if (stream.IsStream()) {
        if (!ReadStreamSection(stream, prev, &hasPrev)) ok_ = false;
        return ok_ && hasPrev;
      }
    }
  }
  ok_ = false;
  return false;
}

bool XrefTable::ReadClassicSection(ObjectParser* parser, int64_t* prev, bool* hasPrev,
                                   bool followXrefStm) {
  for (;;) {
    const PdfValue& token = parser->CurrentToken();
    if (token.IsCommand("trailer")) break;
    if (!token.IsInt() || !parser->NextToken().IsInt()) return false;
    int64_t first = token.GetInt();
    int64_t count = parser->NextToken().GetInt();
    if (first < 0 || count < 0) return false;
    parser->Advance();
    parser->Advance();
    if (!GrowSlotsFor(first + count)) return false;
    for (int64_t i = 0; i < count; ++i) {
      if (!parser->CurrentToken().IsInt() || !parser->NextToken().IsInt()) return false;
      int64_t offset = OffsetFromToken(parser->CurrentToken());
      int32_t generation = parser->NextToken().GetInt();
      parser->Advance();
      parser->Advance();
      const PdfValue& kind = parser->CurrentToken();
      XrefSlotKind slotKind;
      if (kind.IsCommand("n")) {
        slotKind = XrefSlotKind::InFile;
      } else if (kind.IsCommand("f")) {
        slotKind = XrefSlotKind::Free;
      } else {
        return false;
      }
      parser->Advance();
      // Writers that number the free head as object 1: read the subsection
      // as starting at 0.
      if (i == 0 && first == 1 && offset == 0 && generation == 65535 &&
          slotKind == XrefSlotKind::Free && slots_[1].offset == -1) {
        first = 0;
      }
      StoreSlot(first + i, offset, generation, slotKind);
    }
  }

  parser->Advance();
  PdfValue trailer;
  parser->ParseObject(&trailer);
  if (!trailer.IsDict()) return false;
  PdfDict* dict = trailer.GetDict();
  PdfValue prevValue;
  dict->RawValueFor("Prev", &prevValue);
  if (prevValue.IsInt()) {
    *prev = OffsetFromToken(prevValue);
    *hasPrev = true;
  } else if (prevValue.IsRef()) {
    *prev = prevValue.GetRefNumber();
    *hasPrev = true;
  }
  PdfValue xrefStm;
  dict->ValueFor("XRefStm", &xrefStm);
  if (trailer_.IsNone()) trailer_ = std::move(trailer);
  if (followXrefStm && xrefStm.IsInt()) {
    int64_t ignored;
    ReadSection(OffsetFromToken(xrefStm), &ignored, false);
    if (!ok_) return false;
  }
  return true;
}

bool XrefTable::ReadStreamSection(const PdfValue& stream, int64_t* prev, bool* hasPrev) {
  ByteStream* data = stream.GetStream();
  PdfDict* dict = data->FetchDict();
  if (dict == nullptr) return false;

  PdfValue size;
  dict->RawValueFor("Size", &size);
  if (!size.IsInt() || size.GetInt() < 0) return false;
  if (!GrowSlotsExactly(size.GetInt())) return false;

  PdfValue w;
  dict->RawValueFor("W", &w);
  if (!w.IsArray() || w.GetArray()->Length() < 3) return false;
  int widths[3];
  for (int i = 0; i < 3; ++i) {
    PdfValue width;
    w.GetArray()->ValueAt(i, &width);
    if (!width.IsInt() || width.GetInt() < 0 || width.GetInt() > 4) return false;
    widths[i] = width.GetInt();
  }

  data->Rewind();
  bool good = true;
  // Overlapping Index pairs (or all-zero widths, which read no bytes) could
  // otherwise repeat work without end; no real section lists more entries
  // than the table may hold.
  int64_t budget = slotLimit_;
  PdfValue index;
  dict->RawValueFor("Index", &index);
  if (index.IsArray()) {
    PdfArray* pairs = index.GetArray();
    for (int i = 0; good && i + 1 < pairs->Length(); i += 2) {
      PdfValue first, count;
      pairs->ValueAt(i, &first);
      pairs->ValueAt(i + 1, &count);
      good = first.IsInt() && count.IsInt() && first.GetInt() >= 0 && count.GetInt() >= 0 &&
             (budget -= count.GetInt()) >= 0 &&
             ReadStreamSubsection(data, widths, first.GetInt(), count.GetInt());
    }
  } else {
    good = ReadStreamSubsection(data, widths, 0, size.GetInt());
  }
  data->StopReading();
  if (!good) return false;

  PdfValue prevValue;
  dict->RawValueFor("Prev", &prevValue);
  if (prevValue.IsInt()) {
    *prev = OffsetFromToken(prevValue);
    *hasPrev = true;
  }
  if (trailer_.IsNone()) trailer_.SetDict(dict);
  return true;
}

bool XrefTable::ReadStreamSubsection(ByteStream* stream, const int widths[3], int64_t first,
                                     int64_t count) {
  if (!GrowSlotsFor(first + count)) return false;
  for (int64_t i = 0; i < count; ++i) {
    uint32_t type = 1, field2 = 0, field3 = 0;
    if (widths[0] > 0 && !ReadField(stream, widths[0], &type)) return false;
    if (!ReadField(stream, widths[1], &field2) || !ReadField(stream, widths[2], &field3)) {
      return false;
    }
    if (first + i >= static_cast<int64_t>(slots_.size())) return false;
    if (slots_[static_cast<size_t>(first + i)].offset != -1) continue;
    XrefSlotKind kind;
    switch (type) {
      case 0:
        kind = XrefSlotKind::Free;
        break;
      case 1:
        kind = XrefSlotKind::InFile;
        break;
      case 2:
        kind = XrefSlotKind::Packed;
        break;
      default:
        return false;
    }
    StoreSlot(first + i, field2, static_cast<int32_t>(field3), kind);
  }
  return true;
}

bool XrefTable::GrowSlotsFor(int64_t end) {
  int64_t size = static_cast<int64_t>(slots_.size());
  if (end <= size) return true;
  if (end > slotLimit_) {
    ReportError(-1,
                "Cross-reference section claims %lld objects, more than this "
                "file can hold",
                static_cast<long long>(end));
    return false;
  }
  int64_t capacity = size == 0 ? 1024 : size;
  while (capacity < end) capacity *= 2;
  slots_.resize(static_cast<size_t>(std::min(capacity, slotLimit_)));
  return true;
}

bool XrefTable::GrowSlotsExactly(int64_t size) {
  if (size <= static_cast<int64_t>(slots_.size())) return true;
  if (size > slotLimit_) {
    ReportError(-1, "Cross-reference stream Size %lld is more than this file can hold",
                static_cast<long long>(size));
    return false;
  }
  slots_.resize(static_cast<size_t>(size));
  return true;
}

void XrefTable::StoreSlot(int64_t number, int64_t offset, int32_t generation, XrefSlotKind kind) {
  if (number < 0 || number >= static_cast<int64_t>(slots_.size())) return;
  XrefSlot& slot = slots_[static_cast<size_t>(number)];
  if (slot.offset != -1) return;
  slot.offset = offset;
  slot.generation = generation;
  slot.kind = kind;
}

// ---------------------------------------------------------------------------
// Rebuild

bool XrefTable::Rebuild() {
  ReportError(-1, "PDF file is damaged - attempting to reconstruct xref table...");
  rebuilt_ = true;
  ok_ = true;
  slots_.clear();
  objectStarts_.clear();
  streamEnds_.clear();
  packedCache_.clear();
  trailer_.Release();
  root_ = ObjectRef{-1, -1};

  RebuildScan scan;
  std::unique_ptr<SourceStream> lines(source_->OpenSlice(start_, false, 0, nullptr));
  if (lines) {
    char line[kScanLineBufferSize];
    lines->Rewind();
    for (;;) {
      int64_t lineStart = lines->Tell();
      if (lines->ReadTextLine(line, kScanLineBufferSize) == nullptr) break;
      ScanLine(line, lineStart, &scan);
    }
    lines->StopReading();
  }
  for (int64_t trailerStart : scan.trailers) ReadRebuiltTrailer(trailerStart, scan.boundaries);
  if (!trailer_.IsDict() || root_.number < 0) {
    if (!TakeLastCatalog()) {
      ReportError(-1, "Couldn't find trailer dictionary");
      return false;
    }
  }
  return true;
}

void XrefTable::ReadRebuiltTrailer(int64_t position, const std::vector<int64_t>& boundaries) {
  // The dictionary of a damaged trailer may never close: it is read only up
  // to the next line that starts an object, a trailer or startxref, so that
  // many such lines cost no more than reading the file once.
  auto next = std::upper_bound(boundaries.begin(), boundaries.end(), position);
  int64_t length = next == boundaries.end() ? -1 : *next - position;
  std::unique_ptr<ObjectParser> parser(OpenParser(source_, nullptr, position, false, length));
  if (!parser) return;
  parser->StopAtObjectBoundaries();
  PdfValue dict, root;
  parser->ParseObject(&dict);
  if (!dict.IsDict()) return;
  dict.GetDict()->RawValueFor("Root", &root);
  if (!root.IsRef()) return;
  trailer_ = std::move(dict);
  root_ = root.GetRef();
}

bool XrefTable::TakeLastCatalog() {
  // Without a trailer the catalog is the last object in the file that says
  // it is one (an update appends its new catalog after the old one).
  std::vector<std::pair<int64_t, int>> byOffset;
  for (size_t number = 0; number < slots_.size(); ++number) {
    if (slots_[number].kind == XrefSlotKind::InFile) {
      byOffset.emplace_back(slots_[number].offset, static_cast<int>(number));
    }
  }
  std::sort(byOffset.rbegin(), byOffset.rend());
  for (const auto& [offset, number] : byOffset) {
    PdfValue object;
    const int generation = slots_[static_cast<size_t>(number)].generation;
    if (!LoadObject(number, generation, &object)->IsDict("Catalog")) continue;
    ReportError(-1, "No trailer: object %d is taken as the catalog", number);
    root_ = ObjectRef{number, generation};
    PdfValue rootRef;
    rootRef.SetRef(number, generation);
    trailer_.SetNewDict(nullptr);
    trailer_.GetDict()->AddEntry(MemDupString("Root"), &rootRef);
    return true;
  }
  return false;
}

void XrefTable::ScanLine(const char* line, int64_t lineStart, RebuildScan* scan) {
  const char* p = line;
  while (*p != '\0' && Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(*p))) ++p;

  if (std::strncmp(p, "trailer", 7) == 0) {
    scan->boundaries.push_back(lineStart);
    scan->trailers.push_back(lineStart + (p - line) + 7);
    return;
  }
  if (std::strncmp(p, "startxref", 9) == 0) {
    scan->boundaries.push_back(lineStart);
    return;
  }

  if (std::strncmp(p, "endstream", 9) == 0) {
    streamEnds_.push_back(lineStart);
    return;
  }

  if (!IsDigit(*p)) return;
  // Number, white space, generation, white space, obj. Digit runs are cut
  // off well before they could overflow; such numbers are over the cap.
  int64_t number = 0;
  int digits = 0;
  for (; IsDigit(*p); ++p, ++digits) {
    if (digits < 12) number = number * 10 + (*p - '0');
  }
  if (!Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(*p))) return;
  while (Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(*p)) && *p != '\0') ++p;
  if (!IsDigit(*p)) return;
  int64_t generation = 0;
  digits = 0;
  for (; IsDigit(*p); ++p, ++digits) {
    if (digits < 12) generation = generation * 10 + (*p - '0');
  }
  if (!Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(*p))) return;
  while (Tokenizer::IsWhiteSpaceByte(static_cast<unsigned char>(*p)) && *p != '\0') ++p;
  if (std::strncmp(p, "obj", 3) != 0) return;
  scan->boundaries.push_back(lineStart);
  if (number < 1 || generation > INT32_MAX) return;
  if (number >= slotLimit_) {
    ReportError(lineStart, "Object number %lld is more than this file can hold; line skipped",
                static_cast<long long>(number));
    return;
  }
  if (number >= static_cast<int64_t>(slots_.size())) {
    slots_.resize(static_cast<size_t>(std::min(slotLimit_, (number / 256 + 1) * 256)));
  }
  XrefSlot& slot = slots_[static_cast<size_t>(number)];
  if (slot.kind == XrefSlotKind::InFile && slot.generation > generation) return;
  slot.offset = lineStart - start_;
  slot.generation = static_cast<int32_t>(generation);
  slot.kind = XrefSlotKind::InFile;
}

// ---------------------------------------------------------------------------
// Loading

PdfValue* XrefTable::LoadObject(int number, int generation, PdfValue* out) {
  out->SetNull();
  if (number < 0 || number >= SlotCount()) return out;
  // A Length, N or First that leads back to an object being loaded, or a
  // chain of object streams nested too deep, would recurse without end.
  if (loadDepth_ >= kMaxLoadDepth ||
      std::find(loading_.begin(), loading_.end(), number) != loading_.end()) {
    return out;
  }
  XrefSlot slot = slots_[static_cast<size_t>(number)];
  loading_.push_back(number);
  ++loadDepth_;
  if (slot.kind == XrefSlotKind::InFile && slot.generation == generation) {
    LoadFromFile(number, generation, slot, out);
  } else if (slot.kind == XrefSlotKind::Packed && generation == 0) {
    LoadPacked(number, slot, out);
  }
  --loadDepth_;
  loading_.pop_back();
  // An object that cannot be parsed is as good as absent to every caller.
  if (out->IsError() || out->IsEndOfData() || out->IsNone()) out->SetNull();
  return out;
}

PdfValue* XrefTable::LoadFromFile(int number, int generation, const XrefSlot& slot, PdfValue* out) {
  if (slot.offset < 0 || slot.offset >= fileSize_) return out;
  const int64_t limit = limitLoadsToNextObject_ ? LengthToNextObject(slot.offset) : -1;
  std::unique_ptr<ObjectParser> parser(
      OpenParser(source_, this, start_ + slot.offset, true, limit));
  if (!parser) return out;
  parser->StopAtObjectBoundaries();
  PdfValue headerNumber, headerGeneration, keyword;
  parser->ParseObject(&headerNumber);
  parser->ParseObject(&headerGeneration);
  parser->ParseObject(&keyword);
  if (!headerNumber.IsInt() || headerNumber.GetInt() != number || !headerGeneration.IsInt() ||
      headerGeneration.GetInt() != generation || !keyword.IsCommand("obj")) {
    return out;
  }
  if (encrypted_) {
    parser->ParseObject(out, fileKey_, cipherKind_, keyLength_, number, generation);
  } else {
    parser->ParseObject(out);
  }
  // An object that took in the rest of the file (a string that never
  // closes, say) shows the file damaged; were every load to do the same,
  // the work would grow with the square of the file. From now on each load
  // ends where the next object of the table begins.
  if (limit < 0 && parser->CurrentToken().IsEndOfData()) limitLoadsToNextObject_ = true;
  return out;
}

int64_t XrefTable::LengthToNextObject(int64_t offset) {
  if (objectStarts_.empty()) {
    for (const XrefSlot& slot : slots_) {
      if (slot.kind == XrefSlotKind::InFile) objectStarts_.push_back(slot.offset);
    }
    std::sort(objectStarts_.begin(), objectStarts_.end());
  }
  auto next = std::upper_bound(objectStarts_.begin(), objectStarts_.end(), offset);
  return next == objectStarts_.end() ? -1 : *next - offset;
}

PdfValue* XrefTable::LoadPacked(int number, const XrefSlot& slot, PdfValue* out) {
  if (slot.offset < 0 || slot.offset >= SlotCount()) return out;
  int streamNumber = static_cast<int>(slot.offset);
  for (size_t i = 0; i < packedCache_.size(); ++i) {
    if (packedCache_[i]->StreamNumber() != streamNumber) continue;
    std::rotate(packedCache_.begin(), packedCache_.begin() + i, packedCache_.begin() + i + 1);
    return packedCache_.front()->ObjectAt(slot.generation, number, out);
  }
  // Built outside the cache: loads nested in the build may fill or evict
  // cache entries without touching this one.
  auto packed = std::make_unique<PackedObjectStream>(this, streamNumber);
  if (!packed->IsOk()) return out;
  packed->ObjectAt(slot.generation, number, out);
  auto same = std::find_if(packedCache_.begin(), packedCache_.end(), [&](const auto& entry) {
    return entry->StreamNumber() == streamNumber;
  });
  if (same != packedCache_.end()) packedCache_.erase(same);
  packedCache_.insert(packedCache_.begin(), std::move(packed));
  if (packedCache_.size() > kPackedCacheSize) packedCache_.pop_back();
  return out;
}

bool XrefTable::FindStreamEnd(int64_t position, int64_t* out) const {
  auto it = std::lower_bound(streamEnds_.begin(), streamEnds_.end(), position);
  if (it == streamEnds_.end()) return false;
  *out = *it;
  return true;
}

bool XrefTable::FindDataEndAtEndstream(int64_t position, int64_t* dataEnd) {
  if (!endstreamKeywordsFound_) FindEndstreamKeywords();
  auto it = std::lower_bound(
      endstreamKeywords_.begin(), endstreamKeywords_.end(), position,
      [](const EndstreamKeyword& entry, int64_t at) { return entry.keyword < at; });
  if (it == endstreamKeywords_.end()) return false;
  *dataEnd = std::max(position, it->dataEnd);
  return true;
}

void XrefTable::FindEndstreamKeywords() {
  // One pass over the whole file, however many streams lack a Length.
  endstreamKeywordsFound_ = true;
  static constexpr char kKeyword[] = "endstream";
  static constexpr int kKeywordLength = 9;
  // Longest proper prefix of the matched part that is also its suffix: only
  // "endstre" ends in a part ("e") that can start the keyword again.
  static constexpr int kFallback[kKeywordLength] = {0, 0, 0, 0, 0, 0, 0, 1, 0};
  std::unique_ptr<SourceStream> scan(source_->OpenSlice(start_, false, 0, nullptr));
  if (!scan) return;
  scan->Rewind();
  const int64_t base = scan->Tell();
  uint8_t recent[16] = {};  // the last bytes read, by position & 15
  int matched = 0;
  int64_t at = 0;
  uint8_t chunk[16384];
  for (size_t got; (got = scan->ReadBlock(chunk, sizeof(chunk))) > 0;) {
    for (size_t i = 0; i < got; ++i, ++at) {
      const int c = chunk[i];
      recent[at & 15] = static_cast<uint8_t>(c);
      while (matched > 0 && c != kKeyword[matched]) matched = kFallback[matched];
      if (c == kKeyword[matched]) ++matched;
      if (matched < kKeywordLength) continue;
      matched = 0;
      const int64_t keyword = at - (kKeywordLength - 1);
      int64_t dataEnd = keyword;
      // The end-of-line before endstream belongs to the keyword, not the data.
      if (dataEnd > 0 && recent[(dataEnd - 1) & 15] == '\n') --dataEnd;
      if (dataEnd > 0 && recent[(dataEnd - 1) & 15] == '\r') --dataEnd;
      endstreamKeywords_.push_back({base + keyword, base + dataEnd});
    }
  }
  scan->StopReading();
}

void XrefTable::SetDecryption(int permissionBits, bool ownerFlag, const uint8_t* key, int keyLength,
                              int cipherVersion, CipherKind cipherKind) {
  encrypted_ = true;
  permissionBits_ = permissionBits;
  ownerFlag_ = ownerFlag;
  keyLength_ = std::clamp(keyLength, 0, static_cast<int>(sizeof(fileKey_)));
  if (key != nullptr && keyLength_ > 0) std::memcpy(fileKey_, key, keyLength_);
  cipherVersion_ = cipherVersion;
  cipherKind_ = cipherKind;
}

PdfDict* XrefTable::TrailerDict() const { return trailer_.IsDict() ? trailer_.GetDict() : nullptr; }

const XrefSlot* XrefTable::SlotAt(int number) const {
  if (number < 0 || number >= SlotCount()) return nullptr;
  return &slots_[static_cast<size_t>(number)];
}

// ---------------------------------------------------------------------------
// Object streams

PackedObjectStream::PackedObjectStream(XrefTable* xref, int streamNumber)
    : streamNumber_(streamNumber) {
  PdfValue stream;
  xref->LoadObject(streamNumber, 0, &stream);
  if (!stream.IsStream()) return;
  ByteStream* data = stream.GetStream();
  PdfDict* dict = data->FetchDict();
  if (dict == nullptr) return;
  PdfValue count, first;
  dict->ValueFor("N", &count);
  dict->ValueFor("First", &first);
  if (!count.IsInt() || count.GetInt() <= 0 || count.GetInt() > kMaxObjects || !first.IsInt() ||
      first.GetInt() < 0) {
    return;
  }
  const int objectCount = count.GetInt();
  const int64_t headerLength = first.GetInt();

  data->Rewind();
  std::vector<int64_t> offsets;
  bool good = ReadHeader(data, objectCount, headerLength, &offsets);
  if (good) {
    // Everything from First up to the first object is skipped.
    for (int64_t skip = offsets[0]; skip > 0 && data->ReadByte() >= 0; --skip) {
    }
    objects_.resize(numbers_.size());
    for (int i = 0; i < objectCount; ++i) {
      bool last = i == objectCount - 1;
      int64_t length = last ? 0 : offsets[i + 1] - offsets[i];
      auto* piece = new EmbeddedSource(data, nullptr, !last, length);
      ObjectParser parser(xref, new Tokenizer(xref, piece), false);
      parser.ParseObject(&objects_[i]);
      if (!last) DrainTokenizer(parser.GetTokenizer());
    }
  }
  data->StopReading();
  ok_ = good;
}

bool PackedObjectStream::ReadHeader(ByteStream* data, int objectCount, int64_t headerLength,
                                    std::vector<int64_t>* offsets) {
  auto* header = new EmbeddedSource(data, nullptr, true, headerLength);
  ObjectParser parser(nullptr, new Tokenizer(nullptr, header), false);
  int64_t lastOffset = 0;
  for (int i = 0; i < objectCount; ++i) {
    PdfValue number, offset;
    parser.ParseObject(&number);
    parser.ParseObject(&offset);
    if (!number.IsInt() || !offset.IsInt() || number.GetInt() < 0 || offset.GetInt() < lastOffset) {
      return false;
    }
    lastOffset = offset.GetInt();
    numbers_.push_back(number.GetInt());
    offsets->push_back(lastOffset);
  }
  DrainTokenizer(parser.GetTokenizer());
  return true;
}

void PackedObjectStream::DrainTokenizer(Tokenizer* tokenizer) {
  while (tokenizer->ReadChar() >= 0) {
  }
}

PackedObjectStream::~PackedObjectStream() = default;

PdfValue* PackedObjectStream::ObjectAt(int index, int number, PdfValue* out) const {
  if (index < 0 || index >= ObjectCount() || numbers_[index] != number) {
    out->SetNull();
    return out;
  }
  return objects_[index].Clone(out);
}

}  // namespace morvenda::document
