/*
 * Collects the installed TrueType faces through fontconfig, turns them into a list searchable by
 * name, bold and italic, and gives the standard fonts that have no configured file one found on
 * disk. FindStandardFontFiles drives this: one listing is first indexed by file base name for the
 * lookup, then moved into a new SystemFontList that replaces the old one under mainLock_. Stored
 * and requested names both pass through RemoveSeparators, because FindByName compares them
 * exactly. Entries own their strings, and the list owns its entries.
 */
#include "engine/document/font_files.h"

#include <fontconfig/fontconfig.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <unordered_map>

#include "engine/document/byte_string.h"
#include "engine/document/engine_settings.h"
#include "engine/document/error_report.h"
#include "engine/document/file_helpers.h"
#include "engine/document/ptr_list.h"

namespace morvenda::document {

// A null in the last column means that the TrueType steps of FindStandardFontFiles are skipped for
// that font, so Symbol and ZapfDingbats can only get a Type 1 file.
const StandardFontFile kStandardFontFileTable[14] = {
    {"Courier", "NimbusMonoPS-Regular.t1", "LiberationMono-Regular.ttf"},
    {"Courier-Bold", "NimbusMonoPS-Bold.t1", "LiberationMono-Bold.ttf"},
    {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic.t1", "LiberationMono-BoldItalic.ttf"},
    {"Courier-Oblique", "NimbusMonoPS-Italic.t1", "LiberationMono-Italic.ttf"},
    {"Helvetica", "NimbusSans-Regular.t1", "LiberationSans-Regular.ttf"},
    {"Helvetica-Bold", "NimbusSans-Bold.t1", "LiberationSans-Bold.ttf"},
    {"Helvetica-BoldOblique", "NimbusSans-BoldItalic.t1", "LiberationSans-BoldItalic.ttf"},
    {"Helvetica-Oblique", "NimbusSans-Italic.t1", "LiberationSans-Italic.ttf"},
    {"Symbol", "StandardSymbolsPS.t1", nullptr},
    {"Times-Bold", "NimbusRoman-Bold.t1", "LiberationSerif-Bold.ttf"},
    {"Times-BoldItalic", "NimbusRoman-BoldItalic.t1", "LiberationSerif-BoldItalic.ttf"},
    {"Times-Italic", "NimbusRoman-Italic.t1", "LiberationSerif-Italic.ttf"},
    {"Times-Roman", "NimbusRoman-Regular.t1", "LiberationSerif-Regular.ttf"},
    {"ZapfDingbats", "D050000L.t1", nullptr},
};

// The order matters beyond the search: FindStandardFontFiles takes element 0 as its Type 1 folder
// when it is called without a directory.
const char* const kBuiltinFontDirectories[2] = {
    "/usr/share/fonts/type1/urw-base35",
    "/usr/share/fonts/truetype/liberation2",
};

namespace {

// Removed from the end of a font name in this order; the second means italic,
// the third bold.
const char* const kStyleSuffixes[5] = {"MT", "Italic", "Bold", "PS", "Regular"};

// Walks from the end so that an erased character shifts only positions already visited. "Times New
// Roman,Bold" becomes "TimesNewRomanBold".
void RemoveSeparators(ByteString* text) {
  for (int i = text->Length() - 1; i >= 0; --i) {
    char c = (*text)[i];
    if (c == ' ' || c == ',' || c == '-') text->EraseRange(i, 1);
  }
}

bool RemoveSuffix(ByteString* text, const char* suffix) {
  int length = static_cast<int>(std::strlen(suffix));
  // Without this check a text shorter than the suffix would make the comparison start before its
  // first byte.
  if (text->Length() < length) return false;
  if (std::memcmp(text->Data() + text->Length() - length, suffix, length) != 0) return false;
  text->EraseRange(text->Length() - length, length);
  return true;
}

// Only regular files count: a directory or a device of that name is no font.
bool IsRegularFile(const ByteString& path) {
  // stat follows symbolic links, so a link to a regular file is accepted; a missing path makes
  // stat fail and gives false.
  struct stat info;
  return stat(path.Data(), &info) == 0 && S_ISREG(info.st_mode);
}

// The result points into path and lives no longer than that string does. "/a/b.ttf" gives "b.ttf",
// and a path without a slash is returned whole.
const char* BaseName(const std::string& path) {
  size_t slash = path.rfind('/');
  return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

}  // namespace

FontFileEntry::FontFileEntry(ByteString* entryName, FontFileKind entryKind)
    : name(entryName), kind(entryKind) {}

FontFileEntry::~FontFileEntry() {
  delete name;
  delete path;
}

SystemFontEntry::SystemFontEntry(ByteString* faceName, int isBold, int isItalic,
                                 ByteString* filePath)
    : FontFileEntry(faceName, FontFileKind::TrueType), bold(isBold), italic(isItalic) {
  path = filePath;
}

// Kind and path are left out on purpose of the comparison: two files that provide the same face
// count as one.
bool SystemFontEntry::SameFace(const SystemFontEntry& other) const {
  return name->CompareTo(*other.name) == 0 && bold == other.bold && italic == other.italic;
}

SystemFontList::SystemFontList(std::vector<InstalledFace> faces) : entries_(new PtrList()) {
  std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
    // Ordering by file last settles ties between faces of equal family and style, so the outcome
    // does not depend on the order in which fontconfig lists them.
    return std::tie(a.family, a.style, a.file) < std::tie(b.family, b.style, b.file);
  });
  for (const InstalledFace& face : faces) {
    if (face.index != 0 || face.family.empty() || face.file.empty()) continue;
    auto* faceName = new ByteString(face.family.c_str());
    RemoveSeparators(faceName);
    // Any slant other than roman, oblique included, counts as italic. Both flags are exactly 0 or
    // 1, which SameFace and FindByName rely on when they compare them as numbers.
    AddUnique(new SystemFontEntry(faceName, face.weight >= FC_WEIGHT_DEMIBOLD ? 1 : 0,
                                  face.slant != FC_SLANT_ROMAN ? 1 : 0,
                                  new ByteString(face.file.c_str())));
  }
}

SystemFontList::~SystemFontList() {
  for (int i = 0; i < entries_->Length(); ++i) {
    // The list hands back untyped pointers, so the entries are deleted here through their real
    // type before the list itself goes.
    delete static_cast<SystemFontEntry*>(entries_->At(i));
  }
  delete entries_;
}

std::vector<InstalledFace> SystemFontList::ListInstalledFaces() {
  std::vector<InstalledFace> faces;
  // This returns a configuration of its own, separate from fontconfig's current one, so it has to
  // be destroyed below.
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  // Only the properties named here are present in the returned patterns; one that is read below
  // must be in this list. The null ends the variable arguments.
  FcObjectSet* objects =
      FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_WEIGHT, FC_SLANT, FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set && i < set->nfont; ++i) {
    FcPattern* font = set->fonts[i];
    FcChar8* text = nullptr;
    InstalledFace face;
    if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch) {
      // The text belongs to the pattern, so it is copied into the face before the font set is
      // destroyed.
      face.family = reinterpret_cast<const char*>(text);
    }
    if (FcPatternGetString(font, FC_STYLE, 0, &text) == FcResultMatch) {
      face.style = reinterpret_cast<const char*>(text);
    }
    if (FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch) {
      face.file = reinterpret_cast<const char*>(text);
    }
    // A weight that is missing or not a plain number falls back to regular, so such a face is
    // never taken for bold.
    if (FcPatternGetInteger(font, FC_WEIGHT, 0, &face.weight) != FcResultMatch) {
      face.weight = FC_WEIGHT_REGULAR;
    }
    if (FcPatternGetInteger(font, FC_SLANT, 0, &face.slant) != FcResultMatch) {
      face.slant = FC_SLANT_ROMAN;
    }
    if (FcPatternGetInteger(font, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
    faces.push_back(std::move(face));
  }
  // Destroying the set also destroys the patterns in it.
  if (set) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  return faces;
}

// The caller must not use entry after this call, as it may already be deleted. The earlier entry
// wins, which is why the constructor sorts first.
void SystemFontList::AddUnique(SystemFontEntry* entry) {
  for (int i = 0; i < entries_->Length(); ++i) {
    if (static_cast<SystemFontEntry*>(entries_->At(i))->SameFace(*entry)) {
      delete entry;
      return;
    }
  }
  entries_->Push(entry);
}

// Each suffix is tried once, in table order, on what the previous step left.
// "TimesNewRomanPS-BoldItalicMT" loses its hyphen, then MT, Italic, Bold and PS, leaving
// "TimesNewRoman" with both flags set.
SystemFontEntry* SystemFontList::FindByName(const ByteString& fontName) {
  ByteString wanted(fontName);
  RemoveSeparators(&wanted);
  RemoveSuffix(&wanted, kStyleSuffixes[0]);
  int italic = RemoveSuffix(&wanted, kStyleSuffixes[1]) ? 1 : 0;
  int bold = RemoveSuffix(&wanted, kStyleSuffixes[2]) ? 1 : 0;
  RemoveSuffix(&wanted, kStyleSuffixes[3]);
  RemoveSuffix(&wanted, kStyleSuffixes[4]);
  for (int i = 0; i < entries_->Length(); ++i) {
    auto* entry = static_cast<SystemFontEntry*>(entries_->At(i));
    // The flags must match exactly: a request for bold does not fall back to the regular face of
    // the same name.
    if (entry->name->CompareTo(wanted) == 0 && entry->bold == bold && entry->italic == italic) {
      return entry;
    }
  }
  return nullptr;
}

int SystemFontList::Count() const { return entries_->Length(); }

const SystemFontEntry* SystemFontList::At(int index) const {
  return static_cast<const SystemFontEntry*>(entries_->At(index));
}

// "The fonts folder" of this system is fontconfig's font list: a standard
// font's TrueType file is looked for by its base name among the listed files.
void EngineSettings::FindStandardFontFiles(const char* directory) {
  std::vector<InstalledFace> faces = SystemFontList::ListInstalledFaces();
  // Noted now because faces is moved away at the end; an empty listing leaves the previous
  // systemFonts_ in place.
  const bool fontsKnown = !faces.empty();
  std::sort(faces.begin(), faces.end(),
            [](const InstalledFace& a, const InstalledFace& b) { return a.file < b.file; });
  std::unordered_map<std::string, std::string> filesByBaseName;
  // emplace keeps the first path for a base name, so with the sort above the lowest path wins when
  // two folders hold the same file name.
  for (const InstalledFace& face : faces) filesByBaseName.emplace(BaseName(face.file), face.file);

  // Without a directory the URW folder stands in for the Type 1 step: its
  // files are faithful clones of the standard fonts' shapes, while the
  // TrueType stand-ins (Liberation) match only their metrics.
  const char* type1Directory = directory ? directory : kBuiltinFontDirectories[0];
  for (const StandardFontFile& row : kStandardFontFileTable) {
    ByteString fontName(row.fontName);
    // A font that already has an entry is left alone, so existing settings take precedence over
    // whatever is found here.
    if (FindConfiguredFont(fontName)) continue;
    ByteString* found = nullptr;
    FontFileKind kind = FontFileKind::Type1;
    // Does nothing once a file is found or when the name is null, so the calls can follow one
    // another and the first hit stays. A path that is no regular file is freed at once.
    auto tryFile = [&](const char* folder, const char* file, FontFileKind fileKind) {
      if (found || !file) return;
      auto* path = new ByteString(folder);
      CombinePath(path, file);
      if (IsRegularFile(*path)) {
        found = path;
        kind = fileKind;
      } else {
        delete path;
      }
    };
    tryFile(type1Directory, row.type1File, FontFileKind::Type1);
    if (!found && row.trueTypeFile) {
      auto listed = filesByBaseName.find(row.trueTypeFile);
      // A listed file may be gone from the disk by now, so it is checked again before it is used.
      if (listed != filesByBaseName.end() && IsRegularFile(ByteString(listed->second.c_str()))) {
        found = new ByteString(listed->second.c_str());
        kind = FontFileKind::TrueType;
      }
    }
    // The built-in directories hold Debian's metric-compatible fonts: the URW
    // Type 1 files (Symbol and Dingbats included) and Liberation.
    for (const char* folder : kBuiltinFontDirectories) {
      // The folder is the outer loop, so both kinds are tried in the URW folder before
      // Liberation's is looked at. Repeating the Type 1 attempt made above costs only another
      // stat.
      tryFile(folder, row.trueTypeFile, FontFileKind::TrueType);
      tryFile(folder, row.type1File, FontFileKind::Type1);
    }
    if (!found) {
      // A font without a file gets no entry, and the remaining fonts are still searched.
      ReportError(-1, "No font file found for the standard font '%s'", row.fontName);
      continue;
    }
    auto* entry = new FontFileEntry(new ByteString(row.fontName), kind);
    // The entry takes over found and deletes it in its destructor.
    entry->path = found;
    PutConfiguredFont(entry);
  }
  if (fontsKnown) {
    // The slow listing and the file checks are done before this lock is taken. Entries obtained
    // from the old list die with it.
    platform::CriticalSectionGuard guard(mainLock_);
    delete systemFonts_;
    systemFonts_ = new SystemFontList(std::move(faces));
  }
}

}  // namespace morvenda::document
