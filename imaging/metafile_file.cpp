/*
 * Writes a metafile to disk through a C stream and keeps a single failure flag for the whole run.
 * Open resets the state, Write appends and counts bytes, and Rewrite patches bytes within that
 * count. Commit or Abandon then ends the run, and the destructor abandons a file that neither has
 * closed.
 */
#include "imaging/metafile_file.h"

#include <sys/stat.h>
#include <unistd.h>

namespace morvenda::imaging {

MetafileFile::~MetafileFile() {
  if (file_) Abandon();
}

bool MetafileFile::Open(const std::string& path) {
  if (file_) Abandon();
  path_ = path;
  size_ = 0;
  file_ = path.empty() ? nullptr : std::fopen(path.c_str(), "wb");
  if (!file_) {
    ok_ = false;
    return false;
  }
  struct stat info {};
  // The check looks at the open descriptor, not the path. If fstat fails, the file counts as not
  // removable and is never unlinked.
  removable_ = fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode);
  ok_ = true;
  return true;
}

void MetafileFile::Write(const void* data, size_t size) {
  if (!IsOk() || size == 0) return;
  if (std::fwrite(data, 1, size, file_) != size) {
    ok_ = false;
    return;
  }
  size_ += size;
}

void MetafileFile::Rewrite(uint64_t offset, const void* data, size_t size) {
  if (!IsOk()) return;
  // A patch may end exactly at the current size but not pass it: with 100 bytes written, 12 bytes
  // at offset 88 fit and 13 do not.
  if (offset + size > size_ || fseeko(file_, static_cast<off_t>(offset), SEEK_SET) != 0 ||
      std::fwrite(data, 1, size, file_) != size || fseeko(file_, 0, SEEK_END) != 0) {
    ok_ = false;
  }
}

bool MetafileFile::Commit() {
  if (!file_) return false;
  bool written = ok_ && std::fflush(file_) == 0 && !std::ferror(file_);
  // fclose reports the errors of the last buffered write too.
  if (std::fclose(file_) != 0) written = false;
  file_ = nullptr;
  if (!written && removable_) unlink(path_.c_str());
  ok_ = false;
  return written;
}

void MetafileFile::Abandon() {
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (removable_) unlink(path_.c_str());
  ok_ = false;
}

}  // namespace morvenda::imaging
