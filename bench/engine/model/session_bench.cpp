// Session files of a drive with 1,000,000 items: writing the session of the
// read tree into a file, and reading it back with its image device, each
// beside `rprobe list` of the same drive from its image, in the same run.
// The FAT32 image (1000 folders of 1000 empty files below the root) is made
// once with mkfs.fat and filled by writing its folder records directly, and
// kept in $TMPDIR/recovery-session-bench (default /tmp; 64 MiB).
// The counters give the session's size in bytes per item, without and with
// the names.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/drivelist.h"
#include "engine/model/modelswitches.h"
#include "engine/model/sessionfile.h"

// POSIX leaves this declaration to the program; Run passes it on so that the child gets the same
// environment.
extern char** environ;

namespace {

// The record names below have room for four digits of folder number and seven of file number; more
// would be cut to 11 characters.
constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 1000;

std::string CacheFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/recovery-session-bench";
}

// Runs argv (no shell), standard output to outPath when given; true when it
// exits with 0.
bool Run(std::vector<std::string> argv, const char* outPath = nullptr) {
  // The pointers lead into the strings of argv, which is taken by value so that they are writable
  // and outlive the spawn. The list has to end with a null pointer.
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is standard output. Standard error stays that of the benchmark, so messages of a
  // failing tool still show.
  if (outPath) posix_spawn_file_actions_addopen(&actions, 1, outPath, O_WRONLY | O_TRUNC | O_CREAT, 0600);
  pid_t pid = 0;
  // A name without a slash, such as mkfs.fat, is looked up in PATH. The result is an error number,
  // not -1 with errno.
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return false;
  int status = 0;
  // A child ended by a signal has no exit code and counts as failed.
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Little-endian, as FAT stores its numbers: the bytes 00 02 give 0x0200 = 512. The caller keeps at
// + 1 within the buffer.
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) { return Get16(b, at) | (uint32_t{Get16(b, at + 2)} << 16); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// One 32-byte short-name record.
void PutRecord(uint8_t* p, const char* name11, uint8_t attr, uint32_t cluster) {
  // The name fills all 11 bytes, with neither a dot nor a terminating zero. Bytes not set here,
  // among them the file size at 28, keep the zeros of the caller's buffer.
  std::memcpy(p, name11, 11);
  p[11] = attr;
  Put16(p + 14, 0x6000);  // 12:00:00
  // The year counts from 1980 in the top seven bits: 45 << 9 = 0x5A00, plus month 1 << 5 and day 1
  // gives 0x5A21.
  Put16(p + 16, 0x5A21);  // 2025-01-01
  Put16(p + 18, 0x5A21);
  // FAT32 splits the first cluster: the high half goes here, the low half to offset 26.
  Put16(p + 20, static_cast<uint16_t>(cluster >> 16));
  Put16(p + 22, 0x6000);
  Put16(p + 24, 0x5A21);
  Put16(p + 26, static_cast<uint16_t>(cluster));
}

// The FAT32 image with 1000 folders of 1000 files; empty when it cannot be
// made.
std::string MakeImage() {
  const std::string cache = CacheFolder();
  const std::string image = cache + "/million.img";
  struct stat st {};
  // An image that exists is used as it is, so after a change to the folder counts or the layout
  // the old one must be deleted by hand.
  if (stat(image.c_str(), &st) == 0) return image;
  mkdir(cache.c_str(), 0755);
  // The image gets its final name only once it is complete; a build that was broken off leaves
  // just the .part file, which the test above does not look at.
  const std::string building = image + ".part";
  std::remove(building.c_str());
  // The size is in KiB blocks: 65536 make 64 MiB. One 512-byte sector per cluster gives more than
  // the 65,525 clusters FAT32 needs, and clusterAt relies on it by taking a cluster to be one
  // sector.
  if (!Run({"mkfs.fat", "-F", "32", "-s", "1", "-S", "512", "-n", "MILLION", "-C", building, "65536"}, "/dev/null"))
    return {};
  std::vector<uint8_t> bytes;
  {
    FILE* f = std::fopen(building.c_str(), "rb");
    if (!f) return {};
    bytes.resize(64u << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  const uint32_t sectorBytes = Get16(bytes, 11), reserved = Get16(bytes, 14), fats = bytes[16];
  const uint32_t fatSectors = Get32(bytes, 36), rootCluster = Get32(bytes, 44);
  const size_t dataStart = size_t{reserved + fats * fatSectors} * sectorBytes;
  // Sets the 4-byte entry of a cluster in each copy of the FAT, so that the copies agree.
  auto fatEntry = [&](uint32_t cluster, uint32_t value) {
    for (uint32_t f = 0; f < fats; ++f)
      Put32(&bytes[(reserved + f * fatSectors) * size_t{sectorBytes} + cluster * 4u], value);
  };
  // Cluster numbers start at 2: cluster 2 lies at dataStart, cluster 3 one sector later.
  auto clusterAt = [&](uint32_t cluster) { return &bytes[dataStart + size_t{cluster - 2} * sectorBytes]; };
  // The next cluster to hand out. The fresh volume's root takes one cluster, and numbers only go
  // up from there.
  uint32_t next = rootCluster + 1;
  // Writes records into a chain of new clusters (the first one given);
  // returns the first.
  auto writeChain = [&](uint32_t first, const std::vector<uint8_t>& records) {
    // Rounded up: the root's 32,032 bytes take 63 clusters, the last holding 288 bytes.
    const uint32_t clusters = static_cast<uint32_t>((records.size() + sectorBytes - 1) / sectorBytes);
    uint32_t cluster = first;
    for (uint32_t i = 0; i < clusters; ++i) {
      const size_t piece = std::min<size_t>(sectorBytes, records.size() - size_t{i} * sectorBytes);
      std::memcpy(clusterAt(cluster), records.data() + size_t{i} * sectorBytes, piece);
      // A new cluster is taken only when more records follow; otherwise the entry gets the
      // end-of-chain mark. So next stays the first unused number.
      const uint32_t following = i + 1 < clusters ? next++ : 0x0FFFFFFF;
      fatEntry(cluster, following);
      cluster = following;
    }
  };
  std::vector<uint8_t> root(size_t{kFolders} * 32 + 32, 0);
  // The volume label record that mkfs.fat wrote stays first.
  std::memcpy(root.data(), clusterAt(rootCluster), 32);
  std::vector<uint32_t> folderClusters;
  for (int d = 0; d < kFolders; ++d) {
    char name[12];
    std::snprintf(name, sizeof name, "D%04d      ", d);
    // Each folder's first cluster is reserved before the root is written, because its root record
    // has to name it. The rest of its chain comes later, from writeChain.
    folderClusters.push_back(next++);
    PutRecord(&root[32 + size_t{static_cast<size_t>(d)} * 32], name, 0x10, folderClusters.back());
  }
  writeChain(rootCluster, root);
  for (int d = 0; d < kFolders; ++d) {
    // Room for the two dot records, the files and one record left zero, which marks the end of a
    // FAT folder.
    std::vector<uint8_t> folder(size_t{kFilesPerFolder + 2} * 32 + 32, 0);
    PutRecord(&folder[0], ".          ", 0x10, folderClusters[static_cast<size_t>(d)]);
    // FAT writes cluster 0 for a parent that is the root, whatever the root's real cluster is.
    PutRecord(&folder[32], "..         ", 0x10, 0);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      char name[12];
      std::snprintf(name, sizeof name, "F%07dTXT", f);
      // An empty file owns no cluster, hence 0; its FAT needs no entry.
      PutRecord(&folder[64 + size_t{static_cast<size_t>(f)} * 32], name, 0x20, 0);
    }
    writeChain(folderClusters[static_cast<size_t>(d)], folder);
  }
  if (dataStart + size_t{next - 2} * sectorBytes > bytes.size()) return {};
  FILE* f = std::fopen(building.c_str(), "wb");
  if (!f) return {};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition, so the file is closed even after a short write, and an
  // error in flushing its buffer also stops the rename.
  if (std::fclose(f) != 0 || !written || std::rename(building.c_str(), image.c_str()) != 0) return {};
  return image;
}

const std::string& Image() {
  // Made on the first call only. A failure is kept as the empty string and not tried again in this
  // run.
  static const std::string image = MakeImage();
  return image;
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the length comes from n.
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Reads every folder below folder.
void ReadWholeTree(TCustomDirectory& folder, int depth, int64_t& items, int64_t& nameBytes) {
  // The depth is tested first, so nothing is read beyond the limit. A folder whose children are
  // already there is not read again.
  if (depth > kMaxDirDepth || (!folder.Children && !folder.TryReadChildren())) return;
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    ++items;
    nameBytes += static_cast<int64_t>(child->Name.size() * 2);
    if (TCustomDirectory* sub = child->AsDirectory()) ReadWholeTree(*sub, depth + 1, items, nameBytes);
  }
}

// The drive of the image with its whole tree read, once.
struct ReadDrive {
  // Any failure returns early and leaves drives empty, which the benchmarks test through Count().
  ReadDrive() {
    auto image = std::make_unique<TImageFileDevice>();
    image->BytesPerSector = 512;
    if (Image().empty() || !image->OpenImageFile(Image())) return;
    TDevice* device = image.get();
    devices.Add(std::move(image));
    auto drive = std::make_unique<TFATdrive>();
    drive->Device = device;
    if (!drive->MountDrive(true, true)) return;
    ReadWholeTree(*drive->RootDir, 0, items, nameBytes);
    drives.Add(std::move(drive));
  }
  // Declared before drives, so it is destroyed after them: the drive holds a plain pointer to its
  // device.
  TDeviceList devices;
  TDriveList drives;
  int64_t items = 0;
  int64_t nameBytes = 0;
};

ReadDrive& Drive() {
  static ReadDrive drive;
  return drive;
}

std::string SessionPath() { return CacheFolder() + "/million.zqp"; }

void BM_RprobeList(benchmark::State& state) {
  if (Image().empty()) return state.SkipWithError("the image could not be made (mkfs.fat)");
  const std::string rprobe = ProgramFolder() + "/rprobe";
  for (auto _ : state)
    if (!Run({rprobe, "list", Image()}, "/dev/null")) return state.SkipWithError("rprobe list failed");
}

void BM_SaveSession(benchmark::State& state) {
  ReadDrive& read = Drive();
  if (read.drives.Count() == 0) return state.SkipWithError("the drive could not be read");
  for (auto _ : state)
    if (SaveSessionFile(read.drives, SessionPath(), false) != 0) return state.SkipWithError("save failed");
  struct stat st {};
  stat(SessionPath().c_str(), &st);
  state.counters["items"] = static_cast<double>(read.items);
  // Names are taken off at two bytes per UTF-16 unit, as ReadWholeTree counted them.
  state.counters["bytes_per_item"] = static_cast<double>(st.st_size - read.nameBytes) / static_cast<double>(read.items);
  state.counters["bytes_per_item_with_names"] = static_cast<double>(st.st_size) / static_cast<double>(read.items);
}

void BM_LoadSession(benchmark::State& state) {
  ReadDrive& read = Drive();
  // Saves the session itself, so this benchmark also works when a filter runs it alone.
  if (read.drives.Count() == 0 || SaveSessionFile(read.drives, SessionPath(), false) != 0)
    return state.SkipWithError("the session could not be written");
  for (auto _ : state) {
    // New lists for each load; freeing the loaded tree is therefore part of the time.
    TDeviceList devices;
    TDriveList drives;
    if (!LoadSessionFile(drives, SessionPath(), &devices, false)) return state.SkipWithError("load failed");
    benchmark::DoNotOptimize(drives.Count());
  }
}

// Real time is needed because the work is done in a child process, whose CPU time the benchmark's
// own does not include.
BENCHMARK(BM_RprobeList)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_LoadSession)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
