/*
 * Turns the state of drives and devices into what a chooser displays: filtered lists, icon numbers
 * and translated text. The two list functions run each entry through the view and removable tests,
 * then return plain pointers that own nothing and hold only as long as the lists keep those
 * objects. The text functions choose their lines by the concrete type, found with dynamic_cast,
 * and by the bits of Flags. DriveInfoLines and DeviceInfoLines both finish with LocalDeviceLines,
 * which looks the device up through the globals PDiskIO and LDiskIO. No state is kept here between
 * calls.
 */
#include "engine/model/drivechoice.h"

#include <cerrno>
#include <cstring>

#include "core/numbertext.h"
#include "core/oeminterfaces.h"
#include "core/options.h"
#include "core/placeholders.h"
#include "core/sizetext.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/devicetexts.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/rawscan/rawdrive.h"

namespace {

// Falls back to 512 when there is no device or its sector size is 0. DriveInfoLines divides by the
// result, so it must never be 0.
uint32_t BytesPerSectorOf(const TDevice* device) {
  return device && device->BytesPerSector ? device->BytesPerSector : 512;
}

// The first cluster of $MFTMirr as the boot sector gives it.
int64_t NTFSMFTMirrorStartLcn(const TNTFSdrive& drive) { return static_cast<int64_t>(GetLE64(&drive.bootb[56])); }

std::u16string Fill(const std::u16string& text, std::initializer_list<std::u16string> values) {
  return FillPlaceholders(text, values);
}

}  // namespace

// The U3 switch counts only together with onU3Drive: with u3onlyremovabledrives set and
// onlyremovabledrives clear, the result is true on a U3 drive and false elsewhere.
bool OnlyRemovableDrives(const TOEMIniabstract* branding, bool onU3Drive) {
  return branding && ((onU3Drive && branding->u3onlyremovabledrives) || branding->onlyremovabledrives);
}

bool DeviceInView(const TDevice* device, TDriveView view) {
  // ListedDevices and ListedDrives dereference the device as soon as this test has passed, so a
  // null device has to fail here.
  if (!device) return false;
  const bool image = dynamic_cast<const TImageFileDevice*>(device) != nullptr;
  if (view == TDriveView::Local) return image || dynamic_cast<const TLocalDevice*>(device) != nullptr;
  return image;
}

bool PassesRemovableOnly(const TDevice& device, bool onlyRemovable) {
  return device.DeviceType == dtRemovable || !onlyRemovable;
}

// The two rules apply independently. A drive that carries both dfFoundByBootSector and
// dfBootSectorRebuilt needs both options switched on, while a drive with none of the three bits
// passes whatever the options say.
bool PassesKindRule(const TCustomDrive& drive, const TOptions& options) {
  if ((drive.Flags & dfFoundByBootSector) && !options.ShowLostDrives) return false;
  if ((drive.Flags & (dfBootSectorRebuilt | dfRawSignatureDrive)) && !options.ShowRebuiltDrives) return false;
  return true;
}

std::vector<TDevice*> ListedDevices(const TDeviceList& devices, const TDriveChoiceFilter& filter) {
  std::vector<TDevice*> out;
  for (int i = 0; i < devices.Count(); ++i) {
    TDevice* d = devices.Items(i);
    // DeviceInView comes first because it also rejects null. TDriveList::Add clears DeviceFlagB on
    // a logical drive or an image without a partition table, so such a device drops out of this
    // list once one of its drives has been added.
    if (DeviceInView(d, filter.view) && d->DeviceFlagB && PassesRemovableOnly(*d, filter.onlyRemovable))
      out.push_back(d);
  }
  return out;
}

std::vector<TCustomDrive*> ListedDrives(const TDriveList& drives, const TDriveChoiceFilter& filter) {
  std::vector<TCustomDrive*> out;
  for (int i = 0; i < drives.Count(); ++i) {
    TCustomDrive* drive = drives.Items(i);
    // A drive without a device fails in either view, which also keeps the dereference in the next
    // test valid.
    if (!drive || !DeviceInView(drive->Device, filter.view)) continue;
    if (!PassesRemovableOnly(*drive->Device, filter.onlyRemovable)) continue;
    if (filter.options && !PassesKindRule(*drive, *filter.options)) continue;
    out.push_back(drive);
  }
  return out;
}

