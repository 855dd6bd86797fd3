/*
 * Provides what drives of different file systems share: sector reads relative to the partition,
 * skips past unreadable areas, and the five top folders with their place in the main window. The
 * drive owns those folders, and each points back to it through Drive. A folder that was not made
 * is nullptr from TopDir, and AddTopFolderNodes leaves it out. The display methods do nothing when
 * the main window or the tree they need is absent.
 */
#include "engine/model/customdrive.h"

#include <cmath>
#include <limits>

#include "core/mainsurface.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"

namespace {

// Beyond this the skip no longer fits a sector number.
constexpr int kMaxSkipExponent = 43;

// The skip is e to the power n, rounded: 1, 3, 7 and 20 sectors for n = 0 to 3. At 43 it is about
// 4.7e18, which still fits int64_t; 44 would not.
int64_t SkipAfterErrors(int n) {
  if (n < 0) n = 0;
  if (n > kMaxSkipExponent) n = kMaxSkipExponent;
  // nearbyint rounds halves to even, as the skip rule asks.
  return static_cast<int64_t>(std::nearbyint(std::exp(static_cast<double>(n))));
}

}  // namespace

TCustomDrive::TCustomDrive() = default;

TCustomDrive::~TCustomDrive() { FreeRootDirectories(); }

std::u16string TCustomDrive::GetFileSystemName() const { return {}; }

// Copies the description of the drive only. The top folders stay with other, since each drive owns
// its own.
void TCustomDrive::Assign(const TCustomDrive* other) {
  if (!other || other == this) return;
  Device = other->Device;
  Name = other->Name;
  Flags = other->Flags;
  PosBootSec = other->PosBootSec;
  PartOfs = other->PartOfs;
  PartSectors = other->PartSectors;
}


std::u16string TCustomDrive::GetName() const { return Name.empty() ? Translate("NONAME") : Name; }

TCustomDirectory* TCustomDrive::TopDir(int index) const {
  switch (index) {
    case tfRoot: return RootDir.get();
    case tfDeleted: return DeletedDir.get();
    case tfLost: return LostDir.get();
    case tfOtherLost: return OtherLostDir.get();
    case tfSearched: return SearchedDir.get();
    default: return nullptr;
  }
}

// Moves position even when it returns false, unlike the 32-bit overload, which then leaves it
// alone. From 100 with n = 2 it becomes 107, and a limit of 107 still gives true. Mind that n and
// limit change places between the two overloads.
bool TCustomDrive::MoveToReadableArea(int64_t& position, int n, int64_t limit) {
  const int64_t skip = SkipAfterErrors(n);
  if (position > std::numeric_limits<int64_t>::max() - skip)
    position = std::numeric_limits<int64_t>::max();
  else
    position += skip;
  return position <= limit;
}

bool TCustomDrive::MoveToReadableArea(uint32_t& position, uint32_t limit, int n) {
  // Added in 64 bits, so the sum cannot wrap round before it is compared with the 32-bit range.
  const int64_t moved = static_cast<int64_t>(position) + SkipAfterErrors(n);
  if (moved > std::numeric_limits<uint32_t>::max() || moved > static_cast<int64_t>(limit)) return false;
  position = static_cast<uint32_t>(moved);
  return true;
}

bool TCustomDrive::ReadPartitionSectors(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  // The last test is written as a subtraction because PartOfs + sector itself could overflow; this
  // relies on PartOfs not being negative.
  if (!Device || (Flags & dfNoSystemDevice) || sector < 0 || sector > std::numeric_limits<int64_t>::max() - PartOfs) return false;
  return Device->ReadSec(count, buffer, showErrors, PartOfs + sector);
}

void TCustomDrive::CreateMissingRootDirectories(const TDirectoryFactory& ownFolder,
                                                const TDirectoryFactory& otherLostFolder) {
  // folder refers to the drive's own member, so storing into it in the loop below fills RootDir,
  // DeletedDir and the others directly.
  struct Top {
    std::unique_ptr<TCustomDirectory>& folder;
    std::u16string name;
    const TDirectoryFactory& make;
  } tops[] = {
      {RootDir, Translate("Root"), ownFolder},
      {DeletedDir, Translate("Deleted"), ownFolder},
      {LostDir, Translate("Lost"), ownFolder},
      {OtherLostDir, Translate("Other Lost"), otherLostFolder},
      {SearchedDir, Translate("Searched"), ownFolder},
  };
  for (Top& top : tops) {
    // A folder that exists keeps its contents, so repeated calls are harmless to it. An empty
    // factory leaves its folder missing.
    if (top.folder || !top.make) continue;
    std::unique_ptr<TCustomDirectory> folder = top.make();
    if (!folder) continue;
    folder->SetName(top.name);
    folder->Drive = this;
    folder->Parent = nullptr;
    top.folder = std::move(folder);
  }
}

