// Helpers of the NTFS folder and file tests: the shared test volumes (made
// once per test program), the listing of a drive's tree and The Sleuth Kit's
// listing and bytes of the same image.
#pragma once

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/pathutil.h"
#include "core/textconv.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/model/folderswitches.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "ntfsfixture.h"
#include "tests/support/treewalk.h"

namespace ntfstest {

// One listed item: path from the root ("a/b.txt"), size, folder.
struct ListedItem {
  std::string path;
  int64_t size = 0;
  bool folder = false;
  TCustomItem* item = nullptr;
};

// Every item below the drive's root folder, each folder's children in list
// order before the next sibling.
inline std::vector<ListedItem> ListNtfsTree(TNTFSdrive& drive) {
  std::vector<ListedItem> out;
  ForEachRecursive = false;
  testsupport::WalkTree(drive.RootDir.get(), [&](TCustomItem* child, const std::string& path) {
    ListedItem l;
    l.path = path;
    l.folder = child->AsDirectory() != nullptr;
    l.size = child->AsFile() ? child->AsFile()->Size : 0;
    l.item = child;
    out.push_back(l);
  });
  return out;
}

// The item of that path in a listing; nullptr when none.
inline TCustomItem* FindListed(const std::vector<ListedItem>& listed, const std::string& path) {
  for (const ListedItem& l : listed)
    if (l.path == path) return l.item;
  return nullptr;
}

// A path with each name cleaned as recovered names are.
inline std::string CleanedPath(const std::string& path) {
  std::string out;
  std::istringstream parts(path);
  for (std::string part; std::getline(parts, part, '/');) {
    std::u16string name = Utf8ToUtf16(part);
    ReplaceInvalidFileNameChars(name);
    out += (out.empty() ? "" : "/") + Utf16ToUtf8(name);
  }
  return out;
}

struct TskEntry {
  std::string inode;
  int64_t size = 0;
  bool folder = false;
};

// The live files and folders of "fls -r -p -l" (with options before the
// image, such as "-o" and a sector) outside the system files (names
// beginning with "$"): cleaned path -> entry.
inline std::map<std::string, TskEntry> TskEntries(const std::string& image,
                                                  const std::vector<std::string>& options = {}) {
  std::string out;
  std::vector<std::string> argv = {"fls", "-r", "-p", "-l"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(image);
  testsupport::Run(argv, &out);
  std::map<std::string, TskEntry> entries;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // Entries of some index blocks come with an unknown name type ("-/r").
    const bool file = line.rfind("r/r ", 0) == 0 || line.rfind("-/r ", 0) == 0, folder = line.rfind("d/d ", 0) == 0;
    if (!file && !folder) continue;
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    std::string head = line.substr(4, colon - 4);
    if (head.rfind("* ", 0) == 0) continue;
    std::vector<std::string> fields;
    std::istringstream rest(line.substr(colon + 2));
    for (std::string f; std::getline(rest, f, '\t');) fields.push_back(f);
    if (fields.size() < 6 || fields[0].rfind('$', 0) == 0 || fields[0].find("/$") != std::string::npos) continue;
    TskEntry e;
    e.inode = head;
    e.folder = folder;
    e.size = folder ? 0 : std::stoll(fields[5]);
    entries[CleanedPath(fields[0])] = e;
  }
  return entries;
}

inline std::vector<uint8_t> TskBytes(const std::string& image, const std::string& inode) {
  std::string out;
  testsupport::Run({"icat", image, inode}, &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

// Sets an ntfs-3g attribute xattr of a file on a mount; true on success.
inline bool SetNtfsXattr(const std::string& path, const char* name, const void* value, size_t size) {
  return setxattr(path.c_str(), name, value, size, 0) == 0;
}

// Marks a folder on an ntfs-3g mount compressed: files made in it later
// are compressed.
inline bool MakeCompressedFolder(const std::string& path) {
  mkdir(path.c_str(), 0755);
  const uint8_t attrib[4] = {0x00, 0x00, 0x08, 0x10};  // big-endian 0x10000800: folder, compressed
  return SetNtfsXattr(path, "system.ntfs_attrib_be", attrib, sizeof attrib);
}

// A volume made by mkntfs and filled through a mount; Ok() false (with
// Why()) when the tools or the mount are not usable here.
class NtfsVolume {
 public:
  NtfsVolume(int sizeMiB, int clusterSize, const std::function<bool(const NtfsMount&)>& fill) {
    image_ = dir_.File("vol.img");
    if (!HaveNtfsTools()) {
      why_ = "mkntfs or ntfs-3g missing";
      return;
    }
    if (!MakeNtfs(image_, sizeMiB, clusterSize)) {
      why_ = "mkntfs failed";
      return;
    }
    NtfsMount mount(image_, dir_.File("mnt"));
    if (!mount.Mounted()) {
      why_ = "ntfs-3g mount not usable here";
      return;
    }
    const bool filled = fill(mount);
    if (!mount.Unmount()) {
      why_ = "unmount failed";
      return;
    }
    if (!filled) {
      why_ = "filling the volume failed";
      return;
    }
    ok_ = true;
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  const std::string& Image() const { return image_; }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  testsupport::TempDir dir_;
  std::string image_;
  std::string why_;
  bool ok_ = false;
};

// Writes bytes into a new file; true on success.
inline bool PutFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  testsupport::WriteFileBytes(path, bytes);
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && static_cast<size_t>(st.st_size) == bytes.size();
}

// Text that compresses well.
inline std::vector<uint8_t> TextBytes(size_t size, uint32_t seed) {
  std::string line = "line of compressible text number ";
  std::vector<uint8_t> out;
  out.reserve(size);
  for (uint32_t n = seed; out.size() < size; ++n) {
    const std::string l = line + std::to_string(n) + "\n";
    out.insert(out.end(), l.begin(), l.end());
  }
  out.resize(size);
  return out;
}

// Appends bytes to a file (made when missing); true on success.
inline bool AppendFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return false;
  const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// Writes bytes at offset into an existing file (holes stay holes).
inline bool WriteAt(const std::string& path, int64_t offset, const std::vector<uint8_t>& bytes) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  const bool ok = pwrite(fd, bytes.data(), bytes.size(), offset) == static_cast<ssize_t>(bytes.size());
  return close(fd) == 0 && ok;
}

// The volume most tests share: 4 KiB clusters with resident, empty,
// non-resident, fragmented, sparse and compressed files, names of every name
// space, nested folders and a folder of 2000 files.
inline const NtfsVolume& StandardVolume() {
  static const NtfsVolume volume(24, 4096, [](const NtfsMount& m) {
    // Two files that grow in turns lie in pieces that alternate.
    mkdir(m.File("frag").c_str(), 0755);
    bool ok = true;
    for (uint32_t i = 0; i < 20 && ok; ++i)
      ok = AppendFile(m.File("frag/fragmented.bin"), Pattern(8192, 30 + i)) &&
           AppendFile(m.File("frag/other.bin"), Pattern(8192, 60 + i));
    ok = ok && PutFile(m.File("small.txt"), Pattern(100, 1)) && PutFile(m.File("empty.bin"), {}) &&
         PutFile(m.File("big.bin"), Pattern(300000, 2));
    // Holes before, between and after written pieces.
    ok = ok && PutFile(m.File("sparse.bin"), {}) && truncate(m.File("sparse.bin").c_str(), 1 << 20) == 0 &&
         WriteAt(m.File("sparse.bin"), 200000, Pattern(5000, 4)) &&
         WriteAt(m.File("sparse.bin"), 600000, Pattern(70000, 5));
    ok = ok && MakeCompressedFolder(m.File("comp"));
    ok = ok && PutFile(m.File("comp/text.txt"), TextBytes(200001, 6)) &&
         PutFile(m.File("comp/random.bin"), Pattern(100000, 7));
    std::vector<uint8_t> mixed = TextBytes(70000, 8), noise = Pattern(70000, 9);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    ok = ok && PutFile(m.File("comp/mixed.bin"), mixed);
    ok = ok && PutFile(m.File("comp/holes.bin"), {}) && truncate(m.File("comp/holes.bin").c_str(), 300000) == 0 &&
         WriteAt(m.File("comp/holes.bin"), 150000, TextBytes(20000, 10));
    ok = ok && PutFile(m.File("comp/tiny.txt"), TextBytes(50, 11));
    mkdir(m.File("names").c_str(), 0755);
    ok = ok && PutFile(m.File("names/Long File Name.txt"), Pattern(10, 12));
    const char dosName[] = "LONGFI~1.TXT";
    ok = ok && SetNtfsXattr(m.File("names/Long File Name.txt"), "system.ntfs_dos_name", dosName, sizeof dosName - 1);
    ok = ok && PutFile(m.File("names/trailing."), Pattern(11, 13)) && PutFile(m.File("names/a:b"), Pattern(12, 14)) &&
         PutFile(m.File("names/Grüße ünïcødé.txt"), Pattern(13, 15));
    mkdir(m.File("deep").c_str(), 0755);
    mkdir(m.File("deep/a").c_str(), 0755);
    mkdir(m.File("deep/a/b").c_str(), 0755);
    ok = ok && PutFile(m.File("deep/a/b/inner.txt"), Pattern(5000, 16));
    mkdir(m.File("many").c_str(), 0755);
    for (int i = 0; i < 2000 && ok; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "many/file_%04d.txt", i);
      ok = PutFile(m.File(name), Pattern(static_cast<size_t>(i % 7), 100 + i));
    }
    return ok;
  });
  return volume;
}

}  // namespace ntfstest
