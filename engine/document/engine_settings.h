// Global settings of the engine: rendering switches, halftone parameters,
// glyph-name tables, the files and directories of maps and fonts, and the caches
// of shared CMaps and code-to-Unicode maps. Every engine object reaches the one
// object through ActiveEngineSettings.
#pragma once

#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/critical_section.h"

namespace morvenda::content {
class CMap;
class RecentCMapList;
class ToUnicodeMap;
class ToUnicodeMapCache;
}  // namespace morvenda::content

namespace morvenda::document {

class ByteString;
class FontFileEntry;
class PtrList;
class StrHashTable;
class StrIntMap;
class SystemFontList;
class TextEncodingMap;
class TextEncodingMapCache;
enum class FontFileKind;

// A named setting with a flag and up to two texts, kept for configuration
// lines that nothing in the engine reads.
struct SettingRecord {
  SettingRecord(ByteString* recordName, int recordFlag, ByteString* text1, ByteString* text2)
      : name(recordName), flag(recordFlag), firstText(text1), secondText(text2) {}
  ~SettingRecord();
  SettingRecord(const SettingRecord&) = delete;
  SettingRecord& operator=(const SettingRecord&) = delete;

  ByteString* name;        // owned
  int flag;                // 0 or 1
  ByteString* firstText;   // owned, may be null
  ByteString* secondText;  // owned, may be null
};

// One key binding: a key with modifiers in a context, and the names of the
// actions it triggers, in order.
class InputBinding {
 public:
  // Printable characters are their own key codes; named keys are 0x20 and
  // 0x1000-0x100D; F1-F35 are 0x1100 + n - 1; pointer buttons 0x2000 + n and
  // 0x2100 + n. Modifier bits 1, 2, 4; context bits 0x1-0x200, 0 for any.
  static constexpr int kShift = 1;
  static constexpr int kControl = 2;
  static constexpr int kAlt = 4;

  InputBinding(int keyCode, int modifiers, int context, const char* action);
  InputBinding(int keyCode, int modifiers, int context, const char* action1, const char* action2);
  // Adopts a ready list of ByteString action names.
  InputBinding(int keyCode, int modifiers, int context, PtrList* actions);
  ~InputBinding();
  InputBinding(const InputBinding&) = delete;
  InputBinding& operator=(const InputBinding&) = delete;

  int keyCode;
  int modifiers;
  int context;
  PtrList* actions;  // owned, of owned ByteString pointers
};

// The engine's one settings object: built whole by its constructor, fixed
// afterwards except for the map caches. Accessors hold mainLock; FindCMap
// holds cmapLock, which is always taken before mainLock.
class EngineSettings {
 public:
  // Tried in the user directory, then in the executable's directory, by the
  // configuration reader.
  static constexpr const char* kConfigFileName = ".morvendarc";
  // The first name asks for the page's own size (-1 x -1).
  static constexpr const char* kPaperNames[5] = {"match", "letter", "legal", "A4", "A3"};
  // Names of the six text encodings, in the order they are made.
  static constexpr const char* kLatin1Name = "Latin1";
  static constexpr const char* kAsciiName = "ASCII7";
  static constexpr const char* kSymbolName = "Symbol";
  static constexpr const char* kZapfDingbatsName = "ZapfDingbats";
  static constexpr const char* kUtf8Name = "UTF-8";
  static constexpr const char* kUcs2Name = "UCS-2";

  // configPath may be null or empty. Never fails short of exhausted memory.
  explicit EngineSettings(const char* configPath);
  ~EngineSettings();
  EngineSettings(const EngineSettings&) = delete;
  EngineSettings& operator=(const EngineSettings&) = delete;

  // Constructor step: the 53 default key bindings.
  void AddDefaultInputBindings();
  // Adds the standard fonts' files and creates systemFonts.
  void FindStandardFontFiles(const char* directory);

  // These two take no lock: the tables do not change after construction.
  int LookupEncodingCode(const char* glyphName);
  int LookupGlyphUnicode(const char* glyphName);

  // Files in configured directories. Names that come from documents and would
  // leave the directory are reported and treated as not found.
  FILE* OpenCMapFile(const ByteString& collection, const ByteString& cmapName);
  FILE* OpenUnicodeCMapFile(const ByteString& fileName);
  // extensions: null-terminated; "" tries the bare name. The result is the
  // caller's.
  ByteString* SearchFontDirectories(const ByteString& fontName, const char* const* extensions);

