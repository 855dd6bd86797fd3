// The destination side of a file system's SaveTo: the cleaned file name of a
// recovered item, and the saved file itself, created through the open
// destination folder of the save context (never by following a link or a
// path made of recovered names), written with progress, and given the
// item's time stamps and attributes as the options ask. A saved file that is
// not finished (a read, write or copy failed, or the save was cancelled) is
// removed again, for every file system alike: the destination never keeps
// a partial file that could pass for a recovered one.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

class TCustomItem;

// Saved names are cut to this many UTF-8 bytes, which leaves room within the
// file systems' 255-byte limit for the number that renaming appends.
constexpr size_t kMaxSavedNameBytes = 240;

// The name of an item as it is created in the destination (UTF-8): the
// characters that file names cannot hold replaced (NUL, control characters,
// "/" and the other reserved ones; "", "." and ".." become "_"), lone
// surrogates as U+FFFD, cut to kMaxSavedNameBytes at a character boundary
// (an extension of up to 16 bytes is kept).
std::string SavedFileName(const std::u16string& name);

// Opens the folder name (a saved name, SavedFileName) of the open folder
// parentFd for saving into, never through a link: a link planted in its
// place is refused, so nothing is saved outside the chosen destination.
// With create the folder is made first when it does not exist. Returns the
// descriptor (the caller closes it), or -1 with errno set.
int OpenSaveFolder(int parentFd, const std::string& name, bool create);

// Gives the open saved file or folder fd the item's modified time and its
// accessed day (the modified time when it has none); nothing when the item
// holds no valid modified time. What fails is logged (path names it).
void SetSavedTimes(int fd, const TCustomItem& item, const std::string& path);

// A folder descriptor owned for the life of the object.
class TFolderHandle {
 public:
  explicit TFolderHandle(int fd = -1) : fd_(fd) {}
  ~TFolderHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  TFolderHandle(const TFolderHandle&) = delete;
  TFolderHandle& operator=(const TFolderHandle&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

class TSavedFile {
 public:
  TSavedFile() = default;
  // A file that was created but not finished is removed (Discard).
  ~TSavedFile();
  TSavedFile(const TSavedFile&) = delete;
  TSavedFile& operator=(const TSavedFile&) = delete;

  // Creates the file of the item's saved name in targetFolder: through the
  // save context's open folder when targetFolder is its FolderPath, else
  // through targetFolder opened as a folder. A new file is created
  // exclusively and never through a symbolic link; an existing regular file
  // is truncated only when the save context's ReplaceAll is set or the name
  // is the one it reserved. The file is open for reading too, so that the
  // end detection can parse what was written. False, with a log line, when
  // the file cannot be created.
  bool Create(const std::string& targetFolder, const TCustomItem& item);
  // The same for the saved name of name (SavedFileName) instead of the
  // item's, for a file saved beside the item under another name.
  bool Create(const std::string& targetFolder, const std::u16string& name);
  // Writes all bytes and adds them to the save's progress. False on a write
  // failure or when no file is open.
  bool Write(const void* data, size_t size);
  // Gives the file the item's time stamps (option RecoverOriginalTimeStamps:
  // modified and accessed times, the creation time in the extended
  // attribute) and attributes (option RecoverOriginalAttributes: the DOS
  // bits of dosAttributes in the extended attribute, read-only as cleared
  // write bits), then closes it. What the file system cannot keep is logged
  // and dropped. False when no file is open or closing failed; a file that
  // failed to close is removed.
  bool Finish(const TCustomItem& item, uint32_t dosAttributes);
  // Closes an unfinished file and removes it from its folder (only when the
  // name there still is this file), with a log line saying so. Nothing
  // without an open file.
  void Discard();

  // The full path of the created file; empty before Create.
  const std::string& Path() const { return path_; }
  // The open descriptor (read and write); -1 when none.
  int Fd() const { return fd_; }

 private:
  void Close();
  // Removes the created file from its folder when the name still is it.
  void Remove(const char* why);

  int fd_ = -1;
  // The folder the file was created in (an own descriptor) and its name there.
  int folderFd_ = -1;
  std::string name_;
  std::string path_;
};
