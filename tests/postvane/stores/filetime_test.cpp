/*
 * Turns 64-bit tick counts into local date text with FileTime2String and compares the result with
 * fixed strings. The process time zone decides the text, so a guard object sets TZ before the
 * calls and puts it back when the test body ends. One test body serves a table of cases and feeds
 * each value through both overloads, once as an integer and once as eight bytes.
 */
#include "postvane/stores/filetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

// Sets the time zone for the life of the object.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    // The value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes.
    if (had_) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneGuard() {
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed instead of set to "".
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_ = false;
  std::string old_;
};

constexpr uint64_t k2005 = 127490112000000000ULL;  // 2005-01-01 00:00:00 UTC
constexpr uint64_t kSecond = 10000000;

struct FileTimeCase {
  const char* name;
  const char* zone;
  uint64_t filetime;
  const char* text;
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const FileTimeCase& c, std::ostream* os) { *os << c.name; }

class FileTimeTest : public testing::TestWithParam<FileTimeCase> {};

TEST_P(FileTimeTest, Formats) {
  ZoneGuard zone(GetParam().zone);
  EXPECT_EQ(FileTime2String(GetParam().filetime), GetParam().text);
  uint8_t bytes[8];
  // Lowest byte first, the order in which a FILETIME lies in a file: byte i holds bits 8*i to
  // 8*i+7.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(GetParam().filetime >> (8 * i));
  EXPECT_EQ(FileTime2String(static_cast<const void*>(bytes)), GetParam().text);
}

// BerlinSummer adds 181 days (1 January to 1 July) and 3723 s (01:02:03); summer time adds two
// hours, giving 03:02:03, and the extra 9999999 ticks, one short of a second, are cut off, not
// rounded. New York lies behind UTC, so count 0 falls before 1601 there, while Tokyo's offset
// pushes the largest valid count past the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTimeTest,
    testing::Values(FileTimeCase{"Utc2005", "UTC", k2005, "2005/01/01 00:00:00"},
                    FileTimeCase{"Berlin2005", "Europe/Berlin", k2005, "2005/01/01 01:00:00"},
                    FileTimeCase{"BerlinSummer", "Europe/Berlin", k2005 + (181 * 86400 + 3723) * kSecond + 9999999,
                                 "2005/07/01 03:02:03"},
                    FileTimeCase{"Utc1601", "UTC", 0, "1601/01/01 00:00:00"},
                    FileTimeCase{"Before1601Local", "America/New_York", 0, "Error converting to local time !"},
                    FileTimeCase{"LastUtc", "UTC", 0x7FFFFFFFFFFFFFFFULL, "30828/09/14 02:48:05"},
                    FileTimeCase{"PastLastUtc", "UTC", 0x8000000000000000ULL, "Error converting to system time !"},
                    FileTimeCase{"PastLastLocal", "Asia/Tokyo", 0x7FFFFFFFFFFFFFFFULL,
                                 "Error converting to system time !"},
                    FileTimeCase{"Largest", "UTC", 0xFFFFFFFFFFFFFFFFULL, "Error converting to system time !"}),
    [](const testing::TestParamInfo<FileTimeCase>& info) { return info.param.name; });

}  // namespace
