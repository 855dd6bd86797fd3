// The wipe engine: the selected rows of the file list are overwritten with
// the pattern 0xAA in pieces of WipeBufferSize bytes, flushed and deleted,
// folders afterwards removed, and every step goes to the wipe report and the
// log. Only what the user sees as a live file of the mounted volume is
// touched: items below "Root" that are neither deleted nor lost, on a drive
// of a logical drive of this computer that is mounted, reached from the
// mount point one plain name at a time without following links or leaving
// the volume, and only when the file found there is a regular file of the
// listed size (and of the listed inode where the file system fixes it).
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "core/wipereport.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/modelswitches.h"
#include "engine/model/wipeenvironment.h"
#include "platform/mountedvolume.h"

namespace {

const char kDashes[] = "---------------------------------------------------------------------";
constexpr uint32_t kWipeBufferSize = 0x200000;
constexpr uint8_t kWipePattern = 0xAA;

// The volume of the running wipe (one wipe at a time, on the UI thread).
struct TWipeState {
  MountedVolume* volume = nullptr;
  std::string mountPoint;
  int depth = 0;
  // Whether the wipe has changed the volume: written over a file, removed
  // a file or a folder.
  bool changed = false;
};
TWipeState Wipe;

std::u16string Num(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

std::u16string Line(const char* english, std::initializer_list<std::u16string> values) {
  return FillPlaceholders(Translate(english), values);
}

void Report(const std::u16string& line) { AddWipeReportLine(line); }

// Reports the line and logs it.
void ReportAndLog(const std::u16string& line) {
  Report(line);
  DebugOutput(Utf16ToUtf8(line), 1);
}

std::u16string ErrorMessage(int error) { return Utf8ToUtf16(std::strerror(error)); }

bool Cancelled() { return StatusDialog.Cancel; }

// Whether item is a live item of drive's "Root": neither it nor a folder
// above it is deleted, lost or an audio track, and its top folder is "Root".
// A top folder itself is not a live item.
bool InLiveTree(const TCustomDrive& drive, const TCustomItem& item) {
  if (item.Drive != &drive || !drive.RootDir || !item.Parent) return false;
  const TCustomItem* current = &item;
  for (int steps = 0; current->Parent; ++steps) {
    if (steps > kMaxDirDepth || current->Flags != 0) return false;
    current = current->Parent;
  }
  return current == drive.RootDir.get();
}

// The names below "Root" down to the live item's own, each a plain name that
// stands for the item's name unchanged; false when there is none such.
bool LivePath(const TCustomDrive& drive, const TCustomItem& item, std::vector<std::string>& path) {
  path.clear();
  if (!InLiveTree(drive, item)) return false;
  for (const TCustomItem* current = &item; current->Parent; current = current->Parent) {
    const std::string name = Utf16ToUtf8(current->GetName());
    if (!IsPlainName(name) || Utf8ToUtf16(name) != current->GetName()) return false;
    path.push_back(name);
  }
  std::reverse(path.begin(), path.end());
  return true;
}

std::u16string ShownPath(const std::vector<std::string>& path) {
  std::string shown = Wipe.mountPoint;
  for (const std::string& name : path) {
    if (shown.empty() || shown.back() != '/') shown += '/';
    shown += name;
  }
  return Utf8ToUtf16(shown);
}

// The wipe's pattern buffer, on the drive's fields for the wipe's duration.
class TWipeBuffer {
 public:
  explicit TWipeBuffer(TCustomDrive& drive) : drive_(drive), data_(new uint8_t[kWipeBufferSize]) {
    std::memset(data_.get(), kWipePattern, kWipeBufferSize);
    drive_.WipeBuffer = data_.get();
    drive_.WipeBufferSize = kWipeBufferSize;
  }
  ~TWipeBuffer() {
    drive_.WipeBuffer = nullptr;
    drive_.WipeBufferSize = 0;
  }
  TWipeBuffer(const TWipeBuffer&) = delete;
  TWipeBuffer& operator=(const TWipeBuffer&) = delete;

 private:
  TCustomDrive& drive_;
  std::unique_ptr<uint8_t[]> data_;
};

// Shows the progress dialog for the wipe and hides it however the wipe ends.
class TWipeDialogScope {
 public:
  TWipeDialogScope() {
    StatusDialog.Init(Translate("Wipe..."), Translate("Wiping is in progress - please wait."),
                      Line("Wiped files: %d", {u"0"}), Line("Wiped folders: %d", {u"0"}), u"", true, true, true);
    StatusDialog.Show();
  }
  ~TWipeDialogScope() { StatusDialog.Hide(); }
  TWipeDialogScope(const TWipeDialogScope&) = delete;
  TWipeDialogScope& operator=(const TWipeDialogScope&) = delete;
};

// Keeps the volume of the running wipe and logs the closing line.
class TWipeVolumeScope {
 public:
  TWipeVolumeScope(MountedVolume& volume, const std::string& mountPoint) {
    Wipe.volume = &volume;
    Wipe.mountPoint = mountPoint;
    Wipe.depth = 0;
  }
  ~TWipeVolumeScope() {
    Wipe = TWipeState();
    DebugOutput(std::string("TCustomDrive.WipeTreeItems: ") + kDashes, 1);
  }
  TWipeVolumeScope(const TWipeVolumeScope&) = delete;
  TWipeVolumeScope& operator=(const TWipeVolumeScope&) = delete;
};

void ShowErasedCounts(const TCustomDrive& drive) {
  StatusDialog.SetTexts(u"", u"", Line("Erased files: %d", {Num(drive.WipedFiles)}),
                        Line("Erased folders: %d", {Num(drive.WipedFolders)}), u"");
  ProcessMainFormMessages();
}

// The bytes of the live files without item flags that the selection holds.
int64_t SelectionSize(const std::vector<TCustomItem*>& items) {
  int64_t total = 0;
  for (TCustomItem* item : items) {
    if (Cancelled()) break;
    try {
      if (item->Flags != 0) continue;
      if (TCustomFile* file = item->AsFile()) {
        total += std::max<int64_t>(file->Size, 0);
      } else if (TCustomDirectory* folder = item->AsDirectory()) {
        folder->ForEachChild(
            [&total](TCustomItem* child, void*) {
              if (TCustomFile* file = child->AsFile(); file && file->Flags == 0)
                total += std::max<int64_t>(file->Size, 0);
              return !Cancelled();
            },
            nullptr);
      }
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TcustomDrive.WipeDirectory: EXCEPTION1 occured %s at address: %p", e.what(),
                            static_cast<const void*>(&e)), 1);
      break;
    }
  }
  return total;
}