  // Entries owned by the settings, or null. FindCidFontFile's fontName may be
  // null; a name with an entry wins over the collection.
  FontFileEntry* FindConfiguredFont(const ByteString& fontName);
  FontFileEntry* FindCidFontFile(const ByteString* fontName, const ByteString& collection);
  // Ownership passes to the settings; replaces an entry of the same name.
  void PutConfiguredFont(FontFileEntry* entry);

  int UsesFontEngine();
  int SmoothsGlyphs();
  int SmoothsVectors();
  int AdjustsStrokes();
  int HalftoneChoice();
  int HalftoneCellSize();
  int HalftoneDotRadius();
  double HalftoneGamma();
  double HalftoneBlackLimit();
  double HalftoneWhiteLimit();
  int DecodeNumericGlyphNames();
  int IdentityForUnknownGlyphs();
  int DebugTraceEnabled();
  // No lock: ReportError reads it on every error.
  int SuppressMessages() const { return suppressMessages_; }

  // Each result carries one reference for the caller, who releases it.
  content::ToUnicodeMap* FindCollectionUnicodeMap(const ByteString& collection);
  content::ToUnicodeMap* FindFontUnicodeMap(const ByteString& fontName);
  content::CMap* FindCMap(const ByteString& collection, const ByteString& cmapName);

  // 1 when the name is one of kPaperNames, else 0 and nothing changes.
  int SetPaperSizeByName(const char* paperName);

  // What the configuration lines store once their words are checked. Every
  // argument is copied; entries are adopted and replace one of the same name.
  void StoreCollectionUnicodeFile(const char* collection, const char* path);
  void StoreFontUnicodeFile(const char* fragment, const char* path);
  void AppendCMapDirectory(const char* collection, const char* directory);
  void AppendUnicodeCMapDirectory(const char* directory);
  void AppendFontDirectory(const char* directory);
  void StoreCidFontByName(FontFileEntry* entry);
  void StoreCidFontByCollection(FontFileEntry* entry);

  // Settings that nothing in the engine reads, for inspection.
  int PaperWidth();
  int PaperHeight();
  void GetImageableArea(int area[4]);
  int InputBindingCount();
  const InputBinding* InputBindingAt(int index);
  // A built-in encoding by name, owned by the settings, or null.
  TextEncodingMap* FindTextEncoding(const char* name);

  // ---- Configuration file (engine_config_file.cpp) ----
  // Reads every line of an open configuration file; the caller opens and
  // closes it.
  void ReadConfigFile(const ByteString& fileName, FILE* file);
  // Splits one line into words and runs the handler of its first word.
  void ParseConfigLine(const char* line, const ByteString& fileName, int lineNumber);
  // The key and context words of a binding line; false after a report.
  bool ParseKeySpec(const ByteString& keyWord, const ByteString& contextWord, int* keyCode,
                    int* modifiers, int* context, const char* keyword,
                    const ByteString& fileName, int lineNumber);
  // ---- end of configuration file ----

 private:
  // Puts entry into table under its own name, deleting an older entry.
  static void ReplaceFontEntry(StrHashTable* table, FontFileEntry* entry);
  // Replaces the path stored under key in a table that owns its keys.
  static void ReplacePath(StrHashTable* table, const char* key, const char* path);
  void AddTextEncodings();

