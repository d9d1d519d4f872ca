/*
 * Checks the string to int map: growth when half the slots are taken, replacing a value, 0 for an
 * absent key, and a random run compared with std::unordered_map.
 */
#include "engine/document/str_int_map.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

namespace morvenda::document {
namespace {

TEST(StrIntMapTest, GrowsWhenHalfFull) {
  StrIntMap map;
  EXPECT_EQ(map.SlotCount(), 31);
  for (int i = 0; i < 15; ++i) map.Set(("g" + std::to_string(i)).c_str(), i + 100);
  EXPECT_EQ(map.SlotCount(), 31);
  // 2 * 15 = 30 still fits in 31 slots, 2 * 16 = 32 does not, so this Set moves the map to 2 * 31
  // + 1 = 63.
  map.Set("sixteenth", 16);
  EXPECT_EQ(map.SlotCount(), 63);
  EXPECT_EQ(map.Count(), 16);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(map.ValueOf(("g" + std::to_string(i)).c_str()), i + 100);
  EXPECT_EQ(map.ValueOf("sixteenth"), 16);
}

TEST(StrIntMapTest, SetAgainReplacesAndAbsentGivesZero) {
  StrIntMap map;
  map.Set("space", 32);
  map.Set("space", 33);
  EXPECT_EQ(map.Count(), 1);
  EXPECT_EQ(map.ValueOf("space"), 33);
  EXPECT_EQ(map.ValueOf("spac"), 0);
  EXPECT_EQ(map.ValueOf(""), 0);
  map.Set("", 7);
  EXPECT_EQ(map.ValueOf(""), 7);
  // "ab" and "h" share a start slot of 31; probing keeps them apart.
  map.Set("ab", 1);
  map.Set("h", 2);
  EXPECT_EQ(map.ValueOf("ab"), 1);
  EXPECT_EQ(map.ValueOf("h"), 2);
}

TEST(StrIntMapTest, RandomCrossCheck) {
  std::mt19937 random(777);
  StrIntMap map;
  std::unordered_map<std::string, int> expected;
  for (int step = 0; step < 20000; ++step) {
    std::string key = "n" + std::to_string(random() % 3000);
    if (random() % 2) {
      // The + 1 keeps 0 out of the stored values, since ValueOf also answers 0 for an absent key.
      int value = static_cast<int>(random() % 100000) + 1;
      map.Set(key.c_str(), value);
      expected[key] = value;
    } else {
      auto it = expected.find(key);
      ASSERT_EQ(map.ValueOf(key.c_str()), it == expected.end() ? 0 : it->second) << key;
    }
  }
  EXPECT_EQ(map.Count(), static_cast<int>(expected.size()));
  // At least half the slots stay empty, so a probe for an absent key soon comes to an empty slot.
  EXPECT_GE(map.SlotCount(), 2 * map.Count());
  for (const auto& [key, value] : expected) ASSERT_EQ(map.ValueOf(key.c_str()), value);
}

}  // namespace
}  // namespace morvenda::document
