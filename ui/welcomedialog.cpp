#include "ui/welcomedialog.h"

TWelcomeDialog::TWelcomeDialog(QWidget* parent) : QDialog(parent) {}

void TWelcomeDialog::ShowWelcome() { task_ = 0; }
void TWelcomeDialog::RunSelectedAction() { task_ = 0; }
