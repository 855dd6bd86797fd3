// The user-visible texts of postvane's windows, looked up in the language
// file "<language>.lng" of the program's "lang" folder. Every lookup reads
// the file again; nothing is cached.
#pragma once

#include <string>

// The language abbreviation that picks the file: "en" until set (from the
// last "-lang" argument).
void SetLanguage(const std::string& language);
const std::string& GetLanguage();

// The folder of the language files; ProgramFolder() + "/lang" until set.
void SetLangFolder(const std::string& folder);
std::string GetLangFolder();

// The text of key in section of the current language file (see inifile.h
// for the rules). When the file, the section or the key is missing, or the
// language names no plain file name, the text is "<missing string: " + key +
// " in " + section + ">".
std::string GetLangText(const std::string& section, const std::string& key);
