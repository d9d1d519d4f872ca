/*
 * Checks how PtrList changes its capacity as pointers are pushed and removed, and that the
 * remaining ones keep their order. The tests store addresses from one static array, so entries are
 * compared by address and nothing has to be freed.
 */
#include "engine/document/ptr_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace morvenda::document {
namespace {

int values[40];

TEST(PtrListTest, GrowsByDoubling) {
  PtrList list;
  EXPECT_EQ(list.Capacity(), 8);
  std::vector<int> capacities;
  for (int i = 0; i < 33; ++i) {
    list.Push(&values[i]);
    capacities.push_back(list.Capacity());
  }
  // Index i holds the capacity after push i + 1; the list grows only when a push finds it full.
  EXPECT_EQ(capacities[7], 8);
  EXPECT_EQ(capacities[8], 16);   // 9th push
  EXPECT_EQ(capacities[15], 16);
  EXPECT_EQ(capacities[16], 32);  // 17th push
  EXPECT_EQ(capacities[32], 64);
  for (int i = 0; i < 33; ++i) EXPECT_EQ(list.At(i), &values[i]);
}

TEST(PtrListTest, ShrinksAsItEmpties) {
  PtrList list;
  for (int i = 0; i < 8; ++i) list.Push(&values[i]);
  struct Step {
    int length;
    int capacity;
  };
  // Capacity halves once the length falls to half of it: 8 lasts down to length 5 and becomes 4 at
  // length 4. It stops at 1, so the list can still grow by doubling.
  const Step steps[] = {{7, 8}, {6, 8}, {5, 8}, {4, 4}, {3, 4}, {2, 2}, {1, 1}, {0, 1}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.length);
    EXPECT_EQ(list.RemoveAt(list.Length() - 1), &values[step.length]);
    EXPECT_EQ(list.Length(), step.length);
    EXPECT_EQ(list.Capacity(), step.capacity);
  }
  list.Push(&values[0]);
  list.Push(&values[1]);
  EXPECT_EQ(list.Capacity(), 2);
}

TEST(PtrListTest, RemoveAtMovesLaterPointersDown) {
  PtrList list;
  for (int i = 0; i < 5; ++i) list.Push(&values[i]);
  EXPECT_EQ(list.RemoveAt(1), &values[1]);
  EXPECT_EQ(list.RemoveAt(0), &values[0]);
  ASSERT_EQ(list.Length(), 3);
  EXPECT_EQ(list.At(0), &values[2]);
  EXPECT_EQ(list.At(1), &values[3]);
  EXPECT_EQ(list.At(2), &values[4]);
  // A null pointer takes up a place like any other entry.
  list.Push(nullptr);
  EXPECT_EQ(list.At(3), nullptr);
}

}  // namespace
}  // namespace morvenda::document
