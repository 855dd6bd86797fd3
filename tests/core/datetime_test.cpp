/*
 * Checks the conversions between packed DOS date and time words, Unix times, day counts and
 * display text, and the mapping of FAT attributes. Fixed tables cover range limits and invalid
 * fields, with DosDate and DosTime packing the inputs. Tests that depend on local time set TZ and
 * call tzset first, since the results follow the process's zone. The last test takes its expected
 * values from outside: mtools copies files into a FAT image, and the stored words and mdir's
 * listing are compared with the code's results.
 */
#include "core/datetime.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <sstream>

#include "core/converterror.h"
#include "core/fileattr.h"
#include "core/fileutil.h"
#include "core/textconv.h"
#include "tests/support/testsupport.h"

namespace {

// Years since 1980 go in the top 7 bits, the month in the next 4, the day in the low 5: 2004-02-09
// gives 24 << 9 | 2 << 5 | 9 = 12361. Fields are not checked, so the tests can pack month 13 or
// day 0.
uint16_t DosDate(unsigned y, unsigned m, unsigned d) { return static_cast<uint16_t>((y - 1980) << 9 | m << 5 | d); }
// Seconds are halved to fit 5 bits, so an odd one is lost: 59 is stored as 29 and stands for 58.
uint16_t DosTime(unsigned h, unsigned n, unsigned s) { return static_cast<uint16_t>(h << 11 | n << 5 | s / 2); }

class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The 1980 limit and the repeated October hour in the tests below hold for this zone; tzset
    // makes the C library take up the new value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
  }
};

TEST(FATDateTimeText, Formats) {
  // Formats other than 1 and 2 give empty text. The words of all one bits show that fields are
  // printed unchecked: month 15, hour 31 and minute 63 are the largest their bits hold.
  struct Case {
    uint16_t time, date;
    int format;
    const char* dateTime;
    const char* dateOnly;
  } cases[] = {
      {DosTime(7, 5, 58), DosDate(2004, 2, 9), 1, "09.02.2004 07:05", "09.02.2004"},
      {DosTime(7, 5, 58), DosDate(2004, 2, 9), 2, "2004.02.09 07:05", "2004.02.09"},
      {DosTime(23, 59, 0), DosDate(2107, 12, 31), 2, "2107.12.31 23:59", "2107.12.31"},
      {0, 0, 1, "00.00.1980 00:00", "00.00.1980"},  // shown as stored, even when no valid date
      {0xFFFF, 0xFFFF, 1, "31.15.2107 31:63", "31.15.2107"},
      {DosTime(1, 2, 3), DosDate(2000, 1, 1), 0, "", ""},
      {DosTime(1, 2, 3), DosDate(2000, 1, 1), 3, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FATDateTimeToStr(c.time, c.date, c.format), c.dateTime) << c.dateTime;
    EXPECT_EQ(FATDateToStr(c.date, c.format), c.dateOnly) << c.dateOnly;
  }
}

