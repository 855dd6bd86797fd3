// The destination side of a file system's SaveTo: the cleaned file name of a
// recovered item, and the saved file itself, created through the open
// destination folder of the save context (never by following a link or a
// path made of recovered names), written with progress, and given the
// item's time stamps and attributes as the options ask.
#pragma once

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

class TSavedFile {
 public:
  TSavedFile() = default;
  // Closes the file when it is still open.
  ~TSavedFile();
  TSavedFile(const TSavedFile&) = delete;
  TSavedFile& operator=(const TSavedFile&) = delete;

  // Creates the file of the item's saved name in targetFolder: through the
  // save context's open folder when targetFolder is its FolderPath, else
  // through targetFolder opened as a folder. A new file is created
  // exclusively and never through a symbolic link; an existing regular file
  // is truncated only when the save context's ReplaceAll is set or the name
  // is the one it reserved. False, with a log line, when the file cannot be
  // created.
  bool Create(const std::string& targetFolder, const TCustomItem& item);
  // Writes all bytes and adds them to the save's progress. False on a write
  // failure or when no file is open.
  bool Write(const void* data, size_t size);
  // Gives the file the item's time stamps (option RecoverOriginalTimeStamps:
  // modified and accessed times, the creation time in the extended
  // attribute) and attributes (option RecoverOriginalAttributes: the DOS
  // bits of dosAttributes in the extended attribute, read-only as cleared
  // write bits), then closes it. What the file system cannot keep is logged
  // and dropped. False when no file is open or closing failed.
  bool Finish(const TCustomItem& item, uint32_t dosAttributes);

  // The full path of the created file; empty before Create.
  const std::string& Path() const { return path_; }
  // The open descriptor; -1 when none.
  int Fd() const { return fd_; }

 private:
  void Close();

  int fd_ = -1;
  std::string path_;
};
