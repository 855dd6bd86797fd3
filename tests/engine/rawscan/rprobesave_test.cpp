// The rprobe save command over FAT images made by mkfs.fat and mtools: it
// saves the way the program saves, so a link planted in the destination
// leads nothing outside it, the folders on the way to a chosen path are
// made, and a file that cannot be read whole leaves no partial file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/engine/fat/fatfixture.h"
#include "tests/support/testsupport.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

class RprobeSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fattest::HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    image = dir.File("fat.img");
    ASSERT_TRUE(fattest::MakeFat(image, 1024, {"-F", "12"}));
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/SUB"}), 0);
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/SUB/DEEP"}), 0);
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/TOP.TXT", 2000, 1));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/SUB/A.TXT", 3000, 2));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/SUB/DEEP/B.TXT", 5000, 3));
    dest = dir.File("dest");
    ASSERT_EQ(::mkdir(dest.c_str(), 0755), 0);
  }

  // Runs rprobe save image DEST with extra arguments; returns the exit code.
  int Save(const std::vector<std::string>& extra, std::string* out) {
    std::vector<std::string> argv = {testsupport::RprobeTool(), "save", image, dest};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return testsupport::Run(argv, out);
  }

  testsupport::TempDir dir;
  std::string image, dest;
};

TEST_F(RprobeSaveTest, ALinkedSubfolderOfTheDestinationLeadsNothingOutside) {
  const std::string outside = dir.File("outside");
  ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
  ASSERT_EQ(::symlink("../outside", (dest + "/SUB").c_str()), 0);
  std::string out;
  EXPECT_EQ(Save({}, &out), 1) << out;
  EXPECT_NE(out.find("TOP.TXT\tsaved"), std::string::npos) << out;
  EXPECT_NE(out.find("SUB/A.TXT\tfailed"), std::string::npos) << out;
  EXPECT_NE(out.find("SUB/DEEP/B.TXT\tfailed"), std::string::npos) << out;
  EXPECT_EQ(testsupport::ReadFileBytes(dest + "/TOP.TXT"), fattest::Pattern(2000, 1));
  EXPECT_FALSE(Exists(outside + "/A.TXT"));
  EXPECT_FALSE(Exists(outside + "/DEEP"));
}

TEST_F(RprobeSaveTest, APathDeepInTheVolumeIsSavedWithTheFoldersOnTheWay) {
  std::string out;
  EXPECT_EQ(Save({"--path", "SUB/DEEP"}, &out), 0) << out;
  EXPECT_EQ(out, "SUB/DEEP/B.TXT\tsaved\n");
  EXPECT_EQ(testsupport::ReadFileBytes(dest + "/SUB/DEEP/B.TXT"), fattest::Pattern(5000, 3));
  EXPECT_FALSE(Exists(dest + "/TOP.TXT"));
  EXPECT_FALSE(Exists(dest + "/SUB/A.TXT"));
}

// A path the volume does not hold is said, and the command fails; an
// empty folder at the path is found.
TEST_F(RprobeSaveTest, APathThatIsNotOnTheVolumeIsSaidAndFails) {
  ASSERT_EQ(fattest::Mtools("mmd", image, {"::/EMPTY"}), 0);
  for (const char* command : {"save", "list"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> argv = {testsupport::RprobeTool(), command, image};
    if (std::string(command) == "save") argv.push_back(dest);
    for (const char* path : {"NOSUCH", "SUB/NOSUCH", "SUB/A.TXT/X"}) {
      std::vector<std::string> run = {"sh", "-c", "\"$0\" \"$@\" 2>&1"};
      run.insert(run.end(), argv.begin(), argv.end());
      run.push_back("--path");
      run.push_back(path);
      std::string out;
      EXPECT_EQ(testsupport::Run(run, &out), 1) << path;
      EXPECT_NE(out.find(std::string("the path ") + path + " was not found"), std::string::npos) << out;
    }
    argv.push_back("--path");
    argv.push_back("EMPTY");
    std::string out;
    EXPECT_EQ(testsupport::Run(argv, &out), 0) << out;
  }
}

TEST_F(RprobeSaveTest, AFileCutOffByTheImageEndLeavesNoPartialFile) {
  // The file's first clusters lie inside the image, its last ones beyond it.
  ASSERT_TRUE(fattest::PutFile(dir, image, "::/BIG.BIN", 300000, 4));
  ASSERT_EQ(::truncate(image.c_str(), 200000), 0);
  for (const char* errors : {"ignore", "abort"}) {
    SCOPED_TRACE(errors);
    std::string out;
    EXPECT_EQ(Save({"--errors", errors}, &out), 1) << out;
    EXPECT_NE(out.find("BIG.BIN\tfailed"), std::string::npos) << out;
    EXPECT_NE(out.find("SUB/DEEP/B.TXT\tsaved"), std::string::npos) << out;
    EXPECT_FALSE(Exists(dest + "/BIG.BIN"));
    EXPECT_TRUE(Exists(dest + "/TOP.TXT"));
    ASSERT_EQ(::unlink((dest + "/TOP.TXT").c_str()), 0);
    ASSERT_EQ(::unlink((dest + "/SUB/A.TXT").c_str()), 0);
    ASSERT_EQ(::unlink((dest + "/SUB/DEEP/B.TXT").c_str()), 0);
  }
}

// Deleted files lose their first character, so two of them may carry one
// name: the second is saved under a new name, as the program's save does.
TEST_F(RprobeSaveTest, DeletedFilesWhoseNamesClashAreAllSaved) {
  ASSERT_TRUE(fattest::PutFile(dir, image, "::/ALPHA.TXT", 1500, 5));
  ASSERT_TRUE(fattest::PutFile(dir, image, "::/BLPHA.TXT", 2500, 6));
  ASSERT_EQ(fattest::Mtools("mdel", image, {"::/ALPHA.TXT", "::/BLPHA.TXT"}), 0);
  std::string out;
  EXPECT_EQ(Save({"--deleted"}, &out), 0) << out;
  EXPECT_EQ(out, "_LPHA.TXT\tsaved\n_LPHA.TXT\tsaved\n");
  std::string listing;
  testsupport::Run({"sh", "-c", "cd \"$1\" && find . -maxdepth 1 -type f", "sh", dest}, &listing);
  std::vector<std::vector<uint8_t>> saved;
  std::istringstream names(listing);
  for (std::string name; std::getline(names, name);) saved.push_back(testsupport::ReadFileBytes(dest + "/" + name));
  std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a.size() < b.size(); });
  EXPECT_EQ(saved, (std::vector<std::vector<uint8_t>>{fattest::Pattern(1500, 5), fattest::Pattern(2500, 6)}))
      << listing;
}

}  // namespace
