// A disk image whose volumes a full lost-drive scan rebuilds: an MBR disk
// with a FAT32 partition and an extended partition holding a FAT16 and an
// NTFS partition, each volume with the same tree of seven files (its own
// bytes), made by sfdisk, mkfs.fat, mtools, mkntfs and ntfs-3g. Copies of it
// have their partition table zeroed, or also every boot sector.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/engine/ntfs/ntfsfixture.h"
#include "tests/support/testsupport.h"

namespace lostdisk {

// One volume of the disk and the bytes of its files by path.
struct Volume {
  // First sector of the volume, counted in 512-byte sectors from the start of the disk image.
  int64_t start = 0;
  int64_t sectors = 0;
  std::map<std::string, std::vector<uint8_t>> files;
};

// Steps a 32-bit linear congruential generator once per byte and takes bits 16 to 23 of its state.
// Seed 11 gives the state 3548745448 first, so the first byte is 133. Equal seeds give equal
// bytes, which lets a test compare against contents made here.
inline std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  return out;
}

inline bool HaveTools() {
  for (const char* tool : {"sfdisk", "mkfs.fat", "mcopy", "mmd", "mkntfs", "ntfs-3g", "dd"})
    if (!testsupport::HaveProgram(tool)) return false;
  return true;
}

// The constructor builds everything through Make, so one object means one run of all the tools. A
// failed step doesn't throw but leaves Ok() false and the reason in Why(), so check Ok() before
// using the images. Their paths hold only while the object lives, since they lie in its temporary
// folder.
class LostDisk {
 public:
  LostDisk() { ok_ = Make(); }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  const std::string& Intact() const { return intact_; }
  // The partition table zeroed.
  const std::string& LostTable() const { return lostTable_; }
  // The partition table and the first sector of every volume zeroed.
  const std::string& LostBoot() const { return lostBoot_; }
  const std::vector<Volume>& Volumes() const { return volumes_; }
  // The volume that holds sector; nullptr when none.
  const Volume* VolumeAt(int64_t sector) const {
    // The end is exclusive. The first volume covers sectors 2048 to 71679, so 71680, where the
    // extended partition begins, belongs to no volume and gives nullptr.
    for (const Volume& v : volumes_)
      if (sector >= v.start && sector < v.start + v.sectors) return &v;
    return nullptr;
  }
  const std::string& Dir() const { return dir_.Path(); }

