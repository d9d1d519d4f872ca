// The JBIG2 decode filter: bitmaps, the page, segment headers and dispatch.
#include "engine/document/jbig2_decoder.h"

#include <algorithm>
#include <cstring>

#include "engine/document/error_report.h"
#include "engine/document/memory.h"
#include "engine/document/memory_source.h"

namespace morvenda::document {

// ---- BilevelImage ----

namespace {

// Process-wide limits that size checks and decoding budgets read at the time of use, so a change
// by SetBudgetsForTesting applies to bitmaps made afterwards and not to existing ones.
int64_t gMaxPixels = BilevelImage::kMaxPixels;
int64_t gMaxDecodedPixels = Jbig2Decoder::kMaxDecodedPixels;

}  // namespace

int64_t BilevelImage::MaxPixels() { return gMaxPixels; }
int64_t BilevelImage::MaxDecodedPixels() { return gMaxDecodedPixels; }

void BilevelImage::SetBudgetsForTesting(int64_t pixelsPerBitmap, int64_t decodedPixelsPerPage) {
  // The clamp to kMaxPixels keeps accepted widths and heights within int, which the casts in
  // ReadPageInfo and GrowPageFor depend on.
  gMaxPixels = pixelsPerBitmap > 0 ? std::min(pixelsPerBitmap, kMaxPixels) : kMaxPixels;
  gMaxDecodedPixels =
      decodedPixelsPerPage > 0 ? decodedPixelsPerPage : Jbig2Decoder::kMaxDecodedPixels;
}

bool BilevelImage::IsAcceptableSize(int64_t width, int64_t height) {
  const int64_t max = gMaxPixels;
  // The sides are compared with the limit before they are multiplied: each is then at most 2^28,
  // so the product is at most 2^56 and cannot overflow.
  return width > 0 && height > 0 && width <= max && height <= max && width * height <= max;
}

BilevelImage::BilevelImage(uint32_t number, int width, int height)
    : Jbig2StoredSegment(number), width_(width), height_(height), rowBytes_((width + 7) / 8) {
  if (!IsAcceptableSize(width, height)) throw GMemException();
  // Rows are padded to whole bytes: a 10 x 3 bitmap has 2 bytes per row and holds 2 * 3 + 1 = 7
  // bytes, the last one being the zero byte after the rows.
  data_.assign(static_cast<size_t>(rowBytes_) * static_cast<size_t>(height) + 1, 0);
}

// Copies the pixels under a new segment number. No size check is needed, since the other bitmap
// passed it when it was made or grown.
BilevelImage::BilevelImage(uint32_t number, const BilevelImage& other)
    : Jbig2StoredSegment(number),
      width_(other.width_),
      height_(other.height_),
      rowBytes_(other.rowBytes_),
      data_(other.data_) {}

void BilevelImage::ClearToZero() { std::fill(data_.begin(), data_.end() - 1, uint8_t{0}); }

// Also sets the padding bits at the right end of each row when the width is no multiple of 8. The
// byte after the last row stays 0.
void BilevelImage::SetToOne() { std::fill(data_.begin(), data_.end() - 1, uint8_t{0xFF}); }

std::unique_ptr<BilevelImage> BilevelImage::Slice(int x, int y, int w, int h) const {
  if (!IsAcceptableSize(w, h)) return nullptr;
  auto out = std::make_unique<BilevelImage>(0, w, h);
  // Combining with replace at the negated offset copies exactly the overlap.
  out->Combine(*this, -x, -y, 4);
  return out;
}

bool BilevelImage::Grow(int newHeight, int pixel) {
  if (newHeight <= height_) return true;
  if (!IsAcceptableSize(width_, newHeight)) return false;
  // The trailing zero byte is taken off first. Left in place, it would become the first byte of
  // the new rows and stay 0 even when they are filled with ones. The resize may move the data, so
  // pointers from Data() or Row() do not survive a call that grows.
  data_.pop_back();
  data_.resize(static_cast<size_t>(rowBytes_) * static_cast<size_t>(newHeight),
               pixel ? uint8_t{0xFF} : uint8_t{0});
  data_.push_back(0);
  height_ = newHeight;
  return true;
}

void BilevelImage::DuplicateRow(int to, int from) {
  // Rows outside the bitmap leave it unchanged. Equal rows are refused too, because memcpy must
  // not be given overlapping ranges.
  if (to < 0 || from < 0 || to >= height_ || from >= height_ || to == from) return;
  std::memcpy(Row(to), Row(from), static_cast<size_t>(rowBytes_));
}

namespace {

// Eight source pixels starting at column sx (may be negative), 0 outside.
inline uint32_t SourceByteAt(const uint8_t* row, int rowBytes, int sx) {
  // With sx = 5, the last three bits of byte 0 become the top of the result and the first five
  // bits of byte 1 the rest. Bytes beyond the row count as 0.
  if (sx >= 0) {
    int i = sx >> 3;
    int shift = sx & 7;
    uint32_t hi = i < rowBytes ? row[i] : 0;
    if (shift == 0) return hi;
    uint32_t lo = i + 1 < rowBytes ? row[i + 1] : 0;
    return ((hi << shift) | (lo >> (8 - shift))) & 0xFF;
  }
  if (sx <= -8) return 0;
  // Here sx is -7 to -1. With sx = -3 the result is three zero pixels followed by the first five
  // pixels of the row.
  return static_cast<uint32_t>(row[0]) >> (-sx);
}

}  // namespace

void BilevelImage::Combine(const BilevelImage& source, int x, int y, int op) {
  if (op < 0 || op > 4) return;
  // The overlap is a half-open rectangle in this bitmap's coordinates. It is computed in 64 bits
  // because x and y can come straight from the file and adding the source size could overflow an
  // int.
  int64_t dx0 = std::max<int64_t>(0, x);
  int64_t dx1 = std::min<int64_t>(width_, int64_t{x} + source.width_);
  int64_t dy0 = std::max<int64_t>(0, y);
  int64_t dy1 = std::min<int64_t>(height_, int64_t{y} + source.height_);
  if (dx0 >= dx1 || dy0 >= dy1) return;
  int firstByte = static_cast<int>(dx0 >> 3);
  int lastByte = static_cast<int>((dx1 - 1) >> 3);
  for (int64_t dy = dy0; dy < dy1; ++dy) {
    const uint8_t* src = source.Row(static_cast<int>(dy - y));
    uint8_t* dst = Row(static_cast<int>(dy));
    for (int b = firstByte; b <= lastByte; ++b) {
      int bx = b * 8;
      int from = static_cast<int>(std::max<int64_t>(dx0, bx)) - bx;
      int to = static_cast<int>(std::min<int64_t>(dx1, bx + 8)) - bx;
      // Selects the bits of this byte that lie inside the overlap. For columns 3 to 12, byte 0 has
      // from = 3 and to = 8, giving 0x1F, and byte 1 has from = 0 and to = 5, giving 0xF8.
      uint32_t mask = (0xFFu >> from) & (0xFFu << (8 - to)) & 0xFF;
      // Padding bits of the source may be picked up here, but the mask ends at dx1 and so keeps
      // them out of the result.
      uint32_t s = SourceByteAt(src, source.rowBytes_, bx - x);
      uint32_t d = dst[b];
      uint32_t r;
      switch (op) {
        case 0:
          r = d | s;
          break;
        case 1:
          r = d & s;
          break;
        case 2:
          r = d ^ s;
          break;
        case 3:
          r = ~(d ^ s);
          break;
        default:
          r = s;
          break;
      }
      dst[b] = static_cast<uint8_t>((d & ~mask) | (r & mask));
    }
  }
}

// ---- Jbig2Decoder: the stream ----

Jbig2Decoder::Jbig2Decoder(ByteStream* underlying, const PdfValue& globals)
    : DecodeFilter(underlying),
      genericContexts_(std::make_unique<MqContextSet>(2)),
      refinementContexts_(std::make_unique<MqContextSet>(2)),
      iaid_(std::make_unique<MqContextSet>(2)) {
  globals.Clone(&globals_);
}

Jbig2Decoder::~Jbig2Decoder() {
  page_.reset();
  globalSegments_.clear();
  pageSegments_.clear();
  cursor_ = end_ = nullptr;
  globals_.Release();
  delete underlying_;
}

void Jbig2Decoder::StopReading() {
  // cursor_ and end_ point into the page's data, so they are cleared along with it. ReadByte and
  // PeekByte then return -1 until another Rewind.
  page_.reset();
  globalSegments_.clear();
  pageSegments_.clear();
  cursor_ = end_ = nullptr;
  DecodeFilter::StopReading();
}

void Jbig2Decoder::ReadAllOf(ByteStream* stream, std::vector<uint8_t>* bytes) {
  bytes->clear();
  int c;
  // The size is tested before the read, so no byte beyond the limit is taken from the stream.
  while (static_cast<int64_t>(bytes->size()) < kMaxStreamBytes && (c = stream->ReadByte()) >= 0) {
    bytes->push_back(static_cast<uint8_t>(c));
  }
}

// Each call decodes everything again from the start, with no segments, page or used budget carried
// over from the previous one.
void Jbig2Decoder::Rewind() {
  page_.reset();
  globalSegments_.clear();
  pageSegments_.clear();
  cursor_ = end_ = nullptr;
  pageWidth_ = pageHeight_ = currentPageHeight_ = 0;
  defaultPixel_ = 0;
  storedPixels_ = 0;
  decodedPixels_ = 0;
  std::vector<uint8_t> bytes;
  if (globals_.IsStream()) {
    ByteStream* globals = globals_.GetStream();
    globals->Rewind();
    ReadAllOf(globals, &bytes);
    globals->StopReading();
    // The globals come first so that the page's own segments can refer to them. The flag makes
    // StoreSegment put them in the global list.
    readingGlobals_ = true;
    ReadSegments(bytes);
    readingGlobals_ = false;
  }
  underlying_->Rewind();
  ReadAllOf(underlying_, &bytes);
  ReadSegments(bytes);
  SelectStream(nullptr);
  if (page_ != nullptr) {
    cursor_ = page_->Data();
    // The end is computed from the rows and not from the vector's size, which leaves out the extra
    // byte after the last row.
    end_ = cursor_ + static_cast<size_t>(page_->RowBytes()) * static_cast<size_t>(page_->Height());
  }
}

int Jbig2Decoder::ReadByte() {
  if (cursor_ == nullptr || cursor_ >= end_) return -1;
  // Bitmaps hold 1 for black while the filter delivers 0 for black, so each byte is inverted: 0xF0
  // is returned as 0x0F.
  return *cursor_++ ^ 0xFF;
}

int Jbig2Decoder::PeekByte() {
  if (cursor_ == nullptr || cursor_ >= end_) return -1;
  return *cursor_ ^ 0xFF;
}

ByteString* Jbig2Decoder::MakePsFilterText(int, const char*) { return nullptr; }

bool Jbig2Decoder::HoldsBinary(bool) { return underlying_->HoldsBinary(true); }

// The three bit decoders and the byte readers share one stream, so bytes taken by one are gone for
// the others. For prefix_, SetStream clears the past-end count but not the buffered bits; Reset
// drops those.
void Jbig2Decoder::SelectStream(ByteStream* stream) {
  current_ = stream;
  mq_.SetStream(stream);
  prefix_.SetStream(stream);
  mmr_.SetStream(stream);
}

// ---- stored segments ----

Jbig2StoredSegment* Jbig2Decoder::FindSegment(uint32_t number) {
  // Globals are searched first, so a global segment wins over a page segment of the same number,
  // and within a list the one stored earliest wins. The list keeps ownership: the pointer dies
  // with DiscardSegment or a Rewind.
  for (auto& s : globalSegments_) {
    if (s->Number() == number) return s.get();
  }
  for (auto& s : pageSegments_) {
    if (s->Number() == number) return s.get();
  }
  return nullptr;
}

void Jbig2Decoder::DiscardSegment(uint32_t number) {
  for (auto* list : {&globalSegments_, &pageSegments_}) {
    for (auto it = list->begin(); it != list->end(); ++it) {
      if ((*it)->Number() == number) {
        // Destroys the segment that FindSegment would have returned. The erase invalidates the
        // iterator, so the loop must not go on.
        list->erase(it);
        return;
      }
    }
  }
}

void Jbig2Decoder::StoreSegment(std::unique_ptr<Jbig2StoredSegment> segment) {
  (readingGlobals_ ? globalSegments_ : pageSegments_).push_back(std::move(segment));
}

bool Jbig2Decoder::ChargeDecoding(int64_t pixels) {
  // The amount is added even when it breaks the budget, so later charges fail as well until Rewind
  // sets the count back to 0.
  decodedPixels_ += pixels;
  if (decodedPixels_ <= BilevelImage::MaxDecodedPixels()) return true;
  ReportError(current_ != nullptr ? current_->Tell() : -1, "Too much JBIG2 data to decode");
  return false;
}

// ---- byte readers ----

bool Jbig2Decoder::ReadU8(uint32_t* value) {
  int c = current_ != nullptr ? current_->ReadByte() : -1;
  if (c < 0) return false;
  *value = static_cast<uint32_t>(c);
  return true;
}

bool Jbig2Decoder::ReadS8(int* value) {
  uint32_t v;
  // The byte is read as two's complement: 0xFE is 254 and becomes 254 - 256 = -2.
  if (!ReadU8(&v)) return false;
  *value = v >= 128 ? static_cast<int>(v) - 256 : static_cast<int>(v);
  return true;
}

bool Jbig2Decoder::ReadU16(uint32_t* value) {
  uint32_t a, b;
  // Values are big-endian. On failure the output is left alone, but a first byte that was read
  // stays consumed.
  if (!ReadU8(&a) || !ReadU8(&b)) return false;
  *value = (a << 8) | b;
  return true;
}

bool Jbig2Decoder::ReadU32(uint32_t* value) {
  uint32_t a, b;
  if (!ReadU16(&a) || !ReadU16(&b)) return false;
  *value = (a << 16) | b;
  return true;
}

// ---- segment headers ----

namespace {

// Reads big-endian values from a byte block; false past its end.
class HeaderReader {
 public:
  HeaderReader(const std::vector<uint8_t>& bytes, size_t pos) : bytes_(bytes), pos_(pos) {}
  bool Read(int size, uint32_t* value) {
    // Relies on pos_ never exceeding the size, since the unsigned difference would otherwise wrap.
    // The constructor's caller must ensure that; Read and Skip keep it so.
    if (bytes_.size() - pos_ < static_cast<size_t>(size)) return false;
    uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | bytes_[pos_++];
    *value = v;
    return true;
  }
  bool Skip(size_t n) {
    if (bytes_.size() - pos_ < n) return false;
    pos_ += n;
    return true;
  }
  size_t Position() const { return pos_; }
  size_t Left() const { return bytes_.size() - pos_; }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t pos_;
};

// Covers intermediate regions as well as immediate ones, but not the dictionaries, types 0 and 16,
// which may come before a page exists.
bool IsRegionType(int type) { return (type >= 4 && type <= 7) || (type >= 20 && type <= 43); }

}  // namespace

void Jbig2Decoder::ReadSegments(const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  while (true) {
    HeaderReader in(bytes, pos);
    SegmentHeader header;
    // Fewer than four bytes left is the normal end and is not reported. A header that breaks off
    // later is.
    if (!in.Read(4, &header.number)) return;
    uint32_t flags = 0, countByte = 0, count = 0;
    uint32_t pageAssociation = 0;
    bool ok = in.Read(1, &flags) && in.Read(1, &countByte);
    if (ok) {
      header.type = static_cast<int>(flags & 0x3F);
      count = countByte >> 5;
      // A 7 in the top three bits marks the long form, with a 29-bit count. The bytes E0 00 00 10
      // give 16 referred segments, followed by (16 + 8) / 8 = 3 bytes for their 17 retention bits.
      if (count == 7) {
        uint32_t rest;
        ok = in.Read(3, &rest);
        count = ((countByte << 24) | rest) & 0x1FFFFFFF;
        // One retention bit for this segment and one per referred segment.
        ok = ok && in.Skip((static_cast<size_t>(count) + 8) / 8);
      }
    }
    if (ok) {
      // The width of the referred numbers follows from this segment's own number: one byte up to
      // 256, two up to 65536, four above.
      int size = header.number <= 256 ? 1 : header.number <= 65536 ? 2 : 4;
      // The count is checked against the bytes present before anything is held.
      ok = static_cast<uint64_t>(count) * static_cast<uint64_t>(size) <= in.Left();
      for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t n = 0;
        ok = in.Read(size, &n);
        if (ok) header.referred.push_back(n);
      }
    }
    // This field is four bytes wide when flag 0x40 is set and one byte otherwise. The right width
    // matters because the data length follows directly.
    ok = ok && in.Read((flags & 0x40) ? 4 : 1, &pageAssociation);
    ok = ok && in.Read(4, &header.dataLength);
    if (!ok) {
      ReportError(static_cast<int64_t>(in.Position()), "Unexpected end of JBIG2 data");
      return;
    }
    if (page_ == nullptr && IsRegionType(header.type)) return;
    size_t dataStart = in.Position();
    size_t left = bytes.size() - dataStart;
    // An unknown length (all ones) takes the rest of the data.
    bool unknownLength = header.dataLength == 0xFFFFFFFFu;
    size_t length = unknownLength ? left : std::min<size_t>(header.dataLength, left);
    MemorySource data(bytes.data(), static_cast<int64_t>(dataStart), static_cast<int64_t>(length),
                      nullptr);
    SelectStream(&data);
    bool goOn = DispatchSegment(header);
    // The stream is a local of this loop turn, so the decoders must let go of it before it is
    // destroyed.
    SelectStream(nullptr);
    if (!goOn || unknownLength) return;
    // Checked only after the dispatch, so a segment that is cut short is still decoded from the
    // bytes there are.
    if (header.dataLength > left) {
      ReportError(static_cast<int64_t>(bytes.size()), "Unexpected end of JBIG2 data");
      return;
    }
    // A header takes at least 11 bytes, so the position advances even for a segment without data
    // and the loop ends.
    pos = dataStart + length;
  }
}

