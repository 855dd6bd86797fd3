/*
 * Adds caption and edit pairs to a grid and sizes an edit from the text it holds at that moment,
 * so a later change of text needs another call.
 */
#include "ui/captionededits.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

QLineEdit* AddCaptionedEdit(QGridLayout* grid, QWidget* parent, const QString& caption) {
  // Even an empty grid counts one row, so the first pair goes into row 1.
  const int row = grid->rowCount();
  auto* label = new QLabel(caption, parent);
  auto* edit = new QLineEdit(parent);
  label->setBuddy(edit);
  grid->addWidget(label, row, 0);
  grid->addWidget(edit, row, 1);
  return edit;
}

void WidenToText(QLineEdit* edit, int atLeast) {
  // The frame, QLineEdit's own margin of 2 pixels on each side and the
  // cursor's pixel.
  const int frame = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit) : 0;
  const QMargins margins = edit->textMargins();
  // A text of 100 pixels with a frame of 1 and no text margins gives 100 + 2 + 4 + 1 = 107.
  const int text = edit->fontMetrics().horizontalAdvance(edit->text()) + 2 * frame + 4 + margins.left() +
                   margins.right() + 1;
  edit->setMinimumWidth(std::max(atLeast, text));
}
