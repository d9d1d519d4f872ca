/*
 * Serves block requests given as int sizes and turns a request that cannot be met into
 * GMemException. The array forms check the product and then go through the single-block forms,
 * which reach the heap by way of HeapRequest, while MemFree looks at testHeap itself. That pointer
 * is shared by all calls, so a block has to be freed under the same heap that supplied it.
 */
#include "engine/document/memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace morvenda::document {

namespace {

HeapFunction testHeap = nullptr;

void* HeapRequest(void* block, size_t bytes) {
  if (testHeap) return testHeap(block, bytes);
  return block ? std::realloc(block, bytes) : std::malloc(bytes);
}

// The overflow test runs before the product is formed, so a product that does
// not fit a signed 32-bit int never reaches the heap.
bool ArrayFits(int count, int elementSize) {
  // elementSize is tested first because zero would break the division. With 4-byte elements the
  // limit is 536870911 and the comparison is strict, so the largest count let through is
  // 536870910, or 2147483640 bytes.
  return elementSize > 0 && count >= 0 && count < INT_MAX / elementSize;
}

}  // namespace

void* MemAlloc(int size) {
  if (size < 0) throw GMemException();
  if (size == 0) return nullptr;
  void* block = HeapRequest(nullptr, static_cast<size_t>(size));
  if (!block) throw GMemException();
  return block;
}

void* MemRealloc(void* block, int size) {
  if (size < 0) throw GMemException();
  // Size 0 is handled here: realloc's own result for 0 is implementation-defined.
  if (size == 0) {
    MemFree(block);
    return nullptr;
  }
  void* resized = HeapRequest(block, static_cast<size_t>(size));
  if (!resized) throw GMemException();
  return resized;
}

void* MemAllocArray(int count, int elementSize) {
  // Answered before ArrayFits, so a zero count gives null even with an element size that would
  // otherwise throw.
  if (count == 0) return nullptr;
  if (!ArrayFits(count, elementSize)) throw GMemException();
  return MemAlloc(count * elementSize);
}

void* MemReallocArray(void* block, int count, int elementSize) {
  if (count == 0) {
    MemFree(block);
    return nullptr;
  }
  if (!ArrayFits(count, elementSize)) throw GMemException();
  return MemRealloc(block, count * elementSize);
}

void MemFree(void* block) {
  if (!block) return;
  if (testHeap) {
    testHeap(block, 0);
    return;
  }
  std::free(block);
}

char* MemDupString(const char* text) {
  size_t length = std::strlen(text);
  // Staying below INT_MAX keeps length + 1 within an int.
  if (length >= static_cast<size_t>(INT_MAX)) throw GMemException();
  char* copy = static_cast<char*>(MemAlloc(static_cast<int>(length) + 1));
  std::memcpy(copy, text, length + 1);
  return copy;
}

HeapFunction SetHeapFunctionForTesting(HeapFunction function) {
  HeapFunction previous = testHeap;
  testHeap = function;
  return previous;
}

}  // namespace morvenda::document
