/*
 * Builds each drawing call as a record in a RecordBuffer and sends it through Emit to the output
 * file. Create has to come first: it writes a header whose totals are zero, and Close overwrites
 * that header once the size and the largest record are known. usedSlots_ mirrors the object table
 * a reader builds while playing the file, so handles depend on the order of creations and
 * deletions. A drawing call that cannot be stored marks the file failed, and the outcome shows in
 * the result of Close.
 */
#include "imaging/wmf_writer.h"

#include <algorithm>
#include <limits>

#include "imaging/record_buffer.h"

namespace morvenda::imaging {

namespace {

constexpr uint16_t kMemoryMetafile = 1;
constexpr uint16_t kVersion = 0x0300;  // device-independent bitmaps allowed
// Two words of size and one of function; the end record has no parameters.
constexpr uint32_t kEofWords = 3;

// Starts a record: the size in 16-bit words, then the function.
void BeginRecord(RecordBuffer& record, uint32_t words, WmfRecordFunction function) {
  record.PutU32(words);
  record.PutU16(static_cast<uint16_t>(function));
}

}  // namespace

bool WmfWriter::Create(const std::string& path) {
  usedSlots_.clear();
  largestRecordWords_ = 0;
  if (!file_.Open(path)) return false;
  std::vector<uint8_t> header;
  // The totals are not known yet; these 18 bytes hold the place that Close rewrites.
  BuildHeader(0, header);
  file_.Write(header.data(), header.size());
  return file_.IsOk();
}

void WmfWriter::BuildHeader(uint32_t totalWords, std::vector<uint8_t>& out) const {
  RecordBuffer record;
  record.PutU16(kMemoryMetafile);
  record.PutU16(kHeaderWords);
  record.PutU16(kVersion);
  record.PutU32(totalWords);  // low word first, as the format splits it
  // The table never shrinks, so its size is the highest number of objects alive at once: create,
  // delete, create gives 1, not 2.
  record.PutU16(static_cast<uint32_t>(usedSlots_.size()));
  record.PutU32(largestRecordWords_);
  record.PutU16(0);  // no parameters
  out.assign(record.Data(), record.Data() + record.Size());
}

void WmfWriter::Emit(const uint8_t* data, size_t size, const uint8_t* payload, size_t payloadSize) {
  // Both refusals come before the first write, so a rejected record leaves no partial bytes. An
  // odd byte count is refused because the size field counts whole words.
  const uint64_t bytes = uint64_t{size} + payloadSize;
  // The file size is counted in 16-bit words in 32 bits.
  if (bytes % 2 != 0 ||
      (file_.Size() + bytes) / 2 + kEofWords > std::numeric_limits<uint32_t>::max()) {
    file_.MarkFailed();
    return;
  }
  file_.Write(data, size);
  file_.Write(payload, payloadSize);
  largestRecordWords_ = std::max(largestRecordWords_, static_cast<uint32_t>(bytes / 2));
}

ObjectHandle WmfWriter::AllocateSlot() {
  // A reader fills the lowest free slot of its table, so we must too.
  auto free = std::find(usedSlots_.begin(), usedSlots_.end(), false);
  // With no free slot this is the table's size, the index that push_back then fills. Slots {used,
  // free, used} give index 1 and handle 2.
  size_t index = static_cast<size_t>(free - usedSlots_.begin());
  if (free == usedSlots_.end()) {
    usedSlots_.push_back(true);
  } else {
    *free = true;
  }
  return static_cast<ObjectHandle>(index + 1);
}

// Marks the file failed itself, so callers only have to return.
bool WmfWriter::Fits16(std::initializer_list<int64_t> values) {
  for (int64_t v : values) {
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max()) {
      file_.MarkFailed();
      return false;
    }
  }
  return true;
}

ObjectHandle WmfWriter::CreatePen(uint32_t style, int width, ColorRef color) {
  if (!file_.IsOk() || !Fits16({width})) return kNoObject;
  RecordBuffer record;
  // Eight words: size 2, function 1, style 1, width point 2, colour 2.
  BeginRecord(record, 8, WmfRecordFunction::CreatePenIndirect);
  record.PutU16(style);
  record.PutI16(width);  // the width is a point whose y is unused
  record.PutI16(0);
  record.PutU32(color);
  Emit(record.Data(), record.Size());
  return AllocateSlot();
}

