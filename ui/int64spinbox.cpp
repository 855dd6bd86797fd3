/*
 * Edits a 64-bit number as text in a spin box. The line edit holds the only copy of the value: a
 * step parses it, moves it within the bounds and writes it back. Typing is checked only for being
 * a number, so text beyond the bounds can stand until a step or the owner deals with it.
 */
#include "ui/int64spinbox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalBlocker>
#include <algorithm>

TInt64SpinBox::TInt64SpinBox(QWidget* parent) : QAbstractSpinBox(parent) {}

void TInt64SpinBox::SetRange(int64_t minimum, int64_t maximum) {
  minimum_ = minimum;
  // A maximum below the minimum is raised to it, because std::clamp in stepBy needs ordered
  // bounds.
  maximum_ = std::max(minimum, maximum);
  updateGeometry();
}

int TInt64SpinBox::WidestNumber() const {
  const QFontMetrics metrics = fontMetrics();
  return std::max(metrics.horizontalAdvance(QString::number(minimum_)),
                  metrics.horizontalAdvance(QString::number(maximum_)));
}

// The box without a value (QAbstractSpinBox knows no numbers) plus the
// widest number.
QSize TInt64SpinBox::sizeHint() const { return QAbstractSpinBox::sizeHint() + QSize(WidestNumber(), 0); }

QSize TInt64SpinBox::minimumSizeHint() const {
  return QAbstractSpinBox::minimumSizeHint() + QSize(WidestNumber(), 0);
}

void TInt64SpinBox::SetText(const QString& text) {
  QSignalBlocker block(this);
  lineEdit()->setText(text);
}

QString TInt64SpinBox::Text() const { return lineEdit()->text(); }

void TInt64SpinBox::stepBy(int steps) {
  bool ok = false;
  qlonglong value = Text().trimmed().toLongLong(&ok);
  if (!ok) value = minimum_;
  // Saturating add within the bounds.
  if (steps > 0) value = value > maximum_ - steps ? maximum_ : value + steps;
  // Comparing before adding avoids overflow. With minimum 0, steps -10 and value 4, the test 4 < 0
  // + 10 holds and gives 0.
  if (steps < 0) value = value < minimum_ - steps ? minimum_ : value + steps;
  value = std::clamp<qlonglong>(value, minimum_, maximum_);
  SetText(QString::number(value));
  emit Stepped();
}

QAbstractSpinBox::StepEnabled TInt64SpinBox::stepEnabled() const { return StepUpEnabled | StepDownEnabled; }

// Empty text and a lone minus are let through as beginnings of a number; digits beyond 64 bits are
// refused.
QValidator::State TInt64SpinBox::validate(QString& input, int&) const {
  QString t = input.trimmed();
  if (t.isEmpty() || t == QLatin1String("-")) return QValidator::Intermediate;
  bool ok = false;
  t.toLongLong(&ok);
  return ok ? QValidator::Acceptable : QValidator::Invalid;
}
