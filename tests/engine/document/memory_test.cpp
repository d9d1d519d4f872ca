/*
 * Checks which sizes the allocation wrappers answer with null, which with GMemException, and what
 * a failed call leaves untouched. The MemoryTest cases use the heap function already in place. The
 * FakeHeapTest cases put FakeHeap in its place, which logs sizes in globals shared with the tests,
 * so requests near 2 GiB can be checked without allocating them.
 */
#include "engine/document/memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace morvenda::document {
namespace {

// Records what reaches the heap instead of allocating.
std::vector<size_t> heapRequests;
int heapFrees = 0;
bool heapExhausted = false;
// The one address FakeHeap hands out. Just small writes fit, such as the single zero byte of
// MemDupString("").
alignas(16) char fakeBlock[16];

// Serves as allocate, resize and free in one: size 0 counts as a free, and other sizes are logged
// even when the heap plays exhausted.
void* FakeHeap(void* block, size_t bytes) {
  if (bytes == 0) {
    ++heapFrees;
    return nullptr;
  }
  (void)block;
  heapRequests.push_back(bytes);
  return heapExhausted ? nullptr : fakeBlock;
}

class FakeHeapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    heapRequests.clear();
    heapFrees = 0;
    heapExhausted = false;
    previous_ = SetHeapFunctionForTesting(FakeHeap);
  }
  void TearDown() override { SetHeapFunctionForTesting(previous_); }
  HeapFunction previous_ = nullptr;
};

TEST(MemoryTest, RequestsThatGiveNullOrThrow) {
  struct Row {
    const char* what;
    std::function<void*()> call;
    bool throws;
  };
  // A count of 0 gives null whatever the element size, even -3, while a count of 5 with size 0
  // throws. 536870911 * 4 = 2147483644 would fit an int but is refused; 536870910 is the largest
  // count accepted for size 4.
  const Row rows[] = {
      {"MemAlloc(0)", [] { return MemAlloc(0); }, false},
      {"MemAllocArray(0, -3)", [] { return MemAllocArray(0, -3); }, false},
      {"MemAllocArray(0, 0)", [] { return MemAllocArray(0, 0); }, false},
      {"MemRealloc(null, 0)", [] { return MemRealloc(nullptr, 0); }, false},
      {"MemReallocArray(null, 0, 8)", [] { return MemReallocArray(nullptr, 0, 8); }, false},
      {"MemAlloc(-1)", [] { return MemAlloc(-1); }, true},
      {"MemAllocArray(5, 0)", [] { return MemAllocArray(5, 0); }, true},
      {"MemAllocArray(5, -4)", [] { return MemAllocArray(5, -4); }, true},
      {"MemAllocArray(-1, 4)", [] { return MemAllocArray(-1, 4); }, true},
      {"MemAllocArray(536870911, 4)", [] { return MemAllocArray(536870911, 4); }, true},
      {"MemAllocArray(2147483647, 1)", [] { return MemAllocArray(2147483647, 1); }, true},
      {"MemReallocArray(null, 536870911, 4)",
       [] { return MemReallocArray(nullptr, 536870911, 4); }, true},
      {"MemReallocArray(null, -2, 4)", [] { return MemReallocArray(nullptr, -2, 4); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.throws) {
      EXPECT_THROW(row.call(), GMemException);
    } else {
      // Starts as a non-null address, so the null seen below must come from the call.
      void* block = reinterpret_cast<void*>(1);
      EXPECT_NO_THROW(block = row.call());
      EXPECT_EQ(block, nullptr);
    }
  }
}

TEST(MemoryTest, FailedResizeKeepsTheBlock) {
  auto* block = static_cast<char*>(MemAlloc(4));
  std::memcpy(block, "abc", 4);
  EXPECT_THROW(MemRealloc(block, -1), GMemException);
  EXPECT_THROW(MemReallocArray(block, 536870911, 4), GMemException);
  EXPECT_STREQ(block, "abc");
  // Takes the returned pointer, since growing may move the block and end the old one.
  block = static_cast<char*>(MemRealloc(block, 1000));
  EXPECT_STREQ(block, "abc");
  // Size 0 frees (LSan would see a leak otherwise).
  EXPECT_EQ(MemReallocArray(block, 0, 8), nullptr);
  auto* other = static_cast<char*>(MemAlloc(8));
  EXPECT_EQ(MemRealloc(other, 0), nullptr);
  MemFree(nullptr);
}

TEST(MemoryTest, ReallocArrayOfNullAllocates) {
  auto* numbers = static_cast<int*>(MemReallocArray(nullptr, 3, sizeof(int)));
  ASSERT_NE(numbers, nullptr);
  numbers[0] = 1;
  numbers[2] = 3;
  // Element 1 was not written, so just 0 and 2 are compared after the resize.
  numbers = static_cast<int*>(MemReallocArray(numbers, 6, sizeof(int)));
  EXPECT_EQ(numbers[0], 1);
  EXPECT_EQ(numbers[2], 3);
  MemFree(numbers);
}

TEST(MemoryTest, DupStringCopiesTheZero) {
  char* copy = MemDupString("abc");
  EXPECT_STREQ(copy, "abc");
  MemFree(copy);
  // Empty text still gets a block of its own, which has to be freed.
  char* empty = MemDupString("");
  EXPECT_EQ(empty[0], '\0');
  MemFree(empty);
}

TEST_F(FakeHeapTest, LargestAcceptedArrayReachesTheHeapWhole) {
  EXPECT_EQ(MemAllocArray(536870910, 4), fakeBlock);
  EXPECT_EQ(MemReallocArray(fakeBlock, 536870910, 4), fakeBlock);
  EXPECT_EQ(MemAllocArray(2147483646, 1), fakeBlock);
  EXPECT_EQ(heapRequests, (std::vector<size_t>{2147483640u, 2147483640u, 2147483646u}));
}

TEST_F(FakeHeapTest, RejectedRequestsNeverReachTheHeap) {
  EXPECT_THROW(MemAllocArray(536870911, 4), GMemException);
  EXPECT_THROW(MemAlloc(-5), GMemException);
  EXPECT_TRUE(heapRequests.empty());
}

// FakeHeap counts a free when it gets size 0, so a count of 0 shows that the failed MemRealloc did
// not release the old block.
TEST_F(FakeHeapTest, ExhaustedHeapThrowsAndFreesNothing) {
  heapExhausted = true;
  EXPECT_THROW(MemAlloc(10), GMemException);
  EXPECT_THROW(MemRealloc(fakeBlock, 10), GMemException);
  EXPECT_THROW(MemDupString("x"), GMemException);
  EXPECT_EQ(heapFrees, 0);
}

TEST_F(FakeHeapTest, DupStringOfEmptyTextAsksForOneByte) {
  heapExhausted = false;
  MemFree(MemDupString(""));
  EXPECT_EQ(heapRequests, std::vector<size_t>{1});
  EXPECT_EQ(heapFrees, 1);
}

}  // namespace
}  // namespace morvenda::document
