// The pseudo drive that a full device scan creates for the files it found by
// their signatures (file-system name "RawFS"): the whole device as one
// partition, its found files in per-extension folders below "Root".
#pragma once

#include <cstdint>
#include <string>

#include "engine/model/customdrive.h"

class TDevice;

class TRawDrive : public TCustomDrive {
 public:
  TRawDrive() = default;
  // A raw-scan drive over the whole device, with its five top folders.
  explicit TRawDrive(TDevice* device);
  ~TRawDrive() override;

  std::u16string GetFileSystemName() const override { return u"RawFS"; }
  std::u16string GetReportHeader() override;
  // False when the drive's image is not opened; otherwise the device's read
  // at sector + PartOfs.
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) override;
  // Takes the rest of the device when no length is set and creates the top
  // folders; clears dfNotMounted.
  bool MountDrive(bool silent, bool full) override;
  // Only explains that the files were already found by a scan; false.
  bool FindLostData() override;
  // "Root" (with its subfolders, collapsed) and "Searched" into the folder
  // tree; the other top folders get no node.
  void AddDriveToTreeLeft() override;
  void AddTreeHeaderSections() override;
  // Raw folders; "Lost", "Other Lost" and "Searched" start with an empty
  // child list.
  void CreateRootDirectories() override;
};
