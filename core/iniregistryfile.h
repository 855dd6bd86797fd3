// The settings store: the user's settings as the values of one key, kept in
// an ini file whose sections are named root + "\" + key (for example
// [HKEY_CURRENT_USER\Software\Maker\Product]). The file is read when the
// store is made and written as a whole, atomically and with mode 0600, when
// it is closed. A store is made for one load or one save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/memini.h"
#include "core/rootkey.h"

// "HKEY_CURRENT_USER" and the other four root names; empty for any other.
std::string RootKeyName(TRootKey root);

// Where the settings live when they are not redirected to a file of their
// own: $XDG_CONFIG_HOME/<product>/settings.ini of the real user (product
// with "/" and control characters made "_", "recovery" when empty).
std::string DefaultSettingsFile(const std::string& product);

class TIniRegistryFile {
 public:
  // Reads fileName (UTF-8) when it exists. iniMode tells the redirected
  // form from the standard one; both keep their values in an ini file.
  TIniRegistryFile(std::string fileName, bool iniMode);
  // Close, with a failure logged.
  ~TIniRegistryFile();
  TIniRegistryFile(const TIniRegistryFile&) = delete;
  TIniRegistryFile& operator=(const TIniRegistryFile&) = delete;

  void SetRootKey(TRootKey root);
  // Selects the section root name + "\" + key. True when canCreate is set or
  // the section holds at least one line.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey() {}

  // Whether the open section holds the value.
  bool ValueExists(const std::string& name) const;
  // The value; def when it is missing ("1"/"0" Booleans, decimal integers).
  bool ReadBool(const std::string& name, bool def = false) const;
  int32_t ReadInteger(const std::string& name, int32_t def = 0) const;
  std::string ReadString(const std::string& name, const std::string& def = "") const;
  // Decodes the value's hex text into buffer when size is at least half its
  // length; returns the bytes decoded, 0 when missing or too long.
  size_t ReadBinaryData(const std::string& name, void* buffer, size_t size) const;

  void WriteBool(const std::string& name, bool value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteString(const std::string& name, const std::string& value);
  // The bytes as upper-case hex text; nothing is written for size 0.
  void WriteBinaryData(const std::string& name, const void* buffer, size_t size);

  // Writes what changed to the file. Raises std::runtime_error when the
  // existing file could not be read (it is then left alone) or the new one
  // cannot be written. Does nothing when nothing was written.
  void Close();

  bool IniMode() const { return iniMode_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& Section() const { return section_; }

 private:
  TRootKey root_ = TRootKey::CurrentUser;
  bool iniMode_;
  std::string fileName_;
  std::string section_;
  TMemIni ini_;
  bool changed_ = false;
  // Why the existing file could not be read; empty when it was (or is new).
  std::string readError_;
};
