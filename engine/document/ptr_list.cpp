#include "engine/document/ptr_list.h"

#include <cassert>
#include <cstring>

#include "engine/document/memory.h"

namespace morvenda::document {

PtrList::PtrList()
    : items_(static_cast<void**>(MemAllocArray(8, sizeof(void*)))), capacity_(8) {}

PtrList::~PtrList() { MemFree(items_); }

void* PtrList::At(int index) const {
  assert(index >= 0 && index < length_);
  return items_[index];
}

void PtrList::Push(void* pointer) {
  if (length_ >= capacity_) Grow();
  items_[length_++] = pointer;
}

void* PtrList::RemoveAt(int index) {
  assert(index >= 0 && index < length_);
  void* removed = items_[index];
  if (index < length_ - 1) {
    std::memmove(items_ + index, items_ + index + 1,
                 static_cast<size_t>(length_ - index - 1) * sizeof(void*));
  }
  --length_;
  int step = step_ ? step_ : capacity_ / 2;
  if (capacity_ - length_ >= step) Compact();
  return removed;
}

void PtrList::Grow() {
  int grown = step_ ? capacity_ + step_ : capacity_ * 2;
  items_ = static_cast<void**>(MemReallocArray(items_, grown, sizeof(void*)));
  capacity_ = grown;
}

void PtrList::Compact() {
  int shrunk = capacity_ - (step_ ? step_ : capacity_ / 2);
  // A list of capacity 1 stays at 1; the array is never given up.
  if (shrunk < 1 || shrunk == capacity_) return;
  items_ = static_cast<void**>(MemReallocArray(items_, shrunk, sizeof(void*)));
  capacity_ = shrunk;
}

}  // namespace morvenda::document
