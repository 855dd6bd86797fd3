/*
 * Turns recovered data into finished files: SavedFileName gives the name, Create opens the file,
 * Write appends to it, and Finish adds times and attributes and closes it. An open fd_ marks a
 * file as unfinished, which is why Discard, the destructor and a second Create remove it, while
 * after Finish they find nothing to do. Creation and removal go through a folder descriptor and a
 * bare name, so a folder renamed meanwhile does not redirect them. Create and Write record a
 * refusal by the destination in SaveContext.WriteFailed.
 */
#include "engine/model/savedfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/datetime.h"
#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/pathutil.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/model/customitem.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveoptions.h"
#include "platform/filemeta.h"

namespace {

// The dot is included, so ".jpg" counts as 4.
constexpr size_t kKeptExtensionBytes = 16;

// The length of the longest prefix of text of at most limit bytes that ends
// at a UTF-8 character boundary.
size_t CutAtCharacter(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text.size();
  // text[cut] is the first byte dropped. While it is a continuation byte the cut would split a
  // character, so it moves back: in a text of 3-byte characters a limit of 236 becomes 234.
  size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

// An open folder descriptor owned for the life of the object, unless it is
// borrowed from the save context.
class TFolderFd {
 public:
  explicit TFolderFd(const std::string& folder) {
    if (!SaveContext.FolderPath.empty() && folder == SaveContext.FolderPath) {
      fd_ = SaveContext.FolderFd;
      // No system call has failed here, so errno is set for the log line that Create writes.
      if (fd_ < 0) errno = ENOENT;
      return;
    }
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    owned_ = fd_ >= 0;
  }
  ~TFolderFd() {
    if (owned_) ::close(fd_);
  }
  TFolderFd(const TFolderFd&) = delete;
  TFolderFd& operator=(const TFolderFd&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  bool owned_ = false;
};

// Opens an existing regular file of the folder for replacing: never through
// a link, never a device or pipe; truncated. -1 with errno set otherwise.
int OpenForReplace(int folderFd, const std::string& name) {
  // O_NONBLOCK keeps the open from waiting on a pipe or device before the type check can refuse
  // it; it is cleared again once the file is accepted. O_TRUNC is left out so that nothing is
  // emptied before that check.
  const int fd = ::openat(folderFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  if (::ftruncate(fd, 0) != 0) {
    // close may change errno, so the error of ftruncate is carried across it.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

std::string SavedFileName(const std::u16string& name) {
  std::u16string cleaned = name;
  ReplaceInvalidFileNameChars(cleaned);
  std::string result = Utf16ToUtf8(cleaned);
  if (result.size() <= kMaxSavedNameBytes) return result;
  std::string extension;
  const size_t dot = result.find_last_of('.');
  // A dot at the very start begins a name, not an extension. A longer ending is cut like the rest
  // of the name.
  if (dot != std::string::npos && dot > 0 && result.size() - dot <= kKeptExtensionBytes) extension = result.substr(dot);
  const std::string base = result.substr(0, result.size() - extension.size());
  // The extension's bytes come off the limit first: a 250-byte ASCII name ending in ".jpg" keeps
  // 236 bytes of its base and comes out at 240.
  return base.substr(0, CutAtCharacter(base, kMaxSavedNameBytes - extension.size())) + extension;
}

int OpenSaveFolder(int parentFd, const std::string& name, bool create) {
  if (parentFd < 0) {
    errno = EBADF;
    return -1;
  }
  // An existing name is no failure yet: O_DIRECTORY and O_NOFOLLOW in the open below refuse it
  // when it is a file or a link.
  if (create && ::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

void SetSavedTimes(int fd, const TCustomItem& item, const std::string& path) {
  if (fd < 0 || !GetSaveOptions().RecoverOriginalTimeStamps) return;
  timespec modified{}, accessed{};
  if (!ItemTimeToTimespec(item.ModifiedAt(), modified)) return;
  // DOS words keep the access date alone.
  const TItemTime access = item.AccessedExact ? item.AccessedExact : ItemTimeOfDos(item.AccessedDate, 0);
  if (!ItemTimeToTimespec(access, accessed)) accessed = modified;
  if (const int error = SetFileTimes(fd, accessed, modified))
    DebugOutput(StrFormat("SetSavedTimes: times of %s not set: %s", path.c_str(), std::strerror(error)), 1);
}

TSavedFile::~TSavedFile() { Discard(); }

void TSavedFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (folderFd_ >= 0) ::close(folderFd_);
  folderFd_ = -1;
}

void TSavedFile::Remove(const char* why) {
  struct stat own {
  }, named{};
  // Device and inode number together identify a file. The name is examined without following
  // links, so a link that points to the file does not pass for it.
  const bool ours = fd_ >= 0 && folderFd_ >= 0 && ::fstat(fd_, &own) == 0 &&
                    ::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                    own.st_dev == named.st_dev && own.st_ino == named.st_ino;
  if (ours && ::unlinkat(folderFd_, name_.c_str(), 0) == 0)
    DebugOutput(StrFormat("TSavedFile: %s %s; the incomplete file was removed", path_.c_str(), why), 1);
  else
    DebugOutput(StrFormat("TSavedFile: %s %s; the incomplete file could not be removed", path_.c_str(), why), 1);
}

void TSavedFile::Discard() {
  if (fd_ < 0) return;
  // Remove compares the name with the open file, so it has to run before Close.
  Remove("was not saved completely");
  Close();
}

bool TSavedFile::Create(const std::string& targetFolder, const TCustomItem& item) {
  return Create(targetFolder, item.GetName());
}

bool TSavedFile::Create(const std::string& targetFolder, const std::u16string& itemName) {
  Discard();
  const std::string name = SavedFileName(itemName);
  std::string folder = targetFolder;
  // FolderPath ends in a slash, and TFolderFd compares the two as text, so the slash must be there
  // for the open folder to be borrowed.
  if (folder.empty() || folder.back() != '/') folder += '/';
  path_ = folder + name;
  TFolderFd dir(folder);
  if (dir.fd() >= 0) {
    // The exclusive create is tried first, and only EEXIST leads on to replacing. A reserved name
    // already exists as an empty file, so it takes that second way.
    fd_ = ::openat(dir.fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno == EEXIST && (SaveContext.ReplaceAll || name == SaveContext.ReservedName))
      fd_ = OpenForReplace(dir.fd(), name);
  }
  // The folder is held open too, so that an unfinished file is removed from
  // the folder it was created in.
  if (fd_ >= 0) folderFd_ = ::fcntl(dir.fd(), F_DUPFD_CLOEXEC, 0);
  // Without a descriptor of its folder the file could not be removed later, so it is given up at
  // once, for example when the process has no descriptors left.
  if (fd_ >= 0 && folderFd_ < 0) {
    const int error = errno;
    ::close(fd_);
    fd_ = -1;
    ::unlinkat(dir.fd(), name.c_str(), 0);
    errno = error;
  }
  // errno still belongs to the step that failed, so no call that could change it may come before
  // the log line.
  if (fd_ < 0) {
    DebugOutput(StrFormat("TSavedFile.Create: cannot create %s: %s", path_.c_str(), std::strerror(errno)), 1);
    SaveContext.WriteFailed = true;
    return false;
  }
  name_ = name;
  return true;
}

bool TSavedFile::Write(const void* data, size_t size) {
  if (fd_ < 0) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  size_t left = size;
  // write may take fewer bytes than asked: if it takes 1000 of 4096, the next round continues with
  // the remaining 3096.
  while (left > 0) {
    const ssize_t n = ::write(fd_, p, left);
    if (n < 0 && errno == EINTR) continue;
    // A return of 0 sets no errno, so the log reports it as a full disk. The file stays open and
    // is removed by Discard or the destructor.
    if (n <= 0) {
      DebugOutput(StrFormat("TSavedFile.Write: write error on %s: %s", path_.c_str(),
                            std::strerror(n < 0 ? errno : ENOSPC)), 1);
      SaveContext.WriteFailed = true;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // Progress moves only when the whole block is written; a failed block adds nothing.
  if (SaveContext.StatusDialog) SaveContext.StatusDialog->AddProgress(static_cast<int64_t>(size));
  return true;
}

bool TSavedFile::Finish(const TCustomItem& item, uint32_t dosAttributes) {
  if (fd_ < 0) return false;
  const TSaveOptions options = GetSaveOptions();
  std::time_t created = 0;
  SetSavedTimes(fd_, item, path_);
  timespec made{};
  if (options.RecoverOriginalTimeStamps && ItemTimeToTimespec(item.CreatedAt(), made)) created = made.tv_sec;
  // Other bits, such as the directory bit, are masked off before the attributes are stored.
  const uint32_t kept = faReadOnly | faHidden | faSysFile | faArchive;
  const uint32_t attributes = options.RecoverOriginalAttributes ? (dosAttributes & kept) : faArchive;
  // 0 stands for no creation time. With only the time stamps wanted, the creation time is stored
  // together with the archive bit alone.
  if (options.RecoverOriginalAttributes || created != 0) {
    if (const int error = WriteDosAttribXattr(fd_, attributes, created))
      DebugOutput(StrFormat("TSavedFile.Finish: creation time and attributes of %s dropped: %s", path_.c_str(),
                            std::strerror(error)), 1);
  }
  if (options.RecoverOriginalAttributes && (dosAttributes & faReadOnly)) {
    if (const int error = ClearWriteBits(fd_))
      DebugOutput(StrFormat("TSavedFile.Finish: %s not made read-only: %s", path_.c_str(), std::strerror(error)), 1);
  }
  struct stat own {};
  // The file's identity is taken while the descriptor is open, because after a failed close there
  // is none left to ask.
  const bool known = ::fstat(fd_, &own) == 0;
  const int result = ::close(fd_);
  // Linux releases the descriptor even when close reports an error, so it must not be closed a
  // second time.
  fd_ = -1;
  if (result != 0) {
    // What was written may not have reached the disk: the name is removed
    // when it still is this file.
    DebugOutput(StrFormat("TSavedFile.Finish: closing %s failed: %s", path_.c_str(), std::strerror(errno)), 1);
    struct stat named {};
    if (known && ::fstatat(folderFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == own.st_dev &&
        named.st_ino == own.st_ino)
      ::unlinkat(folderFd_, name_.c_str(), 0);
  }
  // fd_ is already -1, so this releases just the folder descriptor.
  Close();
  return result == 0;
}
