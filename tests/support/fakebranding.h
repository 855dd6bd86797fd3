// Branding settings for tests, held in memory as ini text.
#pragma once

#include <string>

#include "core/memini.h"
#include "core/oeminterfaces.h"

namespace testsupport {

// Serves settings from an ini object filled by the constructor, which also copies three values
// into inherited fields for code that reads those directly. The write methods and UpdateFile do
// nothing, so a later read still gives what the text said. The getters for the surrounding
// program's objects return null.
class FakeBranding : public TOEMIniabstract {
 public:
  // text is the settings file's content; regkey, enableWizard and
  // enableFindLostDrives are taken from its [main] section.
  explicit FakeBranding(const std::string& text) : ini_(text) {
    // These lines run after ini_ has its text. Empty text leaves regkey empty and both switches
    // true.
    regkey = ini_.ReadString("main", "regkey", "");
    enableWizard = ini_.ReadBool("main", "enableWizard", true);
    enableFindLostDrives = ini_.ReadBool("main", "enableFindLostDrives", true);
    productname = u"Rescue";
  }
  // The result points into buffer_, so the next ReadString call overwrites or invalidates it; copy
  // the first value before reading a second.
  const char* ReadString(const char* s, const char* k, const char* d) noexcept override {
    buffer_ = ini_.ReadString(s, k, d);
    return buffer_.c_str();
  }
  int32_t ReadInteger(const char* s, const char* k, int32_t d) noexcept override { return ini_.ReadInteger(s, k, d); }
  bool ReadBool(const char* s, const char* k, bool d) noexcept override { return ini_.ReadBool(s, k, d); }
  void WriteString(const char*, const char*, const char*) noexcept override {}
  void WriteBool(const char*, const char*, bool) noexcept override {}
  void WriteInteger(const char*, const char*, int32_t) noexcept override {}
  void* GetApplication() noexcept override { return nullptr; }
  TDebugBox* GetDebugBox() noexcept override { return nullptr; }
  TTranslation* GetTranslation() noexcept override { return nullptr; }
  TEncryptedIniFile* GetIniFile() noexcept override { return nullptr; }
  void UpdateFile() noexcept override {}

 private:
  TMemIni ini_;
  std::string buffer_;
};

}  // namespace testsupport
