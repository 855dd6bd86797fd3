// The search for mail stores below a folder: which files are stores of a
// client, and the depth-first walk that collects them. The walk stays on the
// file system of its start folder, never follows a symbolic link, opens only
// regular files and enters every folder (hidden ones too) at most once.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>

#include "postvane/stores/xtractorfactory.h"

// What the walk reports, and how it learns that it is to stop.
class MailSearchObserver {
 public:
  virtual ~MailSearchObserver() = default;
  // The walk enters folder (the window shows it and handles its events).
  virtual void EnterFolder(const std::string& folder) = 0;
  // True once the search is to stop entering folders.
  virtual bool Cancelled() const = 0;
  // A subfolder of the start folder has been searched.
  virtual void SubfolderDone() = 0;
  // path is a store of the client.
  virtual void StoreFound(const std::string& path) = 0;
};

class MailSearch {
 public:
  // Folders deeper than this below the start folder are not entered.
  static constexpr int kMaxDepth = 64;
  // The first line of a file is read up to this many bytes.
  static constexpr size_t kMaxFirstLine = 2047;

  explicit MailSearch(MailClientType type) : type_(type) {}

  // folder without its one trailing "/" (the root folder stays "/").
  static std::string SearchFolder(const std::string& folder);

  // The number of entries of folder that are folders ("." and ".." and
  // symbolic links not counted); -1 when it cannot be listed.
  static int CountSubfolders(const std::string& folder);

  // True when the file name (its extension compared in upper case) or, for
  // Netscape/Mozilla, the file's first line makes it a store of the client.
  // dirFd is the open folder that holds name.
  bool IsStore(int dirFd, const std::string& name) const;

  // True when the regular file name in dirFd begins with the separator line
  // of an mbox store: "From " with its blank (case included). False when it
  // cannot be opened, is no regular file or begins otherwise (a message
  // file's "From:" line included).
  static bool IsMboxFile(int dirFd, const std::string& name);
  // The same for a path.
  static bool IsMboxFile(const std::string& path);

  // Walks start (see SearchFolder) depth first, each folder's entries in the
  // order the file system lists them, reporting stores to observer.
  void Run(const std::string& start, MailSearchObserver& observer);

 private:
  void ScanFolder(int dirFd, const std::string& folder, int depth, MailSearchObserver& observer);

  MailClientType type_;
  uint64_t device_ = 0;
  std::set<std::pair<uint64_t, uint64_t>> visited_;
};
