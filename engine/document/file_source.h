// Stored source over a range of an open file, read through a small buffer.
#pragma once

#include <cstdint>
#include <cstdio>

#include "engine/document/byte_stream.h"

namespace morvenda::document {

// Reads a range of the opened PDF file. The file handle is shared by every
// slice of the file and is not owned (the document closes it).
class FileSource : public SourceStream {
 public:
  // Takes over *dict. When not limited the range runs to the end of the file.
  FileSource(FILE* file, int64_t start, bool limited, int64_t length, PdfValue* dict);
  ~FileSource() override;

  StreamKind ReportKind() override { return StreamKind::File; }
  // Saves the handle's position and moves to the start of the range.
  void Rewind() override;
  // Puts the handle back where Rewind found it.
  void StopReading() override;
  int ReadByte() override;
  int PeekByte() override;
  int64_t Tell() override;
  void Seek(int64_t offset, int direction) override;

  SourceStream* OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) override;
  int64_t TellStart() override { return start_; }
  void ShiftStart(int64_t delta) override;

 private:
  static constexpr int kBufferSize = 256;

  // Loads the next window; false when nothing more can be read.
  bool Refill();

  FILE* file_;
  int64_t start_;
  bool limited_;
  int64_t length_;
  unsigned char buffer_[kBufferSize];
  int readPos_ = 0;
  int endPos_ = 0;
  int64_t bufferOffset_;  // file offset of buffer_[0]
  // Where a read first found the end of the file. Reads past the data (an
  // image longer than its file) then stop here instead of asking the file
  // again for every byte.
  int64_t fileEnd_ = INT64_MAX;
  int64_t savedPosition_ = 0;
  bool positionSaved_ = false;
};

}  // namespace morvenda::document
