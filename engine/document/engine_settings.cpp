#include "engine/document/engine_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "engine/content/cmap.h"
#include "engine/content/encoding_tables.h"
#include "engine/content/standard_font_widths.h"
#include "engine/content/to_unicode_map.h"
#include "engine/document/builtin_glyph_list.h"
#include "engine/document/byte_string.h"
#include "engine/document/error_report.h"
#include "engine/document/file_helpers.h"
#include "engine/document/font_files.h"
#include "engine/document/ptr_list.h"
#include "engine/document/str_hash_table.h"
#include "engine/document/str_int_map.h"
#include "engine/document/text_encoding_map.h"
#include "platform/file_system.h"

namespace morvenda::document {

EngineSettings* ActiveEngineSettings = nullptr;

namespace {

constexpr int kUnicodeMapCacheSize = 4;

// Names that reach a path come from documents (a font's Encoding or BaseFont, a
// CMap's usecmap). A separator, a zero byte (#00 in a name) or a leading dot
// would let such a name leave the configured directory or cut the path short.
bool IsSafeFileName(const ByteString& name) {
  if (name.Length() == 0 || name[0] == '.') return false;
  for (int i = 0; i < name.Length(); ++i) {
    char c = name[i];
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

bool RefuseUnsafeName(const ByteString& name, const char* what) {
  if (IsSafeFileName(name)) return false;
  ReportError(-1, "Refusing %s name '%s': it is not a plain file name", what, name.Data());
  return true;
}

// Opens a path for reading only when it names a regular file: fopen succeeds on
// directories too, and their "contents" are no font or map.
FILE* OpenRegularFile(const ByteString& path) {
  return platform::OpenRegularFileForReading(path.Data());
}

// Tries name in each directory of the list, in order.
FILE* OpenInDirectories(PtrList* directories, const ByteString& name) {
  if (!directories) return nullptr;
  for (int i = 0; i < directories->Length(); ++i) {
    ByteString path(*static_cast<ByteString*>(directories->At(i)));
    CombinePath(&path, name.Data());
    if (FILE* file = OpenRegularFile(path)) return file;
  }
  return nullptr;
}

void DeletePathList(PtrList* list) {
  if (!list) return;
  for (int i = 0; i < list->Length(); ++i) delete static_cast<ByteString*>(list->At(i));
  delete list;
}

// Walks a table whose values are of type T and deletes them, then the table.
template <typename T>
void DeleteTableWithValues(StrHashTable* table) {
  StrHashTable::WalkCursor* cursor = nullptr;
  ByteString* key = nullptr;
  void* value = nullptr;
  table->BeginWalk(&cursor);
  while (table->WalkNext(&cursor, &key, &value)) delete static_cast<T*>(value);
  delete table;
}

bool ContainsBytes(const ByteString& haystack, const ByteString& needle) {
  const char* begin = haystack.Data();
  const char* end = begin + haystack.Length();
  return std::search(begin, end, needle.Data(), needle.Data() + needle.Length()) != end;
}

}  // namespace

SettingRecord::~SettingRecord() {
  delete name;
  delete firstText;
  delete secondText;
}

InputBinding::InputBinding(int key, int mods, int ctx, const char* action)
    : keyCode(key), modifiers(mods), context(ctx), actions(new PtrList()) {
  actions->Push(new ByteString(action));
}

InputBinding::InputBinding(int key, int mods, int ctx, const char* action1, const char* action2)
    : keyCode(key), modifiers(mods), context(ctx), actions(new PtrList()) {
  actions->Push(new ByteString(action1));
  actions->Push(new ByteString(action2));
}

InputBinding::InputBinding(int key, int mods, int ctx, PtrList* actionList)
    : keyCode(key), modifiers(mods), context(ctx), actions(actionList) {}

InputBinding::~InputBinding() { DeletePathList(actions); }

EngineSettings::EngineSettings(const char* configPath) {
  content::StandardFontWidths::Build();

  // Codes from the top down, so a name found at several codes keeps the lowest.
  macRomanCodes_ = new StrIntMap();
  for (int code = 255; code >= 0; --code) {
    if (const char* name = content::kMacRomanEncoding[code]) macRomanCodes_->Set(name, code);
  }

  glyphUnicodes_ = new StrIntMap();
  collectionUnicodeFiles_ = new StrHashTable(true);
  fontUnicodeFiles_ = new StrHashTable(true);
  textEncodings_ = new StrHashTable(false);
  namedFiles_ = new StrHashTable(true);
  cmapDirectories_ = new StrHashTable(true);
  unicodeCMapDirectories_ = new PtrList();
  configuredFonts_ = new StrHashTable(false);
  systemFonts_ = nullptr;
  cidFontsByCollection_ = new StrHashTable(false);
  cidFontsByName_ = new StrHashTable(false);
  extraText1_ = nullptr;
  paperWidth_ = 612;
  paperHeight_ = 792;
  imageableArea_[0] = 0;
  imageableArea_[1] = 0;
  imageableArea_[2] = paperWidth_;
  imageableArea_[3] = paperHeight_;
  switch1_ = 1;
  switch2_ = 0;
  switch3_ = 1;
  switch4_ = 1;
  switch5_ = 0;
  sixWayChoice_ = 2;
  recordsByName_ = new StrHashTable(false);
  recordList1_ = new PtrList();
  recordList2_ = new PtrList();
  switch6_ = switch7_ = switch8_ = switch9_ = 1;
  switch10_ = switch11_ = switch12_ = 0;
  builtinText1_ = new ByteString("Latin1");
  threeWayChoice_ = 1;
  switch13_ = 1;
  switch14_ = 0;
  fontDirectories_ = new PtrList();
  builtinText2_ = new ByteString("unix");
  switch15_ = 0;
  switch16_ = 1;
  useFontEngine_ = 1;
  smoothGlyphs_ = 1;
  smoothVectors_ = 1;
  adjustStrokes_ = 1;
  halftoneChoice_ = 0;
  halftoneCellSize_ = -1;
  halftoneDotRadius_ = -1;
  halftoneGamma_ = 1.0;
  halftoneBlackLimit_ = 0.0;
  halftoneWhiteLimit_ = 1.0;
  extraText2_ = nullptr;
  extraText3_ = nullptr;
  decodeNumericGlyphNames_ = 1;
  identityForUnknownGlyphs_ = 0;
  debugTrace_ = 0;
  suppressMessages_ = 0;

  AddDefaultInputBindings();

  collectionUnicodeMaps_ = new content::ToUnicodeMapCache(kUnicodeMapCacheSize);
  fontUnicodeMaps_ = new content::ToUnicodeMapCache(kUnicodeMapCacheSize);
  textEncodingCache_ = new TextEncodingMapCache();
  recentCMaps_ = new content::RecentCMapList();

  for (int i = 0; i < kBuiltinGlyphListCount; ++i) {
    glyphUnicodes_->Set(kBuiltinGlyphList[i].name, kBuiltinGlyphList[i].value);
  }

  AddTextEncodings();

  // Last, so that its lines override the defaults above (engine_config_file.cpp).
  ReadConfiguration(configPath);
}

void EngineSettings::AddTextEncodings() {
  TextEncodingMap* maps[] = {
      new TextEncodingMap(kLatin1Name, 0, kLatin1Ranges, kLatin1RangeCount),
      new TextEncodingMap(kAsciiName, 0, kAsciiRanges, kAsciiRangeCount),
      new TextEncodingMap(kSymbolName, 0, kSymbolRanges, kSymbolRangeCount),
      new TextEncodingMap(kZapfDingbatsName, 0, kZapfDingbatsRanges, kZapfDingbatsRangeCount),
      new TextEncodingMap(kUtf8Name, 1, EncodeUtf8),
      new TextEncodingMap(kUcs2Name, 1, EncodeUcs2BigEndian),
  };
  for (TextEncodingMap* map : maps) {
    textEncodings_->Put(const_cast<ByteString*>(&map->Name()), map);
  }
}

EngineSettings::~EngineSettings() {
  content::StandardFontWidths::Free();
  delete macRomanCodes_;
  delete glyphUnicodes_;
  DeleteTableWithValues<ByteString>(collectionUnicodeFiles_);
  DeleteTableWithValues<ByteString>(fontUnicodeFiles_);
  // The settings own these maps outright, whatever their reference counts.
  DeleteTableWithValues<TextEncodingMap>(textEncodings_);
  DeleteTableWithValues<ByteString>(namedFiles_);
  DeletePathList(unicodeCMapDirectories_);
  DeleteTableWithValues<FontFileEntry>(configuredFonts_);
  DeleteTableWithValues<FontFileEntry>(cidFontsByCollection_);
  DeleteTableWithValues<FontFileEntry>(cidFontsByName_);
  delete systemFonts_;
  delete extraText1_;
  DeleteTableWithValues<SettingRecord>(recordsByName_);
  for (PtrList* list : {recordList1_, recordList2_}) {
    for (int i = 0; i < list->Length(); ++i) delete static_cast<SettingRecord*>(list->At(i));
    delete list;
  }
  delete builtinText1_;
  DeletePathList(fontDirectories_);
  delete builtinText2_;
  delete extraText2_;
  delete extraText3_;
  for (int i = 0; i < inputBindings_->Length(); ++i) {
    delete static_cast<InputBinding*>(inputBindings_->At(i));
  }
  delete inputBindings_;
  {
    StrHashTable::WalkCursor* cursor = nullptr;
    ByteString* key = nullptr;
    void* value = nullptr;
    cmapDirectories_->BeginWalk(&cursor);
    while (cmapDirectories_->WalkNext(&cursor, &key, &value)) {
      DeletePathList(static_cast<PtrList*>(value));
    }
    delete cmapDirectories_;
  }
  delete collectionUnicodeMaps_;
  delete fontUnicodeMaps_;
  delete textEncodingCache_;
  recentCMaps_->ReleaseAll();
  delete recentCMaps_;
}

void EngineSettings::AddDefaultInputBindings() {
  constexpr int kCtrl = InputBinding::kControl;
  constexpr int kAltKey = InputBinding::kAlt;
  // Contexts 0x100 and 0x200: the page view scrolled to an edge or not; the
  // second form of each pair moves without scrolling.
  constexpr int kAtEdge = 0x200;
  constexpr int kInside = 0x100;
  struct Default {
    int key;
    int modifiers;
    int context;
    const char* action1;
    const char* action2;
  };
  static const Default kDefaults[] = {
      {0x2001, 0, 0, "startSelection", nullptr},
      {0x2101, 0, 0, "endSelection", "followLink"},
      {0x2002, 0, 0, "startPan", nullptr},
      {0x2102, 0, 0, "endPan", nullptr},
      {0x2003, 0, 0, "postPopupMenu", nullptr},
      {0x2004, 0, 0, "scrollUpPrevPage", nullptr},
      {0x2005, 0, 0, "scrollDownNextPage", nullptr},
      {0x2006, 0, 0, "scrollLeft", nullptr},
      {0x2007, 0, 0, "scrollRight", nullptr},
      {0x1006, kCtrl, 0, "gotoFirstPage", nullptr},
      {0x1006, 0, 0, "scrollToTopLeft", nullptr},
      {0x1007, kCtrl, 0, "gotoLastPage", nullptr},
      {0x1007, 0, 0, "scrollToBottomRight", nullptr},
      {0x1008, 0, 0, "pageUp", nullptr},
      {0x1003, 0, 0, "pageUp", nullptr},
      {0x1005, 0, 0, "pageUp", nullptr},
      {0x1009, 0, 0, "pageDown", nullptr},
      {0x20, 0, 0, "pageDown", nullptr},
      {0x100A, 0, 0, "scrollLeft", nullptr},
      {0x100B, 0, 0, "scrollRight", nullptr},
      {0x100C, 0, 0, "scrollUp", nullptr},
      {0x100D, 0, 0, "scrollDown", nullptr},
      {'o', 0, 0, "open", nullptr},
      {'O', 0, 0, "open", nullptr},
      {'r', 0, 0, "reload", nullptr},
      {'R', 0, 0, "reload", nullptr},
      {'f', 0, 0, "find", nullptr},
      {'F', 0, 0, "find", nullptr},
      {'f', kCtrl, 0, "find", nullptr},
      {'g', kCtrl, 0, "findNext", nullptr},
      {'p', kCtrl, 0, "print", nullptr},
      {'n', 0, kAtEdge, "nextPage", nullptr},
      {'N', 0, kAtEdge, "nextPageNoScroll", nullptr},
      {'n', 0, kInside, "nextPage", nullptr},
      {'N', 0, kInside, "nextPageNoScroll", nullptr},
      {'p', 0, kAtEdge, "prevPage", nullptr},
      {'P', 0, kAtEdge, "prevPageNoScroll", nullptr},
      {'p', 0, kInside, "prevPage", nullptr},
      {'P', 0, kInside, "prevPageNoScroll", nullptr},
      {'v', 0, 0, "goForward", nullptr},
      {'b', 0, 0, "goBackward", nullptr},
      {'g', 0, 0, "focusPageNumber", nullptr},
      {'0', 0, 0, "zoomDefault", nullptr},
      {'+', 0, 0, "zoomIn", nullptr},
      {'-', 0, 0, "zoomOut", nullptr},
      {'z', 0, 0, "zoomFitPage", nullptr},
      {'w', 0, 0, "zoomFitWidth", nullptr},
      {'f', kAltKey, 0, "toggleFullScreen", nullptr},
      {'l', kCtrl, 0, "redraw", nullptr},
      {'w', kCtrl, 0, "closeWindow", nullptr},
      {'?', 0, 0, "about", nullptr},
      {'q', 0, 0, "quit", nullptr},
      {'Q', 0, 0, "quit", nullptr},
  };
  inputBindings_ = new PtrList();
  for (const Default& binding : kDefaults) {
    inputBindings_->Push(
        binding.action2
            ? new InputBinding(binding.key, binding.modifiers, binding.context, binding.action1,
                               binding.action2)
            : new InputBinding(binding.key, binding.modifiers, binding.context, binding.action1));
  }
}

int EngineSettings::LookupEncodingCode(const char* glyphName) {
  return macRomanCodes_->ValueOf(glyphName);
}

int EngineSettings::LookupGlyphUnicode(const char* glyphName) {
  return glyphUnicodes_->ValueOf(glyphName);
}

FILE* EngineSettings::OpenCMapFile(const ByteString& collection, const ByteString& cmapName) {
  platform::CriticalSectionGuard guard(mainLock_);
  auto* directories = static_cast<PtrList*>(cmapDirectories_->Search(collection));
  if (!directories || RefuseUnsafeName(cmapName, "CMap")) return nullptr;
  return OpenInDirectories(directories, cmapName);
}

FILE* EngineSettings::OpenUnicodeCMapFile(const ByteString& fileName) {
  platform::CriticalSectionGuard guard(mainLock_);
  if (unicodeCMapDirectories_->Length() == 0 || RefuseUnsafeName(fileName, "ToUnicode CMap")) {
    return nullptr;
  }
  return OpenInDirectories(unicodeCMapDirectories_, fileName);
}

ByteString* EngineSettings::SearchFontDirectories(const ByteString& fontName,
                                                  const char* const* extensions) {
  platform::CriticalSectionGuard guard(mainLock_);
  if (fontDirectories_->Length() == 0 || RefuseUnsafeName(fontName, "font")) return nullptr;
  for (int i = 0; i < fontDirectories_->Length(); ++i) {
    for (const char* const* extension = extensions; *extension; ++extension) {
      auto* path = new ByteString(*static_cast<ByteString*>(fontDirectories_->At(i)));
      CombinePath(path, fontName.Data());
      path->AppendText(*extension);
      if (FILE* file = OpenRegularFile(*path)) {
        std::fclose(file);
        return path;
      }
      delete path;
    }
  }
  return nullptr;
}

FontFileEntry* EngineSettings::FindConfiguredFont(const ByteString& fontName) {
  platform::CriticalSectionGuard guard(mainLock_);
  auto* entry = static_cast<FontFileEntry*>(configuredFonts_->Search(fontName));
  if (!entry && systemFonts_) entry = systemFonts_->FindByName(fontName);
  return entry;
}

FontFileEntry* EngineSettings::FindCidFontFile(const ByteString* fontName,
                                               const ByteString& collection) {
  platform::CriticalSectionGuard guard(mainLock_);
  FontFileEntry* entry = nullptr;
  if (fontName) entry = static_cast<FontFileEntry*>(cidFontsByName_->Search(*fontName));
  if (!entry) entry = static_cast<FontFileEntry*>(cidFontsByCollection_->Search(collection));
  return entry;
}

void EngineSettings::PutConfiguredFont(FontFileEntry* entry) {
  platform::CriticalSectionGuard guard(mainLock_);
  ReplaceFontEntry(configuredFonts_, entry);
}

void EngineSettings::ReplaceFontEntry(StrHashTable* table, FontFileEntry* entry) {
  delete static_cast<FontFileEntry*>(table->Take(*entry->name));
  table->Put(entry->name, entry);
}

int EngineSettings::UsesFontEngine() {
  platform::CriticalSectionGuard guard(mainLock_);
  return useFontEngine_;
}

int EngineSettings::SmoothsGlyphs() {
  platform::CriticalSectionGuard guard(mainLock_);
  return smoothGlyphs_;
}

int EngineSettings::SmoothsVectors() {
  platform::CriticalSectionGuard guard(mainLock_);
  return smoothVectors_;
}

int EngineSettings::AdjustsStrokes() {
  platform::CriticalSectionGuard guard(mainLock_);
  return adjustStrokes_;
}

int EngineSettings::HalftoneChoice() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneChoice_;
}

int EngineSettings::HalftoneCellSize() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneCellSize_;
}

int EngineSettings::HalftoneDotRadius() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneDotRadius_;
}

