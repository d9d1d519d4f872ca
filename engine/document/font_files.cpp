#include "engine/document/font_files.h"

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"

namespace morvenda::document {

FontFileEntry::FontFileEntry(ByteString* entryName, FontFileKind entryKind)
    : name(entryName), kind(entryKind) {}

FontFileEntry::~FontFileEntry() {
  delete name;
  delete path;
}

FontFileEntry* SystemFontList::FindByName(const ByteString&) { return nullptr; }

// The search for the standard fonts' files and the system font list comes with
// the font-file support; until then no standard font gets an entry and
// systemFonts stays null, as on a machine without a fonts folder.
void EngineSettings::FindStandardFontFiles(const char*) {}

}  // namespace morvenda::document
