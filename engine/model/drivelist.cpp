/*
 * Holds the drives in a vector of unique_ptr, so a drive's place in the vector is its index and
 * removing an entry frees the drive. Drives enter through Add or, once mounted and found to be
 * new, through AddDriveFromBootSec. Clear and ClearLostDrives free them, and both call
 * ForgetShownDrive first because the main window holds a plain pointer to the drive it shows. The
 * searches compare device pointers and sector numbers, not names.
 */
#include "engine/model/drivelist.h"

#include <algorithm>
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/sessionfile.h"

namespace {

// Bits of TDevice::InfoFlags.
constexpr uint16_t kHasPartitionTable = 0x01;
constexpr uint16_t kIsImageFile = 0x02;

bool IsImageFile(const TDevice& device) { return (device.InfoFlags & kIsImageFile) != 0; }

// A drive letter: not an image file, and not a physical disk (detection
// clears DeviceFlagA for those).
bool IsLogicalDrive(const TDevice& device) { return !IsImageFile(device) && device.DeviceFlagA != 0; }

// ForgetShownDrive takes one of these two as its test; it has to pick the same drives that the
// caller then frees.
bool IsLost(const TCustomDrive& drive) { return drive.IsLostDrive(); }
bool Always(const TCustomDrive&) { return true; }

std::string DeviceName(const TDevice* device) { return device ? Utf16ToUtf8(device->Name) : std::string(); }

}  // namespace

TDriveList::TDriveList() = default;

TDriveList::~TDriveList() = default;

// Clearing DeviceFlagB takes the device out of ListedDevices. An image with InfoFlags 0x02 loses
// the flag, one with 0x03 (table present) keeps it, and so does a physical disk, whose DeviceFlagA
// is 0. The returned pointer survives later growth of the vector, since only the unique_ptr moves,
// and ends when the drive is removed.
TCustomDrive* TDriveList::Add(std::unique_ptr<TCustomDrive> drive) {
  if (!drive) return nullptr;
  if (TDevice* device = drive->Device) {
    const bool logicalNotCD = IsLogicalDrive(*device) && device->DeviceType != dtCDROM;
    const bool imageWithoutTable = IsImageFile(*device) && !(device->InfoFlags & kHasPartitionTable);
    if (logicalNotCD || imageWithoutTable) device->DeviceFlagB = 0;
  }
  drives_.push_back(std::move(drive));
  return drives_.back().get();
}

TCustomDrive* TDriveList::Items(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return drives_[static_cast<size_t>(index)].get();
}

void TDriveList::Clear() {
  // This must come before the clearing: it finds the shown drive by searching the list, and an
  // emptied list would leave currDrv pointing at freed memory.
  ForgetShownDrive(Always);
  drives_.clear();
}

bool TDriveList::HasLostDrives() const {
  return std::any_of(drives_.begin(), drives_.end(), [](const auto& d) { return d && d->IsLostDrive(); });
}

void TDriveList::ClearLostDrives() {
  DebugOutput("TDriveList.ClearLostDrives: Removing lost drives from drive list...", 3);
  ForgetShownDrive(IsLost);
  // Empty entries go as well. The test matches IsLost, so the drive forgotten above is among those
  // freed here.
  std::erase_if(drives_, [](const auto& d) { return !d || d->IsLostDrive(); });
}

bool TDriveList::UsesDevice(const TDevice* device) const {
  return std::any_of(drives_.begin(), drives_.end(), [device](const auto& d) { return d && d->Device == device; });
}

// The given drive need not be in the list. Name and file system do not count, and the same start
// with another length is a different drive.
bool TDriveList::DriveExists(const TCustomDrive* drive) const {
  if (!drive) return false;
  DebugOutput(StrFormat("TDriveList.DriveExists: dev.name=%s, drv.name=%s", DeviceName(drive->Device).c_str(),
                        Utf16ToUtf8(drive->Name).c_str()),
              3);
  const bool exists = std::any_of(drives_.begin(), drives_.end(), [drive](const auto& d) {
    return d && d->Device == drive->Device && d->PartOfs == drive->PartOfs && d->PartSectors == drive->PartSectors;
  });
  DebugOutput(StrFormat("TDriveList.DriveExists: result=%d", exists ? 1 : 0), 3);
  return exists;
}

bool TDriveList::HasDriveAtSector(const TDevice* device, int64_t sector) const {
  return std::any_of(drives_.begin(), drives_.end(), [device, sector](const auto& d) {
    return d && d->Device == device && !(d->Flags & dfBootSectorRebuilt) && d->PartOfs == sector;
  });
}

std::unique_ptr<TCustomDrive> TDriveList::AddDriveFromBootSec(TDevice* device, std::unique_ptr<TCustomDrive> drive,
                                                              int64_t partSectors, int64_t partOfs,
                                                              int64_t posBootSec) {
  if (!drive) return nullptr;
  try {
    DebugOutput(StrFormat("TDriveList.AddDriveFromBootSec: dev.name=%s, drv.name=%s, posBootSec=%lld, PartOfs=%lld, "
                          "PartSectors=%lld",
                          DeviceName(device).c_str(), Utf16ToUtf8(drive->Name).c_str(),
                          static_cast<long long>(posBootSec), static_cast<long long>(partOfs),
                          static_cast<long long>(partSectors)),
                3);
    // This replaces all earlier bits, and it comes before the mount so that bits set while
    // mounting are kept.
    drive->Flags = dfFoundByBootSector;
    drive->Device = device;
    drive->PosBootSec = posBootSec;
    drive->PartOfs = partOfs;
    drive->PartSectors = partSectors;
    const bool mounted = drive->MountDrive(true, true);
    // The number is the list size before the drive is added: with four drives present the name
    // gains " (4) ". A drive handed back to the caller keeps the longer name.
    drive->Name += u" (" + Utf8ToUtf16(std::to_string(Count())) + u") " + Translate("(bootsector found)");
    // DriveExists has to wait until after the mount: a scan passes 0 sectors, and an earlier
    // comparison would use that 0 instead of the computed length.
    if (!mounted || DriveExists(drive.get())) return drive;
    drives_.push_back(std::move(drive));
    return nullptr;
  } catch (const std::exception& e) {
    // After an exception the drive is still held here, so it goes back to the caller with whatever
    // fields were already set.
    DebugException("TDriveList.AddDriveFromBootSec", e);
    return drive;
  }
}

bool TDriveList::SaveToStream(TStream& stream, bool showProgress) { return SaveSession(*this, stream, showProgress); }

bool TDriveList::LoadFromStream(TStream& stream, bool showProgress) {
  return LoadSession(*this, stream, MainForm ? MainForm->DeviceList : nullptr, showProgress);
}

// Compares pointers, so a shown drive that is not in this list is left alone. An empty entry
// cannot match because currDrv is not null at this point, which keeps the dereference valid.
void TDriveList::ForgetShownDrive(bool (*freed)(const TCustomDrive&)) const {
  if (!MainForm || !MainForm->currDrv) return;
  for (const auto& d : drives_) {
    if (d.get() == MainForm->currDrv && freed(*d)) {
      MainForm->ForgetCurrentDrive();
      return;
    }
  }
}