TEST(FATDateTimeValue, DaysSince1899) {
  struct Case {
    uint16_t time, date;
    double want;
  } cases[] = {
      {0, DosDate(1980, 1, 1), 29221.0},
      {DosTime(12, 0, 59), DosDate(2000, 2, 29), 36585.5},  // seconds dropped
      {DosTime(18, 0, 0), DosDate(2107, 12, 31), 75971.75},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(FATDateTimeToDateTime(c.time, c.date), c.want);
}

TEST(FATDateTimeValue, InvalidDateOrTimeRaises) {
  // Each bad value still fits its bit field, such as hour 24 in 5 bits or minute 60 in 6, so it
  // reaches the conversion intact and has to be refused there. 2001 is no leap year, which makes
  // 29 February invalid.
  struct Case {
    uint16_t time, date;
  } cases[] = {
      {0, DosDate(2001, 0, 1)},   {0, DosDate(2001, 13, 1)}, {0, DosDate(2001, 1, 0)},
      {0, DosDate(2001, 2, 29)},  {0, DosDate(2001, 4, 31)}, {DosTime(24, 0, 0), DosDate(2001, 1, 1)},
      {DosTime(0, 60, 0), DosDate(2001, 1, 1)},
  };
  for (const Case& c : cases) EXPECT_THROW(FATDateTimeToDateTime(c.time, c.date), EConvertError) << c.date << " " << c.time;
}

TEST(FATAttr, KeepsFileBitsOnly) {
  // Bits 0x08 and 0x40 are dropped, and 0x80 stands in when nothing is left: 0x7F becomes 0x37,
  // while 0x08 alone becomes 0x80.
  struct Case {
    uint8_t fat;
    uint32_t want;
  } cases[] = {{0x08, 0x80}, {0x21, 0x21}, {0x00, 0x80}, {0x40, 0x80}, {0x10, 0x10}, {0x7F, 0x37}, {0x0F, 0x07}};
  for (const Case& c : cases) EXPECT_EQ(FATAttrToFileAttr(c.fat), c.want) << int(c.fat);
}

TEST_F(LocalTime, UnixTimeOutsideDosRange) {
  uint16_t d, t;
  EXPECT_FALSE(UnixTimeToDosDateTime(0, &d, &t));                // 1970
  EXPECT_FALSE(UnixTimeToDosDateTime(4354819200LL, &d, &t));     // 2108-01-01
  // Berlin is one hour ahead of UTC here, so this is still 1979-12-31 23:00 UTC: the limit goes by
  // the local date.
  EXPECT_TRUE(UnixTimeToDosDateTime(315529200LL, &d, &t));       // 1980-01-01 00:00 local
  EXPECT_EQ(d, DosDate(1980, 1, 1));
  EXPECT_EQ(t, 0);
  std::time_t back;
  EXPECT_FALSE(DosDateTimeToUnixTime(DosDate(2001, 2, 30), 0, &back));
  EXPECT_FALSE(DosDateTimeToUnixTime(DosDate(2001, 2, 3), DosTime(25, 0, 0), &back));
}

// Conversions in a row, as a listing makes them: the same minute again, the
// next second across a change to summer time, a zone whose offset is not
// whole minutes (the minute then changes inside a UTC minute), and the same
// time again after the zone changed.
TEST(UnixTimeToDos, ConversionsInARowFollowSecondsAndZone) {
  // 1616893140 is 00:59:00 UTC, one minute before Berlin's change, so 60 seconds later local time
  // jumps from 01:59 to 03:00. XYZ-00:00:30 lies 30 seconds east of UTC, so 1616893180, which is
  // 00:59:40 UTC, becomes 01:00:10 there.
  struct Case {
    const char* zone;
    std::time_t t;
    uint16_t date, time;
  } cases[] = {
      {"Europe/Berlin", 1616893140, DosDate(2021, 3, 28), DosTime(1, 59, 0)},
      {"Europe/Berlin", 1616893199, DosDate(2021, 3, 28), DosTime(1, 59, 58)},
      {"Europe/Berlin", 1616893200, DosDate(2021, 3, 28), DosTime(3, 0, 0)},
      {"XYZ-00:00:30", 1616893140, DosDate(2021, 3, 28), DosTime(0, 59, 30)},
      {"XYZ-00:00:30", 1616893180, DosDate(2021, 3, 28), DosTime(1, 0, 10)},
      {"XYZ-00:00:30", 1616893140, DosDate(2021, 3, 28), DosTime(0, 59, 30)},
      {"UTC0", 1616893140, DosDate(2021, 3, 28), DosTime(0, 59, 0)},
      {"UTC0", 1616893180, DosDate(2021, 3, 28), DosTime(0, 59, 40)},
      {"Europe/Berlin", 1616893180, DosDate(2021, 3, 28), DosTime(1, 59, 40)},
  };
  const char* old = std::getenv("TZ");
  // Copied because setenv may invalidate the string getenv returned; old is later tested for null
  // but not read.
  const std::string saved = old ? old : "";
  for (const Case& c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    uint16_t date = 0, time = 0;
    ASSERT_TRUE(UnixTimeToDosDateTime(c.t, &date, &time)) << c.zone << " " << c.t;
    EXPECT_EQ(date, c.date) << c.zone << " " << c.t;
    EXPECT_EQ(time, c.time) << c.zone << " " << c.t;
  }
  // Without TZ the system's zone applies (localtime_r is the oracle); TZ set
  // again afterwards applies at once.
  unsetenv("TZ");
  tzset();
  const std::time_t t = 1616893180;
  std::tm tm{};
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  uint16_t date = 0, time = 0;
  ASSERT_TRUE(UnixTimeToDosDateTime(t, &date, &time));
  EXPECT_EQ(date, DosDate(static_cast<unsigned>(tm.tm_year + 1900), static_cast<unsigned>(tm.tm_mon + 1),
                          static_cast<unsigned>(tm.tm_mday)));
  EXPECT_EQ(time, DosTime(static_cast<unsigned>(tm.tm_hour), static_cast<unsigned>(tm.tm_min),
                          static_cast<unsigned>(tm.tm_sec)));
  setenv("TZ", "XYZ-00:00:30", 1);
  tzset();
  ASSERT_TRUE(UnixTimeToDosDateTime(t, &date, &time));
  EXPECT_EQ(time, DosTime(1, 0, 10));

  // An unset TZ differs from an empty one, so it is removed again rather than set to saved.
  if (old) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
}

// Files with known local modification times are copied into a FAT image by
// mtools; the words it stores, and the listing mdir shows, are the oracle.
class MtoolsOracle : public LocalTime {
 protected:
  struct Entry {
    uint16_t time, date;
  };

  static std::map<std::string, Entry> RootEntries(const std::vector<uint8_t>& img) {
    auto u16 = [&img](size_t o) { return static_cast<uint16_t>(img[o] | img[o + 1] << 8); };
    // Boot sector fields locate the root directory behind the reserved sectors and the FATs: with
    // 1 reserved sector, 2 FATs of 9 sectors and 512-byte sectors, root is (1 + 2 * 9) * 512 =
    // 9728.
    const size_t bps = u16(11), reserved = u16(14), fats = img[16], rootEntries = u16(17), spf = u16(22);
    const size_t root = (reserved + fats * spf) * bps;
    std::map<std::string, Entry> out;
    for (size_t i = 0; i < rootEntries && root + 32 * (i + 1) <= img.size(); ++i) {
      const uint8_t* e = &img[root + 32 * i];
      // A first byte of 0 ends the directory; 0xE5 marks a deleted entry, 0x0F a long-name part
      // and bit 0x08 the volume label, none of which is a file to compare.
      if (e[0] == 0) break;
      if (e[0] == 0xE5 || e[11] == 0x0F || (e[11] & 0x08)) continue;
      std::string name(reinterpret_cast<const char*>(e), 8);
      name.erase(name.find_last_not_of(' ') + 1);
      out[name] = {static_cast<uint16_t>(e[22] | e[23] << 8), static_cast<uint16_t>(e[24] | e[25] << 8)};
    }
    return out;
  }

  // mdir's date and time of each file, as "yyyy-mm-dd" and "h:mm".
  static std::map<std::string, std::pair<std::string, std::string>> Listing(const std::string& img) {
    std::string out;
    EXPECT_EQ(testsupport::Run({"mdir", "-i", img, "::"}, &out), 0);
    std::map<std::string, std::pair<std::string, std::string>> r;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream tok(line);
      std::string name, ext, size, date, time;
      if (tok >> name >> ext >> size >> date >> time && name[0] == 'F') r[name] = {date, time};
    }
    return r;
  }
};

