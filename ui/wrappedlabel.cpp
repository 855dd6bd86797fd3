/*
 * Builds word-wrapped labels, with the second function reusing the first and adding a fixed
 * rectangle.
 */
#include "ui/wrappedlabel.h"

#include <QFont>
#include <QLabel>

QLabel* MakeWrappedLabel(QWidget* parent, const QString& text, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // Ignored drops the text's own width hint, and Minimum keeps the layout from squeezing the
  // height below the hint.
  QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Minimum);
  policy.setHeightForWidth(true);
  label->setSizePolicy(policy);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

QLabel* AddWrappedLabel(QWidget* parent, const QString& text, const QRect& where, bool bold) {
  QLabel* label = MakeWrappedLabel(parent, text, bold);
  label->setGeometry(where);
  return label;
}
