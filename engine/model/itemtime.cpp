/*
 * Converts between calendar fields, DOS words, UTC file times, system times and the tick count
 * that stands for a local moment. ItemTimeOfCivil is the gate on the way in: DOS words and file
 * times are split into fields and pass its range check, which turns bad dates into 0.
 * CivilOfItemTime is the way out, for the texts and for ItemTimeToTimespec, which test for 0
 * first.
 */
#include "engine/model/itemtime.h"

#include "core/datetime.h"
#include "core/strformat.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
// Days from 1601-01-01 to 1970-01-01.
constexpr int64_t kEpochDays = 134774;
// The texts hold four-digit years.
constexpr int64_t kMaxYear = 9999;

bool IsLeapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysOfMonth(int64_t y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Rounds down where plain division rounds toward zero, so that moments before 1601 keep a
// non-negative rest: -1 by 86400 gives 0 - 1 = -1. b must be positive.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

}  // namespace

TItemTime ItemTimeOfCivil(const TCivilTime& c) {
  // The month test must stand before DaysOfMonth, which uses the month as an array index.
  if (c.Year < 1601 || c.Year > kMaxYear || c.Month < 1 || c.Month > 12 || c.Day < 1 ||
      c.Day > DaysOfMonth(c.Year, c.Month) || c.Hour > 23 || c.Minute > 59 || c.Second > 59 ||
      c.Ticks >= kItemTimeTicksPerSecond)
    return 0;
  // 1601-01-02 00:00 gives 1 day, 86400 seconds and 864,000,000,000 ticks; year 9999 stays near
  // 2.65e18, within int64_t.
  const int64_t days = DaysFromCivil(c.Year, c.Month, c.Day) + kEpochDays;
  const int64_t seconds = days * kSecondsPerDay + c.Hour * 3600 + c.Minute * 60 + c.Second;
  return seconds * kItemTimeTicksPerSecond + c.Ticks;
}

TCivilTime CivilOfItemTime(TItemTime time) {
  TCivilTime c;
  const int64_t seconds = FloorDiv(time, kItemTimeTicksPerSecond);
  c.Ticks = static_cast<uint32_t>(time - seconds * kItemTimeTicksPerSecond);
  const int64_t days = FloorDiv(seconds, kSecondsPerDay);
  const int64_t inDay = seconds - days * kSecondsPerDay;
  CivilFromDays(days - kEpochDays, c.Year, c.Month, c.Day);
  c.Hour = static_cast<unsigned>(inDay / 3600);
  c.Minute = static_cast<unsigned>(inDay / 60 % 60);
  c.Second = static_cast<unsigned>(inDay % 60);
  return c;
}

TItemTime ItemTimeOfDos(uint16_t date, uint16_t time) {
  if (date == 0) return 0;
  TCivilTime c;
  // Date 0x5A21 splits into 45, 1 and 1, which is 2025-01-01.
  c.Year = 1980 + (date >> 9);
  c.Month = (date >> 5) & 15u;
  c.Day = date & 31u;
  c.Hour = time >> 11;
  c.Minute = (time >> 5) & 63u;
  c.Second = (time & 31u) * 2;
  // Month 0, day 0 and second fields of 30 or 31 (60 or 62 seconds) are refused here and give 0.
  return ItemTimeOfCivil(c);
}

TItemTime ItemTimeOfFileTime(uint64_t fileTime, uint16_t dosDate, uint16_t dosTime) {
  if (fileTime == 0) return 0;
  const int64_t seconds = static_cast<int64_t>(fileTime / kItemTimeTicksPerSecond);
  // DOS words ending in 12 s and a file time ending in 13.5 s give 12 s + 1 s + 5,000,000 ticks.
  const auto ticks = static_cast<uint32_t>(fileTime % kItemTimeTicksPerSecond);
  // The DOS words hold the local time to two seconds; the zone's offset is
  // whole minutes in every year they can hold, so the odd second is the
  // UTC time's.
  if (const TItemTime local = ItemTimeOfDos(dosDate, dosTime); local != 0)
    return local + ((seconds % 2) * kItemTimeTicksPerSecond) + ticks;
  const int64_t unixSeconds = seconds - kEpochDays * kSecondsPerDay;
  const auto t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  // localtime_r reads a changed zone only after tzset.
  tzset();
  // The cast back catches a time_t too narrow for the value.
  if (static_cast<int64_t>(t) != unixSeconds || !localtime_r(&t, &tm)) return 0;
  TCivilTime c;
  c.Year = int64_t{tm.tm_year} + 1900;
  c.Month = static_cast<unsigned>(tm.tm_mon + 1);
  c.Day = static_cast<unsigned>(tm.tm_mday);
  c.Hour = static_cast<unsigned>(tm.tm_hour);
  c.Minute = static_cast<unsigned>(tm.tm_min);
  // A leap second stays in its minute.
  c.Second = static_cast<unsigned>(tm.tm_sec > 59 ? 59 : tm.tm_sec);
  c.Ticks = ticks;
  return ItemTimeOfCivil(c);
}

bool ItemTimeToTimespec(TItemTime time, timespec& out) {
  if (time == 0) return false;
  const TCivilTime c = CivilOfItemTime(time);
  std::tm tm{};
  tm.tm_year = static_cast<int>(c.Year - 1900);
  tm.tm_mon = static_cast<int>(c.Month) - 1;
  tm.tm_mday = static_cast<int>(c.Day);
  tm.tm_hour = static_cast<int>(c.Hour);
  tm.tm_min = static_cast<int>(c.Minute);
  tm.tm_sec = static_cast<int>(c.Second);
  // -1 lets mktime work out whether daylight saving applies, since item times do not record it.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // -1 is also one second before 1970 in every zone that was at UTC then.
  if (t == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31 &&
                                             tm.tm_hour == 23 && tm.tm_min == 59 && tm.tm_sec == 59))
    return false;
  out.tv_sec = t;
  // At most 9,999,999 * 100 = 999,999,900, below the full second that tv_nsec must not reach.
  out.tv_nsec = static_cast<long>(c.Ticks) * 100;
  return true;
}

std::string ItemTimeText(TItemTime time) {
  if (time == 0) return {};
  const TCivilTime c = CivilOfItemTime(time);
  return StrFormat("%02u.%02u.%04lld %02u:%02u", c.Day, c.Month, static_cast<long long>(c.Year), c.Hour, c.Minute);
}

std::string ItemDateText(TItemTime time) {
  if (time == 0) return {};
  const TCivilTime c = CivilOfItemTime(time);
  return StrFormat("%02u.%02u.%04lld", c.Day, c.Month, static_cast<long long>(c.Year));
}
