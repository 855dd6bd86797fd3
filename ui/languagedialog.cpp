#include "ui/languagedialog.h"

TLanguageDialog::TLanguageDialog(QWidget* parent) : QDialog(parent) {}

bool TLanguageDialog::ChooseLanguage() { return false; }
