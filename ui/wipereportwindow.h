// The wipe report: the lines of a wipe collected in a memo, shown modally
// with OK and "&Save report", which writes them as a text file.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "core/wipereport.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TSaveDialogW;

class TWipeform : public QDialog, public IWipeReport {
  Q_OBJECT

 public:
  explicit TWipeform(QWidget* parent = nullptr);
  ~TWipeform() override;

  void AddLine(const std::u16string& line) override;
  void Clear() override;
  void SetReportFileName(const std::u16string& name) override { reportFileName_ = name; }
  void Execute() override;

  // The memo's lines in order.
  std::vector<std::u16string> Lines() const;
  const std::u16string& ReportFileName() const { return reportFileName_; }
  // Writes every memo line as one line of 8-bit text ending in CR LF into a
  // new file at path; false when the file could not be written (it may be
  // left incomplete).
  bool WriteReport(const std::string& path) const;
  // "&Save report": asks for the file (documents folder, the report's file
  // name) and writes it; failures are not shown.
  void ButtonSaveReportClick();
  // The save dialog the button uses.
  TSaveDialogW& SaveDialog() { return *saveDialog_; }

 private:
  QPlainTextEdit* memo_;
  QPushButton* buttonOk_;
  QPushButton* buttonSaveReport_;
  TSaveDialogW* saveDialog_;
  std::u16string reportFileName_;
};

// The program's wipe report; nullptr until start-up creates it.
extern TWipeform* Wipeform;
