// A chained hash table from ByteString keys to untyped pointers, and the key
// hash that the engine's name tables share.
#pragma once

#include <cstdint>

namespace morvenda::document {

class ByteString;

// h = 17 * h + byte over every byte, in wrapping 32-bit arithmetic. For keys
// without zero bytes the two forms agree.
uint32_t HashKeyBytes(const char* bytes, int length);
uint32_t HashKeyText(const char* text);

// Never owns its values; owns its keys when asked to. Put does not replace an
// equal key: both entries are kept, and lookups find the newer one.
class StrHashTable {
 public:
  struct Entry {
    ByteString* key;
    void* value;
    Entry* next;
  };
  // Position of a walk: bucket -1 and no entry at the start.
  struct WalkCursor {
    int bucket;
    Entry* entry;
  };

  explicit StrHashTable(bool ownsKeys);
  ~StrHashTable();
  StrHashTable(const StrHashTable&) = delete;
  StrHashTable& operator=(const StrHashTable&) = delete;

  int Count() const { return entryCount_; }
  int BucketCount() const { return bucketCount_; }

  // Stores the key pointer itself.
  void Put(ByteString* key, void* value);
  void* Search(const ByteString& key) const;
  void* Search(const ByteString* key) const { return Search(*key); }
  void* SearchByText(const char* key) const;
  // Unlinks the first matching entry and gives its value; null when absent.
  void* Take(const ByteString& key);
  void* Take(const ByteString* key) { return Take(*key); }
  void* TakeByText(const char* key);

  // The table must not change during a walk. A walk that runs to its end
  // frees its cursor; EndWalk leaves one early.
  void BeginWalk(WalkCursor** cursor);
  bool WalkNext(WalkCursor** cursor, ByteString** key, void** value);
  void EndWalk(WalkCursor** cursor);

 private:
  Entry* LocateEntry(const ByteString& key, int* bucket) const;
  Entry* LocateEntryByText(const char* key, int* bucket) const;
  int HashKey(const ByteString& key) const;
  int HashText(const char* key) const;
  void* Unlink(Entry* entry, int bucket);
  void Rehash();

  bool ownsKeys_;
  int bucketCount_ = 7;
  int entryCount_ = 0;
  Entry** buckets_;
  int activeWalks_ = 0;  // checked in debug builds: no change during a walk
};

}  // namespace morvenda::document
