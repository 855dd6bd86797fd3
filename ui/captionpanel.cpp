/*
 * Paints one line of text in a sunken frame and cuts it with an ellipsis where the panel is
 * narrower than the text.
 */
#include "ui/captionpanel.h"

#include <QPainter>

TCaptionPanel::TCaptionPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
}

void TCaptionPanel::SetText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // Asks for a repaint only, not for a new layout, so the panel's width does not follow the text
  // by itself.
  update();
}

void TCaptionPanel::SetPreferredWidth(int width) {
  preferredWidth_ = width;
  // Maximum lets a layout shrink the panel below the hint but not stretch it beyond.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  updateGeometry();
}

QSize TCaptionPanel::sizeHint() const {
  const QFontMetrics metrics(font());
  const int height = metrics.height() + 2 * frameWidth() + 4;
  if (preferredWidth_ >= 0) return {preferredWidth_, height};
  // The 8 pixels are the 4 that paintEvent leaves free on each side.
  return {metrics.horizontalAdvance(text_) + 2 * frameWidth() + 8, height};
}

QSize TCaptionPanel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void TCaptionPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QRect area = contentsRect().adjusted(4, 0, -4, 0);
  painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                   fontMetrics().elidedText(text_, Qt::ElideRight, area.width()));
}
