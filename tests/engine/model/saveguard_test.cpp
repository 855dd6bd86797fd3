// The destination guard of saving on fake sysfs and mount tables. The
// temporary folder's file system lies on sda1 and holds the image file; a
// second real file system (tmpfs, proc or sysfs, whichever differs) stands
// for the mounts a row describes: a loop device over the image, its
// partition or a device-mapper device over it, a FUSE mount of the image, a
// device-mapper device or a loop device over the source disk, or tmpfs. A
// disk source refuses its whole disk; an image source refuses only the
// image and its mounts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/model/customdrive.h"
#include "engine/model/saveenvironment.h"
#include "savefixture.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

std::string NumberOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
}

// A folder of a real file system other than the one that holds path's, or
// empty when the system shows none.
std::string OtherFileSystem(const std::string& path) {
  const std::string own = NumberOf(path);
  for (const char* candidate : {"/dev/shm", "/proc", "/sys", "/dev", "/run"})
    if (const std::string number = NumberOf(candidate); !number.empty() && number != own) return candidate;
  return {};
}

// The fake system of one row: sda (two partitions, sda1 holding the
// temporary folder and the image), sdb, and the other file system's number.
struct GuardWorld {
  testsupport::TempDir& dir;
  testsupport::FakeSystemTree& tree;
  std::string image;        // the image file
  std::string otherNumber;  // the number of the other file system
  std::string Sys(const std::string& rest) const { return tree.Roots().sys + "/block/" + rest; }
  void Holds(const std::string& sysfsFolder, const std::string& number) const {
    testsupport::WriteFileText(Sys(sysfsFolder) + "/dev", number + "\n");
  }
  void Slave(const std::string& holder, const std::string& slave) const {
    fs::create_directories(Sys(holder) + "/slaves/" + slave);
  }
  void Mount(const std::string& type, const std::string& source) const {
    std::ofstream(tree.Roots().mountInfo, std::ios::app)
        << "300 1 " << otherNumber << " / /mnt/x rw - " << type << " " << source << " rw\n";
  }
  void LoopOver(const std::string& name, const std::string& file) const {
    testsupport::FakeDiskOptions options;
    options.backingFile = file;
    tree.AddDevice(name, 1 << 20, options);
  }
};

struct GuardCase {
  const char* label;
  const char* source;       // "disk" (physical disk sda) or "image" (an image file on sda1)
  const char* destination;  // "beside" (a folder beside the image), "link" (reached through a link),
                            // "other" (a folder on the other file system), "image" (the image file)
  std::function<void(const GuardWorld&)> arrange;
  bool refused;
  bool allowOption = false;  // the option "Allow saving on drive to be recovered"
};

void PrintTo(const GuardCase& c, std::ostream* os) { *os << c.label; }

class SaveGuard : public ::testing::TestWithParam<GuardCase> {
 protected:
  void SetUp() override {
    tree.AddDevice("sda", 16 << 20);
    tree.AddPartition("sda", 1, 2048, 8192);
    tree.AddPartition("sda", 2, 10240, 8192);
    tree.AddDevice("sdb", 16 << 20);
    ::mkdir(dir.File("out").c_str(), 0755);
    world.Holds("sda/sda1", NumberOf(dir.Path()));
    testsupport::WriteFileText(world.image, std::string(4096, '\0'));
  }
  void TearDown() override {
    PDiskIO = nullptr;
    SetDeviceOptions(nullptr);
  }

  testsupport::TempDir dir;
  testsupport::FakeSystemTree tree{dir.File("root")};
  GuardWorld world{dir, tree, dir.File("disk.img"), ""};
};

TEST_P(SaveGuard, RefusesWhatWouldWriteOntoTheSource) {
  const GuardCase& c = GetParam();
  const std::string other = OtherFileSystem(dir.Path());
  if (std::string(c.destination) == "other" && other.empty()) GTEST_SKIP() << "no second file system to stand in";
  world.otherNumber = NumberOf(other);
  if (c.arrange) c.arrange(world);
  TPDiskIO io(tree.Roots());
  PDiskIO = &io;
  TDeviceOptionValues options;
  options.allowSavingOnSameDevice = c.allowOption;
  SetDeviceOptions(&options);

  testsupport::FakeDrive drive;
  std::unique_ptr<TDevice> device;
  if (std::string(c.source) == "disk") {
    auto local = std::make_unique<TLocalDevice>();
    local->Kind = ldPhysicalDisk;
    local->DriveNumber = 128;  // the first whole disk: sda
    device = std::move(local);
  } else {
    auto image = std::make_unique<TImageFileDevice>();
    image->ImagePath = world.image;
    image->Roots = tree.Roots();
    device = std::move(image);
  }
  drive.Device = device.get();

  std::string destination = dir.File("out");
  const std::string kind = c.destination;
  if (kind == "link") {
    ASSERT_EQ(::symlink("/", dir.File("link").c_str()), 0);
    destination = dir.File("link") + dir.File("out");
  } else if (kind == "other") {
    destination = other + "/no-such-folder/out";  // only looked at, never written
  } else if (kind == "image") {
    destination = world.image;
  }
  EXPECT_EQ(DriveOnDiskOf(drive, destination), c.refused);
}

