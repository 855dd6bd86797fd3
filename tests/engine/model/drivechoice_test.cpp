// What the drive dialog lists and says: the view, removable-only and kind
// rules, icons, the memo lines of a FAT drive (The Sleuth Kit's fsstat is the
// oracle for its layout) and of a device, the notices and the note for a disk
// that cannot be read.
#include "engine/model/drivechoice.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>

#include "core/options.h"
#include "core/textconv.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/model/drivelist.h"
#include "modelfixture.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/engine/ntfs/ntfsfixture.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeDrive;

// The dialog texts are UTF-16. Converted, a whole list can be compared in one check that covers
// wording, order and number of lines, and a failure prints readable text.
std::vector<std::string> Utf8(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(Utf16ToUtf8(l));
  return out;
}

// The kind is a logical drive whatever the type, so the type alone decides what counts as
// removable and which icon is used. The caller owns the device until it moves it into a list.
std::unique_ptr<TLocalDevice> Local(TDeviceType type, const char16_t* name) {
  auto d = std::make_unique<TLocalDevice>();
  d->Kind = ldLogicalDrive;
  d->DeviceType = type;
  d->Name = name;
  return d;
}

// The drive keeps a plain pointer to the device, so the device has to outlive it.
std::unique_ptr<FakeDrive> DriveOn(TDevice* device, const char16_t* name, uint32_t flags = 0) {
  auto d = std::make_unique<FakeDrive>();
  d->Device = device;
  d->Name = name;
  d->Flags = flags;
  return d;
}

// A device list of a fixed and a removable local device, an image file and a
// local device the device tree leaves out (DeviceFlagB clear), each with a
// drive, and lost drives of each kind on the fixed device.
class DriveChoice : public modeltest::ModelTest {
 protected:
  DriveChoice() {
    // Add takes the device over and returns its index. The pointers kept here belong to the list
    // and are valid as long as it is.
    fixed = devices.Items(devices.Add(Local(dtFixed, u"fixed")));
    removable = devices.Items(devices.Add(Local(dtRemovable, u"stick")));
    auto image = std::make_unique<TImageFileDevice>();
    image->Name = u"Image file: a.img";
    imageDevice = devices.Items(devices.Add(std::move(image)));
    hidden = devices.Items(devices.Add(Local(dtFixed, u"hidden")));
    hidden->DeviceFlagB = 0;
    for (auto [device, name, flags] : {std::tuple{fixed, u"F", 0u}, std::tuple{removable, u"R", 0u},
                                       std::tuple{imageDevice, u"I", 0u}, std::tuple{fixed, u"lost", 1u},
                                       std::tuple{fixed, u"rebuilt", 2u}, std::tuple{fixed, u"raw", 4u}})
      drives.Add(DriveOn(device, name, flags));
    // Add clears DeviceFlagB of logical-drive devices; these are listed.
    fixed->DeviceFlagB = removable->DeviceFlagB = imageDevice->DeviceFlagB = 1;
  }

  // Gives the names in the order ListedDevices returns them, so the order is checked together with
  // the choice.
  std::vector<std::string> DeviceNames(const TDriveChoiceFilter& filter) const {
    std::vector<std::string> out;
    for (TDevice* d : ListedDevices(devices, filter)) out.push_back(Utf16ToUtf8(d->Name));
    return out;
  }
  std::vector<std::string> DriveNames(const TDriveChoiceFilter& filter) const {
    std::vector<std::string> out;
    for (TCustomDrive* d : ListedDrives(drives, filter)) out.push_back(Utf16ToUtf8(d->Name));
    return out;
  }

  TDeviceList devices;
  TDriveList drives;
  TDevice* fixed;
  TDevice* removable;
  TDevice* imageDevice;
  TDevice* hidden;
  TOptions options;
};

