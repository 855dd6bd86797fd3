// Every drive of a full lost-drive scan through a session file and back: a
// disk whose partition table (or also every boot sector) was zeroed gives
// drives found by their boot sector and rebuilt ones (FAT and NTFS boot
// sectors rebuilt, drives assembled from found folders). Each comes back
// with its name, flags and geometry, and its Root saves the same files, byte
// for byte, as before the round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/detect/devicescan.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savecontext.h"
#include "engine/model/sessionfile.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/lostdisk.h"
#include "tests/support/testsupport.h"

namespace {

using SavedFiles = std::map<std::string, std::vector<uint8_t>>;

// Saves the drive's Root into a new folder dest as the window does.
SavedFiles SaveRoot(TCustomDrive& drive, const std::string& dest) {
  EXPECT_EQ(mkdir(dest.c_str(), 0700), 0);
  TSaveBuffer buffer;
  SaveContext.StatusDialog = nullptr;
  SaveContext.ReplaceAll = false;
  SaveContext.IgnoreWriteErrors = false;
  SaveContext.AutoRename = false;
  SaveContext.Recursive = true;
  ForEachRecursive = true;
  EXPECT_EQ(drive.SaveDirectory(drive.RootDir.get(), dest), 1);
  return lostdisk::FilesBelow(dest);
}

struct SessionDiskCase {
  const char* name;
  bool bootSectorsZeroed;
};

void PrintTo(const SessionDiskCase& c, std::ostream* os) { *os << c.name; }

class LostDriveSession : public ::testing::TestWithParam<SessionDiskCase> {};

TEST_P(LostDriveSession, BringsBackEveryDriveAsItWas) {
  static const lostdisk::LostDisk disk;
  if (!disk.Ok()) GTEST_SKIP() << disk.Why();
  devicetest::ScopedDeviceOptions options;
  testsupport::RecordingMessageBox boxes;
  testsupport::FakeMainForm form;
  TDeviceList devices;
  form.DeviceList = &devices;
  MainForm = &form;
  const std::string image = GetParam().bootSectorsZeroed ? disk.LostBoot() : disk.LostTable();
  auto device = std::make_unique<TImageFileDevice>();
  device->BytesPerSector = 512;
  ASSERT_TRUE(device->OpenImageFile(image));
  TImageFileDevice* scanned = device.get();
  devices.Add(std::move(device));
  TDriveList before;
  TDeviceScanSwitches switches;
  switches.FindLostFiles = false;
  ASSERT_EQ(RunDeviceScan(*scanned, before, 0, scanned->TotalSec - 1, false, switches, nullptr).End,
            TScanEnd::Completed);
  testsupport::TempDir dir;
  const std::string session = dir.File("s.zqp");
  ASSERT_EQ(SaveSessionFile(before, session, false), 0);
  TDriveList after;
  ASSERT_TRUE(LoadSessionFile(after, session, &devices, false));
  ASSERT_EQ(after.Count(), before.Count());
  bool rebuiltFat = false, assembledFat = false, rebuiltNtfs = false;
  std::string names;
  for (int i = 0; i < before.Count(); ++i) {
    TCustomDrive& a = *before.Items(i);
    TCustomDrive& b = *after.Items(i);
    SCOPED_TRACE(Utf16ToUtf8(a.Name));
    names += Utf16ToUtf8(a.Name) + "\n";
    EXPECT_EQ(b.Name, a.Name);
    EXPECT_EQ(b.Flags & ~static_cast<uint32_t>(dfFromSession), a.Flags);
    EXPECT_EQ(b.PartOfs, a.PartOfs);
    EXPECT_EQ(b.PartSectors, a.PartSectors);
    if (auto* fa = dynamic_cast<TFATdrive*>(&a)) {
      auto* fb = dynamic_cast<TFATdrive*>(&b);
      ASSERT_NE(fb, nullptr);
      EXPECT_EQ(fb->RootClus, fa->RootClus);
      EXPECT_EQ(fb->FirstRootDirSecNum, fa->FirstRootDirSecNum);
      EXPECT_EQ(fb->FirstDataSector, fa->FirstDataSector);
      EXPECT_EQ(fb->CountOfClusters, fa->CountOfClusters);
      EXPECT_EQ(fb->BytePerClus, fa->BytePerClus);
      EXPECT_EQ(fb->FATtype, fa->FATtype);
      EXPECT_EQ(fb->FATCopy, fa->FATCopy);
      EXPECT_EQ(fb->ClusterSizeUncertain, fa->ClusterSizeUncertain);
      // The drives rebuilt from a found FAT, and those made of the folders
      // found (named with their number of files).
      const bool assembled = a.Name.find(u" Files") != std::u16string::npos;
      rebuiltFat = rebuiltFat || ((a.Flags & dfBootSectorRebuilt) && !assembled);
      assembledFat = assembledFat || assembled;
    } else {
      rebuiltNtfs = rebuiltNtfs || (a.Flags & dfBootSectorRebuilt);
    }
    const SavedFiles saved = SaveRoot(a, dir.File("before" + std::to_string(i)));
    const lostdisk::Volume* volume = disk.VolumeAt(a.PartOfs);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(lostdisk::ContentsBelow(dir.File("before" + std::to_string(i))), lostdisk::ContentsOf(*volume));
    EXPECT_EQ(SaveRoot(b, dir.File("after" + std::to_string(i))), saved);
  }
  EXPECT_TRUE(rebuiltFat && assembledFat && rebuiltNtfs) << names;
  for (const testsupport::ShownBox& box : boxes.boxes) ADD_FAILURE() << box.text;
  MainForm = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Disks, LostDriveSession,
                         ::testing::Values(SessionDiskCase{"TableZeroed", false},
                                           SessionDiskCase{"BootSectorsZeroed", true}),
                         [](const ::testing::TestParamInfo<SessionDiskCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
