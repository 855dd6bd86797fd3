#include "engine/devices/deviceoptions.h"

#include "core/mainsurface.h"
#include "core/options.h"

#include <memory>

namespace {

IDeviceOptions* g_registered = nullptr;

// The device settings as the main window's options object holds them.
class TProgramDeviceOptions : public IDeviceOptions {
 public:
  explicit TProgramDeviceOptions(TOptions& o) : o_(o) {}
  bool AddBadSecAutomatically() const override { return o_.AddBadSecAutomatically; }
  bool IgnoreAllErrors() const override { return o_.IgnoreAllErrors; }
  bool IgnoreAllBadSec() const override { return o_.ignoreAllBadSec; }
  void SetIgnoreAllBadSec(bool value) override { o_.ignoreAllBadSec = value; }
  bool RetryAllBadSec() const override { return o_.retryAllBadSec; }
  void SetRetryAllBadSec(bool value) override { o_.retryAllBadSec = value; }
  bool LogDriveAccess() const override { return o_.LogDriveAccess; }
  bool PhysDriveAccess(int disk) const override {
    return disk >= 0 && disk < kPhysDriveCount && o_.PhysDriveAccess[disk];
  }
  bool AllowSavingOnSameDevice() const override { return o_.allowSavingOnSameDevice; }

 private:
  TOptions& o_;
};

}  // namespace

TDeviceOptionValues::TDeviceOptionValues() {
  physDriveAccess[0] = physDriveAccess[1] = true;
  for (int d = 128; d <= 143; ++d) physDriveAccess[d] = true;
}

bool TDeviceOptionValues::PhysDriveAccess(int disk) const {
  return disk >= 0 && disk < static_cast<int>(physDriveAccess.size()) && physDriveAccess[disk];
}

IDeviceOptions& DeviceOptions() {
  static TDeviceOptionValues defaults;
  if (g_registered) return *g_registered;
  if (MainForm && MainForm->Options) {
    // Rebound whenever the main window's options object changes.
    static TOptions* bound = nullptr;
    static std::unique_ptr<TProgramDeviceOptions> adapter;
    if (bound != MainForm->Options) {
      adapter = std::make_unique<TProgramDeviceOptions>(*MainForm->Options);
      bound = MainForm->Options;
    }
    return *adapter;
  }
  return defaults;
}

void SetDeviceOptions(IDeviceOptions* options) { g_registered = options; }
