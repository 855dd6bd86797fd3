// The find dialog: searches the found items of the browsed drive by name,
// type, size and date and puts copies of the hits into its Searched folder.
// It is modeless and keeps the main window disabled while it is active. Its
// controls carry the names of the form (objectName), so tests find them.
#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <string>
#include <vector>

#include "core/shelltypes.h"
#include "engine/model/findfilter.h"
#include "engine/model/findsearch.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStandardItemModel;
class QTreeView;
class TCustomDrive;
class TOEMIniabstract;
class TSizeSpinBox;

class TFindDialog : public QDialog, private TFindProgress {
  Q_OBJECT

 public:
  // Builds the form and the list of registered file types, stepping the
  // splash window's bar once per type. branding decides whether "Search
  // 'Lost'" shows (the global branding settings when nullptr).
  explicit TFindDialog(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);

  // Opens the dialog modeless for drive; without a drive only cancels.
  void ShowForDrive(TCustomDrive* drive);

  // The form's handlers, public so that tests can drive them.
  void ButtonStartClick() { StartFinding(); }
  // Stops a running search, hides the dialog and enables the main window
  // (at the end of a running search).
  void ButtonCancelClick();
  // Opens or closes the search options.
  void ButtonSearchOptionsClick();
  // Shows the type, size and date controls of the checked filters only.
  void UpdateOptionControls();
  // Selects the next type starting with key when the selected one and the
  // next one start with it, else the first type starting with it.
  void ComboBoxTypeKeyPress(QChar key);
  // The first activation fills the option kinds; every activation disables
  // the main window, a deactivation enables it again.
  void FormActivate();
  void FormDeactivate();
  // Runs the search with the settings of the controls; the dialog is hidden
  // and the main window shows the Searched folder when it ends.
  void StartFinding();

  // The search options are open.
  bool OptionsOpen() const { return optionsOpen_; }
  int HitCount() const { return hits_; }
  bool CancelRequested() const { return cancel_; }
  // The registered file types, sorted by description, as the type list
  // shows them.
  const std::vector<TFileTypeEntry>& FileTypes() const { return types_; }
  // The criteria and folders the controls give now (what StartFinding uses,
  // with today as the end of the "During the last" ranges).
  TFindCriteria CriteriaFromControls(const QDate& today) const;
  TFindFolders FoldersFromControls() const;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  // Escape works as Cancel.
  void reject() override { ButtonCancelClick(); }

 private:
  // TFindProgress.
  void ShowScanning(const std::u16string& path) override;
  void AddHit(const std::u16string& name) override;
  void ProcessMessages() override;
  bool Cancelled() const override { return cancel_; }

  QWidget* BuildNamePanel();
  QGroupBox* BuildOptionsBox();
  // Reads, sorts and lists the registered file types.
  void BuildTypeList();
  void InitOptions();
  void SetSearchControlsEnabled(bool enabled);
  // Enables the main window unless a search runs.
  void EnableMainWindow();
  void ShowSearchOptionsCaption();
  // The row the letter jump selects from current; -1 when no type starts
  // with the letter.
  int TypeRowForKey(QChar key, int current) const;
  void LogStart(const TFindCriteria& criteria, const TFindFolders& folders) const;

  TCustomDrive* drive_ = nullptr;
  std::vector<TFileTypeEntry> types_;
  bool optionsOpen_ = false;
  bool optionsInitialised_ = false;
  bool cancel_ = false;
  bool searching_ = false;
  int hits_ = 0;
  QString searchOptionsBase_;

  QWidget* namePanel_ = nullptr;
  QLineEdit* editName_ = nullptr;
  QLabel* labelScanning_ = nullptr;
  QLabel* labelHits_ = nullptr;
  QListWidget* listBoxFound_ = nullptr;
  QPushButton* buttonStart_ = nullptr;
  QPushButton* buttonCancel_ = nullptr;
  QPushButton* buttonSearchOptions_ = nullptr;

  QGroupBox* groupBox1_ = nullptr;
  QCheckBox* checkBoxSearchDeleted_ = nullptr;
  QCheckBox* checkBoxSearchRoot_ = nullptr;
  QCheckBox* checkBoxSearchLost_ = nullptr;
  QCheckBox* checkBoxCaseSensitive_ = nullptr;
  QCheckBox* checkBoxType_ = nullptr;
  QComboBox* comboBoxType_ = nullptr;
  QTreeView* typeTree_ = nullptr;
  QStandardItemModel* typeModel_ = nullptr;
  QCheckBox* checkBoxSize_ = nullptr;
  QComboBox* comboBoxSizeType_ = nullptr;
  TSizeSpinBox* spinEditSize_ = nullptr;
  QLabel* labelKB_ = nullptr;
  QCheckBox* checkBoxDate_ = nullptr;
  QComboBox* comboBoxDateType_ = nullptr;
  QRadioButton* radioButtonDateDays_ = nullptr;
  QSpinBox* spinEditDateDays_ = nullptr;
  QRadioButton* radioButtonDateMonths_ = nullptr;
  QSpinBox* spinEditDateMonths_ = nullptr;
  QRadioButton* radioButtonDateBetween_ = nullptr;
  QDateEdit* dateTimePickerDateBetweenFrom_ = nullptr;
  QDateEdit* dateTimePickerDateBetweenTo_ = nullptr;
  std::vector<QWidget*> typeControls_;
  std::vector<QWidget*> sizeControls_;
  std::vector<QWidget*> dateControls_;
};
