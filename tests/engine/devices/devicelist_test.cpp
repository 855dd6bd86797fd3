// Device detection on fake system trees, device names and the matching of
// stored devices.
#include "engine/devices/devicelist.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/textconv.h"
#include "engine/devices/devicetexts.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/diskio/simulatedcd.h"
#include "tests/engine/devices/devicetestutil.h"
#include "tests/engine/diskio/diskiotestutil.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

using devicetest::Bytes;
using devicetest::ScopedDeviceOptions;
using testsupport::FakeSystemTree;

// The drive's size text counts 2048 bytes a sector, so 300 sectors are 614400 bytes, "600.00 KB",
// although an audio read returns 2352 bytes for each of them.
constexpr uint32_t kAudioSectors = 300;

// A: a floppy drive, C: a CD drive with one audio track, D: a FAT partition
// and E: an empty partition of the fixed disk sda, the removable disk sdb
// and the fixed disk sdc.
class DetectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp leaves the test body out but TearDown still runs, which is harmless because
    // it only sets the two globals to null.
    if (!testsupport::HaveProgram("mkfs.vfat")) GTEST_SKIP() << "mkfs.vfat (dosfstools) is not installed";
    const std::string fat = dir.File("fat.img"), cd = dir.File("cd.img");
    // The size argument counts blocks of 1024 bytes, so 16384 of them give 16 MiB, exactly the
    // 32768 sectors that partition 1 of sda is given below.
    ASSERT_EQ(testsupport::Run({"mkfs.vfat", "-C", fat, "16384"}), 0);  // 32768 sectors
    // One block is enough here: the size expected for drive C: is the 300 sectors of the simulated
    // disc, not the length of this image.
    testsupport::WriteFileBytes(cd, Bytes(2048));
    tree.AddFloppy(0, 1474560);
    FakeSystemTree::DiskOptions optical;
    optical.removable = true;
    optical.logicalBlockSize = 2048;
    tree.AddDeviceImage("sr0", cd, optical);
    tree.AddDevice("sda", 64 << 20);
    tree.AddPartition("sda", 1, 2048, 32768, fat);
    // Partition 2 starts right behind partition 1 (2048 + 32768 = 34816). It gets no image, so no
    // file system is found on it, yet it must still be listed as a drive.
    tree.AddPartition("sda", 2, 34816, 16384);
    FakeSystemTree::DiskOptions removable;
    removable.removable = true;
    tree.AddDevice("sdb", 16 << 20, removable);
    tree.AddDevice("sdc", 32 << 20);
    pio = std::make_unique<TPDiskIO>(tree.Roots());
    lio = std::make_unique<TLDiskIO>(tree.Roots());
    // The factory reads failingAudio at the moment a transport is made. A later change to the
    // vector has no effect on a transport that is already open.
    lio->SetTransportFactory([this](const VolumeEntry&) {
      auto t = std::make_unique<SimulatedCdTransport>();
      t->AddAudioTrack(kAudioSectors);
      for (uint32_t lba : failingAudio) t->FailAt(lba);
      return t;
    });
    // The globals only borrow these objects; the fixture's unique_ptr members own them.
    PDiskIO = pio.get();
    LDiskIO = lio.get();
  }
  // Runs before the members are destroyed, so the globals do not outlive the objects they point
  // to.
  void TearDown() override {
    PDiskIO = nullptr;
    LDiskIO = nullptr;
  }

  // Members are destroyed from the last to the first: the list goes before the disk access
  // objects, and the directory goes last because the tree lies inside it.
  testsupport::TempDir dir;
  FakeSystemTree tree{dir.File("root")};
  std::unique_ptr<TPDiskIO> pio;
  std::unique_ptr<TLDiskIO> lio;
  std::vector<uint32_t> failingAudio;
  ScopedDeviceOptions options;
  diskiotest::LogCapture log;
  TDeviceList list;
};

