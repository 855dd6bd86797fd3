/*
 * Converts 100-ns tick counts by moving whole seconds from the 1601 epoch to the 1970 one. The
 * display form lets localtime_r apply the zone, then rebuilds the local tick count only to test
 * its range. Failures come back as the returned text.
 */
#include "postvane/stores/filetime.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochSeconds = 11644473600;
// The first local FILETIME without a calendar form (the year 30828 and later).
constexpr uint64_t kFirstInvalidTicks = uint64_t{1} << 63;

}  // namespace

std::string FileTime2String(const void* filetime) {
  const auto* p = static_cast<const uint8_t*>(filetime);
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | p[i];
  return FileTime2String(value);
}

std::string FileTime2String(uint64_t filetime) {
  const int64_t seconds = static_cast<int64_t>(filetime / kTicksPerSecond);
  const time_t unixTime = static_cast<time_t>(seconds - kUnixEpochSeconds);
  struct tm local {};
  if (!localtime_r(&unixTime, &local)) return "Error converting to local time !";
  // The local time as a FILETIME again, checked against the range of the
  // calendar conversion.
  const int64_t localSeconds = seconds + local.tm_gmtoff;
  if (localSeconds < 0) return "Error converting to local time !";
  // Tested before multiplying: a value near 2^64 plus an offset east of UTC could wrap and look
  // small again.
  if (static_cast<uint64_t>(localSeconds) > kFirstInvalidTicks / kTicksPerSecond)
    return "Error converting to system time !";
  const uint64_t localTicks = static_cast<uint64_t>(localSeconds) * kTicksPerSecond + filetime % kTicksPerSecond;
  // 2^63 ticks fall 0.4775808 s into second 922337203685, so that second passes the test above and
  // needs this one.
  if (localTicks >= kFirstInvalidTicks) return "Error converting to system time !";
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// The division drops the fraction before the shift, so half a second before 1970 gives -1, not 0.
time_t FileTimeToUnixSeconds(uint64_t filetime) {
  return static_cast<time_t>(static_cast<int64_t>(filetime / kTicksPerSecond) - kUnixEpochSeconds);
}
