// The rows of captions beside edits that the small property dialogs show:
// the captions in one column as wide as the longest, the edits beside them
// as wide as the widest text they hold.
#pragma once

#include <QString>

class QGridLayout;
class QLineEdit;
class QWidget;

// Adds a row of a caption and a new edit (the caption's buddy) below the
// grid's rows; the edit is made with parent.
QLineEdit* AddCaptionedEdit(QGridLayout* grid, QWidget* parent, const QString& caption);

// Makes the edit at least as wide as its whole text (and never narrower
// than atLeast pixels).
void WidenToText(QLineEdit* edit, int atLeast);
