// ISO images made by xorriso and genisoimage (Joliet, Rock Ridge, ISO
// levels, a deep tree, non-ASCII names, known times, a folder of many
// entries) opened as CD devices: every file that isoinfo -l -J lists is
// listed with the same name, size and date, fls agrees on the UTF-8 names,
// sizes and times, and every file saves byte for byte as it was put in.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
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

struct Maker {
  const char* label;
  std::vector<std::string> argv;  // the command before "-o IMAGE SOURCE"
};
// GoogleTest finds this by argument lookup and shows the label where it would otherwise dump the
// bytes of the struct.
void PrintTo(const Maker& m, std::ostream* os) { *os << m.label; }

// A file of the source tree: its path below the root, bytes and time.
struct SourceFile {
  // Separated by "/" and without a leading one; the listings of the other tools are brought to
  // this form to be compared by path.
  std::string path;
  size_t size;
  std::string time;  // "YYYY-MM-DD hh:mm:ss", UTC, even seconds
};

const std::vector<SourceFile>& SourceFiles() {
  static const std::vector<SourceFile> files = [] {
    std::vector<SourceFile> f = {
        {"readme.txt", 20, "2021-03-04 05:06:08"},
        {"empty.dat", 0, "2001-01-01 00:00:00"},
        {"odd size.bin", 1000001, "2019-07-08 09:10:12"},
        {"docs/Ünïcödé.txt", 3, "2010-12-31 23:59:58"},
        {"docs/中文 file.txt", 5000, "2024-02-29 12:00:00"},
        {"a/b/c/d/e/f/g/h/i/j/k/deep.txt", 9, "2015-06-15 15:30:30"},
    };
    // Sizes run from 0 to 149 bytes. With two bytes per character in a Joliet name, the records of
    // this folder need more than 8000 bytes, so its directory spans several 2048-byte sectors.
    for (int i = 0; i < 150; ++i) f.push_back({"many/entry" + std::to_string(i) + ".txt", size_t(i), "2020-05-05 05:05:04"});
    return f;
  }();
  return files;
}

uint8_t SourceByte(const std::string& path, size_t k) {
  // The hash gives each path its own starting value, so swapped files show up. k * 13 alone
  // repeats every 256 bytes and would make all sectors of a file equal; k / 509 shifts the pattern
  // along, so a misplaced sector shows up too.
  return static_cast<uint8_t>(std::hash<std::string>{}(path) + k * 13 + k / 509);
}

std::vector<uint8_t> SourceBytes(const SourceFile& f) {
  std::vector<uint8_t> b(f.size);
  for (size_t k = 0; k < f.size; ++k) b[k] = SourceByte(f.path, k);
  return b;
}

// One listed file: size and the modified time as UTC seconds.
struct Listed {
  int64_t size;
  int64_t time;
};

// The date holds years since 1980 in the top 7 bits, then 4 bits of month and 5 of day; the time
// holds 5 bits of hour, 6 of minute and 5 of seconds halved. 0x5264 and 0x28C4 give 2021-03-04
// 05:06:08. Halved seconds are why the source times are even.
int64_t DosToUtc(uint16_t date, uint16_t time) {
  std::tm t{};
  t.tm_year = 80 + (date >> 9);
  t.tm_mon = ((date >> 5) & 15) - 1;
  t.tm_mday = date & 31;
  t.tm_hour = time >> 11;
  t.tm_min = (time >> 5) & 63;
  t.tm_sec = (time & 31) * 2;
  return static_cast<int64_t>(timegm(&t));
}

// Sets the modified time of path to a UTC time "YYYY-MM-DD hh:mm:ss".
bool SetUtcTime(const std::string& path, const std::string& text) {
  std::tm t{};
  if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                  &t.tm_sec) != 6)
    return false;
  // sscanf stored the year and month as written, but std::tm counts years from 1900 and months
  // from 0.
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  const timespec times[2] = {{timegm(&t), 0}, {timegm(&t), 0}};
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// Builds the source tree, lets the maker under test turn it into an image and mounts that image,
// anew for every test. The tests compare the mounted tree with SourceFiles() and with what other
// programs report about the same image.
class IsoOracle : public ::testing::TestWithParam<Maker> {
 protected:
  void SetUp() override {
    const Maker& m = GetParam();
    if (!testsupport::HaveProgram(m.argv[0]) || !testsupport::HaveProgram("isoinfo"))
      GTEST_SKIP() << m.argv[0] << " or isoinfo is not installed";
    const std::string src = dir.File("src");
    for (const SourceFile& f : SourceFiles()) {
      fs::create_directories(fs::path(src + "/" + f.path).parent_path());
      testsupport::WriteFileBytes(src + "/" + f.path, SourceBytes(f));
      // This has to follow the writing of the file, which would set the modified time to now.
      ASSERT_TRUE(SetUtcTime(src + "/" + f.path, f.time));
    }
    image = dir.File("disc.iso");
    std::vector<std::string> argv = m.argv;
    argv.insert(argv.end(), {"-o", image, src});
    // The maker inherits this zone, so the times it records are the UTC times given to the source
    // files.
    testsupport::ScopedEnv utc("TZ", "UTC");
    std::string out;
    ASSERT_EQ(testsupport::Run(argv, &out), 0) << out;
    ASSERT_TRUE(device.OpenImageFile(image));
    // The drive reads through this pointer, so it is set before mounting. BuildTrackFolders then
    // fills RootDir, where JolietFiles starts.
    drive.Device = &device;
    ASSERT_TRUE(drive.MountDrive(true, true));
    drive.BuildTrackFolders();
  }

