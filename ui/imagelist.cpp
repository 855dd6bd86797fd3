/*
 * Cuts one colour out of pictures with a pixmap mask and keeps the results in the order added;
 * nothing here removes or reorders them, so an index stays valid.
 */
#include "ui/imagelist.h"

#include <QBitmap>

QPixmap TransparentPixmap(const QImage& image, QColor transparent) {
  QPixmap pixmap = QPixmap::fromImage(image);
  pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(transparent.rgb(), Qt::MaskInColor)));
  return pixmap;
}

int TImageList::AddMasked(const QImage& image, QColor transparent) {
  pixmaps_.append(TransparentPixmap(image, transparent));
  return Count() - 1;
}

QPixmap TImageList::Pixmap(int index) const {
  if (index < 0 || index >= Count()) return {};
  return pixmaps_[index];
}