double EngineSettings::HalftoneGamma() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneGamma_;
}

double EngineSettings::HalftoneBlackLimit() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneBlackLimit_;
}

double EngineSettings::HalftoneWhiteLimit() {
  platform::CriticalSectionGuard guard(mainLock_);
  return halftoneWhiteLimit_;
}

int EngineSettings::DecodeNumericGlyphNames() {
  platform::CriticalSectionGuard guard(mainLock_);
  return decodeNumericGlyphNames_;
}

int EngineSettings::IdentityForUnknownGlyphs() {
  platform::CriticalSectionGuard guard(mainLock_);
  return identityForUnknownGlyphs_;
}

int EngineSettings::DebugTraceEnabled() {
  platform::CriticalSectionGuard guard(mainLock_);
  return debugTrace_;
}

content::ToUnicodeMap* EngineSettings::FindCollectionUnicodeMap(const ByteString& collection) {
  platform::CriticalSectionGuard guard(mainLock_);
  if (content::ToUnicodeMap* hit = collectionUnicodeMaps_->Lookup(collection)) return hit;
  auto* path = static_cast<ByteString*>(collectionUnicodeFiles_->Search(collection));
  if (!path) return nullptr;
  content::ToUnicodeMap* map = content::ToUnicodeMap::LoadCidToUnicodeFile(*path, collection);
  if (map) collectionUnicodeMaps_->Insert(map);
  return map;
}

