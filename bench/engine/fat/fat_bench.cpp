// The hot paths of FAT volumes over an image held in memory: following a
// long cluster chain through the FAT and checking it, parsing a folder of
// 10,000 entries (half of them deleted) into items, rating the condition of
// every file of that folder, and reading a 64 MiB file in the saving
// engine's pieces.
// The image is made once with mkfs.fat and mtools and kept in
// $TMPDIR/recovery-fat-bench (default /tmp) for later runs.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/modelswitches.h"
#include "engine/model/savecontext.h"
#include "tests/support/memorydevice.h"

extern char** environ;

namespace {

constexpr int kFolderFiles = 10000;
constexpr size_t kChainBytes = 64u << 20;

// Runs argv (no shell) and returns true when it exits with 0.
bool Run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteBytes(const std::string& path, size_t size, uint32_t seed) {
  std::vector<char> data(size);
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : data) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

// FAT32 with 512-byte clusters: ::/BIG holds 10,000 files of 100 to 3000
// bytes, every second one deleted; ::/CHAIN.BIN is a 64 MiB file.
std::string MakeImage() {
  const char* tmp = std::getenv("TMPDIR");
  const std::string cache = std::string(tmp && *tmp ? tmp : "/tmp") + "/recovery-fat-bench";
  const std::string image = cache + "/hotpaths.img";
  struct stat st {};
  if (stat(image.c_str(), &st) == 0) return image;
  const std::string stage = cache + "/hotpaths-stage";
  const std::string building = image + ".part";
  mkdir(cache.c_str(), 0755);
  Run({"rm", "-rf", stage, building});
  mkdir(stage.c_str(), 0755);
  mkdir((stage + "/BIG").c_str(), 0755);
  for (int i = 0; i < kFolderFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/BIG/F%05d.BIN", i);
    if (!WriteBytes(stage + name, 100 + (static_cast<size_t>(i) * 37) % 2900, static_cast<uint32_t>(i))) return {};
  }
  if (!WriteBytes(stage + "/CHAIN.BIN", kChainBytes, 1)) return {};
  const std::vector<std::string> mtools = {"env", "MTOOLS_SKIP_CHECK=1"};
  auto tool = [&](std::vector<std::string> args) {
    std::vector<std::string> argv = mtools;
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
  };
  const bool made = Run({"mkfs.fat", "-C", "-F", "32", "-s", "1", building, "120000"}) &&
                    tool({"mcopy", "-s", "-i", building, stage + "/BIG", "::/"}) &&
                    tool({"mcopy", "-i", building, stage + "/CHAIN.BIN", "::/CHAIN.BIN"}) &&
                    tool({"mdel", "-i", building, "::/BIG/F*[13579].BIN"}) &&
                    Run({"mv", building, image});
  Run({"rm", "-rf", stage});
  return made ? image : std::string();
}

// The mounted volume, made once per program.
struct Volume {
  std::unique_ptr<testsupport::MemoryDevice> device;
  std::unique_ptr<TFATdrive> drive;
  TFATDirectory* big = nullptr;
  TFATFile* chain = nullptr;
};

Volume* Mounted() {
  static Volume* volume = [] {
    auto* v = new Volume;
    const std::string image = MakeImage();
    if (image.empty()) return v;
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    v->device = std::make_unique<testsupport::MemoryDevice>(std::move(bytes));
    v->drive = std::make_unique<TFATdrive>();
    v->drive->Device = v->device.get();
    if (!v->drive->MountDrive(true, true)) return v;
    DirReadIncludeDeleted = true;
    DirReadOnlyDeleted = false;
    TCustomDirectory* root = v->drive->RootDir.get();
    root->ReadChildren();
    for (size_t i = 0; i < root->ChildCount(); ++i) {
      TCustomItem* item = root->Child(i);
      if (item->GetName() == u"BIG") v->big = dynamic_cast<TFATDirectory*>(item);
      if (item->GetName() == u"CHAIN.BIN") v->chain = dynamic_cast<TFATFile*>(item);
    }
    return v;
  }();
  return volume;
}

bool Ready(benchmark::State& state, Volume* v) {
  if (v->big && v->chain) return true;
  state.SkipWithError("the FAT image could not be made (mkfs.fat and mtools needed)");
  return false;
}

void BM_FATChainWalk(benchmark::State& state) {
  Volume* v = Mounted();
  if (!Ready(state, v)) return;
  int64_t clusters = 0;
  for (auto _ : state) {
    uint32_t cluster = v->chain->Cluster;
    while (v->drive->IsDataCluster(cluster) && !v->drive->IsEndOfChain(cluster)) {
      cluster = v->drive->NextCluster(cluster, true);
      ++clusters;
    }
    benchmark::DoNotOptimize(cluster);
  }
  state.SetItemsProcessed(clusters);
}

// The chain check of the 64 MiB file: the same walk through the FAT, with
// the test for a chain that comes back to a cluster it passed.
void BM_FATChainCheck(benchmark::State& state) {
  Volume* v = Mounted();
  if (!Ready(state, v)) return;
  const int64_t clusters = (static_cast<int64_t>(kChainBytes) + v->drive->BytePerClus - 1) / v->drive->BytePerClus;
  for (auto _ : state) {
    uint8_t best = 0;
    int percent = 0;
    benchmark::DoNotOptimize(v->chain->CheckChain(best, percent));
  }
  state.SetItemsProcessed(clusters * static_cast<int64_t>(state.iterations()));
}

void BM_FolderParse(benchmark::State& state) {
  Volume* v = Mounted();
  if (!Ready(state, v)) return;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  int64_t entries = 0;
  for (auto _ : state) {
    v->big->FreeChildren();
    v->big->ReadChildren();
    entries += static_cast<int64_t>(v->big->ChildCount());
  }
  state.SetItemsProcessed(entries);
}

void BM_FolderConditions(benchmark::State& state) {
  Volume* v = Mounted();
  if (!Ready(state, v)) return;
  DirReadIncludeDeleted = true;
  DirReadOnlyDeleted = false;
  v->big->FreeChildren();
  v->big->ReadChildren();
  int64_t files = 0;
  for (auto _ : state) {
    for (size_t i = 0; i < v->big->ChildCount(); ++i)
      if (auto* file = dynamic_cast<TFATFile*>(v->big->Child(i))) {
        file->UpdateCondition();
        ++files;
      }
  }
  state.SetItemsProcessed(files);
}

void BM_FileRead(benchmark::State& state) {
  Volume* v = Mounted();
  if (!Ready(state, v)) return;
  std::vector<uint8_t> buffer(kSaveBufferSize);
  int64_t bytes = 0;
  for (auto _ : state) {
    TFATFilePosition pos = v->chain->StartPosition(v->chain->Cluster);
    uint32_t read = 0;
    do {
      v->chain->ReadAt(pos, kSaveBufferSize, read, 1, buffer.data());
      bytes += read;
    } while (read > 0);
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(BM_FATChainWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FATChainCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderConditions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
