// Saved folders take the modified time their records hold, on a FAT volume
// made by mtools and on an ISO image made by genisoimage: a folder's time is
// set after everything in it is written, since each file created in it
// changes it again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <string>

#include "core/textconv.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/savedfile.h"
#include "savefixture.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/support/scopedenv.h"
#include "tests/support/treewalk.h"

namespace {

// 2000-01-02 03:04:04 UTC: an even second, which FAT records exactly.
constexpr std::time_t kFolderTime = 946782244;

class SavedFolderTimesTest : public savetest::SaveTest {
 protected:
  SavedFolderTimesTest() : utc_("TZ", "UTC") {
    ::tzset();
    SaveOptions.RecoverOriginalTimeStamps = true;
    StartSave(false);
  }

  static std::time_t ModifiedTime(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
  }
  // The first folder below top whose name is name, without regard to case.
  static TCustomDirectory* FolderNamed(TCustomDirectory* top, const std::string& name) {
    TCustomDirectory* found = nullptr;
    testsupport::WalkTree(top, [&](TCustomItem* item, const std::string&) {
      std::string own = Utf16ToUtf8(item->GetName());
      for (char& c : own) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (!found && item->AsDirectory() && own == name) found = item->AsDirectory();
    });
    return found;
  }

 private:
  // Declared first, so the time zone is read again once TZ is restored.
  struct TzReset {
    ~TzReset() { ::tzset(); }
  } tzReset_;
  testsupport::ScopedEnv utc_;
};

TEST_F(SavedFolderTimesTest, FatFoldersKeepTheTimeMtoolsGaveThem) {
  if (!fattest::HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
  const std::string image = dir.File("fat.img");
  ASSERT_TRUE(fattest::MakeFat(image, 1440, {"-F", "12"}));
  {
    testsupport::ScopedEnv epoch("SOURCE_DATE_EPOCH", std::to_string(kFolderTime + 1));
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/OLD"}), 0);
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/OLD/INNER"}), 0);
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/OLD/A.TXT", 3000, 1));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/OLD/INNER/B.TXT", 5000, 2));
  }
  fattest::MountedImage m = fattest::MountImage(image);
  ASSERT_TRUE(m.mounted);
  TCustomDirectory* old = FolderNamed(m.drive->RootDir.get(), "OLD");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(m.drive->SaveDirectory(old, Out()), 1);
  ASSERT_EQ(fattest::Pattern(5000, 2), testsupport::ReadFileBytes(Out() + "OLD/INNER/B.TXT"));
  EXPECT_EQ(ModifiedTime(Out() + "OLD/INNER"), kFolderTime);
  EXPECT_EQ(ModifiedTime(Out() + "OLD"), kFolderTime);
  // Without the option the folders keep the time of the save.
  SaveOptions.RecoverOriginalTimeStamps = false;
  ASSERT_EQ(::mkdir(dir.File("plain").c_str(), 0755), 0);
  EXPECT_EQ(m.drive->SaveDirectory(old, dir.File("plain/")), 1);
  EXPECT_GT(ModifiedTime(dir.File("plain/OLD")), kFolderTime + 86400);
}

TEST_F(SavedFolderTimesTest, DiscFoldersKeepTheTimeOfTheirRecords) {
  if (!testsupport::HaveProgram("genisoimage")) GTEST_SKIP() << "genisoimage is not installed";
  const std::string src = dir.File("src");
  std::filesystem::create_directories(src + "/olddir/inner");
  testsupport::WriteFileText(src + "/olddir/a.txt", "alpha");
  testsupport::WriteFileText(src + "/olddir/inner/b.txt", "beta");
  const struct timespec times[2] = {{kFolderTime, 0}, {kFolderTime, 0}};
  for (const char* folder : {"/olddir/inner", "/olddir"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (src + folder).c_str(), times, 0), 0);
  const std::string image = dir.File("disc.iso");
  std::string out;
  ASSERT_EQ(testsupport::Run({"genisoimage", "-quiet", "-J", "-R", "-o", image, src}, &out), 0) << out;
  TImageFileDevice device;
  ASSERT_TRUE(device.OpenImageFile(image));
  TCDFSDrive drive;
  drive.Device = &device;
  ASSERT_TRUE(drive.MountDrive(true, true));
  drive.BuildTrackFolders();
  TCustomDirectory* old = FolderNamed(drive.RootDir.get(), "OLDDIR");
  ASSERT_NE(old, nullptr);
  TCustomDirectory* inner = FolderNamed(old, "INNER");
  ASSERT_NE(inner, nullptr);
  const std::string saved = Out() + SavedFileName(old->GetName());
  const std::string savedInner = saved + "/" + SavedFileName(inner->GetName());
  EXPECT_EQ(drive.SaveDirectory(old, Out()), 1);
  ASSERT_EQ(std::distance(std::filesystem::directory_iterator(savedInner), std::filesystem::directory_iterator()), 1);
  EXPECT_EQ(ModifiedTime(savedInner), kFolderTime);
  EXPECT_EQ(ModifiedTime(saved), kFolderTime);
}

}  // namespace
