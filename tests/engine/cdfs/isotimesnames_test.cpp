// Discs made by genisoimage and xorriso from files with known names and
// times: names without an extension are shown and saved without the dot
// that parts them from the empty extension (isoinfo's names less ";1" and
// that dot), every recorded date is shown and set to the second, before
// 1980 and with odd seconds too, a disc made in a zone 14 hours ahead of
// UTC lists every file, and a disc whose roots point at no directory says
// so.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/savedfile.h"
#include "tests/engine/cdfs/isoinfolisting.h"
#include "tests/support/casename.h"
#include "tests/support/logcapture.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"
#include "tests/support/treewalk.h"

namespace {

namespace fs = std::filesystem;

// A file put on the disc: its path and its time, UTC.
struct DatedFile {
  std::string path;
  std::string time;  // "YYYY-MM-DD hh:mm:ss"
};

const std::vector<DatedFile>& DatedFiles() {
  static const std::vector<DatedFile> files = {
      {"Makefile", "2023-05-06 22:15:01"},          {"odd.txt", "2020-01-01 00:00:59"},
      {".hidden", "2001-02-03 04:05:07"},           {"Documents/Makefile", "1969-07-20 20:17:40"},
      {"Documents/notes.txt", "1975-12-31 23:59:59"},
  };
  return files;
}

int64_t UtcSeconds(const std::string& text) {
  std::tm t{};
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min, &t.tm_sec);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&t));
}

std::string UtcText(int64_t seconds) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

// The wall-clock time of UTC seconds in the zone.
std::string ZoneText(int64_t seconds, const char* zone) {
  const auto t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  {
    testsupport::ScopedEnv tz("TZ", zone);
    tzset();
    localtime_r(&t, &tm);
  }
  tzset();
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string ItemTimeAsText(TItemTime time) {
  if (time == 0) return "unknown";
  const TCivilTime c = CivilOfItemTime(time);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02u-%02u %02u:%02u:%02u", static_cast<long long>(c.Year), c.Month, c.Day,
                c.Hour, c.Minute, c.Second);
  return text;
}

struct DiscMaker {
  const char* label;
  std::vector<std::string> argv;  // the command before "-o IMAGE SOURCE"
  // Whether the maker records the local time of its zone with the zone's
  // offset (else UTC with the offset 0).
  bool localTimes;
};
void PrintTo(const DiscMaker& m, std::ostream* os) { *os << m.label; }

// Makes the disc of the dated files with the maker in the time zone zone;
// the image's path, empty on failure.
std::string MakeDatedDisc(const testsupport::TempDir& dir, const DiscMaker& maker, const char* zone) {
  const std::string src = dir.File("src");
  for (const DatedFile& f : DatedFiles()) {
    fs::create_directories(fs::path(src + "/" + f.path).parent_path());
    testsupport::WriteFileText(src + "/" + f.path, f.path);
    const timespec times[2] = {{UtcSeconds(f.time), 0}, {UtcSeconds(f.time), 0}};
    if (::utimensat(AT_FDCWD, (src + "/" + f.path).c_str(), times, 0) != 0) return {};
  }
  const std::string image = dir.File("disc.iso");
  std::vector<std::string> argv = maker.argv;
  argv.insert(argv.end(), {"-o", image, src});
  testsupport::ScopedEnv tz("TZ", zone);
  std::string out;
  return testsupport::Run(argv, &out) == 0 ? image : std::string();
}

// isoinfo's files of the primary tree (or with joliet the Joliet tree) as
// paths, each with its date as isoinfo prints it ("Jul 20 1969").
std::map<std::string, std::string> IsoinfoDatedFiles(const std::string& image, bool joliet) {
  std::map<std::string, std::string> files;
  for (const auto& [path, f] : cdtest::IsoinfoListing(image, joliet))
    files[path] = f.month + " " + std::to_string(f.day) + " " + f.year;
  return files;
}

// A name as Windows and the Linux kernel show it: without the version and
// without trailing dots.
std::string WithoutVersionAndDot(std::string name) {
  if (const size_t semicolon = name.rfind(';'); semicolon != std::string::npos && semicolon + 1 < name.size())
    name.resize(semicolon);
  while (name.size() > 1 && name.back() == '.') name.pop_back();
  return name;
}

std::string IsoinfoDate(TItemTime time) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const TCivilTime c = CivilOfItemTime(time);
  return std::string(months[c.Month - 1]) + " " + std::to_string(c.Day) + " " + std::to_string(c.Year);
}