bool Jbig2Decoder::DispatchSegment(const SegmentHeader& header) {
  int type = header.type;
  int64_t length = header.dataLength == 0xFFFFFFFFu ? -1 : header.dataLength;
  switch (type) {
    case 0:
      // Only this handler and ReadPageInfo can stop the reading. After the other types it
      // continues with the next segment, even if one was damaged.
      return ReadSymbolDictionary(header);
    case 4:
    case 6:
    case 7:
      ReadTextRegion(header, type != 4);
      return true;
    case 16:
      ReadPatternDictionary(header, length);
      return true;
    case 20:
    case 22:
    case 23:
      ReadHalftoneRegion(header, type != 20);
      return true;
    case 36:
    case 38:
    case 39:
      ReadGenericRegion(header, type != 36, length);
      return true;
    case 40:
    case 42:
    case 43:
      ReadRefinementRegion(header, type != 40);
      return true;
    case 48:
      return ReadPageInfo();
    case 50:
    case 52:
    case 62:
      return true;
    case 53:
      ReadCodeTable(header);
      return true;
    default:
      // An unknown type is reported and skipped, which works because ReadSegments advances by the
      // declared length.
      ReportError(current_ != nullptr ? current_->Tell() : -1, "Unknown JBIG2 segment type %d",
                  type);
      return true;
  }
}

