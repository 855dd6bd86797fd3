// The language dialog: lets the user pick the language of the user
// interface from the language files found.
#pragma once

#include <QDialog>

class TLanguageDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TLanguageDialog(QWidget* parent = nullptr);

  // Shows the dialog modally. True when the user chose a language with OK;
  // LanguageIndex() is then its index among the language files.
  bool ChooseLanguage();
  int LanguageIndex() const { return languageIndex_; }

 private:
  int languageIndex_ = -1;
};
