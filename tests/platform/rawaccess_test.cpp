#include "platform/rawaccess.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fcntl.h>

#include "tests/support/testsupport.h"

namespace {

// The test as an unprivileged user (nobody), run in a child process.
bool AsNobody(const std::string& devRoot) {
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(HasRawDiskAccess(devRoot) ? 1 : 0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop privileges";
  return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

class RawAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "making device nodes needs root";
    chmod(dir.Path().c_str(), 0755);  // so nobody may look inside
  }
  // A block node for loop device 0 (whether or not it exists: the
  // permission check comes first).
  bool MakeDisk(const std::string& name, mode_t mode) {
    std::string path = dir.File(name);
    if (mknod(path.c_str(), S_IFBLK | mode, makedev(7, 0)) != 0) return false;
    chmod(path.c_str(), mode);
    return true;
  }
  testsupport::TempDir dir;
};

TEST_F(RawAccessTest, RootAlwaysHasAccess) { EXPECT_TRUE(HasRawDiskAccessAs(0, dir.File("missing"))); }

TEST_F(RawAccessTest, UserNeedsEveryWholeDisk) {
  EXPECT_FALSE(AsNobody(dir.Path()));  // no disks at all
  if (!MakeDisk("sda", 0644)) GTEST_SKIP() << "mknod refused";
  int fd = open(dir.File("sda").c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0 && (errno == EACCES || errno == EPERM)) GTEST_SKIP() << "device nodes are not usable here";
  if (fd >= 0) close(fd);
  EXPECT_TRUE(AsNobody(dir.Path()));
  ASSERT_TRUE(MakeDisk("sda1", 0600));     // a partition: not a whole disk, not tested
  ASSERT_TRUE(MakeDisk("sr0", 0600));      // an optical drive: not tested
  ASSERT_TRUE(MakeDisk("nvme0n1p1", 0600));
  testsupport::WriteFileText(dir.File("sdb"), "a regular file, not a device");
  EXPECT_TRUE(AsNobody(dir.Path()));
  ASSERT_TRUE(MakeDisk("nvme0n1", 0600));  // a whole disk this user may not read
  EXPECT_FALSE(AsNobody(dir.Path()));
}

}  // namespace
