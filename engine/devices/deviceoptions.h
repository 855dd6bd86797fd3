// The settings that devices, image creation and device detection read. The
// options object of the main window registers an adapter over itself; until
// one is registered (and in tests), a built-in set with the program's
// defaults answers.
#pragma once

#include <array>

class IDeviceOptions {
 public:
  virtual ~IDeviceOptions() = default;
  // Known bad ranges are used and new ones recorded by new devices.
  virtual bool AddBadSecAutomatically() const = 0;
  // Unreadable sectors are filled without asking.
  virtual bool IgnoreAllErrors() const = 0;
  // The read-error prompt's "Ignore all" and "Retry all" answers, kept until
  // a device scan of the drive dialog ends.
  virtual bool IgnoreAllBadSec() const = 0;
  virtual void SetIgnoreAllBadSec(bool value) = 0;
  virtual bool RetryAllBadSec() const = 0;
  virtual void SetRetryAllBadSec(bool value) = 0;
  // Detection looks at the drive letters.
  virtual bool LogDriveAccess() const = 0;
  // Detection looks at physical disk number disk (0 to 255); false outside.
  virtual bool PhysDriveAccess(int disk) const = 0;
  // An image may be written to the disk it is made of.
  virtual bool AllowSavingOnSameDevice() const = 0;
};

// Settings held as plain values, starting from the program's defaults.
class TDeviceOptionValues : public IDeviceOptions {
 public:
  TDeviceOptionValues();

  bool AddBadSecAutomatically() const override { return addBadSecAutomatically; }
  bool IgnoreAllErrors() const override { return ignoreAllErrors; }
  bool IgnoreAllBadSec() const override { return ignoreAllBadSec; }
  void SetIgnoreAllBadSec(bool value) override { ignoreAllBadSec = value; }
  bool RetryAllBadSec() const override { return retryAllBadSec; }
  void SetRetryAllBadSec(bool value) override { retryAllBadSec = value; }
  bool LogDriveAccess() const override { return logDriveAccess; }
  bool PhysDriveAccess(int disk) const override;
  bool AllowSavingOnSameDevice() const override { return allowSavingOnSameDevice; }

  bool addBadSecAutomatically = true;
  bool ignoreAllErrors = true;
  bool ignoreAllBadSec = false;
  bool retryAllBadSec = false;
  bool logDriveAccess = true;
  // Floppies 0 and 1 and hard disks 128 to 143 by default.
  std::array<bool, 256> physDriveAccess{};
  bool allowSavingOnSameDevice = false;
};

// The registered settings, or the built-in defaults when none are.
IDeviceOptions& DeviceOptions();
// Registers settings (not owned); nullptr returns to the built-in defaults.
void SetDeviceOptions(IDeviceOptions* options);
