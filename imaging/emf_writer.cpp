/*
 * Turns drawing calls into metafile records and appends them to file_ as they are made. Create
 * resets the state and writes a header with zero counts, the drawing methods add records, and
 * Close appends the end record and rewrites the header in place. Along the way records_ counts
 * records, slots_ tracks the handles in use and bounds_ grows around what was painted, all for
 * that second header. An unknown handle, an unusable bitmap or a file too large for 32-bit sizes
 * marks file_ as failed instead of throwing, so the outcome shows at Close.
 */
#include "imaging/emf_writer.h"

#include <algorithm>
#include <limits>

#include "imaging/record_buffer.h"

namespace morvenda::imaging {

namespace {

constexpr uint32_t kSignature = 0x464D4520;  // " EMF"
constexpr uint32_t kVersion = 0x00010000;
constexpr uint32_t kStretchDIBitsFixedSize = 80;
constexpr uint32_t kEofSize = 20;

void PutRect(RecordBuffer& record, const EmfRect& rect) {
  record.PutI32(rect.left);
  record.PutI32(rect.top);
  record.PutI32(rect.right);
  record.PutI32(rect.bottom);
}

// Edges are computed in 64 bits, where position plus size cannot overflow, and pinned to the
// 32-bit range only when stored.
int32_t Clamp32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// Stock objects that select as pens or brushes (the rest are fonts and palettes).
bool IsStockPen(ObjectHandle object) {
  // The high bit marks a stock handle and the rest is its index: 0x80000007 gives 7, a pen.
  uint32_t index = object & 0x7FFFFFFF;
  return index == 6 || index == 7 || index == 8 || index == 19;
}
bool IsStockBrush(ObjectHandle object) {
  uint32_t index = object & 0x7FFFFFFF;
  return index <= 5 || index == 18;
}

}  // namespace

bool EmfWriter::Create(const std::string& path, const EmfRect& frame,
                       const std::string& application, const std::string& title,
                       const ScreenMetrics& screen) {
  frame_ = frame;
  screen_ = screen;
  description_.clear();
  if (!application.empty() || !title.empty()) {
    // Plain ASCII texts, widened as they are.
    for (char c : application) description_.push_back(static_cast<unsigned char>(c));
    // Each text ends in a zero and one more ends the pair: "AB" and "C" become A, B, 0, C, 0, 0,
    // six units or 12 bytes. With both texts empty nothing is stored and the header gives offset
    // 0.
    description_.push_back(0);
    for (char c : title) description_.push_back(static_cast<unsigned char>(c));
    description_.push_back(0);
    description_.push_back(0);
  }
  records_ = 0;
  // Slot 0 is set aside for the metafile, so AllocateSlot hands out handles from 1.
  slots_.assign(1, SlotKind::Free);
  currentPen_ = kStockBlackPen;
  currentBrush_ = kStockWhiteBrush;
  hasBounds_ = false;
  // Right below left means empty; the header keeps these values if nothing is painted.
  bounds_ = EmfRect{0, 0, -1, -1};
  if (!file_.Open(path)) return false;
  // A placeholder with the final size; Close writes the counts into it.
  std::vector<uint8_t> header;
  BuildHeader(0, 0, header);
  // Emit counts the header as the first record. Close rewrites its bytes without counting it
  // again.
  Emit(header.data(), header.size());
  return file_.IsOk();
}

void EmfWriter::BuildHeader(uint32_t totalBytes, uint32_t totalRecords,
                            std::vector<uint8_t>& out) const {
  RecordBuffer record;
  const uint32_t descriptionBytes = static_cast<uint32_t>(description_.size() * 2);
  // Rounded up to a multiple of 4, which PadTo4 below fills: 7 description units take 14 bytes,
  // 108 + 14 = 122, and the record is 124 bytes long.
  const uint32_t size = (kHeaderFixedSize + descriptionBytes + 3) / 4 * 4;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::Header));
  record.PutU32(size);
  PutRect(record, bounds_);
  PutRect(record, frame_);
  record.PutU32(kSignature);
  record.PutU32(kVersion);
  record.PutU32(totalBytes);
  record.PutU32(totalRecords);
  // Deleted slots stay in the vector for reuse, so its size is the largest the table has been,
  // slot 0 included.
  record.PutU16(static_cast<uint32_t>(slots_.size()));
  record.PutU16(0);
  // Counted in 16-bit units, not bytes.
  record.PutU32(static_cast<uint32_t>(description_.size()));
  record.PutU32(description_.empty() ? 0 : kHeaderFixedSize);
  record.PutU32(0);  // no palette
  record.PutI32(screen_.widthPixels);
  record.PutI32(screen_.heightPixels);
  record.PutI32(screen_.widthMillimetres);
  record.PutI32(screen_.heightMillimetres);
  record.PutU32(0);  // no pixel format
  record.PutU32(0);
  record.PutU32(0);  // no OpenGL records
  record.PutI32(screen_.widthMillimetres * 1000);
  record.PutI32(screen_.heightMillimetres * 1000);
  for (char16_t c : description_) record.PutU16(c);
  record.PadTo4();
  out.assign(record.Data(), record.Data() + record.Size());
}