  // The files below the Joliet volume, by path.
  std::map<std::string, TCDFSFile*> JolietFiles() {
    std::map<std::string, TCDFSFile*> files;
    // The path down is first session, first track, then the volume folder, which is picked by name
    // because a track can hold a primary volume as well. The returned pointers refer to items of
    // the drive's tree and are good only as long as that tree is.
    auto* session = dynamic_cast<TCDFSDirectory*>(drive.RootDir->Child(0));
    auto* track = session ? dynamic_cast<TCDFSDirectory*>(session->Child(0)) : nullptr;
    TCDFSDirectory* joliet = nullptr;
    for (size_t i = 0; track && i < track->ChildCount(); ++i)
      if (track->Child(i)->GetName() == u"ISO9660-Supplementary") joliet = dynamic_cast<TCDFSDirectory*>(track->Child(i));
    testsupport::WalkTree(joliet, [&](TCustomItem* item, const std::string& path) {
      if (auto* f = dynamic_cast<TCDFSFile*>(item)) files[path] = f;
    });
    return files;
  }

  // Members are destroyed in reverse order: the drive goes before the device it points to, and the
  // directory with the image goes last.
  testsupport::TempDir dir;
  testsupport::LogCapture log;
  std::string image;
  TImageFileDevice device;
  TCDFSDrive drive;
};

// isoinfo -l -J: path (names as isoinfo prints them) -> size and "Mon dd yyyy".
std::map<std::string, std::pair<int64_t, std::string>> IsoinfoFiles(const std::string& image) {
  std::map<std::string, std::pair<int64_t, std::string>> files;
  for (const auto& [path, f] : cdtest::IsoinfoListing(image, true)) {
    char date[16];
    // The day is padded to two places, as in "Mar  4 2021"; DosDateText must use the same layout,
    // since the texts are compared as they are.
    std::snprintf(date, sizeof date, "%s %2d %s", f.month.c_str(), f.day, f.year.c_str());
    files[path] = {f.size, date};
  }
  return files;
}

// A name as isoinfo prints a Joliet name: Latin-1 bytes, '_' above.
std::string AsIsoinfoPrints(const std::string& utf8) {
  std::string out;
  // "Ü" (U+00DC) stays a single byte, while each of the two Chinese characters becomes "_", giving
  // "docs/__ file.txt".
  for (char16_t c : Utf8ToUtf16(utf8)) out += c <= 0xFF ? static_cast<char>(c) : '_';
  return out;
}

std::string DosDateText(uint16_t date) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[16];
  // The month bits must be 1 to 12, as they index the table after subtracting 1.
  std::snprintf(text, sizeof text, "%s %2d %d", months[((date >> 5) & 15) - 1], date & 31, 1980 + (date >> 9));
  return text;
}

TEST_P(IsoOracle, ListingMatchesIsoinfo) {
  const auto ours = JolietFiles();
  const auto theirs = IsoinfoFiles(image);
  // A listing that was parsed only in part fails here, before the maps are compared.
  ASSERT_EQ(theirs.size(), SourceFiles().size());
  std::map<std::string, std::pair<int64_t, std::string>> mine;
  for (const auto& [path, file] : ours) mine[AsIsoinfoPrints(path)] = {file->Size, DosDateText(file->ModifiedDate)};
  EXPECT_EQ(mine, theirs);
}

