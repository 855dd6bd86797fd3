// Ini text from a file: decoded as the wide ini file does it and loaded into
// both forms of the in-memory ini. The text written back must load into the
// same content again, and every lookup must work on whatever was loaded.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/memini.h"
#include "core/winifile.h"

namespace {

template <class Ini>
void Check(const typename Ini::String& text) {
  Ini ini(text);
  auto written = ini.GetText();
  Ini again(written);
  if (again.GetText() != written) std::abort();
  for (const auto& section : ini.ReadSections()) {
    for (const auto& key : ini.ReadSection(section)) {
      if (again.ReadString(section, key, {}) != ini.ReadString(section, key, {})) std::abort();
      ini.ReadInteger(section, key, 0);
      ini.ReadBool(section, key, false);
    }
    ini.ReadSectionValues(section);
  }
  ini.WriteString(text.substr(0, 8), text.substr(0, 4), text);
  ini.DeleteKey(text.substr(0, 8), text.substr(0, 4));
  ini.EraseSection(text.substr(0, 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  Check<TMemIni>(std::string(bytes));
  Check<TMemIniW>(DecodeIniBytes(bytes));
  return 0;
}