class DatedDisc : public ::testing::TestWithParam<DiscMaker> {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    utc.reset();
    tzset();
  }

  // Makes the disc in zone and mounts it as a CD.
  bool Open(const char* zone) {
    if (!testsupport::HaveProgram(GetParam().argv[0]) || !testsupport::HaveProgram("isoinfo")) return false;
    image = MakeDatedDisc(dir, GetParam(), zone);
    EXPECT_FALSE(image.empty());
    if (image.empty() || !device.OpenImageFile(image)) return false;
    drive.Device = &device;
    EXPECT_TRUE(drive.MountDrive(true, true));
    drive.BuildTrackFolders();
    return true;
  }

  // The volume folder of that name below the data track.
  TCDFSDirectory* Volume(const std::u16string& name) {
    auto* session = dynamic_cast<TCDFSDirectory*>(drive.RootDir->Child(0));
    auto* track = session ? dynamic_cast<TCDFSDirectory*>(session->Child(0)) : nullptr;
    for (size_t i = 0; track && i < track->ChildCount(); ++i)
      if (track->Child(i)->GetName() == name) return dynamic_cast<TCDFSDirectory*>(track->Child(i));
    return nullptr;
  }

  std::map<std::string, TCDFSFile*> Files(const std::u16string& volume) {
    std::map<std::string, TCDFSFile*> files;
    testsupport::WalkTree(Volume(volume), [&](TCustomItem* item, const std::string& path) {
      if (auto* f = dynamic_cast<TCDFSFile*>(item)) files[path] = f;
    });
    return files;
  }

  testsupport::TempDir dir;
  testsupport::LogCapture log;
  std::unique_ptr<testsupport::ScopedEnv> utc = std::make_unique<testsupport::ScopedEnv>("TZ", "UTC");
  std::string image;
  TImageFileDevice device;
  TCDFSDrive drive;
};

TEST_P(DatedDisc, NamesWithoutExtensionLoseTheDotInBothTrees) {
  if (!Open("UTC")) GTEST_SKIP() << GetParam().argv[0] << " or isoinfo is not installed";
  for (const bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
    std::set<std::string> theirs, ours;
    for (const auto& [path, date] : IsoinfoDatedFiles(image, joliet)) {
      std::string cleaned;
      std::istringstream parts(path);
      for (std::string part; std::getline(parts, part, '/');)
        cleaned += (cleaned.empty() ? "" : "/") + WithoutVersionAndDot(part);
      theirs.insert(cleaned);
    }
    for (const auto& [path, file] : Files(joliet ? u"ISO9660-Supplementary" : u"ISO9660-Primary")) {
      ours.insert(path);
      EXPECT_NE(path.back(), '.') << path;
    }
    EXPECT_EQ(ours, theirs);
    EXPECT_TRUE(ours.count(joliet ? "Documents/Makefile" : "MAKEFILE")) << "the name without extension";
  }
  // Saved under the name shown.
  const auto files = Files(u"ISO9660-Supplementary");
  ASSERT_TRUE(files.count("Makefile"));
  const std::string out = dir.File("saved");
  fs::create_directories(out);
  ASSERT_TRUE(files.at("Makefile")->SaveTo(out + "/"));
  EXPECT_TRUE(fs::exists(out + "/Makefile"));
  EXPECT_FALSE(fs::exists(out + "/Makefile."));
}

TEST_P(DatedDisc, RecordedTimesAreShownAndSetToTheSecond) {
  if (!Open("UTC")) GTEST_SKIP() << GetParam().argv[0] << " or isoinfo is not installed";
  const auto files = Files(u"ISO9660-Supplementary");
  const auto theirs = IsoinfoDatedFiles(image, true);
  const std::string out = dir.File("saved");
  for (const DatedFile& f : DatedFiles()) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(files.count(f.path));
    TCDFSFile* file = files.at(f.path);
    EXPECT_EQ(ItemTimeAsText(file->ModifiedAt()), f.time);
    ASSERT_TRUE(theirs.count(f.path));
    EXPECT_EQ(IsoinfoDate(file->ModifiedAt()), theirs.at(f.path));
    const std::string folder = out + "/" + std::to_string(std::hash<std::string>{}(f.path));
    fs::create_directories(folder);
    ASSERT_TRUE(file->SaveTo(folder + "/"));
    struct stat st {};
    ASSERT_EQ(::stat((folder + "/" + SavedFileName(file->GetName())).c_str(), &st), 0);
    EXPECT_EQ(UtcText(st.st_mtim.tv_sec), f.time);
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  }
  // rprobe lists the same times.
  std::string listing;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "list", image}, &listing), 0);
  const std::string volume = "Session 1/Track 1 (Data)/ISO9660-Supplementary/";
  std::map<std::string, std::string> listed;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 8u) << line;
    if (fields[0].rfind(volume, 0) == 0) listed[fields[0].substr(volume.size())] = fields[7];
  }
  for (const DatedFile& f : DatedFiles()) EXPECT_EQ(listed[f.path], f.time) << f.path;
}

