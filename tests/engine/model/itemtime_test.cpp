// Item times: calendar fields, DOS words, NTFS file times in several time
// zones (the quick way through the DOS words and the slow way agree), the
// system time a saved file gets, and the list's texts.
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <ostream>
#include <string>

#include "core/datetime.h"
#include "engine/model/itemtime.h"
#include "tests/support/scopedenv.h"

namespace {

// Item times and NTFS file times count in steps of 100 nanoseconds.
constexpr uint64_t kTicksPerSecond = 10000000ull;
// Seconds from 1 January 1601, where NTFS times start, to 1 January 1970: 134774 days of 86400
// seconds.
constexpr int64_t kNtToUnixSeconds = 11644473600ll;

// A time zone for one test; the zone is read again on the way out.
class ItemTimeZone {
 public:
  // The variable is set in the initializer list, before the body runs, so tzset() already reads
  // the new zone.
  explicit ItemTimeZone(const char* zone) : env_(std::make_unique<testsupport::ScopedEnv>("TZ", zone)) { tzset(); }
  ~ItemTimeZone() {
    // Reset by hand, because a member is destroyed after the destructor's body; tzset() would
    // otherwise still read the test's zone.
    env_.reset();
    tzset();
  }
  ItemTimeZone(const ItemTimeZone&) = delete;
  ItemTimeZone& operator=(const ItemTimeZone&) = delete;

 private:
  std::unique_ptr<testsupport::ScopedEnv> env_;
};

std::string CivilText(const TCivilTime& c) {
  char text[48];
  // The ticks are padded to seven digits and so read as a decimal fraction: 700000 ticks print as
  // .0700000.
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%07u", static_cast<long long>(c.Year), c.Month,
                c.Day, c.Hour, c.Minute, c.Second, c.Ticks);
  return text;
}

// The first case starts one tick after the epoch, since the epoch itself would be 0, the value
// that stands for no time. The invalid fields, such as 29 February in a common year, hour 24 or
// 10000000 ticks, must give that 0 and not roll over into the next unit.
TEST(ItemTime, CalendarFieldsRoundTrip) {
  for (const TCivilTime& c : {TCivilTime{1601, 1, 1, 0, 0, 0, 1}, TCivilTime{1969, 7, 20, 20, 17, 40, 5000000},
                              TCivilTime{2000, 2, 29, 23, 59, 59, 9999999}, TCivilTime{2023, 5, 6, 22, 15, 1, 700000},
                              TCivilTime{9999, 12, 31, 23, 59, 59, 9999999}}) {
    const TItemTime t = ItemTimeOfCivil(c);
    ASSERT_NE(t, 0) << CivilText(c);
    EXPECT_EQ(CivilText(CivilOfItemTime(t)), CivilText(c));
  }
  // Fields that form no time.
  for (const TCivilTime& c : {TCivilTime{2023, 2, 29, 0, 0, 0, 0}, TCivilTime{2023, 13, 1, 0, 0, 0, 0},
                              TCivilTime{2023, 0, 1, 0, 0, 0, 0}, TCivilTime{1600, 12, 31, 0, 0, 0, 0},
                              TCivilTime{2023, 1, 1, 24, 0, 0, 0}, TCivilTime{2023, 1, 1, 0, 0, 0, 10000000}})
    EXPECT_EQ(ItemTimeOfCivil(c), 0) << CivilText(c);
  // The epoch is that of NTFS times.
  EXPECT_EQ(ItemTimeOfCivil({1601, 1, 1, 0, 0, 1, 0}), static_cast<TItemTime>(kTicksPerSecond));
}

TEST(ItemTime, DosWords) {
  // DOS seconds count in twos, so the 3 in the low bits is read back as 06.
  const uint16_t date = ((2021 - 1980) << 9) | (3 << 5) | 4, time = (5 << 11) | (6 << 5) | 3;
  EXPECT_EQ(CivilText(CivilOfItemTime(ItemTimeOfDos(date, time))), "2021-03-04 05:06:06.0000000");
  EXPECT_EQ(ItemTimeOfDos(0, 0), 0);
  EXPECT_EQ(ItemTimeOfDos(((2021 - 1980) << 9) | (13 << 5) | 1, 0), 0) << "month 13";
}

