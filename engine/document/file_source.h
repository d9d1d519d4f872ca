// Stored source over a range of an open file, read through a growing buffer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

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
  // Starts the pass at the start of the range. A handle with a descriptor is
  // read by position and never moved; another handle (a stream without a
  // descriptor) is saved here and put back by StopReading.
  void Rewind() override;
  void StopReading() override;
  int ReadByte() override {
    if (readPos_ >= endPos_ && !Refill()) return -1;
    return buffer_[readPos_++];
  }
  int PeekByte() override;
  size_t ReadBlock(uint8_t* out, size_t count) override;
  size_t PeekRun(const uint8_t** data) override {
    if (readPos_ >= endPos_ && !Refill()) return ByteStream::PeekRun(data);
    *data = buffer_.get() + readPos_;
    return static_cast<size_t>(endPos_ - readPos_);
  }
  void ConsumeRun(size_t count) override { readPos_ += static_cast<int>(count); }
  int64_t Tell() override;
  void Seek(int64_t offset, int direction) override;

  SourceStream* OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) override;
  int64_t TellStart() override { return start_; }
  void ShiftStart(int64_t delta) override;

 private:
  // The first window of a pass is small, since most slices hold one small
  // object; each further window doubles up to the largest, so that long
  // streams take few reads.
  static constexpr int kFirstWindow = 512;
  static constexpr int kLargestWindow = 65536;

  // Loads the next window; false when nothing more can be read.
  bool Refill();
  // Reads want bytes at offset into buffer_ and returns the count read;
  // *atEnd tells that the file ended before want bytes.
  int64_t ReadAt(int64_t offset, int64_t want, bool* atEnd);

  FILE* file_;
  int64_t start_;
  bool limited_;
  int64_t length_;
  int fd_;  // the handle's descriptor, or -1
  std::unique_ptr<unsigned char[]> buffer_;
  int capacity_ = 0;  // bytes allocated at buffer_
  int window_ = kFirstWindow;  // size of the next window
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
