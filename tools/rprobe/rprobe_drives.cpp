// rprobe drives: opens an image as a read-only device and runs drive
// detection on it as the drive dialog does. Whether the image holds a
// partition table is taken from its first sector (the guess the layout
// question offers). Prints one tab-separated line per drive found: start
// sector, sectors, file system, label, and how it was found ("partition"
// for an entry of the first table, "extended" for a volume of the extended
// chain, "unpartitioned" for a device without a table).
//
//   rprobe drives IMAGE [--sector-size N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/prompts.h"
#include "core/textconv.h"
#include "engine/detect/partitionwalk.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/model/drivelist.h"
#include "tools/rprobe/autoanswers.h"
#include "tools/rprobe/rprobe.h"

namespace {

struct DrivesArgs {
  std::string image;
  uint16_t sectorSize = 512;
};

bool ParseArgs(const std::vector<std::string>& args, DrivesArgs& out) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--sector-size" && i + 1 < args.size()) {
      const long n = std::strtol(args[++i].c_str(), nullptr, 10);
      if (!IsAcceptedSectorSize(n)) return false;
      out.sectorSize = static_cast<uint16_t>(n);
    } else if (out.image.empty() && !args[i].starts_with("--")) {
      out.image = args[i];
    } else {
      return false;
    }
  }
  return !out.image.empty();
}

// The table depth of every volume start the partition walk reports.
std::map<int64_t, int> TableDepths(TDevice& device) {
  std::map<int64_t, int> depths;
  TPartitionWalk walk(device, [&](const TPartitionSlot& slot) { depths[slot.Start] = slot.Depth; });
  walk.Walk(0, 0, 0);
  return depths;
}

const char* HowFound(const TCustomDrive& drive, const TDevice& device, const std::map<int64_t, int>& depths) {
  if (!(device.InfoFlags & ifPartitionTable)) return "unpartitioned";
  const auto at = depths.find(drive.PosBootSec);
  return at != depths.end() && at->second > 0 ? "extended" : "partition";
}

}  // namespace

std::string FieldText(const std::u16string& text) {
  std::string s = Utf16ToUtf8(text);
  for (char& c : s)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return s;
}

int RunDrivesCommand(const std::vector<std::string>& args) {
  DrivesArgs a;
  if (!ParseArgs(args, a)) {
    std::fprintf(stderr, "usage: rprobe drives IMAGE [--sector-size N]\n");
    return 2;
  }
  ToolAnswersScope answers(false);
  int result = 0;
  {
    TImageFileDevice device;
    device.BytesPerSector = a.sectorSize;
    if (!device.OpenImageFile(a.image)) {
      std::fprintf(stderr, "rprobe: cannot open %s\n", a.image.c_str());
      result = 1;
    } else {
      std::vector<uint8_t> first(std::max<size_t>(2048, a.sectorSize));
      const size_t got = device.TotalSec > 0 && device.ReadRaw(1, first.data(), 0) ? a.sectorSize : 0;
      if (std::strcmp(GuessImageLayout(first.data(), got), "Image is using partition table") == 0)
        device.InfoFlags |= ifPartitionTable;
      TDriveList drives;
      drives.DetectDrives(&device);
      const std::map<int64_t, int> depths = TableDepths(device);
      for (int i = 0; i < drives.Count(); ++i) {
        const TCustomDrive& d = *drives.Items(i);
        std::printf("%lld\t%lld\t%s\t%s\t%s\n", static_cast<long long>(d.PartOfs),
                    static_cast<long long>(d.PartSectors), FieldText(d.GetFileSystemName()).c_str(),
                    FieldText(d.Name).c_str(), HowFound(d, device, depths));
      }
    }
  }
  return result;
}
