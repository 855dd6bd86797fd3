// The drive list: adding with the device rule, lost drives, lookups and
// drives found at boot sectors.
#include <gtest/gtest.h>

#include "engine/model/drivelist.h"
#include "modelfixture.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"

namespace {

using modeltest::ModelTest;
using testsupport::FakeDrive;
using testsupport::MemoryDevice;

// The device is held as a raw pointer, so it must outlive the returned drive. The defaults give a
// partition over sectors 0 to 99, the whole of the 100-sector disks in the fixture.
std::unique_ptr<FakeDrive> Drive(const std::u16string& name, TDevice* device, uint32_t flags = 0, int64_t ofs = 0,
                                 int64_t sectors = 100) {
  auto d = std::make_unique<FakeDrive>();
  d->Name = name;
  d->Device = device;
  d->Flags = flags;
  d->PartOfs = ofs;
  d->PartSectors = sectors;
  return d;
}

// Members are destroyed in reverse order, so with the devices declared first, the list and its
// drives go before the disks their Device pointers refer to. Keep list last.
class DriveList : public ModelTest {
 protected:
  std::vector<std::u16string> Names() const {
    std::vector<std::u16string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list.Items(i)->Name);
    return names;
  }
  MemoryDevice disk{std::vector<uint8_t>(512 * 100)};
  MemoryDevice other{std::vector<uint8_t>(512 * 100)};
  TDriveList list;
};

TEST_F(DriveList, AddClearsTheListingFlagOfDrivesAndPlainImages) {
  struct Case {
    const char* what;
    uint16_t infoFlags;
    uint8_t flagA;
    TDeviceType type;
    uint8_t flagB;
  } cases[] = {
      {"logical fixed drive", 0, 1, dtFixed, 0},   {"logical removable", 0, 1, dtRemovable, 0},
      {"logical CD drive", 0, 1, dtCDROM, 1},      {"physical disk", 1, 0, dtFixed, 1},
      {"image without table", 2, 1, dtUnknown, 0}, {"image with table", 3, 1, dtUnknown, 1},
  };
  // An expected 0 means that Add cleared DeviceFlagB. Among the rows with infoFlags 0 the CD drive
  // is the exception that keeps it; the two rows with bit 0 of infoFlags set, 1 and 3, keep it as
  // well, whatever flagA says.
  for (const auto& c : cases) {
    MemoryDevice device({});
    device.InfoFlags = c.infoFlags;
    device.DeviceFlagA = c.flagA;
    device.DeviceType = c.type;
    TCustomDrive* added = list.Add(Drive(u"x", &device));
    EXPECT_EQ(device.DeviceFlagB, c.flagB) << c.what;
    EXPECT_EQ(list.Items(list.Count() - 1), added);
    // The device lives for one pass of the loop, so the drive that points at it must leave the
    // list before the pass ends.
    list.Clear();
  }
  // A null drive is not stored: the next one lands at index 0, which is why Items(1) is null below
  // although Add was called twice. An index outside the list yields null rather than an error.
  EXPECT_EQ(list.Add(nullptr), nullptr);
  EXPECT_NE(list.Add(Drive(u"no device", nullptr)), nullptr);
  EXPECT_EQ(list.Items(1), nullptr);
  EXPECT_EQ(list.Items(-1), nullptr);
}

TEST_F(DriveList, ClearLostDrivesKeepsTheOthersInOrder) {
  list.Add(Drive(u"C:", &disk));
  EXPECT_FALSE(list.HasLostDrives());
  list.Add(Drive(u"found", &disk, dfFoundByBootSector));
  list.Add(Drive(u"D:", &other, dfFromSession));
  list.Add(Drive(u"raw", &disk, dfRawSignatureDrive));
  // dfNotMounted beside a lost flag changes nothing. With three lost drives in a row from here
  // back and forward, a removal loop that steps on after erasing an entry would skip one and leave
  // it behind.
  list.Add(Drive(u"rebuilt", &disk, dfBootSectorRebuilt | dfNotMounted));
  list.Add(Drive(u"folders", &disk, dfAssembledFromFolders));
  EXPECT_TRUE(list.HasLostDrives());
  testsupport::LogCapture log;
  list.ClearLostDrives();
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"C:", u"D:"}));
  EXPECT_FALSE(list.HasLostDrives());
  EXPECT_EQ(log.Count("TDriveList.ClearLostDrives: Removing lost drives from drive list..."), 1);
}