TEST_F(DriveChoice, ViewsRemovableOnlyAndKindRuleChooseWhatIsListed) {
  struct Case {
    const char* name;
    TDriveView view;
    bool onlyRemovable;
    bool showLost;
    bool showRebuilt;
    std::vector<std::string> devices;
    std::vector<std::string> drives;
  } cases[] = {
      // The opened images join the computer's devices.
      {"local",
       TDriveView::Local,
       false,
       true,
       true,
       {"fixed", "stick", "Image file: a.img"},
       {"F", "R", "I", "lost", "rebuilt", "raw"}},
      {"image", TDriveView::Image, false, true, true, {"Image file: a.img"}, {"I"}},
      {"removable only", TDriveView::Local, true, true, true, {"stick", "Image file: a.img"}, {"R", "I"}},
      {"image files count as removable", TDriveView::Image, true, true, true, {"Image file: a.img"}, {"I"}},
      {"no lost drives",
       TDriveView::Local,
       false,
       false,
       true,
       {"fixed", "stick", "Image file: a.img"},
       {"F", "R", "I", "rebuilt", "raw"}},
      {"no rebuilt drives",
       TDriveView::Local,
       false,
       true,
       false,
       {"fixed", "stick", "Image file: a.img"},
       {"F", "R", "I", "lost"}},
  };
  // Removable-only drops the fixed device and with it the lost, rebuilt and raw drives that lie on
  // it, leaving R and I. Switching rebuilt drives off also removes the raw one, while switching
  // lost drives off removes just lost. The device named hidden appears in no row because its
  // DeviceFlagB is 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    options.ShowLostDrives = c.showLost;
    options.ShowRebuiltDrives = c.showRebuilt;
    // The filter only points to the options, so they have to be set before the lists are made and
    // must live as long as the filter is used.
    const TDriveChoiceFilter filter{c.view, c.onlyRemovable, &options};
    EXPECT_EQ(DeviceNames(filter), c.devices);
    EXPECT_EQ(DriveNames(filter), c.drives);
  }
}

TEST_F(DriveChoice, RemovableOnlyFollowsTheBrandingAndTheU3Drive) {
  testsupport::FakeBranding branding("[main]\n");
  // Without a branding nothing is restricted, even when the program runs from a U3 drive.
  EXPECT_FALSE(OnlyRemovableDrives(nullptr, true));
  EXPECT_FALSE(OnlyRemovableDrives(&branding, true));
  branding.u3onlyremovabledrives = true;
  // The U3 setting counts only when the second argument is true. The general setting below applies
  // although that argument is false.
  EXPECT_FALSE(OnlyRemovableDrives(&branding, false));
  EXPECT_TRUE(OnlyRemovableDrives(&branding, true));
  branding.u3onlyremovabledrives = false;
  branding.onlyremovabledrives = true;
  EXPECT_TRUE(OnlyRemovableDrives(&branding, false));
}

TEST_F(DriveChoice, IconsFollowTheDeviceTypeAndTheDriveKind) {
  struct Case {
    TDeviceType type;
    uint32_t flags;
    int icon;
  } cases[] = {{dtFloppy, 0, 0},   {dtRemovable, 0, 0}, {dtFixed, 0, 1},          {dtCDROM, 0, 2},
               {dtNetwork, 0, 3},  {dtRAMDisk, 0, 1},   {dtFixed, 1, 5},          {dtRemovable, 4, 4},
               {dtCDROM, 0x10, 10}, {dtFixed, 0x11, 9}, {dtNetwork, dfNotMounted, 3}};
  // An ordinary drive takes its icon from the device type: 0 for floppy and removable, 1 for fixed
  // and RAM disk, 2 for CD and 3 for network. The lost and raw flags replace it, so a raw drive on
  // a removable device gets 4, not 0. Not being mounted changes nothing.
  for (const Case& c : cases) {
    auto device = Local(c.type, u"d");
    auto d = DriveOn(device.get(), u"x", c.flags);
    EXPECT_EQ(DriveIconIndex(*d), c.icon) << c.type << " flags " << c.flags;
  }
  // A missing device is drawn like a fixed disk.
  EXPECT_EQ(DeviceIconIndex(nullptr), 1);
}

TEST_F(DriveChoice, CaptionNamesTheDeviceWithoutSize) {
  TCustomDrive* drive = drives.Items(2);
  EXPECT_EQ(Utf16ToUtf8(DriveCaption(*drive, devices)), "I   on Image file: a.img");
  // The name is looked up in the list that is passed in. The drive still points to its device, but
  // as the list does not hold it, the caption ends after "on".
  TDeviceList empty;
  EXPECT_EQ(Utf16ToUtf8(DriveCaption(*drive, empty)), "I   on ");
}

