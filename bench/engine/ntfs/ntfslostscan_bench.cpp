// The cluster scan of the NTFS lost-data search over a 1 GiB volume whose
// free clusters hold real data (the image is filled first, then mkntfs
// formats it quickly, which writes only its own structures), in the page
// cache, against a plain pread loop over the same file in the same run.
// The raw signature scan and the folder rebuild are off: this is the scan
// for MFT records alone. The image is made in /tmp at start and removed at
// the end; mkntfs is needed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/preadyardstick.h"
#include "core/statusdlg.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/lostdataoptions.h"
#include "engine/model/modelswitches.h"
#include "engine/ntfs/ntfsdrive.h"

namespace {

using namespace preadbench;

std::string g_folder;
std::string g_image;

bool MakeImage() {
  char tmpl[] = "/tmp/ntfslostscan_bench.XXXXXX";
  if (!::mkdtemp(tmpl)) return false;
  g_folder = tmpl;
  g_image = g_folder + "/volume.img";
  if (!WriteImage(g_image)) return false;
  const std::string format = "mkntfs -q -F -f -s 512 -c 4096 '" + g_image + "' >/dev/null 2>&1";
  return std::system(format.c_str()) == 0;
}

void RemoveImage() {
  std::error_code ec;
  if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ec);
}

void BM_PlainPread(benchmark::State& state) { PlainPreadLoop(state, g_image); }

void BM_LostDataClusterScan(benchmark::State& state) {
  TImageFileDevice device;
  device.BytesPerSector = kSector;
  if (!device.OpenImageFile(g_image)) {
    state.SkipWithError("cannot open the image");
    return;
  }
  TNTFSdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, true) || drive.ClusBitmap.empty()) {
    state.SkipWithError("the volume does not mount");
    return;
  }
  LostDataOptions.FindLostFiles = false;
  LostDataOptions.RebuildFolderStruc = false;
  AskClusterRange = false;
  TStatusDialog dialog;
  LostDataDialog = &dialog;
  for (auto _ : state)
    if (!drive.FindLostData()) state.SkipWithError("the search did not run");
  LostDataDialog = nullptr;
  // The whole volume counts, as the search covers it (its used clusters
  // are passed over by the bitmap).
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kImageBytes));
}

BENCHMARK(BM_PlainPread)->Unit(benchmark::kMillisecond)->Repetitions(8)->ReportAggregatesOnly(true);
BENCHMARK(BM_LostDataClusterScan)->Unit(benchmark::kMillisecond)->Repetitions(8)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  InitializeInterleaved(argc, argv);
  if (!MakeImage()) {
    std::fprintf(stderr, "cannot create the 1 GiB NTFS image in /tmp (mkntfs needed)\n");
    RemoveImage();
    return 1;
  }
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  RemoveImage();
  const double plain = reporter.median["BM_PlainPread"];
  const double scan = reporter.median["BM_LostDataClusterScan"];
  if (plain > 0 && scan > 0)
    std::printf("median throughput: pread %.0f MiB/s, lost-data cluster scan %.0f MiB/s, ratio %.3f\n",
                plain / 1048576, scan / 1048576, scan / plain);
  return 0;
}