// The first fragment found inside the name wins, in the table's walk order, so
// with overlapping fragments the choice follows the hash layout.
content::ToUnicodeMap* EngineSettings::FindFontUnicodeMap(const ByteString& fontName) {
  platform::CriticalSectionGuard guard(mainLock_);
  StrHashTable::WalkCursor* cursor = nullptr;
  ByteString* fragment = nullptr;
  void* value = nullptr;
  ByteString* path = nullptr;
  fontUnicodeFiles_->BeginWalk(&cursor);
  while (fontUnicodeFiles_->WalkNext(&cursor, &fragment, &value)) {
    if (ContainsBytes(fontName, *fragment)) {
      path = static_cast<ByteString*>(value);
      fontUnicodeFiles_->EndWalk(&cursor);
      break;
    }
  }
  if (!path) return nullptr;
  if (content::ToUnicodeMap* hit = fontUnicodeMaps_->Lookup(*path)) return hit;
  content::ToUnicodeMap* map = content::ToUnicodeMap::LoadUnicodeMapFile(*path);
  if (map) fontUnicodeMaps_->Insert(map);
  return map;
}

content::CMap* EngineSettings::FindCMap(const ByteString& collection, const ByteString& cmapName) {
  platform::CriticalSectionGuard guard(cmapLock_);
  return recentCMaps_->GetCMap(collection, cmapName);
}

