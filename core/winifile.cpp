/*
 * Decodes ini bytes to UTF-16 and builds the typed reads and writes on ReadString and WriteString,
 * which the derived class supplies. Values come from one of two places. TWideMemIniFile parses the
 * file once in its constructor and then works on that content, while ReadStringDirect normally
 * goes to the disk through a parsed copy that is renewed when the file changes. Both open, check,
 * read and decode the file with the same helpers, so they differ in when they look at it. Values
 * written into the loaded content do not reach the disk copy.
 */
#include "core/winifile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <cstring>

#include "core/debugbox.h"
#include "core/osflags.h"
#include "core/strformat.h"
#include "core/textconv.h"

namespace {

// Ini files are small; a larger one is not read, so that a damaged or
// foreign file cannot exhaust memory.
constexpr int64_t kMaxIniFileSize = 64 << 20;
// The profile-string buffer holds 4096 characters with the terminating zero.
constexpr size_t kDirectReadMax = 4095;

// Tells one state of a file from another. No regular file has size -1, so a stamp that was never
// filled equals no real one.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = -1;
  int64_t modifiedNs = 0;
  int64_t changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

// Times are joined into one count of nanoseconds: 5 s and 20 ns become 5000000020.
FileStamp StampOf(const struct stat& st) {
  FileStamp s;
  s.device = st.st_dev;
  s.inode = st.st_ino;
  s.size = st.st_size;
  s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  s.changedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return s;
}

// An open file descriptor, closed on scope exit.
class FileHandle {
 public:
  // O_NONBLOCK keeps the open from hanging on a pipe that has no writer; Stat then turns such a
  // path away. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
  explicit FileHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  bool Stat(FileStamp* stamp) const {
    struct stat st;
    // The stamp is taken from the open descriptor, not the path, so it belongs to the very file
    // ReadAll reads even if the path is replaced in between.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *stamp = StampOf(st);
    return true;
  }
  // Reads the whole file of the given size; false on a read error or when
  // it is too large.
  bool ReadAll(const std::string& path, int64_t size, std::string* out) const {
    // Tested before the resize, which would otherwise claim the memory first.
    if (size > kMaxIniFileSize) {
      DebugOutput(StrFormat("Ini file %s is larger than %lld bytes, not read", path.c_str(),
                            static_cast<long long>(kMaxIniFileSize)),
                  1);
      return false;
    }
    out->resize(static_cast<size_t>(size));
    size_t done = 0;
    // One pread may deliver less than asked, so each round goes on at done. Bytes added to the
    // file after the size was taken are not read.
    while (done < out->size()) {
      ssize_t n = ::pread(fd_, out->data() + done, out->size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        DebugOutput(StrFormat("Reading ini file %s failed: %s", path.c_str(), std::strerror(errno)), 1);
        return false;
      }
      if (n == 0) break;  // the file shrank meanwhile
      done += static_cast<size_t>(n);
    }
    // Drops the zeros of the part that was not filled when the file shrank.
    out->resize(done);
    return true;
  }

 private:
  int fd_;
};

// Whether the file changed within the last seconds, close enough to now
// that a further change may not move its coarse time stamps.
bool IsRecent(const FileStamp& stamp) {
  constexpr int64_t kMarginNs = 2'000'000'000;
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  // The later of the two times counts. A file modified at 10.0 s is recent at 11.5 s (12.0 > 11.5)
  // and no longer at 12.0 s; a time in the future is recent too.
  return std::max(stamp.modifiedNs, stamp.changedNs) + kMarginNs > nowNs;
}

// Bytes 41 00 give 0x0041 as little-endian and 0x4100 as big-endian. Surrogates are passed on as
// single units.
std::u16string DecodeUtf16(std::string_view bytes, bool bigEndian) {
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    auto b0 = static_cast<unsigned char>(bytes[2 * i]);
    auto b1 = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<char16_t>(bigEndian ? (b0 << 8) | b1 : (b1 << 8) | b0);
  }
  return out;
}

std::u16string Cut(std::u16string s) {
  if (s.size() > kDirectReadMax) s.resize(kDirectReadMax);
  return s;
}

}  // namespace

std::u16string DecodeIniBytes(std::string_view bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return DecodeUtf16(bytes.substr(2), true);
  // substr shortens itself to the bytes there are, so input under three bytes needs no length
  // test.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  return Utf8ToUtf16(bytes);
}

