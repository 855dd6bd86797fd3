// The splash window: its size from the picture, the bar's colour from the
// branding and the geometry of the bar as it is stepped.
#include "ui/splashdialog.h"

#include <QImage>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fakebranding.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeBranding;
using testsupport::LogCapture;
using testsupport::TempDir;

// A program folder with a 200 x 100 dark grey splash picture.
class SplashTest : public ::testing::Test {
 protected:
  // The colour is written with red in the lowest byte, so 0x0000FF is pure red and not blue.
  SplashTest() : branding("[main]\nsplashProgressBarColor=0x0000FF\n") {
    // The folder and picture must be in place before a test constructs its dialog, which has the
    // picture size as soon as it is built.
    std::filesystem::create_directories(dir.File("resources"));
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(QColor(40, 40, 40));
    EXPECT_TRUE(picture.save(QString::fromStdString(dir.File("resources/splash.bmp")), "BMP"));
  }

  // The dialog is given the folder with its trailing slash.
  std::string Folder() const { return dir.Path() + "/"; }

  TempDir dir;
  FakeBranding branding;
};

TEST_F(SplashTest, TakesThePictureSizeAndTheBrandingColour) {
  TSplashDialog splash(nullptr, &branding, Folder());
  EXPECT_EQ(splash.size(), QSize(200, 100));
  EXPECT_FALSE(splash.Picture().isNull());
  EXPECT_EQ(splash.BarColor(), QColor(255, 0, 0));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(SplashTest, BarGrowsFromTheLeftAndStopsBeforeTheRightEdge) {
  TSplashDialog splash(nullptr, &branding, Folder());
  splash.SetMaximum(4);
  EXPECT_TRUE(splash.BarRect().isEmpty());
  // One past the last filled column: round(196 * counter / 4) - 1.
  const int rights[] = {48, 97, 146, 195, 198};
  // The fifth step goes past the maximum of 4 and gives 198, two pixels short of the right edge of
  // the 200 wide picture. QRect counts its corner points as inside, hence right - 1.
  for (int right : rights) {
    splash.StepProgress();
    EXPECT_EQ(splash.BarRect(), QRect(QPoint(2, 95), QPoint(right - 1, 97))) << "step " << splash.Counter();
  }
}

TEST_F(SplashTest, AMaximumOfZeroOrLessFillsTheBarAtTheFirstStep) {
  for (int maximum : {0, -1}) {
    TSplashDialog splash(nullptr, &branding, Folder());
    splash.SetMaximum(maximum);
    EXPECT_TRUE(splash.BarRect().isEmpty());
    splash.StepProgress();
    // Columns 2 to 197 are filled, the same full bar that a step past the maximum gives.
    EXPECT_EQ(splash.BarRect(), QRect(2, 95, 196, 3)) << maximum;
  }
}

TEST_F(SplashTest, PaintsTheBarOverThePicture) {
  TSplashDialog splash(nullptr, &branding, Folder());
  splash.SetMaximum(2);
  splash.StepProgress();
  const QImage shot = splash.grab().toImage();
  // One step of two gives round(196 * 1 / 2) - 1 = 97, so columns 2 to 96 of rows 95 to 97 are
  // filled. Column 10 lies inside the bar, row 93 lies above it and column 150 is not reached yet.
  EXPECT_EQ(shot.pixelColor(10, 96), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(10, 93), QColor(40, 40, 40));
  EXPECT_EQ(shot.pixelColor(150, 96), QColor(40, 40, 40));
}

TEST_F(SplashTest, AMissingPictureIsLoggedAndTheWindowStillShows) {
  LogCapture log;
  TempDir empty;
  TSplashDialog splash(nullptr, &branding, empty.Path() + "/");
  EXPECT_TRUE(splash.Picture().isNull());
  // Without a picture the window falls back to a fixed size.
  EXPECT_EQ(splash.size(), QSize(400, 240));
  EXPECT_EQ(log.Count("splash.bmp"), 1);
  // Stepping and painting must also work when there is no picture to draw.
  splash.SetMaximum(1);
  splash.StepProgress();
  EXPECT_FALSE(splash.grab().isNull());
}

}  // namespace
