// rprobe scan: the raw signature scan over a whole image file, fed through
// the scan loop as a full device scan feeds it. Prints one tab-separated line
// per found file, in start-sector order: start sector, extension, size and
// name, and with --save a fifth field "saved" or "failed". Saving goes
// through the file's own SaveTo, so an existing file of the same name in
// the folder is never replaced (that file counts as failed).
//
//   rprobe scan IMAGE [--sector-size N] [--save DIR] [--mpeg-audio] [--mpeg-video]
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "engine/detect/scanloop.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/readaheadcache.h"
#include "engine/model/savecontext.h"
#include "engine/model/savedfile.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "engine/rawscan/rawscananalyser.h"
#include "platform/progpath.h"
#include "tools/rprobe/rprobe.h"

namespace {

// Sectors read ahead (cut to the size of a cache slot).
constexpr uint32_t kReadAheadSectors = 2048;

struct ScanArgs {
  std::string image;
  std::string saveDir;
  uint16_t sectorSize = 512;
  bool mpegAudio = false;
  bool mpegVideo = false;
};

bool ParseArgs(const std::vector<std::string>& args, ScanArgs* out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sector-size" && i + 1 < args.size()) {
      const long n = std::strtol(args[++i].c_str(), nullptr, 10);
      if (n < 512 || n > 4096 || (n & (n - 1)) != 0) return false;
      out->sectorSize = static_cast<uint16_t>(n);
    } else if (args[i] == "--save" && i + 1 < args.size()) {
      out->saveDir = args[++i];
    } else if (args[i] == "--mpeg-audio") {
      out->mpegAudio = true;
    } else if (args[i] == "--mpeg-video") {
      out->mpegVideo = true;
    } else if (out->image.empty() && !args[i].starts_with("--")) {
      out->image = args[i];
    } else {
      return false;
    }
  }
  return !out->image.empty();
}

}  // namespace

bool LoadSignatureDatabase(TFileSigDataBase& db) {
  const std::string folder = ProgramFolder();
  for (const std::string& path : {folder + "filesig.db", folder + "../app/filesig.db"}) {
    if (::access(path.c_str(), R_OK) != 0) continue;
    db.Clear();
    db.FileName = path;
    if (db.Reload() != TFileSigLoadResult::NotFound) {
      db.SortAndIndex();
      return !db.Signatures.empty();
    }
  }
  return false;
}

namespace {

void CollectFiles(TCustomDirectory* folder, std::vector<TRawFile*>& files, int depth) {
  if (!folder || depth > kMaxDirDepth) return;
  for (size_t i = 0; i < folder->ChildCount(); ++i) {
    TCustomItem* item = folder->Child(i);
    if (auto* file = dynamic_cast<TRawFile*>(item)) files.push_back(file);
    CollectFiles(item->AsDirectory(), files, depth + 1);
  }
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& args) {
  ScanArgs options;
  if (!ParseArgs(args, &options)) {
    std::fprintf(stderr, "usage: rprobe scan IMAGE [--sector-size N] [--save DIR] [--mpeg-audio] [--mpeg-video]\n");
    return 2;
  }
  TFileSigDataBase db;
  if (!LoadSignatureDatabase(db)) {
    std::fprintf(stderr, "rprobe: no signature database (filesig.db) next to the program\n");
    return 1;
  }
  TImageFileDevice device;
  device.BytesPerSector = options.sectorSize;
  if (!device.OpenImageFile(options.image)) {
    std::fprintf(stderr, "rprobe: cannot open %s\n", options.image.c_str());
    return 1;
  }
  // The destination guard comes before anything is created: the folder
  // itself would change an image it lies in a mount of.
  if (!options.saveDir.empty() && device.DestinationOnSource(options.saveDir)) {
    std::fprintf(stderr, "rprobe: %s: NOTICE: Do NOT save to a drive you wish to recover data from! %s\n",
                 options.saveDir.c_str(), Utf16ToUtf8(device.DestinationOnSourceReason()).c_str());
    return 1;
  }
  // Read as the program reads a disk with its option EnableCache on: through
  // the read-ahead cache, which saving reads its files' sectors through one
  // at a time.
  ReadAheadCacheEnabled = true;
  device.ReadAheadCount = kReadAheadSectors;
  device.SetCacheEnabled(true);
  RawScanOptions.FindMPEGAudio = options.mpegAudio;
  RawScanOptions.FindMPEGVideo = options.mpegVideo;
  TRawScanAnalyser analyser(nullptr, &db);
  analyser.Start(device);
  // Without a prompt window a read error answers Abort and ends the scan.
  const bool read = RunScan(device, {0, device.TotalSec, true}, {&analyser}) == TScanEnd::Completed;
  analyser.Stop(!read);
  std::unique_ptr<TRawDrive> drive = analyser.TakeDrive();
  if (!read) std::fprintf(stderr, "rprobe: read error in %s\n", options.image.c_str());
  std::vector<TRawFile*> files;
  if (drive) CollectFiles(drive->RootDir.get(), files, 0);
  std::sort(files.begin(), files.end(),
            [](const TRawFile* a, const TRawFile* b) { return a->StartSector < b->StartSector; });
  if (!options.saveDir.empty() && ::mkdir(options.saveDir.c_str(), 0755) != 0 && errno != EEXIST) {
    std::fprintf(stderr, "rprobe: cannot create %s\n", options.saveDir.c_str());
    return 1;
  }
  int failures = 0;
  // One copy buffer for every file, as the saving engine lends it.
  std::unique_ptr<TSaveBuffer> copyBuffer;
  if (!options.saveDir.empty()) copyBuffer = std::make_unique<TSaveBuffer>();
  for (TRawFile* file : files) {
    std::printf("%lld\t%s\t%lld\t%s", static_cast<long long>(file->StartSector), file->Extension.c_str(),
                static_cast<long long>(file->Size), SavedFileName(file->GetName()).c_str());
    if (!options.saveDir.empty()) {
      const bool saved = file->SaveTo(options.saveDir);
      std::printf("\t%s", saved ? "saved" : "failed");
      if (!saved) ++failures;
    }
    std::printf("\n");
  }
  if (failures) std::fprintf(stderr, "rprobe: %d files could not be saved\n", failures);
  return read && failures == 0 ? 0 : 1;
}
