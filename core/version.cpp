/*
 * Compares four-part version texts and reads a file's version from its ELF note. TFileVersion
 * opens the file and lends the note parser a callback that reads at a given offset; its fields are
 * set only after the parser has succeeded.
 */
#include "core/version.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "core/converterror.h"
#include "core/elfversion.h"
#include "core/strformat.h"
#include "platform/progpath.h"

namespace {

std::vector<std::string> VersionParts(const std::string& v) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= v.size()) {
    size_t dot = v.find('.', start);
    if (dot == std::string::npos) dot = v.size();
    // Skips empty parts, so "1..2.3.4" gives four parts and a trailing point adds none.
    if (dot > start) parts.push_back(v.substr(start, dot - start));
    start = dot + 1;
  }
  return parts;
}

// A decimal 32-bit integer with optional leading blanks and sign.
int32_t ToInt(const std::string& s) {
  size_t i = s.find_first_not_of(' ');
  bool negative = false;
  if (i != std::string::npos && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  if (i == std::string::npos || i >= s.size()) throw EConvertError("'" + s + "' is not a valid integer value");
  int64_t v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') throw EConvertError("'" + s + "' is not a valid integer value");
    v = v * 10 + (s[i] - '0');
    // Checked at each digit, so v cannot overflow however long the text is. The limit is one above
    // INT32_MAX to let "-2147483648" through; the check after the sign rejects 2147483648.
    if (v > static_cast<int64_t>(INT32_MAX) + 1) throw EConvertError("'" + s + "' is not a valid integer value");
  }
  if (negative) v = -v;
  if (v > INT32_MAX) throw EConvertError("'" + s + "' is not a valid integer value");
  return static_cast<int32_t>(v);
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  std::vector<std::string> pa = VersionParts(a), pb = VersionParts(b);
  if (pa.size() != 4 || pb.size() != 4) return -2;
  for (size_t i = 0; i < 4; ++i) {
    int32_t x = ToInt(pa[i]), y = ToInt(pb[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

void TFileVersion::Clear() {
  text_.clear();
  major_ = minor_ = release_ = build_ = 0;
}

bool TFileVersion::ReadVersion(const std::string& path) {
  Clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  TVersionNumbers v;
  // Only regular files are parsed, since the parser is given the file's size.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            ReadElfVersionNote(
                [fd](uint64_t off, void* buf, size_t n) {
                  auto* p = static_cast<char*>(buf);
                  while (n > 0) {
                    // pread may deliver fewer bytes than asked, so the loop goes on until all n
                    // are there; the end of the file before that counts as failure.
                    ssize_t got = ::pread(fd, p, n, static_cast<off_t>(off));
                    if (got < 0 && errno == EINTR) continue;
                    if (got <= 0) return false;
                    p += got;
                    off += static_cast<uint64_t>(got);
                    n -= static_cast<size_t>(got);
                  }
                  return true;
                },
                static_cast<uint64_t>(st.st_size), &v);
  ::close(fd);
  if (!ok) return false;
  major_ = v.major;
  minor_ = v.minor;
  release_ = v.release;
  build_ = v.build;
  text_ = StrFormat("%u.%u.%u.%u", major_, minor_, release_, build_);
  return true;
}

const TFileVersion& ProgramFileVersion() {
  // Initialised once, even with several threads calling; a failed read is kept as well and leaves
  // the version empty for the run.
  static const TFileVersion version(ProgramPath());
  return version;
}
