/*
 * Copies the two NTFS settings into a fresh struct per call, so a result ignores later option
 * changes.
 */
#include "engine/ntfs/ntfsoptions.h"

#include "core/mainsurface.h"
#include "core/options.h"

TNTFSOptions NTFSOptions;

TNTFSOptions GetNTFSOptions() {
  if (!MainForm || !MainForm->Options) return NTFSOptions;
  const TOptions& o = *MainForm->Options;
  TNTFSOptions result;
  result.UseClusBitmap = o.UseClusBitmap;
  result.MountBadDrives = o.MountBadDrives;
  return result;
}
