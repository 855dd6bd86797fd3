// A list of equally used pictures (menu, tree and tab icons), addressed by
// index in the order they were added.
#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>

class TImageList : public QObject {
  Q_OBJECT

 public:
  explicit TImageList(QObject* parent = nullptr) : QObject(parent) {}

  // Appends the picture, with every pixel of the transparent colour made
  // see-through; returns its index.
  int AddMasked(const QImage& image, QColor transparent);
  int Count() const { return static_cast<int>(pixmaps_.size()); }
  // The picture at index; a null pixmap when there is none.
  QPixmap Pixmap(int index) const;
  QIcon Icon(int index) const { return QIcon(Pixmap(index)); }

 private:
  QList<QPixmap> pixmaps_;
};

// The picture with every pixel of the transparent colour made see-through.
QPixmap TransparentPixmap(const QImage& image, QColor transparent);
