/*
 * Runs Qt's own file dialog for TOpenDialogW and passes its events to the On callbacks. Execute
 * builds the dialog on the stack, Configure carries the settings into it, ConnectEvents ties its
 * signals to the callbacks, and TakeResult stores the answer when the user confirms. While the
 * dialog runs, dialog_ points to it, so FileName and FilterIndex answer a callback from the live
 * dialog; otherwise they give the stored values.
 */
#include "ui/dialogsw.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QScreen>
#include <QShowEvent>
#include <QSortFilterProxyModel>

#include "ui/qstringconv.h"

namespace {

// Qt's file dialog with the hooks the components need: the confirmation
// check, the placement and the show event.
class TFileDialogWidget : public QFileDialog {
 public:
  TFileDialogWidget(QWidget* parent, const QString& caption) : QFileDialog(parent, caption) {}

  std::function<bool()> canClose;
  std::function<void()> shown;

  void accept() override {
    // A refusal keeps the dialog open. The question comes before Qt's own checks, which may still
    // keep the dialog open or just enter a chosen folder, so canClose can be called several times
    // in one run.
    if (canClose && !canClose()) return;
    QFileDialog::accept();
  }

 protected:
  void showEvent(QShowEvent* event) override {
    QFileDialog::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They and later shows must neither move a window the user has placed nor report
    // OnShow again.
    if (event->spontaneous() || placed_) return;
    placed_ = true;
    Place();
    if (shown) shown();
  }

 private:
  // Centred across the monitor of the active window (or the first one), a
  // third of the free height from the top, keeping the size.
  void Place() {
    QWidget* anchor = parentWidget() ? parentWidget() : QApplication::activeWindow();
    QScreen* screen = anchor && anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect area = screen->availableGeometry();
    QSize size = frameGeometry().size();
    TDialogOrigin o = PlaceDialog(area.left(), area.top(), area.width(), area.height(), size.width(), size.height());
    move(o.Left, o.Top);
  }

  bool placed_ = false;
};

// Lists only the entries that the include-item event allows.
class TIncludeFilter : public QSortFilterProxyModel {
 public:
  TIncludeFilter(std::function<bool(const std::string&, bool)> include, QObject* parent)
      : QSortFilterProxyModel(parent), include_(std::move(include)) {}

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    // QFileDialog gives the proxy its file system model as the source. With another source there
    // is no path to ask about, so the row is let through.
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!model) return true;
    QModelIndex index = model->index(row, 0, parent);
    return include_(PathFromQString(model->filePath(index)), model->isDir(index));
  }

 private:
  std::function<bool(const std::string&, bool)> include_;
};

}  // namespace

TCommonDialogW::TCommonDialogW(QWidget* parent) : QObject(parent), parent_(parent) {}

TOpenDialogW::TOpenDialogW(QWidget* parent) : TCommonDialogW(parent) {}

std::string TOpenDialogW::FileName() const {
  if (dialog_) {
    QStringList chosen = dialog_->selectedFiles();
    return chosen.isEmpty() ? std::string() : PathFromQString(chosen.front());
  }
  return fileName_;
}

int TOpenDialogW::FilterIndex() const {
  if (dialog_) {
    int position = dialog_->nameFilters().indexOf(dialog_->selectedNameFilter());
    // Filter indexes count from 1, so the second filter, at position 1, gives 2. A filter that is
    // not in the list counts as the first.
    return position < 0 ? 1 : position + 1;
  }
  return filterIndex_;
}

