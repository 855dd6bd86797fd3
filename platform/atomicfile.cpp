/*
 * Replaces a file by writing a sibling temporary file and renaming it over the target, which is
 * atomic because both lie in one folder. Missing folders are made first, and folders and file
 * change owner only when the nearest existing folder already belongs to that owner. Each step runs
 * only while no error is recorded, and an error removes the temporary file.
 */
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace {

// Makes every missing folder of dir with mode 0700, recording each one made
// in made (outermost first). Returns 0 or an errno.
int MakeFolders(const std::filesystem::path& dir, std::vector<std::filesystem::path>& made) {
  if (dir.empty()) return 0;
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return 0;
  if (int e = MakeFolders(dir.parent_path(), made); e != 0) return e;
  // EEXIST means someone else made the folder meanwhile; it is not recorded, so its owner stays
  // untouched.
  if (::mkdir(dir.c_str(), 0700) == 0)
    made.push_back(dir);
  else if (errno != EEXIST)
    return errno;
  return 0;
}

// Whether the nearest existing folder at or above dir belongs to uid.
bool NearestFolderBelongsTo(std::filesystem::path dir, uid_t uid) {
  for (int level = 0; level < 4096 && !dir.empty(); ++level, dir = dir.parent_path()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) && st.st_uid == uid;
    // Only a missing folder sends the search upwards; the root is its own parent and ends it.
    if (errno != ENOENT || dir == dir.parent_path()) return false;
  }
  return false;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

int WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode, const TFileOwner* owner) {
  std::filesystem::path target(path);
  if (target.filename().empty()) return EISDIR;
  const std::filesystem::path parent = target.parent_path().empty() ? "." : target.parent_path();
  // Must be decided before MakeFolders runs: afterwards the nearest folder could be one just made,
  // owned by this process.
  const bool give = owner && NearestFolderBelongsTo(parent, owner->uid);
  std::vector<std::filesystem::path> made;
  if (int e = MakeFolders(target.parent_path(), made); e != 0) return e;
  for (const std::filesystem::path& folder : made)
    if (give && ::lchown(folder.c_str(), owner->uid, owner->gid) != 0) return errno;
  std::string pattern = path + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // mkostemp creates the file with mode 0600; fchmod sets the wanted mode regardless of the umask.
  int error = ::fchmod(fd, mode) != 0 ? errno : 0;
  if (error == 0 && give && ::fchown(fd, owner->uid, owner->gid) != 0) error = errno;
  if (error == 0) error = WriteAll(fd, data);
  // Flushing before the rename keeps a crash from leaving the new name on unwritten content.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(name.data(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(name.data());
  return error;
}
