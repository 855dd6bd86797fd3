/*
 * Carries out file and folder operations with POSIX calls, converting UTF-16 paths to UTF-8 on the
 * way and reporting failure through return values. The existence and age queries share Stat. The
 * three unique-name routines give FirstFree one function that builds the nth name and one that
 * creates it, so a name counts as free only once its file or folder has been made. The caller's
 * path is replaced only after that succeeded.
 */
#include "core/fileutil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "core/datetime.h"
#include "core/debugbox.h"
#include "core/osflags.h"
#include "core/pathutil.h"
#include "core/textconv.h"
#include "platform/diskspace.h"
#include "platform/folders.h"
#include "platform/progpath.h"

namespace {

bool Stat(const std::u16string& path, struct stat* st) {
  // stat follows symbolic links, so the callers judge the link's target, and a dangling link
  // counts as absent.
  return !path.empty() && ::stat(Utf16ToUtf8(path).c_str(), st) == 0;
}

// Creates path exclusively; 0, or the errno value.
int CreateExclusive(const std::string& path, mode_t mode) {
  // With O_EXCL the test and the creation are one step, and anything already under the name, even
  // a dangling link, gives EEXIST.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Tries make(candidate(n)) for n = first, first + 1, ... while it reports
// EEXIST; returns the n that worked or -1.
template <class Make, class Candidate>
int FirstFree(int first, int last, Make make, Candidate candidate) {
  for (int n = first; n <= last; ++n) {
    int err = make(candidate(n));
    if (err == 0) return n;
    // Another error, such as a missing folder, would come back for the next number too, so the
    // search ends here.
    if (err != EEXIST) return -1;
  }
  return -1;
}

}  // namespace

int32_t FileAgeW(const std::u16string& path) {
  struct stat st;
  if (!Stat(path, &st) || S_ISDIR(st.st_mode)) return -1;
  uint16_t date, time;
  if (!UnixTimeToDosDateTime(st.st_mtim.tv_sec, &date, &time)) return -1;
  // A date from 2044 on sets the top bit, so a valid age can be negative; callers must compare
  // with -1, not with < 0.
  return static_cast<int32_t>(PackDosDateTime(date, time));
}

bool FileExistsW(const std::u16string& path) {
  struct stat st;
  return Stat(path, &st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExistsW(const std::u16string& path) {
  struct stat st;
  return Stat(path, &st) && S_ISDIR(st.st_mode);
}

bool EraseFileW(const std::u16string& path) { return !path.empty() && ::unlink(Utf16ToUtf8(path).c_str()) == 0; }

int64_t FileSizeW(const std::u16string& path) {
  if (path.empty()) return -1;
  // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO; the S_ISREG test
  // then turns it down.
  int fd = ::open(Utf16ToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st;
  int64_t size = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<int64_t>(st.st_size) : -1;
  ::close(fd);
  return size;
}

bool GetUniqueFileNameW(std::u16string& path) {
  const std::u16string ext = ExtractFileExtW(path);
  // For "/a/b.txt" the base is "/a/b", so the names tried are "/a/b0.txt", "/a/b1.txt" and so on.
  const std::string base = Utf16ToUtf8(std::u16string_view(path).substr(0, path.size() - ext.size()));
  const std::string ext8 = Utf16ToUtf8(ext);
  auto candidate = [&](int n) { return base + std::to_string(n) + ext8; };
  int n = FirstFree(0, kMaxUniqueNameTries, [](const std::string& p) { return CreateExclusive(p, 0666); }, candidate);
  if (n < 0) return false;
  path = Utf8ToUtf16(candidate(n));
  return true;
}

bool GetUniqueDirectoryW(std::u16string& folder) {
  try {
    if (folder.size() <= 3) return false;
    std::u16string base = folder;
    if (base.back() == u'/') base.pop_back();
    const std::string base8 = Utf16ToUtf8(base);
    auto candidate = [&](int n) { return base8 + std::to_string(n); };
    auto make = [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0 ? 0 : errno; };
    int n = FirstFree(0, kMaxUniqueNameTries, make, candidate);
    if (n < 0) return false;
    folder = Utf8ToUtf16(candidate(n));
    return true;
  } catch (const std::exception& e) {
    DebugException("GetUniqueDirectoryW", e, 1, "EXCEPTION1");
    return false;
  }
}

std::u16string GetUniqueTempFileNameW(const std::u16string& extension) {
  // A "/" would lead into another folder, and a NUL would cut the name short at c_str().
  if (extension.find(u'/') != std::u16string::npos || extension.find(u'\0') != std::u16string::npos) return {};
  std::string folder = PrivateTempFolder();
  if (folder.empty()) folder = ProgramFolder();
  if (folder.back() != '/') folder += '/';
  const std::string ext8 = Utf16ToUtf8(extension);
  auto candidate = [&](int n) { return folder + "REC" + std::to_string(n) + ext8; };
  int n = FirstFree(0, 9999, [](const std::string& p) { return CreateExclusive(p, 0600); }, candidate);
  return n < 0 ? std::u16string() : Utf8ToUtf16(candidate(n));
}

int64_t GetFreeDiskSpace(const std::string& rootPath) {
  if (rootPath.empty()) return 0;
  int64_t bytes = FreeDiskBytes(rootPath, IsWinNT() || IsWin95OSR2());
  return bytes < 0 ? 0 : bytes;
}

std::string GetSpecialFolderPath(int csidl) {
  switch (csidl) {
    case CSIDL_PERSONAL: return DocumentsFolder();
    case CSIDL_DESKTOPDIRECTORY: return DesktopFolder();
    default: return {};
  }
}
