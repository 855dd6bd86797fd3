// rprobe save and rprobe scan --save keep the program's destination guard:
// a folder beside the image takes the save, while the image's own mount
// (ntfs-3g, whose mount table source is the image file) is refused with the
// reason and receives nothing, not even the folder scan --save would make.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

// Unmounts the folder on destruction when it was mounted.
class MountedFolder {
 public:
  explicit MountedFolder(std::string point) : point_(std::move(point)) {}
  ~MountedFolder() {
    if (mounted_) testsupport::RunQuiet({"umount", point_});
  }
  bool Mount(const std::vector<std::string>& argv) { return mounted_ = testsupport::RunQuiet(argv) == 0; }

 private:
  std::string point_;
  bool mounted_ = false;
};

size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  std::error_code ec;
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec))
    ++n;
  return n;
}

struct GuardCase {
  const char* name;
  bool ownMount;  // the destination is the image's own ntfs-3g mount
  bool scan;      // rprobe scan --save into a new folder of the destination
};

class RprobeSaveGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RprobeSaveGuard, RefusesOnlyTheImagesOwnMount) {
  if (!testsupport::HaveProgram("mkntfs") || !testsupport::HaveProgram("ntfs-3g")) GTEST_SKIP() << "ntfs-3g missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("ntfs.img");
  testsupport::WriteFileText(image, "");
  ASSERT_EQ(::truncate(image.c_str(), 8 << 20), 0);
  ASSERT_EQ(testsupport::RunQuiet({"mkntfs", "-F", "-Q", "-q", image}), 0);
  std::string dest = dir.File("out");
  ASSERT_EQ(::mkdir(dest.c_str(), 0755), 0);
  const std::string point = dir.File("mnt");
  ASSERT_EQ(::mkdir(point.c_str(), 0755), 0);
  MountedFolder mount(point);
  if (GetParam().ownMount) {
    if (::geteuid() != 0 || !mount.Mount({"ntfs-3g", image, point})) GTEST_SKIP() << "cannot mount through FUSE here";
    dest = point;
  }
  const size_t before = EntriesIn(dest);
  std::string out;
  const int rc =
      GetParam().scan
          ? testsupport::Run({"sh", "-c", "\"$0\" scan \"$1\" --save \"$2\" 2>&1", testsupport::RprobeTool(), image,
                              dest + "/found"},
                             &out)
          : testsupport::Run({"sh", "-c", "\"$0\" save \"$1\" \"$2\" --all 2>&1", testsupport::RprobeTool(), image,
                              dest},
                             &out);
  if (GetParam().ownMount) {
    EXPECT_EQ(rc, 1) << out;
    EXPECT_NE(out.find("NOTICE: Do NOT save to a drive you wish to recover data from!"), std::string::npos) << out;
    EXPECT_NE(out.find("lies in a mount of the image file"), std::string::npos) << out;
    EXPECT_EQ(EntriesIn(dest), before);
  } else {
    EXPECT_EQ(out.find("NOTICE"), std::string::npos) << out;
    EXPECT_EQ(rc, 0) << out;
  }
}

INSTANTIATE_TEST_SUITE_P(Destinations, RprobeSaveGuard,
                         ::testing::Values(GuardCase{"FolderBesideTheImage", false, false},
                                           GuardCase{"TheImagesOwnMount", true, false},
                                           GuardCase{"ScanFolderBesideTheImage", false, true},
                                           GuardCase{"ScanIntoTheImagesOwnMount", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