TEST(DriveInfo, FatDriveLinesMatchTheVolumeLayout) {
  if (!fattest::HaveFatTools() || !testsupport::HaveProgram("fsstat")) GTEST_SKIP() << "mkfs.fat or fsstat missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("fat32.img");
  // 34000 KiB are 68000 sectors of 512 bytes, or 33.20 MB. With one sector per cluster the volume
  // stays above the 65525 clusters that FAT32 needs.
  ASSERT_TRUE(fattest::MakeFat(image, 34000, {"-F", "32", "-s", "1"}));
  std::string fsstat;
  ASSERT_EQ(testsupport::Run({"fsstat", image}, &fsstat), 0);
  std::smatch m;
  // The cluster values are taken from what fsstat prints rather than worked out here, so the
  // expected lines do not depend on the code under test.
  ASSERT_TRUE(std::regex_search(fsstat, m, std::regex(R"(\*\* Cluster Area: (\d+) - )")));
  const std::string cluster2 = m[1];
  ASSERT_TRUE(std::regex_search(fsstat, m, std::regex(R"(Cluster Size: (\d+))")));
  const std::string clusterSize = m[1];

  // Declared before the drive and therefore destroyed after it, because the drive holds a pointer
  // to the device.
  fattest::FileDevice device(image);
  TFATdrive drive;
  drive.Device = &device;
  ASSERT_TRUE(drive.MountDrive(true, false));
  EXPECT_EQ(Utf8(DriveInfoLines(drive)),
            (std::vector<std::string>{"File system: FAT32", "Size: 33.20 MB", "68000/ 68000", "Start: 0.00 MB",
                                      "Sector: 0", "Root Cluster: 2", "Cluster 2 at sector: " + cluster2,
                                      "BytesPerCluster: " + clusterSize, "On device: ", "Start:  0 ", "Size: 0 "}));
  EXPECT_EQ(DriveNotice(drive), u"");
}

TEST(DriveInfo, NtfsDriveLinesMatchTheVolumeLayout) {
  if (!ntfstest::HaveNtfsTools() || !testsupport::HaveProgram("fsstat")) GTEST_SKIP() << "mkntfs or fsstat missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("ntfs.img");
  // 8 MB are 16384 sectors. The drive line says 16383 because NTFS keeps the last sector of the
  // partition for the backup boot sector, outside the volume's own count. That still rounds to
  // 8.00 MB.
  ASSERT_TRUE(ntfstest::MakeNtfs(image, 8, 2048));
  std::string fsstat;
  ASSERT_EQ(testsupport::Run({"fsstat", image}, &fsstat), 0);
  std::smatch m;
  // The text up to the colon keeps the two searches apart, since the mirror's line begins with the
  // same words.
  ASSERT_TRUE(std::regex_search(fsstat, m, std::regex(R"(First Cluster of MFT: (\d+))")));
  const std::string mft = m[1];
  ASSERT_TRUE(std::regex_search(fsstat, m, std::regex(R"(First Cluster of MFT Mirror: (\d+))")));
  const std::string mirror = m[1];

  ntfstest::MountedImage mounted = ntfstest::MountImage(image, 0, false);
  ASSERT_TRUE(mounted.mounted);
  EXPECT_EQ(Utf8(DriveInfoLines(*mounted.drive)),
            (std::vector<std::string>{"File system: NTFS", "Size: 8.00 MB", "16383/ 16384", "Start: 0.00 MB",
                                      "Sector: 0", "MFT LCN: " + mft, "MFT mirror LCN: " + mirror,
                                      "BytesPerCluster: 2048", "On device: ", "Start:  0 ", "Size: 0 "}));
}

TEST(DriveInfo, PartitionAndStateLinesFollowTheDrive) {
  testsupport::MemoryDevice device(std::vector<uint8_t>(512 * 16));
  device.TotalSec = 4194304;  // 2 GiB
  // The partition values are in bytes, and the lines at the end show them in sectors: 1048576
  // bytes become start 2048.
  device.PartitionInfo.StartingOffset = 2048 * 512;
  device.PartitionInfo.PartitionLength = 4000000LL * 512;
  auto drive = DriveOn(&device, u"x", dfFoundByBootSector | dfNotMounted);
  drive->PartOfs = 2048;
  // 1000 MB is the point from which sizes are given in gigabytes: 1000 / 1024 gives 0.98 GB. The
  // start of 2048 sectors is below it and reads 1.00 MB.
  drive->PartSectors = 2048000;  // 1000 MB
  // The drive's own extent comes first, then the partition the device reports. Here they differ,
  // 2048000 against 4000000 sectors, so mixing them up would show. Each of the two flags adds a
  // line of its own at the end.
  const std::vector<std::string> lines = Utf8(DriveInfoLines(*drive));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "File system: FAKE", "Size: 0.98 GB", "2048000/ 4194304", "Start: 1.00 MB", "Sector: 2048",
                       "On device: ", "Start:  2048 ", "Size: 4000000 ", "The bootsector of this drive has been found.",
                       "This drive is not properly mounted. You can only view the drive structure."}));
  EXPECT_EQ(Utf16ToUtf8(DriveNotice(*drive)), "A lost drive which is not listed in partition table of your drive");
}

