// A spin edit for 64-bit whole numbers (sector numbers), which QSpinBox
// cannot hold. It only edits text: whoever owns it decides which values are
// taken, on editingFinished() and on Stepped().
#pragma once

#include <QAbstractSpinBox>
#include <cstdint>

class TInt64SpinBox : public QAbstractSpinBox {
  Q_OBJECT

 public:
  explicit TInt64SpinBox(QWidget* parent = nullptr);
  // The bounds of the arrow steps.
  void SetRange(int64_t minimum, int64_t maximum);
  // Shows text without emitting anything.
  void SetText(const QString& text);
  QString Text() const;
  void stepBy(int steps) override;
  // Wide enough for the longest number of the range.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 signals:
  // The arrows or keys changed the value by steps.
  void Stepped();

 protected:
  StepEnabled stepEnabled() const override;
  // The width the widest number of the range adds to the empty box.
  int WidestNumber() const;
  QValidator::State validate(QString& input, int& pos) const override;

 private:
  int64_t minimum_ = 0;
  int64_t maximum_ = INT64_MAX;
};