// Whether the drive is one whose live volume may be written: a drive of a
// detected volume (no lost, rebuilt or raw drive), not read from a session
// and properly mounted.
bool WipeableDrive(const TCustomDrive& drive) {
  return !drive.IsLostDrive() &&
         (drive.Flags & (dfFromSession | dfNotMounted | dfImageNotOpened | dfNoSystemDevice)) == 0;
}

}  // namespace

std::u16string TCustomDrive::WipeRefusal() const {
  if (!WipeableDrive(*this))
    return Line("Files/ folders of drive %s cannot be wiped: it is a lost, rebuilt or loaded drive, or it is not "
                "properly mounted.",
                {GetName()});
  const TWipeEnvironment& env = WipeEnvironment();
  const std::string mountPoint = env.VolumeRoot ? env.VolumeRoot(*this) : std::string();
  if (mountPoint.empty()) {
    const std::string fuse = env.FuseMount ? env.FuseMount(*this) : std::string();
    if (!fuse.empty())
      return Line("Files/ folders of drive %s cannot be wiped: its volume is mounted through FUSE at %s, which the "
                  "wipe cannot reach.",
                  {GetName(), Utf8ToUtf16(fuse)});
    return Line("Files/ folders of drive %s cannot be wiped: its volume is not mounted on this computer.", {GetName()});
  }
  MountedVolume volume;
  if (const int error = volume.Open(mountPoint); error != 0)
    return Line("Files/ folders of drive %s cannot be wiped: its mount point %s cannot be opened (%s).",
                {GetName(), Utf8ToUtf16(mountPoint), ErrorMessage(error)});
  return {};
}

