// Every drive class through a session file and back: FAT, NTFS and ISO
// volumes of images made by mkfs.fat/mtools, mkntfs/ntfs-3g and xorriso at
// test time, a raw drive with found files, lost FAT drives (found by their
// boot sector and rebuilt from a stored one), all on image file devices.
// The loaded drives have the same tree, read the same data through the
// reopened image, and write the same session again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/sessionfile.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/engine/ntfs/ntfsfixture.h"
#include "tests/support/casename.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::TempDir;

// Reads every folder that is not read yet below folder.
void ReadWholeTree(TCustomDirectory& folder, int depth = 0) {
  if (depth > kMaxDirDepth || (!folder.Children && !folder.TryReadChildren())) return;
  for (size_t i = 0; i < folder.ChildCount(); ++i)
    if (TCustomDirectory* sub = folder.Child(i)->AsDirectory()) ReadWholeTree(*sub, depth + 1);
}

// Calls visit with every item below folder that is in a children list, and
// its path; reads nothing.
void WalkHeld(TCustomDirectory& folder, const std::string& prefix,
              const std::function<void(TCustomItem*, const std::string&)>& visit) {
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    const std::string path = prefix + Utf16ToUtf8(child->Name);
    visit(child, path);
    if (TCustomDirectory* sub = child->AsDirectory()) WalkHeld(*sub, path + "/", visit);
  }
}

// The index of the first byte where two sessions differ (size when equal).
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// One line per item of every top folder that holds a children list, with
// what the file list shows, and the first bytes of every file's data.
std::vector<std::string> Describe(TCustomDrive& drive) {
  std::vector<std::string> lines;
  for (int i = tfRoot; i <= tfSearched; ++i) {
    TCustomDirectory* top = drive.TopDir(i);
    if (!top || !top->Children) continue;
    WalkHeld(*top, "", [&](TCustomItem* item, const std::string& path) {
      std::string line = std::to_string(i) + ":" + path + " flags=" + std::to_string(item->Flags) +
                         " cond=" + std::to_string(item->Condition) + " time=" + std::to_string(item->ModifiedTime);
      if (TCustomFile* file = item->AsFile()) {
        line += " size=" + std::to_string(file->Size);
        std::unique_ptr<TStream> data = file->CreateStream(true);
        if (data) {
          char head[16] = {};
          const int64_t n = data->Read(head, sizeof head);
          line += " data=" + std::string(head, static_cast<size_t>(std::max<int64_t>(n, 0)));
        }
      }
      lines.push_back(line);
    });
  }
  return lines;
}

std::vector<uint8_t> SessionBytes(TDriveList& drives) {
  TMemoryStream stream;
  EXPECT_TRUE(SaveSession(drives, stream, false));
  return stream.Data();
}

// The drives a case puts into the list, over the devices it opens.
struct Built {
  TDeviceList devices;
  TDriveList drives;
};

struct RoundTripCase {
  std::string name;
  // Makes the image in dir and the drives; false (with a reason) to skip.
  std::function<bool(const TempDir& dir, Built& built, std::string& skip)> build;
  std::string driveClass;
};

TImageFileDevice* OpenImage(Built& built, const std::string& path) {
  auto device = std::make_unique<TImageFileDevice>();
  device->BytesPerSector = 512;
  if (!device->OpenImageFile(path)) return nullptr;
  TImageFileDevice* raw = device.get();
  built.devices.Add(std::move(device));
  return raw;
}

template <class Drive>
bool AddMounted(Built& built, TDevice* device, uint32_t flags) {
  auto drive = std::make_unique<Drive>();
  drive->Device = device;
  drive->Flags = flags;
  if (!drive->MountDrive(true, true)) return false;
  built.drives.Add(std::move(drive));
  return true;
}

bool MakeFatImage(const TempDir& dir, std::string& image) {
  image = dir.File("fat.img");
  return fattest::MakeFat(image, 2048, {"-n", "SESSION"}) &&
         fattest::Mtools("mmd", image, {"::/docs", "::/docs/deep", "::/empty"}) == 0 &&
         fattest::PutFile(dir, image, "::/docs/deep/report.txt", 3000, 1) &&
         fattest::PutFile(dir, image, "::/gone.bin", 700, 2) && fattest::Mtools("mdel", image, {"::/gone.bin"}) == 0;
}

