// Calendar time: seconds since the epoch and the local broken-down time.
#pragma once

#include <cstdint>

namespace morvenda::platform {

struct LocalTime {
  int year = 1970;  // e.g. 2026
  int month = 1;    // 1 to 12
  int day = 1;      // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// Seconds since 1970-01-01 UTC.
int64_t CurrentTimeSeconds();

// The local time of a moment given in seconds since the epoch.
LocalTime ToLocalTime(int64_t seconds);
LocalTime CurrentLocalTime();

}  // namespace morvenda::platform
