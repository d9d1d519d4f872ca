// Memory source: reads a range of a block that its creator keeps alive.
#include "engine/document/memory_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace morvenda::document {

MemorySource::MemorySource(const char* block, int64_t start, int64_t length, PdfValue* dict)
    : SourceStream(dict), block_(block) {
  start_ = std::max<int64_t>(start, 0);
  length_ = std::clamp<int64_t>(length, 0, std::numeric_limits<int64_t>::max() - start_);
  position_ = start_;
}

MemorySource::~MemorySource() = default;

void MemorySource::Rewind() { position_ = start_; }

int MemorySource::ReadByte() {
  if (position_ >= start_ + length_) {
    return -1;
  }
  return static_cast<unsigned char>(block_[position_++]);
}

int MemorySource::PeekByte() {
  if (position_ >= start_ + length_) {
    return -1;
  }
  return static_cast<unsigned char>(block_[position_]);
}

size_t MemorySource::ReadBlock(uint8_t* out, size_t count) {
  const int64_t left = std::max<int64_t>(start_ + length_ - position_, 0);
  const size_t run = std::min(count, static_cast<size_t>(left));
  if (run > 0) std::memcpy(out, block_ + position_, run);
  position_ += static_cast<int64_t>(run);
  return run;
}

size_t MemorySource::PeekRun(const uint8_t** data) {
  const int64_t left = std::max<int64_t>(start_ + length_ - position_, 0);
  if (left == 0) return ByteStream::PeekRun(data);
  *data = reinterpret_cast<const uint8_t*>(block_ + position_);
  return static_cast<size_t>(left);
}

int64_t MemorySource::Tell() { return position_; }

void MemorySource::Seek(int64_t offset, int direction) {
  int64_t end = start_ + length_;
  if (direction >= 0) {
    position_ = std::clamp<int64_t>(offset, start_, end);
  } else if (offset <= 0) {
    position_ = end;
  } else {
    // Further back than the range reaches stops at its start.
    position_ = offset >= length_ ? start_ : end - offset;
  }
}

SourceStream* MemorySource::OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) {
  // Clamp the start first and compare the length with what remains, so a
  // huge length (a damaged /Length) cannot wrap past the check.
  int64_t end = start_ + length_;
  int64_t sliceStart = std::clamp<int64_t>(start, 0, end);
  int64_t remaining = end - sliceStart;
  int64_t sliceLength = (!limited || length < 0 || length > remaining) ? remaining : length;
  return new MemorySource(block_, sliceStart, sliceLength, dict);
}

void MemorySource::ShiftStart(int64_t delta) {
  // The start stays inside the block and never moves past the end.
  delta = std::clamp<int64_t>(delta, -start_, length_);
  start_ += delta;
  length_ -= delta;
  position_ = start_;
}

}  // namespace morvenda::document
