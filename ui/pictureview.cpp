/*
 * Draws one image over the window's background colour, with PictureRect alone deciding where it
 * goes. Changing the image or the fit mode asks the layout to measure again, then repaints.
 */
#include "ui/pictureview.h"

#include <QMouseEvent>
#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Image1"));
  setCursor(Qt::PointingHandCursor);
}

void TPictureView::SetImage(const QImage& image) {
  image_ = image;
  updateGeometry();
  update();
}

void TPictureView::SetFit(bool fit) {
  fit_ = fit;
  updateGeometry();
  update();
}

QRect TPictureView::PictureRect() const {
  if (image_.isNull()) return {};
  if (!fit_) return QRect(QPoint(0, 0), image_.size());
  QSize shown = image_.size();
  // Only shrinks, never enlarges: in a 400 x 300 control an 800 x 400 picture becomes 400 x 200 at
  // (0, 50), while a 100 x 100 one keeps its size and is centred at (150, 100).
  if (shown.width() > width() || shown.height() > height()) shown.scale(size(), Qt::KeepAspectRatio);
  return QRect(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

QSize TPictureView::sizeHint() const { return image_.isNull() ? QSize(1, 1) : image_.size(); }

void TPictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  if (image_.isNull()) return;
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(PictureRect(), image_);
}

void TPictureView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) action_();
}
