// The options dialog: five pages that edit a TOptions (misc, files, scan
// options, scan filter, drive access). TOptions::Execute opens it through
// IOptionsDialog; OK copies the controls back, Cancel changes nothing and
// "&Save" copies them back and saves while the dialog stays open.
#pragma once

#include <QDialog>
#include <QSpinBox>

#include "core/options.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class TOEMIniabstract;

// A spin edit of byte counts (0 to 2147483647): a typed number above the
// largest value becomes the largest value.
class TSizeSpinBox : public QSpinBox {
 public:
  explicit TSizeSpinBox(QWidget* parent = nullptr);

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

class TOptionsDialog : public QDialog, public IOptionsDialog {
  Q_OBJECT

 public:
  // branding decides which groups show (the global branding settings when
  // nullptr; every group without any).
  explicit TOptionsDialog(QWidget* parent = nullptr, const TOEMIniabstract* branding = nullptr);

  bool Execute(TOptions& options, int page) override;
  // Copies every control into the options being edited; a failure is
  // logged and the fields copied before it keep their new values.
  void TransferOptions();
  // Fills the accessibility tree's columns and 257 items, once per run
  // (Execute does; so does the dialog gallery before it shows the dialog).
  void FormActivate();

  // The controls, for the tests.
  QTabWidget* Pages() const { return pages_; }
  QTreeWidget* AccessTree() const { return accessTree_; }
  TSizeSpinBox* LostMinSizeEdit() const { return lostMinSize_; }
  TSizeSpinBox* LostMaxSizeEdit() const { return lostMaxSize_; }
  QComboBox* UseFATBox() const { return useFAT_; }
  QComboBox* FilesMaskBox() const { return filesMask_; }
  QLineEdit* DeletedCharEdit() const { return deletedChar_; }
  QPushButton* SaveButton() const { return save_; }
  // The check box whose English caption is caption; nullptr when none.
  QCheckBox* CheckBox(const char* caption) const;

 private:
  QWidget* BuildMiscPage();
  QWidget* BuildFilesPage();
  QWidget* BuildScanOptionsPage();
  QWidget* BuildScanFilterPage();
  QWidget* BuildDriveAccessPage();
  QCheckBox* AddCheck(QWidget* parent, const char* caption);
  void Fill();
  void ButtonSelectFontClick();
  void ButtonSaveClick();
  void SetAllAccess(bool on);

  TOptions* options_ = nullptr;
  bool setUpDone_ = false;
  QTabWidget* pages_;
  QLineEdit* fontName_ = nullptr;
  QLabel* fontSample_ = nullptr;
  QGroupBox* startOptions_ = nullptr;
  QLineEdit* deletedChar_ = nullptr;
  QGroupBox* findGroup_ = nullptr;
  TSizeSpinBox* lostMinSize_ = nullptr;
  TSizeSpinBox* lostMaxSize_ = nullptr;
  QComboBox* useFAT_ = nullptr;
  QComboBox* filesMask_ = nullptr;
  QTreeWidget* accessTree_ = nullptr;
  QPushButton* save_ = nullptr;
};
