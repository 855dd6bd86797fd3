// The FAT-copy choice: which FAT (or none) a file's clusters are followed
// through.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

class TFATSelectWindow : public QDialog {
  Q_OBJECT

 public:
  explicit TFATSelectWindow(QWidget* parent = nullptr);
  // Offers lines with index selected; OK puts the chosen line into index and
  // answers true. Cancel, Escape and closing answer false.
  bool Execute(const std::vector<std::u16string>& lines, int& index);

 private:
  QComboBox* combo_;
};