TEST_P(IsoOracle, NamesSizesAndTimesMatchFls) {
  if (!testsupport::HaveProgram("fls")) GTEST_SKIP() << "fls (sleuthkit) is not installed";
  std::string out;
  {
    // fls reads a recorded time as local time of its zone: in UTC it gives
    // the time the image was made with.
    testsupport::ScopedEnv utc("TZ", "UTC");
    ASSERT_EQ(testsupport::Run({"fls", "-f", "iso9660", "-r", "-p", "-m", "", image}, &out), 0);
  }
  std::map<std::string, Listed> theirs;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '|');) f.push_back(x);
    // A line has at least 11 fields split by "|": field 1 is the path, 3 the type and mode, 6 the
    // size and 10 the time compared here. Only regular files, marked "r/", are kept, which drops
    // the folders.
    if (f.size() < 11 || f[3].rfind("r/", 0) != 0) continue;
    // A leading "/" is cut off so that the key equals SourceFile::path.
    theirs[f[1].substr(f[1].rfind('/', 0) == 0 ? 1 : 0)] = {std::stoll(f[6]), std::stoll(f[10])};
  }
  std::map<std::string, Listed> mine;
  for (const auto& [path, file] : JolietFiles())
    mine[path] = {file->Size, DosToUtc(file->ModifiedDate, file->ModifiedTime)};
  ASSERT_EQ(mine.size(), theirs.size());
  for (const SourceFile& f : SourceFiles()) {
    SCOPED_TRACE(f.path);
    // Checked first because operator[] below would add a zero entry for a missing path.
    ASSERT_TRUE(mine.count(f.path) && theirs.count(f.path));
    EXPECT_EQ(mine[f.path].size, theirs[f.path].size);
    EXPECT_EQ(mine[f.path].time, theirs[f.path].time);
  }
}

TEST_P(IsoOracle, EveryFileSavesIntact) {
  const std::string out = dir.File("out");
  fs::create_directories(out);
  const auto files = JolietFiles();
  for (const SourceFile& f : SourceFiles()) {
    SCOPED_TRACE(f.path);
    auto it = files.find(f.path);
    ASSERT_NE(it, files.end());
    // Each file gets a folder of its own, named by a number, so the nesting and non-ASCII folder
    // names of the source play no part in this check.
    const std::string folder = out + "/" + std::to_string(std::hash<std::string>{}(f.path));
    fs::create_directories(folder);
    ASSERT_TRUE(it->second->SaveTo(folder + "/"));
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "/" + SavedFileName(it->second->GetName())), SourceBytes(f));
  }
}

TEST_P(IsoOracle, RprobeListsAndSavesTheJolietVolume) {
  const std::string tool = testsupport::RprobeTool();
  const std::string volume = "Session 1/Track 1 (Data)/ISO9660-Supplementary";
  std::string out;
  ASSERT_EQ(testsupport::Run({tool, "list", image}, &out), 0);
  std::map<std::string, int64_t> listed;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string x; std::getline(fields, x, '\t');) f.push_back(x);
    ASSERT_EQ(f.size(), 8u) << line;
    // Of the eight tab-separated fields, 0 is the path, 1 the kind and 2 the size. The volume
    // prefix and its slash are removed, so the rest can be looked up by SourceFile::path.
    if (f[1] == "file" && f[0].rfind(volume + "/", 0) == 0) listed[f[0].substr(volume.size() + 1)] = std::stoll(f[2]);
  }
  // The count is taken before the loop below, where operator[] adds missing paths with size 0, the
  // very size of the empty files.
  EXPECT_EQ(listed.size(), SourceFiles().size());
  const std::string saved = dir.File("rprobe");
  fs::create_directories(saved);
  ASSERT_EQ(testsupport::Run({tool, "save", image, saved, "--path", volume}, &out), 0) << out;
  for (const SourceFile& f : SourceFiles()) {
    EXPECT_EQ(listed[f.path], static_cast<int64_t>(f.size)) << f.path;
    EXPECT_EQ(testsupport::ReadFileBytes(saved + "/" + volume + "/" + f.path), SourceBytes(f)) << f.path;
  }
}

// Every test runs once per maker. The deep tree has eleven nested folders, more than the eight
// levels of plain ISO 9660; -D tells genisoimage to leave them in place in the case without Rock
// Ridge.
INSTANTIATE_TEST_SUITE_P(
    Makers, IsoOracle,
    ::testing::Values(
        Maker{"xorriso joliet rock ridge", {"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-R"}},
        Maker{"xorriso joliet level 3", {"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-iso-level", "3"}},
        Maker{"genisoimage joliet level 1", {"genisoimage", "-quiet", "-J", "-D", "-iso-level", "1"}},
        Maker{"genisoimage joliet rock ridge level 2", {"genisoimage", "-quiet", "-J", "-R", "-iso-level", "2"}}),
    testsupport::PrintedCaseName());

}  // namespace
