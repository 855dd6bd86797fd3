// Path and name routines on UTF-16 paths with "/" as the separator: the
// parts of a path, shortened paths for display, the drive root of a path and
// the cleaning of recovered names.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// The part after the last "/" (the whole path when there is none).
std::u16string ExtractFileNameW(std::u16string_view path);
// The file name part, cut before its last "." when it has one.
std::u16string ExtractFileNameNoExtW(std::u16string_view path);
// Up to and including the last "/"; empty when there is none.
std::u16string ExtractFilePathW(std::u16string_view path);
// From the last "." of the file name part to the end, "." included; empty
// when the file name has no "." (a "." in a folder name does not count).
std::u16string ExtractFileExtW(std::u16string_view path);
// The path with a "/" appended unless it ends in one; "/" for an empty path.
std::u16string IncludeTrailingBackslashW(std::u16string_view path);

// The path for display in at most maxLength characters: returned whole when
// its length + 5 is within maxLength, else the folders after the first "/"
// are replaced by "..." one at a time until it fits (at the latest only the
// file name is left after "..."). Paths with fewer than two "/" stay whole.
std::u16string ShortenPath(std::u16string_view path, size_t maxLength);

// The root of the file system (the mount point) that holds the path, or the
// nearest existing folder above it, with a trailing "/"; empty for an empty
// path; "/" when nothing of the path can be found.
std::u16string GetDriveRoot(std::u16string_view path);

// The text with every oldChar replaced by newChar.
std::u16string ReplaceWideChar(std::u16string_view text, char16_t oldChar, char16_t newChar);

namespace pathutil_detail {
// For each character below 128: whether a created name may not hold it.
inline constexpr std::array<bool, 128> kInvalidFileNameChars = [] {
  std::array<bool, 128> invalid{};
  for (size_t c = 0; c < 32; ++c) invalid[c] = true;
  for (char c : {'"', '*', '/', ':', '<', '>', '?', '\\', '|'}) invalid[static_cast<size_t>(c)] = true;
  return invalid;
}();
}  // namespace pathutil_detail

// True for the characters ReplaceInvalidFileNameChars replaces.
inline bool IsInvalidFileNameChar(char16_t c) { return c < 128 && pathutil_detail::kInvalidFileNameChars[c]; }

// Makes a recovered name safe to create: NUL, control characters 1-31, '"',
// '*', '/', ':', '<', '>', '?', '\' and '|' become '_'; so does every point
// of the names "." and "..", and an empty name becomes "_". Characters above
// 127 are never changed. Returns the number of characters replaced (1 for
// the empty name).
int ReplaceInvalidFileNameChars(std::u16string& name);
// Appends the name as ReplaceInvalidFileNameChars makes it, in UTF-8 (as
// AppendUtf16AsUtf8 converts it), without a copy of the name: listings
// build their paths this way.
void AppendSafeFileNameUtf8(std::string& out, std::u16string_view name);

// True when the upper-cased extension of the (UTF-8) file name is ".DBX",
// ".PST", ".MBX", ".BMF" or ".EML", or is a lone "." (a name ending in ".").
bool IsMailStoreFile(std::string_view fileName);

// The text in the system code page (UTF-8), cut to at most 499 bytes at a
// character boundary.
std::string WideToAnsiStr(std::u16string_view text);
