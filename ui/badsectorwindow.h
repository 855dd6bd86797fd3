// The bad-sector dialog: edits the list of sector ranges a device skips
// ("From" and "To", inclusive) and whether newly found bad sectors are added
// to it. The device changes only on OK.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDevice;

// Parses a sector number: the whole text a 64-bit whole number (blanks
// around it allowed). False otherwise.
bool ParseSectorNumber(const QString& text, int64_t& value);
// Parses both texts as a range with 0 <= first <= last.
bool ParseSectorRange(const QString& from, const QString& to, int64_t& first, int64_t& last);

class TBadSecDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TBadSecDialog(QWidget* parent = nullptr);

  // The device to edit (borrowed); set before Execute.
  void SetDevice(TDevice* device) { device_ = device; }
  TDevice* Device() const { return device_; }
  // Shows the device's ranges; on OK the device takes the check box and the
  // valid rows in list order, and the answer is true. False on Cancel and
  // without a device (then nothing is shown).
  bool Execute();

  // "&Add": a row from the two edits when they form a valid range; it is
  // selected and made visible.
  void Button1Click();
  // "&Delete": removes the selected row.
  void Button2Click();
  // "Apply": the selected row takes the edits when they form a valid range.
  void ElPopupButton1Click();
  // The edits show the selected row.
  void XTreeBadSecClick();

 private:
  void Fill();
  void TakeRows();

  TDevice* device_ = nullptr;
  QLabel* labelDrive_;
  QTreeWidget* list_;
  QLineEdit* editFrom_;
  QLineEdit* editTo_;
  QCheckBox* checkAuto_;
};

// The program's bad-sector dialog; nullptr until start-up creates it.
extern TBadSecDialog* BadSecDialog;