int EngineSettings::SetPaperSizeByName(const char* paperName) {
  static constexpr int kSizes[5][2] = {{-1, -1}, {612, 792}, {612, 1008}, {595, 842}, {842, 1190}};
  platform::CriticalSectionGuard guard(mainLock_);
  for (int i = 0; i < 5; ++i) {
    if (std::strcmp(paperName, kPaperNames[i]) != 0) continue;
    paperWidth_ = kSizes[i][0];
    paperHeight_ = kSizes[i][1];
    imageableArea_[0] = 0;
    imageableArea_[1] = 0;
    imageableArea_[2] = paperWidth_;
    imageableArea_[3] = paperHeight_;
    return 1;
  }
  return 0;
}

void EngineSettings::ReplacePath(StrHashTable* table, const char* key, const char* path) {
  delete static_cast<ByteString*>(table->TakeByText(key));
  table->Put(new ByteString(key), new ByteString(path));
}

void EngineSettings::StoreCollectionUnicodeFile(const char* collection, const char* path) {
  platform::CriticalSectionGuard guard(mainLock_);
  ReplacePath(collectionUnicodeFiles_, collection, path);
}

void EngineSettings::StoreFontUnicodeFile(const char* fragment, const char* path) {
  platform::CriticalSectionGuard guard(mainLock_);
  ReplacePath(fontUnicodeFiles_, fragment, path);
}

