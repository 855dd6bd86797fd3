// The Qt side of the branding pictures: picture files read into QImage, and
// the widgets that take them (picture labels, buttons, image lists).
#pragma once

#include <QImage>
#include <QPointer>

#include "core/oempictures.h"

class QObject;

// The colour that stands for "transparent" in branding pictures.
inline const QColor kBrandingTransparentColor = QColor(255, 0, 255);

class TQtBitmap : public TOEMBitmap {
 public:
  explicit TQtBitmap(QImage image) : image_(std::move(image)) {}
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
};

// Reads picture files with QImageReader, the format taken from the content.
class TQtBitmapReader : public IOEMBitmapReader {
 public:
  std::unique_ptr<TOEMBitmap> ReadBitmap(const std::string& path) override;
};

// A widget or image list handed to TOEMIni::AssignResource. A QLabel is a
// picture control, a QAbstractButton takes a glyph, a TImageList appends;
// other classes take no picture.
class TQtControl : public TOEMControl {
 public:
  explicit TQtControl(QObject* object) : object_(object) {}
  std::string ClassName() const override;
  bool TakesPicture() const override;
  // Raises std::runtime_error when the object is gone or the picture is not
  // a TQtBitmap.
  void SetPicture(const TOEMBitmap& bitmap) override;

 private:
  QPointer<QObject> object_;
};
