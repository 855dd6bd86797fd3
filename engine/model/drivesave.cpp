// The saving engine: the selection of the file list, the destination choice
// and its refusals, folders walked into new folders of the destination,
// existing names, free space, the FAT copy choice, the questions after write
// errors, and save-and-view. Everything is created below the destination
// through open folder descriptors with recovered names cleaned first, so no
// name from the media can reach outside the destination.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <set>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/fileutil.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "core/u3.h"
#include "engine/devices/device.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/folderswitches.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "engine/model/sessionfile.h"
#include "engine/model/savedfile.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "platform/diskspace.h"

namespace {

const char kDashes[] = "---------------------------------------------------------------------";

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool AskYesNo(const std::u16string& text) {
  if (SaveContext.StatusDialog) SaveContext.StatusDialog->ResetTimeRemaining();
  return ShowMessageBox(text, u"", MsgKind::Confirmation, mbYes | mbNo) == mrYes;
}

bool Cancelled() { return SaveContext.StatusDialog && SaveContext.StatusDialog->Cancel; }

// The volume (mount point) that holds path.
std::string VolumeOf(const std::string& path) { return MountPointOf(path); }


bool EntryExists(int folderFd, const std::string& name) {
  struct stat st;
  return folderFd >= 0 && ::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// True for files that the desktop could run instead of showing: programs
// (ELF, DOS/Windows executables), scripts (a "#!" line) and the extensions of
// runnable or installable files.
bool IsProgramOrScript(const std::string& path) {
  static const char* const kExtensions[] = {
      ".exe", ".com", ".bat", ".cmd", ".scr", ".pif", ".msi", ".msp", ".vbs", ".vbe", ".js", ".jse",
      ".wsf", ".wsh", ".ps1", ".psm1", ".hta", ".cpl", ".reg", ".lnk", ".url", ".inf", ".sh", ".bash",
      ".zsh", ".csh", ".ksh", ".fish", ".command", ".py", ".pyw", ".pl", ".rb", ".php", ".lua", ".tcl",
      ".jar", ".jnlp", ".desktop", ".appimage", ".run", ".bin", ".out", ".elf", ".so", ".dll", ".deb",
      ".rpm", ".apk", ".flatpakref", ".x86_64", ".application", ".gadget", ".msc", ".xpi", ".workflow"};
  std::string lower = path.substr(path.find_last_of('/') + 1);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  const size_t dot = lower.find_last_of('.');
  if (dot != std::string::npos) {
    const std::string extension = lower.substr(dot);
    for (const char* known : kExtensions)
      if (extension == known) return true;
  }
  char head[4] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return true;  // what cannot be examined is not opened
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  if (n >= 2 && head[0] == '#' && head[1] == '!') return true;
  if (n >= 2 && head[0] == 'M' && head[1] == 'Z') return true;
  return n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
}

class TFolderSaver {
 public:
  explicit TFolderSaver(TCustomDrive& drive) : drive_(drive) {}
  int Save(TCustomDirectory* folder, const std::string& destination, int destinationFd, int depth);
  // Tells the user which folders the save left out, if any.
  void ReportSkipped() const;

 private:
  // True when the folder was met before in this save: it is one of the
  // folders being saved around it, or it is read from a place on the volume
  // that was read for this save already. Folders read for the save are
  // freed when their parent is done, so a later folder may get the same
  // address; only the place on the volume tells two of them apart. A folder
  // that holds its children already is not read from its place: a scan may
  // have assembled them (the root of a rebuilt drive, the placeholders of
  // found folders, which share the place of the folder that holds them), so
  // only the folders being saved around it can repeat it.
  bool SeenBefore(const TCustomDirectory& folder);
  // Creates (or, as the user or the options say, reuses or renames) the
  // folder's target in the destination. Returns false when the folder is
  // skipped (stop_ set when the user ended the save); name receives the
  // target's name. A folder that cannot be created is skipped: the first
  // asks whether to go on, the others are listed at the end.
  bool PrepareTarget(const std::string& destination, int destinationFd, std::string& name);

  TCustomDrive& drive_;
  // The folders being saved, outermost first; all of them are alive.
  std::vector<const TCustomDirectory*> open_;
  // The volume identities of the folders read for the save.
  std::set<uint64_t> seen_;
  // Where the folders left out would have gone.
  std::vector<std::string> skipped_;
  // The folders that could not be created, and whether the user was asked.
  std::vector<std::string> notCreated_;
  bool createAsked_ = false;
  bool stop_ = false;
};

bool TFolderSaver::SeenBefore(const TCustomDirectory& folder) {
  if (std::find(open_.begin(), open_.end(), &folder) != open_.end()) return true;
  if (folder.Children) return false;
  const uint64_t identity = folder.VolumeIdentity();
  return identity != 0 && !seen_.insert(identity).second;
}

void TFolderSaver::ReportSkipped() const {
  constexpr size_t kShown = 20;
  if (!notCreated_.empty()) {
    std::u16string text;
    for (size_t i = 0; i < notCreated_.size() && i < kShown; ++i)
      text += (i ? u"\r" : u"") +
              FillPlaceholders(Translate("Could not create directory: %s!"), {Utf8ToUtf16(notCreated_[i])});
    if (notCreated_.size() > kShown) text += u"\r...";
    ShowMessageBox(text, u"", MsgKind::Warning);
  }
  if (skipped_.empty()) return;
  std::u16string text =
      Translate("These folders were not saved: the folder structure is damaged (a folder nested too deeply or "
                "listed a second time).") +
      u"\r";
  for (size_t i = 0; i < skipped_.size() && i < kShown; ++i) text += u"\r" + Utf8ToUtf16(skipped_[i]);
  if (skipped_.size() > kShown) text += u"\r...";
  ShowMessageBox(text, u"", MsgKind::Warning);
}

bool TFolderSaver::PrepareTarget(const std::string& destination, int destinationFd, std::string& name) {
  if (EntryExists(destinationFd, name)) {
    bool renamed = false;
    if (GetSaveOptions().AutoRenameDuplicates) {
      std::u16string path = Utf8ToUtf16(destination + name);
      if (GetUniqueDirectoryW(path)) {
        name = Utf16ToUtf8(ExtractFileNameW(path));
        renamed = true;
      }
    }
    if (!renamed && !SaveContext.ReplaceAll) {
      const std::u16string text =
          FillPlaceholders(Translate("This folder already contains a folder called '%s'"),
                           {Utf8ToUtf16(destination + name)}) +
          u"\r\r" +
          Translate(
              "If the files in the existing folder have the same name as files you are saving, do you want "
              "to replace the existing files?");
      if (!AskYesNo(text)) {
        SaveContext.ReplaceAll = false;
        return false;
      }
      SaveContext.ReplaceAll = true;
    }
    return true;
  }
  if (destinationFd < 0 || ::mkdirat(destinationFd, name.c_str(), 0777) != 0) {
    DebugOutput(StrFormat("TCustomDrive.SaveDirectory: cannot create %s%s: %s", destination.c_str(), name.c_str(),
                          std::strerror(errno)), 1);
    // Nothing can be saved into it; one question, not one per folder.
    const std::string path = destination + name;
    if (!createAsked_ && !SaveContext.IgnoreWriteErrors) {
      createAsked_ = true;
      if (!AskYesNo(FillPlaceholders(Translate("Could not create directory: %s!"), {Utf8ToUtf16(path)}) + u" " +
                    Translate("Do you want to continue?"))) {
        stop_ = true;
        return false;
      }
    }
    notCreated_.push_back(path);
    return false;
  }
  return true;
}

int TFolderSaver::Save(TCustomDirectory* folder, const std::string& destination, int destinationFd, int depth) {
  if (Cancelled()) return 0;
  if (!folder) return 2;
  std::string name = SavedFileName(folder->GetName());
  if (depth > kMaxDirDepth || SeenBefore(*folder)) {
    DebugOutput(StrFormat("TCustomDrive.SaveDirectory: folder %s skipped: nested deeper than %d levels or seen before",
                          Utf16ToUtf8(folder->GetName()).c_str(), kMaxDirDepth), 1);
    skipped_.push_back(destination + name);
    return 2;
  }
  if (!PrepareTarget(destination, destinationFd, name)) return stop_ ? 0 : 2;
  // The target is opened without following a link, so a link planted in the
  // destination cannot lead the save elsewhere; the files then fail to write.
  TFolderHandle target(OpenSaveFolder(destinationFd, name, false));
  const std::string targetPath = WithSlash(destination + name);
  TContextFolder current(targetPath, target.fd());
  // The folder gets its recorded times once everything in it is written
  // (each file created in it changes them), however the loop below ends.
  struct TFolderTimes {
    int fd;
    const TCustomDirectory& folder;
    const std::string& path;
    ~TFolderTimes() { SetSavedTimes(fd, folder, path); }
  } times{target.fd(), *folder, targetPath};
  // The folder is read as the folder tree reads it, whatever the tree
  // showed before: below Deleted only the deleted files, elsewhere no
  // deleted ones.
  DirReadIncludeDeleted = folder->IsDeleted();
  DirReadOnlyDeleted = true;
  TTemporaryChildren children(*folder);
  open_.push_back(folder);
  struct TLeave {
    std::vector<const TCustomDirectory*>& open;
    ~TLeave() { open.pop_back(); }
  } leave{open_};
  int result = 2;
  for (size_t i = 0; i < folder->ChildCount(); ++i) {
    TCustomItem* child = folder->Child(i);
    int r = 2;
    if (TCustomFile* file = child->AsFile()) {
      r = drive_.SaveFile(file, targetPath);
    } else if (TCustomDirectory* sub = child->AsDirectory(); sub && sub != folder && SaveContext.Recursive) {
      r = Save(sub, targetPath, target.fd(), depth + 1);
    }
    ProcessMainFormMessages();
    if (r == 0 || Cancelled()) return 0;
    result = 1;
  }
  return result;
}

}  // namespace

bool TCustomDrive::DestinationOnSourceDisk(const std::string& destination) const {
  TSaveEnvironment& env = SaveEnvironment();
  return env.OnSourceDisk && env.OnSourceDisk(*this, destination);
}

std::string TCustomDrive::GetDefaultSavePath() {
  const TSaveOptions options = GetSaveOptions();
  TSaveEnvironment& env = SaveEnvironment();
  const std::string programFolder = env.ProgramFolder ? env.ProgramFolder() : std::string();
  const std::string programVolume = VolumeOf(programFolder);
  std::string firstDrive;
  for (const TSaveVolume& volume : env.Volumes ? env.Volumes() : std::vector<TSaveVolume>()) {
    if (!(volume.deviceType & static_cast<uint32_t>(options.SaveToDeviceTypeMask))) continue;
    if (options.DoNotSaveOnExecutionDrive && volume.mountPoint == programVolume) continue;
    if (!options.allowSavingOnSameDevice && DestinationOnSourceDisk(volume.mountPoint)) continue;
    firstDrive = volume.mountPoint;
    break;
  }
  // The branding value may hold placeholders of the branding texts, which
  // the translation fills in.
  std::string path = options.DefaultSavePath.empty() ? std::string() : Utf16ToUtf8(Translate(options.DefaultSavePath));
  std::replace(path.begin(), path.end(), '\\', '/');
  if (!path.empty()) {
    if (path.find("%firstlocalsavedrive%") != std::string::npos && firstDrive.empty()) {
      path.clear();
    } else {
      auto replace = [&path](const std::string& key, const std::string& value) {
        for (size_t at = path.find(key); at != std::string::npos; at = path.find(key, at + value.size()))
          path.replace(at, key.size(), value);
      };
      auto trimmed = [](std::string s) {
        while (s.size() > 1 && s.back() == '/') s.pop_back();
        return s;
      };
      replace("%firstlocalsavedrive%", trimmed(firstDrive));
      replace("%appdrive%", trimmed(programVolume));
      replace("%apppath%", trimmed(programFolder));
      replace("%personal%", env.DocumentsFolder ? trimmed(env.DocumentsFolder()) : std::string());
      replace("%desktopdirectory%", env.DesktopFolder ? trimmed(env.DesktopFolder()) : std::string());
      for (size_t at = path.find("//"); at != std::string::npos; at = path.find("//")) path.erase(at, 1);
    }
  }
  if (path.empty() && env.DocumentsFolder) path = env.DocumentsFolder();
  if (path.empty()) path = programFolder;
  struct stat st;
  if (!path.empty() && ::stat(path.c_str(), &st) != 0) ::mkdir(path.c_str(), 0777);
  return path;
}

bool TCustomDrive::SelectSaveDirectory(TCustomItem* item, int64_t requiredBytes) {
  const TSaveOptions options = GetSaveOptions();
  TSaveEnvironment& env = SaveEnvironment();
  const std::u16string caption = Translate("Select Directory...");
  DirSelectDialog.SetDirectory(GetDefaultSavePath());
  if (item) DirSelectDialog.SetFileName(SavedFileName(item->GetName()));
  for (;;) {
    if (!DirSelectDialog.Execute()) return false;
    const std::string folder = DirSelectDialog.GetDirectory();
    if (options.DoNotSaveOnExecutionDrive && env.ProgramFolder &&
        VolumeOf(folder) == VolumeOf(env.ProgramFolder()))
      continue;
    if (!options.allowSavingOnSameDevice && DestinationOnSourceDisk(folder)) {
      std::u16string text = Translate("NOTICE: Do NOT save to a drive you wish to recover data from!");
      if (const std::u16string reason = Device ? Device->DestinationOnSourceReason() : std::u16string(); !reason.empty())
        text += u"\r\n\r\n" + reason;
      ShowMessageBox(text, caption, MsgKind::Warning);
      continue;
    }
    const int64_t free = env.FreeSpace ? env.FreeSpace(folder) : 0;
    if (free < requiredBytes) {
      ShowMessageBox(FillPlaceholders(Translate("Not enough disk space on drive %s!"), {Utf8ToUtf16(VolumeOf(folder))}),
                     caption, MsgKind::Error);
      continue;
    }
    const std::string chosen = DirSelectDialog.GetFileName();
    if (item && !chosen.empty() && chosen != SavedFileName(item->GetName())) item->Rename(Utf8ToUtf16(chosen));
    return true;
  }
}

bool ChooseSaveFATCopy(TCustomFile& file) {
  auto* chained = dynamic_cast<IClusterChainFile*>(&file);
  if (!chained) return true;
  uint32_t proposed = SaveContext.FATNo;
  const bool sound = chained->CheckChain(proposed);
  SaveContext.FATNo = proposed;
  if (sound) return true;
  if (GetSaveOptions().ManualFATSelectionForBadFiles) {
    FATSelectDialog.FATCount = static_cast<uint8_t>(std::clamp(chained->FATCount(), 2, 255));
    FATSelectDialog.Choice = static_cast<uint8_t>(std::min<uint32_t>(proposed, 255));
    if (FATSelectDialog.Execute()) SaveContext.FATNo = FATSelectDialog.Choice;
  } else {
    SaveContext.FATNo = 1;
  }
  return false;
}

int TCustomDrive::SaveFile(TCustomFile* file, const std::string& destination) {
  if (RefuseDriveWithoutDevice(*this)) return 0;
  if (Flags & dfNotMounted) {
    DebugOutput(StrFormat("TCustomDrive.SaveFile: process canceled - drive %s has not been properly mounted",
                          Utf16ToUtf8(GetName()).c_str()), 1);
    ShowMessageBox(
        FillPlaceholders(Translate("Nothing can be saved: drive %s has not been properly mounted."), {GetName()}), u"",
        MsgKind::Error);
    return 0;
  }
  if (!file) return 1;
  const std::string folder = WithSlash(destination);
  TFolderHandle opened(folder == SaveContext.FolderPath
                           ? -1
                           : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int folderFd = folder == SaveContext.FolderPath ? SaveContext.FolderFd : opened.fd();
  TContextFolder current(folder, folderFd);
  const std::string name = SavedFileName(file->GetName());
  std::u16string oldName;
  bool renamed = false;
  if (!SaveContext.ReplaceAll && EntryExists(folderFd, name)) {
    std::u16string path = Utf8ToUtf16(folder + name);
    if (SaveContext.AutoRename && GetUniqueFileNameW(path)) {
      oldName = file->GetName();
      SaveContext.ReservedName = Utf16ToUtf8(ExtractFileNameW(path));
      file->Rename(ExtractFileNameW(path));
      renamed = true;
    } else {
      const std::u16string text =
          FillPlaceholders(Translate("This folder already contains a file called '%s'"), {Utf8ToUtf16(folder + name)}) +
          u"\r\r" + Translate("Would you like to replace the existing file?");
      if (!AskYesNo(text)) return 2;
      SaveContext.ReplaceAll = true;
    }
  }
  TSaveEnvironment& env = SaveEnvironment();
  bool ok = false;
  SaveContext.WriteFailed = false;
  const int64_t free = env.FreeSpace ? env.FreeSpace(folder) : 0;
  if (free < file->Size && !(env.IsNetworkFolder && env.IsNetworkFolder(folder))) {
    SaveContext.WriteFailed = true;
    ShowMessageBox(FillPlaceholders(Translate("Cannot save file %s. There is not enough free space on drive %s."),
                                    {file->GetName(), Utf8ToUtf16(VolumeOf(folder))}),
                   u"", MsgKind::Error);
  } else {
    const bool chainOk = ChooseSaveFATCopy(*file);
    DebugOutput(StrFormat("TcustomDrive.SaveFile: Saving file %s, size: %lld, FATOk=%d FATNo=%u",
                          Utf16ToUtf8(file->GetName()).c_str(), static_cast<long long>(file->Size), chainOk ? 1 : 0,
                          SaveContext.FATNo), 2);
    ok = file->SaveTo(folder);
  }
  if (renamed) file->Rename(oldName);
  SaveContext.ReservedName.clear();
  if (SaveContext.IgnoreWriteErrors) ok = true;
  if (!ok) {
    // A file the destination took whole but the source could not give is
    // not a write error.
    const std::u16string failure = SaveContext.WriteFailed ? Translate("Error writing to file %s")
                                                           : Translate("Error reading the source of file %s");
    const std::u16string text =
        FillPlaceholders(failure, {Utf8ToUtf16(folder + name)}) + u". " + Translate("Do you want to continue?");
    if (!AskYesNo(text)) return 0;
    SaveContext.IgnoreWriteErrors = true;
  }
  return 1;
}

int TCustomDrive::SaveDirectory(TCustomDirectory* folder, const std::string& destination) {
  const std::string target = WithSlash(destination);
  TFolderHandle opened(target == SaveContext.FolderPath ? -1
                                                        : ::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const int fd = target == SaveContext.FolderPath ? SaveContext.FolderFd : opened.fd();
  // The saver sets the reading switches for each folder it reads.
  TFolderSwitchesKeeper switches;
  TFolderSaver saver(*this);
  const int result = saver.Save(folder, target, fd, 0);
  saver.ReportSkipped();
  return result;
}

namespace {

// Shows the progress dialog for a save and, whatever happens, hides it and
// enables the main window again at the end.
class TSaveDialogScope {
 public:
  TSaveDialogScope(int64_t total) {
    if (MainForm) MainForm->SetEnabled(false);
    StatusDialog.Init(Translate("Saving files..."), Translate("Preparing for saving..."), u"", u"", u"", true, true,
                      true);
    StatusDialog.Total = total;
    StatusDialog.UpdateInterval = 500;
    StatusDialog.Show();
  }
  ~TSaveDialogScope() {
    StatusDialog.Hide();
    if (MainForm) MainForm->SetEnabled(true);
  }
  TSaveDialogScope(const TSaveDialogScope&) = delete;
  TSaveDialogScope& operator=(const TSaveDialogScope&) = delete;
};

// Logs the closing line of a save however it ends.
class TClosingLine {
 public:
  ~TClosingLine() { DebugOutput(std::string("TCustomDrive.SaveTreeItems: ") + kDashes, 1); }
};

TCustomItem* RowItem(ITreeSink& list, int index) {
  ITreeNode* node = list.Selected(index);
  return node ? node->Data() : nullptr;
}

int64_t SelectionSize(ITreeSink& list) {
  int64_t total = 0;
  for (int i = 0; i < list.SelectedCount() && !StatusDialog.Cancel; ++i) {
    try {
      TCustomItem* item = RowItem(list, i);
      if (!item) continue;
      if (TCustomFile* file = item->AsFile()) {
        total += file->Size;
      } else if (TCustomDirectory* folder = item->AsDirectory()) {
        folder->ForEachChild(
            [&total](TCustomItem* child, void*) {
              if (TCustomFile* file = child->AsFile()) total += file->Size;
              return !StatusDialog.Cancel;
            },
            nullptr);
      }
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TcustomDrive.SaveTreeItems: EXCEPTION1 occured %s at address: %p; i=%d", e.what(),
                            static_cast<const void*>(&e), i), 1);
    }
  }
  return total;
}

// Starts the mail-store reader on a saved mail store; true when it started.
bool StartMailReader(const std::string& folder, const std::string& name) {
  const TSaveOptions options = GetSaveOptions();
  TSaveEnvironment& env = SaveEnvironment();
  if (!env.StartProgram) return false;
  const std::string program = (env.ProgramFolder ? env.ProgramFolder() : std::string()) + options.postvanepath;
  std::vector<std::string> args;
  if ((IsU3DeviceAvailable() && options.u3onlyremovabledrives) || options.onlyremovabledrives)
    args.push_back("-showremovableonly");
  const std::string* language = CurrentLangAbbrev();
  if (language && !language->empty()) {
    args.push_back("-lang");
    args.push_back(*language);
  }
  args.push_back("-mailbox");
  args.push_back(name);
  std::string shown;
  for (const std::string& arg : args) shown += (shown.empty() ? "" : " ") + arg;
  DebugOutput(StrFormat("TCustomDrive.SaveAndExecute: File has email extension, trying to execute with postvane at "
                        "%s %s", program.c_str(), shown.c_str()), 1);
  return env.StartProgram(program, args, folder) > 32;
}

// Opens a saved file for viewing. Programs and scripts are never handed to
// the desktop, which might run them.
void OpenSavedFile(const std::string& folder, const std::string& name) {
  const std::string path = folder + name;
  if (IsProgramOrScript(path)) {
    DebugOutput("TCustomDrive.SaveAndExecute: " + path + " is a program or script; it is saved but not opened", 1);
    return;
  }
  TSaveEnvironment& env = SaveEnvironment();
  const int error = env.OpenDocument ? env.OpenDocument(path, folder) : ENOSYS;
  if (error != 0) DebugOutput(StrFormat("TCustomDrive.SaveAndExecute: File execution error %d", error), 1);
}

}  // namespace

void TCustomDrive::SaveTreeItems(ITreeSink& fileList) {
  DebugOutput(std::string("TCustomDrive.SaveTreeItems: entered ") + kDashes, 1);
  const int selected = fileList.SelectedCount();
  DebugOutput(StrFormat("TCustomDrive.SaveTreeItems: User selected save files; selectedcount%d", selected), 1);
  if (selected <= 0 || !fileList.Selected(0) || RefuseDriveWithoutDevice(*this)) return;
  TClosingLine closing;
  DirReadOnlyDeleted = true;
  ForEachRecursive = true;
  if (GetFileSystemName().rfind(u"FAT", 0) == 0 && MainForm && MainForm->TreeLeft) {
    ITreeNode* node = MainForm->TreeLeft->SelectedCount() > 0 ? MainForm->TreeLeft->Selected(0) : nullptr;
    DirReadIncludeDeleted = MainForm->NodeDeleted && IsAtOrBelow(node, MainForm->NodeDeleted);
  }
  TSaveBuffer buffer;
  DebugOutput("TCustomDrive.SaveTreeItems: Determining overall size of files to be saved...", 1);
  TSaveDialogScope dialog(0);
  const int64_t total = SelectionSize(fileList);
  DebugOutput(StrFormat("TCustomDrive.SaveTreeItems: ...overall size is: %lld", static_cast<long long>(total)), 1);
  StatusDialog.Total = total;
  StatusDialog.ResetProgress();
  if (StatusDialog.Cancel) {
    DebugOutput("TCustomDrive.SaveTreeItems: ...saving canceled by user", 1);
    return;
  }
  SaveContext.ReplaceAll = false;
  if (!SelectSaveDirectory(RowItem(fileList, 0), total)) return;
  SaveContext.StatusDialog = &StatusDialog;
  SaveContext.Recursive = ForEachRecursive;
  SaveContext.IgnoreWriteErrors = false;
  SaveContext.AutoRename = GetSaveOptions().AutoRenameDuplicates;
  const std::string destination = WithSlash(DirSelectDialog.GetDirectory());
  StatusDialog.SetTexts(u"", Translate("Saving files..."), u"", u"", u"");
  int saved = 0;
  for (int i = 0; i < fileList.SelectedCount(); ++i) {
    try {
      TCustomItem* item = RowItem(fileList, i);
      int result = 2;
      if (TCustomFile* file = item ? item->AsFile() : nullptr)
        result = SaveFile(file, destination);
      else if (TCustomDirectory* folder = item ? item->AsDirectory() : nullptr)
        result = SaveDirectory(folder, destination);
      else
        continue;
      if (result == 0) break;
      ++saved;
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TcustomDrive.SaveTreeItems: EXCEPTION2 occured %s at address: %p; i=%d", e.what(),
                            static_cast<const void*>(&e), i), 1);
    }
    ProcessMainFormMessages();
    if (StatusDialog.Cancel) break;
  }
  DebugOutput(StatusDialog.Cancel ? "TCustomDrive.SaveTreeItems: ...saving canceled by user"
                                  : "TCustomDrive.SaveTreeItems: ...done (saving all files)", 1);
  DebugOutput(StrFormat("TCustomDrive.SaveTreeItems: %d items saved", saved), 1);
}

void TCustomDrive::SaveAndExecute(TCustomFile* file, const std::string& destination) {
  if (!file || RefuseDriveWithoutDevice(*this)) return;
  TSaveBuffer buffer;
  TSaveDialogScope dialog(file->Size);
  SaveContext.StatusDialog = &StatusDialog;
  SaveContext.ReplaceAll = true;
  SaveContext.IgnoreWriteErrors = false;
  SaveContext.AutoRename = true;
  const std::string folder = WithSlash(destination);
  if (SaveFile(file, folder) != 1) return;
  const std::string name = SavedFileName(file->GetName());
  if (IsMailStoreFile(name) && GetSaveOptions().EnableEmailRecovery && StartMailReader(folder, name)) return;
  OpenSavedFile(folder, name);
}
