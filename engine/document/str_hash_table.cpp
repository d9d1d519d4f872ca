#include "engine/document/str_hash_table.h"

#include <cassert>
#include <cstring>

#include "engine/document/byte_string.h"
#include "engine/document/memory.h"

namespace morvenda::document {

uint32_t HashKeyBytes(const char* bytes, int length) {
  uint32_t h = 0;
  for (int i = 0; i < length; ++i) h = 17 * h + static_cast<unsigned char>(bytes[i]);
  return h;
}

uint32_t HashKeyText(const char* text) {
  uint32_t h = 0;
  for (; *text; ++text) h = 17 * h + static_cast<unsigned char>(*text);
  return h;
}

namespace {

StrHashTable::Entry** NewBuckets(int count) {
  auto buckets =
      static_cast<StrHashTable::Entry**>(MemAllocArray(count, sizeof(StrHashTable::Entry*)));
  for (int i = 0; i < count; ++i) buckets[i] = nullptr;
  return buckets;
}

}  // namespace

StrHashTable::StrHashTable(bool ownsKeys) : ownsKeys_(ownsKeys), buckets_(NewBuckets(7)) {}

StrHashTable::~StrHashTable() {
  for (int i = 0; i < bucketCount_; ++i) {
    Entry* entry = buckets_[i];
    while (entry) {
      Entry* next = entry->next;
      if (ownsKeys_) delete entry->key;
      delete entry;
      entry = next;
    }
  }
  MemFree(buckets_);
}

int StrHashTable::HashKey(const ByteString& key) const {
  return static_cast<int>(HashKeyBytes(key.Data(), key.Length()) %
                          static_cast<uint32_t>(bucketCount_));
}

int StrHashTable::HashText(const char* key) const {
  return static_cast<int>(HashKeyText(key) % static_cast<uint32_t>(bucketCount_));
}

void StrHashTable::Put(ByteString* key, void* value) {
  assert(activeWalks_ == 0);
  if (entryCount_ >= bucketCount_) Rehash();
  int bucket = HashKey(*key);
  buckets_[bucket] = new Entry{key, value, buckets_[bucket]};
  ++entryCount_;
}

void StrHashTable::Rehash() {
  int newCount = 2 * bucketCount_ + 1;
  Entry** fresh = NewBuckets(newCount);
  Entry** old = buckets_;
  int oldCount = bucketCount_;
  buckets_ = fresh;
  bucketCount_ = newCount;
  for (int i = 0; i < oldCount; ++i) {
    while (Entry* entry = old[i]) {
      old[i] = entry->next;
      int bucket = HashKey(*entry->key);
      entry->next = buckets_[bucket];
      buckets_[bucket] = entry;
    }
  }
  MemFree(old);
}

StrHashTable::Entry* StrHashTable::LocateEntry(const ByteString& key, int* bucket) const {
  *bucket = HashKey(key);
  for (Entry* entry = buckets_[*bucket]; entry; entry = entry->next) {
    if (entry->key->CompareTo(key) == 0) return entry;
  }
  return nullptr;
}

StrHashTable::Entry* StrHashTable::LocateEntryByText(const char* key, int* bucket) const {
  *bucket = HashText(key);
  for (Entry* entry = buckets_[*bucket]; entry; entry = entry->next) {
    if (entry->key->CompareToText(key) == 0) return entry;
  }
  return nullptr;
}

void* StrHashTable::Search(const ByteString& key) const {
  int bucket;
  Entry* entry = LocateEntry(key, &bucket);
  return entry ? entry->value : nullptr;
}

void* StrHashTable::SearchByText(const char* key) const {
  int bucket;
  Entry* entry = LocateEntryByText(key, &bucket);
  return entry ? entry->value : nullptr;
}

void* StrHashTable::Unlink(Entry* entry, int bucket) {
  assert(activeWalks_ == 0);
  Entry** link = &buckets_[bucket];
  while (*link != entry) link = &(*link)->next;
  *link = entry->next;
  void* value = entry->value;
  if (ownsKeys_) delete entry->key;
  delete entry;
  --entryCount_;
  return value;
}

void* StrHashTable::Take(const ByteString& key) {
  int bucket;
  Entry* entry = LocateEntry(key, &bucket);
  return entry ? Unlink(entry, bucket) : nullptr;
}

void* StrHashTable::TakeByText(const char* key) {
  int bucket;
  Entry* entry = LocateEntryByText(key, &bucket);
  return entry ? Unlink(entry, bucket) : nullptr;
}

void StrHashTable::BeginWalk(WalkCursor** cursor) {
  *cursor = new WalkCursor{-1, nullptr};
  ++activeWalks_;
}

bool StrHashTable::WalkNext(WalkCursor** cursor, ByteString** key, void** value) {
  if (!*cursor) return false;
  WalkCursor* at = *cursor;
  if (at->entry) at->entry = at->entry->next;
  while (!at->entry) {
    if (++at->bucket >= bucketCount_) {
      EndWalk(cursor);
      return false;
    }
    at->entry = buckets_[at->bucket];
  }
  *key = at->entry->key;
  *value = at->entry->value;
  return true;
}

void StrHashTable::EndWalk(WalkCursor** cursor) {
  if (!*cursor) return;
  delete *cursor;
  *cursor = nullptr;
  --activeWalks_;
}

}  // namespace morvenda::document