TEST_F(DetectionTest, DrivesThenDisksInOrder) {
  list.DetectDevices(nullptr);
  struct Want {
    const char16_t* name;
    TDeviceType type;
    uint8_t kind;
    // Drives count from A: = 1, so C: is 3. Disks use BIOS numbers: the floppy is 0, and the
    // others run from 128 in one sequence, fixed and removable alike.
    uint32_t number;  // drive or disk number
    int64_t totalSec;
    // The ordinal counts disks within their own type, so sdb is removable disk #1 although it lies
    // between fixed disks #1 and #2. Logical drives have 0.
    uint16_t bytesPerSector, attr, infoFlags, ordinal;
    uint8_t flagA;
  } want[] = {
      {u"Windows drive A:   (1.41 MB)", dtRemovable, ldLogicalDrive, 1, 2880, 512, 1, 0, 0, 1},
      {u"Windows drive C:   (600.00 KB)", dtCDROM, ldLogicalDrive, 3, kAudioSectors, 2048, 1, 0, 0, 1},
      // A volume with a file system keeps all its sectors.
      {u"Windows drive D:   (16.00 MB)", dtFixed, ldLogicalDrive, 4, 32768, 512, 0, 0, 0, 1},
      {u"Windows drive E:   (8.00 MB)", dtFixed, ldLogicalDrive, 5, 16384, 512, 0, 0, 0, 1},
      {u"floppy disk #1   (1.41 MB)", dtFloppy, ldPhysicalDisk, 0, 2880, 512, 1, 0, 1, 0},
      {u"fixed disk #1   (64.00 MB)", dtFixed, ldPhysicalDisk, 128, 131072, 512, 0, ifPartitionTable, 1, 0},
      {u"removable disk #1   (16.00 MB)", dtRemovable, ldPhysicalDisk, 129, 32768, 512, 1, ifPartitionTable, 1, 0},
      {u"fixed disk #2   (32.00 MB)", dtFixed, ldPhysicalDisk, 130, 65536, 512, 0, ifPartitionTable, 2, 0},
  };
  // Must stop the test on a mismatch, as the loop below uses the list's index to reach into the
  // table.
  ASSERT_EQ(list.Count(), static_cast<int>(std::size(want))) << log.All();
  for (int i = 0; i < list.Count(); ++i) {
    const auto& w = want[i];
    const auto* d = dynamic_cast<const TLocalDevice*>(list.Items(i));
    ASSERT_NE(d, nullptr) << i;
    EXPECT_EQ(d->Name, w.name) << i;
    // The stored name already ends with the size, and asking for the name with its size must not
    // append it a second time.
    EXPECT_EQ(list.GetDeviceName(i, true), w.name) << i;
    EXPECT_EQ(d->DeviceType, w.type) << i;
    EXPECT_EQ(d->Kind, w.kind) << i;
    EXPECT_EQ(d->DriveNumber, w.number) << i;
    EXPECT_EQ(d->TotalSec, w.totalSec) << i;
    EXPECT_EQ(d->BytesPerSector, w.bytesPerSector) << i;
    EXPECT_EQ(d->Attr, w.attr) << i;
    EXPECT_EQ(d->InfoFlags, w.infoFlags) << i;
    EXPECT_EQ(d->Number, w.ordinal) << i;
    EXPECT_EQ(d->DeviceFlagA, w.flagA) << i;
    EXPECT_EQ(d->ReadAheadCount, 0u) << i;
  }
  EXPECT_EQ(list.GetDeviceName(5, false), u"fixed disk #1");
  EXPECT_EQ(list.GetDeviceName(2, false), u"Windows drive D:");
  // Index 8 is one past the last device and gives an empty name.
  EXPECT_EQ(list.GetDeviceName(8, true), u"");
  // The CD drive's table of contents: data length, first and last track.
  const TDevice* cd = list.Items(1);
  // The disc has a single track, so first and last are both 1.
  EXPECT_EQ((Bytes{cd->TOC[2], cd->TOC[3]}), (Bytes{1, 1}));
  // The offset is kept in bytes, while the partition was added to the tree in sectors: 2048 * 512
  // = 1048576.
  EXPECT_EQ(list.Items(2)->PartitionInfo.StartingOffset, 2048 * 512);
  EXPECT_TRUE(log.Has("TDeviceList.DetectDevices: Win Device detected: Windows drive D:   (16.00 MB), TotalSec: 32768, "
                      "BytesPerSec: 512, driver: 1, InfoFlags: 0, Attr: 0"));
  EXPECT_TRUE(log.Has("TDeviceList.DetectDevices: INT13/NT Device detected: fixed disk #2   (32.00 MB), TotalSec: 65536, "
                      "BytesPerSec: 512, driver: 0, InfoFlags: 1, Attr: 0"));
  EXPECT_TRUE(log.Has("TDeviceList.DetectDevices: done (detect devices)"));

  // The detected devices read their sectors.
  Bytes sector(512);
  ASSERT_TRUE(list.Items(2)->ReadSec(1, sector.data(), false, 0));
  // 0x55 0xAA closes a FAT boot sector. The buffer starts out as zeros, so these bytes can only
  // come from the read.
  EXPECT_EQ((Bytes{sector[510], sector[511]}), (Bytes{0x55, 0xAA}));
}

