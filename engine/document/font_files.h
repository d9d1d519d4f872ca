// Font files on the machine that the engine may draw non-embedded fonts from:
// one entry per font name, with the kind of file and its path; the installed
// TrueType faces; and the table of the 14 standard fonts' files.
#pragma once

#include <string>
#include <vector>

namespace morvenda::document {

class ByteString;
class PtrList;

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

// One installed TrueType face. Its name is the face name with every space,
// comma and hyphen removed.
class SystemFontEntry : public FontFileEntry {
 public:
  // Adopts name and path.
  SystemFontEntry(ByteString* faceName, int isBold, int isItalic, ByteString* filePath);

  bool SameFace(const SystemFontEntry& other) const;

  int bold;    // weight of 600 or more (fontconfig: demibold or heavier)
  int italic;  // a slanted face
};

// One face as the system's font list reports it, before the naming rules.
struct InstalledFace {
  std::string family;  // the first family name
  std::string style;
  std::string file;  // absolute path
  int weight = 0;    // fontconfig weight (demibold = 180)
  int slant = 0;     // fontconfig slant (roman = 0)
  int index = 0;     // face index inside the file
};

// The installed TrueType faces of the machine, in a fixed order, no two with
// equal name, bold and italic. Built once; not changed afterwards.
class SystemFontList {
 public:
  // Applies the naming rules to faces (sorted by family, style and file
  // first, so that the first of two equal faces is always the same one).
  // Only face index 0 is kept: the font engine opens files by path.
  explicit SystemFontList(std::vector<InstalledFace> faces);
  ~SystemFontList();
  SystemFontList(const SystemFontList&) = delete;
  SystemFontList& operator=(const SystemFontList&) = delete;

  // Every installed face with TrueType outlines, as fontconfig lists them.
  // Empty when fontconfig cannot be initialised.
  static std::vector<InstalledFace> ListInstalledFaces();

  // Appends entry (adopted) unless an entry with the same face exists; then
  // entry is deleted.
  void AddUnique(SystemFontEntry* entry);
  // The face for a PDF font name, owned by the list, or null. Style suffixes
  // at the end of the name ask for the bold and italic faces.
  SystemFontEntry* FindByName(const ByteString& fontName);

  int Count() const;
  const SystemFontEntry* At(int index) const;

 private:
  PtrList* entries_;  // of owned SystemFontEntry
};

// The files of one standard font: a Type 1 file name and a TrueType file
// name (null when there is none).
struct StandardFontFile {
  const char* fontName;
  const char* type1File;
  const char* trueTypeFile;
};
extern const StandardFontFile kStandardFontFileTable[14];
// Searched in order when the system's font list has no such file.
extern const char* const kBuiltinFontDirectories[2];

}  // namespace morvenda::document