bool BuildFat(const TempDir& dir, Built& built, std::string& skip) {
  std::string image;
  if (!fattest::HaveFatTools() || !MakeFatImage(dir, image)) return (skip = "mkfs.fat and mtools"), false;
  TImageFileDevice* device = OpenImage(built, image);
  if (!device || !AddMounted<TFATdrive>(built, device, 0)) return false;
  // Found files of the lost-data search sit in "Other Lost".
  TCustomDrive& drive = *built.drives.Items(0);
  auto folder = std::make_unique<TRawDirectory>();
  folder->Name = u"txt";
  folder->Drive = &drive;
  folder->Children = std::make_unique<TItemList>();
  auto found = std::make_unique<TRawFile>();
  found->Name = u"found.txt";
  found->Extension = "txt";
  found->StartSector = 0;
  found->Size = 100;
  found->Flags = ifLost;
  found->Drive = &drive;
  folder->AddChild(std::move(found));
  if (!drive.OtherLostDir->Children) drive.OtherLostDir->Children = std::make_unique<TItemList>();
  drive.OtherLostDir->AddChild(std::move(folder));
  return true;
}

bool BuildLostFat(const TempDir& dir, Built& built, std::string& skip) {
  std::string image;
  if (!fattest::HaveFatTools() || !MakeFatImage(dir, image)) return (skip = "mkfs.fat and mtools"), false;
  TImageFileDevice* device = OpenImage(built, image);
  if (!device || !AddMounted<TFATdrive>(built, device, dfFoundByBootSector)) return false;
  // A drive rebuilt from a boot sector held in memory (and in the session):
  // with the rebuilt flag the mount takes that copy, not the image's.
  auto rebuilt = std::make_unique<TFATdrive>();
  rebuilt->Device = device;
  rebuilt->Flags = dfBootSectorRebuilt;
  rebuilt->BootSector = static_cast<TFATdrive*>(built.drives.Items(0))->BootSector;
  if (!rebuilt->MountDrive(true, true)) return false;
  built.drives.Add(std::move(rebuilt));
  return true;
}

bool BuildNtfs(const TempDir& dir, Built& built, std::string& skip) {
  const std::string image = dir.File("ntfs.img");
  if (!ntfstest::HaveNtfsTools() || !ntfstest::MakeNtfs(image, 8)) return (skip = "mkntfs and ntfs-3g"), false;
  {
    ntfstest::NtfsMount mount(image, dir.File("mnt"));
    if (!mount.Mounted()) return (skip = "an ntfs-3g mount (FUSE)"), false;
    mkdir(mount.File("folder").c_str(), 0755);
    mkdir(mount.File("folder/inner").c_str(), 0755);
    testsupport::WriteFileText(mount.File("folder/inner/note.txt"), "a note on NTFS");
    testsupport::WriteFileText(mount.File("removed.txt"), "deleted later");
    testsupport::WriteFileText(mount.File("top.txt"), std::string(5000, 'x'));
    unlink(mount.File("removed.txt").c_str());
    if (!mount.Unmount()) return false;
  }
  TImageFileDevice* device = OpenImage(built, image);
  if (!device || !AddMounted<TNTFSdrive>(built, device, 0)) return false;
  DirReadIncludeDeleted = true;
  FindDeleted(*AsNTFSDrive(built.drives.Items(0)), nullptr);
  DirReadIncludeDeleted = false;
  return true;
}

bool BuildIso(const TempDir& dir, Built& built, std::string& skip) {
  if (!testsupport::HaveProgram("xorriso")) return (skip = "xorriso"), false;
  const std::string tree = dir.File("tree");
  mkdir(tree.c_str(), 0755);
  mkdir((tree + "/sub").c_str(), 0755);
  testsupport::WriteFileText(tree + "/sub/readme.txt", "on the disc");
  testsupport::WriteFileText(tree + "/top.dat", std::string(4096, 'c'));
  const std::string image = dir.File("disc.iso");
  if (testsupport::RunQuiet({"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-R", "-o", image, tree}) != 0)
    return false;
  auto device = std::make_unique<TImageFileDevice>();
  if (!device->OpenImageFile(image)) return false;
  TDevice* raw = device.get();
  built.devices.Add(std::move(device));
  if (!AddMounted<TCDFSDrive>(built, raw, 0)) return false;
  static_cast<TCDFSDrive*>(built.drives.Items(0))->BuildTrackFolders();
  return true;
}

