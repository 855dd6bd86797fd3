#include "ui/wrappedlabel.h"

#include <QFont>
#include <QLabel>

QLabel* AddWrappedLabel(QWidget* parent, const QString& text, const QRect& where, bool bold) {
  auto* label = new QLabel(text, parent);
  label->setGeometry(where);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  if (bold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}
