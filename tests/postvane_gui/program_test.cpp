// The built postvane in the program folder, started as `recovery` starts it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QPixmap>
#include <QString>

#include <string>

#include "postvane/commandline.h"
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

// A file of another kind is refused with its reason, in a message box that
// the program waits on (ended here by timeout) and on the error output.
TEST(PostvaneProgram, FileOfAnotherKindIsRefusedWithItsReason) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("notes.txt"), "x");
  std::string out;
  testsupport::Run({"sh", "-c", "timeout 3 \"$0\" -lang en -mailbox \"$1\" 2>&1", kProgram, dir.File("notes.txt")},
                   &out);
  EXPECT_NE(out.find(CannotOpenText(dir.File("notes.txt"))), std::string::npos) << out;
}

}  // namespace
