// File source: a buffered window over a range of the shared file handle.
#include "engine/document/file_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace morvenda::document {

FileSource::FileSource(FILE* file, int64_t start, bool limited, int64_t length, PdfValue* dict)
    : SourceStream(dict),
      file_(file),
      start_(std::max<int64_t>(start, 0)),
      limited_(limited),
      length_(std::max<int64_t>(length, 0)),
      bufferOffset_(start_) {
  fd_ = file_ != nullptr ? fileno(file_) : -1;
  // Reads by position go past the handle's buffer: bytes written through the
  // handle and not yet flushed (a file built in place) must reach the file.
  if (fd_ >= 0) fflush(file_);
}

FileSource::~FileSource() { StopReading(); }

void FileSource::Rewind() {
  // Without a descriptor the handle itself is moved. A second Rewind within
  // one pass keeps the first saved position, so the handle still goes back
  // to where the previous reader had it.
  if (fd_ < 0 && !positionSaved_) {
    savedPosition_ = ftello(file_);
    positionSaved_ = savedPosition_ >= 0;
  }
  bufferOffset_ = start_;
  readPos_ = endPos_ = 0;
  window_ = kFirstWindow;
}

void FileSource::StopReading() {
  if (positionSaved_) {
    fseeko(file_, savedPosition_, SEEK_SET);
    positionSaved_ = false;
  }
}

int64_t FileSource::ReadAt(int64_t offset, int64_t want, bool* atEnd) {
  unsigned char* to = buffer_.get();
  if (fd_ < 0) {
    // Every slice of the file shares the handle, so the handle may stand
    // anywhere: seek to this window before reading it.
    if (fseeko(file_, offset, SEEK_SET) != 0) return 0;
    const size_t got = fread(to, 1, static_cast<size_t>(want), file_);
    *atEnd = static_cast<int64_t>(got) < want && feof(file_);
    return static_cast<int64_t>(got);
  }
  // Reads by position leave the shared handle where it is, so slices read
  // in turn cost no seeks.
  int64_t got = 0;
  while (got < want) {
    const ssize_t n = pread(fd_, to + got, static_cast<size_t>(want - got), offset + got);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (n == 0) {
      *atEnd = true;
      break;
    }
    got += n;
  }
  return got;
}

bool FileSource::Refill() {
  bufferOffset_ += endPos_;
  readPos_ = endPos_ = 0;
  int64_t want = window_;
  if (limited_) {
    int64_t end = start_ + length_;
    if (bufferOffset_ >= end) {
      return false;
    }
    want = std::min<int64_t>(want, end - bufferOffset_);
  }
  if (bufferOffset_ >= fileEnd_) return false;
  if (want > capacity_) {
    buffer_.reset(new unsigned char[static_cast<size_t>(want)]);
    capacity_ = static_cast<int>(want);
  }
  window_ = std::min(window_ * 2, kLargestWindow);
  bool atEnd = false;
  endPos_ = static_cast<int>(ReadAt(bufferOffset_, want, &atEnd));
  if (atEnd) fileEnd_ = bufferOffset_ + endPos_;
  return endPos_ > 0;
}

int FileSource::PeekByte() {
  if (readPos_ >= endPos_ && !Refill()) {
    return -1;
  }
  return buffer_[readPos_];
}

size_t FileSource::ReadBlock(uint8_t* out, size_t count) {
  size_t done = 0;
  while (done < count) {
    if (readPos_ >= endPos_ && !Refill()) break;
    const size_t run = std::min(count - done, static_cast<size_t>(endPos_ - readPos_));
    std::memcpy(out + done, buffer_.get() + readPos_, run);
    readPos_ += static_cast<int>(run);
    done += run;
  }
  return done;
}

int64_t FileSource::Tell() { return bufferOffset_ + readPos_; }

void FileSource::Seek(int64_t offset, int direction) {
  int64_t target = 0;
  if (direction >= 0) {
    target = std::max<int64_t>(offset, 0);
  } else {
    int64_t size = 0;
    struct stat info;
    if (fd_ >= 0 && fstat(fd_, &info) == 0) {
      size = std::max<int64_t>(info.st_size, 0);
    } else {
      fseeko(file_, 0, SEEK_END);
      size = std::max<int64_t>(ftello(file_), 0);
    }
    target = size - std::clamp<int64_t>(offset, 0, size);
  }
  if (fd_ >= 0) {
    bufferOffset_ = target;
  } else {
    fseeko(file_, target, SEEK_SET);
    int64_t position = ftello(file_);
    bufferOffset_ = position >= 0 ? position : target;
  }
  readPos_ = endPos_ = 0;
  window_ = kFirstWindow;
}

SourceStream* FileSource::OpenSlice(int64_t start, bool limited, int64_t length, PdfValue* dict) {
  return new FileSource(file_, start, limited, length, dict);
}

void FileSource::ShiftStart(int64_t delta) {
  start_ = std::max<int64_t>(start_ + delta, 0);
  bufferOffset_ = start_;
  readPos_ = endPos_ = 0;
  window_ = kFirstWindow;
}

}  // namespace morvenda::document
