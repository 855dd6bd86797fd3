/*
 * Builds and serves the list of devices. DetectDevices scans drive numbers through LDiskIO, when
 * the options allow it, and then disk numbers through PDiskIO; one whose geometry can be read is
 * made into a TLocalDevice, filled in, captioned and only then added. Those that exist but cannot
 * be opened for lack of rights, and optical drives without a medium, go to unreadable_ instead.
 * The list owns its devices, so pointers returned by the lookups stay valid until Clear or the end
 * of the list. FindMatching finds the present counterpart of a device stored earlier.
 */
#include "engine/devices/devicelist.h"

#include <errno.h>

#include <cstring>
#include <typeinfo>

#include "core/debugbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/deviceoptions.h"
#include "engine/devices/devicetexts.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"

namespace {

constexpr int kLastDriveNumber = 26;
constexpr int kLastDiskNumber = 255;

const TLocalDevice* AsLocal(const TDevice& device) { return dynamic_cast<const TLocalDevice*>(&device); }

bool IsLogicalDrive(const TDevice& device) {
  const TLocalDevice* local = AsLocal(device);
  return local && local->Kind == ldLogicalDrive;
}

std::u16string DriveLetter(uint32_t driveNumber) {
  // '@' is the character before 'A', so drive 1 is A, 3 is C and 26 is Z. Numbers such as 0 or 27
  // give a question mark.
  return driveNumber >= 1 && driveNumber <= kLastDriveNumber ? std::u16string(1, static_cast<char16_t>(u'@' + driveNumber))
                                                             : u"?";
}

std::u16string PhysicalDiskName(const TDevice& device) {
  std::u16string text;
  switch (device.DeviceType) {
    case dtFloppy: text = Translate("floppy disk #%d"); break;
    case dtRemovable: text = Translate("removable disk #%d"); break;
    case dtFixed: text = Translate("fixed disk #%d"); break;
    case dtCDROM: text = Translate("CD-ROM #%d"); break;
    default: text = Translate("unknown disk #%d"); break;
  }
  // Number counts the disks within their class; the number a disk was detected under is in
  // DriveNumber.
  return FillPlaceholders(text, {NumberText(device.Number)});
}

// The device type of a drive type as the drive-type query reports it.
TDeviceType TypeOfDrive(uint32_t driveType) {
  switch (driveType) {
    case driveRemovable: return dtRemovable;
    case driveFixed: return dtFixed;
    case driveRemote: return dtNetwork;
    case driveCdRom: return dtCDROM;
    case driveRamDisk: return dtRAMDisk;
    default: return dtUnknown;
  }
}

// The device type of a physical disk's media class (0 to 3; a CD/DVD class
// would be a CD-ROM).
TDeviceType TypeOfMediaClass(uint16_t mediaClass) {
  switch (mediaClass) {
    case mcFloppy: return dtFloppy;
    case mcRemovable: return dtRemovable;
    case mcFixed: return dtFixed;
    case mcCdDvd: return dtCDROM;
    default: return dtUnknown;
  }
}

void TakeGeometry(const TGeometryFields& g, TDevice& d) {
  d.SectorsPerTrack = g.SectorsPerTrack;
  d.Heads = g.Heads;
  d.Cylinders = g.Cylinders;
  // Narrowed to the 16 bits that the device and its session record hold. TotalSec and DiskGeometry
  // are left to the caller.
  d.BytesPerSector = static_cast<uint16_t>(g.BytesPerSector);
  if (g.Removable) d.Attr |= daRemovable;
}

void LogDetected(const char* kind, const TLocalDevice& d) {
  DebugOutput(StrFormat("TDeviceList.DetectDevices: %s Device detected: %s, TotalSec: %lld, BytesPerSec: %u, driver: %u, "
                        "InfoFlags: %u, Attr: %u",
                        kind, Utf16ToUtf8(d.Name).c_str(), static_cast<long long>(d.TotalSec), unsigned{d.BytesPerSector},
                        unsigned{d.Kind}, unsigned{d.InfoFlags}, unsigned{d.Attr}),
              1);
}

// True for an open that failed because the user lacks the right to read.
bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

void ShowChecking(TStatusDialog* progress, const std::u16string& line) {
  if (progress) progress->SetTexts(Translate("Scanning drives"), line, Translate("Please wait..."), u"", u"");
}

}  // namespace

