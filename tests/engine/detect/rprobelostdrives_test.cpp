// rprobe lostdrives over a disk image whose partition table was wiped: the
// quick and the full scan print each volume that mmls and fsstat -o saw in
// the intact image, and --list prints the files of each, as fls -o names
// them; --save saves each drive's Root as the window does, with every file
// of the volume it rebuilt.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/detect/detectfixture.h"
#include "tests/support/lostdisk.h"
#include "tests/support/testsupport.h"

namespace {

using detecttest::Content;

// The start sector, file system and whole line of each drive line (lines
// that do not begin with a tab).
struct PrintedDrive {
  int64_t start = 0;
  std::string fs, line;
};

std::vector<PrintedDrive> PrintedDrives(const std::string& out) {
  std::vector<PrintedDrive> drives;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '\t') continue;
    std::istringstream fields(line);
    long long start = 0, sectors = 0;
    std::string fs;
    fields >> start >> sectors >> fs;
    drives.push_back({start, fs, line});
  }
  return drives;
}

// The start sectors of the FAT or NTFS drive lines.
std::set<int64_t> PrintedDriveStarts(const std::string& out) {
  std::set<int64_t> starts;
  for (const PrintedDrive& d : PrintedDrives(out))
    if (d.fs.rfind("FAT", 0) == 0 || d.fs == "NTFS") starts.insert(d.start);
  return starts;
}

TEST(RprobeLostDrives, QuickAndFullScansFindTheVolumesOfAWipedTable) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, dosfstools, mtools or The Sleuth Kit is not installed";
  testsupport::TempDir dir;
  const std::string disk = dir.File("disk.img");
  ASSERT_TRUE(detecttest::MakeDisk(disk, 20480,
                                   {{2048, 8192, 0x06, Content::Fat16, "PRIMARY"},
                                    {10240, 8192, 0x0F},
                                    {12288, 2048, 0x01, Content::Fat12, "LOGICAL"}}));
  std::set<int64_t> oracle;
  for (const detecttest::Extent& e : detecttest::SleuthKitVolumes(disk)) oracle.insert(e.start);
  ASSERT_EQ(oracle, (std::set<int64_t>{2048, 12288}));
  std::string fls;
  ASSERT_EQ(testsupport::Run({"fls", "-o", "12288", disk}, &fls), 0);
  ASSERT_NE(fls.find("HELLO.TXT"), std::string::npos);
  ASSERT_EQ(testsupport::Run({"dd", "if=/dev/zero", "of=" + disk, "bs=512", "count=1", "conv=notrunc", "status=none"}),
            0);

  for (const char* mode : {"--quick", "--full"}) {
    SCOPED_TRACE(mode);
    std::string out;
    ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", disk, mode, "--list"}, &out), 0);
    EXPECT_EQ(PrintedDriveStarts(out), oracle) << out;
    EXPECT_NE(out.find("12288\t2048\tFAT12\t"), std::string::npos) << out;
    // Each drive's files follow its line.
    EXPECT_NE(out.find("FAT12\tLOGICAL (1) (bootsector found)\n\tHELLO.TXT\tfile\t6\t"), std::string::npos) << out;
  }
}

struct LostDiskCase {
  const char* name;
  bool bootSectorsZeroed;
  const char* mode;
};

void PrintTo(const LostDiskCase& c, std::ostream* os) { *os << c.name; }

class RprobeLostDriveSave : public ::testing::TestWithParam<LostDiskCase> {};

// Every drive a scan offers, rebuilt ones too, saves from its Root every
// file of the volume it lies on (a folder found twice may be saved twice).
TEST_P(RprobeLostDriveSave, SavesEveryFileOfTheVolumeFromRoot) {
  static const lostdisk::LostDisk disk;
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  const LostDiskCase& c = GetParam();
  const std::string image = c.bootSectorsZeroed ? disk.LostBoot() : disk.LostTable();
  std::string out;
  ASSERT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", image, c.mode}, &out), 0);
  const auto drives = PrintedDrives(out);
  ASSERT_FALSE(drives.empty()) << out;
  bool rebuilt = false;
  testsupport::TempDir dir;
  for (size_t n = 1; n <= drives.size(); ++n) {
    const PrintedDrive& drive = drives[n - 1];
    SCOPED_TRACE(drive.line);
    rebuilt = rebuilt || drive.line.find("(rebuilt)") != std::string::npos;
    const lostdisk::Volume* volume = disk.VolumeAt(drive.start);
    ASSERT_NE(volume, nullptr);
    const std::string destination = dir.File(std::to_string(n));
    ASSERT_EQ(mkdir(destination.c_str(), 0700), 0);
    std::string saved;
    EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", image, c.mode, "--save", std::to_string(n),
                                destination},
                               &saved),
              0);
    EXPECT_EQ(lostdisk::ContentsBelow(destination), lostdisk::ContentsOf(*volume));
  }
  if (std::string(c.mode) == "--full") {
    EXPECT_TRUE(rebuilt) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Disks, RprobeLostDriveSave,
                         ::testing::Values(LostDiskCase{"TableZeroedQuick", false, "--quick"},
                                           LostDiskCase{"TableZeroedFull", false, "--full"},
                                           LostDiskCase{"BootSectorsZeroedFull", true, "--full"}),
                         [](const ::testing::TestParamInfo<LostDiskCase>& info) { return std::string(info.param.name); });

TEST(RprobeLostDrives, BadArguments) {
  testsupport::TempDir dir;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives"}), 2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", dir.File("x.img")}), 2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", dir.File("x.img"), "--quick", "--full"}), 2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", dir.File("missing.img"), "--quick"}), 1);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", dir.File("x.img"), "--quick", "--save", "0",
                              dir.Path()}),
            2);
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "lostdrives", dir.File("x.img"), "--quick", "--save", "1"}),
            2);
}

}  // namespace
