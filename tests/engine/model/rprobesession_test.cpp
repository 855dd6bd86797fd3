// rprobe session save and load on a FAT image made by mkfs.fat and mtools:
// the loaded tree lists as rprobe list lists the image, and a session whose
// image is gone still lists its stored tree and says why nothing is read.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include <filesystem>

#include "tests/engine/fat/fatfixture.h"
#include "tests/engine/ntfs/ntfsfixture.h"
#include "tests/support/testsupport.h"

namespace {

const std::string kProbe = testsupport::RprobeTool();

// The standard output of rprobe with args; the exit status in *status.
std::string Probe(const std::vector<std::string>& args, int* status, const std::string& errFile = "/dev/null") {
  std::string command = kProbe;
  for (const std::string& a : args) command += " '" + a + "'";
  command += " 2>" + errFile;
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

class RprobeSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fattest::HaveFatTools()) GTEST_SKIP() << "needs mkfs.fat and mtools";
    image = dir.File("vol.img");
    ASSERT_TRUE(fattest::MakeFat(image, 2048, {}));
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/a", "::/a/b", "::/empty"}), 0);
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/a/b/one.txt", 1500, 3));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/two.txt", 10, 4));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/del.txt", 10, 5));
    ASSERT_EQ(fattest::Mtools("mdel", image, {"::/del.txt"}), 0);
  }
  testsupport::TempDir dir;
  std::string image;
};

TEST_F(RprobeSessionTest, LoadListsTheTreeAsListDoes) {
  int status = -1;
  const std::string listed = Probe({"list", image, "--deleted"}, &status);
  ASSERT_EQ(status, 0);
  const std::string session = dir.File("s.zqp");
  Probe({"session", "save", image, session, "--deleted"}, &status);
  ASSERT_EQ(status, 0);
  const std::string loaded = Probe({"session", "load", session}, &status);
  EXPECT_EQ(status, 0);
  const size_t firstLine = loaded.find('\n');
  ASSERT_NE(firstLine, std::string::npos);
  EXPECT_EQ(loaded.substr(0, loaded.find('\t', 6)), "drive\t0");
  EXPECT_NE(loaded.find("\tTFATDRIVE\t0x10\n"), std::string::npos);
  EXPECT_EQ(loaded.substr(firstLine + 1), listed);
  EXPECT_NE(listed.find("\t1\t0\t"), std::string::npos) << "the deleted file is listed";
}

TEST_F(RprobeSessionTest, ASessionWhoseImageIsGoneKeepsItsTreeAndSaysSo) {
  int status = -1;
  const std::string session = dir.File("s.zqp");
  Probe({"session", "save", image, session}, &status);
  ASSERT_EQ(status, 0);
  const std::string listed = Probe({"list", image}, &status);
  ASSERT_EQ(std::remove(image.c_str()), 0);
  const std::string errors = dir.File("err.txt");
  const std::string loaded = Probe({"session", "load", session}, &status, errors);
  EXPECT_EQ(status, 0);
  // From the session, not mounted, its image not opened.
  EXPECT_NE(loaded.find("\t0x70\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.substr(loaded.find('\n') + 1), listed);
  const std::vector<uint8_t> err = testsupport::ReadFileBytes(errors);
  EXPECT_NE(std::string(err.begin(), err.end()).find("Error opening imagefile " + image), std::string::npos);
}

TEST_F(RprobeSessionTest, ImageNamedRelativeReopensFromAnotherFolder) {
  int status = -1;
  const std::string listed = Probe({"list", image}, &status);
  ASSERT_EQ(status, 0);
  // Saved from the image's folder with the bare file name, loaded from the
  // test's working folder.
  ASSERT_EQ(testsupport::Run({"sh", "-c", "cd \"$1\" && \"$2\" session save vol.img s.zqp", "sh", dir.Path(), kProbe}),
            0);
  const std::string loaded = Probe({"session", "load", dir.File("s.zqp")}, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(loaded.find("\tTFATDRIVE\t0x10\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.substr(loaded.find('\n') + 1), listed);
}

TEST_F(RprobeSessionTest, AFileThatIsNoSessionIsRefused) {
  int status = -1;
  const std::string errors = dir.File("err.txt");
  const std::string out = Probe({"session", "load", image}, &status, errors);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(out.empty());
  const std::vector<uint8_t> err = testsupport::ReadFileBytes(errors);
  EXPECT_NE(std::string(err.begin(), err.end()).find("drive list header of this session file is wrong"),
            std::string::npos);
}

// A session file is a destination like any other: it is never written
// onto the image being recovered or into a mount of it, and nothing is
// created there before the refusal.
TEST_F(RprobeSessionTest, TheImageItselfIsRefused) {
  const std::vector<uint8_t> before = testsupport::ReadFileBytes(image);
  int status = -1;
  const std::string errors = dir.File("err.txt");
  Probe({"session", "save", image, image}, &status, errors);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(testsupport::ReadFileBytes(image), before);
  const std::vector<uint8_t> err = testsupport::ReadFileBytes(errors);
  EXPECT_NE(std::string(err.begin(), err.end()).find("Do NOT save"), std::string::npos);
  size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    entries += entry.path().filename().string().rfind("vol.img.", 0) == 0 ? 1 : 0;
  EXPECT_EQ(entries, 0u) << "no temporary file beside the image";
}

TEST(RprobeSessionDestination, AMountOfTheImageIsRefused) {
  if (!ntfstest::HaveNtfsTools()) GTEST_SKIP() << "mkntfs or ntfs-3g missing";
  testsupport::TempDir dir;
  const std::string image = dir.File("n.img");
  ASSERT_TRUE(ntfstest::MakeNtfs(image, 8));
  ntfstest::NtfsMount mount(image, dir.File("mnt"));
  if (!mount.Mounted()) GTEST_SKIP() << "ntfs-3g mount not usable here";
  ASSERT_EQ(mkdir(mount.File("Temp").c_str(), 0755), 0);
  int status = -1;
  Probe({"session", "save", image, mount.File("Temp/s.zqp")}, &status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(mount.File("Temp"))) << "nothing is created in the mount";
  EXPECT_TRUE(mount.Unmount());
}

}  // namespace