TEST_F(MtoolsOracle, WordsTextsAndFileAgeAgree) {
  for (const char* tool : {"mkfs.fat", "mcopy", "mdir", "touch"})
    if (!testsupport::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  testsupport::TempDir dir;
  // Both ends of the DOS range, an odd second, a leap day, the hour after the spring change, the
  // repeated October hour, and 2^31 seconds, just past a signed 32-bit time.
  const char* times[] = {"1980-01-01 00:00:00", "1999-12-31 23:59:59", "2000-02-29 12:34:56",
                         "2021-03-28 03:30:17", "2021-10-31 02:30:00", "2038-01-19 04:14:08",
                         "2107-12-31 23:59:58"};
  const std::string img = dir.File("fat.img");
  ASSERT_EQ(testsupport::Run({"mkfs.fat", "-C", img, "1440"}), 0);
  std::vector<std::string> files;
  for (size_t i = 0; i < std::size(times); ++i) {
    std::string f = dir.File("F" + std::to_string(i) + ".TXT");
    testsupport::WriteFileText(f, "x");
    ASSERT_EQ(testsupport::Run({"touch", "-d", times[i], f}), 0);
    files.push_back(f);
  }
  // -m keeps the modification times, without which the entries would carry the time of copying; ::
  // names the image's root and has to come last, as the target.
  std::vector<std::string> mcopy{"mcopy", "-m", "-i", img};
  mcopy.insert(mcopy.end(), files.begin(), files.end());
  mcopy.push_back("::");
  ASSERT_EQ(testsupport::Run(mcopy), 0);

  const auto entries = RootEntries(testsupport::ReadFileBytes(img));
  const auto listing = Listing(img);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = "F" + std::to_string(i);
    SCOPED_TRACE(times[i]);
    ASSERT_TRUE(entries.count(name) && listing.count(name));
    const Entry e = entries.at(name);
    struct stat st;
    ASSERT_EQ(stat(files[i].c_str(), &st), 0);

    uint16_t date, time;
    ASSERT_TRUE(UnixTimeToDosDateTime(st.st_mtime, &date, &time));
    EXPECT_EQ(date, e.date);
    EXPECT_EQ(time, e.time);
    EXPECT_EQ(FileAgeW(Utf8ToUtf16(files[i])), static_cast<int32_t>(PackDosDateTime(e.date, e.time)));

    auto [mdate, mtime] = listing.at(name);
    std::string ymd = mdate.substr(0, 4) + "." + mdate.substr(5, 2) + "." + mdate.substr(8, 2);
    // mdir gives a one-digit hour no leading zero, so 3:30 has 4 characters and becomes 03:30.
    std::string hm = (mtime.size() == 4 ? "0" : "") + mtime;
    EXPECT_EQ(FATDateTimeToStr(e.time, e.date, dfYearFirst), ymd + " " + hm);
    EXPECT_EQ(FATDateTimeToStr(e.time, e.date, dfDayFirst),
              mdate.substr(8, 2) + "." + mdate.substr(5, 2) + "." + mdate.substr(0, 4) + " " + hm);
    EXPECT_EQ(FATDateToStr(e.date, dfYearFirst), ymd);

    std::time_t back;
    ASSERT_TRUE(DosDateTimeToUnixTime(e.date, e.time, &back));
    const std::time_t even = st.st_mtime - st.st_mtime % 2;
    if (std::string(times[i]).rfind("2021-10-31", 0) == 0) {  // the repeated hour: either instant
      EXPECT_TRUE(back == even || back == even - 3600 || back == even + 3600);
    } else {
      EXPECT_EQ(back, even);
    }
  }
}

}  // namespace
