// Ini files whose texts may be in any script (the language files), read as
// UTF-16: TWideCustomIniFile is the ini interface on wide texts, and
// TWideMemIniFile loads a whole file into memory when it is created.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/memini.h"

// Decodes the bytes of an ini file: a file beginning with FF FE is UTF-16
// little-endian, one beginning with FE FF UTF-16 big-endian, anything else
// UTF-8 (a UTF-8 signature is skipped). Signatures are not part of the text;
// an odd last byte of UTF-16 is dropped.
std::u16string DecodeIniBytes(std::string_view bytes);

class TWideCustomIniFile {
 public:
  using View = std::u16string_view;

  // fileName is a UTF-8 path; it is only stored.
  explicit TWideCustomIniFile(std::string fileName);
  virtual ~TWideCustomIniFile();
  TWideCustomIniFile(const TWideCustomIniFile&) = delete;
  TWideCustomIniFile& operator=(const TWideCustomIniFile&) = delete;

  // The value of key in section; def when either is missing.
  virtual std::u16string ReadString(View section, View key, View def) const = 0;
  virtual void WriteString(View section, View key, View value) = 0;
  // The value as an integer (decimal or "0x" hex); def when missing or not a
  // number.
  virtual int32_t ReadInteger(View section, View key, int32_t def) const;
  virtual void WriteInteger(View section, View key, int32_t value);
  // ReadInteger with default 1 or 0, true when not 0.
  virtual bool ReadBool(View section, View key, bool def) const;
  virtual void WriteBool(View section, View key, bool value);
  virtual std::vector<std::u16string> ReadSection(View section) const = 0;
  virtual std::vector<std::u16string> ReadSections() const = 0;
  virtual std::vector<std::u16string> ReadSectionValues(View section) const = 0;
  virtual void EraseSection(View section) = 0;
  virtual void DeleteKey(View section, View key) = 0;

  // Reads the value from the file as it is on disk now, by the same loading
  // rules, cut to 4095 characters; def (also cut) when the file, section or
  // key is missing. The file is opened at each call and parsed again only
  // when it has changed since the last direct read: by device, inode, size
  // and time stamps, and by its bytes while those stamps are too recent to
  // tell. On the Windows 9x code path it is ReadString on the loaded content.
  std::u16string ReadStringDirect(View section, View key, View def);

  const std::string& FileName() const { return fileName_; }

 private:
  // What the direct read last parsed, and the file's identity at that time.
  struct DiskCopy;
  std::u16string ReadFromDisk(View section, View key, View def);

  std::string fileName_;
  std::unique_ptr<DiskCopy> disk_;
};

class TWideMemIniFile : public TWideCustomIniFile {
 public:
  // Loads the file. An empty name, a missing or unreadable file, or one
  // larger than 64 MiB (logged) gives an empty ini; nothing raises.
  explicit TWideMemIniFile(std::string fileName);

  std::u16string ReadString(View section, View key, View def) const override;
  // Changes the loaded content only; the file is not written.
  void WriteString(View section, View key, View value) override;
  std::vector<std::u16string> ReadSection(View section) const override;
  std::vector<std::u16string> ReadSections() const override;
  std::vector<std::u16string> ReadSectionValues(View section) const override;
  void EraseSection(View section) override;
  void DeleteKey(View section, View key) override;

 private:
  TMemIniW ini_;
};
