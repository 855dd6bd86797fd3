#include "ui/finddialog.h"

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {}

void TFindDialog::ShowForDrive(TCustomDrive* drive) { drive_ = drive; }
