// The settings and the file creation that saving FAT files uses until the
// saving engine's context takes their place: the FAT copy to read through,
// whether an existing file is replaced, whether failures are shown, and a
// creation that never leaves the destination folder.
#pragma once

#include <cstdint>
#include <string>

struct TFATSaveSettings {
  // The FAT copy to read through; -1: the best copy the chain check finds.
  int FATCopy = -1;
  // An existing file of the same name is replaced; otherwise saving fails.
  bool ReplaceExisting = false;
  // Read and write failures are only logged.
  bool NoMessages = false;
  // Bytes read and written at a time.
  uint32_t BufferSize = 2 * 1024 * 1024;
};

extern TFATSaveSettings FATSaveSettings;

// Creates the file name (one path component, already made safe) inside
// folder for writing, without following a link at the name; an existing
// file is truncated when replace is set, else the creation fails. Returns
// the descriptor, or -1 with error set to the errno value.
int CreateFileInFolder(const std::string& folder, const std::string& name, bool replace, int& error);
