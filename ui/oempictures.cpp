/*
 * Reads branding picture files into Qt images and puts them on labels, buttons or image lists.
 * SetPicture picks the treatment by the target's class.
 */
#include "ui/oempictures.h"

#include <QAbstractButton>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <stdexcept>

#include "ui/imagelist.h"

std::unique_ptr<TOEMBitmap> TQtBitmapReader::ReadBitmap(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // A file that can't be opened gives nullptr; one that opens but can't be decoded raises an
  // exception.
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  QImageReader reader(&file);
  reader.setDecideFormatFromContent(true);
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
  return std::make_unique<TQtBitmap>(std::move(image));
}

std::string TQtControl::ClassName() const {
  // The QPointer turns null when the object is destroyed elsewhere.
  return object_ ? object_->metaObject()->className() : std::string("(deleted)");
}

// Keep these classes in step with the branches of SetPicture, which raises for others.
bool TQtControl::TakesPicture() const {
  return qobject_cast<QLabel*>(object_) || qobject_cast<QAbstractButton*>(object_) ||
         qobject_cast<TImageList*>(object_);
}

void TQtControl::SetPicture(const TOEMBitmap& bitmap) {
  const auto* qtBitmap = dynamic_cast<const TQtBitmap*>(&bitmap);
  if (!qtBitmap) throw std::runtime_error("not a Qt picture");
  const QImage& image = qtBitmap->Image();
  if (auto* label = qobject_cast<QLabel*>(object_)) {
    // Labels keep the transparent colour's pixels; the other two branches mask them.
    label->setPixmap(QPixmap::fromImage(image));
    label->resize(image.size());
  } else if (auto* button = qobject_cast<QAbstractButton*>(object_)) {
    button->setIcon(QIcon(TransparentPixmap(image, kBrandingTransparentColor)));
    button->setIconSize(image.size());
  } else if (auto* list = qobject_cast<TImageList*>(object_)) {
    list->AddMasked(image, kBrandingTransparentColor);
  } else {
    throw std::runtime_error("the control takes no picture");
  }
}
