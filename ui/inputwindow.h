// The number prompt: a bold prompt over one edit, OK and Cancel.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

class TInputWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TInputWindow(QWidget* parent = nullptr);
  // Shows text in the edit; on OK text receives the edit's text and the
  // answer is true. Cancel, Escape and closing answer false.
  bool Execute(const std::u16string& caption, const std::u16string& prompt, std::u16string& text);

 private:
  QLabel* prompt_;
  QLineEdit* edit_;
};