bool BuildRaw(const TempDir& dir, Built& built, std::string&) {
  const std::string image = dir.File("raw.img");
  std::vector<uint8_t> bytes(64 * 512, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>('a' + (i / 512) % 26);
  testsupport::WriteFileBytes(image, bytes);
  TImageFileDevice* device = OpenImage(built, image);
  if (!device) return false;
  auto drive = std::make_unique<TRawDrive>(device);
  drive->Name = u"Raw drive";
  auto folder = std::make_unique<TRawDirectory>();
  folder->Name = u"jpg";
  folder->Drive = drive.get();
  folder->Children = std::make_unique<TItemList>();
  for (int i = 0; i < 3; ++i) {
    auto file = std::make_unique<TRawFile>();
    file->Name = u"file" + Utf8ToUtf16(std::to_string(i)) + u".jpg";
    file->Extension = "jpg";
    file->StartSector = 10 * i + 1;
    file->Size = 1000 + i;
    file->Flags = ifLost;
    file->Condition = icFair;
    file->Drive = drive.get();
    folder->AddChild(std::move(file));
  }
  if (!drive->RootDir->Children) drive->RootDir->Children = std::make_unique<TItemList>();
  drive->RootDir->AddChild(std::move(folder));
  built.drives.Add(std::move(drive));
  return true;
}

class SessionRoundTripTest : public ::testing::TestWithParam<RoundTripCase> {
 protected:
  testsupport::FakeMainForm form;
  testsupport::ScopedMainForm scopedForm{&form};
  testsupport::RecordingMessageBox boxes;
};

TEST_P(SessionRoundTripTest, GivesTheSameDrivesAndTrees) {
  TempDir dir;
  Built built;
  std::string skip;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  const bool made = GetParam().build(dir, built, skip);
  if (!made && !skip.empty()) GTEST_SKIP() << "needs " << skip;
  ASSERT_TRUE(made);
  ASSERT_GT(built.drives.Count(), 0);
  std::vector<std::vector<std::string>> before;
  for (int d = 0; d < built.drives.Count(); ++d) {
    TCustomDrive& drive = *built.drives.Items(d);
    for (int i = tfRoot; i <= tfSearched; ++i)
      if (TCustomDirectory* top = drive.TopDir(i); top && (i == tfRoot || top->Children)) ReadWholeTree(*top);
    // Loaded drives carry the session flag; so that both sessions can be
    // held side by side, the originals carry it as well.
    drive.Flags |= dfFromSession;
    before.push_back(Describe(drive));
    EXPECT_FALSE(before.back().empty());
  }
  EXPECT_EQ(SessionDriveClassName(*built.drives.Items(0)), GetParam().driveClass);
  const std::vector<uint8_t> first = SessionBytes(built.drives);
  const std::string file = dir.File("saved.zqp");
  ASSERT_EQ(SaveSessionFile(built.drives, file, false), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(file), first);

  // The session is read with devices of its own, as after a new start.
  Built loaded;
  DirReadIncludeDeleted = false;
  bool opened = false;
  ASSERT_TRUE(LoadSessionFile(loaded.drives, file, &loaded.devices, false, &opened));
  EXPECT_TRUE(opened);
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_EQ(loaded.drives.Count(), built.drives.Count());
  // Drives of one image share its device.
  EXPECT_EQ(loaded.devices.Count(), built.devices.Count());
  for (int d = 0; d < loaded.drives.Count(); ++d) {
    TCustomDrive& drive = *loaded.drives.Items(d);
    EXPECT_EQ(drive.Flags, built.drives.Items(d)->Flags);
    EXPECT_NE(dynamic_cast<TImageFileDevice*>(drive.Device), nullptr);
    EXPECT_GE(loaded.devices.IndexOf(drive.Device), 0);
    EXPECT_EQ(Describe(drive), before[static_cast<size_t>(d)]);
  }
  const std::vector<uint8_t> again = SessionBytes(loaded.drives);
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(FirstDifference(again, first), first.size());
}

INSTANTIATE_TEST_SUITE_P(DriveClasses, SessionRoundTripTest,
                         ::testing::Values(RoundTripCase{"Fat", BuildFat, "TFATDRIVE"},
                                           RoundTripCase{"LostFat", BuildLostFat, "TFATDRIVE"},
                                           RoundTripCase{"Ntfs", BuildNtfs, "TNTFSDRIVE"},
                                           RoundTripCase{"Iso", BuildIso, "TCDFSDRIVE"},
                                           RoundTripCase{"Raw", BuildRaw, "TRAWDRIVE"}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

}  // namespace
