/*
 * Copies the values at each call, so a caller holds a snapshot that later option changes do not
 * reach; both the window and its options object may be absent.
 */
#include "engine/model/modeloptions.h"

#include "core/mainsurface.h"
#include "core/options.h"

TModelOptions ModelOptions;

TModelOptions GetModelOptions() {
  if (!MainForm || !MainForm->Options) return ModelOptions;
  const TOptions& o = *MainForm->Options;
  TModelOptions result;
  result.limitLostMaxSize = o.limitLostMaxSize;
  result.LostMaxSize = o.LostMaxSize;
  result.limitLostMinSize = o.limitLostMinSize;
  result.LostMinSize = o.LostMinSize;
  result.UseSystemIcons = o.UseSystemIcons;
  return result;
}
