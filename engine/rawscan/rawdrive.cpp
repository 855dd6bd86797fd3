/*
 * Presents a whole device as one drive whose files come from a scan instead of a file system. The
 * constructor lets the partition start at sector 0 and span the device, and mounting later fills
 * in a length that is still missing. Both create the top folders through the same method, which
 * leaves existing child lists alone. The tree methods work on the main window and add nothing to
 * it when it or its tree is absent.
 */
#include "engine/rawscan/rawdrive.h"

#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/rawscan/rawdirectory.h"

namespace {

std::unique_ptr<TCustomDirectory> NewRawFolder() { return std::make_unique<TRawDirectory>(); }

// A top node for folder in the folder tree, with its subfolders below it.
ITreeNode* AddTopNode(TMainFormSurface& form, TCustomDirectory* folder, const std::u16string& caption, int icon) {
  if (!folder || !form.TreeLeft) return nullptr;
  ITreeNode* node = form.TreeLeft->AddNode(nullptr);
  node->SetCell(0, caption);
  node->SetImageIndex(form.MapIconIndex(icon));
  // The node keeps a plain pointer, so the folder has to outlive it.
  node->SetData(folder);
  folder->AddChildrenToTree(form, node, true);
  node->SetExpanded(false);
  return node;
}

}  // namespace

TRawDrive::TRawDrive(TDevice* device) {
  Device = device;
  PartOfs = 0;
  // Without a device the length stays 0, which MountDrive takes as not set.
  PartSectors = device ? device->TotalSec : 0;
  Flags = dfRawSignatureDrive;
  CreateRootDirectories();
}

TRawDrive::~TRawDrive() { FreeRootDirectories(); }

std::u16string TRawDrive::GetReportHeader() {
  return Utf8ToUtf16(StrFormat("%-20.20s  %10.10s     %15s  %-20.20s", Utf16ToUtf8(Translate("Name")).c_str(),
                               Utf16ToUtf8(Translate("Size")).c_str(), Utf16ToUtf8(Translate("Sector")).c_str(),
                               Utf16ToUtf8(Translate("Type")).c_str()));
}

bool TRawDrive::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  if (Flags & (dfImageNotOpened | dfNoSystemDevice)) return false;
  return ReadPartitionSectors(count, buffer, showErrors, sector);
}

bool TRawDrive::MountDrive(bool, bool) {
  // With PartOfs 100 on a device of 1000 sectors the length becomes 900. An offset at or past the
  // end leaves it 0 instead of negative.
  if (Device && PartSectors == 0 && PartOfs < Device->TotalSec) PartSectors = Device->TotalSec - PartOfs;
  CreateRootDirectories();
  // Mounting reads nothing from the medium here; it succeeds as soon as the root folder exists.
  const bool ok = RootDir != nullptr;
  if (ok)
    Flags &= ~static_cast<uint32_t>(dfNotMounted);
  else
    Flags |= dfNotMounted;
  return ok;
}

bool TRawDrive::FindLostData() {
  ShowMessageBox(Translate("This feature is not supported by the selected \"Raw file system\" since the files have "
                           "already been found by a drive scan.\nPlease perform a scan on another physical drive to "
                           "find more lost files."),
                 u"", MsgKind::Information);
  return false;
}

void TRawDrive::AddDriveToTreeLeft() {
  // Runs before the window check, so the folders are reset even when there is no tree to fill.
  for (int i = tfRoot; i <= tfSearched; ++i)
    if (TCustomDirectory* folder = TopDir(i)) folder->SetChildrenRead(false, true);
  if (!MainForm || !MainForm->TreeLeft) return;
  TTreeUpdate update(*MainForm->TreeLeft);
  // When no node is made, the window keeps the node pointer it had.
  if (ITreeNode* node = AddTopNode(*MainForm, RootDir.get(), Translate("Root"), 3)) MainForm->NodeRoot = node;
  if (ITreeNode* node = AddTopNode(*MainForm, SearchedDir.get(), Translate("Searched"), 2))
    MainForm->NodeSearched = node;
}

void TRawDrive::AddTreeHeaderSections() {
  if (!MainForm || !MainForm->TreeRight) return;
  ITreeSink& list = *MainForm->TreeRight;
  list.ClearColumns();
  auto column = [&list](const std::u16string& title, int width, TColumnKind kind, bool editable) {
    TTreeColumn c;
    c.Title = title;
    c.Width = width;
    c.Kind = kind;
    c.Editable = editable;
    list.AddColumn(c);
  };
  // The order fixes the column numbers that UpdateTreeItem fills and TRawDirectory::Compare sorts
  // by: 0 name, 1 size, 3 sector, 4 condition, 5 type, 8 location. The untitled columns 2, 6 and 7
  // hold their places; removing one would shift those behind it.
  column(Translate("Name"), 150, TColumnKind::Text, true);
  column(Translate("Size"), 60, TColumnKind::Number, true);
  column(u"", 1, TColumnKind::Text, false);
  column(Translate("Sector"), 60, TColumnKind::Number, true);
  column(Translate("Condition"), 60, TColumnKind::Text, false);
  column(Translate("Type"), 100, TColumnKind::Text, false);
  column(u"", 100, TColumnKind::Text, false);
  column(u"", 100, TColumnKind::Text, false);
  column(Translate("Location"), 400, TColumnKind::Text, false);
}

void TRawDrive::CreateRootDirectories() {
  CreateMissingRootDirectories(NewRawFolder, NewRawFolder);
  // Only a missing list is created, so calling this again from MountDrive loses no entries.
  for (TCustomDirectory* folder : {LostDir.get(), OtherLostDir.get(), SearchedDir.get()})
    if (folder && !folder->Children) folder->Children = std::make_unique<TItemList>();
}
