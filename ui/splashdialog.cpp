#include "ui/splashdialog.h"

TSplashDialog::TSplashDialog(QWidget* parent) : QWidget(parent) {}

void TSplashDialog::StepProgress() { ++counter_; }