void EmfWriter::Emit(const uint8_t* data, size_t size) {
  // Sizes and offsets of the format are 32-bit.
  if (file_.Size() + size + kEofSize > std::numeric_limits<uint32_t>::max()) {
    file_.MarkFailed();
    return;
  }
  file_.Write(data, size);
  ++records_;
}

// Takes the lowest free slot and grows the table only when there is none: with pen 1 and brush 2
// made and 1 deleted, the next object gets 1 again.
ObjectHandle EmfWriter::AllocateSlot(SlotKind kind) {
  for (size_t i = 1; i < slots_.size(); ++i) {
    if (slots_[i] == SlotKind::Free) {
      slots_[i] = kind;
      return static_cast<ObjectHandle>(i);
    }
  }
  slots_.push_back(kind);
  return static_cast<ObjectHandle>(slots_.size() - 1);
}

// Answers Free for whatever cannot be selected as a pen or brush: other stock objects, handles
// past the table and deleted slots. SelectObject and DeleteObject rely on this to refuse them.
EmfWriter::SlotKind EmfWriter::KindOf(ObjectHandle object) const {
  if (object & 0x80000000) {
    if (IsStockPen(object)) return SlotKind::Pen;
    if (IsStockBrush(object)) return SlotKind::Brush;
    return SlotKind::Free;
  }
  if (object == kNoObject || object >= slots_.size()) return SlotKind::Free;
  return slots_[object];
}

void EmfWriter::AddBounds(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  // An empty area paints nothing and must not widen the bounds.
  if (right < left || bottom < top) return;
  // The first area replaces the empty bounds. Merging with them would pull in their 0, so an area
  // starting at 10 would be reported from 0.
  if (!hasBounds_) {
    bounds_ = EmfRect{Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
    hasBounds_ = true;
    return;
  }
  bounds_.left = std::min(bounds_.left, Clamp32(left));
  bounds_.top = std::min(bounds_.top, Clamp32(top));
  bounds_.right = std::max(bounds_.right, Clamp32(right));
  bounds_.bottom = std::max(bounds_.bottom, Clamp32(bottom));
}

ObjectHandle EmfWriter::CreatePen(uint32_t style, int width, ColorRef color) {
  // Checked before a slot is taken, so a failed file does not use up handles.
  if (!file_.IsOk()) return kNoObject;
  ObjectHandle handle = AllocateSlot(SlotKind::Pen);
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::CreatePen));
  // Seven 4-byte fields: type, size, handle, style, width, the unused y and colour.
  record.PutU32(28);
  record.PutU32(handle);
  record.PutU32(style);
  record.PutI32(width);  // the width is a point whose y is unused
  record.PutI32(0);
  record.PutU32(color);
  Emit(record.Data(), record.Size());
  return handle;
}

ObjectHandle EmfWriter::CreateSolidBrush(ColorRef color) {
  if (!file_.IsOk()) return kNoObject;
  ObjectHandle handle = AllocateSlot(SlotKind::Brush);
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::CreateBrushIndirect));
  // Six 4-byte fields, the unused hatch included.
  record.PutU32(24);
  record.PutU32(handle);
  record.PutU32(kBrushSolid);
  record.PutU32(color);
  record.PutU32(0);  // hatch, unused for a solid brush
  Emit(record.Data(), record.Size());
  return handle;
}

ObjectHandle EmfWriter::SelectObject(ObjectHandle object) {
  SlotKind kind = KindOf(object);
  if (kind == SlotKind::Free) {
    // Naming an object that does not exist would leave a reader guessing.
    file_.MarkFailed();
    return kNoObject;
  }
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::SelectObject));
  record.PutU32(12);
  record.PutU32(object);
  Emit(record.Data(), record.Size());
  // Pen and brush are tracked apart, so selecting a pen returns the pen before it, which the
  // caller can select again to restore it.
  ObjectHandle& current = kind == SlotKind::Pen ? currentPen_ : currentBrush_;
  ObjectHandle previous = current;
  current = object;
  return previous;
}

void EmfWriter::DeleteObject(ObjectHandle object) {
  // Stock objects have no slot here and cannot be deleted; a second delete of the same handle also
  // fails, as its slot is Free by then.
  if ((object & 0x80000000) || KindOf(object) == SlotKind::Free) {
    file_.MarkFailed();
    return;
  }
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::DeleteObject));
  record.PutU32(12);
  record.PutU32(object);
  Emit(record.Data(), record.Size());
  // Freed after the record is written, so a later create record can reuse the number.
  slots_[object] = SlotKind::Free;
}

