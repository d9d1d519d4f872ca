// An open-addressing map from zero-terminated texts to integers; it keeps its
// own copies of the keys.
#pragma once

namespace morvenda::document {

// At most half of the slots are taken, so every probe ends at a free slot.
class StrIntMap {
 public:
  StrIntMap();
  ~StrIntMap();
  StrIntMap(const StrIntMap&) = delete;
  StrIntMap& operator=(const StrIntMap&) = delete;

  int Count() const { return keyCount_; }
  int SlotCount() const { return slotCount_; }

  // A second Set of a key replaces its value.
  void Set(const char* key, int value);
  // 0 when the key is absent (as for a stored 0).
  int ValueOf(const char* key) const;

 private:
  struct Slot {
    char* key;  // MemDupString copy, null when free
    int value;
  };

  int FindSlot(const char* key) const;
  void Grow();

  Slot* slots_;
  int slotCount_ = 31;
  int keyCount_ = 0;
};

}  // namespace morvenda::document
