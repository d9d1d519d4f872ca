// One metafile record being assembled: little-endian fields appended in order,
// whatever the byte order of the host.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace morvenda::imaging {

// Byte builder for the fixed part of a record; large payloads (bitmap rows)
// are written to the file separately so they are never copied.
class RecordBuffer {
 public:
  void PutU16(uint32_t value) {
    bytes_.push_back(static_cast<uint8_t>(value));
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
  }
  void PutU32(uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
  void PutI16(int value) { PutU16(static_cast<uint16_t>(value)); }
  void PutI32(int32_t value) { PutU32(static_cast<uint32_t>(value)); }
  void PutBytes(const uint8_t* data, size_t count) {
    bytes_.insert(bytes_.end(), data, data + count);
  }
  void PadTo4() {
    while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  }
  // Overwrites a 32-bit field already appended (a size known only at the end).
  void SetU32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }

  const uint8_t* Data() const { return bytes_.data(); }
  size_t Size() const { return bytes_.size(); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace morvenda::imaging