  // ---- Configuration file (engine_config_file.cpp) ----
  friend class EngineSettingsTestPeer;  // tests read settings nothing else reads
  // Constructor step: finds the configuration file and reads it.
  void ReadConfiguration(const char* configPath);
  // The handlers of the keyword lines; words are ByteString pointers, the
  // keyword first. A handler that reports changes nothing.
  void DispatchConfigWords(PtrList* words, const ByteString& fileName, int line);
  void IncludeConfigFile(PtrList* words, const ByteString& fileName, int line);
  void LoadGlyphUnicodePairs(PtrList* words, const ByteString& fileName, int line);
  void SetCollectionUnicodeFile(PtrList* words, const ByteString& fileName, int line);
  void SetFontUnicodeFile(PtrList* words, const ByteString& fileName, int line);
  void SetNamedFile(PtrList* words, const ByteString& fileName, int line);
  void AddCMapDirectory(PtrList* words, const ByteString& fileName, int line);
  void AddUnicodeCMapDirectory(PtrList* words, const ByteString& fileName, int line);
  void AddFontFileEntry(PtrList* words, const ByteString& fileName, int line,
                        const char* keyword, StrHashTable* table, FontFileKind kind);
  void SetRecord(PtrList* words, const ByteString& fileName, int line);
  void AddRecord(PtrList* words, const ByteString& fileName, int line, const char* keyword,
                 PtrList* list);
  void SetPaperSize(PtrList* words, const ByteString& fileName, int line);
  void SetImageableArea(PtrList* words, const ByteString& fileName, int line);
  void SetYesNo(PtrList* words, const ByteString& fileName, int line, const char* keyword,
                int* field);
  void SetSixWayChoice(PtrList* words, const ByteString& fileName, int line);
  void SetThreeWayChoice(PtrList* words, const ByteString& fileName, int line);
  void AddFontDirectory(PtrList* words, const ByteString& fileName, int line);
  void SetStringValue(PtrList* words, const ByteString& fileName, int line, const char* keyword,
                      ByteString** field);
  void SetHalftoneChoice(PtrList* words, const ByteString& fileName, int line);
  void SetIntegerValue(PtrList* words, const ByteString& fileName, int line, const char* keyword,
                       int* field);
  void SetRealValue(PtrList* words, const ByteString& fileName, int line, const char* keyword,
                    double* field);
  void AddInputBinding(PtrList* words, const ByteString& fileName, int line);
  void RemoveInputBinding(PtrList* words, const ByteString& fileName, int line);
  // Removes and frees the first binding of that key, modifiers and context.
  void RemoveFirstBinding(int keyCode, int modifiers, int context);
  // Device and inode of every configuration file being read, outermost first:
  // a file that includes itself, directly or through others, would otherwise
  // be read again without end.
  std::vector<std::pair<uint64_t, uint64_t>> configFileChain_;
  // ---- end of configuration file ----

  // Fields in the order the engine's layout fixes; mainLock guards the
  // accessors, cmapLock the whole of FindCMap.
  StrIntMap* macRomanCodes_;
  StrIntMap* glyphUnicodes_;
  StrHashTable* collectionUnicodeFiles_;  // owns keys; ByteString paths
  StrHashTable* fontUnicodeFiles_;        // owns keys; ByteString paths
  StrHashTable* textEncodings_;           // key = the map's own name
  StrHashTable* namedFiles_;              // owns keys; ByteString paths
  StrHashTable* cmapDirectories_;         // owns keys; PtrList of ByteString
  PtrList* unicodeCMapDirectories_;
  StrHashTable* configuredFonts_;  // key = the entry's own name
  SystemFontList* systemFonts_;
  StrHashTable* cidFontsByCollection_;
  StrHashTable* cidFontsByName_;
  ByteString* extraText1_;
  int paperWidth_;
  int paperHeight_;
  int imageableArea_[4];  // left, bottom, right, top
  int switch1_, switch2_, switch3_, switch4_, switch5_;
  int sixWayChoice_;
  StrHashTable* recordsByName_;  // key = the record's own name
  PtrList* recordList1_;
  PtrList* recordList2_;
  int switch6_, switch7_, switch8_, switch9_, switch10_, switch11_, switch12_;
  ByteString* builtinText1_;
  int threeWayChoice_;
  int switch13_, switch14_;
  PtrList* fontDirectories_;
  ByteString* builtinText2_;
  int switch15_, switch16_;
  int useFontEngine_;
  int smoothGlyphs_;
  int smoothVectors_;
  int adjustStrokes_;
  int halftoneChoice_;
  int halftoneCellSize_;
  int halftoneDotRadius_;
  double halftoneGamma_;
  double halftoneBlackLimit_;
  double halftoneWhiteLimit_;
  ByteString* extraText2_;
  ByteString* extraText3_;
  int decodeNumericGlyphNames_;
  int identityForUnknownGlyphs_;
  PtrList* inputBindings_;
  int debugTrace_;
  int suppressMessages_;
  content::ToUnicodeMapCache* collectionUnicodeMaps_;
  content::ToUnicodeMapCache* fontUnicodeMaps_;
  TextEncodingMapCache* textEncodingCache_;
  content::RecentCMapList* recentCMaps_;
  platform::CriticalSection mainLock_;
  platform::CriticalSection spareLock_;  // initialised and deleted, never taken
  platform::CriticalSection cmapLock_;
};

// The one process-wide settings object, or null when none exists. The front end
// sets it after the constructor returns and clears it after the last user.
extern EngineSettings* ActiveEngineSettings;

}  // namespace morvenda::document
