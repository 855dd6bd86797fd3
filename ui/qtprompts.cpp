/*
 * Answers the engine's questions by handing each one to a window made for it. The windows are
 * created together in the constructor and kept, so later prompts reuse them. Most calls pass their
 * arguments straight on and return the window's answer; SelectDestination instead fills in the
 * save dialog's fields, runs it and reads the chosen name back.
 */
#include "ui/qtprompts.h"

#include "core/cdrangedialog.h"
#include "core/clusterdialog.h"
#include "core/sectordialog.h"
#include "ui/cdrangewindow.h"
#include "ui/clusterrangewindow.h"
#include "ui/dialogsw.h"
#include "ui/fatselectwindow.h"
#include "ui/inputwindow.h"
#include "ui/retryabortignorewindow.h"
#include "ui/sectorrangewindow.h"

TQtPrompts::TQtPrompts()
    : retry_(std::make_unique<TRetryAbortIgnoreWindow>()),
      input_(std::make_unique<TInputWindow>()),
      fat_(std::make_unique<TFATSelectWindow>()),
      sector_(std::make_unique<TSectorRangeWindow>()),
      cluster_(std::make_unique<TClusterRangeWindow>()),
      cdRange_(std::make_unique<TCDRangeWindow>()),
      save_(std::make_unique<TSaveDialogW>()) {
  // The destination choice: any name in an existing folder, no overwrite
  // question (only the folder is used).
  save_->SetFilter(u"*.*");
  save_->Options =
      OpenOptions({ofHideReadOnly, ofNoValidate, ofPathMustExist, ofNoTestFileCreate, ofEnableSizing, ofDontAddToRecent});
}

// Defaulted here rather than in the header because unique_ptr needs the complete window types to
// delete them, and only the headers included above supply those.
TQtPrompts::~TQtPrompts() = default;

int TQtPrompts::RetryAbortIgnore(const std::u16string& message, const std::u16string& caption) {
  return retry_->Execute(message, caption);
}

bool TQtPrompts::InputNumber(const std::u16string& caption, const std::u16string& prompt, std::u16string& text) {
  return input_->Execute(caption, prompt, text);
}

bool TQtPrompts::SelectFATCopy(const std::vector<std::u16string>& lines, int& index) {
  return fat_->Execute(lines, index);
}

bool TQtPrompts::SelectDestination(const std::u16string& title, const std::string& folder,
                                   const std::string& fileName, std::string& path) {
  // One dialog serves every call, so the title, folder and name are all set again before it is
  // shown.
  save_->Title = title;
  save_->SetInitialDir(folder);
  save_->SetFileName(fileName);
  if (!save_->Execute()) return false;
  path = save_->FileName();
  return true;
}

bool TQtPrompts::SelectSectorRange(TSectorDialog& dialog) { return sector_->Execute(dialog); }

bool TQtPrompts::SelectClusterRange(TClusterDialog& dialog) { return cluster_->Execute(dialog); }

bool TQtPrompts::SelectCDRange(TSecDlgCD& dialog) { return cdRange_->Execute(dialog); }