 private:
  // Returns false so that Make can record the reason and leave in one statement.
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }
  static int Mtools(const std::vector<std::string>& argv) {
    // Set in the test process itself, as RunQuiet hands its own environment on to the child; it
    // stays set afterwards.
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    return testsupport::RunQuiet(argv);
  }
  // The seven files of a volume, seeded by its number.
  static std::map<std::string, std::vector<uint8_t>> Tree(uint32_t seed, bool upper) {
    // The keys double as target paths, so their case must match the folders made beforehand:
    // DOCS/SUB by PutFat, docs/sub on the NTFS mount. Each file adds 1 to 6 to the seed; with
    // volume seeds of 10, 20 and 30 no two files share one.
    const std::string docs = upper ? "DOCS" : "docs", sub = upper ? "DOCS/SUB" : "docs/sub";
    return {{"a.bin", Bytes(30000, seed + 1)},
            {"b.bin", Bytes(5000, seed + 2)},
            {"boot.ini", Bytes(14, seed + 3)},
            {"empty.txt", {}},
            {docs + "/c.bin", Bytes(70000, seed + 4)},
            {sub + "/d.bin", Bytes(5000, seed + 5)},
            {sub + "/e.bin", Bytes(30000, seed + 6)}};
  }
  bool PutFat(Volume& v, uint32_t seed) {
    // The suffix after @@ is a byte offset at which mtools finds the file system inside the
    // whole-disk image: 2048 * 512 = 1048576 for the first volume.
    const std::string at = intact_ + "@@" + std::to_string(v.start * 512);
    if (Mtools({"mmd", "-i", at, "::/DOCS", "::/DOCS/SUB"}) != 0) return false;
    v.files = Tree(seed, true);
    for (const auto& [path, bytes] : v.files) {
      // The same scratch file is overwritten for each entry; only the target name after ::
      // differs.
      testsupport::WriteFileBytes(dir_.File("put"), bytes);
      if (Mtools({"mcopy", "-i", at, dir_.File("put"), "::/" + path}) != 0) return false;
    }
    return true;
  }
  bool Make() {
    if (!HaveTools()) return Fail("sfdisk, dosfstools, mtools, mkntfs or ntfs-3g missing");
    intact_ = dir_.File("intact.img");
    if (testsupport::RunQuiet({"truncate", "-s", "128M", intact_}) != 0) return Fail("truncate failed");
    // These numbers must agree with the sfdisk layout below and with the offsets given to
    // mkfs.fat, mkntfs and dd. The last volume ends at 108544 + 153600 = 262144 sectors, exactly
    // the 128 MiB of the image.
    volumes_ = {{2048, 69632, {}}, {73728, 32768, {}}, {108544, 153600, {}}};
    testsupport::WriteFileText(dir_.File("layout"),
                               "label: dos\nstart=2048, size=69632, type=c\nstart=71680, size=190464, type=5\n"
                               "start=73728, size=32768, type=6\nstart=108544, size=153600, type=7\n");
    // RunQuiet ties standard input to /dev/null, so a shell is needed to feed the layout to
    // sfdisk. The paths go in as $1 and $2 and are not parsed as shell text.
    if (testsupport::RunQuiet({"sh", "-c", "sfdisk -q --no-reread --no-tell-kernel \"$1\" < \"$2\"", "sh", intact_,
                               dir_.File("layout")}) != 0)
      return Fail("sfdisk failed");
    // The offset is in sectors but the size in blocks of 1024 bytes, hence half the sector count:
    // 69632 / 2 = 34816 and 32768 / 2 = 16384.
    if (testsupport::RunQuiet({"mkfs.fat", "-F", "32", "-n", "SYSTEM", "--offset", "2048", intact_, "34816"}) != 0 ||
        testsupport::RunQuiet({"mkfs.fat", "-F", "16", "-n", "DATA", "--offset", "73728", intact_, "16384"}) != 0)
      return Fail("mkfs.fat failed");
    if (!PutFat(volumes_[0], 10) || !PutFat(volumes_[1], 20)) return Fail("mtools failed");
    // The NTFS volume is made and mounted as a file of its own, then copied into its partition.
    // The -p value already names the final start sector, so the boot sector fits the place the
    // volume ends up in.
    const std::string ntfs = dir_.File("ntfs.img");
    if (testsupport::RunQuiet({"truncate", "-s", std::to_string(153600 * 512), ntfs}) != 0 ||
        testsupport::RunQuiet({"mkntfs", "-q", "-F", "-f", "-s", "512", "-c", "4096", "-L", "ArchiveNTFS", "-p",
                               "108544", "-H", "255", "-S", "63", ntfs}) != 0)
      return Fail("mkntfs failed");
    {
      ntfstest::NtfsMount mount(ntfs, dir_.File("mnt"));
      if (!mount.Mounted()) return Fail("ntfs-3g mount not usable here");
      volumes_[2].files = Tree(30, false);
      if (mkdir(mount.File("docs").c_str(), 0755) != 0 || mkdir(mount.File("docs/sub").c_str(), 0755) != 0)
        return Fail("mkdir on the ntfs-3g mount failed");
      for (const auto& [path, bytes] : volumes_[2].files) testsupport::WriteFileBytes(mount.File(path), bytes);
      // Must succeed before dd reads the file, or the copy could lack data the mount has not yet
      // written back.
      if (!mount.Unmount()) return Fail("unmount failed");
    }
    // Without notrunc, dd would first cut the disk image off at the seek position.
    if (testsupport::RunQuiet({"dd", "if=" + ntfs, "of=" + intact_, "bs=512", "seek=108544", "conv=notrunc",
                               "status=none"}) != 0)
      return Fail("dd failed");
    std::filesystem::remove(ntfs);
    lostTable_ = dir_.File("lost.img");
    lostBoot_ = dir_.File("lostboot.img");
    // The copies build on each other: the second starts from the one whose sector 0 is already
    // zero, so it lacks both the table and the boot sectors. The intact image stays unchanged.
    std::filesystem::copy_file(intact_, lostTable_);
    if (!Zero(lostTable_, 0)) return Fail("dd failed");
    std::filesystem::copy_file(lostTable_, lostBoot_);
    for (const Volume& v : volumes_)
      if (!Zero(lostBoot_, v.start)) return Fail("dd failed");
    return true;
  }
  // Overwrites exactly one sector in place; notrunc keeps everything behind it.
  static bool Zero(const std::string& image, int64_t sector) {
    return testsupport::RunQuiet({"dd", "if=/dev/zero", "of=" + image, "bs=512", "seek=" + std::to_string(sector),
                                  "count=1", "conv=notrunc", "status=none"}) == 0;
  }

  // Declared first, so the folder exists before the constructor body runs Make, and it is removed
  // after the other members are gone.
  testsupport::TempDir dir_;
  std::string intact_, lostTable_, lostBoot_, why_;
  std::vector<Volume> volumes_;
  bool ok_ = false;
};

// Every file below folder by its path relative to it.
inline std::map<std::string, std::vector<uint8_t>> FilesBelow(const std::string& folder) {
  // A folder that can't be opened sets error and gives an empty map, just like an empty folder. An
  // error while stepping ends the walk with the files found so far.
  std::map<std::string, std::vector<uint8_t>> files;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
    if (it->is_regular_file())
      files[std::filesystem::relative(it->path(), folder).string()] = testsupport::ReadFileBytes(it->path().string());
  return files;
}

// The distinct contents of the files below folder.
inline std::set<std::vector<uint8_t>> ContentsBelow(const std::string& folder) {
  std::set<std::vector<uint8_t>> contents;
  for (const auto& [path, bytes] : FilesBelow(folder)) contents.insert(bytes);
  return contents;
}

// Comparing this with ContentsBelow ignores names, folders and duplicates, so it suits files that
// were recovered under other names.
inline std::set<std::vector<uint8_t>> ContentsOf(const Volume& v) {
  std::set<std::vector<uint8_t>> contents;
  for (const auto& [path, bytes] : v.files) contents.insert(bytes);
  return contents;
}

}  // namespace lostdisk
