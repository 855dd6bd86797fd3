// Drive detection: the partition walk of a device with a partition table,
// the naming of the file system of a device without one, and mounting what
// was found. Only a volume whose first sector (or the system's name for it)
// says FAT or NTFS is handed to a drive object, so data of other file
// systems never meets a FAT mount and its questions.
#include <algorithm>
#include <vector>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/detect/partitionwalk.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/device.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/model/drivelist.h"

namespace {

constexpr size_t kMinSectorBuffer = 2048;
const char* const kDashes = "---------------------------------------------------------------------";

// The cast matches the %lld of the log formats, because int64_t is long rather than long long on
// some platforms.
long long LL(int64_t v) { return static_cast<long long>(v); }

// Device names are UTF-16 while the log text is UTF-8. The result is a temporary, so its c_str()
// may be used inside the StrFormat call it is written in but not kept beyond that statement.
std::string NameOf(const TDevice& device) { return Utf16ToUtf8(device.Name); }

// A buffer for one sector of device: 2048 bytes, or one sector when larger.
std::vector<uint8_t> SectorBuffer(const TDevice& device) {
  // With 512-byte sectors this gives 2048 bytes, with 4096-byte sectors 4096. The vector is
  // zero-filled.
  return std::vector<uint8_t>(std::max<size_t>(kMinSectorBuffer, device.BytesPerSector));
}

// What the system reports for a logical drive: its file-system name (empty
// when unknown) and its label.
struct TVolumeInformation {
  std::u16string FileSystem;
  std::u16string Label;
};

// Both fields stay empty unless device is a TLocalDevice of kind ldLogicalDrive, LDiskIO exists
// and it has an entry for the drive number. An empty result is normal, and DetectDrives then falls
// back to the boot-sector test.
TVolumeInformation AskVolumeInformation(const TDevice& device) {
  TVolumeInformation info;
  const auto* local = dynamic_cast<const TLocalDevice*>(&device);
  if (!local || local->Kind != ldLogicalDrive || !LDiskIO) return info;
  if (const VolumeEntry* v = LDiskIO->Volume(static_cast<int>(local->DriveNumber))) {
    info.FileSystem = FileSystemNameOfBlkidType(v->fileSystem);
    // The label is taken only along with a file-system name, so a non-empty Label implies a
    // non-empty FileSystem. DetectCDDrive relies on this when it tests FileSystem to choose the
    // drive's name.
    if (!info.FileSystem.empty()) info.Label = Utf8ToUtf16(v->label);
  }
  return info;
}

// The CD branch: a CD/DVD device gets a CD drive over all its sectors.
void DetectCDDrive(TDriveList& list, TDevice* device, const TVolumeInformation& info) {
  // A null result means this kind has no drive class to read it. That is logged and the list stays
  // as it was.
  std::unique_ptr<TCustomDrive> drive = CreateDriveOfKind(TVolumeKind::CDFS);
  if (!drive) {
    DebugOutput(StrFormat("TDriveList.DetectDrives: CD/DVD device %s not listed: CD and DVD file systems are not read "
                          "yet",
                          NameOf(*device).c_str()),
                1);
    return;
  }
  drive->Device = device;
  drive->Name = info.FileSystem.empty() ? device->Name : info.Label;
  drive->PartOfs = 0;
  drive->PartSectors = device->TotalSec;
  // Set before the mount, so the flag is 0 even when the mount then fails; DetectWholeDeviceDrive
  // clears it only after a successful mount.
  device->DeviceFlagB = 0;
  // On failure the unique_ptr destroys the drive, so nothing half-mounted gets into the list.
  if (!drive->MountDrive(false, true)) return;
  // Logged before Add because the move leaves drive null.
  DebugOutput(StrFormat("TDriveList.DetectDrives: =>> cdfs drive detected: %s, totalsectors %lld, infoflags=%u",
                        Utf16ToUtf8(drive->Name).c_str(), LL(device->TotalSec), unsigned{device->InfoFlags}),
              1);
  list.Add(std::move(drive));
}

// The volume of a device without a partition table, of the kind the system
// or the boot-sector tests named.
void DetectWholeDeviceDrive(TDriveList& list, TDevice* device, TVolumeKind kind) {
  // Unknown ends here too, which is the usual result for a blank device or a foreign file system.
  if (kind != TVolumeKind::FAT && kind != TVolumeKind::NTFS) {
    DebugOutput(StrFormat("TDriveList.DetectDrives: no FAT or NTFS volume on device %s (sector 0 is no FAT or NTFS "
                          "boot sector)",
                          NameOf(*device).c_str()),
                1);
    return;
  }
  std::unique_ptr<TCustomDrive> drive = CreateDriveOfKind(kind);
  if (!drive) {
    DebugOutput(StrFormat("TDriveList.DetectDrives: %s volume on device %s not listed: %s volumes are not read yet",
                          VolumeKindName(kind), NameOf(*device).c_str(), VolumeKindName(kind)),
                1);
    return;
  }
  // Checked before the mount, so running the detection again neither mounts nor lists the same
  // volume twice.
  if (list.HasDriveAtSector(device, 0)) {
    DebugOutput(StrFormat("TDriveList.DetectDrives: the volume of device %s is already in the drive list",
                          NameOf(*device).c_str()),
                2);
    return;
  }
  // MountDrive is given no position, so the device, the boot sector and the extent have to be set
  // before it is called. Without a partition table the volume starts at sector 0 and spans the
  // whole device.
  drive->Device = device;
  drive->PosBootSec = 0;
  drive->PartOfs = 0;
  drive->PartSectors = device->TotalSec;
  if (!drive->MountDrive(false, true)) return;
  device->DeviceFlagB = 0;
  DebugOutput(StrFormat("TDriveList.DetectDrives: =>> %s drive detected: %s, PartOfs: %lld, PartSectors: %lld, dev: %s",
                        VolumeKindName(kind), Utf16ToUtf8(drive->Name).c_str(), LL(drive->PartOfs),
                        LL(drive->PartSectors), NameOf(*device).c_str()),
              1);
  list.Add(std::move(drive));
}

// A data partition the walk found: mounted when its first sector passes the
// boot-sector test of the kind its type names.
void AddPartitionDrive(TDriveList& list, TDevice* device, const TPartitionSlot& slot) {
  // The walk reports only types whose kind is not Unknown, so an unrecognised boot sector can
  // never match kind in the comparison below.
  const TVolumeKind kind = VolumeKindOfPartitionType(slot.Type);
  std::vector<uint8_t> boot = SectorBuffer(*device);
  // slot.Start is an absolute sector that the walk has already checked to lie on the device, so no
  // base is added here.
  if (!device->ReadSec(1, boot.data(), false, slot.Start)) {
    DebugOutput(StrFormat("TDriveList.DetectPartitions: boot sector of the partition at sector %lld cannot be read",
                          LL(slot.Start)),
                1);
    return;
  }
  // The table entry alone is not enough: an entry typed NTFS over a sector that tests as FAT is
  // skipped, not mounted as either.
  if (VolumeKindOfBootSector(boot.data(), device->BytesPerSector) != kind) {
    DebugOutput(StrFormat("TDriveList.DetectPartitions: partition of type 0x%02X at sector %lld holds no %s boot "
                          "sector; skipped",
                          slot.Type, LL(slot.Start), VolumeKindName(kind)),
                1);
    return;
  }
  std::unique_ptr<TCustomDrive> drive = CreateDriveOfKind(kind);
  if (!drive) {
    DebugOutput(StrFormat("TDriveList.DetectPartitions: %s partition at sector %lld not listed: %s volumes are not "
                          "read yet",
                          VolumeKindName(kind), LL(slot.Start), VolumeKindName(kind)),
                1);
    return;
  }
  // The walk drops only starts repeated within one call of DetectPartitions. This check also
  // covers drives that were in the list before the call.
  if (list.HasDriveAtSector(device, slot.Start)) {
    DebugOutput(
        StrFormat("TDriveList.DetectPartitions: partition at sector %lld is already in the drive list", LL(slot.Start)),
        2);
    return;
  }
  drive->Device = device;
  drive->PosBootSec = slot.Start;
  drive->PartOfs = slot.Start;
  // The count may be smaller than the table says, because the walk cuts a partition that runs past
  // the device's end.
  drive->PartSectors = slot.Sectors;
  // A failed mount drops just this partition; the walk goes on with the next entry.
  if (!drive->MountDrive(false, true)) return;
  DebugOutput(StrFormat("TDriveList.DetectPartitions: =>> %s partition detected: %s, PosBootSec: %lld, PartOfs: %lld, "
                        "PartSectors: %lld, dev: %s",
                        VolumeKindName(kind), Utf16ToUtf8(drive->Name).c_str(), LL(drive->PosBootSec),
                        LL(drive->PartOfs), LL(drive->PartSectors), NameOf(*device).c_str()),
              1);
  list.Add(std::move(drive));
}

}  // namespace

