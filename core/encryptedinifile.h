// The branding settings file: an in-memory ini file whose text is stored
// scrambled (TCryptedFileStream). It is read whole on creation and written
// back whole by UpdateFile.
#pragma once

#include <string>

#include "core/memini.h"

class TEncryptedIniFile : public TMemIni {
 public:
  // Reads and unscrambles fileName. Raises EStreamError when the file cannot
  // be opened or read, or is larger than kMaxFileSize.
  explicit TEncryptedIniFile(const std::string& fileName);

  // Re-creates the file with the current content, scrambled. Raises
  // EStreamError on failure.
  void UpdateFile();

  const std::string& FileName() const { return fileName_; }

  // Settings files are a few KiB; anything above this is not one.
  static constexpr int64_t kMaxFileSize = 1 << 20;

 private:
  std::string fileName_;
};
