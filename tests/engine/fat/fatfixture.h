// Helpers of the FAT tests: volume images made by mkfs.fat and filled with
// mtools in a temporary folder, a mounted drive over such an image, the
// listing of a mounted tree and The Sleuth Kit's view of the same image.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/modelswitches.h"
#include "tests/support/imagefiles.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"
#include "tests/support/treewalk.h"

namespace fattest {

inline bool HaveFatTools() {
  return testsupport::HaveProgram("mkfs.fat") && testsupport::HaveProgram("mcopy");
}
inline bool HaveSleuthKit() { return testsupport::HaveProgram("fls") && testsupport::HaveProgram("icat"); }

// Runs an mtools command on image, without mtools' geometry checks.
inline int Mtools(const std::string& tool, const std::string& image, std::vector<std::string> args) {
  std::vector<std::string> argv = {"env", "MTOOLS_SKIP_CHECK=1", tool, "-i", image};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::Run(argv);
}

// mkfs.fat -C image sizeKiB with the extra options; true on success.
inline bool MakeFat(const std::string& image, int sizeKiB, std::vector<std::string> options) {
  std::vector<std::string> argv = {"mkfs.fat", "-C"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back(image);
  argv.push_back(std::to_string(sizeKiB));
  return testsupport::Run(argv) == 0;
}

using testsupport::Pattern;

// Copies a new file of that size onto the image at path ("::/a/b").
inline bool PutFile(const testsupport::TempDir& dir, const std::string& image, const std::string& path, size_t size,
                    uint32_t seed) {
  const std::string local = dir.File("put.bin");
  testsupport::WriteFileBytes(local, Pattern(size, seed));
  return Mtools("mcopy", image, {"-o", local, path}) == 0;
}

using testsupport::FileDevice;

// A drive mounted over a device.
struct MountedImage {
  std::unique_ptr<TDevice> device;
  std::unique_ptr<TFATdrive> drive;
  bool mounted = false;
};

inline MountedImage MountBytes(std::vector<uint8_t> bytes, int64_t partOfs = 0, uint16_t sectorSize = 512) {
  MountedImage m;
  m.device = std::make_unique<testsupport::MemoryDevice>(std::move(bytes), sectorSize);
  m.drive = std::make_unique<TFATdrive>();
  m.drive->Device = m.device.get();
  m.drive->PosBootSec = m.drive->PartOfs = partOfs;
  m.mounted = m.drive->MountDrive(true, true);
  return m;
}

inline MountedImage MountImage(const std::string& image) {
  MountedImage m;
  m.device = std::make_unique<FileDevice>(image);
  m.drive = std::make_unique<TFATdrive>();
  m.drive->Device = m.device.get();
  m.mounted = m.drive->MountDrive(true, true);
  return m;
}

// One listed item: path from the root ("a/b.txt"), size, deleted flag.
struct Listed {
  std::string path;
  int64_t size = 0;
  bool folder = false;
  bool deleted = false;
  TCustomItem* item = nullptr;
};

// Walks the root folder with deleted entries; every item below it.
inline std::vector<Listed> ListTree(TFATdrive& drive) {
  std::vector<Listed> out;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  testsupport::WalkTree(drive.RootDir.get(), [&](TCustomItem* child, const std::string& path) {
    Listed l;
    l.path = path;
    l.folder = child->AsDirectory() != nullptr;
    l.size = child->AsFile() ? child->AsFile()->Size : 0;
    l.deleted = (child->Flags & ifDeleted) != 0;
    l.item = child;
    out.push_back(l);
  });
  return out;
}

// The Sleuth Kit's regular files under "fls -r -p -l" (deleted only with
// deletedOnly): path -> (size, inode); orphan entries left out.
struct TskFile {
  int64_t size = 0;
  std::string inode;
  bool deleted = false;
};
inline std::map<std::string, TskFile> TskFiles(const std::string& image, bool deletedOnly) {
  std::vector<std::string> argv = {"fls", "-r", "-p", "-l"};
  if (deletedOnly) argv.push_back("-d");
  argv.push_back(image);
  std::string out;
  testsupport::Run(argv, &out);
  std::map<std::string, TskFile> files;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("r/r ", 0) != 0) continue;
    const size_t colon = line.find(":\t");
    if (colon == std::string::npos) continue;
    std::vector<std::string> fields;
    std::istringstream rest(line.substr(colon + 2));
    for (std::string f; std::getline(rest, f, '\t');) fields.push_back(f);
    if (fields.size() < 6 || fields[0].rfind("$OrphanFiles", 0) == 0) continue;
    TskFile f;
    std::string head = line.substr(4, colon - 4);
    f.deleted = head.rfind("* ", 0) == 0;
    if (f.deleted) head = head.substr(2);
    f.inode = head.substr(0, head.find('('));
    f.size = std::stoll(fields[5]);
    files[fields[0]] = f;
  }
  return files;
}

inline std::vector<uint8_t> TskBytes(const std::string& image, const std::string& inode) {
  std::string out;
  testsupport::Run({"icat", "-r", image, inode}, &out);
  return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace fattest

namespace fattest {

// The byte offset of the first 32-byte record whose 11 name bytes are
// name11 (searched at record boundaries); npos when none.
inline size_t FindRecord(const std::vector<uint8_t>& image, const std::string& name11) {
  for (size_t at = 0; at + 32 <= image.size(); at += 32)
    if (std::equal(name11.begin(), name11.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                   [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; }))
      return at;
  return std::string::npos;
}

inline uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Counts the listed paths; a path listed twice shows a repeated folder.
inline std::map<std::string, int> PathCounts(const std::vector<Listed>& listed) {
  std::map<std::string, int> counts;
  for (const Listed& l : listed) ++counts[l.path];
  return counts;
}

}  // namespace fattest
