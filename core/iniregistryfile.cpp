/*
 * Presents an ini file through registry-like calls: the root key and the opened key together name
 * the section that reads and writes use. The file is read once in the constructor, the writes
 * change only the copy in memory and set changed_, and Close stores it all. A file that exists but
 * could not be read leaves its reason in readError_, which later keeps Close from replacing it.
 */
#include "core/iniregistryfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "core/buffers.h"
#include "core/debugbox.h"
#include "core/strformat.h"
#include "platform/atomicfile.h"
#include "platform/folders.h"

namespace {

// Larger settings files are not read (and so never overwritten).
constexpr off_t kMaxFileSize = 16 << 20;

// Reads the whole file into text. True when it was read or does not exist.
bool ReadSettingsFile(const std::string& path, std::string& text, std::string& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // A missing file is a normal first start: text stays empty and no error is set, so Close may
    // create the file.
    if (errno == ENOENT) return true;
    error = std::strerror(errno);
    return false;
  }
  // Checked before opening, so a folder, a FIFO or a file above 16777216 bytes is not read at all.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxFileSize) {
    error = "not a settings file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  // A failed open leaves the stream in a failed state, and that is caught here.
  if (!in.good() && !in.eof()) {
    error = "read error";
    return false;
  }
  text = buffer.str();
  return true;
}

}  // namespace

std::string RootKeyName(TRootKey root) {
  switch (root) {
    case TRootKey::ClassesRoot: return "HKEY_CLASSES_ROOT";
    case TRootKey::CurrentUser: return "HKEY_CURRENT_USER";
    case TRootKey::LocalMachine: return "HKEY_LOCAL_MACHINE";
    case TRootKey::Users: return "HKEY_USERS";
    case TRootKey::CurrentConfig: return "HKEY_CURRENT_CONFIG";
  }
  return "";
}

std::string DefaultSettingsFile(const std::string& product) {
  std::string folder = product.empty() ? "recovery" : product;
  for (char& c : folder)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  // These two names would put the file in the configuration folder itself or in its parent.
  if (folder == "." || folder == "..") folder = "recovery";
  return CurrentXdgEnvironment().configHome + "/" + folder + "/settings.ini";
}

TIniRegistryFile::TIniRegistryFile(std::string fileName, bool iniMode)
    : iniMode_(iniMode), fileName_(std::move(fileName)), section_(RootKeyName(root_)) {
  DebugOutput(StrFormat("IniRegistryFile.Create: running in ini-file mode, filename %s", fileName_.c_str()), 1);
  std::string text;
  if (ReadSettingsFile(fileName_, text, readError_))
    ini_.SetText(text);
  else
    DebugOutput(StrFormat("IniRegistryFile: cannot read %s: %s", fileName_.c_str(), readError_.c_str()), 1);
}

TIniRegistryFile::~TIniRegistryFile() {
  // An exception leaving a destructor would end the program, so a failed store is only logged
  // here. Callers who must know about it call Close themselves.
  try {
    Close();
  } catch (const std::exception& e) {
    DebugException("IniRegistryFile.Close", e);
  }
}

// The current section stays as it is until the next OpenKey.
void TIniRegistryFile::SetRootKey(TRootKey root) { root_ = root; }

bool TIniRegistryFile::OpenKey(const std::string& key, bool canCreate) {
  // With CurrentUser and "Software\X" the section is "HKEY_CURRENT_USER\Software\X". It is
  // switched even when false is returned, so later reads and writes use the new section.
  section_ = RootKeyName(root_) + "\\" + key;
  // A section without values counts as missing. With canCreate nothing is written yet.
  return canCreate || !ini_.ReadSectionValues(section_).empty();
}

bool TIniRegistryFile::ValueExists(const std::string& name) const { return ini_.ValueExists(section_, name); }

bool TIniRegistryFile::ReadBool(const std::string& name, bool def) const { return ini_.ReadBool(section_, name, def); }

int32_t TIniRegistryFile::ReadInteger(const std::string& name, int32_t def) const {
  return ini_.ReadInteger(section_, name, def);
}

std::string TIniRegistryFile::ReadString(const std::string& name, const std::string& def) const {
  return ini_.ReadString(section_, name, def);
}

size_t TIniRegistryFile::ReadBinaryData(const std::string& name, void* buffer, size_t size) const {
  std::string hex = ReadString(name);
  // Two hex digits make one byte, so "0A1B" needs 2 bytes. A buffer that is too small gets nothing
  // rather than a part.
  if (hex.empty() || size < hex.size() / 2) return 0;
  return HexToBytes(hex, buffer, hex.size() / 2);
}

void TIniRegistryFile::WriteBool(const std::string& name, bool value) {
  ini_.WriteBool(section_, name, value);
  changed_ = true;
}

void TIniRegistryFile::WriteInteger(const std::string& name, int32_t value) {
  ini_.WriteInteger(section_, name, value);
  changed_ = true;
}

void TIniRegistryFile::WriteString(const std::string& name, const std::string& value) {
  ini_.WriteString(section_, name, value);
  changed_ = true;
}

void TIniRegistryFile::WriteBinaryData(const std::string& name, const void* buffer, size_t size) {
  // Nothing is written for an empty buffer, so a value stored earlier under the name remains.
  if (size == 0) return;
  WriteString(name, BytesToHex(buffer, size));
}

void TIniRegistryFile::Close() {
  if (!changed_) return;
  DebugOutput("Closing and storing ini-file", 1);
  // Cleared before the store is tried, so after a failed Close the destructor does not try again;
  // a later write sets it anew.
  changed_ = false;
  // The copy in memory lacks what the unreadable file holds, and storing it would wipe those
  // settings.
  if (!readError_.empty())
    throw std::runtime_error(StrFormat("%s cannot be read (%s), so it is not replaced", fileName_.c_str(),
                                       readError_.c_str()));
  // Under sudo the file in the real user's folder stays that user's, so
  // that their next start without sudo can still save it.
  TFileOwner owner;
  const bool sudo = SudoUserOwner(&owner);
  if (int e = WriteFileAtomically(fileName_, ini_.GetText("\n"), 0600, sudo ? &owner : nullptr); e != 0)
    throw std::runtime_error(StrFormat("%s: %s", fileName_.c_str(), std::strerror(e)));
}
