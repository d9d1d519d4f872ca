// The file an encoder or metafile recorder writes: created or emptied, checked
// on every write and at close, and removed when it is left incomplete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace morvenda::imaging {

// A failed write makes later writes no-ops and Commit false, so a writer
// checks once, at the end. Opened for update, because libtiff reads back what
// it wrote.
class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates or empties the file. False when it cannot be opened.
  bool Open(const std::string& path);
  std::FILE* Handle() const { return file_; }

  void Write(const void* data, size_t size);
  void Write(const std::vector<uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
  // Replaces bytes already written (a header), then goes back to the end.
  void Rewrite(uint64_t offset, const void* data, size_t size);
  void MarkFailed() { ok_ = false; }

  bool IsOpen() const { return file_ != nullptr; }
  bool IsOk() const { return ok_ && file_ != nullptr; }
  // Bytes passed to Write since Open.
  uint64_t Size() const { return size_; }

  // Flushes and closes. True only when every byte reached the file; otherwise
  // the file is removed so no truncated picture stays behind.
  bool Commit();
  // Closes and removes the file.
  void Abandon();

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
  // Only a regular file is removed: the path may name a device (/dev/full)
  // that must survive a failed write.
  bool removable_ = false;
  bool ok_ = false;
  uint64_t size_ = 0;
};

// Whole-file helper for encoders that build their bytes in memory.
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Little-endian and big-endian appends for the encoders' headers.
void PutLe16(std::vector<uint8_t>& out, uint32_t value);
void PutLe32(std::vector<uint8_t>& out, uint32_t value);
void PutBe16(std::vector<uint8_t>& out, uint32_t value);
void PutBe32(std::vector<uint8_t>& out, uint32_t value);

}  // namespace morvenda::imaging
