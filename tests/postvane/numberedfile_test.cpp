// Numbered file names: the first free number, never an existing file.
#include "postvane/numberedfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/testsupport.h"

namespace {

// Runs CreateNumberedFile on real temporary folders and compares the returned path with the
// expected one. The call also creates the file, so calls in one folder build on each other: with
// 001 and 002 taken, the .rtf calls give 003 and then 004, while .html starts at 001.
TEST(NumberedFile, TakesTheFirstFreeNumber) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("Email001.rtf"), "one");
  testsupport::WriteFileText(dir.File("Email002.rtf"), "two");
  EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".rtf"), dir.File("Email003.rtf"));
  EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".html"), dir.File("Email001.html"));
  EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".rtf"), dir.File("Email004.rtf"));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("Email001.rtf")).size(), 3u);
  EXPECT_EQ(std::filesystem::file_size(dir.File("Email003.rtf")), 0u);
}

TEST(NumberedFile, ALinkCountsAsTakenAndIsNotFollowed) {
  testsupport::TempDir dir;
  // The link dangles: a check that followed it would find nothing and take 001 as free.
  std::filesystem::create_symlink(dir.File("target"), dir.File("Email001.rtf"));
  EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".rtf"), dir.File("Email002.rtf"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("target")));
}

TEST(NumberedFile, PastNineHundredNinetyNine) {
  testsupport::TempDir dir;
  for (int n = 1; n <= 999; ++n) {
    char name[32];
    // The width of three is a minimum, so 1000 simply grows to four digits.
    std::snprintf(name, sizeof name, "Email%03d.rtf", n);
    testsupport::WriteFileText(dir.File(name), "");
  }
  EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".rtf"), dir.File("Email1000.rtf"));
}

TEST(NumberedFile, FolderThatCannotTakeFiles) {
  testsupport::TempDir dir;
  EXPECT_EQ(CreateNumberedFile(dir.File("missing"), "Email", ".rtf"), std::nullopt);
  // Root may write regardless of the mode bits, so the check would fail there.
  if (geteuid() != 0) {
    chmod(dir.Path().c_str(), 0500);
    EXPECT_EQ(CreateNumberedFile(dir.Path(), "Email", ".rtf"), std::nullopt);
    chmod(dir.Path().c_str(), 0700);
  }
}

}  // namespace
