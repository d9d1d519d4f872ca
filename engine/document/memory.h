// Raw memory blocks of the engine: allocation helpers that never hand back a
// null block for a request they cannot meet, but throw GMemException instead.
#pragma once

#include <cstddef>

namespace morvenda::document {

// Thrown when a block cannot be had: a negative size, a count times element
// size that fails the overflow test, or an exhausted heap. Carries nothing.
class GMemException {};

// size < 0 throws; size 0 gives null without allocating.
void* MemAlloc(int size);

// size < 0 throws and leaves the block alone; size 0 frees the block and
// gives null; a failed resize throws and leaves the old block valid.
void* MemRealloc(void* block, int size);

// count 0 gives null; elementSize <= 0, count < 0 or
// count >= 2147483647 / elementSize throws before anything is multiplied.
void* MemAllocArray(int count, int elementSize);

// As MemAllocArray, but resizes block; count 0 frees it and gives null.
void* MemReallocArray(void* block, int count, int elementSize);

// Null is allowed.
void MemFree(void* block);

// A MemAlloc copy of a zero-terminated text with its zero.
char* MemDupString(const char* text);

// Test seam: when set, every heap request of the helpers (a fresh block when
// block is null, else a resize) goes to this function instead of the heap, so
// a test can see the byte count of a 2 GB request without making it. A null
// result counts as an exhausted heap; bytes 0 asks to free the block. Returns the previous function; pass
// nullptr to go back to the real heap.
using HeapFunction = void* (*)(void* block, size_t bytes);
HeapFunction SetHeapFunctionForTesting(HeapFunction function);

}  // namespace morvenda::document