void EngineSettings::AppendCMapDirectory(const char* collection, const char* directory) {
  platform::CriticalSectionGuard guard(mainLock_);
  auto* list = static_cast<PtrList*>(cmapDirectories_->SearchByText(collection));
  if (!list) {
    list = new PtrList();
    cmapDirectories_->Put(new ByteString(collection), list);
  }
  list->Push(new ByteString(directory));
}

void EngineSettings::AppendUnicodeCMapDirectory(const char* directory) {
  platform::CriticalSectionGuard guard(mainLock_);
  unicodeCMapDirectories_->Push(new ByteString(directory));
}

void EngineSettings::AppendFontDirectory(const char* directory) {
  platform::CriticalSectionGuard guard(mainLock_);
  fontDirectories_->Push(new ByteString(directory));
}

void EngineSettings::StoreCidFontByName(FontFileEntry* entry) {
  platform::CriticalSectionGuard guard(mainLock_);
  ReplaceFontEntry(cidFontsByName_, entry);
}

void EngineSettings::StoreCidFontByCollection(FontFileEntry* entry) {
  platform::CriticalSectionGuard guard(mainLock_);
  ReplaceFontEntry(cidFontsByCollection_, entry);
}

int EngineSettings::PaperWidth() {
  platform::CriticalSectionGuard guard(mainLock_);
  return paperWidth_;
}

int EngineSettings::PaperHeight() {
  platform::CriticalSectionGuard guard(mainLock_);
  return paperHeight_;
}

void EngineSettings::GetImageableArea(int area[4]) {
  platform::CriticalSectionGuard guard(mainLock_);
  std::copy(imageableArea_, imageableArea_ + 4, area);
}

int EngineSettings::InputBindingCount() {
  platform::CriticalSectionGuard guard(mainLock_);
  return inputBindings_->Length();
}

const InputBinding* EngineSettings::InputBindingAt(int index) {
  platform::CriticalSectionGuard guard(mainLock_);
  return static_cast<const InputBinding*>(inputBindings_->At(index));
}

TextEncodingMap* EngineSettings::FindTextEncoding(const char* name) {
  platform::CriticalSectionGuard guard(mainLock_);
  return static_cast<TextEncodingMap*>(textEncodings_->SearchByText(name));
}

}  // namespace morvenda::document
