// The saving engine's process-wide state, set up by the two entry points of
// saving (TCustomDrive::SaveTreeItems and SaveAndExecute) and read by every
// file system's SaveTo: the FAT copy to follow, the shared copy buffer, the
// progress dialog and the switches that the user's answers change.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/pagebuffer.h"

class TStatusDialog;

// The size of the copy buffer of a save.
constexpr uint32_t kSaveBufferSize = 0x200000;

struct TSaveContext {
  // The FAT copy that a FAT file's clusters follow: 0 none (consecutive
  // clusters), 1 and up that copy.
  uint32_t FATNo = 0;
  // The copy buffer of the running save (kSaveBufferSize bytes); nullptr
  // outside a save.
  uint8_t* Buffer = nullptr;
  uint32_t BufferSize = 0;
  // Subfolders of a saved folder are saved too.
  bool Recursive = false;
  // The progress dialog of the running save, or nullptr.
  TStatusDialog* StatusDialog = nullptr;
  // Existing files are replaced without asking.
  bool ReplaceAll = false;
  // No question after further write errors; the file systems' own error
  // prompts stay silent too.
  bool IgnoreWriteErrors = false;
  // A file whose name exists is saved under a new unique name.
  bool AutoRename = false;

  // The destination folder that the running SaveFile writes into: its path
  // (ending in "/") and an open descriptor of it, through which the file is
  // created (-1 when the folder could not be opened). Empty path: none.
  std::string FolderPath;
  int FolderFd = -1;
  // The name that automatic renaming reserved (created empty) in that folder
  // for the running SaveFile; the file may replace it.
  std::string ReservedName;
  // Set by TSavedFile when the destination refused to create or write the
  // running SaveFile's file; a save that fails without it failed to read
  // its source.
  bool WriteFailed = false;
};

extern TSaveContext SaveContext;

// Allocates the copy buffer into SaveContext for the life of the object and
// frees it again. The buffer is page-aligned: the kernel copies to and from
// a buffer that starts off a cache line several times slower.
class TSaveBuffer {
 public:
  TSaveBuffer();
  ~TSaveBuffer();
  TSaveBuffer(const TSaveBuffer&) = delete;
  TSaveBuffer& operator=(const TSaveBuffer&) = delete;

 private:
  PageBuffer buffer_;
};

// The copy buffer a SaveTo works with: the running save's shared one when it
// holds at least minSize bytes, else one of its own of ownSize bytes (a save
// run outside TSaveBuffer).
class TCopyBuffer {
 public:
  explicit TCopyBuffer(uint32_t minSize = 1, uint32_t ownSize = kSaveBufferSize);
  uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  std::vector<uint8_t> own_;
  uint8_t* data_;
  uint32_t size_;
};

// Makes a folder the save context's current destination (FolderPath and
// FolderFd; the descriptor stays the caller's) for the life of the object,
// and restores the previous one afterwards.
class TContextFolder {
 public:
  TContextFolder(const std::string& path, int fd);
  ~TContextFolder();
  TContextFolder(const TContextFolder&) = delete;
  TContextFolder& operator=(const TContextFolder&) = delete;

 private:
  std::string path_;
  int fd_;
};
