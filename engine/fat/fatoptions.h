// The program options that the FAT drive, folders and files read (the
// option IgnoreAllErrors comes from DeviceOptions(), the time stamp and
// attribute options of saved files from GetSaveOptions()). They are read
// through GetFATOptions, the one place that knows where they live.
#pragma once

struct TFATOptions {
  // A volume whose root folder holds no entry is mounted anyway.
  bool MountBadDrives = false;
  // Shown in place of the deleted-entry character U+00E5 in names.
  char16_t DeletedChar = u'_';
  // Search for the cleared high word of the first cluster of deleted FAT32
  // entries when listing folders, saving and opening streams.
  bool tryAllWhenAddingDeletedChildren = true;
  bool tryAllWhenSaving = true;
  bool tryAllWhenCreatigStream = true;
};

// The values used while the main window has no options object (tests and
// tools set them); they start at the options' defaults.
extern TFATOptions FATOptions;

// The current values: those of the main window's options object, or
// FATOptions while there is none.
TFATOptions GetFATOptions();