// Chooses one of three paths. A CD device goes to DetectCDDrive without a read of sector 0. Any
// other device must first yield sector 0, then goes to the partition walk when its InfoFlags
// report a partition table, or else is treated as one volume. Each path for a non-null device logs
// the closing "...done" line, including the early return.
void TDriveList::DetectDrives(TDevice* device) {
  if (!device) return;
  DebugOutput(StrFormat("TDriveList.DetectDrives: %s", kDashes), 1);
  DebugOutput(StrFormat("TDriveList.DetectDrives: detect drives on device %s...", NameOf(*device).c_str()), 1);
  const bool cd = device->DeviceType == dtCDROM;
  std::vector<uint8_t> first;
  if (!cd) {
    first = SectorBuffer(*device);
    // The size test comes first, so a device with sectors under 512 bytes is not read at all and
    // takes the same exit as a failed read.
    const bool ok = device->BytesPerSector >= 512 && device->ReadSec(1, first.data(), device->Attr != daRemovable, 0);
    if (!ok) {
      DebugOutput(StrFormat("TDriveList.DetectDrives: sector 0 of device %s cannot be read", NameOf(*device).c_str()),
                  1);
      DebugOutput(StrFormat("TDriveList.DetectDrives: ...done (detect drives on device %s)", NameOf(*device).c_str()),
                  1);
      return;
    }
  }
  if (!cd && (device->InfoFlags & ifPartitionTable)) {
    // The walk starts with the table in sector 0; a base of 0 tells it that no extended partition
    // has been entered yet.
    DetectPartitions(device, 0, 0);
  } else {
    const TVolumeInformation info = AskVolumeInformation(*device);
    if (cd) {
      DetectCDDrive(*this, device, info);
    } else {
      // The system's name for the file system wins. The boot sector decides only when that name is
      // empty or maps to no known kind, and first is already filled then because this branch
      // excludes CD devices.
      TVolumeKind kind = VolumeKindOfFileSystemName(info.FileSystem);
      if (kind == TVolumeKind::Unknown) kind = VolumeKindOfBootSector(first.data(), device->BytesPerSector);
      DetectWholeDeviceDrive(*this, device, kind);
    }
  }
  DebugOutput(StrFormat("TDriveList.DetectDrives: ...done (detect drives on device %s)", NameOf(*device).c_str()), 1);
}

