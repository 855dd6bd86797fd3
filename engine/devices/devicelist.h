// The devices the user can work on: the drive letters and physical disks
// that device detection finds (as the options allow), plus opened image
// files and the image devices that sessions bring. The list owns its
// devices; detection appends logical drives first (A: to Z:), then physical
// disks (numbers 0 to 255).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/devices/device.h"

class TLocalDevice;
class TStatusDialog;

// A block device that detection found but could not open for reading.
// A CD/DVD drive without a disc is kept the same way, with ENOMEDIUM.
struct TUnreadableDevice {
  std::string Path;      // the device node, for example "/dev/sda"
  int Error = 0;         // errno of the failed open
  bool Optical = false;  // a CD/DVD drive
};

class TDeviceList {
 public:
  TDeviceList() = default;
  TDeviceList(const TDeviceList&) = delete;
  TDeviceList& operator=(const TDeviceList&) = delete;

  // Appends device (taking it over); returns its index.
  int Add(std::unique_ptr<TDevice> device);
  // Frees every device.
  void Clear();
  int Count() const { return static_cast<int>(devices_.size()); }
  // The device at index, or nullptr outside the list.
  TDevice* Items(int index) const;
  // The index of device, or -1.
  int IndexOf(const TDevice* device) const;

  // The first logical-drive device, and the next one after device; nullptr
  // at the end.
  TLocalDevice* FirstLogicalDrive() const;
  TLocalDevice* NextLogicalDrive(const TDevice* device) const;

  // The caption of the device at index ("fixed disk #1", "Windows drive C:",
  // "Image file: disk.img"), with size "fixed disk #1   (74.53 GB)"; empty
  // outside the list.
  std::u16string GetDeviceName(int index, bool withSize) const;

  // Appends the drive letters (when LogDriveAccess is set) and the physical
  // disks whose PhysDriveAccess flag is set, as far as the sector I/O
  // objects can read their geometry. With a progress dialog, shows which
  // drive is being checked. A drive or disk that fails is skipped.
  void DetectDevices(TStatusDialog* progress);

  // The block devices that the last DetectDevices could not read (emptied by
  // Clear and by each detection).
  const std::vector<TUnreadableDevice>& UnreadableDevices() const { return unreadable_; }
  // Records a device that could not be read (detection does; tests too).
  void AddUnreadable(TUnreadableDevice device) { unreadable_.push_back(std::move(device)); }

  // The first device of the list that a session's device record stands
  // for: same class, type, size and geometry, and for local devices the same
  // kind, media type and (logical drives) partition start and length. Drive
  // letters and disk numbers are not compared. nullptr when none matches.
  TDevice* FindMatching(const TDevice& stored) const;

 private:
  void DetectLogicalDrives(TStatusDialog* progress);
  void DetectPhysicalDisks(TStatusDialog* progress);
  // Logs a device node that exists but may not be read (or, for a CD/DVD
  // drive, holds no disc) and keeps it in unreadable_.
  void NoteUnreadable(const std::string& path, int error, bool optical = false);

  std::vector<std::unique_ptr<TDevice>> devices_;
  std::vector<TUnreadableDevice> unreadable_;
};

// The caption of device as the list shows it (see GetDeviceName).
std::u16string DeviceCaption(const TDevice& device, bool withSize);