TEST(DriveInfo, ScannedDrivesCountTheirItems) {
  testsupport::MemoryDevice device(std::vector<uint8_t>(512 * 16));
  auto drive = testsupport::MakeFakeDrive(u"raw");
  drive->Device = &device;
  // The first flag brings the two counts and the line about the scan, and the other two add one
  // line each.
  drive->Flags = dfRawSignatureDrive | dfFromSession | dfNoSystemDevice;
  // The path also creates the folder a, so the drive holds two files and one directory. Root
  // itself is not counted.
  testsupport::AddFakePath(*drive->RootDir, u"a/b.txt", 10, 0);
  testsupport::AddFakePath(*drive->RootDir, u"c.txt", 10, 0);
  const std::vector<std::string> lines = Utf8(DriveInfoLines(*drive));
  // Only the lines that depend on items and flags are compared. At least five lines must exist, or
  // the iterator would point before the start.
  const std::vector<std::string> tail(lines.end() - 5, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Files: 2", "Directories: 1",
                                            "The files of this drive were found during the last drive scan.",
                                            "This drive has been loaded from an old Salviq session.",
                                            "A device for this drive could not be assigned."}));
  EXPECT_EQ(Utf16ToUtf8(DriveNotice(*drive)),
            "A drive containing lost files found by scanning for file system specific data");
}

TEST(DriveInfo, DeviceLinesGiveSizeInMegabytesBelow1000AndGigabytesFrom1000) {
  struct Case {
    int64_t sectors;
    const char* size;
  } cases[] = {{2045952, "Size: 999.00 MB"}, {2048000, "Size: 0.98 GB"}};
  // The unit changes at 1000 MB, not at 1024. 2045952 sectors are exactly 999 MB and stay in
  // megabytes; 2048000 are 1000 MB and become 0.98 GB. The last sector is one less than the count
  // because sectors are numbered from 0.
  for (const Case& c : cases) {
    TDevice device;
    device.Name = u"fixed disk #1";
    device.TotalSec = c.sectors;
    EXPECT_EQ(Utf8(DeviceInfoLines(device)),
              (std::vector<std::string>{"fixed disk #1", c.size, "Start sector 0",
                                        "End sector " + std::to_string(c.sectors - 1), "Bytes in a sector: 512"}));
  }
}

TEST(DriveInfo, LocalDevicesNameTheirNodeAndMountPoint) {
  testsupport::TempDir dir;
  testsupport::FakeSystemTree tree(dir.File("root"));
  tree.AddDevice("sda", 64 << 20);
  // Start and length are in sectors. The second partition gets no mount, so its lines must end
  // after the device node.
  tree.AddPartition("sda", 1, 2048, 8192);
  tree.AddPartition("sda", 2, 16384, 8192);
  std::string sda1;
  // A mount is tied to its partition by the device number, so the number is read from the fake
  // tree instead of being assumed. Reading with >> also drops the line end.
  std::ifstream(tree.Roots().sys + "/block/sda/sda1/dev") >> sda1;
  // Linux mount tables write a space as the octal escape \040. The expected line has a real space,
  // so the escape must be decoded.
  tree.AddMount(sda1, "/media/my\\040data");
  TLDiskIO logical(tree.Roots());
  TPDiskIO physical(tree.Roots());
  // The lookups go through these two globals. They point to local objects, so they are set back to
  // null before the test ends and nothing later uses a destroyed object.
  LDiskIO = &logical;
  PDiskIO = &physical;
  struct Case {
    TLocalDeviceKind kind;
    uint32_t number;
    std::vector<std::string> lines;
  } cases[] = {
      {ldLogicalDrive, 3, {"Device: " + tree.Roots().dev + "/sda1", "Mounted on: /media/my data"}},
      {ldLogicalDrive, 4, {"Device: " + tree.Roots().dev + "/sda2"}},
      {ldPhysicalDisk, 128, {"Device: " + tree.Roots().dev + "/sda"}},
      {ldLogicalDrive, 9, {}},
  };
  // Number 3 leads to sda1, 4 to sda2 and the physical number 128 to sda. Number 9 belongs to no
  // partition and gives no lines at all rather than an error.
  for (const Case& c : cases) {
    TLocalDevice device;
    device.Kind = c.kind;
    device.DriveNumber = c.number;
    EXPECT_EQ(Utf8(LocalDeviceLines(device)), c.lines) << c.number;
  }
  TDevice plain;
  // A device that is not a local one has no node to name.
  EXPECT_TRUE(LocalDeviceLines(plain).empty());
  LDiskIO = nullptr;
  PDiskIO = nullptr;
}