void TOpenDialogW::Configure(QFileDialog& dialog, const std::vector<TFileFilter>& filters) {
  // The system's dialog would not use the proxy model set below, so the include filter depends on
  // this option.
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (IsSaveDialog()) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt asks before overwriting unless told not to, hence the negated option.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !HasOption(Options, ofOverwritePrompt));
  } else if (HasOption(Options, ofAllowMultiSelect)) {
    // ExistingFiles already demands files that exist, so ofFileMustExist is not looked at here.
    dialog.setFileMode(QFileDialog::ExistingFiles);
  } else {
    dialog.setFileMode(HasOption(Options, ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  }
  dialog.setOption(QFileDialog::DontResolveSymlinks, HasOption(Options, ofNoDereferenceLinks));
  // Patterns match regardless of case, as on the media the names come from.
  QDir::Filters entries = dialog.filter() & ~QDir::CaseSensitive;
  if (HasOption(Options, ofForceShowHidden)) entries |= QDir::Hidden;
  dialog.setFilter(entries);
  if (HasOption(Options, ofEnableIncludeNotify) && OnIncludeItem) dialog.setProxyModel(new TIncludeFilter(OnIncludeItem, &dialog));

  QStringList names;
  for (const TFileFilter& f : filters) names << ToQString(NameFilterText(f));
  if (!names.isEmpty()) {
    dialog.setNameFilters(names);
    dialog.selectNameFilter(names[FilterPosition(filterIndex_, static_cast<int>(names.size()))]);
  }
  std::u16string ext = DefaultExt;
  // The suffix is handed over without its leading dot, so ".txt" becomes "txt".
  if (!ext.empty() && ext[0] == u'.') ext.erase(0, 1);
  dialog.setDefaultSuffix(ToQString(ext));
  // The folder is set before the file, because a file name with a full path moves the dialog to
  // its own folder and so wins over initialDir_.
  if (!initialDir_.empty()) dialog.setDirectory(PathToQString(initialDir_));
  if (!fileName_.empty()) dialog.selectFile(PathToQString(fileName_));
}

void TOpenDialogW::ConnectEvents(QFileDialog& dialog) {
  QObject::connect(&dialog, &QFileDialog::currentChanged, this, [this] {
    if (OnSelectionChange) OnSelectionChange();
  });
  QObject::connect(&dialog, &QFileDialog::directoryEntered, this, [this] {
    if (OnFolderChange) OnFolderChange();
  });
  QObject::connect(&dialog, &QFileDialog::filterSelected, this, [this, &dialog](const QString& filter) {
    // Reported counting from 1, as in FilterIndex.
    if (OnTypeChange) OnTypeChange(static_cast<int>(dialog.nameFilters().indexOf(filter)) + 1);
  });
}

void TOpenDialogW::TakeResult(QFileDialog& dialog) {
  files_.clear();
  for (const QString& path : dialog.selectedFiles()) files_.push_back(PathFromQString(path));
  fileName_ = files_.empty() ? std::string() : files_.front();
  int position = static_cast<int>(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
  // Without a match the index of the last run stays.
  if (position >= 0) filterIndex_ = position + 1;
  // The dialog has no read-only check box to report.
  Options &= ~OpenOptions({ofReadOnly, ofExtensionDifferent});
  // The flag was cleared just above, so it tells of this run alone.
  if (ExtensionDiffers(fileName_, DefaultExt)) Options |= OpenOptions({ofExtensionDifferent});
}

bool TOpenDialogW::Execute() {
  TFileDialogWidget dialog(ParentWidget(), ToQString(Title));
  Configure(dialog, ParseFilter(filter_));
  // Connected after Configure, so that setting the first folder, file and filter does not reach
  // the callbacks.
  ConnectEvents(dialog);
  dialog.canClose = [this] { return !OnCanClose || OnCanClose(); };
  dialog.shown = [this] {
    if (OnShow) OnShow();
  };
  dialog_ = &dialog;
  bool confirmed = dialog.exec() == QDialog::Accepted;
  if (confirmed) TakeResult(dialog);
  // Cleared once the result is stored and before OnClose, so that callback reads the stored
  // values: the new ones after a confirmation, the earlier ones after a cancel.
  dialog_ = nullptr;
  if (OnClose) OnClose();
  return confirmed;
}
