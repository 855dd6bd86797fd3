// The few file-system services of postvane: the program folder, writing a
// whole file without following links, and a private temporary folder.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

// The folder that holds the running program (no trailing "/"); empty when
// the system cannot tell.
std::string ProgramFolder();

// Creates or empties path (never following a symbolic link in its last
// component) and writes bytes to it. Returns false when the file cannot be
// opened or fully written.
bool WriteWholeFile(const std::string& path, std::string_view bytes);

// Creates the new file name inside the open folder dirFd with O_EXCL and
// O_NOFOLLOW, mode, and writes bytes. Returns false when the name exists or
// writing fails.
bool WriteNewFileAt(int dirFd, const std::string& name, std::string_view bytes, mode_t mode);

// How writing a file into a folder ended.
enum class FolderWrite {
  kWritten,  // the file holds the bytes
  kExists,   // a file of that name is there and was left as it was
  kFailed,   // the folder cannot be opened or the file cannot be written
};

// Writes bytes as the file name inside folder: a new file made with O_EXCL
// and O_NOFOLLOW. When the name exists, kExists unless replace is set; then
// an existing regular file is emptied and rewritten, never through a
// symbolic link and never a device, pipe or folder (kFailed).
FolderWrite WriteFileInFolder(const std::string& folder, const std::string& name, std::string_view bytes,
                              bool replace);

// folder + "/" + name, without doubling the "/" of the root folder.
std::string JoinPath(const std::string& folder, const std::string& name);

// A folder only the user can enter (0700), made with mkdtemp below a base
// folder the first time it is needed and made again when it has gone.
class PrivateTempFolder {
 public:
  // base: where the folder is made; empty means $TMPDIR when that is an
  // absolute path, else "/tmp".
  explicit PrivateTempFolder(std::string base = {});
  // Removes the private folder with everything in it, while it is still
  // the folder this object made.
  ~PrivateTempFolder();
  PrivateTempFolder(const PrivateTempFolder&) = delete;
  PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

  // A new, empty 0700 folder inside the private folder, so that files of
  // the same name never meet. nullopt when no folder can be made.
  std::optional<std::string> NewSubfolder();

 private:
  bool StillOurs() const;

  std::string base_;
  std::string path_;
};

// The process-wide private temporary folder below $TMPDIR or /tmp; removed
// when the program ends normally.
PrivateTempFolder& DefaultTempFolder();
