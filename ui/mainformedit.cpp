// In-place editing in the folder tree and the file list: renaming an item
// within its folder, and the numbers of the columns that the file systems
// let the user correct (size, start sector, first cluster, MFT entry).
#include <QAbstractItemView>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/devicetexts.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/rawscan/rawfile.h"
#include "ui/mainform.h"
#include "ui/treemodel.h"

namespace {

// The text as a whole number from 0 to max; nothing (after an error box)
// for anything else, so the item keeps its value.
std::optional<int64_t> CellNumber(const std::u16string& text, int64_t max) {
  const std::optional<int64_t> value = ParseWholeNumber(text);
  if (!value) {
    ShowMessageBox(u"'" + text + u"' is not a valid integer value", u"", MsgKind::Error);
    return std::nullopt;
  }
  if (*value < 0 || *value > max) {
    ShowMessageBox(u"'" + text + u"' is not a valid value: it must lie between 0 and " + NumberText(max), u"",
                   MsgKind::Error);
    return std::nullopt;
  }
  return value;
}

constexpr int64_t kMaxInt64 = std::numeric_limits<int64_t>::max();
constexpr int64_t kMaxUInt32 = std::numeric_limits<uint32_t>::max();
// An MFT reference holds 48 bits of entry number.
constexpr int64_t kMaxMFTEntry = (int64_t{1} << 48) - 1;

}  // namespace

void TMainForm::TreeEndEditItem(ITreeNode& node, int section, const std::u16string& text) {
  Editing = false;
  TCustomItem* item = node.Data();
  if (!item) return;
  try {
    if (section == 0) {
      RenameItem(&node, text);
      return;
    }
    TCustomFile* file = item->AsFile();
    bool changed = false;
    if (file && section == 1) {
      if (const auto size = CellNumber(text, kMaxInt64)) {
        file->SetSize(*size);
        changed = true;
      }
    } else if (auto* raw = dynamic_cast<TRawFile*>(item); raw && section == 2) {
      if (const auto sector = CellNumber(text, kMaxInt64)) {
        raw->StartSector = *sector;
        changed = true;
      }
    } else if (auto* fatFile = dynamic_cast<TFATFile*>(item); fatFile && section == 3) {
      if (const auto cluster = CellNumber(text, kMaxUInt32)) {
        fatFile->Cluster = static_cast<uint32_t>(*cluster);
        changed = true;
      }
    } else if (auto* fatFolder = dynamic_cast<TFATDirectory*>(item); fatFolder && section == 3) {
      if (const auto cluster = CellNumber(text, kMaxUInt32)) {
        fatFolder->Cluster = static_cast<uint32_t>(*cluster);
        changed = true;
      }
    } else if (auto* ntfsFile = dynamic_cast<TNTFSFile*>(item); ntfsFile && section == 3) {
      // The record is then read by the new number, not by a sector found
      // earlier.
      if (const auto entry = CellNumber(text, kMaxMFTEntry)) {
        ntfsFile->MFTfileRef = *entry;
        ntfsFile->MFTsec = 0;
        changed = true;
      }
    } else if (auto* ntfsFolder = dynamic_cast<TNTFSDirectory*>(item); ntfsFolder && section == 3) {
      if (const auto entry = CellNumber(text, kMaxMFTEntry)) {
        ntfsFolder->MFTfileRef = *entry;
        ntfsFolder->MFTsec = 0;
        changed = true;
      }
    }
    if (changed) item->UpdateTreeItem(node);
  } catch (const std::exception& e) {
    DebugException("TMainForm.TreeEndEditItem", e);
  }
}

bool TMainForm::RenameItem(ITreeNode* node, const std::u16string& newName) {
  TCustomItem* item = node ? node->Data() : nullptr;
  if (!item) return false;
  const std::u16string oldName = item->GetName();
  // An empty name cannot be saved under; the edit counts as cancelled.
  if (newName.find_first_not_of(u' ') == std::u16string::npos) {
    node->SetCell(0, oldName);
    return false;
  }
  // An edit that ends with the name unchanged (a click on a selected row
  // opens the editor, and leaving it commits the text) renames nothing.
  if (newName == oldName) {
    node->SetCell(0, oldName);
    return false;
  }
  if ((item->AsFile() || item->AsDirectory()) && item->Parent) {
    const TCustomDirectory* parent = item->Parent;
    for (size_t i = 0; i < parent->ChildCount(); ++i) {
      if (parent->Child(i)->GetName() != newName) continue;
      node->SetCell(0, oldName);
      ShowMessageBox(FillPlaceholders(Translate("%s cannot be renamed: an item with this name already exists. Please "
                                                "choose another name."),
                                      {oldName}),
                     u"", MsgKind::Information);
      return false;
    }
  }
  item->Rename(newName);
  const std::u16string shown = item->GetName();
  node->SetCell(0, shown);
  // A folder is shown in both trees: the list row of the shown folder's
  // child and the folder node below the selected one.
  for (int i = 0; i < TreeRight->TopCount(); ++i)
    if (ITreeNode* row = TreeRight->Top(i); row != node && row->Data() == item) row->SetCell(0, shown);
  if (item->AsDirectory() && TreeLeft->SelectedCount() == 1) {
    ITreeNode* selected = TreeLeft->Selected(0);
    for (int i = 0; i < selected->ChildCount(); ++i)
      if (ITreeNode* child = selected->Child(i); child != node && child->Data() == item) child->SetCell(0, shown);
  }
  return true;
}

void TMainForm::MenuRenameClick() {
  try {
    if (!FocusedItem) return;
    DebugOutput(StrFormat("TMainForm.MenuRenameClick: Renaming %s", Utf16ToUtf8(FocusedItem->Cell(0)).c_str()), 1);
    QAbstractItemView* view = FocusedView();
    const QModelIndex index = static_cast<TTreeModel*>(view->model())->IndexOf(FocusedItem);
    if (index.isValid()) view->edit(index);
    DebugOutput(StrFormat("TMainForm.MenuRenameClick: new name: %s", Utf16ToUtf8(FocusedItem->Cell(0)).c_str()), 1);
  } catch (const std::exception&) {
    // The rename command leaves the trees as they are.
  }
}
