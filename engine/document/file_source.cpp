// File source: a buffered window over a range of the shared file handle.
#include "engine/document/file_source.h"

#include <algorithm>

namespace morvenda::document {

FileSource::FileSource(FILE* file, int64_t start, bool limited, int64_t length, PdfValue* dict)
    : SourceStream(dict),
      file_(file),
      start_(std::max<int64_t>(start, 0)),
      limited_(limited),
      length_(std::max<int64_t>(length, 0)),
      bufferOffset_(start_) {}

FileSource::~FileSource() { StopReading(); }

void FileSource::Rewind() {
  // A second Rewind within one pass keeps the first saved position, so the
  // handle still goes back to where the previous reader had it.
  if (!positionSaved_) {
    savedPosition_ = ftello(file_);
    positionSaved_ = savedPosition_ >= 0;
  }
  fseeko(file_, start_, SEEK_SET);
  bufferOffset_ = start_;
  readPos_ = endPos_ = 0;
}

void FileSource::StopReading() {
  if (positionSaved_) {
    fseeko(file_, savedPosition_, SEEK_SET);
    positionSaved_ = false;
  }
}

bool FileSource::Refill() {
  bufferOffset_ += endPos_;
  readPos_ = endPos_ = 0;
  int64_t want = kBufferSize;
  if (limited_) {
    int64_t end = start_ + length_;
    if (bufferOffset_ >= end) {
      return false;
    }
    want = std::min<int64_t>(want, end - bufferOffset_);
  }
  if (bufferOffset_ >= fileEnd_) return false;
  // Every slice of the file shares the handle, so the handle may stand
  // anywhere: seek to this window before reading it.
  if (fseeko(file_, bufferOffset_, SEEK_SET) != 0) {
    return false;
  }
  endPos_ = static_cast<int>(fread(buffer_, 1, static_cast<size_t>(want), file_));
  if (endPos_ < want && feof(file_)) fileEnd_ = bufferOffset_ + endPos_;
  return endPos_ > 0;
}

int FileSource::ReadByte() {
  if (readPos_ >= endPos_ && !Refill()) {
    return -1;
  }
  return buffer_[readPos_++];
}

int FileSource::PeekByte() {
  if (readPos_ >= endPos_ && !Refill()) {
    return -1;
  }
  return buffer_[readPos_];
}

int64_t FileSource::Tell() { return bufferOffset_ + readPos_; }

void FileSource::Seek(int64_t offset, int direction) {
  int64_t target = 0;
  if (direction >= 0) {
    target = std::max<int64_t>(offset, 0);
  } else {
    fseeko(file_, 0, SEEK_END);
    int64_t size = std::max<int64_t>(ftello(file_), 0);
    target = size - std::clamp<int64_t>(offset, 0, size);
  }
  fseeko(file_, target, SEEK_SET);
  int64_t position = ftello(file_);
  bufferOffset_ = position >= 0 ? position : target;
  readPos_ = endPos_ = 0;
}

SourceStream* FileSource::OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) {
  return new FileSource(file_, start, limited, length, dict);
}

void FileSource::ShiftStart(int64_t delta) {
  start_ = std::max<int64_t>(start_ + delta, 0);
  bufferOffset_ = start_;
  readPos_ = endPos_ = 0;
}

}  // namespace morvenda::document
