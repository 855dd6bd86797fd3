#include "core/datetime.h"

#include <unistd.h>

#include <array>
#include <cstring>
#include <ctime>
#include <string>

#include "core/converterror.h"
#include "core/strformat.h"

namespace {

struct DosFields {
  unsigned year, month, day, hour, minute, second;
};

DosFields Split(uint16_t time, uint16_t date) {
  const unsigned d = date, t = time;
  return {1980u + (d >> 9), (d >> 5) & 0x0Fu, d & 0x1Fu, t >> 11, (t >> 5) & 0x3Fu, (t & 0x1Fu) * 2};
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

bool ValidDate(int y, int m, int d) { return y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, m); }
bool ValidTime(int h, int n, int s) { return h >= 0 && h < 24 && n >= 0 && n < 60 && s >= 0 && s < 60; }

// Where the environment holds TZ, to tell cheaply whether it may have
// changed since it was last read: the environment's array and, with TZ, the
// slot and text of its entry, without TZ the number of entries and the last
// one. setenv, unsetenv and putenv replace an entry's text, move the entries
// behind a removed one or append one: each changes what is kept here.
struct TZoneSource {
  char** Env = nullptr;
  size_t Slot = 0;              // the TZ entry, or the number of entries
  const char* Entry = nullptr;  // the TZ entry; nullptr without TZ
  const char* Last = nullptr;   // without TZ: the last entry
  // What the last tzset left (localtime_r reads the zone only then).
  const char* Names[2] = {nullptr, nullptr};
  long Offset = 0;
  int Daylight = 0;
  bool Known = false;
};

bool ZoneSourceUnchanged(const TZoneSource& source) {
  if (!source.Known || environ != source.Env || !environ) return false;
  if (tzname[0] != source.Names[0] || tzname[1] != source.Names[1] || timezone != source.Offset ||
      daylight != source.Daylight)
    return false;
  if (source.Entry) return environ[source.Slot] == source.Entry;
  return environ[source.Slot] == nullptr && (source.Slot == 0 || environ[source.Slot - 1] == source.Last);
}

// Reads where TZ is; zone receives its value (nullptr without TZ).
TZoneSource ReadZoneSource(const char*& zone) {
  TZoneSource source;
  zone = nullptr;
  source.Env = environ;
  source.Names[0] = tzname[0];
  source.Names[1] = tzname[1];
  source.Offset = timezone;
  source.Daylight = daylight;
  source.Known = environ != nullptr;
  if (!environ) return source;
  size_t i = 0;
  for (; environ[i]; ++i) {
    if (std::strncmp(environ[i], "TZ=", 3) == 0) {
      source.Slot = i;
      source.Entry = environ[i];
      zone = environ[i] + 3;
      return source;
    }
  }
  source.Slot = i;
  source.Last = i > 0 ? environ[i - 1] : nullptr;
  return source;
}

}  // namespace

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t days, int64_t& y, unsigned& m, unsigned& d) {
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

std::string FATDateTimeToStr(uint16_t time, uint16_t date, int format) {
  DosFields f = Split(time, date);
  switch (format) {
    case dfDayFirst: return StrFormat("%02u.%02u.%04u %02u:%02u", f.day, f.month, f.year, f.hour, f.minute);
    case dfYearFirst: return StrFormat("%04u.%02u.%02u %02u:%02u", f.year, f.month, f.day, f.hour, f.minute);
    default: return {};
  }
}

std::string FATDateToStr(uint16_t date, int format) {
  DosFields f = Split(0, date);
  switch (format) {
    case dfDayFirst: return StrFormat("%02u.%02u.%04u", f.day, f.month, f.year);
    case dfYearFirst: return StrFormat("%04u.%02u.%02u", f.year, f.month, f.day);
    default: return {};
  }
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
  if (!ValidDate(year, month, day) || !ValidTime(hour, minute, second))
    throw EConvertError(StrFormat("Invalid argument to date encode: %04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                                  hour, minute, second));
  // 1899-12-30 is day 0.
  const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                       DaysFromCivil(1899, 12, 30);
  return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

TDateTime FATDateTimeToDateTime(uint16_t time, uint16_t date) {
  DosFields f = Split(time, date);
  return EncodeDateTime(static_cast<int>(f.year), static_cast<int>(f.month), static_cast<int>(f.day),
                        static_cast<int>(f.hour), static_cast<int>(f.minute), 0);
}

bool UnixTimeToDosDateTime(std::time_t t, uint16_t* date, uint16_t* time) {
  // The local-time conversion is slow, and the files of a folder carry times
  // of the same few minutes: the last minutes converted are kept with the
  // time zone they were converted in. One stands for its whole minute only
  // when the zone's offset was whole minutes then (a zone changes its offset
  // at whole minutes), else for its own second.
  struct Kept {
    std::time_t Minute = 0;
    std::time_t Second = 0;
    bool Valid = false;
    bool WholeMinute = false;
    bool Converted = false;
    uint16_t Date = 0, Time = 0;
  };
  thread_local struct {
    std::array<Kept, 4> Entries;
    size_t Next = 0;
    TZoneSource Source;
    bool HaveZone = false;
    std::string Zone;
  } kept;
  if (!ZoneSourceUnchanged(kept.Source)) {
    const char* zone = nullptr;
    kept.Source = ReadZoneSource(zone);
    if (kept.HaveZone != (zone != nullptr) || (zone && kept.Zone != zone)) {
      for (Kept& k : kept.Entries) k.Valid = false;
      kept.HaveZone = zone != nullptr;
      kept.Zone = zone ? zone : "";
    }
  }
  const std::time_t minute = t >= 0 ? t / 60 : -1;
  for (const Kept& k : kept.Entries) {
    if (!k.Valid || !(k.Second == t || (k.WholeMinute && t >= 0 && k.Minute == minute))) continue;
    if (!k.Converted) return false;
    *date = k.Date;
    *time = static_cast<uint16_t>((k.Time & ~0x1F) | (k.WholeMinute ? (t % 60) / 2 : k.Time & 0x1F));
    return true;
  }
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  Kept& k = kept.Entries[kept.Next];
  kept.Next = (kept.Next + 1) % kept.Entries.size();
  k.Valid = true;
  k.Second = t;
  k.Minute = minute;
  k.WholeMinute = t >= 0 && tm.tm_sec == t % 60;
  k.Converted = false;
  const int year = tm.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  // A leap second (tm_sec 60) has no DOS form; keep it in the same minute.
  const int sec = tm.tm_sec > 59 ? 59 : tm.tm_sec;
  *date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  *time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (sec / 2));
  k.Converted = true;
  k.Date = *date;
  k.Time = *time;
  return true;
}

bool DosDateTimeToUnixTime(uint16_t date, uint16_t time, std::time_t* out) {
  DosFields f = Split(time, date);
  if (!ValidDate(static_cast<int>(f.year), static_cast<int>(f.month), static_cast<int>(f.day)) ||
      !ValidTime(static_cast<int>(f.hour), static_cast<int>(f.minute), static_cast<int>(f.second)))
    return false;
  std::tm tm{};
  tm.tm_year = static_cast<int>(f.year) - 1900;
  tm.tm_mon = static_cast<int>(f.month) - 1;
  tm.tm_mday = static_cast<int>(f.day);
  tm.tm_hour = static_cast<int>(f.hour);
  tm.tm_min = static_cast<int>(f.minute);
  tm.tm_sec = static_cast<int>(f.second);
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  *out = t;
  return true;
}
