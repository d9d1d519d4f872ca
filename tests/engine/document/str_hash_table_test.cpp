/*
 * Checks the string hash table against hash values worked out by hand, then its growth, equal and
 * colliding keys, misses, keys with zero bytes and the cursor walk. Values are addresses of slots
 * in one shared array, so results are compared by pointer. Entries go in under ByteString keys and
 * are found or taken by such a key or by plain text. The last test runs random operations beside
 * std::unordered_map and compares the counts after each step.
 */
#include "engine/document/str_hash_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/document/byte_string.h"

namespace morvenda::document {
namespace {

int values[64];

// Nothing here deletes the key: such keys go only into tables built with true, while the one key
// that lives on the stack goes into a table built with false.
ByteString* Key(const std::string& text) {
  return new ByteString(text.data(), static_cast<int>(text.size()));
}

TEST(StrHashTableTest, KeyHash) {
  EXPECT_EQ(HashKeyText(""), 0u);
  EXPECT_EQ(HashKeyText("ab"), 17u * 97 + 98);
  EXPECT_EQ(HashKeyText("name"), HashKeyBytes("name", 4));
  // Wraps in 32 bits: 17^8 * 255 already passes 2^32.
  uint32_t h = 0;
  for (int i = 0; i < 9; ++i) h = 17 * h + 255;
  // Each byte has to count as 0 to 255; read as a signed char, \xff would add -1 and the sums
  // would differ.
  EXPECT_EQ(HashKeyText("\xff\xff\xff\xff\xff\xff\xff\xff\xff"), h);
  // The length decides, not the zero: 97, then 17 * 97 + 0 = 1649, then 17 * 1649 + 98 = 28131.
  EXPECT_EQ(HashKeyBytes("a\0b", 3), 17u * 17 * 97 + 98);
}

TEST(StrHashTableTest, GrowsBeforeTheEighthAndSixteenthPut) {
  StrHashTable table(true);
  std::vector<int> buckets;
  for (int i = 0; i < 16; ++i) {
    table.Put(Key("k" + std::to_string(i)), &values[i]);
    buckets.push_back(table.BucketCount());
  }
  // Index 6 is the state after the seventh put. The eighth and the sixteenth each take the table
  // from n to 2n + 1 buckets: 7, 15, 31.
  EXPECT_EQ(buckets[6], 7);
  EXPECT_EQ(buckets[7], 15);
  EXPECT_EQ(buckets[14], 15);
  EXPECT_EQ(buckets[15], 31);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(table.SearchByText(("k" + std::to_string(i)).c_str()), &values[i]);
  }
  EXPECT_EQ(table.Count(), 16);
}

TEST(StrHashTableTest, EqualKeysAreBothKept) {
  StrHashTable table(true);
  table.Put(Key("same"), &values[0]);
  table.Put(Key("same"), &values[1]);
  EXPECT_EQ(table.Count(), 2);
  // The newer of two equal keys answers first; taking it uncovers the older one.
  EXPECT_EQ(table.SearchByText("same"), &values[1]);
  ByteString same("same");
  EXPECT_EQ(table.Search(same), &values[1]);
  EXPECT_EQ(table.Take(same), &values[1]);
  EXPECT_EQ(table.Search(same), &values[0]);
  EXPECT_EQ(table.TakeByText("same"), &values[0]);
  EXPECT_EQ(table.Take(same), nullptr);
  EXPECT_EQ(table.Count(), 0);
}

TEST(StrHashTableTest, CollidingKeysShareABucket) {
  StrHashTable table(true);
  // 'a' (97) and 'h' (104) fall in the same of 7 buckets.
  table.Put(Key("a"), &values[0]);
  table.Put(Key("h"), &values[1]);
  table.Put(Key("o"), &values[2]);
  EXPECT_EQ(table.SearchByText("a"), &values[0]);
  EXPECT_EQ(table.SearchByText("h"), &values[1]);
  // 97, 104 and 111 all leave 6 modulo 7. Taking h, which was put between the other two, must keep
  // both of them reachable.
  EXPECT_EQ(table.TakeByText("h"), &values[1]);
  EXPECT_EQ(table.SearchByText("a"), &values[0]);
  EXPECT_EQ(table.SearchByText("o"), &values[2]);
  EXPECT_EQ(table.SearchByText("h"), nullptr);
}

TEST(StrHashTableTest, MissesChangeNothing) {
  StrHashTable empty(false);
  EXPECT_EQ(empty.SearchByText("x"), nullptr);
  EXPECT_EQ(empty.TakeByText("x"), nullptr);
  ByteString key("x");
  StrHashTable table(false);
  table.Put(&key, &values[0]);
  EXPECT_EQ(table.TakeByText("y"), nullptr);
  EXPECT_EQ(table.TakeByText("x"), &values[0]);
  EXPECT_EQ(table.Count(), 0);
}

TEST(StrHashTableTest, KeysWithZeroBytes) {
  StrHashTable table(true);
  table.Put(Key(std::string("a\0b", 3)), &values[0]);
  EXPECT_EQ(table.Search(ByteString("a\0b", 3)), &values[0]);
  // The text form stops at the zero and is another key.
  EXPECT_EQ(table.SearchByText("a"), nullptr);
}

TEST(StrHashTableTest, Walks) {
  StrHashTable::WalkCursor* cursor = nullptr;
  ByteString* key = nullptr;
  void* value = nullptr;
  EXPECT_FALSE(StrHashTable(false).WalkNext(&cursor, &key, &value));

  StrHashTable empty(false);
  // BeginWalk makes a cursor even for an empty table; the WalkNext that finds nothing more sets it
  // back to null.
  empty.BeginWalk(&cursor);
  ASSERT_NE(cursor, nullptr);
  EXPECT_FALSE(empty.WalkNext(&cursor, &key, &value));
  EXPECT_EQ(cursor, nullptr);

  StrHashTable table(true);
  // Twenty entries in 31 buckets leave at least 11 empty, which the walk has to step over.
  for (int i = 0; i < 20; ++i) table.Put(Key("w" + std::to_string(i)), &values[i]);
  std::unordered_map<std::string, void*> seen;
  table.BeginWalk(&cursor);
  while (table.WalkNext(&cursor, &key, &value)) seen[std::string(key->Data(), key->Length())] = value;
  EXPECT_EQ(cursor, nullptr);
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen["w" + std::to_string(i)], &values[i]);

