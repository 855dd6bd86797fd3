// File and folder routines on UTF-16 paths: existence, age, size, deletion,
// unique new names, free space and the user's special folders.
#pragma once

#include <cstdint>
#include <string>

// The largest number tried by GetUniqueFileNameW and GetUniqueDirectoryW.
constexpr int kMaxUniqueNameTries = 100000;

// The local last-write time of a file as DOS words (date in the high word);
// -1 when there is no such file, when the path is a folder, or when the time
// has no DOS form.
int32_t FileAgeW(const std::u16string& path);
// True when something that is not a folder exists at the path.
bool FileExistsW(const std::u16string& path);
// True when the path is a folder.
bool DirectoryExistsW(const std::u16string& path);
// True when the file was deleted.
bool EraseFileW(const std::u16string& path);
// The size of a regular file; -1 when it cannot be opened for reading.
int64_t FileSizeW(const std::u16string& path);

// Replaces path with base + n + extension for the first n from 0 up whose
// file could be created (O_CREAT | O_EXCL, so no other process can take the
// name between test and use) and returns true; the file is left empty for
// the caller to open and fill. The extension is the file name's part from its
// last "." on (empty without one). False, with path unchanged, when the
// folder does not take new files or no name up to kMaxUniqueNameTries is free.
bool GetUniqueFileNameW(std::u16string& path);
// Replaces folder with folder + n for the first n from 0 up whose folder
// could be made (mkdir) and returns true; the folder now exists. A trailing
// "/" is removed first; paths of 3 characters or fewer are refused. False,
// with folder unchanged, when no folder could be made.
bool GetUniqueDirectoryW(std::u16string& folder);
// The path of a new empty file "REC" + n + extension (n from 0 to 9999) in
// the program's private temporary folder (the program folder when that
// cannot be made), created with O_EXCL and mode 0600; empty when none could
// be created or the extension holds "/".
std::u16string GetUniqueTempFileNameW(const std::u16string& extension);

// The bytes free on the file system that holds rootPath: free to the caller
// on the NT family and on 9x from OSR2 on, all free blocks on older 9x; 0 on
// failure.
int64_t GetFreeDiskSpace(const std::string& rootPath);

// Special folders by the shell's folder ids.
enum TSpecialFolder : int { CSIDL_PERSONAL = 0x0005, CSIDL_DESKTOPDIRECTORY = 0x0010 };
// The folder's path (UTF-8, without a trailing "/"); empty for other ids.
std::string GetSpecialFolderPath(int csidl);
