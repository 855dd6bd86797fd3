/*
 * Walks a folder tree depth first and reports the files that count as stores of one mail client,
 * judged by extension or, for Netscape/Mozilla, by first line. Run opens the start folder, notes
 * its device and passes the descriptor to ScanFolder, which calls itself for subfolders. Below the
 * start, entries are checked and opened relative to their folder's descriptor; the joined paths
 * serve only for reports. The device and the visited set belong to one run, so an object can do
 * one search at a time.
 */
#include "postvane/mailsearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The result keeps its dot: "old.in.dbx" gives ".DBX". A name without a dot gives an empty string,
// which matches no client.
std::string UpperExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = name.substr(dot);
  for (char& c : ext)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

bool IsDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// Opens the folder name inside dirFd without following a link.
int OpenFolderAt(int dirFd, const char* name) {
  return openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// The kind of the entry, without following a link: S_IFDIR, S_IFREG, ... or 0.
mode_t EntryKind(int dirFd, const dirent* entry) {
  // d_type usually spares a stat call per entry. Some file systems report DT_UNKNOWN, and only
  // then is fstatat asked; links, pipes and devices end up as neither folder nor regular file.
  switch (entry->d_type) {
    case DT_DIR:
      return S_IFDIR;
    case DT_REG:
      return S_IFREG;
    case DT_UNKNOWN:
      break;
    default:
      return 0;
  }
  struct stat st;
  if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
  return st.st_mode & S_IFMT;
}

}  // namespace

std::string MailSearch::SearchFolder(const std::string& folder) {
  if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
  return folder;
}

int MailSearch::CountSubfolders(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  DIR* dir = fdopendir(fd);
  // Once fdopendir succeeds the stream owns fd and closedir closes it, so fd is closed by hand
  // only on failure.
  if (!dir) {
    close(fd);
    return -1;
  }
  int count = 0;
  while (const dirent* entry = readdir(dir)) {
    if (!IsDots(entry->d_name) && EntryKind(fd, entry) == S_IFDIR) ++count;
  }
  closedir(dir);
  return count;
}

bool MailSearch::IsMboxFile(int dirFd, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a pipe without a writer; the fstat below then turns
  // away whatever is not a regular file.
  const int fd = openat(dirFd, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st;
  std::string line;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    char buf[kMaxFirstLine];
    size_t have = 0;
    // A read may return less than asked, so this goes on until a line feed, a full buffer, the end
    // of the file or an error. Only the newly read bytes are searched for the line feed.
    while (have < sizeof buf) {
      const ssize_t n = read(fd, buf + have, sizeof buf - have);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      const void* nl = std::memchr(buf + have, '\n', static_cast<size_t>(n));
      have += static_cast<size_t>(n);
      if (nl) break;
    }
    line.assign(buf, have);
    const size_t nl = line.find('\n');
    if (nl != std::string::npos) line.resize(nl);
  }
  close(fd);
  // "From " and a blank: a message file's "From:" header line is no
  // separator.
  return line.compare(0, 5, "From ") == 0;
}

bool MailSearch::IsMboxFile(const std::string& path) { return IsMboxFile(AT_FDCWD, path); }

bool MailSearch::IsStore(int dirFd, const std::string& name) const {
  switch (type_) {
    case MailClientType::OutlookExpress:
      return UpperExtension(name) == ".DBX";
    case MailClientType::Outlook:
      return UpperExtension(name) == ".PST";
    case MailClientType::Eudora:
      return UpperExtension(name) == ".MBX";
    case MailClientType::NetscapeMozilla:
      // The only case that opens the file; the others decide by name alone.
      return IsMboxFile(dirFd, name);
    case MailClientType::Becky:
      return UpperExtension(name) == ".BMF";
    case MailClientType::WindowsLiveMail:
      return UpperExtension(name) == ".EML";
  }
  return false;
}

void MailSearch::Run(const std::string& start, MailSearchObserver& observer) {
  visited_.clear();
  const std::string folder = SearchFolder(start);
  // Unlike OpenFolderAt this follows a link, so a start folder that is itself a link is searched.
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) {
    // The folder is still shown being entered; nothing is found in it.
    observer.EnterFolder(folder);
    if (fd >= 0) close(fd);
    return;
  }
  // Must be set before the walk, since ScanFolder compares every folder's device with it, the
  // start folder's included.
  device_ = st.st_dev;
  ScanFolder(fd, folder, 0, observer);
}

// Takes over dirFd and closes it.
void MailSearch::ScanFolder(int dirFd, const std::string& folder, int depth, MailSearchObserver& observer) {
  observer.EnterFolder(folder);
  struct stat st;
  // Cancelled is asked after EnterFolder, so a cancel made during that call already stops this
  // folder. The visited entry comes last, so only folders that pass the other tests are recorded;
  // it stops a folder reachable by two paths from being searched twice.
  if (observer.Cancelled() || fstat(dirFd, &st) != 0 || st.st_dev != device_ ||
      !visited_.emplace(st.st_dev, st.st_ino).second) {
    close(dirFd);
    return;
  }
  DIR* dir = fdopendir(dirFd);
  if (!dir) {
    close(dirFd);
    return;
  }
  const int fd = dirfd(dir);
  while (const dirent* entry = readdir(dir)) {
    if (IsDots(entry->d_name)) continue;
    const std::string name = entry->d_name;
    const mode_t kind = EntryKind(fd, entry);
    if (kind == S_IFDIR) {
      // The start folder has depth 0, so folders at depth 64 are still listed and those at 65
      // skipped. Each level keeps a descriptor open, so the limit bounds those as well as the
      // recursion.
      if (depth + 1 > kMaxDepth) continue;
      const int child = OpenFolderAt(fd, name.c_str());
      if (child >= 0) ScanFolder(child, Join(folder, name), depth + 1, observer);
      // Also called when the subfolder could not be opened, so the calls add up to what
      // CountSubfolders gives for an unchanged start folder.
      if (depth == 0) observer.SubfolderDone();
    } else if (kind == S_IFREG && IsStore(fd, name)) {
      observer.StoreFound(Join(folder, name));
    }
  }
  closedir(dir);
}
