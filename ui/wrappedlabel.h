// The word-wrapped, top-left aligned text labels of the dialogs: one that a
// layout sizes (as wide as the layout gives, as high as its lines need) and
// one placed at a fixed position.
#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// A label of parent holding text, bold when asked, for a layout: it takes
// the width the layout gives (its text never widens the layout) and the
// height its wrapped lines need there.
QLabel* MakeWrappedLabel(QWidget* parent, const QString& text, bool bold);

// A label of parent holding text at where, bold when asked.
QLabel* AddWrappedLabel(QWidget* parent, const QString& text, const QRect& where, bool bold);