// The record keeps the corners as given, while the bounds are taken from the sorted edges: (10,
// 20, 110, 70) adds 10, 20, 109, 69. Widening to 64 bits comes before the subtraction, so the
// lowest int does not overflow.
void EmfWriter::Rectangle(int left, int top, int right, int bottom) {
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::Rectangle));
  record.PutU32(24);
  PutRect(record, EmfRect{left, top, right, bottom});
  Emit(record.Data(), record.Size());
  // The right and bottom edges are outside the painted area.
  AddBounds(std::min(left, right), std::min(top, bottom), int64_t{std::max(left, right)} - 1,
            int64_t{std::max(top, bottom)} - 1);
}

void EmfWriter::SetStretchBltMode(uint32_t mode) {
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::SetStretchBltMode));
  record.PutU32(12);
  record.PutU32(mode);
  Emit(record.Data(), record.Size());
}

void EmfWriter::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                              int ySrc, int srcWidth, int srcHeight, const DibView& dib,
                              uint32_t usage, uint32_t rasterOp) {
  // Header and rows are each padded to 4 bytes within the record. A 40-byte header with 48 bytes
  // of rows gives 80 + 40 + 48 = 168.
  const uint64_t headerBytes = (uint64_t{dib.headerSize} + 3) / 4 * 4;
  const uint64_t bitsBytes = (uint64_t{dib.bitsSize} + 3) / 4 * 4;
  const uint64_t total = kStretchDIBitsFixedSize + headerBytes + bitsBytes;
  if (!dib.header || dib.headerSize < 40 || !dib.bits ||
      total > std::numeric_limits<uint32_t>::max()) {
    file_.MarkFailed();
    return;
  }
  // Sizes may be negative, so the edges are sorted: xDest 100 with destWidth -50 covers 50 to 99.
  // The -1 makes the right and bottom edges inclusive.
  const int64_t x0 = std::min<int64_t>(xDest, int64_t{xDest} + destWidth);
  const int64_t y0 = std::min<int64_t>(yDest, int64_t{yDest} + destHeight);
  const int64_t x1 = std::max<int64_t>(xDest, int64_t{xDest} + destWidth) - 1;
  const int64_t y1 = std::max<int64_t>(yDest, int64_t{yDest} + destHeight) - 1;
  RecordBuffer record;
  record.PutU32(static_cast<uint32_t>(EmfRecordType::StretchDIBits));
  record.PutU32(static_cast<uint32_t>(total));
  PutRect(record, EmfRect{Clamp32(x0), Clamp32(y0), Clamp32(x1), Clamp32(y1)});
  record.PutI32(xDest);
  record.PutI32(yDest);
  record.PutI32(xSrc);
  record.PutI32(ySrc);
  record.PutI32(srcWidth);
  record.PutI32(srcHeight);
  record.PutU32(kStretchDIBitsFixedSize);  // the bitmap header follows at once
  record.PutU32(static_cast<uint32_t>(dib.headerSize));
  // Offsets count the padding, while the byte counts beside them do not. With a 40-byte header the
  // rows start at 120.
  record.PutU32(static_cast<uint32_t>(kStretchDIBitsFixedSize + headerBytes));
  record.PutU32(static_cast<uint32_t>(dib.bitsSize));
  record.PutU32(usage);
  record.PutU32(rasterOp);
  record.PutI32(destWidth);
  record.PutI32(destHeight);
  record.PutBytes(dib.header, dib.headerSize);
  record.PadTo4();
  // Emit's size check, repeated because this record goes out in several writes. It must come
  // before the first of them, or a refused record would be left half written.
  if (file_.Size() + total + kEofSize > std::numeric_limits<uint32_t>::max()) {
    file_.MarkFailed();
    return;
  }
  // The rows go straight from the picture to the file, without a copy.
  file_.Write(record.Data(), record.Size());
  file_.Write(dib.bits, dib.bitsSize);
  static const uint8_t kZeros[4] = {};
  // At most 3 bytes, and none when the rows already end on a multiple of 4.
  file_.Write(kZeros, static_cast<size_t>(bitsBytes - dib.bitsSize));
  // Counted once by hand for the three writes above.
  ++records_;
  AddBounds(x0, y0, x1, y1);
}

bool EmfWriter::Close() {
  if (!file_.IsOpen()) return false;
  RecordBuffer eof;
  eof.PutU32(static_cast<uint32_t>(EmfRecordType::Eof));
  eof.PutU32(kEofSize);
  eof.PutU32(0);   // no palette entries
  eof.PutU32(16);  // where they would start
  // The end record closes with its own size again, so that a reader can find it from the end of
  // the file.
  eof.PutU32(kEofSize);
  file_.Write(eof.Data(), eof.Size());
  ++records_;
  // Emit kept the size within 32 bits, the end record included.
  std::vector<uint8_t> header;
  // Only after the end record is written do the file size and records_ hold their final values.
  BuildHeader(static_cast<uint32_t>(file_.Size()), records_, header);
  // The new header has the length of the placeholder, since that depends only on description_,
  // which stays as Create set it. A different length would overwrite the next record or leave a
  // gap.
  file_.Rewrite(0, header.data(), header.size());
  return file_.Commit();
}

}  // namespace morvenda::imaging