std::u16string DeviceCaption(const TDevice& device, bool withSize) {
  std::u16string name;
  BlockDeviceEntry block;
  // A local device is named from Kind, DriveNumber, DeviceType and Number, so these must be set
  // before it is captioned. Name is used only for devices that are not local.
  if (const TLocalDevice* local = AsLocal(device)) {
    // A loop device (or a volume on one) is named by its node and the file
    // it reads: it has no drive letter or disk number of its own.
    if (local->FindBlockDevice(block) && !block.backingFile.empty())
      name = FillPlaceholders(Translate("%s (loop device of %s)"),
                              {Utf8ToUtf16(block.devicePath), Utf8ToUtf16(block.backingFile)});
    else if (local->Kind == ldPhysicalDisk)
      name = PhysicalDiskName(device);
    else
      name = FillPlaceholders(Translate("Windows drive %s:"), {DriveLetter(local->DriveNumber)});
  } else
    name = device.Name;
  if (withSize) name += u"   (" + DeviceSizeText(device.TotalSec, device.BytesPerSector) + u")";
  return name;
}

int TDeviceList::Add(std::unique_ptr<TDevice> device) {
  devices_.push_back(std::move(device));
  return Count() - 1;
}

void TDeviceList::Clear() {
  // Destroys the devices, each of which releases its read-ahead slots; pointers handed out before
  // must not be used afterwards.
  devices_.clear();
  unreadable_.clear();
}

TDevice* TDeviceList::Items(int index) const {
  return index >= 0 && index < Count() ? devices_[static_cast<size_t>(index)].get() : nullptr;
}

int TDeviceList::IndexOf(const TDevice* device) const {
  for (int i = 0; i < Count(); ++i)
    if (devices_[static_cast<size_t>(i)].get() == device) return i;
  return -1;
}

TLocalDevice* TDeviceList::FirstLogicalDrive() const {
  for (const auto& d : devices_)
    if (IsLogicalDrive(*d)) return static_cast<TLocalDevice*>(d.get());
  return nullptr;
}

TLocalDevice* TDeviceList::NextLogicalDrive(const TDevice* device) const {
  const int at = IndexOf(device);
  // The given device need not be a logical drive itself, but it must be in the list; otherwise the
  // walk ends here.
  if (at < 0) return nullptr;
  for (int i = at + 1; i < Count(); ++i)
    if (IsLogicalDrive(*devices_[static_cast<size_t>(i)])) return static_cast<TLocalDevice*>(devices_[static_cast<size_t>(i)].get());
  return nullptr;
}

std::u16string TDeviceList::GetDeviceName(int index, bool withSize) const {
  const TDevice* d = Items(index);
  return d ? DeviceCaption(*d, withSize) : std::u16string();
}

void TDeviceList::DetectDevices(TStatusDialog* progress) {
  DebugOutput("TDeviceList.DetectDevices: entered ---------------------------------------------------------------------", 1);
  DebugOutput("TDeviceList.DetectDevices: detect devices...", 1);
  // Only the unreadable entries start afresh. devices_ keeps its contents and detected devices are
  // appended, so a caller that wants a new list has to call Clear first.
  unreadable_.clear();
  if (DeviceOptions().LogDriveAccess()) DetectLogicalDrives(progress);
  DetectPhysicalDisks(progress);
  DebugOutput("TDeviceList.DetectDevices: done (detect devices)", 1);
  DebugOutput("TDeviceList.DetectDevices: ---------------------------------------------------------------------", 1);
}

void TDeviceList::DetectLogicalDrives(TStatusDialog* progress) {
  if (!LDiskIO) return;
  LDiskIO->CloseHandles();
  for (int n = 1; n <= kLastDriveNumber; ++n) {
    // Each drive has its own try, so an exception is logged and the scan goes on with the next
    // number.
    try {
      TLDriveGeometry g;
      if (!LDiskIO->GetGeometry(n, g)) {
        const VolumeEntry* v = LDiskIO->Volume(n);
        const int error = LDiskIO->LastOpenError();
        const bool optical = v && v->driveType == driveCdRom;
        // A number without a volume is passed over. A volume is noted when rights are lacking
        // (EACCES, EPERM) or an optical drive has no medium (ENOMEDIUM); other failures are
        // skipped without an entry.
        if (v && (IsAccessError(error) || (optical && error == ENOMEDIUM)))
          NoteUnreadable(v->device.devicePath, error, optical);
        continue;
      }
      ShowChecking(progress, FillPlaceholders(Translate("Checking Windows drive %s"), {DriveLetter(n) + u":/"}));
      auto d = std::make_unique<TLocalDevice>();
      d->Kind = ldLogicalDrive;
      d->DriveNumber = static_cast<uint32_t>(n);
      d->InfoFlags = 0;
      d->TotalSec = g.TotalSectors;
      d->DiskGeometry = g.DiskGeometry;
      d->PartitionInfo = g.PartitionInfo;
      const VolumeEntry* v = LDiskIO->Volume(n);
      // TotalSec is the volume's sector count as the system reports it,
      // whether or not it holds a file system: the last sector is read too.
      d->DeviceType = TypeOfDrive(v ? v->driveType : driveUnknown);
      if (d->DeviceType == dtCDROM) LDiskIO->ReadTOC(n, d->TOC, d->FullTOC);
      TakeGeometry(g, *d);
      // The caption includes the size, so it has to wait for TotalSec and for the sector size from
      // TakeGeometry.
      d->Name = DeviceCaption(*d, true);
      // A read-ahead of 0 makes ReadSec bypass the cache until something sets ReadAheadCount
      // again.
      d->ResetReadAhead();
      LogDetected("Win", *d);
      // Added last, so an exception before this point frees the device and leaves no half-filled
      // entry in the list.
      Add(std::move(d));
    } catch (const std::exception& e) {
      DebugException(StrFormat("TDeviceList.DetectDevices (drive %d)", n), e);
    }
  }
}

