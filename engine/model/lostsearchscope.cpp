/*
 * Two guard objects take hold of outside state for the length of a search and undo it in their
 * destructors.
 */
#include "engine/model/lostsearchscope.h"

#include "core/mainsurface.h"
#include "core/statusdlg.h"
#include "engine/devices/device.h"
#include "engine/rawscan/rawanalyser.h"

TLostSearchScope::TLostSearchScope(TDevice* device, TStatusDialog& dialog) : device_(device), dialog_(dialog) {
  // SetCacheEnabled returns the earlier setting; SetCache leaves cacheWas_ alone, so the
  // destructor still restores this first value.
  if (device_) cacheWas_ = device_->SetCacheEnabled(true);
  if (MainForm) MainForm->SetEnabled(false);
}

TLostSearchScope::~TLostSearchScope() {
  if (device_) device_->SetCacheEnabled(cacheWas_);
  dialog_.Hide();
  if (MainForm) MainForm->SetEnabled(true);
}

void TLostSearchScope::SetCache(bool on) {
  if (device_) device_->SetCacheEnabled(on);
}

TRawScanScope::TRawScanScope(std::unique_ptr<TRawAnalyser> raw) : raw_(std::move(raw)) {}

TRawScanScope::~TRawScanScope() { Stop(); }

void TRawScanScope::Stop() {
  // An earlier Stop has emptied raw_, so the destructor's call then does nothing.
  if (!raw_) return;
  raw_->AnalyseSecStop(false);
  raw_.reset();
}
