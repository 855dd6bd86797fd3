/*
 * Asks for a folder with a drive box linked to a folder list, and leaves the answer in the list
 * for the caller to read through Directory after exec. Closing the dialog only hides it, so the
 * folder list keeps its state for the next call.
 */
#include "postvane/gui/dirselform.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "postvane/gui/directorylistbox.h"
#include "postvane/gui/drivecombobox.h"
#include "postvane/gui/qtext.h"
#include "postvane/lang.h"

TDirSelForm::TDirSelForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Choose directory..."));
  resize(360, 320);
  label1_ = new QLabel(QStringLiteral("Save file to: "), this);
  driveBox_ = new TDriveComboBoxEx(this);
  dirList_ = new TDirectoryListBoxEx(this);
  driveBox_->SetDirList(dirList_);
  // Only the drive box is filled here; the folder list stays empty until SetDirectory is called or
  // a drive is picked.
  driveBox_->BuildList();
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(QStringLiteral("&Cancel"), this);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label1_);
  layout->addWidget(driveBox_);
  layout->addWidget(dirList_, 1);
  layout->addLayout(buttons);
}

void TDirSelForm::TranslateForm() {
  setWindowTitle(LangText("DirSelForm", "Caption"));
  label1_->setText(LangText("DirSelForm", "Label1"));
  ok_->setText(LangText("DirSelForm", "ButtonOk"));
  cancel_->setText(LangText("DirSelForm", "ButtonCancel"));
}

bool TDirSelForm::SetDirectory(const std::string& folder) {
  if (!dirList_->SetDirectory(folder)) return false;
  // Skipped when the folder is refused, so the two boxes keep agreeing on the previous folder.
  driveBox_->SelectDriveOf(dirList_->Directory());
  return true;
}

std::string TDirSelForm::Directory() const { return dirList_->HighlightedDirectory(); }
