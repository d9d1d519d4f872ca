/*
 * Gives the encoders a checked output file and the byte-order helpers for their headers. Open,
 * Write and Rewrite share one failure flag, which Commit turns into the final result, so callers
 * may ignore single writes. WriteWholeFile runs that sequence for bytes already in memory.
 */
#include "imaging/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace morvenda::imaging {

OutputFile::~OutputFile() {
  if (file_) Abandon();
}

bool OutputFile::Open(const std::string& path) {
  // Opening again without a Commit discards the earlier file.
  if (file_) Abandon();
  path_ = path;
  size_ = 0;
  // The update mode also truncates, so existing content at path is lost even if encoding fails
  // later.
  file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "w+b");
  if (!file_) {
    ok_ = false;
    return false;
  }
  struct stat info {};
  removable_ = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
  ok_ = true;
  return true;
}

void OutputFile::Write(const void* data, size_t size) {
  if (!IsOk() || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) {
    ok_ = false;
    return;
  }
  size_ += size;
}

void OutputFile::Rewrite(uint64_t offset, const void* data, size_t size) {
  if (!IsOk()) return;
  // The size stays the same after a patch, and the seek back to the end keeps the next Write from
  // overwriting data.
  if (offset + size > size_ || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fwrite(data, 1, size, file_) != size || fseeko(file_, 0, SEEK_END) != 0) {
    ok_ = false;
  }
}

bool OutputFile::Commit() {
  if (!file_) return false;
  // After an earlier failure the flush is skipped, but the stream is still closed below so that
  // the handle is released.
  bool written = ok_ && std::fflush(file_) == 0 && !std::ferror(file_);
  // fclose reports the errors of the last buffered write too.
  if (std::fclose(file_) != 0) written = false;
  file_ = nullptr;
  if (!written && removable_) unlink(path_.c_str());
  ok_ = false;
  return written;
}

void OutputFile::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (removable_) unlink(path_.c_str());
  ok_ = false;
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  OutputFile file;
  if (!file.Open(path)) return false;
  file.Write(bytes);
  return file.Commit();
}

// Only the low 16 bits are kept, low byte first: 0x1234 becomes 34 12.
void PutLe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  PutLe16(out, value & 0xFFFF);
  PutLe16(out, value >> 16);
}

void PutBe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// High half first, so 0x12345678 becomes 12 34 56 78.
void PutBe32(std::vector<uint8_t>& out, uint32_t value) {
  PutBe16(out, value >> 16);
  PutBe16(out, value & 0xFFFF);
}

}  // namespace morvenda::imaging
