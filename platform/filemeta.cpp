/*
 * Puts times, DOS attributes and the read-only state on a file through its open descriptor, each
 * with a call of its own. Writing data after SetFileTimes changes the modification time again, so
 * that call belongs after the last write.
 */
#include "platform/filemeta.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr uint32_t kValidAttrib = 0x01;
constexpr uint32_t kValidCreateTime = 0x10;
// Seconds between 1601-01-01 and 1970-01-01.
constexpr int64_t kNtEpochOffset = 11644473600LL;

void PutLE(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void AlignTo(std::string& out, size_t alignment) {
  while (out.size() % alignment) out.push_back('\0');
}

}  // namespace

int SetFileTimes(int fd, const timespec& accessed, const timespec& modified) {
  const timespec times[2] = {accessed, modified};
  return ::futimens(fd, times) == 0 ? 0 : errno;
}

// For attributes 0x21, the text and its NUL take 5 bytes, padded to 6; the two 2-byte fields reach
// 10, padded to 12; the last 24 bytes make 36 in all.
std::string DosAttribXattrValue(uint32_t attributes, std::time_t created) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", attributes);
  std::string out(hex);
  out.push_back('\0');
  AlignTo(out, 2);
  PutLE(out, 4, 2);  // version
  PutLE(out, 4, 2);  // union level
  AlignTo(out, 4);
  uint32_t valid = kValidAttrib;
  uint64_t ntCreated = 0;
  if (created > 0) {
    valid |= kValidCreateTime;
    ntCreated = (static_cast<uint64_t>(created) + kNtEpochOffset) * 10000000ULL;
  }
  PutLE(out, valid, 4);
  PutLE(out, attributes, 4);
  PutLE(out, 0, 8);  // change time: not kept
  PutLE(out, ntCreated, 8);
  return out;
}

int WriteDosAttribXattr(int fd, uint32_t attributes, std::time_t created) {
  const std::string value = DosAttribXattrValue(attributes, created);
  // Linux checks user attributes against the file's permission bits, so an unprivileged process
  // has to do this before ClearWriteBits.
  return ::fsetxattr(fd, "user.DOSATTRIB", value.data(), value.size(), 0) == 0 ? 0 : errno;
}

int ClearWriteBits(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return errno;
  const mode_t mode = st.st_mode & 07777 & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  return ::fchmod(fd, mode) == 0 ? 0 : errno;
}
