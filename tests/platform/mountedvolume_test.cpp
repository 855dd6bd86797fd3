// Files of a mounted volume reached from its mount point: what is opened for
// writing, what is refused, and the mode of a read-only file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/mountedvolume.h"
#include "tests/support/testsupport.h"

namespace {

// Each test gets a fresh folder "vol" that stands in for a mount point, with one file of five
// bytes in "sub". The size matters, because opening compares it with the size the caller expects.
class MountedVolumeTest : public ::testing::Test {
 protected:
  MountedVolumeTest() {
    ::mkdir(dir.File("vol").c_str(), 0755);
    ::mkdir(dir.File("vol/sub").c_str(), 0755);
    testsupport::WriteFileText(dir.File("vol/sub/a.txt"), "12345");
    // A constructor cannot use the ASSERT macros, as they return from the function, so a failure
    // here is only recorded.
    EXPECT_EQ(volume.Open(dir.File("vol")), 0);
  }
  VolumeOpenResult OpenForWriting(const std::vector<std::string>& path, int64_t size, int& error) {
    // With -1 as third argument a file of the right size opens; the refusal test passes 1 for the
    // same file and gets NotListedFile.
    return volume.OpenFileForWriting(path, size, -1, file, error);
  }
  // Members are destroyed in reverse order, so the file and the volume go before the folder they
  // refer to.
  testsupport::TempDir dir;
  MountedVolume volume;
  VolumeFile file;
};

TEST_F(MountedVolumeTest, ReadOnlyFileIsOpenedAndItsModeCanBePutBack) {
  ASSERT_EQ(::chmod(dir.File("vol/sub/a.txt").c_str(), 0444), 0);
  int error = 0;
  ASSERT_EQ(OpenForWriting({"sub", "a.txt"}, 5, error), VolumeOpenResult::Opened) << error;
  EXPECT_EQ(::pwrite(file.fd(), "xx", 2, 0), 2);
  struct stat st;
  ASSERT_EQ(::stat(dir.File("vol/sub/a.txt").c_str(), &st), 0);
  // Opening added the owner's write bit, turning 0444 into 0644, and it stays until RestoreMode is
  // called.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(file.RestoreMode(), 0);
  ASSERT_EQ(::stat(dir.File("vol/sub/a.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0444u);
  EXPECT_EQ(MountedVolume::RemoveFile(file), 0);
  EXPECT_EQ(::access(dir.File("vol/sub/a.txt").c_str(), F_OK), -1);
}

TEST_F(MountedVolumeTest, RefusesWhatIsNotTheListedRegularFile) {
  // A pipe has a size of 0 like the one asked for, so only its type can give it away.
  ASSERT_EQ(::mkfifo(dir.File("vol/pipe").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("sub", dir.File("vol/link").c_str()), 0);
  ASSERT_EQ(::symlink("sub/a.txt", dir.File("vol/filelink").c_str()), 0);
  int error = 0;
  EXPECT_EQ(OpenForWriting({"pipe"}, 0, error), VolumeOpenResult::NotListedFile);
  EXPECT_EQ(OpenForWriting({"filelink"}, 5, error), VolumeOpenResult::AccessError);
  // ELOOP is the error for a link as the last component, even though it leads to a file of the
  // right size.
  EXPECT_EQ(error, ELOOP);
  EXPECT_EQ(OpenForWriting({"sub"}, 0, error), VolumeOpenResult::NotListedFile);
  // The file holds five bytes, so an expected size of 4 marks it as a different file.
  EXPECT_EQ(OpenForWriting({"sub", "a.txt"}, 4, error), VolumeOpenResult::NotListedFile);
  // A link on the way is no folder to the lookup.
  EXPECT_EQ(OpenForWriting({"link", "a.txt"}, 5, error), VolumeOpenResult::AccessError);
  EXPECT_EQ(error, ENOTDIR);
  // The path leads back to the very same file, yet ".." is refused as a component before it can
  // leave the volume.
  EXPECT_EQ(OpenForWriting({"..", "vol", "sub", "a.txt"}, 5, error), VolumeOpenResult::AccessError);
  EXPECT_EQ(error, EINVAL);
  EXPECT_EQ(volume.OpenFileForWriting({"sub", "a.txt"}, 5, 1, file, error), VolumeOpenResult::NotListedFile);
  EXPECT_EQ(volume.CheckFolder({"link"}), ENOTDIR);
  EXPECT_EQ(volume.RemoveFolder({"link"}), ENOTDIR);
  EXPECT_EQ(volume.RemoveFolder({"sub"}), ENOTEMPTY);
}

TEST(PlainName, OnlySingleComponents) {
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/"}) EXPECT_FALSE(IsPlainName(bad)) << bad;
  // The length is given because a plain literal would end at the zero byte and arrive as the valid
  // name "a".
  EXPECT_FALSE(IsPlainName(std::string("a\0b", 3)));
  for (const char* good : {"a", "...", ".hidden", "name with blanks"}) EXPECT_TRUE(IsPlainName(good)) << good;
}

}  // namespace
