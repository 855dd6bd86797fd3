// Files and folders of a mounted volume reached from its mount point, one
// name at a time: no symbolic link is followed and no other mount is
// entered on the way, so the names of a tree read from the medium can only
// ever reach what lies on that volume below its mount point. The wipe uses
// it to overwrite and delete live files.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

// True for a name that can stand as one path component: not empty, not "."
// or "..", without "/", "\" or NUL.
bool IsPlainName(const std::string& name);

// A file of the volume opened for writing, with the folder that holds it.
class VolumeFile {
 public:
  VolumeFile() = default;
  ~VolumeFile();
  VolumeFile(const VolumeFile&) = delete;
  VolumeFile& operator=(const VolumeFile&) = delete;

  int fd() const { return fd_; }
  int64_t size() const { return size_; }
  // Closes the file and its folder.
  void Close();
  // Puts back the mode the file had before it was made writable for
  // opening (nothing when it was writable). Returns 0 or the errno value.
  int RestoreMode();

 private:
  friend class MountedVolume;
  int fd_ = -1;
  int folderFd_ = -1;
  std::string name_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t size_ = 0;
  bool madeWritable_ = false;
  mode_t oldMode_ = 0;
};

enum class VolumeOpenResult {
  Opened,
  // The file could not be reached or opened; error holds the errno value
  // (ELOOP for a symbolic link, EXDEV for a name on another mount).
  AccessError,
  // Something is there but it is not the listed file: not a regular file,
  // another size, or another inode than the expected one.
  NotListedFile,
};

class MountedVolume {
 public:
  MountedVolume() = default;
  ~MountedVolume();
  MountedVolume(const MountedVolume&) = delete;
  MountedVolume& operator=(const MountedVolume&) = delete;

  // Opens the mount point. Returns 0, or the errno value (ENOTDIR when it is
  // not a folder, EINVAL for an empty path).
  int Open(const std::string& mountPoint);
  bool IsOpen() const { return rootFd_ >= 0; }

  // Opens the file that path names (folder names below the mount point,
  // then the file's name; every one a plain name) for writing. It must be
  // a regular file of exactly size bytes and, when inode is not negative,
  // have that inode number. A file without write permission is given owner
  // write permission to be opened; when it then cannot be opened its mode
  // is put back.
  VolumeOpenResult OpenFileForWriting(const std::vector<std::string>& path, int64_t size, int64_t inode,
                                      VolumeFile& file, int& error) const;
  // Removes the open file's name from its folder when the name still leads
  // to the same file. Returns 0 or the errno value (ESTALE when the name now
  // leads elsewhere).
  static int RemoveFile(VolumeFile& file);
  // Whether the folder that path names can be reached. Returns 0 or the
  // errno value.
  int CheckFolder(const std::vector<std::string>& path) const;
  // Removes the empty folder that path names. Returns 0 or the errno value.
  int RemoveFolder(const std::vector<std::string>& path) const;

 private:
  // Opens the folder that the first count names of path lead to; -1 with
  // error set on failure.
  int OpenFolder(const std::vector<std::string>& path, size_t count, int& error) const;

  int rootFd_ = -1;
  dev_t dev_ = 0;
};
