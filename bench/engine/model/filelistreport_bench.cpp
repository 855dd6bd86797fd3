// Time of the file-list report over a large folder tree: Root holds 100
// folders of 1,000 files each, and the recursive report lists all 100,100
// items with a line each (a report line of a typical file-system length).
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>

#include "bench/engine/model/benchitems.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/customfile.h"
#include "engine/model/filelistreport.h"

namespace {

using modelbench::BenchDirectory;

// A file whose report line has a typical file system's length.
class BenchFile : public modelbench::BenchFile {
 public:
  // A line is 73 characters for any name, as both text columns pad and cut. "Holiday photo
  // 999.jpg" has 21 characters and loses its last, and a size of 1,000,000 shows as 976 KB.
  std::u16string GetReportLine() override {
    return Utf8ToUtf16(StrFormat("%-20.20s  %10lld KB     %-16.16s  %15d", Utf16ToUtf8(Name).c_str(),
                                 static_cast<long long>(Size / 1024), "01.02.2024 10:11", 12345));
  }
};

// A drive without a device: ReadSec fails, so a report can only list what BM_RecursiveReport puts
// into memory.
class BenchDrive : public TCustomDrive {
 public:
  std::u16string GetFileSystemName() const override { return u"FAT32"; }
  std::u16string GetReportHeader() override { return FileSystemReportHeader(u"Cluster"); }
  bool ReadSec(uint32_t, void*, bool, int64_t) override { return false; }
  bool MountDrive(bool, bool) override { return true; }
  bool FindLostData() override { return false; }
  void AddDriveToTreeLeft() override {}
  void AddTreeHeaderSections() override {}
  void CreateRootDirectories() override {
    auto make = [] { return std::make_unique<BenchDirectory>(); };
    CreateMissingRootDirectories(make, make);
  }
};

void BM_RecursiveReport(benchmark::State& state) {
  const int folders = 100, files = static_cast<int>(state.range(0));
  BenchDrive drive;
  drive.Name = u"bench";
  // Has to run before TopDir(tfRoot) is dereferenced below, since it makes the root folders.
  drive.CreateRootDirectories();
  TCustomDirectory& root = *drive.TopDir(tfRoot);
  // The child lists are set by hand and filled here. ReadChildren of BenchDirectory would put an
  // empty list in their place.
  root.Children = std::make_unique<TItemList>();
  for (int f = 0; f < folders; ++f) {
    auto folder = std::make_unique<BenchDirectory>();
    folder->Name = Utf8ToUtf16("Folder " + std::to_string(f));
    folder->Drive = &drive;
    folder->Children = std::make_unique<TItemList>();
    for (int i = 0; i < files; ++i) {
      auto file = std::make_unique<BenchFile>();
      file->Name = Utf8ToUtf16("Holiday photo " + std::to_string(i) + ".jpg");
      file->Size = 1000000 + i;
      file->Drive = &drive;
      folder->AddChild(std::move(file));
    }
    root.AddChild(std::move(folder));
  }
  size_t lines = 0;
  for (auto _ : state) {
    // Building the report and freeing its lines both fall within the timed loop; building the tree
    // does not.
    std::vector<std::u16string> report = TFileListReport(false, true, std::time(nullptr), nullptr).Write(drive, root);
    lines = report.size();
    benchmark::DoNotOptimize(report.data());
  }
  state.counters["lines"] = static_cast<double>(lines);
  // Folders count as items too: 100 + 100 * 1000 = 100,100 for the larger run. The product is
  // taken in 64 bits.
  state.SetItemsProcessed(state.iterations() * (folders + int64_t{folders} * files));
}
// Ten times the files per folder shows whether the time grows in step with the items.
BENCHMARK(BM_RecursiveReport)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
