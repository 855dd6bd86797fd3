// The language dialog: lets the user pick the language of the user
// interface from the language files found.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class TOEMIniabstract;

class TLanguageDialog : public QDialog {
  Q_OBJECT

 public:
  // branding gives the native-name switch and the preselected language (the
  // global branding settings when nullptr).
  explicit TLanguageDialog(QWidget* parent = nullptr, TOEMIniabstract* branding = nullptr);

  // Lists the language files of the translation object, preselects the one
  // whose dname is the branding's defaultLanguage and shows the dialog
  // modally. True when the user chose a language with OK; LanguageIndex() is
  // then its index among the language files. False on Cancel, when no line
  // is selected, and without a translation object.
  bool ChooseLanguage();
  int LanguageIndex() const { return languageIndex_; }

  // The controls, for the tests.
  QListWidget* ListBox1() const { return listBox1_; }
  QPushButton* OkButton() const { return ok_; }

 private:
  // Fills the list: one line per language file, carrying its index.
  void FillList();

  TOEMIniabstract* branding_;
  QLabel* image1_;
  QListWidget* listBox1_;
  QPushButton* ok_;
  int languageIndex_ = -1;
};
