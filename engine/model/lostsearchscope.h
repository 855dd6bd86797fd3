// What a lost-data search changes outside the drive is restored however the
// search ends, also by an exception: the device's cache switch, the main
// window, the progress dialog and a running raw signature scan.
#pragma once

#include <memory>

class TDevice;
class TRawAnalyser;
class TStatusDialog;

// Disables the main window and switches the device's cache on; the
// destructor puts the cache switch back as it was, hides the dialog and
// enables the main window.
class TLostSearchScope {
 public:
  TLostSearchScope(TDevice* device, TStatusDialog& dialog);
  ~TLostSearchScope();
  TLostSearchScope(const TLostSearchScope&) = delete;
  TLostSearchScope& operator=(const TLostSearchScope&) = delete;
  // Switches the device's cache use (off for scattered folder reads).
  void SetCache(bool on);

 private:
  TDevice* device_;
  TStatusDialog& dialog_;
  bool cacheWas_ = false;
};

// Stops the raw scan (once) when the search ends, also by an exception.
class TRawScanScope {
 public:
  explicit TRawScanScope(std::unique_ptr<TRawAnalyser> raw);
  ~TRawScanScope();
  TRawScanScope(const TRawScanScope&) = delete;
  TRawScanScope& operator=(const TRawScanScope&) = delete;
  TRawAnalyser* Get() const { return raw_.get(); }
  void Stop();

 private:
  std::unique_ptr<TRawAnalyser> raw_;
};
