// Code-to-Unicode maps: the Unicode values a character code or CID stands for,
// and the small caches that share loaded maps between fonts.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "platform/critical_section.h"

namespace morvenda::document {
class ByteString;
}

namespace morvenda::content {

// A code with more than one value (ligatures and the like).
struct UnicodeSequenceEntry {
  static constexpr int kMaxValues = 8;
  uint32_t code = 0;
  uint32_t values[kMaxValues] = {};
  int count = 0;
};

// A map shared by reference count. A code's values are its direct value when
// that is non-zero, else those of its entry; a code keeps one entry (the
// first), so a later multi-value target for it only clears the direct value.
class ToUnicodeMap {
 public:
  // Source codes of more digits than this never come from a valid stream.
  static constexpr int kMaxCodeBits = 32;
  // Size limits of one map: codes stored from CMap text (ranges repeated over
  // the same codes count every time) and multi-value entries. Past either,
  // further targets are dropped with one report.
  static constexpr int64_t kMaxStoredCodes = int64_t{1} << 22;
  static constexpr size_t kMaxEntries = size_t{1} << 17;

  // An untagged map of the 256 codes of a simple font.
  static ToUnicodeMap* FromCodeTable(const uint32_t values[256]);
  // A new untagged map filled from ToUnicode CMap text (codeBits 8 or 16).
  static ToUnicodeMap* FromToUnicodeCMap(const document::ByteString& text, int codeBits);
  // New tagged maps from files, or null (reported) when the file does not open.
  static ToUnicodeMap* LoadCidToUnicodeFile(const document::ByteString& path,
                                            const document::ByteString& collection);
  static ToUnicodeMap* LoadUnicodeMapFile(const document::ByteString& path);

  ToUnicodeMap(const ToUnicodeMap&) = delete;
  ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

  // An untagged private copy with one reference. A map that others share
  // (a cached one) is copied before it is changed.
  ToUnicodeMap* CopyForChange() const;

  // Fills this map from ToUnicode CMap text. The text ends at its first zero
  // byte.
  void MergeToUnicodeCMap(const document::ByteString& text, int codeBits);
  // getChar gives the next byte 0-255, or -1 at the end. depth counts usecmap
  // inclusions, which end at a small limit.
  void ParseToUnicodeCMap(int (*getChar)(void*), void* data, int codeBits, int depth = 0);
  // hex: digits hexadecimal digits (no brackets). Targets of up to 4 digits
  // give one value plus offset; longer ones up to 8 values, offset on the last.
  void AddHexMapping(uint32_t code, const char* hex, int digits, uint32_t offset);
  // Gives the number of values stored. One value needs the code inside the
  // direct array.
  int SetMapping(uint32_t code, const uint32_t* values, int count);

  // Gives the number of values stored in values (at most capacity).
  int MapCode(uint32_t code, uint32_t* values, int capacity) const;
  uint32_t DirectLength() const { return static_cast<uint32_t>(direct_.size()); }
  size_t EntryCount() const { return entries_.size(); }

  void AddRef();
  void Release();  // deletes the map with the last reference
  bool MatchesTag(const document::ByteString& tag) const;
  int ReferenceCount();

 private:
  ToUnicodeMap(document::ByteString* tag, std::vector<uint32_t> direct);
  ~ToUnicodeMap();
  // Grows the direct array to the next multiple of 256 above code.
  bool CoverCode(uint32_t code);
  UnicodeSequenceEntry* FindEntry(uint32_t code);
  const UnicodeSequenceEntry* FindEntry(uint32_t code) const;
  // Indexes the first entry of every code.
  void IndexEntries();
  // Counts one stored code; false (reported once) past the size limits.
  bool WithinLimits(bool newEntry);

  document::ByteString* tag_;     // owned; collection or file path; null per font
  std::vector<uint32_t> direct_;  // one value per code, 0 = not here
  std::vector<UnicodeSequenceEntry> entries_;
  std::unordered_map<uint32_t, size_t> entryIndex_;  // code -> its entry in entries_
  int64_t storedCodes_ = 0;
  bool limitReported_ = false;
  int referenceCount_ = 1;
  platform::CriticalSection lock_;  // guards referenceCount_
};

// A fixed number of maps, most recently used first; each entry holds one
// reference. Used only under the engine settings' main lock.
class ToUnicodeMapCache {
 public:
  explicit ToUnicodeMapCache(int entryCount);
  ~ToUnicodeMapCache();

  ToUnicodeMapCache(const ToUnicodeMapCache&) = delete;
  ToUnicodeMapCache& operator=(const ToUnicodeMapCache&) = delete;

  // The map with this tag, with one reference added for the caller, or null.
  ToUnicodeMap* Lookup(const document::ByteString& tag);
  // Puts the map first, adding the cache's own reference; the last entry is
  // released when the cache is full.
  void Insert(ToUnicodeMap* map);

 private:
  std::vector<ToUnicodeMap*> entries_;
};

}  // namespace morvenda::content
