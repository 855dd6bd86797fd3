// Times of an NTFS volume made by mkntfs and set through ntfs-3g to the
// 100 ns, odd seconds and years before 1980 among them: the list shows the
// second istat shows, saved files get the time to the 100 ns, and a session
// keeps them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/model/savecontext.h"
#include "ntfsitemsfixture.h"
#include "tests/support/scopedenv.h"

using namespace ntfstest;

namespace {

// A file and the modification time set on it, UTC with nine digits.
struct TimedNtfsFile {
  const char* path;
  const char* time;  // "YYYY-MM-DD hh:mm:ss.nnnnnnnnn"
};

const TimedNtfsFile kTimedNtfsFiles[] = {
    {"odd.txt", "2023-05-06 22:15:01.070000000"},
    {"late.txt", "2021-03-04 05:06:07.999999900"},
    {"moon.txt", "1969-07-20 20:17:40.500000000"},
    {"early.txt", "1975-01-01 00:00:01.000000000"},
    {"folder/inner.txt", "2019-09-09 09:09:09.123456700"},
};

// Seconds and nanoseconds of such a text.
timespec NtfsTimeOf(const std::string& text) {
  std::tm t{};
  long nanos = 0;
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d.%ld", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
              &t.tm_sec, &nanos);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return {timegm(&t), nanos};
}

std::string ExactNtfsText(TItemTime time) {
  const TCivilTime c = CivilOfItemTime(time);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u.%07u00", static_cast<long long>(c.Year), c.Month,
                c.Day, c.Hour, c.Minute, c.Second, c.Ticks);
  return text;
}

const NtfsVolume& TimedVolume() {
  static NtfsVolume volume(16, 4096, [](const NtfsMount& m) {
    if (::mkdir(m.File("folder").c_str(), 0755) != 0) return false;
    for (const TimedNtfsFile& f : kTimedNtfsFiles) {
      testsupport::WriteFileText(m.File(f.path), f.path);
      const timespec at = NtfsTimeOf(f.time);
      const timespec times[2] = {at, at};
      if (::utimensat(AT_FDCWD, m.File(f.path).c_str(), times, 0) != 0) return false;
    }
    return true;
  });
  return volume;
}

// istat's "File Modified" line of the entry: "YYYY-MM-DD hh:mm:ss.nnnnnnnnn".
std::string IstatModified(const std::string& image, const std::string& inode) {
  std::string out;
  testsupport::Run({"istat", image, inode}, &out);
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    const std::string key = "File Modified:\t";
    if (line.rfind(key, 0) == 0) return line.substr(key.size(), 29);
  }
  return {};
}

// The time field of each file line of rprobe's listing, by path.
std::map<std::string, std::string> ListedNtfsTimes(const std::string& listing) {
  std::map<std::string, std::string> times;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() == 8) times[fields[0]] = fields[7];
  }
  return times;
}

class NtfsTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    tzset();
    if (!TimedVolume().Ok()) GTEST_SKIP() << TimedVolume().Why();
    if (!HaveSleuthKit()) GTEST_SKIP() << "sleuthkit missing";
  }
  void TearDown() override {
    utc.reset();
    tzset();
  }
  std::unique_ptr<testsupport::ScopedEnv> utc = std::make_unique<testsupport::ScopedEnv>("TZ", "UTC");
};

TEST_F(NtfsTimes, ShownAndSavedAsIstatGivesThem) {
  const auto entries = TskEntries(TimedVolume().Image());
  MountedImage m = MountImage(TimedVolume().Image());
  ASSERT_TRUE(m.mounted);
  const auto listed = ListNtfsTree(*m.drive);
  testsupport::TempDir out;
  SaveContext.ReplaceAll = true;
  for (const TimedNtfsFile& f : kTimedNtfsFiles) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(entries.count(f.path));
    // istat wraps times before 1970 into 2037: those are held against the
    // time ntfs-3g was given.
    if (NtfsTimeOf(f.time).tv_sec >= 0) {
      EXPECT_EQ(IstatModified(TimedVolume().Image(), entries.at(f.path).inode), f.time);
    }
    auto* file = dynamic_cast<TNTFSFile*>(FindListed(listed, f.path));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ExactNtfsText(file->ModifiedAt()), f.time);
    ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
    struct stat st {};
    ASSERT_EQ(::stat(out.File(Utf16ToUtf8(file->GetName())).c_str(), &st), 0);
    const timespec want = NtfsTimeOf(f.time);
    EXPECT_EQ(st.st_mtim.tv_sec, want.tv_sec);
    EXPECT_EQ(st.st_mtim.tv_nsec, want.tv_nsec);
  }
  SaveContext.ReplaceAll = false;
}

TEST_F(NtfsTimes, ListedToTheSecondAndKeptByASession) {
  std::string listing;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "list", TimedVolume().Image()}, &listing), 0);
  testsupport::TempDir dir;
  const std::string session = dir.File("times.zqp");
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "session", "save", TimedVolume().Image(), session}), 0);
  std::string loaded;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "session", "load", session}, &loaded), 0);
  // The loaded items follow their drive's line, as list prints them.
  const auto live = ListedNtfsTimes(listing), kept = ListedNtfsTimes(loaded);
  for (const TimedNtfsFile& f : kTimedNtfsFiles) {
    const std::string second = std::string(f.time).substr(0, 19);
    EXPECT_EQ(live.count(f.path) ? live.at(f.path) : "missing", second) << f.path;
    EXPECT_EQ(kept.count(f.path) ? kept.at(f.path) : "missing", second) << f.path;
  }
}

}  // namespace