TEST(DriveInfo, DefaultNoticeDependsOnTheLostDriveSearch) {
  // Only a phrase is looked for when the lost drive search is on; the other text is compared
  // whole.
  EXPECT_NE(Utf16ToUtf8(DefaultNotice(true)).find("\"Physical drive\""), std::string::npos);
  EXPECT_EQ(Utf16ToUtf8(DefaultNotice(false)), "Select logical drive that contains data to be recovered.");
}

TEST(DriveInfo, UnreadableDiskNoteSaysWhyAndHowToStartThatWay) {
  const TUnreadableDevice denied{"/dev/sdb", EACCES};
  EXPECT_EQ(Utf16ToUtf8(UnreadableDeviceCaption(denied)), "/dev/sdb   (cannot be read)");
  // Missing rights are the case the user can do something about, so the note has four lines: the
  // reason, the group, a start command and the command that adds the user to the group. The
  // program path passed in goes into the start command unchanged.
  const std::vector<std::string> note = Utf8(UnreadableDeviceNote(denied, "/opt/rescue/recovery"));
  ASSERT_EQ(note.size(), 4u);
  EXPECT_EQ(note[0], "You may not read the device /dev/sdb, so its drives are not listed.");
  EXPECT_NE(note[1].find("group \"disk\""), std::string::npos);
  EXPECT_EQ(note[2], "Start the program as root with: sudo -E /opt/rescue/recovery");
  EXPECT_NE(note[3].find("usermod -a -G disk"), std::string::npos);

  // Other errors get one line with the system's text and no advice, since more rights would not
  // free a busy device. The expected text comes from strerror as well, because its wording depends
  // on the C library and the locale.
  const TUnreadableDevice busy{"/dev/sdc", EBUSY};
  EXPECT_EQ(Utf8(UnreadableDeviceNote(busy, "/opt/rescue/recovery")),
            (std::vector<std::string>{"The device /dev/sdc cannot be read: " + std::string(std::strerror(EBUSY))}));
}

TEST(DriveInfo, CDDriveNoteSaysNoDiscOrWhichGroupMayRead) {
  // The third value marks a CD drive. With it, a missing medium is an ordinary state with its own
  // caption and a note that leads to the rescan command, not a read error.
  const TUnreadableDevice empty{"/dev/sr0", ENOMEDIUM, true};
  EXPECT_EQ(Utf16ToUtf8(UnreadableDeviceCaption(empty)), "/dev/sr0   (no disc)");
  const std::vector<std::string> noDisc = Utf8(UnreadableDeviceNote(empty, "/opt/rescue/recovery"));
  ASSERT_EQ(noDisc.size(), 2u);
  EXPECT_EQ(noDisc[0], "There is no disc in the CD/DVD drive /dev/sr0.");
  EXPECT_NE(noDisc[1].find("\"Rescan local drives\""), std::string::npos);

  // With missing rights a CD drive gets the same four lines as a disk, but they name the group
  // cdrom, and both the group line and the usermod line have to agree on it.
  const TUnreadableDevice denied{"/dev/sr1", EACCES, true};
  EXPECT_EQ(Utf16ToUtf8(UnreadableDeviceCaption(denied)), "/dev/sr1   (cannot be read)");
  const std::vector<std::string> note = Utf8(UnreadableDeviceNote(denied, "/opt/rescue/recovery"));
  ASSERT_EQ(note.size(), 4u);
  EXPECT_EQ(note[0], "You may not read the CD/DVD drive /dev/sr1, so its disc is not listed.");
  EXPECT_NE(note[1].find("group \"cdrom\""), std::string::npos);
  EXPECT_EQ(note[2], "Start the program as root with: sudo -E /opt/rescue/recovery");
  EXPECT_NE(note[3].find("usermod -a -G cdrom"), std::string::npos);
}

}  // namespace
