/*
 * Checks the way of a branding picture from a BMP file to a widget. TQtBitmapReader turns the file
 * into a bitmap, and TQtControl wraps a widget and hands it the bitmap in the form that widget
 * takes: a label shows it, a button uses it as its icon, an image list appends it. The last test
 * goes through TOEMIni instead, which reaches its reader by the global OEMBitmapReader, so that
 * pointer has to be set before pictures are assigned.
 */
#include "ui/oempictures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolButton>
#include <QWidget>

#include "tests/support/testsupport.h"
#include "core/oemini.h"
#include "ui/imagelist.h"

namespace {

// A 4x2 picture: magenta on the left half, dark blue on the right.
QImage TwoColourImage() {
  // RGB32 carries no transparency, so a transparent pixel found later can only come from the
  // magenta being masked out.
  QImage image(4, 2, QImage::Format_RGB32);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image.setPixelColor(x, y, x < 2 ? QColor(255, 0, 255) : QColor(0, 0, 128));
  return image;
}

class OemPicturesTest : public ::testing::Test {
 protected:
  std::string SaveBmp(const std::string& name) {
    std::string path = dir.File(name);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(TwoColourImage().save(QString::fromStdString(path), "BMP"));
    return path;
  }
  testsupport::TempDir dir;
  TQtBitmapReader reader;
};

TEST_F(OemPicturesTest, ReadsBmpFile) {
  auto bitmap = reader.ReadBitmap(SaveBmp("a.bmp"));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(bitmap->Width(), 4);
  EXPECT_EQ(bitmap->Height(), 2);
}

TEST_F(OemPicturesTest, MissingFileGivesNothing) {
  EXPECT_EQ(reader.ReadBitmap(dir.File("none.bmp")), nullptr);
}

TEST_F(OemPicturesTest, BrokenFileRaises) {
  std::string path = dir.File("broken.bmp");
  // The text starts with BM, the mark of a BMP file, but no valid header follows. Unlike a missing
  // file, which gives null, this must throw.
  testsupport::WriteFileText(path, "BM this is not a picture");
  EXPECT_THROW(reader.ReadBitmap(path), std::exception);
}

TEST_F(OemPicturesTest, LabelTakesPictureAtItsSize) {
  QLabel label;
  label.resize(100, 100);
  TQtControl control(&label);
  EXPECT_TRUE(control.TakesPicture());
  control.SetPicture(TQtBitmap(TwoColourImage()));
  EXPECT_EQ(label.size(), QSize(4, 2));
  EXPECT_FALSE(label.pixmap().isNull());
}

TEST_F(OemPicturesTest, ButtonGlyphHasMagentaTransparent) {
  QToolButton button;
  TQtControl control(&button);
  control.SetPicture(TQtBitmap(TwoColourImage()));
  EXPECT_EQ(button.iconSize(), QSize(4, 2));
  // Converted to ARGB32 so that alpha can be read: pixel (0, 0) lies in the magenta half, (3, 1)
  // in the blue one.
  QImage shown = button.icon().pixmap(QSize(4, 2)).toImage().convertToFormat(QImage::Format_ARGB32);
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(3, 1)), 255);
}

TEST_F(OemPicturesTest, ImageListAppendsInOrder) {
  TImageList list;
  TQtControl control(&list);
  control.SetPicture(TQtBitmap(TwoColourImage()));
  // A second size shows that the list keeps each picture as it is. The pixels are left unset, as
  // only the size is checked.
  control.SetPicture(TQtBitmap(QImage(8, 8, QImage::Format_RGB32)));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Pixmap(0).size(), QSize(4, 2));
  EXPECT_EQ(list.Pixmap(1).size(), QSize(8, 8));
  QImage first = list.Pixmap(0).toImage().convertToFormat(QImage::Format_ARGB32);
  // Columns 1 and 2 lie on either side of the colour border.
  EXPECT_EQ(qAlpha(first.pixel(1, 0)), 0);
  EXPECT_EQ(qAlpha(first.pixel(2, 0)), 255);
}

TEST_F(OemPicturesTest, OtherClassesTakeNoPicture) {
  QWidget widget;
  TQtControl control(&widget);
  EXPECT_FALSE(control.TakesPicture());
  EXPECT_EQ(control.ClassName(), "QWidget");
  EXPECT_THROW(control.SetPicture(TQtBitmap(TwoColourImage())), std::exception);
}

TEST_F(OemPicturesTest, GeneratedBrandingPicturesLoad) {
  for (const char* name : {"logosmall.bmp", "buttonopendrive.bmp", "smfolder.bmp", "drvfixed.bmp", "splash.bmp"}) {
    auto bitmap = reader.ReadBitmap(std::string(TEST_APP_DIR) + "/resources/" + name);
    ASSERT_NE(bitmap, nullptr) << name;
    EXPECT_GT(bitmap->Width(), 0) << name;
  }
}

}  // namespace

namespace {

// The settings object with the Qt reader, over the program folder's
// generated pictures.
TEST(OemPicturesThroughSettings, AssignResourceFillsWidgets) {
  TQtBitmapReader reader;
  OEMBitmapReader = &reader;
  TOEMIni ini(std::string(TEST_APP_DIR) + "/");
  QLabel logo;
  TQtControl logoControl(&logo);
  ini.AssignResource("logosmall.bmp", logoControl);
  EXPECT_EQ(logo.size(), QSize(160, 48));
  TImageList drives;
  TQtControl drivesControl(&drives);
  // The missing third picture adds no entry and raises nothing, hence a count of 2.
  for (const char* name : {"drvremovable.bmp", "drvfixed.bmp", "nothere.bmp"}) ini.AssignResource(name, drivesControl);
  EXPECT_EQ(drives.Count(), 2);
  // The reader is a local, so the global must not keep pointing at it.
  OEMBitmapReader = nullptr;
}

}  // namespace
