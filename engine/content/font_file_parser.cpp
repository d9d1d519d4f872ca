/*
 * Recognises a font program from its leading bytes and gives parsers bounds-checked big-endian
 * reads over its image. A read that fails CheckRange clears the caller's flag and yields 0.
 * Positions count from data_, which SkipLeadingBytes can advance, while image_ keeps the block's
 * start for the destructor to free.
 */
#include "engine/content/font_file_parser.h"

#include <sys/stat.h>

#include <cstdio>

#include "engine/document/memory.h"
#include "platform/file_system.h"

namespace morvenda::content {

using document::MemAlloc;
using document::MemFree;

namespace {

uint32_t Tag(const uint8_t* at) {
  return (static_cast<uint32_t>(at[0]) << 24) | (static_cast<uint32_t>(at[1]) << 16) |
         (static_cast<uint32_t>(at[2]) << 8) | at[3];
}

FontProgramFormat SfntFormat(uint32_t version) {
  if (version == 0x00010000 || version == 0x74727565) return FontProgramFormat::TrueType;
  if (version == 0x4F54544F) return FontProgramFormat::OpenTypeCff;
  return FontProgramFormat::Unknown;
}

}  // namespace

FontProgramFormat IdentifyFontProgram(const uint8_t* bytes, int64_t length) {
  if (!bytes || length < 4) return FontProgramFormat::Unknown;
  uint32_t version = Tag(bytes);
  if (version == 0x74746366) {  // "ttcf": the kind of its first font
    if (length < 16) return FontProgramFormat::Unknown;
    uint32_t first = Tag(bytes + 12);
    // At least 16 bytes are present here, so the subtraction cannot wrap, and four bytes must
    // remain at the offset. With length 16 the largest accepted offset is 12.
    if (first > static_cast<uint64_t>(length) - 4) return FontProgramFormat::Unknown;
    return SfntFormat(Tag(bytes + first));
  }
  FontProgramFormat sfnt = SfntFormat(version);
  if (sfnt != FontProgramFormat::Unknown) return sfnt;
  if ((bytes[0] == '%' && bytes[1] == '!') || (bytes[0] == 0x80 && bytes[1] == 0x01)) {
    return FontProgramFormat::Type1;
  }
  if (bytes[0] == 1 && bytes[2] >= 4 && bytes[3] >= 1 && bytes[3] <= 4) {
    return FontProgramFormat::Cff;
  }
  return FontProgramFormat::Unknown;
}

FontFileParser::FontFileParser(const uint8_t* image, int length, bool ownsImage)
    : image_(image), data_(image), length_(length < 0 ? 0 : length), ownsImage_(ownsImage) {}

FontFileParser::~FontFileParser() {
  if (ownsImage_) MemFree(const_cast<uint8_t*>(image_));
}

void FontFileParser::SkipLeadingBytes(int count) {
  // A count outside the data is ignored, leaving start and length as they were.
  if (count < 0 || count > length_) return;
  data_ += count;
  length_ -= count;
}

bool FontFileParser::CheckRange(int64_t position, int64_t length) const {
  // Subtracting rather than adding keeps a huge position from overflowing, and the earlier length
  // test keeps the difference from going negative. With 10 bytes of data, a 4-byte read may start
  // at 6 at the latest.
  return position >= 0 && length >= 0 && length <= length_ && position <= length_ - length;
}

int FontFileParser::ReadByte(int64_t position, bool* ok) const {
  if (!CheckRange(position, 1)) {
    *ok = false;
    return 0;
  }
  return data_[position];
}

int FontFileParser::ReadUInt16(int64_t position, bool* ok) const {
  if (!CheckRange(position, 2)) {
    *ok = false;
    return 0;
  }
  return (data_[position] << 8) | data_[position + 1];
}

int FontFileParser::ReadInt16(int64_t position, bool* ok) const {
  int value = ReadUInt16(position, ok);
  // Two's complement by hand: 0xFFFE is 65534 and becomes -2. A failed read stays 0.
  return value >= 0x8000 ? value - 0x10000 : value;
}

uint32_t FontFileParser::ReadUInt32(int64_t position, bool* ok) const {
  return ReadUIntN(position, 4, ok);
}

uint32_t FontFileParser::ReadUIntN(int64_t position, int byteCount, bool* ok) const {
  if (byteCount == 0) return 0;
  if (byteCount < 0 || byteCount > 4 || !CheckRange(position, byteCount)) {
    *ok = false;
    return 0;
  }
  uint32_t value = 0;
  for (int i = 0; i < byteCount; ++i) value = (value << 8) | data_[position + i];
  return value;
}

uint8_t* FontFileParser::ReadWholeFile(const char* path, int* length) {
  *length = 0;
  std::FILE* file = platform::OpenRegularFileForReading(path);
  if (!file) return nullptr;
  uint8_t* buffer = nullptr;
  int64_t size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = ftello(file);
  // A failed seek or tell leaves size at or below zero and is refused here. The upper limit also
  // makes the casts to int lossless.
  if (size > 0 && size <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
    buffer = static_cast<uint8_t*>(MemAlloc(static_cast<int>(size)));
    if (std::fread(buffer, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
      // After a short read the block is released and the reported length stays 0, so no partial
      // font gets out.
      MemFree(buffer);
      buffer = nullptr;
    } else {
      *length = static_cast<int>(size);
    }
  }
  std::fclose(file);
  return buffer;
}

}  // namespace morvenda::content