// A loop device with a file system is listed as a drive and as a disk, both
// named by the loop device's node and the file it reads.
TEST_F(DetectionTest, NamesLoopDevicesByNodeAndFile) {
  FakeSystemTree::DiskOptions backed;
  // The backing file serves only for the name; the contents come from fat.img, so no file has to
  // exist under this path.
  backed.backingFile = "/images/my disk.img";
  tree.AddDeviceImage("loop3", dir.File("fat.img"), backed);
  // Assigning destroys the objects that SetUp made, and the globals still point to those until
  // they are set again below. Both steps have to come before detection.
  pio = std::make_unique<TPDiskIO>(tree.Roots());
  lio = std::make_unique<TLDiskIO>(tree.Roots());
  PDiskIO = pio.get();
  LDiskIO = lio.get();
  list.DetectDevices(nullptr);
  const std::u16string name = Utf8ToUtf16(tree.Roots().dev) + u"/loop3 (loop device of /images/my disk.img)";
  std::vector<uint8_t> kinds;
  for (int i = 0; i < list.Count(); ++i) {
    const auto* d = dynamic_cast<const TLocalDevice*>(list.Items(i));
    // The name is compared without its size, so the drive and the disk entry of loop3 both pass
    // and the other devices are skipped.
    if (!d || list.GetDeviceName(i, false) != name) continue;
    kinds.push_back(d->Kind);
    EXPECT_EQ(d->Name, name + u"   (16.00 MB)");
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{ldLogicalDrive, ldPhysicalDisk})) << log.All();
  // The disks of other kinds keep their numbers.
  EXPECT_EQ(list.GetDeviceName(list.Count() - 2, false), u"fixed disk #2");
}

