// The program options that the NTFS drive reads (the option IgnoreAllErrors
// comes from DeviceOptions()). They are read through GetNTFSOptions, the one
// place that knows where they live.
#pragma once

struct TNTFSOptions {
  // The cluster bitmap is loaded at mount; with a full mount a volume whose
  // bitmap does not fit is not mounted.
  bool UseClusBitmap = true;
  // A volume whose cluster bitmap or bad-cluster list cannot be loaded is
  // mounted anyway.
  bool MountBadDrives = false;
};

// The values used while the main window has no options object (tests and
// tools set them); they start at the options' defaults.
extern TNTFSOptions NTFSOptions;

// The current values: those of the main window's options object, or
// NTFSOptions while there is none.
TNTFSOptions GetNTFSOptions();