void TDeviceList::DetectPhysicalDisks(TStatusDialog* progress) {
  if (!PDiskIO) return;
  PDiskIO->CloseHandles();
  // Disks found so far in each media class, 0 to 4. A fixed, a removable and another fixed disk
  // get the Numbers 1, 1 and 2; a class of 5 or more has no counter and gives 0.
  uint16_t perClass[5] = {};
  for (int disk = 0; disk <= kLastDiskNumber; ++disk) {
    // Asked before the geometry call, so the scan does not touch an excluded disk.
    if (!DeviceOptions().PhysDriveAccess(disk)) continue;
    try {
      TDriveGeometry g;
      if (!PDiskIO->GetGeometry(disk, g)) {
        BlockDeviceEntry entry;
        if (IsAccessError(PDiskIO->LastOpenError()) && PDiskIO->FindDisk(disk, entry))
          NoteUnreadable(entry.devicePath, PDiskIO->LastOpenError());
        continue;
      }
      ShowChecking(progress, FillPlaceholders(Translate("Checking BIOS drive %d"), {NumberText(disk)}));
      auto d = std::make_unique<TLocalDevice>();
      d->Kind = ldPhysicalDisk;
      d->DriveNumber = static_cast<uint32_t>(disk);
      d->DeviceFlagA = 0;
      d->TotalSec = g.TotalSectors;
      d->DiskGeometry = g.DiskGeometry;
      TakeGeometry(g, *d);
      // Decided by the media class alone, without looking at the disk's sectors, so the flag does
      // not prove that a partition table is there.
      if (g.MediaClass != mcFloppy) d->InfoFlags |= ifPartitionTable;
      d->DeviceType = TypeOfMediaClass(g.MediaClass);
      d->Number = g.MediaClass < 5 ? ++perClass[g.MediaClass] : 0;
      // DeviceType and Number are set first because the caption of a physical disk is made from
      // them.
      d->Name = DeviceCaption(*d, true);
      d->ResetReadAhead();
      LogDetected("INT13/NT", *d);
      Add(std::move(d));
    } catch (const std::exception& e) {
      DebugException(StrFormat("TDeviceList.DetectDevices (disk %d)", disk), e);
    }
  }
}

void TDeviceList::NoteUnreadable(const std::string& path, int error, bool optical) {
  DebugOutput(StrFormat("TDeviceList.DetectDevices: %s cannot be read: %s", path.c_str(), std::strerror(error)), 1);
  // Keeps the errno value and the optical flag, so that missing rights and a missing medium can be
  // told apart later.
  unreadable_.push_back({path, error, optical});
}

TDevice* TDeviceList::FindMatching(const TDevice& stored) const {
  for (const auto& owned : devices_) {
    const TDevice& d = *owned;
    // Compares type and geometry but not Name or DriveNumber, so a disk can be found again under
    // another number. Of several equal candidates the first in list order wins. The equal typeid
    // is also what makes the cast of stored to TLocalDevice below valid.
    if (typeid(d) != typeid(stored) || d.DeviceType != stored.DeviceType || d.TotalSec != stored.TotalSec ||
        d.SectorsPerTrack != stored.SectorsPerTrack || d.Cylinders != stored.Cylinders ||
        d.BytesPerSector != stored.BytesPerSector)
      continue;
    const TLocalDevice* local = AsLocal(d);
    if (local) {
      const TLocalDevice& other = static_cast<const TLocalDevice&>(stored);
      if (local->Kind != other.Kind || d.DiskGeometry.MediaType != stored.DiskGeometry.MediaType) continue;
      // Two volumes of equal size on one disk can agree in everything compared so far, so logical
      // drives must also match in partition offset and length.
      if (local->Kind == ldLogicalDrive && (d.PartitionInfo.StartingOffset != stored.PartitionInfo.StartingOffset ||
                                            d.PartitionInfo.PartitionLength != stored.PartitionInfo.PartitionLength))
        continue;
    }
    return owned.get();
  }
  return nullptr;
}