// ---- page and regions ----

bool Jbig2Decoder::ReadPageInfo() {
  uint32_t width, height, xres, yres, flags, striping;
  if (!ReadU32(&width) || !ReadU32(&height) || !ReadU32(&xres) || !ReadU32(&yres) ||
      !ReadU8(&flags) || !ReadU16(&striping)) {
    ReportError(current_ != nullptr ? current_->Tell() : -1, "Unexpected end of JBIG2 data");
    return false;
  }
  // An all-ones height means it is not known yet. The page then starts with the low 15 bits of the
  // striping field as its height, so 0x8040 gives 64 rows, and GrowPageFor extends it.
  uint32_t current = height == 0xFFFFFFFFu ? (striping & 0x7FFF) : height;
  if (!BilevelImage::IsAcceptableSize(width, current)) {
    ReportError(current_->Tell(), "Bad size of JBIG2 page (%u x %u)", width, current);
    page_.reset();
    return false;
  }
  pageWidth_ = width;
  // Keeps the raw value: all ones here is what later allows GrowPageFor to grow the page.
  pageHeight_ = height;
  currentPageHeight_ = current;
  defaultPixel_ = (flags >> 2) & 1;
  page_ = std::make_unique<BilevelImage>(0, static_cast<int>(width), static_cast<int>(current));
  page_->Fill(defaultPixel_);
  return true;
}