// A disk and a volume whose nodes the user may not open are kept with the
// reason, so the drive dialog can say that reading them needs more rights.
// Detection runs in a child process as an unprivileged user (as root, the
// permission bits would not stop it).
TEST_F(DetectionTest, NodesTheUserMayNotReadAreNoted) {
  const std::string sdc = tree.Root() + "/dev/sdc", sda2 = tree.Root() + "/dev/sda2";
  const bool root = geteuid() == 0;
  // The child must be able to pass through this directory after giving up its rights; otherwise
  // paths below it could fail for a reason other than the two nodes' own modes.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  // As root, the node stays readable for its owner and the child becomes another user. Without
  // root the child keeps the same user, so the owner's bits must go too.
  ASSERT_EQ(chmod(sdc.c_str(), root ? 0600 : 0), 0);
  ASSERT_EQ(chmod(sda2.c_str(), root ? 0600 : 0), 0);
  // The child fills its own copy of the list, which the parent cannot see, so the result travels
  // back as text through a pipe.
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(out[0]);
    // The order matters: groups and group id can only be changed while the process is still root,
    // so the user id goes last. Exit code 3 marks a failure here.
    if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    list.DetectDevices(nullptr);
    std::string report = std::to_string(list.Count()) + "\n";
    for (const TUnreadableDevice& u : list.UnreadableDevices()) report += u.Path + " " + std::to_string(u.Error) + "\n";
    list.Clear();
    report += std::to_string(list.UnreadableDevices().size()) + "\n";
    // _exit skips destructors and exit handlers, so the child neither tears down the fixture it
    // shares with the parent nor carries on with the test run. Code 4 marks an incomplete write.
    _exit(write(out[1], report.data(), report.size()) == static_cast<ssize_t>(report.size()) ? 0 : 4);
  }
  // The parent's copy of the write end has to be closed first, or the read loop would never see
  // the end of the data and would hang.
  close(out[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  // Waiting comes after the pipe is drained, so the child cannot be stuck on a full pipe while the
  // parent waits for it.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string eacces = std::to_string(EACCES);
  // Two devices fewer; the volume first, then the disk; Clear forgets them.
  EXPECT_EQ(report, "6\n" + sda2 + " " + eacces + "\n" + sdc + " " + eacces + "\n0\n");
}

TEST_F(DetectionTest, CdDriveWithoutDiscOrAccessIsNotedNotListed) {
  struct Case {
    const char* what;
    bool opens;  // the drive's transport opens (then it holds no disc)
    // In the first case the factory hands out a drive without tracks and sets no error, so
    // detection itself must come up with ENOMEDIUM. In the second the errno set by the factory
    // must reach the note.
    int error;
  } cases[] = {{"no disc", true, ENOMEDIUM}, {"no access", false, EACCES}};
  for (const Case& c : cases) {
    lio->SetTransportFactory([&c](const VolumeEntry&) -> std::unique_ptr<ScsiTransport> {
      if (c.opens) return std::make_unique<SimulatedCdTransport>();
      errno = c.error;
      return nullptr;
    });
    list.DetectDevices(nullptr);
    for (int i = 0; i < list.Count(); ++i) EXPECT_NE(list.Items(i)->DeviceType, dtCDROM) << c.what;
    ASSERT_EQ(list.UnreadableDevices().size(), 1u) << c.what;
    const TUnreadableDevice& noted = list.UnreadableDevices()[0];
    EXPECT_EQ(noted.Path, tree.Root() + "/dev/sr0") << c.what;
    EXPECT_EQ(noted.Error, c.error) << c.what;
    EXPECT_TRUE(noted.Optical) << c.what;
    // Clear empties the noted devices too, so the next case again expects exactly one.
    list.Clear();
  }
}

TEST_F(DetectionTest, OptionFilters) {
  struct Case {
    const char* what;
    bool logical;
    std::vector<int> disksOff;
    bool allDisksOff;
    // Unfiltered there are eight entries, four drives and four disks. Switching a disk off removes
    // only its disk entry: without the floppy and 130, six remain, and drive A: is still among
    // them.
    int count;
  } cases[] = {
      {"drive letters off", false, {}, false, 4},
      {"disk 129 off", true, {129}, false, 7},
      {"floppy and 130 off", true, {0, 130}, false, 6},
      {"nothing allowed", false, {}, true, 0},
  };
  for (const auto& c : cases) {
    // Made anew for each case so that filters do not add up: the third case gives 6 only if disk
    // 129 is allowed again.
    ScopedDeviceOptions o;
    o.logDriveAccess = c.logical;
    // The access table is indexed by the BIOS number, the same value that a disk entry holds in
    // DriveNumber.
    for (int d : c.disksOff) o.physDriveAccess[static_cast<size_t>(d)] = false;
    if (c.allDisksOff) o.physDriveAccess.fill(false);
    TDeviceList l;
    l.DetectDevices(nullptr);
    EXPECT_EQ(l.Count(), c.count) << c.what;
    for (int i = 0; i < l.Count(); ++i)
      for (int d : c.disksOff) {
        const auto* local = static_cast<const TLocalDevice*>(l.Items(i));
        EXPECT_FALSE(local->Kind == ldPhysicalDisk && local->DriveNumber == static_cast<uint32_t>(d)) << c.what;
      }
  }
}

TEST_F(DetectionTest, ProgressTextsAndMessagePump) {
  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scoped(&form);
  TStatusDialog progress;
  list.DetectDevices(&progress);
  EXPECT_EQ(progress.Caption(), u"Scanning drives");
  // The dialog keeps the text of the last step, and 130 is the number of sdc, the last disk.
  EXPECT_EQ(progress.Line(0), u"Checking BIOS drive 130");
  EXPECT_EQ(progress.Line(1), u"Please wait...");
  // Equals the number of devices in the tree, four drives and four disks.
  EXPECT_EQ(form.pumps, 8);
}

TEST_F(DetectionTest, WithoutSectorIoNothingIsFound) {
  PDiskIO = nullptr;
  LDiskIO = nullptr;
  list.DetectDevices(nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(DetectionTest, LogicalDriveIteration) {
  list.DetectDevices(nullptr);
  std::vector<uint32_t> drives;
  // The current device serves as the position, so the list must not change during the walk. Disks
  // are passed over.
  for (TLocalDevice* d = list.FirstLogicalDrive(); d; d = list.NextLogicalDrive(d)) drives.push_back(d->DriveNumber);
  EXPECT_EQ(drives, (std::vector<uint32_t>{1, 3, 4, 5}));
  EXPECT_EQ(list.NextLogicalDrive(nullptr), nullptr);
  EXPECT_EQ(list.IndexOf(list.Items(3)), 3);
  list.Clear();
  EXPECT_EQ(list.FirstLogicalDrive(), nullptr);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(DetectionTest, AudioSectorsOfTheCdDrive) {
  list.DetectDevices(nullptr);
  auto* cd = static_cast<TLocalDevice*>(list.Items(1));
  SimulatedCdTransport reference;
  reference.AddAudioTrack(kAudioSectors);
  // Builds the wanted bytes from a second, faultless disc with the same track. Sectors named in
  // zeros are not filled in and keep the zeros the buffer starts with.
  auto expected = [&](uint32_t first, uint32_t count, std::set<uint32_t> zeros) {
    Bytes b(size_t{count} * 2352);
    for (uint32_t i = 0; i < count; ++i)
      if (!zeros.count(first + i)) reference.AudioSector(first + i, b.data() + size_t{i} * 2352);
    return b;
  };
  Bytes out(20 * 2352);
  ASSERT_TRUE(cd->ReadAudioSectors(10, 20, out.data()));
  EXPECT_EQ(out, expected(10, 20, {}));
  // A bad sector costs only itself.
  failingAudio = {12, 20};
  // Closing the handles makes the next read open a new transport, which picks up the changed
  // failingAudio; the old one would go on with its earlier bad sectors.
  lio->CloseHandles();
  ASSERT_TRUE(cd->ReadAudioSectors(10, 20, out.data()));
  EXPECT_EQ(out, expected(10, 20, {12, 20}));
  // Four bad sectors in a row come back as zeros; the fifth fails the read.
  failingAudio = {11, 12, 13, 14};
  lio->CloseHandles();
  ASSERT_TRUE(cd->ReadAudioSectors(10, 20, out.data()));
  EXPECT_EQ(out, expected(10, 20, {11, 12, 13, 14}));
  failingAudio = {11, 12, 13, 14, 15};
  lio->CloseHandles();
  EXPECT_FALSE(cd->ReadAudioSectors(10, 20, out.data()));
  // Only logical drives read audio.
  EXPECT_FALSE(static_cast<TLocalDevice*>(list.Items(5))->ReadAudioSectors(0, 1, out.data()));
}

// A session record of a detected device, changed by change, read back as
// the session reader does.
template <typename T>
std::unique_ptr<T> StoredCopy(const TDevice& d, const std::function<void(T&)>& change) {
  TMemoryStream s;
  const_cast<TDevice&>(d).SaveToStream(s);
  auto copy = std::make_unique<T>();
  // Writing leaves the position at the end of the record, so it has to go back before loading.
  s.SetPosition(0);
  // The result is not checked. The "another class" case loads a local device's record into an
  // image device, and the two differ in what follows the common fields.
  copy->LoadFromStream(s);
  change(*copy);
  return copy;
}

TEST_F(DetectionTest, FindMatching) {
  list.DetectDevices(nullptr);
  const TDevice* driveD = list.Items(2);
  const TDevice* disk2 = list.Items(7);
  struct Case {
    const char* what;
    std::unique_ptr<TDevice> stored;
    const TDevice* match;
  };
  // A drive or disk number may change between sessions and is ignored, so D: stored as number 20
  // still matches. Size, type, media type, kind and class must agree. Partition start and length
  // count for logical drives only, which is why the disk with start 12345 is still found.
  Case cases[] = {
      {"the same drive", StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice&) {}), driveD},
      {"the drive under another letter", StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice& d) { d.DriveNumber = 20; }),
       driveD},
      {"another partition length",
       StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice& d) { d.PartitionInfo.PartitionLength += 512; }), nullptr},
      {"another partition start",
       StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice& d) { d.PartitionInfo.StartingOffset = 0; }), nullptr},
      {"another size", StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice& d) { d.TotalSec += 1; }), nullptr},
      {"another media type", StoredCopy<TLocalDevice>(*driveD, [](TLocalDevice& d) { d.DiskGeometry.MediaType = 11; }),
       nullptr},
      {"a physical disk under another number", StoredCopy<TLocalDevice>(*disk2, [](TLocalDevice& d) { d.DriveNumber = 140; }),
       disk2},
      {"a disk whose partition data differs",
       StoredCopy<TLocalDevice>(*disk2, [](TLocalDevice& d) { d.PartitionInfo.StartingOffset = 12345; }), disk2},
      {"another kind", StoredCopy<TLocalDevice>(*disk2, [](TLocalDevice& d) { d.Kind = ldLogicalDrive; }), nullptr},
      {"another class", StoredCopy<TImageFileDevice>(*disk2, [](TImageFileDevice&) {}), nullptr},
      {"another type", StoredCopy<TLocalDevice>(*disk2, [](TLocalDevice& d) { d.DeviceType = dtRemovable; }), nullptr},
  };
  // Compares addresses: the result must be the list's own device, not an equal copy.
  for (const auto& c : cases) EXPECT_EQ(list.FindMatching(*c.stored), c.match) << c.what;
}