struct FileTimeCase {
  const char* label;
  const char* zone;
  int64_t unixSeconds;
  // Added forward in time even before 1970: -14182940 with 5000000 ticks is half a second after
  // that second.
  uint32_t ticks;
  const char* local;  // the local time expected
};
// Found by GoogleTest through the argument's type; a failure then shows the label instead of the
// struct's bytes.
void PrintTo(const FileTimeCase& c, std::ostream* os) { *os << c.label; }

class ItemFileTimes : public ::testing::TestWithParam<FileTimeCase> {};

TEST_P(ItemFileTimes, AreLocalToThe100NanosecondsAndSaveBack) {
  const FileTimeCase& c = GetParam();
  ItemTimeZone zone(c.zone);
  // The offset is added before the cast, so the seconds before 1970 are no longer negative when
  // they become unsigned: -14182940 turns into 11630290660.
  const uint64_t fileTime = static_cast<uint64_t>(c.unixSeconds + kNtToUnixSeconds) * kTicksPerSecond + c.ticks;
  const TItemTime slow = ItemTimeOfFileTime(fileTime);
  EXPECT_EQ(CivilText(CivilOfItemTime(slow)), c.local);
  // Through the DOS words, where the year has them.
  uint16_t date = 0, time = 0;
  // Skipped for times that have no DOS words, such as the one in 2112. The words cannot hold an
  // odd second like 22:15:01, so the quick way must still take that second and the ticks from the
  // file time to equal the slow one.
  if (UnixTimeToDosDateTime(static_cast<std::time_t>(c.unixSeconds), &date, &time)) {
    EXPECT_EQ(ItemTimeOfFileTime(fileTime, date, time), slow);
  }
  timespec back{};
  // The way back turns local time into UTC, so it has to run while the test's zone is still set.
  ASSERT_TRUE(ItemTimeToTimespec(slow, back));
  EXPECT_EQ(back.tv_sec, c.unixSeconds);
  EXPECT_EQ(back.tv_nsec, static_cast<long>(c.ticks) * 100);
}

// The zones move the date both ways: Kiritimati is 14 hours ahead and already in the next day, New
// York is 5 hours behind and still in the previous one. The labels become test names, so they must
// be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Zones, ItemFileTimes,
    ::testing::Values(
        FileTimeCase{"OddSecondUtc", "UTC", 1683411301, 700000, "2023-05-06 22:15:01.0700000"},
        FileTimeCase{"OddSecondBerlinSummer", "Europe/Berlin", 1683411301, 700000, "2023-05-07 00:15:01.0700000"},
        FileTimeCase{"Kiritimati", "Pacific/Kiritimati", 1592224497, 1, "2020-06-16 02:34:57.0000001"},
        FileTimeCase{"MoonLandingUtc", "UTC", -14182940, 5000000, "1969-07-20 20:17:40.5000000"},
        FileTimeCase{"BeforeUnixTimeNewYork", "America/New_York", -86399, 0, "1969-12-30 19:00:01.0000000"},
        FileTimeCase{"After2107", "UTC", 4500000001ll, 9999999, "2112-08-07 08:00:01.9999999"}),
    [](const ::testing::TestParamInfo<FileTimeCase>& info) { return std::string(info.param.label); });

TEST(ItemTime, NoFileTimeIsNoTime) {
  ItemTimeZone zone("UTC");
  EXPECT_EQ(ItemTimeOfFileTime(0), 0);
  timespec out{};
  EXPECT_FALSE(ItemTimeToTimespec(0, out));
}

// Seconds are cut off, not rounded, so 20:17:40 shows as 20:17. No zone is set, because an item
// time is already local.
TEST(ItemTime, TextsOfTheList) {
  const TItemTime t = ItemTimeOfCivil({1969, 7, 20, 20, 17, 40, 5000000});
  EXPECT_EQ(ItemTimeText(t), "20.07.1969 20:17");
  EXPECT_EQ(ItemDateText(t), "20.07.1969");
  EXPECT_EQ(ItemTimeText(0), "");
  EXPECT_EQ(ItemDateText(0), "");
}

}  // namespace
