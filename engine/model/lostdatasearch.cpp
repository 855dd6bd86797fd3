#include "engine/model/lostdatasearch.h"

#include "core/msgbox.h"
#include "core/statusdlg.h"
#include "core/translate.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/modelswitches.h"

namespace {

bool Empty(const TCustomDirectory* folder) { return !folder || folder->ChildCount() == 0; }

// Sets LostDataDialog to a dialog of its own while none is set, so that
// whether the search was cancelled can be read afterwards.
class TOwnLostDataDialog {
 public:
  TOwnLostDataDialog() : set_(LostDataDialog == nullptr) {
    if (set_) LostDataDialog = &own_;
  }
  ~TOwnLostDataDialog() {
    if (set_) LostDataDialog = nullptr;
  }
  TOwnLostDataDialog(const TOwnLostDataDialog&) = delete;
  TOwnLostDataDialog& operator=(const TOwnLostDataDialog&) = delete;
  TStatusDialog& Dialog() const { return *LostDataDialog; }

 private:
  TStatusDialog own_;
  bool set_;
};

}  // namespace

bool RunLostDataSearch(TCustomDrive& drive) {
  TOwnLostDataDialog dialog;
  if (!drive.FindLostData()) return false;
  if (!dialog.Dialog().Cancel && Empty(drive.LostDir.get()) && Empty(drive.OtherLostDir.get()))
    ShowMessageBox(Translate("The search found no lost folders or files on this drive."), Translate("Information"),
                   MsgKind::Information, mbOK);
  return true;
}
