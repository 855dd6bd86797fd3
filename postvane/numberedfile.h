// New files with a running number in their name ("Email001.rtf",
// "Email002.rtf", ...), made so that no existing file is ever replaced.
#pragma once

#include <optional>
#include <string>

// Creates the first name stem + n (at least three digits) + extension that
// does not exist yet in folder, for n = 1, 2, 3, ..., as a new empty file
// (O_EXCL, never following a link). Returns its path (folder + "/" + name),
// or nullopt when the folder cannot take a new file or no number up to
// kMaxNumberedFiles is free.
std::optional<std::string> CreateNumberedFile(const std::string& folder, const std::string& stem,
                                              const std::string& extension);

inline constexpr int kMaxNumberedFiles = 1000000;
