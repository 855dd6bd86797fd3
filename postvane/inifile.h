// Reading a value from an ini file by the rules of the Windows profile
// functions: section and key names compare without regard to case, the
// first matching section and the first matching key in it win, names and
// values are trimmed, and one pair of matching quotes around a value is
// removed (commas are ordinary characters). The file is UTF-8; a byte-order
// mark is skipped. Lines beginning with ";" are comments.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The value of key in section of the ini text; nullopt when the section or
// the key is missing.
std::optional<std::string> IniTextValue(std::string_view text, std::string_view section,
                                        std::string_view key);

// The value of key in section of the ini file at path; nullopt when the file
// cannot be read (or is larger than 1 MiB) or the section or key is missing.
std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key);
