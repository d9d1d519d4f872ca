/*
 * Reads the system clock and splits a moment into calendar fields in the process's time zone.
 */
#include "platform/local_time.h"

#include <ctime>

namespace morvenda::platform {

int64_t CurrentTimeSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

LocalTime ToLocalTime(int64_t seconds) {
  LocalTime result;
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // localtime_r, not localtime: no shared static buffer.
  if (!localtime_r(&t, &parts)) return result;
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become 2026 and 1.
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

LocalTime CurrentLocalTime() { return ToLocalTime(CurrentTimeSeconds()); }

}  // namespace morvenda::platform