int DeviceIconIndex(const TDevice* device) {
  // No device gives the same picture as the default case below.
  if (!device) return 1;
  switch (device->DeviceType) {
    case dtFloppy:
    case dtRemovable:
      return 0;
    case dtCDROM:
      return 2;
    case dtNetwork:
      return 3;
    default:
      return 1;
  }
}

// Device pictures run from 0 to 3, so the offsets keep three separate groups: 0-3 plain, 4-7 lost,
// 8-11 from a session. A CD-ROM (2) becomes 6 when lost and 10 when from a session. The session
// bit is tested first, so a lost drive loaded from a session gets 8 added, not 12.
int DriveIconIndex(const TCustomDrive& drive) {
  const int index = DeviceIconIndex(drive.Device);
  if (drive.Flags & dfFromSession) return index + 8;
  if (drive.IsLostDrive()) return index + 4;
  return index;
}

std::u16string DriveCaption(const TCustomDrive& drive, const TDeviceList& devices) {
  return Fill(Translate("%s   on %s"), {drive.GetName(), devices.GetDeviceName(devices.IndexOf(drive.Device), false)});
}

// A drive without a device is still described: the sector size falls back to 512, the device and
// partition numbers show as 0, and the closing lines from LocalDeviceLines are left out.
std::vector<std::u16string> DriveInfoLines(const TCustomDrive& drive) {
  const TDevice* device = drive.Device;
  const uint32_t bps = BytesPerSectorOf(device);
  const int64_t totalSec = device ? device->TotalSec : 0;
  std::vector<std::u16string> lines;
  lines.push_back(Fill(Translate("File system: %s"), {drive.GetFileSystemName()}));
  lines.push_back(Fill(Translate("Size: %s"), {SectorRangeSizeText(drive.PartSectors, bps)}));
  lines.push_back(Fill(Translate("%d/ %d"), {NumberText(drive.PartSectors), NumberText(totalSec)}));
  lines.push_back(Fill(Translate("Start: %s"), {SectorRangeSizeText(drive.PartOfs, bps)}));
  lines.push_back(Translate("Sector") + u": " + NumberText(drive.PartOfs));
  // The type of the drive object decides which numbers follow, not the file system name printed
  // above. A drive of neither class gets no such lines.
  if (const auto* fat = dynamic_cast<const TFATdrive*>(&drive)) {
    lines.push_back(Fill(Translate("Root Cluster: %d"), {NumberText(fat->RootClus)}));
    lines.push_back(Fill(Translate("Cluster 2 at sector: %d"), {NumberText(fat->FirstDataSector)}));
    lines.push_back(Fill(Translate("BytesPerCluster: %d"), {NumberText(fat->BytePerClus)}));
  } else if (const auto* ntfs = dynamic_cast<const TNTFSdrive*>(&drive)) {
    lines.push_back(Fill(Translate("MFT LCN: %d"), {NumberText(ntfs->MetaMFTStartLcn())}));
    lines.push_back(Fill(Translate("MFT mirror LCN: %d"), {NumberText(NTFSMFTMirrorStartLcn(*ntfs))}));
    lines.push_back(Fill(Translate("BytesPerCluster: %d"), {NumberText(ntfs->BytesPerClus)}));
  }
  lines.push_back(Fill(Translate("On device: %s"), {u""}));
  // Dividing by the sector size turns the partition's byte values into sectors: an offset of
  // 1048576 with 512-byte sectors gives 2048. A remainder is dropped.
  const int64_t partStart = device ? device->PartitionInfo.StartingOffset / bps : 0;
  const int64_t partLength = device ? device->PartitionInfo.PartitionLength / bps : 0;
  lines.push_back(Fill(Translate("Start: %s"), {u""}) + u" " + NumberText(partStart) + u" ");
  lines.push_back(Translate("Size:") + u" " + NumberText(partLength) + u" ");
  // Only drives found by scanning get counts, and RootDir is tested last because the count is
  // taken from it.
  if ((dynamic_cast<const TRawDrive*>(&drive) || (drive.Flags & dfRawSignatureDrive)) && drive.RootDir) {
    int64_t folders = 0;
    int64_t files = 0;
    drive.RootDir->getitemscount(folders, files, true);
    lines.push_back(Fill(Translate("Files: %d"), {NumberText(files)}));
    lines.push_back(Fill(Translate("Directories: %d"), {NumberText(folders)}));
  }
  // These tests do not exclude one another, so a drive with several bits gets several lines,
  // whereas DriveNotice stops at its first match.
  if (drive.Flags & dfFoundByBootSector) lines.push_back(Translate("The bootsector of this drive has been found."));
  if (drive.Flags & dfBootSectorRebuilt) lines.push_back(Translate("The bootsector of this drive has been rebuilt."));
  if (drive.Flags & dfRawSignatureDrive)
    lines.push_back(Translate("The files of this drive were found during the last drive scan."));
  if (drive.Flags & dfFromSession) lines.push_back(Translate("This drive has been loaded from an old Salviq session."));
  if (drive.Flags & dfNotMounted)
    lines.push_back(Translate("This drive is not properly mounted. You can only view the drive structure."));
  if (drive.Flags & dfImageNotOpened) lines.push_back(Translate("This drive is not readable due to an IO error."));
  if (drive.Flags >= dfNoSystemDevice) lines.push_back(Translate("A device for this drive could not be assigned."));
  if (device)
    for (std::u16string& line : LocalDeviceLines(*device)) lines.push_back(std::move(line));
  return lines;
}