TEST(DeviceNames, SizeTexts) {
  // A unit is left at 1000, yet each step divides by 1024: 1999 sectors are 999.50 KB, while 2000
  // sectors are 1000 KB and become 0.98 MB. GB is the largest unit, so 2^52 bytes print as
  // 4194304.00 GB.
  struct Case {
    int64_t sectors;
    uint32_t bytes;
    const char16_t* text;
  } cases[] = {
      {1000, 512, u"500.00 KB"},    {1999, 512, u"999.50 KB"}, {2000, 512, u"0.98 MB"},
      {2000000, 512, u"976.56 MB"}, {2047000, 512, u"999.51 MB"}, {2048000, 512, u"0.98 GB"},
      {4194304, 512, u"2.00 GB"},   {int64_t{1} << 40, 4096, u"4194304.00 GB"}, {0, 512, u"0.00 KB"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceSizeText(c.sectors, c.bytes), c.text) << c.sectors;
}

TEST(DeviceNames, ImagesAndPlaceholders) {
  TDeviceList list;
  auto image = std::make_unique<TImageFileDevice>();
  image->Name = u"Image file: disk.img";
  image->TotalSec = 1000;
  image->BytesPerSector = 512;
  list.Add(std::move(image));
  // Here Name holds no size, so it is appended: 1000 * 512 bytes are 500.00 KB.
  EXPECT_EQ(list.GetDeviceName(0, true), u"Image file: disk.img   (500.00 KB)");
  EXPECT_EQ(list.FirstLogicalDrive(), nullptr);
  // Values are used in order by %s, %d, %D and %f. %% becomes a single percent sign, and the
  // unknown %x stays as it is without using up a value, so %f still gets "3".
  EXPECT_EQ(FillPlaceholders(u"%s at %d of %D, 100%% %x %f", {u"a", u"1", u"2", u"3"}), u"a at 1 of 2, 100% %x 3");
  // A placeholder with no value left remains in the text.
  EXPECT_EQ(FillPlaceholders(u"%s and %s", {u"one"}), u"one and %s");
  EXPECT_EQ(FillPlaceholders(u"%s", {u"%d"}), u"%d");  // values are not scanned again
}

}  // namespace
