// Item times finer and wider than DOS words: a local wall-clock moment in
// 100-ns ticks since 1601-01-01 00:00 (the epoch of NTFS times), for the
// file systems that record odd seconds, fractions of a second or years
// before 1980. Like DOS words they are local time; 0 means unknown.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

using TItemTime = int64_t;

constexpr int64_t kItemTimeTicksPerSecond = 10'000'000;

// The calendar fields of an item time.
struct TCivilTime {
  int64_t Year = 0;
  unsigned Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  uint32_t Ticks = 0;  // below a second, in 100 ns
};

// The item time of a calendar date and time; 0 when they do not form one
// (month 1-12, the day within its month, hour 0-23, minute and second 0-59,
// ticks below a second) or lie before 1601.
TItemTime ItemTimeOfCivil(const TCivilTime& civil);
// The calendar fields of an item time.
TCivilTime CivilOfItemTime(TItemTime time);
// The item time of DOS words; 0 when they hold no valid date and time.
TItemTime ItemTimeOfDos(uint16_t date, uint16_t time);
// The local item time of a UTC NTFS file time (100 ns since 1601); 0 for 0
// and for one the system cannot convert. dosDate and dosTime, when not 0,
// are the local DOS words of the same time, which spare the slow
// conversion.
TItemTime ItemTimeOfFileTime(uint64_t fileTime, uint16_t dosDate = 0, uint16_t dosTime = 0);
// The system time of an item time read as local time, to the nanosecond;
// false for 0 and when it cannot be converted. A local time that falls into
// a daylight-saving gap is moved on as the time-zone rules say.
bool ItemTimeToTimespec(TItemTime time, timespec& out);
// "dd.mm.yyyy hh:nn", as the file lists show DOS words; empty for 0.
std::string ItemTimeText(TItemTime time);
// "dd.mm.yyyy"; empty for 0.
std::string ItemDateText(TItemTime time);
