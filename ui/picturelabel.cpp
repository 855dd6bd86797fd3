/*
 * Keeps a click action and the matching cursor together on a label that can also mask its
 * picture's transparent colour.
 */
#include "ui/picturelabel.h"

#include <QMouseEvent>

#include "ui/imagelist.h"
#include "ui/oempictures.h"

void TPictureLabel::SetAction(std::function<void()> action) {
  action_ = std::move(action);
  setCursor(action_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TPictureLabel::MakeTransparent() {
  if (HasPicture()) setPixmap(TransparentPixmap(pixmap().toImage(), kBrandingTransparentColor));
}

void TPictureLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Dragging off the picture before releasing cancels the click.
  if (event->button() == Qt::LeftButton && action_ && rect().contains(event->position().toPoint())) action_();
}
