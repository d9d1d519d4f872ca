// A growable array of untyped pointers that does not own what it points to.
#pragma once

namespace morvenda::document {

// Doubles when full and halves when at least half empty, so a list that was
// once large does not keep its array.
class PtrList {
 public:
  PtrList();
  ~PtrList();
  PtrList(const PtrList&) = delete;
  PtrList& operator=(const PtrList&) = delete;

  int Length() const { return length_; }
  // index from 0 to Length() - 1.
  void* At(int index) const;
  int Capacity() const { return capacity_; }

  void Push(void* pointer);
  // Moves the later pointers down by one; index from 0 to Length() - 1.
  void* RemoveAt(int index);

 private:
  void Grow();
  void Compact();

  void** items_;
  int capacity_;
  int length_ = 0;
  int step_ = 0;  // 0: double when full, halve when half empty
};

}  // namespace morvenda::document
