// Time stamps and DOS attributes of a saved file: the access and
// modification times, the creation time and DOS attribute bits in the
// "user.DOSATTRIB" extended attribute in the form Samba keeps them, and the
// read-only bit as cleared write permissions.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// Sets the access and modification times of the open file, to the
// nanosecond where its file system holds them. Returns 0 or the errno value.
int SetFileTimes(int fd, const timespec& accessed, const timespec& modified);

// The "user.DOSATTRIB" value for DOS attribute bits and a creation time
// (0: none): the attributes as "0x%x" text with its NUL, then the version-4
// record (valid flags, attributes, an empty change time and the creation
// time in 100 ns units since 1601).
std::string DosAttribXattrValue(uint32_t attributes, std::time_t created);
// Stores that value on the open file. Returns 0, or the errno value
// (ENOTSUP when the file system keeps no user extended attributes).
int WriteDosAttribXattr(int fd, uint32_t attributes, std::time_t created);
// Clears the write-permission bits of the open file. Returns 0 or the errno
// value.
int ClearWriteBits(int fd);