std::u16string TCustomDrive::WipeRefusal(const std::vector<TCustomItem*>& selection) const {
  if (std::u16string refusal = WipeRefusal(); !refusal.empty()) return refusal;
  const TCustomItem* first = nullptr;
  for (const TCustomItem* item : selection) {
    if (!item || !(item->AsFile() || item->AsDirectory())) continue;
    if (InLiveTree(*this, *item)) return {};
    if (!first) first = item;
  }
  if (!first) return {};
  return Line(first->AsFile() ? "Cannot wipe deleted or lost file: %s" : "Cannot wipe deleted or lost folder: %s",
              {first->GetName()});
}

int TCustomDrive::WipeFile(TCustomFile* file) {
  int result = 2;
  try {
    if (!file) return 2;
    std::vector<std::string> path;
    if (!Wipe.volume || !WipeBuffer || WipeBufferSize == 0) {
      DebugOutput("TcustomDrive.WipeFile: no wipe is running", 1);
      return 2;
    }
    if (!LivePath(*this, *file, path)) {
      ReportAndLog(Line("Error: %s is not the listed item; it is left alone.", {file->GetName()}));
      return 2;
    }
    const std::u16string shown = ShownPath(path);
    VolumeFile target;
    int error = 0;
    const VolumeOpenResult opened =
        Wipe.volume->OpenFileForWriting(path, file->Size, file->VolumeFileId(), target, error);
    if (opened == VolumeOpenResult::NotListedFile) {
      ReportAndLog(Line("Error: %s is not the listed item; it is left alone.", {shown}));
    } else if (opened == VolumeOpenResult::AccessError) {
      ReportAndLog(Line("Error: cannot get access to file %s, %d bytes. Code: %d, Msg: %s",
                        {shown, u"0", Num(error), ErrorMessage(error)}));
      ReportAndLog(Translate(
          "This file is probably used by another application or you do not have the rights to write to it."));
    } else {
      const int64_t size = target.size();
      DebugOutput(StrFormat("TcustomDrive.WipeFile: wiping %s, size=%lld", Utf16ToUtf8(shown).c_str(),
                            static_cast<long long>(size)), 1);
      int64_t written = 0;
      int writeError = 0;
      while (written < size && !Cancelled()) {
        const size_t piece = static_cast<size_t>(std::min<int64_t>(WipeBufferSize, size - written));
        const ssize_t n = ::pwrite(target.fd(), WipeBuffer, piece, written);
        if (n <= 0) {
          writeError = n < 0 ? errno : EIO;
          break;
        }
        written += n;
        Wipe.changed = true;
        // Each piece reaches the disk before the next is written: a wipe
        // stopped half-way leaves none of the overwritten bytes only in the
        // page cache.
        if (::fdatasync(target.fd()) != 0) {
          writeError = errno;
          break;
        }
        StatusDialog.AddProgress(n);
        ProcessMainFormMessages();
      }
      if (writeError == 0 && ::fsync(target.fd()) != 0) writeError = errno;
      bool failed = writeError != 0;
      if (failed) {
        ReportAndLog(Line("Error: cannot wipe file %s at position %d/%d bytes. Code: %d, Msg: %s",
                          {shown, Num(written), Num(size), Num(writeError), ErrorMessage(writeError)}));
      } else if (written < size) {
        ReportAndLog(Line("User canceled at file: %s, position %d", {shown, Num(written)}));
      } else {
        ReportAndLog(Line("File wiped: %s, %d bytes", {shown, Num(size)}));
        ++WipedFiles;
      }
      DebugOutput("TcustomDrive.WipeFile: closing and deleting file...", 1);
      const int removeError = MountedVolume::RemoveFile(target);
      if (removeError != 0) target.RestoreMode();
      target.Close();
      if (removeError != 0) {
        ReportAndLog(Line("Error: could not remove file %s. Code: %d, Msg: %s",
                          {shown, Num(removeError), ErrorMessage(removeError)}));
        failed = true;
      } else {
        Wipe.changed = true;
        if (file->Parent) file->Parent->TakeChild(file);  // frees the item
      }
      result = failed ? 2 : 0;
    }
    ShowErasedCounts(*this);
    DebugOutput(StrFormat("TcustomDrive.WipeFile: exiting, result=%d", result), 1);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TcustomDrive.WipeFile: EXCEPTION2 occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)), 1);
    result = 2;
  }
  return result;
}

