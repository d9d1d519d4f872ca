// Font files on the machine that the engine may draw non-embedded fonts from:
// one entry per font name, with the kind of file and its path.
#pragma once

namespace morvenda::document {

class ByteString;

enum class FontFileKind { Type1 = 0, TrueType = 1 };

// A font name and the file that provides it. Owned by the engine settings.
class FontFileEntry {
 public:
  // Adopts the name; the path stays null until the maker sets it.
  FontFileEntry(ByteString* entryName, FontFileKind entryKind);
  virtual ~FontFileEntry();

  FontFileEntry(const FontFileEntry&) = delete;
  FontFileEntry& operator=(const FontFileEntry&) = delete;

  ByteString* name;  // owned; a collection name in the by-collection table
  FontFileKind kind;
  ByteString* path = nullptr;  // owned
};

// The installed TrueType faces of the machine. The search that fills it comes
// with the system font support; until then it holds no faces.
class SystemFontList {
 public:
  SystemFontList() = default;
  ~SystemFontList() = default;

  // The face for a PDF font name, owned by the list, or null.
  FontFileEntry* FindByName(const ByteString& fontName);
};

}  // namespace morvenda::document