const GuardCase kGuardCases[] = {
    // An image file: the rest of its disk takes saves; the image and every
    // mount of it do not.
    {"ImageFolderBesideIt", "image", "beside", nullptr, false},
    {"ImageFolderBesideItThroughALink", "image", "link", nullptr, false},
    {"ImageFileItself", "image", "image", nullptr, true},
    {"ImageLoopMount", "image", "other",
     [](const GuardWorld& w) {
       w.LoopOver("loop0", w.image);
       w.Holds("loop0", w.otherNumber);
     },
     true},
    {"ImageLoopMountWithTheOption", "image", "other",
     [](const GuardWorld& w) {
       w.LoopOver("loop0", w.image);
       w.Holds("loop0", w.otherNumber);
     },
     false, true},
    {"ImagePartitionOfItsLoopDevice", "image", "other",
     [](const GuardWorld& w) {
       w.LoopOver("loop0", w.image);
       w.tree.AddPartition("loop0", 1, 2048, 1024);
       w.Holds("loop0/loop0p1", w.otherNumber);
     },
     true},
    {"ImageDeviceMapperOverItsLoopDevice", "image", "other",
     [](const GuardWorld& w) {
       w.LoopOver("loop0", w.image);
       w.tree.AddDevice("dm-0", 1 << 20);
       w.Slave("dm-0", "loop0");
       w.Holds("dm-0", w.otherNumber);
     },
     true},
    {"ImageFuseMount", "image", "other", [](const GuardWorld& w) { w.Mount("fuseblk", w.image); }, true},
    {"ImageFuseMountOfItsLoopDevice", "image", "other",
     [](const GuardWorld& w) {
       w.LoopOver("loop0", w.image);
       w.Mount("fuseblk", "/dev/loop0");
     },
     true},
    {"ImageLoopMountOfAnotherImage", "image", "other",
     [](const GuardWorld& w) {
       testsupport::WriteFileText(w.dir.File("another.img"), "x");
       w.LoopOver("loop0", w.dir.File("another.img"));
       w.Holds("loop0", w.otherNumber);
     },
     false},
    {"ImageTmpfs", "image", "other", [](const GuardWorld& w) { w.Mount("tmpfs", "tmpfs"); }, false},
    // A disk: everything on it, and on what lies over it, is refused.
    {"DiskFolderOnIt", "disk", "beside", nullptr, true},
    {"DiskFolderOnItThroughALink", "disk", "link", nullptr, true},
    {"DiskBindMountDecidedByDeviceNumber", "disk", "beside",
     [](const GuardWorld& w) {
       std::ofstream(w.tree.Roots().mountInfo, std::ios::app)
           << "300 1 " << NumberOf(w.dir.Path()) << " /data " << w.dir.File("out") << " rw - ext4 /dev/sdb rw\n";
     },
     true},
    {"DiskDeviceMapperOverIt", "disk", "other",
     [](const GuardWorld& w) {
       w.tree.AddDevice("dm-0", 1 << 20);
       w.Slave("dm-0", "sda2");
       w.Holds("dm-0", w.otherNumber);
     },
     true},
    {"DiskLoopDeviceOverAFileOnIt", "disk", "other",
     [](const GuardWorld& w) {
       testsupport::WriteFileText(w.dir.File("other.img"), "x");
       w.LoopOver("loop1", w.dir.File("other.img"));
       w.Holds("loop1", w.otherNumber);
     },
     true},
    {"DiskFolderOnItWithTheOption", "disk", "beside", nullptr, false, true},
    {"DiskOtherDisk", "disk", "beside",
     [](const GuardWorld& w) {
       w.Holds("sda/sda1", "250:999");
       w.Holds("sdb", NumberOf(w.dir.Path()));
     },
     false},
    {"DiskTmpfs", "disk", "other", [](const GuardWorld& w) { w.Mount("tmpfs", "tmpfs"); }, false},
};

INSTANTIATE_TEST_SUITE_P(Saving, SaveGuard, ::testing::ValuesIn(kGuardCases),
                         [](const auto& info) { return std::string(info.param.label); });

// The refusal of the destination choice says why and which option lifts it.
class SaveGuardMessage : public savetest::SaveTest {};

TEST_F(SaveGuardMessage, TheNoticeNamesTheImagesMount) {
  const std::string other = OtherFileSystem(dir.Path());
  if (other.empty()) GTEST_SKIP() << "no second file system to stand in";
  testsupport::FakeSystemTree tree{dir.File("root")};
  TImageFileDevice image;
  image.ImagePath = dir.File("disk.img");
  testsupport::WriteFileText(image.ImagePath, "x");
  image.Roots = tree.Roots();
  std::ofstream(tree.Roots().mountInfo, std::ios::app)
      << "300 1 " << NumberOf(other) << " / /mnt/x rw - fuseblk " << image.ImagePath << " rw\n";
  drive->Device = &image;
  SaveEnvironment().OnSourceDisk = [](const TCustomDrive& d, const std::string& folder) {
    return DriveOnDiskOf(d, folder);
  };
  testsupport::FakeFile* file = AddFile(u"a.txt", "abc");
  prompts.AnswerDestination(other + "/a.txt");
  prompts.AnswerMessageBox(mrOk);
  prompts.AnswerDestination(Out() + "a.txt");  // beside the image: accepted
  EXPECT_TRUE(drive->SelectSaveDirectory(file, 3));
  drive->Device = nullptr;
  ASSERT_EQ(prompts.asked().size(), 3u);
  EXPECT_EQ(prompts.asked()[1].text,
            u"NOTICE: Do NOT save to a drive you wish to recover data from!\r\n\r\n"
            u"The folder lies in a mount of the image file that is being recovered, so saving there would change "
            u"the image. The option \"Allow saving on drive to be recovered\" lifts this refusal.");
}

}  // namespace
