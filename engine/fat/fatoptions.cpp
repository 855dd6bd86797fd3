/*
 * Copies the FAT fields of the main window's options into a new struct on each call, so a result
 * already held doesn't follow later option changes.
 */
#include "engine/fat/fatoptions.h"

#include "core/mainsurface.h"
#include "core/options.h"

TFATOptions FATOptions;

TFATOptions GetFATOptions() {
  if (!MainForm || !MainForm->Options) return FATOptions;
  const TOptions& o = *MainForm->Options;
  TFATOptions result;
  result.MountBadDrives = o.MountBadDrives;
  result.DeletedChar = o.DeletedChar;
  result.tryAllWhenAddingDeletedChildren = o.tryAllWhenAddingDeletedChildren;
  result.tryAllWhenSaving = o.tryAllWhenSaving;
  result.tryAllWhenCreatigStream = o.tryAllWhenCreatigStream;
  return result;
}