// Each call builds a new walk, so its record of visited tables and starts lasts for this call
// only. The recursion into extended partitions happens inside the walk, not through this method.
// The lambda may capture this and device because the walk is local and calls it before Walk
// returns.
void TDriveList::DetectPartitions(TDevice* device, int64_t sector, int64_t extendedBase, int depth) {
  if (!device) return;
  TPartitionWalk walk(*device, [this, device](const TPartitionSlot& slot) { AddPartitionDrive(*this, device, slot); });
  walk.Walk(sector, extendedBase, depth);
}

void TDriveList::dump() const {
  DebugOutput(StrFormat("TDriveList.dump: %s", kDashes), 1);
  for (const auto& d : drives_) {
    if (!d) continue;
    const std::string name = Utf16ToUtf8(d->Name);
    // A drive without a device is still dumped, with an empty device name and a total of 0.
    const std::string dev = d->Device ? NameOf(*d->Device) : std::string();
    const long long total = d->Device ? LL(d->Device->TotalSec) : 0;
    switch (KindOfDrive(*d)) {
      case TVolumeKind::FAT:
      case TVolumeKind::NTFS:
        DebugOutput(
            StrFormat("TDriveList.dump: %s drive: %s, PartOfs: %lld, PartSectors: %lld, dev: %s",
                      VolumeKindName(KindOfDrive(*d)), name.c_str(), LL(d->PartOfs), LL(d->PartSectors), dev.c_str()),
            1);
        break;
      case TVolumeKind::CDFS:
        DebugOutput(
            StrFormat("TDriveList.dump: CDFS drive: %s, TotalSec: %lld, dev: %s", name.c_str(), total, dev.c_str()), 1);
        break;
      case TVolumeKind::Raw:
        DebugOutput(
            StrFormat("TDriveList.dump: Raw drive: %s, TotalSec: %lld, dev: %s", name.c_str(), total, dev.c_str()), 1);
        break;
      // Drives of other kinds produce no line.
      default: break;
    }
  }
  DebugOutput("TDriveList.dump done... -------------------------------------------------------------------", 1);
}
