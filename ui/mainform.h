// The main window of `recovery`: owns the options, the device and drive
// lists and the signature database, shows the browsed drive in the folder
// tree and the file list, and carries the program's commands. The engine
// reaches it through TMainFormSurface.
#pragma once

#include <string>

#include <QMainWindow>

#include "core/mainsurface.h"

class TImageList;

class TMainForm : public QMainWindow, public TMainFormSurface {
  Q_OBJECT

 public:
  // Builds the window and runs its creation steps.
  explicit TMainForm(QWidget* parent = nullptr);
  ~TMainForm() override;

  // TMainFormSurface.
  void ProcessMessages() override;
  int MapIconIndex(int index) override;
  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

  // 1: no drive open; 2: browsing a drive.
  void SetBrowseState(int state);
  // Hands the options to the window and the engine.
  void ApplyOptions();
  // Builds CaptionText and shows it.
  void UpdateCaption();
  // 1 large icons, 2 small icons.
  void SetViewStyle(int style);
  const std::u16string& CaptionText() const { return captionText_; }
  // The first activation has run.
  bool Activated() const { return activated_; }

  // Commands other windows run.
  // "Open &drive...".
  void MenuDriveClick();
  // "&Find...": the find dialog for the current drive.
  void MenuFindClick();
  // "&Help topics".
  void MenuHelpTopicsClick();
  // Enables "&Email recovery...".
  void SetEmailRecoveryEnabled(bool enabled);

  // The folder tree as the welcome and find dialogs use it.
  void FocusTreeLeft();
  // Selects node and shows its folder in the file list.
  void SelectTreeLeftNode(ITreeNode* node);
  // Expands node one level.
  void ExpandTreeLeftNode(ITreeNode* node);
  // After a search: empties and collapses the Searched node, enables the
  // window, selects the node, shows its folder and expands it one level.
  void ShowSearchResults();
  // The folder pictures (16 x 16) of the trees.
  TImageList* ImageListSmallFolders() const { return imageListSmallFolders_; }

 private:
  std::u16string captionText_;
  bool activated_ = false;
  TImageList* imageListSmallFolders_ = nullptr;
};
