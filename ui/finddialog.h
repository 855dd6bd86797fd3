// The find dialog: searches the found items of the browsed drive by name,
// type, size and date and puts copies of the hits into its Searched folder.
#pragma once

#include <QDialog>

class TCustomDrive;

class TFindDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TFindDialog(QWidget* parent = nullptr);

  // Opens the dialog modeless for drive; without a drive only cancels.
  void ShowForDrive(TCustomDrive* drive);

 private:
  TCustomDrive* drive_ = nullptr;
};