// Kiritimati is 14 hours ahead of UTC since 1995: genisoimage records the
// GMT offset 56, beyond the 52 of the standard. The dates are the
// recorded wall clock.
TEST_P(DatedDisc, ADiscMadeFourteenHoursAheadListsEveryFile) {
  if (!Open("Pacific/Kiritimati")) GTEST_SKIP() << GetParam().argv[0] << " or isoinfo is not installed";
  for (const bool joliet : {false, true}) {
    SCOPED_TRACE(joliet ? "Joliet" : "ISO 9660");
    const auto files = Files(joliet ? u"ISO9660-Supplementary" : u"ISO9660-Primary");
    EXPECT_EQ(files.size(), IsoinfoDatedFiles(image, joliet).size());
    EXPECT_EQ(files.size(), DatedFiles().size());
  }
  const auto files = Files(u"ISO9660-Supplementary");
  for (const DatedFile& f : DatedFiles()) {
    SCOPED_TRACE(f.path);
    ASSERT_TRUE(files.count(f.path));
    EXPECT_EQ(ItemTimeAsText(files.at(f.path)->ModifiedAt()),
              GetParam().localTimes ? ZoneText(UtcSeconds(f.time), "Pacific/Kiritimati") : f.time);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Makers, DatedDisc,
    ::testing::Values(DiscMaker{"genisoimage joliet", {"genisoimage", "-quiet", "-J"}, true},
                      DiscMaker{"xorriso joliet", {"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J"}, false}),
    testsupport::PrintedCaseName());

// Where the damaged roots point.
struct RootCase {
  const char* label;
  bool atOwnDescriptor;  // else at sector 0
};
void PrintTo(const RootCase& c, std::ostream* os) { *os << c.label; }

class UnreadableRoots : public ::testing::TestWithParam<RootCase> {
 protected:
  testsupport::TempDir dir;
  testsupport::LogCapture log;
};

// Puts a 32-bit value both-endian at offset of the file.
void PutBothEndian(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    b[at + 4 + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
}

TEST_P(UnreadableRoots, ListAndSaveSayTheRootCouldNotBeRead) {
  if (!testsupport::HaveProgram("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
  const DiscMaker maker{"genisoimage", {"genisoimage", "-quiet", "-J"}, true};
  const std::string image = MakeDatedDisc(dir, maker, "UTC");
  ASSERT_FALSE(image.empty());
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
  int roots = 0;
  for (uint32_t sector = 16; (sector + 1) * 2048 <= bytes.size(); ++sector) {
    uint8_t* d = bytes.data() + size_t{sector} * 2048;
    if (std::string(reinterpret_cast<char*>(d) + 1, 5) != "CD001" || d[0] == 255) break;
    if (d[0] != 1 && d[0] != 2) continue;
    // The root record (at 156) of the primary and the Joliet descriptor.
    PutBothEndian(bytes, size_t{sector} * 2048 + 158, GetParam().atOwnDescriptor ? sector : 0);
    ++roots;
  }
  ASSERT_EQ(roots, 2);
  testsupport::WriteFileBytes(image, bytes);

  TImageFileDevice device;
  ASSERT_TRUE(device.OpenImageFile(image));
  TCDFSDrive drive;
  drive.Device = &device;
  ASSERT_TRUE(drive.MountDrive(true, true));
  drive.BuildTrackFolders();
  auto* session = dynamic_cast<TCDFSDirectory*>(drive.RootDir->Child(0));
  auto* track = session ? dynamic_cast<TCDFSDirectory*>(session->Child(0)) : nullptr;
  ASSERT_NE(track, nullptr);
  ASSERT_EQ(track->ChildCount(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    auto* volume = dynamic_cast<TCDFSDirectory*>(track->Child(i));
    ASSERT_NE(volume, nullptr);
    EXPECT_FALSE(volume->TryReadChildren()) << Utf16ToUtf8(volume->GetName());
    EXPECT_EQ(volume->Children, nullptr);
  }

  const std::string tool = testsupport::RprobeTool();
  std::string out;
  EXPECT_EQ(testsupport::Run({"sh", "-c", "exec \"$0\" list \"$1\" 2>&1", tool, image}, &out), 1);
  EXPECT_NE(out.find("ISO9660-Primary could not be read"), std::string::npos) << out;
  EXPECT_NE(out.find("ISO9660-Supplementary could not be read"), std::string::npos) << out;
  const std::string saved = dir.File("saved");
  fs::create_directories(saved);
  EXPECT_EQ(testsupport::Run({"sh", "-c", "exec \"$0\" save \"$1\" \"$2\" 2>&1", tool, image, saved}, &out), 1);
  EXPECT_NE(out.find("could not be read"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Roots, UnreadableRoots,
                         ::testing::Values(RootCase{"at sector 0", false}, RootCase{"at its own descriptor", true}),
                         testsupport::PrintedCaseName());

}  // namespace
