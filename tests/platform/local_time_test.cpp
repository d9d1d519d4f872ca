/*
 * Checks the conversion of epoch seconds into calendar fields with the zone pinned to UTC, then
 * the two calls that read the current time.
 */
#include "platform/local_time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace morvenda::platform {
namespace {

TEST(LocalTimeTest, BrokenDownInUtc) {
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the new TZ value; without it the rows could be broken down in the
  // machine's own zone.
  tzset();
  struct Row {
    int64_t seconds;
    LocalTime expected;
  };
  const Row rows[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {1798761598, {2026, 12, 31, 23, 59, 58}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.seconds);
    LocalTime t = ToLocalTime(row.seconds);
    EXPECT_EQ(t.year, row.expected.year);
    EXPECT_EQ(t.month, row.expected.month);
    EXPECT_EQ(t.day, row.expected.day);
    EXPECT_EQ(t.hour, row.expected.hour);
    EXPECT_EQ(t.minute, row.expected.minute);
    EXPECT_EQ(t.second, row.expected.second);
  }
  int64_t before = static_cast<int64_t>(std::time(nullptr));
  int64_t now = CurrentTimeSeconds();
  EXPECT_GE(now, before);
  EXPECT_LE(now, before + 5);
  EXPECT_GE(CurrentLocalTime().year, 2024);
}

}  // namespace
}  // namespace morvenda::platform