std::vector<std::u16string> DeviceInfoLines(const TDevice& device) {
  const uint32_t bps = BytesPerSectorOf(&device);
  std::vector<std::u16string> lines;
  lines.push_back(device.Name);
  lines.push_back(Fill(Translate("Size: %s"), {SectorRangeSizeText(device.TotalSec, bps)}));
  lines.push_back(Translate("Start sector") + u" " + NumberText(0));
  // Sectors count from 0, so a device of 1000 sectors ends at sector 999.
  lines.push_back(Translate("End sector") + u" " + NumberText(device.TotalSec - 1));
  // This is the device's own value, without the fallback to 512 that the size line above uses.
  lines.push_back(Translate("Bytes in a sector:") + u" " + NumberText(device.BytesPerSector));
  for (std::u16string& line : LocalDeviceLines(device)) lines.push_back(std::move(line));
  return lines;
}

// Kind decides which table is asked, and DriveNumber is the key in both. An empty node stands for
// every kind of failure: no table, no entry, or an entry without a device path.
std::vector<std::u16string> LocalDeviceLines(const TDevice& device) {
  const auto* local = dynamic_cast<const TLocalDevice*>(&device);
  if (!local) return {};
  std::string node;
  std::string mountPoint;
  if (local->Kind == ldPhysicalDisk && PDiskIO) {
    BlockDeviceEntry entry;
    // The path is copied out because entry ends with this block.
    if (PDiskIO->FindDisk(static_cast<int>(local->DriveNumber), entry)) node = entry.devicePath;
  } else if (local->Kind == ldLogicalDrive && LDiskIO) {
    if (const VolumeEntry* v = LDiskIO->Volume(static_cast<int>(local->DriveNumber))) {
      node = v->device.devicePath;
      mountPoint = v->mountPoint;
    }
  }
  std::vector<std::u16string> lines;
  // The mount point is set only beside a node, so without a node neither line is given.
  if (node.empty()) return lines;
  lines.push_back(Fill(Translate("Device: %s"), {Utf8ToUtf16(node)}));
  if (!mountPoint.empty()) lines.push_back(Fill(Translate("Mounted on: %s"), {Utf8ToUtf16(mountPoint)}));
  return lines;
}

