#include "ui/welcomedialogstd.h"

TWelcomeDialogStd::TWelcomeDialogStd(QWidget* parent) : QDialog(parent) {}

void TWelcomeDialogStd::ShowWelcome() { task_ = 0; }
void TWelcomeDialogStd::RunSelectedAction() { task_ = 0; }
