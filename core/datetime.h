// DOS date and time words (as FAT directory entries and the file lists keep
// them) as texts and date-time values, and their conversion to and from
// system time. DOS words are local time.
//
// A DOS time word holds the hour in bits 11-15, the minute in bits 5-10 and
// the seconds / 2 in bits 0-4; a DOS date word holds year - 1980 in bits
// 9-15, the month in bits 5-8 and the day in bits 0-4.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Days since 1899-12-30, the time of day as the fraction.
using TDateTime = double;

// Day first: "dd.mm.yyyy hh:nn"; year first: "yyyy.mm.dd hh:nn".
enum TDateFormat : int { dfDayFirst = 1, dfYearFirst = 2 };

// The date and time of the words in the given format (seconds are not
// shown); empty for any other format. The fields are shown as stored, also
// when they do not form a valid date.
std::string FATDateTimeToStr(uint16_t time, uint16_t date, int format);
// The date alone: "dd.mm.yyyy" or "yyyy.mm.dd"; empty for any other format.
std::string FATDateToStr(uint16_t date, int format);

// The date-time value of the words, seconds and milliseconds 0. Raises
// EConvertError when the date or the hour and minute do not exist.
TDateTime FATDateTimeToDateTime(uint16_t time, uint16_t date);
// The date-time value of a calendar date and time; raises EConvertError when
// it does not exist.
TDateTime EncodeDateTime(int year, int month, int day, int hour, int minute, int second);

// The local DOS words of a system time; false when its year lies outside
// 1980..2107 (no DOS form) or the time cannot be converted. Odd seconds are
// rounded down.
bool UnixTimeToDosDateTime(std::time_t t, uint16_t* date, uint16_t* time);
// The system time of local DOS words; false when they hold no valid date
// and time. A local time that falls into a daylight-saving gap is moved on
// as the time-zone rules say.
bool DosDateTimeToUnixTime(uint16_t date, uint16_t time, std::time_t* out);

// Days from 1970-01-01 of a proleptic Gregorian date (month 1-12, day 1-31).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day);
// The proleptic Gregorian date of a day counted from 1970-01-01.
void CivilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day);

// Date in the high word, time in the low word.
inline uint32_t PackDosDateTime(uint16_t date, uint16_t time) {
  return (static_cast<uint32_t>(date) << 16) | time;
}