ObjectHandle WmfWriter::CreateSolidBrush(ColorRef color) {
  if (!file_.IsOk()) return kNoObject;
  RecordBuffer record;
  BeginRecord(record, 7, WmfRecordFunction::CreateBrushIndirect);
  record.PutU16(kBrushSolid);
  record.PutU32(color);
  record.PutU16(0);  // hatch, unused for a solid brush
  Emit(record.Data(), record.Size());
  return AllocateSlot();
}

ObjectHandle WmfWriter::SelectObject(ObjectHandle object) {
  if (object == kNoObject || object > usedSlots_.size() || !usedSlots_[object - 1]) {
    file_.MarkFailed();
    return kNoObject;
  }
  RecordBuffer record;
  BeginRecord(record, 4, WmfRecordFunction::SelectObject);
  // Handles count from 1, the index in the record from 0.
  record.PutU16(object - 1);
  Emit(record.Data(), record.Size());
  return kNoObject;
}

void WmfWriter::DeleteObject(ObjectHandle object) {
  if (object == kNoObject || object > usedSlots_.size() || !usedSlots_[object - 1]) {
    file_.MarkFailed();
    return;
  }
  RecordBuffer record;
  BeginRecord(record, 4, WmfRecordFunction::DeleteObject);
  record.PutU16(object - 1);
  Emit(record.Data(), record.Size());
  // A later creation can take this slot and hand out the same number again. Until then, selecting
  // or deleting the old handle fails the check above.
  usedSlots_[object - 1] = false;
}

void WmfWriter::Rectangle(int left, int top, int right, int bottom) {
  if (!Fits16({left, top, right, bottom})) return;
  RecordBuffer record;
  BeginRecord(record, 7, WmfRecordFunction::Rectangle);
  // Parameters are stored last to first.
  record.PutI16(bottom);
  record.PutI16(right);
  record.PutI16(top);
  record.PutI16(left);
  Emit(record.Data(), record.Size());
}

void WmfWriter::SetStretchBltMode(uint32_t mode) {
  RecordBuffer record;
  BeginRecord(record, 4, WmfRecordFunction::SetStretchBltMode);
  record.PutU16(mode);
  Emit(record.Data(), record.Size());
}

void WmfWriter::StretchDIBits(int xDest, int yDest, int destWidth, int destHeight, int xSrc,
                              int ySrc, int srcWidth, int srcHeight, const DibView& dib,
                              uint32_t usage, uint32_t rasterOp) {
  if (!dib.header || dib.headerSize < 40 || !dib.bits || (dib.headerSize + dib.bitsSize) % 2 ||
      !Fits16({xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth, srcHeight})) {
    file_.MarkFailed();
    return;
  }
  // Fourteen words are fixed: size 2, function 1, raster operation 2, usage 1 and eight
  // coordinates. A 40-byte header with 24 bytes of rows gives 14 + 32 = 46 words.
  const uint64_t words = 14 + (uint64_t{dib.headerSize} + dib.bitsSize) / 2;
  if (words > std::numeric_limits<uint32_t>::max()) {
    file_.MarkFailed();
    return;
  }
  RecordBuffer record;
  BeginRecord(record, static_cast<uint32_t>(words), WmfRecordFunction::StretchDib);
  // Parameters are stored last to first, the bitmap after them.
  record.PutU32(rasterOp);
  record.PutU16(usage);
  record.PutI16(srcHeight);
  record.PutI16(srcWidth);
  record.PutI16(ySrc);
  record.PutI16(xSrc);
  record.PutI16(destHeight);
  record.PutI16(destWidth);
  record.PutI16(yDest);
  record.PutI16(xDest);
  record.PutBytes(dib.header, dib.headerSize);
  // The rows go straight from the picture to the file, without a copy.
  Emit(record.Data(), record.Size(), dib.bits, dib.bitsSize);
}

bool WmfWriter::Close() {
  if (!file_.IsOpen()) return false;
  RecordBuffer eof;
  BeginRecord(eof, kEofWords, WmfRecordFunction::Eof);
  Emit(eof.Data(), eof.Size());
  // Emit kept the word count within 32 bits.
  std::vector<uint8_t> header;
  // Taken after the end record is out, so that it is counted too: a metafile without drawing calls
  // has 18 + 6 bytes, 12 words.
  BuildHeader(static_cast<uint32_t>(file_.Size() / 2), header);
  file_.Rewrite(0, header.data(), header.size());
  return file_.Commit();
}

}  // namespace morvenda::imaging
