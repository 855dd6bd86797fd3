/*
 * Turns a section and key into window text by reading the current language's file, with a visible
 * placeholder when that fails. The path is built anew on each lookup, so a changed language or
 * folder applies from the next call.
 */
#include "postvane/lang.h"

#include <optional>

#include "postvane/files.h"
#include "postvane/inifile.h"

namespace {

std::string& Language() {
  static std::string language = "en";
  return language;
}

// Empty means never set; GetLangFolder then works out the default on each call.
std::optional<std::string>& LangFolder() {
  static std::optional<std::string> folder;
  return folder;
}

// A language abbreviation must name a file inside the folder.
bool IsPlainName(const std::string& language) {
  // Without "/" a name such as "../x" cannot leave the folder; a NUL would end the path early once
  // it is used as a C string.
  return !language.empty() && language.find('/') == std::string::npos &&
         language.find('\0') == std::string::npos;
}

}  // namespace

void SetLanguage(const std::string& language) { Language() = language; }

const std::string& GetLanguage() { return Language(); }

void SetLangFolder(const std::string& folder) { LangFolder() = folder; }

std::string GetLangFolder() {
  if (LangFolder()) return *LangFolder();
  return ProgramFolder() + "/lang";
}

std::string GetLangText(const std::string& section, const std::string& key) {
  if (IsPlainName(GetLanguage())) {
    const std::string path = GetLangFolder() + "/" + GetLanguage() + ".lng";
    if (std::optional<std::string> text = ReadIniValue(path, section, key)) return *text;
  }
  return "<missing string: " + key + " in " + section + ">";
}
