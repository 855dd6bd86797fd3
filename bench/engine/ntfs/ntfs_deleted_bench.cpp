// The deleted search of an NTFS volume on its own: the MFT bitmap, the free
// records read in large blocks and turned into the "Deleted" tree, over the
// volume bench/engine/ntfs/compare_deleted.sh makes (by default
// $TMPDIR/recovery-ntfs-bench/deleted1000k.img, else deleted100k.img; or
// the image NTFS_DELETED_IMAGE names). Items are MFT records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "engine/devices/imagefiledevice.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdrive.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string ImagePath() {
  if (const char* named = std::getenv("NTFS_DELETED_IMAGE")) return named;
  const char* tmp = std::getenv("TMPDIR");
  const std::string cache = std::string(tmp ? tmp : "/tmp") + "/recovery-ntfs-bench/";
  return Exists(cache + "deleted1000k.img") ? cache + "deleted1000k.img" : cache + "deleted100k.img";
}

void BM_FindDeleted(benchmark::State& state) {
  const std::string image = ImagePath();
  TImageFileDevice device;
  device.BytesPerSector = 512;
  if (!Exists(image) || !device.OpenImageFile(image)) {
    state.SkipWithError(("no volume at " + image + " (run compare_deleted.sh first)").c_str());
    return;
  }
  TNTFSdrive drive;
  drive.Device = &device;
  if (!drive.MountDrive(true, true)) {
    state.SkipWithError("the volume does not mount");
    return;
  }
  size_t found = 0;
  for (auto _ : state) {
    drive.DeletedDir->FreeChildren();
    FindDeleted(drive, nullptr);
    found = drive.DeletedDir->ChildCount();
  }
  state.counters["top items"] = static_cast<double>(found);
  state.SetItemsProcessed(state.iterations() * drive.MFTData.DataSize() / drive.BytesPerFileRecord);
}
BENCHMARK(BM_FindDeleted)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