bool Jbig2Decoder::ReadRegionInfo(Jbig2RegionInfo* info) {
  uint32_t w, h, x, y, flags;
  if (!ReadU32(&w) || !ReadU32(&h) || !ReadU32(&x) || !ReadU32(&y) || !ReadU8(&flags)) {
    return false;
  }
  info->width = w;
  info->height = h;
  // The offsets are signed, so a region may start left of or above the page: 0xFFFFFFFF becomes
  // -1. Width and height are passed on unchecked.
  info->x = static_cast<int32_t>(x);
  info->y = static_cast<int32_t>(y);
  // Three bits allow 5 to 7 as well, for which Combine does nothing.
  info->combinationOperator = static_cast<int>(flags & 7);
  return true;
}

void Jbig2Decoder::GrowPageFor(int64_t end) {
  if (page_ == nullptr || pageHeight_ != 0xFFFFFFFFu || end <= page_->Height()) return;
  // The cap makes the cast to int valid. Grow may still refuse the capped height because of the
  // width; the page then keeps its size and Combine clips the region.
  if (page_->Grow(static_cast<int>(std::min<int64_t>(end, BilevelImage::MaxPixels())),
                  defaultPixel_)) {
    currentPageHeight_ = static_cast<uint32_t>(page_->Height());
  } else {
    ReportError(current_ != nullptr ? current_->Tell() : -1, "Bad size of JBIG2 page");
  }
}

void Jbig2Decoder::PlaceRegion(std::unique_ptr<BilevelImage> region, const Jbig2RegionInfo& info,
                               bool immediate, uint32_t number) {
  if (region == nullptr) return;
  if (immediate) {
    if (page_ == nullptr) return;
    // Growing must come before combining, or the new rows would be clipped. On a 64-row striped
    // page, a region of 10 rows at y = 60 needs 70.
    GrowPageFor(int64_t{info.y} + region->Height());
    page_->Combine(*region, info.x, info.y, info.combinationOperator);
  } else {
    // The region gets its segment number before it is stored, since FindSegment looks it up by
    // that number.
    region->SetNumber(number);
    StoreSegment(std::move(region));
  }
}

}  // namespace morvenda::document