int TCustomDrive::WipeDirectory(TCustomDirectory* folder) {
  if (Cancelled()) return 1;
  if (!folder || !Wipe.volume) return 2;
  std::vector<std::string> path;
  if (!LivePath(*this, *folder, path) || Wipe.depth >= kMaxDirDepth) {
    ReportAndLog(Line("Error: %s is not the listed item; it is left alone.", {folder->GetName()}));
    return 2;
  }
  const std::u16string shown = ShownPath(path);
  if (const int error = Wipe.volume->CheckFolder(path); error != 0) {
    ReportAndLog(Line("Error: cannot get access to folder %s. Code: %d, Msg: %s",
                      {shown, Num(error), ErrorMessage(error)}));
    return 2;
  }
  bool error = false;
  ++Wipe.depth;
  {
    TTemporaryChildren children(*folder);
    StatusDialog.ResetTimeRemaining();
    if (folder->ChildCount() > 0)
      Report(Line("Processing folder %s, %d items", {folder->GetName(), Num(static_cast<int64_t>(folder->ChildCount()))}));
    size_t index = 0;
    while (index < folder->ChildCount() && !Cancelled()) {
      TCustomItem* child = folder->Child(index);
      const size_t before = folder->ChildCount();
      int result = 0;
      try {
        if (!child || child->Flags != 0) {
          // deleted and lost children are passed over
        } else if (TCustomFile* file = child->AsFile()) {
          result = WipeFile(file);
        } else if (TCustomDirectory* sub = child->AsDirectory()) {
          result = WipeDirectory(sub);
        }
      } catch (const std::exception& e) {
        DebugOutput(StrFormat("TcustomDrive.WipeDirectory: EXCEPTION1 occured %s at address: %p", e.what(),
                              static_cast<const void*>(&e)), 1);
        result = 2;
      }
      if (result == 2) error = true;
      // A wiped child has left the list; the next one now stands at index.
      if (folder->ChildCount() == before) ++index;
      ShowErasedCounts(*this);
    }
  }
  --Wipe.depth;
  if (Cancelled()) return 1;
  // A folder that stays (a child failed, or it cannot be removed) still
  // counts among the folders the wipe went through.
  if (error) {
    ++WipedFolders;
    return 2;
  }
  try {
    const int removeError = Wipe.volume->RemoveFolder(path);
    if (removeError != 0) {
      ReportAndLog(Line("Error: could not remove folder %s.", {shown}));
      DebugOutput(StrFormat("TcustomDrive.WipeDirectory: rmdir: %s", std::strerror(removeError)), 1);
      ++WipedFolders;
      return 2;
    }
    ReportAndLog(Line("Folder %s has been wiped", {shown}));
    Wipe.changed = true;
    ++WipedFolders;
    if (folder->Parent) folder->Parent->TakeChild(folder);  // frees the folder
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TcustomDrive.WipeDirectory: EXCEPTION3 occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)), 1);
    return 2;
  }
  return 0;
}

void TCustomDrive::WipeTreeItems(ITreeSink& fileList) {
  std::vector<TCustomItem*> items;
  for (int i = 0; i < fileList.SelectedCount(); ++i) {
    ITreeNode* node = fileList.Selected(i);
    if (TCustomItem* item = node ? node->Data() : nullptr) items.push_back(item);
  }
  WipeItems(items);
}