// The first match wins, so the order ranks the explanations: a drive with both dfFoundByBootSector
// and dfBootSectorRebuilt is described as a lost drive, and a TRawDrive is recognised by its type
// before its flags are looked at.
std::u16string DriveNotice(const TCustomDrive& drive) {
  if (dynamic_cast<const TRawDrive*>(&drive))
    return Translate("Contains lost files found by using a file signature search algorithm");
  if (drive.Flags & dfFoundByBootSector)
    return Translate("A lost drive which is not listed in partition table of your drive");
  if (drive.Flags & dfBootSectorRebuilt)
    return Translate("A drive whose system structure information (bootsector) was rebuilt in memory");
  if (drive.Flags & dfRawSignatureDrive)
    return Translate("A drive containing lost files found by scanning for file system specific data");
  return {};
}

std::u16string DefaultNotice(bool enableFindLostDrives) {
  if (enableFindLostDrives)
    return Translate(
        "Notice: Select a logical  drive to recover data. If your drive is not available you may find your drive by "
        "choosing a \"Physical drive\"");
  return Translate("Select logical drive that contains data to be recovered.");
}

namespace {

// The system reports missing rights with either code, so both lead to the advice about root rights
// and groups.
bool PermissionDenied(int error) { return error == EACCES || error == EPERM; }

}  // namespace

// Only a missing disc gets its own caption; UnreadableDeviceNote tells missing rights from other
// errors.
std::u16string UnreadableDeviceCaption(const TUnreadableDevice& device) {
  if (device.Error == ENOMEDIUM) return Fill(Translate("%s   (no disc)"), {Utf8ToUtf16(device.Path)});
  return Fill(Translate("%s   (cannot be read)"), {Utf8ToUtf16(device.Path)});
}

// Each case returns its own lines, and the order narrows what is left. EACCES on an optical drive
// leads to the "cdrom" advice, EACCES on another device to the "disk" advice at the end, and EIO
// on either to the system's error text.
std::vector<std::u16string> UnreadableDeviceNote(const TUnreadableDevice& device, const std::string& program) {
  const std::u16string path = Utf8ToUtf16(device.Path);
  std::vector<std::u16string> lines;
  if (device.Error == ENOMEDIUM) {
    lines.push_back(Fill(Translate("There is no disc in the CD/DVD drive %s."), {path}));
    lines.push_back(
        Translate("Insert the disc, wait until the drive has read it and choose \"Rescan local drives\" in the menu "
                  "\"Drive\"."));
    return lines;
  }
  if (device.Optical && PermissionDenied(device.Error)) {
    lines.push_back(Fill(Translate("You may not read the CD/DVD drive %s, so its disc is not listed."), {path}));
    lines.push_back(Translate("Reading a CD or DVD needs root rights or membership of the group \"cdrom\"."));
    lines.push_back(Fill(Translate("Start the program as root with: sudo -E %s"), {Utf8ToUtf16(program)}));
    // The -a matters: without it, usermod -G would replace the user's other supplementary groups.
    // A new membership takes effect only at the next login.
    lines.push_back(Translate(
        "Or add your user to the group \"cdrom\" (sudo usermod -a -G cdrom <user name>), log in again and start the "
        "program."));
    return lines;
  }
  if (!PermissionDenied(device.Error)) {
    // The text of strerror is converted at once, since a later call may overwrite its buffer.
    lines.push_back(
        Fill(Translate("The device %s cannot be read: %s"), {path, Utf8ToUtf16(std::strerror(device.Error))}));
    return lines;
  }
  // Only missing rights on a device that is not optical get this far.
  lines.push_back(Fill(Translate("You may not read the device %s, so its drives are not listed."), {path}));
  lines.push_back(Translate("Reading a disk needs root rights or membership of the group \"disk\"."));
  lines.push_back(Fill(Translate("Start the program as root with: sudo -E %s"), {Utf8ToUtf16(program)}));
  lines.push_back(Translate(
      "Or add your user to the group \"disk\" (sudo usermod -a -G disk <user name>), log in again and start the "
      "program."));
  return lines;
}