TEST_F(DriveList, LookupsByDeviceAndPosition) {
  list.Add(Drive(u"C:", &disk, 0, 63, 1000));
  list.Add(Drive(u"rebuilt", &disk, dfBootSectorRebuilt, 2048, 500));
  EXPECT_TRUE(list.UsesDevice(&disk));
  EXPECT_FALSE(list.UsesDevice(&other));

  struct Case {
    TDevice* device;
    int64_t ofs, sectors;
    bool exists;
  } existing[] = {{&disk, 63, 1000, true}, {&disk, 63, 999, false}, {&other, 63, 1000, false},
                  {&disk, 2048, 500, true}};
  for (const auto& c : existing) {
    // The probe has a name that no listed drive has, so a match must come from device, start and
    // length together; 63 with 999 sectors instead of 1000 is already a different drive.
    auto probe = Drive(u"probe", c.device, 0, c.ofs, c.sectors);
    EXPECT_EQ(list.DriveExists(probe.get()), c.exists) << c.ofs << "/" << c.sectors;
  }
  EXPECT_TRUE(list.HasDriveAtSector(&disk, 63));
  EXPECT_FALSE(list.HasDriveAtSector(&disk, 2048)) << "rebuilt drives do not count";
  EXPECT_FALSE(list.HasDriveAtSector(&other, 63));
}

TEST_F(DriveList, AddDriveFromBootSecMountsAndAppendsANewDrive) {
  list.Add(Drive(u"C:", &disk, 0, 63, 1000));
  auto found = Drive(u"FAT", nullptr, dfFromSession);
  FakeDrive* raw = found.get();
  // Null means that the list took the drive; otherwise the drive comes back to the caller. A null
  // argument gives null too, so the count is checked as well.
  EXPECT_EQ(list.AddDriveFromBootSec(&disk, std::move(found), 0, 4096, 4096), nullptr);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(1), raw);
  EXPECT_EQ(raw->Flags, static_cast<uint32_t>(dfFoundByBootSector));
  EXPECT_EQ(raw->Device, &disk);
  EXPECT_EQ(raw->PartOfs, 4096);
  EXPECT_EQ(raw->PosBootSec, 4096);
  EXPECT_EQ(raw->PartSectors, 0);
  EXPECT_EQ(raw->Mounts, 1);
  EXPECT_TRUE(raw->LastMountSilent);
  EXPECT_EQ(raw->Name, u"FAT (1) (bootsector found)");
  EXPECT_TRUE(raw->RootDir);
}

TEST_F(DriveList, AddDriveFromBootSecGivesBackWhatItRefuses) {
  testsupport::LogCapture log;
  list.Add(Drive(u"C:", &disk, 0, 63, 1000));

  auto known = Drive(u"again", nullptr);
  FakeDrive* knownRaw = known.get();
  auto back = list.AddDriveFromBootSec(&disk, std::move(known), 1000, 63, 63);
  EXPECT_EQ(back.get(), knownRaw);

  auto bad = Drive(u"bad", nullptr);
  bad->MountSucceeds = false;
  back = list.AddDriveFromBootSec(&disk, std::move(bad), 0, 8000, 8000);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Flags, static_cast<uint32_t>(dfFoundByBootSector | dfNotMounted));

  auto throwing = Drive(u"boom", nullptr);
  throwing->ThrowOnMount = true;
  // An exception from the mount must not escape: it is logged and the drive returned, as after a
  // plain mount failure, so the caller still owns it.
  back = list.AddDriveFromBootSec(&disk, std::move(throwing), 0, 9000, 9000);
  ASSERT_TRUE(back);
  EXPECT_EQ(log.Count("TDriveList.AddDriveFromBootSec: EXCEPTION occured mount exploded"), 1);

  EXPECT_EQ(list.AddDriveFromBootSec(&disk, nullptr, 0, 1, 1), nullptr);
  EXPECT_EQ(Names(), std::vector<std::u16string>{u"C:"});
  EXPECT_EQ(log.Count("TDriveList.AddDriveFromBootSec: dev.name=, drv.name=again, posBootSec=63, PartOfs=63, "
                      "PartSectors=1000"),
            1);
  EXPECT_EQ(log.Count("TDriveList.DriveExists: result=1"), 1);
}

TEST_F(DriveList, FreeingTheShownDriveMakesTheWindowForgetIt) {
  TCustomDrive* shown = list.Add(Drive(u"C:", &disk));
  list.Add(Drive(u"lost", &disk, dfFoundByBootSector));
  form.currDrv = shown;
  form.leftTree.AddNode(nullptr);
  list.ClearLostDrives();
  EXPECT_EQ(form.currDrv, shown) << "the shown drive stays";
  EXPECT_EQ(form.leftTree.TopCount(), 1);

  list.Add(Drive(u"lost", &disk, dfFoundByBootSector));
  // C: stayed at index 0 through the first clearing, so the new lost drive is at 1. Freeing the
  // shown drive has to reset currDrv, or the window would go on using freed memory; NodeRoot and
  // the tree go with it.
  form.currDrv = list.Items(1);
  form.NodeRoot = form.leftTree.Top(0);
  list.ClearLostDrives();
  EXPECT_EQ(form.currDrv, nullptr);
  EXPECT_EQ(form.NodeRoot, nullptr);
  EXPECT_EQ(form.leftTree.TopCount(), 0);

  form.currDrv = shown;
  list.Clear();
  EXPECT_EQ(form.currDrv, nullptr);
  EXPECT_EQ(list.Count(), 0);
}

}  // namespace
