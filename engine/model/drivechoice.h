// What the drive dialog lists and says about the drives and devices the user
// chooses from: which of them a view shows (local or image drives, the
// removable-only and drive-kind rules), their captions and icons, the lines
// of the description memo, the notice under it, and the note for a disk the
// user may not read. No windows here: the dialog shows what these return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TCustomDrive;
class TDevice;
class TDeviceList;
class TDriveList;
class TOEMIniabstract;
class TOptions;
struct TUnreadableDevice;

// The dialog's "&View": the devices of this computer with the image files
// opened on it, or the opened image files alone.
enum class TDriveView { Local, Image };

// What a view lists.
struct TDriveChoiceFilter {
  TDriveView view = TDriveView::Local;
  // Only removable devices and their drives (see OnlyRemovableDrives).
  bool onlyRemovable = false;
  // ShowLostDrives and ShowRebuiltDrives; nullptr lists every drive kind.
  const TOptions* options = nullptr;
};

// True when branding restricts the lists to removable devices: always with
// `onlyremovabledrives`, on a U3 drive (onU3Drive) with
// `u3onlyremovabledrives`. False without branding.
bool OnlyRemovableDrives(const TOEMIniabstract* branding, bool onU3Drive);

// True when device belongs to view: a local device to Local, an image file
// to both views; false for nullptr and any other device.
bool DeviceInView(const TDevice* device, TDriveView view);
// True when a removable device, or any device while onlyRemovable is off.
bool PassesRemovableOnly(const TDevice& device, bool onlyRemovable);
// True unless the drive was found by its boot sector and options hide lost
// drives, or was rebuilt or found by signature and options hide rebuilt
// drives.
bool PassesKindRule(const TCustomDrive& drive, const TOptions& options);

// The devices of the device-tree, in list order: those of the view whose
// DeviceFlagB is set and that pass the removable-only rule.
std::vector<TDevice*> ListedDevices(const TDeviceList& devices, const TDriveChoiceFilter& filter);
// The drives of the drive tree, in list order: those whose device belongs to
// the view and passes the removable-only rule, and that pass the kind rule.
std::vector<TCustomDrive*> ListedDrives(const TDriveList& drives, const TDriveChoiceFilter& filter);

// The picture of a device: 0 floppy and removable, 2 CD-ROM, 3 remote, else 1.
int DeviceIconIndex(const TDevice* device);
// The picture of a drive: its device's, plus 8 for a drive from a session,
// else plus 4 for a lost drive.
int DriveIconIndex(const TCustomDrive& drive);

// The drive tree's caption: "<drive name>   on <device name>" (translated),
// the device named as the list names it without size (empty when the device
// is not in the list).
std::u16string DriveCaption(const TCustomDrive& drive, const TDeviceList& devices);

// The memo lines of a drive: file system, size, sectors, start, the file
// system's own numbers (FAT, NTFS), the partition of its device, the item counts
// of drives found by scanning, one line per state flag, then where the
// volume lives on this machine (LocalDeviceLines).
std::vector<std::u16string> DriveInfoLines(const TCustomDrive& drive);
// The memo lines of a device: its name, size, first and last sector, sector
// size, then LocalDeviceLines.
std::vector<std::u16string> DeviceInfoLines(const TDevice& device);
// For a device of this computer: "Device: <node>" and, when the volume is
// mounted, "Mounted on: <folder>"; nothing for other devices or when the
// node cannot be found.
std::vector<std::u16string> LocalDeviceLines(const TDevice& device);

// The notice for a selected drive: what kind of lost drive it is; empty for
// a drive of a detected volume (the default notice then stays).
std::u16string DriveNotice(const TCustomDrive& drive);
// The notice when no lost drive is described; it points to the physical
// drives only when lost drives can be searched.
std::u16string DefaultNotice(bool enableFindLostDrives);

// The drive tree's caption of a device detection could not read.
std::u16string UnreadableDeviceCaption(const TUnreadableDevice& device);
// The memo lines that explain it: which device, why (no permission, or the
// system's error), and for missing permission how to start the program
// (program: its path) so that it may read disks.
std::vector<std::u16string> UnreadableDeviceNote(const TUnreadableDevice& device, const std::string& program);