  // A walk left early has no final WalkNext to end it, so EndWalk does.
  table.BeginWalk(&cursor);
  EXPECT_TRUE(table.WalkNext(&cursor, &key, &value));
  table.EndWalk(&cursor);
  EXPECT_EQ(cursor, nullptr);
  table.Put(Key("after"), &values[0]);  // the table may change again
}

// Random puts, takes and searches over a small key set, checked against the
// standard map; exercises chains, rehashes and removal in every position.
TEST(StrHashTableTest, RandomCrossCheck) {
  std::mt19937 random(12345);
  StrHashTable table(true);
  std::unordered_map<std::string, void*> expected;
  for (int step = 0; step < 20000; ++step) {
    std::string key = "k" + std::to_string(random() % 300);
    void* value = &values[random() % 64];
    switch (random() % 3) {
      case 0:
        // Put keeps equal keys side by side and the standard map does not, so a key already
        // present is not put again.
        if (!expected.count(key)) {
          table.Put(Key(key), value);
          expected[key] = value;
        }
        break;
      case 1: {
        void* taken = table.TakeByText(key.c_str());
        auto it = expected.find(key);
        ASSERT_EQ(taken, it == expected.end() ? nullptr : it->second) << key;
        if (it != expected.end()) expected.erase(it);
        break;
      }
      default: {
        auto it = expected.find(key);
        ASSERT_EQ(table.Search(ByteString(key.c_str())), it == expected.end() ? nullptr : it->second)
            << key;
      }
    }
    ASSERT_EQ(table.Count(), static_cast<int>(expected.size()));
  }
  EXPECT_GT(table.BucketCount(), 7);
}

}  // namespace
}  // namespace morvenda::document
