// Version numbers: comparing four-part version texts, and the file version
// that a program or library carries in its version note.
#pragma once

#include <cstdint>
#include <string>

// Compares two texts of four numbers separated by points (empty parts are
// not counted): 1 when a is newer, -1 when older, 0 when equal, -2 when
// either does not give exactly four parts. Raises EConvertError when a part
// is not a 32-bit integer.
int CompareVersions(const std::string& a, const std::string& b);

// The file version of one file.
class TFileVersion {
 public:
  TFileVersion() = default;
  // Reads the version of path at once.
  explicit TFileVersion(const std::string& path) { ReadVersion(path); }

  // Reads the version note of the ELF file at path into the fields. On any
  // failure (no such file, not ELF, no note) the fields are cleared and the
  // result is false.
  bool ReadVersion(const std::string& path);

  // The four numbers joined by "."; empty when no version was read.
  const std::string& VersionText() const { return text_; }
  uint32_t Major() const { return major_; }
  uint32_t Minor() const { return minor_; }
  uint32_t Release() const { return release_; }
  uint32_t Build() const { return build_; }

 private:
  void Clear();

  std::string text_;
  uint32_t major_ = 0, minor_ = 0, release_ = 0, build_ = 0;
};

// The version of the running program's own file, read once on first use.
const TFileVersion& ProgramFileVersion();