void TCustomDrive::FreeRootDirectories() {
  RootDir.reset();
  DeletedDir.reset();
  LostDir.reset();
  OtherLostDir.reset();
  SearchedDir.reset();
}

void TCustomDrive::AddTopFolderNodes(bool recursive, const std::function<void(int)>& beforeTop) {
  if (!MainForm || !MainForm->TreeLeft) return;
  ITreeSink& tree = *MainForm->TreeLeft;
  // The three arrays run in the order of the tf constants, because i - tfRoot indexes them all. A
  // new top folder needs an entry in each, and in TopDir.
  ITreeNode** nodes[] = {&MainForm->NodeRoot, &MainForm->NodeDeleted, &MainForm->NodeLost, &MainForm->NodeOtherLost,
                         &MainForm->NodeSearched};
  static constexpr int kImages[] = {3, 8, 5, 5, 2};
  const std::u16string names[] = {Translate("Root"), Translate("Deleted"), Translate("Lost"), Translate("Other Lost"),
                                  Translate("Searched")};
  for (int i = tfRoot; i <= tfSearched; ++i) {
    // Called for every index, also when that top folder turns out to be missing.
    if (beforeTop) beforeTop(i);
    TCustomDirectory* top = TopDir(i);
    if (!top) continue;
    ITreeNode* node = tree.AddNode(nullptr);
    node->SetCell(0, names[i - tfRoot]);
    node->SetImageIndex(MainForm->MapIconIndex(kImages[i - tfRoot]));
    // Must come before AddChildrenToTree, which needs a node that already carries its item.
    node->SetData(top);
    *nodes[i - tfRoot] = node;
    top->AddChildrenToTree(*MainForm, node, recursive);
    node->SetExpanded(false);
  }
}

// Both lost folders must exist before this call, as they are used without a test.
void TCustomDrive::ResetLostFolders() {
  for (TCustomDirectory* folder : {LostDir.get(), OtherLostDir.get()}) {
    folder->Clear();
    folder->ChildrenRead = false;
    // Clear empties a list but makes none. The empty list marks the folder as read, so a walk does
    // not try to read it from the volume.
    if (!folder->Children) folder->Children = std::make_unique<TItemList>();
  }
}

std::u16string TCustomDrive::FileSystemReportHeader(const std::u16string& entryTitle) {
  // The converted strings are held in an array because the c_str() pointers below must stay valid
  // until the formatting is done.
  const std::string titles[] = {Utf16ToUtf8(Translate("Name")),
                                Utf16ToUtf8(Translate("Size")),
                                Utf16ToUtf8(Translate("Date modified")),
                                Utf16ToUtf8(entryTitle),
                                Utf16ToUtf8(Translate("Condition")),
                                Utf16ToUtf8(Translate("Type")),
                                Utf16ToUtf8(Translate("Date last accessed")),
                                Utf16ToUtf8(Translate("Date created"))};
  // Titles are padded and cut to their column, except entryTitle, which is padded to 15 but not
  // cut, so a longer one pushes the rest to the right.
  return Utf8ToUtf16(StrFormat("%-20.20s  %10.10s     %-16.16s  %15s  %-10.10s  %-20.20s  %-16.16s  %-16.16s",
                               titles[0].c_str(), titles[1].c_str(), titles[2].c_str(), titles[3].c_str(),
                               titles[4].c_str(), titles[5].c_str(), titles[6].c_str(), titles[7].c_str()));
}

void TCustomDrive::SetFileSystemColumns(const std::u16string& entryTitle) {
  if (!MainForm || !MainForm->TreeRight) return;
  ITreeSink& list = *MainForm->TreeRight;
  list.ClearColumns();
  struct Column {
    std::u16string title;
    int width;
    TColumnKind kind;
    bool editable;
  };
  // The first eight columns follow the order of FileSystemReportHeader, and Location exists only
  // here. entryTitle is used as passed, so the caller must translate it.
  const Column columns[] = {{Translate("Name"), 150, TColumnKind::Text, true},
                            {Translate("Size"), 60, TColumnKind::Number, true},
                            {Translate("Date modified"), 100, TColumnKind::Date, false},
                            {entryTitle, 60, TColumnKind::Number, true},
                            {Translate("Condition"), 60, TColumnKind::Text, false},
                            {Translate("Type"), 100, TColumnKind::Text, false},
                            {Translate("Date last accessed"), 100, TColumnKind::Date, false},
                            {Translate("Date created"), 100, TColumnKind::Date, false},
                            {Translate("Location"), 400, TColumnKind::Text, false}};
  for (const Column& c : columns) list.AddColumn({c.title, c.width, c.kind, c.editable, true});
}
