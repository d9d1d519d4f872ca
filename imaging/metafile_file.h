// The file under a metafile recorder: written front to back, its header
// rewritten once the counts are known, and removed when it is left incomplete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace morvenda::imaging {

// A failed write makes every later call a no-op and Commit false, so a
// recorder checks once, at the end, whether the whole file reached the disk.
class MetafileFile {
 public:
  MetafileFile() = default;
  ~MetafileFile();

  MetafileFile(const MetafileFile&) = delete;
  MetafileFile& operator=(const MetafileFile&) = delete;

  // Creates or empties the file. False when it cannot be opened.
  bool Open(const std::string& path);

  void Write(const void* data, size_t size);
  // Replaces bytes already written (the header), then goes back to the end.
  void Rewrite(uint64_t offset, const void* data, size_t size);
  void MarkFailed() { ok_ = false; }

  bool IsOpen() const { return file_ != nullptr; }
  bool IsOk() const { return ok_ && file_ != nullptr; }
  uint64_t Size() const { return size_; }

  // Flushes and closes. True only when every byte was written; otherwise the
  // file is removed so no truncated picture stays behind.
  bool Commit();
  // Closes and removes the file.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  // Only a regular file that we opened is ever removed: the path may name a
  // device (/dev/null, /dev/full) that must survive a failed write.
  bool removable_ = false;
  bool ok_ = false;
  uint64_t size_ = 0;
};

}  // namespace morvenda::imaging