// The ini is always the parse of bytes, and stamp belongs to the latest read that gave those
// bytes.
struct TWideCustomIniFile::DiskCopy {
  FileStamp stamp;
  // The file was changed so shortly before it was read that a later change
  // may leave the same time stamps behind (file times are coarse), so its
  // bytes are compared as well.
  bool racy = false;
  std::string bytes;
  TMemIniW ini;
};

TWideCustomIniFile::TWideCustomIniFile(std::string fileName) : fileName_(std::move(fileName)) {}

// Defined here because destroying disk_ needs the complete DiskCopy, which the header only
// declares.
TWideCustomIniFile::~TWideCustomIniFile() = default;

int32_t TWideCustomIniFile::ReadInteger(View section, View key, int32_t def) const {
  std::u16string value = ReadString(section, key, u"");
  return ParseIniInteger(Utf16ToUtf8(value), def);
}

void TWideCustomIniFile::WriteInteger(View section, View key, int32_t value) {
  WriteString(section, key, Utf8ToUtf16(std::to_string(value)));
}

// Any number but 0 is true, so 2 and -1 read as true.
bool TWideCustomIniFile::ReadBool(View section, View key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TWideCustomIniFile::WriteBool(View section, View key, bool value) {
  WriteString(section, key, value ? u"1" : u"0");
}

std::u16string TWideCustomIniFile::ReadStringDirect(View section, View key, View def) {
  if (!IsWinNT()) return ReadString(section, key, def);
  return Cut(ReadFromDisk(section, key, def));
}

// An unchanged stamp that is not racy answers from the parsed copy without reading. Otherwise the
// bytes are read, and they are parsed only when they differ from the stored ones.
std::u16string TWideCustomIniFile::ReadFromDisk(View section, View key, View def) {
  if (fileName_.empty()) return std::u16string(def);
  FileHandle file(fileName_);
  FileStamp stamp;
  if (!file.IsOpen() || !file.Stat(&stamp)) {
    // With the copy dropped, a file that appears again is read and parsed afresh instead of being
    // matched against the old state.
    disk_.reset();
    return std::u16string(def);
  }
  if (!disk_ || !(disk_->stamp == stamp) || disk_->racy) {
    std::string bytes;
    if (!file.ReadAll(fileName_, stamp.size, &bytes)) {
      disk_.reset();
      return std::u16string(def);
    }
    if (!disk_ || bytes != disk_->bytes) {
      // Built completely before it replaces disk_, so an exception while parsing leaves the former
      // copy and its stamp together.
      auto copy = std::make_unique<DiskCopy>();
      copy->ini.SetText(DecodeIniBytes(bytes));
      copy->bytes = std::move(bytes);
      disk_ = std::move(copy);
    }
    // This stamp was taken before the read. A write during the read normally gives the file
    // another stamp, and the next call then reads again; the racy mark covers times too coarse to
    // show it.
    disk_->stamp = stamp;
    disk_->racy = IsRecent(stamp);
  }
  return disk_->ini.ReadString(section, key, def);
}

TWideMemIniFile::TWideMemIniFile(std::string fileName) : TWideCustomIniFile(std::move(fileName)) {
  if (FileName().empty()) return;
  FileHandle file(FileName());
  FileStamp stamp;
  std::string bytes;
  // The order matters: ReadAll needs the size that Stat fills in. No stamp is kept, so later
  // changes of the file do not reach the loaded content.
  if (file.IsOpen() && file.Stat(&stamp) && file.ReadAll(FileName(), stamp.size, &bytes))
    ini_.SetText(DecodeIniBytes(bytes));
}

std::u16string TWideMemIniFile::ReadString(View section, View key, View def) const {
  return ini_.ReadString(section, key, def);
}

void TWideMemIniFile::WriteString(View section, View key, View value) { ini_.WriteString(section, key, value); }

std::vector<std::u16string> TWideMemIniFile::ReadSection(View section) const { return ini_.ReadSection(section); }

std::vector<std::u16string> TWideMemIniFile::ReadSections() const { return ini_.ReadSections(); }

std::vector<std::u16string> TWideMemIniFile::ReadSectionValues(View section) const {
  return ini_.ReadSectionValues(section);
}

void TWideMemIniFile::EraseSection(View section) { ini_.EraseSection(section); }

void TWideMemIniFile::DeleteKey(View section, View key) { ini_.DeleteKey(section, key); }
