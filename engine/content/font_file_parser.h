// Common base of the font-program parsers: the byte image of a font program
// with big-endian readers that never look outside it.
#pragma once

#include <cstdint>

namespace morvenda::content {

// What a font program is by its own first bytes. A PDF's key for it (FontFile,
// FontFile2, FontFile3 and its Subtype) is only a hint: writers put OpenType
// under FontFile2 and bare compact fonts under FontFile.
enum class FontProgramFormat {
  Unknown,      // the bytes say nothing; go by the key
  TrueType,     // 00 01 00 00 or "true", or a collection of such fonts
  OpenTypeCff,  // "OTTO", or a collection of such fonts
  Cff,          // a bare compact font: major version 1, header size >= 4, offset size 1-4
  Type1,        // "%!" or a PFB segment header 80 01
};

FontProgramFormat IdentifyFontProgram(const uint8_t* bytes, int64_t length);

// Every reader takes the caller's ok flag and clears it instead of reading out
// of range, so a parser can run a whole table and test once at the end.
class FontFileParser {
 public:
  virtual ~FontFileParser();
  FontFileParser(const FontFileParser&) = delete;
  FontFileParser& operator=(const FontFileParser&) = delete;

  // Reads a regular file whole into a MemAlloc block (freed with MemFree).
  // Null when it cannot be opened, is not a regular file, is empty, is larger
  // than kMaxFileBytes, or reads short.
  static uint8_t* ReadWholeFile(const char* path, int* length);

  // Font programs above this size are refused before anything is allocated.
  static constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

  int ReadByte(int64_t position, bool* ok) const;
  int ReadInt16(int64_t position, bool* ok) const;
  int ReadUInt16(int64_t position, bool* ok) const;
  uint32_t ReadUInt32(int64_t position, bool* ok) const;
  // byteCount 1-4; 0 gives 0 and leaves ok alone; above 4 fails.
  uint32_t ReadUIntN(int64_t position, int byteCount, bool* ok) const;
  // True when [position, position + length) lies inside the data.
  bool CheckRange(int64_t position, int64_t length) const;

  const uint8_t* Data() const { return data_; }
  int Length() const { return length_; }

 protected:
  // image is freed on destruction when ownsImage; data starts at image.
  FontFileParser(const uint8_t* image, int length, bool ownsImage);
  // Moves the start of the data count bytes on (count <= length).
  void SkipLeadingBytes(int count);

 private:
  const uint8_t* image_;
  const uint8_t* data_;
  int length_;
  bool ownsImage_;
};

}  // namespace morvenda::content
