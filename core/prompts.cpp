/*
 * Stands between callers and the registered prompt window: each Execute first deals with a missing
 * PromptSink, then passes the request on and turns the reply into a plain result. Number, FAT copy
 * and destination go out as copies or constants, and a reply is stored only after the window
 * confirms and the checks pass. A cancelled or refused prompt therefore leaves the earlier value
 * in place for the next use.
 */
#include "core/prompts.h"

#include <climits>
#include <exception>

#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"

IEnginePrompts* PromptSink = nullptr;
TRetryAbortIgnoreDlg RetryAbortIgnoreDlg;
TInputForm InputForm;
TFATSelectDialog FATSelectDialog;
TDirSelectDialog DirSelectDialog;

bool IEnginePrompts::SelectCDRange(TSecDlgCD&) { return false; }

int TRetryAbortIgnoreDlg::Execute(const std::u16string& message, const std::u16string& caption) {
  if (!PromptSink) {
    DebugOutput("TRetryAbortIgnoreDlg.Execute: no prompt window, answering Abort: " + Utf16ToUtf8(message), 1);
    return raAbort;
  }
  return PromptSink->RetryAbortIgnore(message, caption);
}

bool TInputForm::Execute(const std::u16string& caption, const std::u16string& prompt, int& value,
                         bool (*accept)(int64_t)) {
  if (!PromptSink) return false;
  std::u16string text = NumberText(value);
  if (!PromptSink->InputNumber(caption, prompt, text)) return false;
  auto number = ParseWholeNumber(text);
  // The range is tested on the 64-bit number, before the cast below could change it: 2147483648 is
  // refused.
  if (!number || *number < INT_MIN || *number > INT_MAX) {
    DebugOutput("TInputForm.Execute: not a whole number: " + Utf16ToUtf8(text), 2);
    return false;
  }
  if (accept && !accept(*number)) {
    DebugOutput(StrFormat("TInputForm.Execute: value not accepted: %lld", static_cast<long long>(*number)), 2);
    return false;
  }
  value = static_cast<int>(*number);
  return true;
}

// A power of two has a single bit set, so 1024 & 1023 is 0, while 1536 & 1535 leaves 1024. The
// lower bound also keeps out 0, which would pass the bit test.
bool IsAcceptedSectorSize(int64_t bytes) {
  return bytes >= 512 && bytes <= 4096 && (bytes & (bytes - 1)) == 0;
}

std::vector<std::u16string> TFATSelectDialog::Lines() const {
  std::vector<std::u16string> lines{Translate("no FAT (consecutive)")};
  // "No FAT" takes index 0, so the line index equals the FAT copy number and can be stored in
  // Choice directly.
  for (int k = 1; k <= FATCount; ++k) lines.push_back(u"FAT " + NumberText(k));
  return lines;
}

bool TFATSelectDialog::Execute() {
  if (!PromptSink) return false;
  std::vector<std::u16string> lines = Lines();
  int index = Choice < lines.size() ? Choice : 0;
  if (!PromptSink->SelectFATCopy(lines, index)) return false;
  // The index comes from the window, so it is checked before it is narrowed. With FATCount at most
  // 255 the last index is 255, which fits Choice.
  if (index < 0 || static_cast<size_t>(index) >= lines.size()) return false;
  Choice = static_cast<uint8_t>(index);
  return true;
}

void TDirSelectDialog::SetDirectory(const std::string& folder) {
  if (!folder.empty()) folder_ = folder;
}

void TDirSelectDialog::SetFileName(const std::string& name) {
  if (!name.empty()) fileName_ = name;
}

void SplitFolderAndName(const std::string& path, std::string& folder, std::string& name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    folder.clear();
    name = path;
  } else {
    folder = path.substr(0, slash + 1);
    name = path.substr(slash + 1);
  }
}

bool TDirSelectDialog::Execute() {
  try {
    if (!PromptSink) return false;
    std::string path;
    std::string proposal = fileName_.empty() ? "recovery.dat" : fileName_;
    if (!PromptSink->SelectDestination(Translate("Select Directory..."), folder_, proposal, path)) return false;
    // A path ending in "/" leaves fileName_ empty, and the next call then proposes "recovery.dat"
    // again.
    SplitFolderAndName(path, folder_, fileName_);
    return true;
  } catch (const std::exception& e) {
    DebugException("TDirSelectDialog.Execute", e, 1, "EXCEPTION1");
    return false;
  }
}