void TCustomDrive::WipeItems(const std::vector<TCustomItem*>& selection) {
  DebugOutput(std::string("TCustomDrive.WipeTreeItems: entered ") + kDashes, 1);
  TWipeBuffer buffer(*this);
  MountedVolume volume;
  const std::string mountPoint = WipeableDrive(*this) && WipeEnvironment().VolumeRoot
                                     ? WipeEnvironment().VolumeRoot(*this)
                                     : std::string();
  TWipeVolumeScope scope(volume, mountPoint);
  DebugOutput("TCustomDrive.WipeTreeItems: determining overall size of files to be wiped...", 1);
  TWipeDialogScope dialog;
  DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: Tree.SelectedCount is: %d", static_cast<int>(selection.size())),
              1);
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  ForEachRecursive = true;
  // Wiping frees items: an item listed twice is wiped once, and one that
  // lies inside a listed folder goes with that folder.
  std::vector<TCustomItem*> items;
  std::set<TCustomItem*> seen;
  for (TCustomItem* item : selection)
    if (item && (item->AsFile() || item->AsDirectory()) && seen.insert(item).second) items.push_back(item);
  std::vector<TCustomDirectory*> folders;
  for (TCustomItem* item : items)
    if (TCustomDirectory* folder = item->AsDirectory()) folders.push_back(folder);
  std::erase_if(items, [&folders](TCustomItem* item) {
    return std::any_of(folders.begin(), folders.end(),
                       [item](TCustomDirectory* folder) { return item != folder && item->LiesInside(folder); });
  });
  const int64_t total = SelectionSize(items);
  DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: ...overall size is: %lld", static_cast<long long>(total)), 1);
  Report(Line("Total data size: %d bytes", {Num(total)}));
  StatusDialog.Total = total;
  StatusDialog.UpdateInterval = 500;
  StatusDialog.ResetProgress();
  bool errors = false;
  if (!Cancelled()) {
    WipedFiles = 0;
    WipedFolders = 0;
    DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: itemcount is: %d", static_cast<int>(items.size())), 1);
    const int openError = mountPoint.empty() ? ENODEV : volume.Open(mountPoint);
    if (openError != 0) {
      std::u16string refusal = WipeRefusal();
      if (refusal.empty())
        refusal = Translate(
            "Files/ folders on this device cannot be wiped. Please choose a logical drive in the drive selection.");
      ReportAndLog(refusal);
      DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: no mounted volume to wipe on: %s", std::strerror(openError)),
                  1);
      errors = !items.empty();
    }
    for (size_t i = 0; i < items.size() && volume.IsOpen(); ++i) {
      int result = 0;
      try {
        if (TCustomFile* file = items[i]->AsFile()) {
          DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: item no %d is a file", static_cast<int>(i)), 1);
          if (!InLiveTree(*this, *file)) {
            ReportAndLog(Line("Cannot wipe deleted or lost file: %s", {file->GetName()}));
            result = 2;
          } else {
            result = WipeFile(file);
          }
          DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: %d done, res=%d", static_cast<int>(i), result), 1);
        } else if (TCustomDirectory* folder = items[i]->AsDirectory()) {
          DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: item no %d is a folder", static_cast<int>(i)), 1);
          if (!InLiveTree(*this, *folder)) {
            ReportAndLog(Line("Cannot wipe deleted or lost folder: %s", {folder->GetName()}));
            result = 2;
          } else {
            result = WipeDirectory(folder);
          }
        }
      } catch (const std::exception& e) {
        DebugOutput(StrFormat("TcustomDrive.WipeTreeItems: EXCEPTION2 occured %s at address: %p", e.what(),
                              static_cast<const void*>(&e)), 1);
        result = 2;
      }
      if (result == 2) errors = true;
      if (result == 1) break;
      ProcessMainFormMessages();
      if (Cancelled()) break;
    }
  }
  Report(u"");
  if (WipedFolders == 0) WipedFolders = 1;
  Report(Line("%d file(s) in %d folder(s) wiped", {Num(WipedFiles), Num(WipedFolders)}));
  DebugOutput(StrFormat("TCustomDrive.WipeTreeItems: %u files in %u directories wiped", WipedFiles, WipedFolders), 1);
  Report(u"");
  // A wipe that refused every item wrote nothing: it has no write errors.
  if (Cancelled())
    ReportAndLog(Translate("Wipe has been aborted by user"));
  else if (errors && !Wipe.changed)
    ReportAndLog(Translate("Wipe finished: nothing was wiped"));
  else if (errors)
    ReportAndLog(Translate("Wipe finished with write errors"));
  else
    ReportAndLog(Translate("Wipe successfully finished"));
}
