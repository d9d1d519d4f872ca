// Code-to-Unicode maps: the Unicode values a character code or CID stands for,
// and the small caches that share loaded maps between fonts.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/critical_section.h"

namespace morvenda::document {
class ByteString;
}

namespace morvenda::content {

// A map shared by reference count. This is the part the engine settings need:
// the tag, single values per code, the file loaders and the reference count.
// ToUnicode CMap streams and codes with several values come with the fonts.
class ToUnicodeMap {
 public:
  // New tagged maps from files, or null (reported) when the file does not open.
  static ToUnicodeMap* LoadCidToUnicodeFile(const document::ByteString& path,
                                            const document::ByteString& collection);
  static ToUnicodeMap* LoadUnicodeMapFile(const document::ByteString& path);

  ToUnicodeMap(const ToUnicodeMap&) = delete;
  ToUnicodeMap& operator=(const ToUnicodeMap&) = delete;

  // Gives the number of values stored in values (at most capacity).
  int MapCode(uint32_t code, uint32_t* values, int capacity) const;

  void AddRef();
  void Release();  // deletes the map with the last reference
  bool MatchesTag(const document::ByteString& tag) const;
  int ReferenceCount();

 private:
  ToUnicodeMap(document::ByteString* tag, std::vector<uint32_t> direct);
  ~ToUnicodeMap();

  document::ByteString* tag_;     // owned; collection or file path
  std::vector<uint32_t> direct_;  // one value per code, 0 = unmapped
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
