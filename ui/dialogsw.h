// The program's file open and save dialogs. Names and paths may hold any
// character; paths are UTF-8 as everywhere in the program, user texts UTF-16.
// They keep their settings between uses like components on a form, and show
// Qt's own file dialog (never the desktop's), so their events always work.
#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "core/filedialogrules.h"

class QWidget;

// What the open and save dialogs share: the events around showing.
class TCommonDialogW : public QObject {
  Q_OBJECT

 public:
  explicit TCommonDialogW(QWidget* parent = nullptr);

  // Raised when the dialog has been shown, and when it has been closed.
  std::function<void()> OnShow;
  std::function<void()> OnClose;

 protected:
  QWidget* ParentWidget() const { return parent_; }

 private:
  QPointer<QWidget> parent_;
};

class TOpenDialogW : public TCommonDialogW {
  Q_OBJECT

 public:
  explicit TOpenDialogW(QWidget* parent = nullptr);

  // Shows the modal dialog in the initial folder with the current file name
  // and filter; true when the user confirmed. Then Files holds the chosen
  // paths, FileName the first of them, FilterIndex the chosen filter, and
  // ofExtensionDifferent and ofReadOnly in Options tell about the choice.
  // Cancelling changes none of them.
  bool Execute();

  // While the dialog is open: the path it currently shows as chosen.
  std::string FileName() const;
  void SetFileName(const std::string& name) { fileName_ = name; }
  // Description and pattern pairs separated by "|".
  const std::u16string& Filter() const { return filter_; }
  void SetFilter(const std::u16string& filter) { filter_ = filter; }
  // 1-based; while the dialog is open, the filter currently chosen.
  int FilterIndex() const;
  void SetFilterIndex(int index) { filterIndex_ = index; }
  // Stored without a trailing "/" except at a root (NormalizeInitialDir).
  const std::string& InitialDir() const { return initialDir_; }
  void SetInitialDir(const std::string& dir) { initialDir_ = NormalizeInitialDir(dir); }
  const std::vector<std::string>& Files() const { return files_; }

  // Without a point; appended to a typed name that has no extension.
  std::u16string DefaultExt;
  std::u16string Title;
  TOpenOptions Options = kDefaultOpenOptions;
  TOpenOptions OptionsEx = 0;

  // Asked when the user confirms; false keeps the dialog open.
  std::function<bool()> OnCanClose;
  std::function<void()> OnFolderChange;
  std::function<void()> OnSelectionChange;
  // With the new 1-based filter index.
  std::function<void(int filterIndex)> OnTypeChange;
  // With ofEnableIncludeNotify: whether a path (a folder when isFolder) is
  // listed.
  std::function<bool(const std::string& path, bool isFolder)> OnIncludeItem;

  // The dialog while Execute shows it; nullptr otherwise.
  QFileDialog* Dialog() const { return dialog_; }

 protected:
  virtual bool IsSaveDialog() const { return false; }

 private:
  void Configure(QFileDialog& dialog, const std::vector<TFileFilter>& filters);
  void ConnectEvents(QFileDialog& dialog);
  void TakeResult(QFileDialog& dialog);

  std::string fileName_;
  std::u16string filter_;
  int filterIndex_ = 1;
  std::string initialDir_;
  std::vector<std::string> files_;
  QPointer<QFileDialog> dialog_;
};

// The same with the save dialog.
class TSaveDialogW : public TOpenDialogW {
  Q_OBJECT

 public:
  using TOpenDialogW::TOpenDialogW;

 protected:
  bool IsSaveDialog() const override { return true; }
};
