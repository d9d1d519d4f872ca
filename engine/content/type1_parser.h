// Reader of the clear-text header of a Type 1 font program: the font's name
// and its built-in encoding. Outlines are left to the font engine.
#pragma once

#include <cstdint>

#include "engine/content/font_file_parser.h"

namespace morvenda::content {

// Reads key lines as written by font producers, without interpreting
// PostScript; anything written another way is simply not found.
class Type1Parser : public FontFileParser {
 public:
  ~Type1Parser() override;

  // Over bytes the caller keeps until it has asked for the name and the
  // encoding (both are private copies).
  static Type1Parser* MakeFromBuffer(const uint8_t* bytes, int length);
  // Over the whole file, owned; null when it cannot be read or is empty.
  static Type1Parser* LoadFile(const char* path);

  // The name after /FontName, or null.
  const char* GetName();
  // 256 glyph names (null where a code has none), or null. Owned by the parser.
  const char* const* GetEncoding();

 private:
  Type1Parser(const uint8_t* image, int length, bool ownsImage);
  // Start of the line after the one at position; -1 when the data ends first.
  int64_t NextLine(int64_t position) const;
  // End of the line at position (its CR, LF or the data end).
  int64_t LineEnd(int64_t position) const;
  bool LineStartsWith(int64_t position, const char* text) const;
  void ParseHeader();
  void ReadFontName(int64_t line);
  // Reads the entry lines after "/Encoding 256 array"; gives the line where
  // the header scan goes on (-1 at the end of the data).
  int64_t ReadEncodingArray(int64_t line);
  void ReadEncodingEntries(const char* text, int length);

  char* name_ = nullptr;
  const char* const* encoding_ = nullptr;
  char** ownedEncoding_ = nullptr;
  bool parsed_ = false;
};

}  // namespace morvenda::content
