// Stored source over a range of a memory block.
#pragma once

#include <cstdint>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

// Reads length bytes of a block from start. The block is not owned: its
// creator keeps it alive while the source lives.
class MemorySource : public SourceStream {
 public:
  // Takes over *dict (null means no dictionary).
  MemorySource(const char* block, int64_t start, int64_t length, PdfValue* dict);
  MemorySource(const uint8_t* block, int64_t start, int64_t length, PdfValue* dict)
      : MemorySource(reinterpret_cast<const char*>(block), start, length, dict) {}
  ~MemorySource() override;

  StreamKind ReportKind() override { return StreamKind::Other; }
  void Rewind() override;
  int ReadByte() override;
  int PeekByte() override;
  size_t ReadBlock(uint8_t* out, size_t count) override;
  size_t PeekRun(const uint8_t** data) override;
  void ConsumeRun(size_t count) override { position_ += static_cast<int64_t>(count); }
  int64_t Tell() override;
  // direction >= 0: offset within the block; < 0: back from the end. The
  // position is kept inside [start, start + length].
  void Seek(int64_t offset, int direction) override;

  // The slice is cut at this source's end.
  SourceStream* OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) override;
  int64_t TellStart() override { return start_; }
  void ShiftStart(int64_t delta) override;

 private:
  const char* block_;
  int64_t start_;
  int64_t length_;
  int64_t position_;  // offset of the next byte within the block
};

}  // namespace morvenda::document
