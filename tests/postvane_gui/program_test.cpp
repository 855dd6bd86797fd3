// The built postvane in the program folder, started as `recovery` starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPixmap>
#include <QString>

#include <string>

#include "tests/support/testsupport.h"

namespace {

const std::string kProgram = std::string(TEST_APP_DIR) + "/postvane";

TEST(PostvaneProgram, LivesInTheProgramFolder) {
  struct stat st;
  ASSERT_EQ(stat(kProgram.c_str(), &st), 0) << kProgram;
  EXPECT_TRUE(S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR));
}

// The client chooser's pictures lie in the program folder's "res" folder.
TEST(PostvaneProgram, ShipsTheChoosersPictures) {
  for (const char* name : {"image1.bmp", "image2.bmp"}) {
    SCOPED_TRACE(name);
    const QPixmap picture(QString::fromStdString(std::string(TEST_APP_DIR) + "/res/" + name));
    EXPECT_FALSE(picture.isNull());
    EXPECT_GT(picture.width(), 16);
  }
}

TEST(PostvaneProgram, FileOfAnotherKindEndsItAtOnce) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("notes.txt"), "x");
  EXPECT_EQ(testsupport::Run({"timeout", "20", kProgram, "-lang", "en", "-mailbox", dir.File("notes.txt")}), 0);
}

}  // namespace
