// The search window: shows the folder being searched and a progress bar
// while the mail stores of the chosen client are collected, and stops
// entering folders once "Cancel" is pressed or the window is closed.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "postvane/mailsearch.h"

class QLabel;
class QProgressBar;
class QPushButton;
class TMainForm;

class TFindMailForm : public QWidget {
  Q_OBJECT

 public:
  // mainForm receives the stores found and is shown after the search.
  explicit TFindMailForm(TMainForm* mainForm, QWidget* parent = nullptr);

  void TranslateForm();

  void SetClientType(MailClientType type) { type_ = type; }
  // The start folder, without one trailing "/".
  void SetSearchFolder(const std::string& folder);
  const std::string& SearchFolder() const { return folder_; }

  // Runs the search: empties the main window's store list, walks the start
  // folder, then hides this window, shows the main window and fills its
  // folder tree (also after a cancel, with what was found until then).
  void RunSearch();

  // Sets the cancel flag ("Cancel").
  void ButtonCancelClick() { cancelled_ = true; }
  bool Cancelled() const { return cancelled_; }

  // Called each time the search enters a folder, after the window has
  // handled its events (for the tests).
  std::function<void(const std::string&)> onEnterFolder;

  QLabel* FolderLabel() const { return label2_; }
  QProgressBar* ProgressBar() const { return progressBar1_; }
  QPushButton* CancelButton() const { return buttonCancel_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  class Observer;

  TMainForm* mainForm_;
  QLabel* label1_;
  QLabel* label2_;
  QProgressBar* progressBar1_;
  QPushButton* buttonCancel_;
  MailClientType type_ = MailClientType::OutlookExpress;
  std::string folder_;
  bool cancelled_ = false;
  QElapsedTimer sincePump_;
};
