// The program options that the FAT drive, folders and files read (the
// option IgnoreAllErrors comes from DeviceOptions()). They are read through
// FATOptions, the one place that knows where they live until the
// options object of the main window provides them.
#pragma once

struct TFATOptions {
  // A volume whose root folder holds no entry is mounted anyway.
  bool MountBadDrives = false;
  // Shown in place of the deleted-entry character U+00E5 in names.
  char16_t DeletedChar = u'_';
  bool RecoverOriginalTimeStamps = true;
  bool RecoverOriginalAttributes = false;
  // Search for the cleared high word of the first cluster of deleted FAT32
  // entries when listing folders, saving and opening streams.
  bool tryAllWhenAddingDeletedChildren = true;
  bool tryAllWhenSaving = true;
  bool tryAllWhenCreatigStream = true;
};

// The current values; tests and tools set them directly.
extern TFATOptions FATOptions;
