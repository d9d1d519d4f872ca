/*
 * Linear probing over a zeroed slot array, where FindSlot gives either the slot of a key or the
 * free slot it belongs in, and Set, ValueOf and Grow build on that.
 */
#include "engine/document/str_int_map.h"

#include <cstring>

#include "engine/document/memory.h"
#include "engine/document/str_hash_table.h"

namespace morvenda::document {

namespace {

void* NewSlots(int count, size_t slotSize) {
  void* slots = MemAllocArray(count, static_cast<int>(slotSize));
  std::memset(slots, 0, static_cast<size_t>(count) * slotSize);
  return slots;
}

}  // namespace

StrIntMap::StrIntMap() : slots_(static_cast<Slot*>(NewSlots(31, sizeof(Slot)))) {}

StrIntMap::~StrIntMap() {
  for (int i = 0; i < slotCount_; ++i) MemFree(slots_[i].key);
  MemFree(slots_);
}

int StrIntMap::FindSlot(const char* key) const {
  int i = static_cast<int>(HashKeyText(key) % static_cast<uint32_t>(slotCount_));
  while (slots_[i].key && std::strcmp(slots_[i].key, key) != 0) {
    if (++i == slotCount_) i = 0;
  }
  return i;
}

// Moves the key pointers without copying the texts. Both slots_ and slotCount_ must be the new
// ones before the loop, because FindSlot probes through them.
void StrIntMap::Grow() {
  int oldCount = slotCount_;
  Slot* old = slots_;
  int newCount = 2 * oldCount + 1;
  slots_ = static_cast<Slot*>(NewSlots(newCount, sizeof(Slot)));
  slotCount_ = newCount;
  for (int i = 0; i < oldCount; ++i) {
    if (!old[i].key) continue;
    int j = FindSlot(old[i].key);
    slots_[j] = old[i];
  }
  MemFree(old);
}

void StrIntMap::Set(const char* key, int value) {
  // Growing comes before probing, as it moves the slots. With 31 slots the limit is 15, so a Set
  // at 15 keys first grows to 63.
  if (keyCount_ >= slotCount_ / 2) Grow();
  int i = FindSlot(key);
  if (!slots_[i].key) {
    slots_[i].key = MemDupString(key);
    ++keyCount_;
  }
  slots_[i].value = value;
}

int StrIntMap::ValueOf(const char* key) const {
  int i = FindSlot(key);
  return slots_[i].key ? slots_[i].value : 0;
}

}  // namespace morvenda::document
