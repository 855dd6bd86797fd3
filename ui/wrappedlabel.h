// The word-wrapped, top-left aligned text label that dialogs place at fixed
// positions.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// A label of parent holding text at where, bold when asked.
QLabel* AddWrappedLabel(QWidget* parent, const QString& text, const QRect& where, bool bold);
