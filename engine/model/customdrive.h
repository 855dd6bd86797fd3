// The base of every drive: a volume on a device (FAT, NTFS, CD or the files
// found by a raw signature scan) with its five top folders, "Root",
// "Deleted", "Lost", "Other Lost" and "Searched", which the drive owns and
// through them every found item. Each file system derives its drive from it
// and implements the abstract operations; saving and wiping work on every
// drive through the operations of this class.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/model/customdirectory.h"
#include "engine/model/modelflags.h"

class TDevice;
class ITreeSink;
class TStream;

// Makes a new, empty folder of some class for CreateRootDirectories.
using TDirectoryFactory = std::function<std::unique_ptr<TCustomDirectory>()>;

// The five top folders by their number in session files.
enum TTopFolder : int { tfRoot = 1, tfDeleted = 2, tfLost = 3, tfOtherLost = 4, tfSearched = 5 };

class TCustomDrive {
 public:
  // All fields zero or empty, no device, no folders.
  TCustomDrive();
  // Frees the top folders with everything below them.
  virtual ~TCustomDrive();
  TCustomDrive(const TCustomDrive&) = delete;
  TCustomDrive& operator=(const TCustomDrive&) = delete;

  // The virtual operations in their contract order.

  // The file-system name for captions and reports; empty here.
  virtual std::u16string GetFileSystemName() const;
  // The header line of the file-list report.
  virtual std::u16string GetReportHeader() = 0;
  // Reads count sectors from sector (relative to PartOfs) through Device;
  // false when the read failed or was aborted.
  virtual bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) = 0;
  // Reads the boot sector and prepares the drive; clears dfNotMounted on
  // success and sets it on failure. silent: no questions.
  virtual bool MountDrive(bool silent, bool full) = 0;
  // The drive's own lost-data search into LostDir and OtherLostDir; false
  // when it did not run (range prompt cancelled, empty range).
  virtual bool FindLostData() = 0;
  // Empties LostDir and OtherLostDir for a new lost-data search; both get an
  // empty child list that counts as read.
  void ResetLostFolders();
  // Puts the drive's top folders into the main window's folder tree and
  // stores their nodes in the window.
  virtual void AddDriveToTreeLeft() = 0;
  // Sets the file list's columns.
  virtual void AddTreeHeaderSections() = 0;
  // Copies Device, Name, Flags, PosBootSec, PartOfs and PartSectors from
  // other; nothing for nullptr. The top folders are never copied: each drive
  // owns its own.
  virtual void Assign(const TCustomDrive* other);
  // Saves the selected rows of the file list into a folder the user chooses.
  virtual void SaveTreeItems(ITreeSink& fileList);
  // Wipes the selected rows of the file list.
  virtual void WipeTreeItems(ITreeSink& fileList);
  // The drive's session record after its class name: Name, the device's
  // class name and record (nothing for a drive without a device), Flags,
  // PosBootSec, PartOfs and PartSectors; file systems add their own fields.
  // Loading adds dfFromSession and keeps the device it read in OwnDevice;
  // the session code then decides which device the drive uses. False when
  // the record is damaged or the stream fails.
  virtual bool LoadFromStream(TStream& stream);
  // The tree: for each top folder that has children, the tag "ROOTITEM",
  // its number and its record; then "ROOTITEM" and 0. Loading reads into
  // the existing top folders; false when the tree does not end properly.
  virtual bool LoadTreeFromStream(TStream& stream);
  // Mounts a drive read from a session (its device resolved) silently,
  // from what the record holds; MountDrive(true, false) unless the file
  // system stored more than its boot sector. False when it could not be
  // mounted (dfNotMounted set).
  virtual bool MountSessionDrive() { return MountDrive(true, false); }
  virtual bool SaveToStream(TStream& stream);
  virtual bool SaveTreeToStream(TStream& stream);
  // Creates each top folder that is still missing (see
  // CreateMissingRootDirectories).
  virtual void CreateRootDirectories() = 0;

  // Saving into a folder (the saving engine; the data itself is written by
  // each file's SaveTo, which reads SaveContext).

  // Saves file into destination without asking for a folder and opens it: a
  // mail store in the mail-store reader when e-mail recovery is enabled, a
  // document with the desktop's handler; programs and scripts are only
  // saved, never run.
  void SaveAndExecute(TCustomFile* file, const std::string& destination);
  // Saves one file into destination (a folder path). Returns 0 when the whole
  // save must stop (drive not mounted, the user ended it after a write
  // error), 2 when the user kept an existing file of that name, else 1
  // (saved, or failed and the user goes on).
  int SaveFile(TCustomFile* file, const std::string& destination);
  // Saves a folder with its files (and, with SaveContext.Recursive, its
  // subfolders) as a new folder of its name in destination. Returns 0 when
  // the save must stop, 2 when the folder was skipped or empty, else 1.
  int SaveDirectory(TCustomDirectory* folder, const std::string& destination);
  // Asks for the destination folder (DirSelectDialog) until one is accepted
  // or the user cancels; refuses the program's volume when the branding asks,
  // any folder on the disk this drive reads unless the options allow it,
  // and folders with less than requiredBytes free. On acceptance the item
  // takes the file name chosen in the dialog. False on cancel.
  bool SelectSaveDirectory(TCustomItem* item, int64_t requiredBytes);
  // The folder the destination choice starts in (created when missing).
  std::string GetDefaultSavePath();
  // True when destination lies on a disk under this drive's device (the
  // destination guard).
  bool DestinationOnSourceDisk(const std::string& destination) const;

  // Wiping live files of the mounted volume the drive reads (only items of
  // "Root" that are neither deleted nor lost, reached below the volume's
  // mount point without following links).

  // Wipes the items (files and folders) in order: what WipeTreeItems does
  // with the selected rows. The caller holds no other reference to items
  // below them, since wiped items are freed.
  void WipeItems(const std::vector<TCustomItem*>& items);
  // Why no file of this drive can be wiped, as the user is told before being
  // asked to confirm: a lost, rebuilt or loaded drive, a volume not mounted
  // here, one mounted only through FUSE, or a mount point that cannot be
  // opened. Empty when a wipe can start.
  std::u16string WipeRefusal() const;
  // Why none of the selected items can be wiped: the drive's refusal, else,
  // when the selection holds files or folders but none is a live item of
  // "Root", that its first one is deleted or lost. Empty when a wipe of the
  // selection can start.
  std::u16string WipeRefusal(const std::vector<TCustomItem*>& selection) const;
  // Overwrites the file with WipeBuffer and deletes it; its item is then
  // freed. Returns 0 when the file was overwritten and removed, 2 when it
  // was refused, could not be opened, written or removed.
  int WipeFile(TCustomFile* file);
  // Wipes the folder's live files and subfolders and then removes the
  // folder; it is then freed. Returns 1 when cancelled, 2 when a child or
  // the folder itself failed, else 0.
  int WipeDirectory(TCustomDirectory* folder);

  // Name, or the translated "NONAME" when it is empty.
  std::u16string GetName() const;
  // The top folder of that number (TTopFolder); nullptr when it does not
  // exist or the number is not 1 to 5.
  TCustomDirectory* TopDir(int index) const;
  // The drive-kind bits of Flags (0 for a drive of a detected volume).
  uint32_t DriveKind() const { return Flags & dfKindMask; }
  bool IsLostDrive() const { return DriveKind() != 0; }

  // The read-error skip rule: after the n-th read error in a row the position
  // moves on by Round(e^n) sectors (1, 3, 7, 20, 55, 148, 403 for n = 0..6;
  // n below 0 counts as 0). Adds the skip to position and returns whether it
  // is not beyond limit.
  static bool MoveToReadableArea(int64_t& position, int n, int64_t limit);
  // The same for 32-bit positions: stores position + skip and returns true
  // when it fits 32 bits and is not beyond limit; otherwise leaves position
  // and returns false.
  static bool MoveToReadableArea(uint32_t& position, uint32_t limit, int n);

  // The device the drive lies on (borrowed).
  TDevice* Device = nullptr;
  // A device the drive owns: one read from a session that no device list
  // took over (Device then points to it); nullptr otherwise.
  std::unique_ptr<TDevice> OwnDevice;
  // The caption of the drive.
  std::u16string Name;
  // TDriveFlags bits.
  uint32_t Flags = 0;
  // Device sector of the boot sector.
  int64_t PosBootSec = 0;
  // First device sector of the partition; the drive's sector reads are
  // relative to it.
  int64_t PartOfs = 0;
  // Sector count of the partition.
  int64_t PartSectors = 0;
  // The five top folders (nullptr until created).
  std::unique_ptr<TCustomDirectory> RootDir;
  std::unique_ptr<TCustomDirectory> DeletedDir;
  std::unique_ptr<TCustomDirectory> LostDir;
  std::unique_ptr<TCustomDirectory> OtherLostDir;
  std::unique_ptr<TCustomDirectory> SearchedDir;
  // Working state of a running wipe; meaningless outside one. The buffer
  // belongs to the wipe.
  uint32_t WipedFiles = 0;
  uint32_t WipedFolders = 0;
  uint8_t* WipeBuffer = nullptr;
  uint32_t WipeBufferSize = 0;

 protected:
  // Reads count sectors from PartOfs + sector through Device (ReadSec of
  // the device); false without a device or when the read failed.
  bool ReadPartitionSectors(uint32_t count, void* buffer, bool showErrors, int64_t sector);
  // Creates each missing top folder with ownFolder ("Other Lost" with
  // otherLostFolder), named by the translated "Root", "Deleted", "Lost",
  // "Other Lost" and "Searched", with Drive set and no parent.
  void CreateMissingRootDirectories(const TDirectoryFactory& ownFolder, const TDirectoryFactory& otherLostFolder);
  // Frees the top folders that exist.
  void FreeRootDirectories();
  // Adds to the main window's left tree a collapsed node for each top folder
  // that exists, with its caption, icon and children (recursive as given),
  // and keeps the nodes in the main window. beforeTop, when set, runs with
  // each top folder's number before that folder is looked at. Does nothing
  // without a main window or left tree; the caller clears the tree.
  void AddTopFolderNodes(bool recursive, const std::function<void(int)>& beforeTop = {});
  // Sets the main window's right tree to the columns of a file system
  // drive, the fourth titled entryTitle (where the item lies on the volume).
  // Does nothing without a main window or right tree.
  void SetFileSystemColumns(const std::u16string& entryTitle);
  // The file-list report's header line of a file system drive, its fourth
  // title entryTitle.
  static std::u16string FileSystemReportHeader(const std::u16string& entryTitle);
};
