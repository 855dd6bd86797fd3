// The two lost-drive scans of a device over a sector range. The quick scan
// reads only the sectors where partitions usually begin (track and cylinder
// starts, and on every device the usual starts 63 and multiples of 2048),
// recognises extended partition tables and offers every FAT or NTFS boot
// sector to the drive list. The full scan feeds every sector of the range
// through the scan loop to a boot-sector search and to the analysers it is
// given, which rebuild lost volumes from what they see and add them at
// their Stop. Both show the progress dialog, pump the main window's
// messages and stop at its Cancel; reads go through the device's retry
// prompt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/detect/scanloop.h"

class TDevice;
class TDriveList;
class TFileSigDataBase;

// The analysers a full scan runs besides its boot-sector search (the
// options FindFATData, FindNTFSData and FindLostFiles).
struct TDeviceScanSwitches {
  bool FindFATData = true;
  bool FindNTFSData = true;
  bool FindLostFiles = true;
  // The NTFS analyser merges the folders it found into trees (the option
  // RebuildFolderStruc; the FAT analyser reads its own options).
  bool RebuildFolderStruc = true;
};

// How a scan ended and what it added.
struct TDeviceScanResult {
  TScanEnd End = TScanEnd::Completed;
  // Drives the scan added to the list (boot sectors and analysers).
  int64_t DrivesAdded = 0;
  // False when the range was empty (nothing was scanned).
  bool Ran = false;
};

// The geometry the quick scan steps by. Devices without a usable geometry
// (image files have one sector per track and one cylinder) take 63 sectors
// per track and have no cylinder boundaries; a zero count never divides.
struct TQuickScanGeometry {
  int64_t SectorsPerTrack = 63;
  // 0: no cylinder boundaries.
  int64_t SectorsPerCylinder = 0;
  int64_t TotalSectors = 0;
};

// The quick-scan geometry of device.
TQuickScanGeometry QuickScanGeometryOf(const TDevice& device);
// The candidate after sector p: the track start when p lies in the first
// track, p + SectorsPerTrack after an extended table at p, else the nearest
// multiple of 2048 or of the cylinder size above p.
int64_t NextQuickScanCandidate(int64_t p, bool extendedTableAtP, const TQuickScanGeometry& geometry);
// The extended partition table test of a sector of at least 512 bytes: the
// boot signature, and every used entry with boot flag 0, a start that is 0
// or a track size (modulo the cylinder size), a starting CHS sector of 0 or
// 1 and head 0 or 1; the entries' sector counts add up to more than 0 and
// no more than the device holds.
bool IsExtendedTableSector(const uint8_t* sector, size_t length, const TQuickScanGeometry& geometry);

// The quick scan of sectors first to last of device (cut at its end);
// found drives go to drives.
TDeviceScanResult FindLostDrivesQuick(TDevice& device, TDriveList& drives, int64_t first, int64_t last);
// The full scan of sectors first to last: every sector goes to the
// boot-sector search and then to each analyser, in order. The analysers
// are started before and stopped after the loop, also when it is cancelled
// or a read is aborted.
TDeviceScanResult FindLostDrives(TDevice& device, TDriveList& drives, int64_t first, int64_t last,
                                 const std::vector<TScanAnalyser*>& analysers);

// The analysers of a full scan that switches asks for, in the order they
// run (FAT, NTFS, raw); they add their drives to drives at their Stop,
// showing that work in the progress dialog. database: the signatures of the
// raw scan (not owned).
std::vector<std::unique_ptr<TScanAnalyser>> CreateDeviceScanAnalysers(const TDeviceScanSwitches& switches,
                                                                      TDriveList& drives,
                                                                      const TFileSigDataBase* database);

// Runs the quick scan, or the full scan with the analysers switches asks
// for, over sectors first to last of device; found drives go to drives.
TDeviceScanResult RunDeviceScan(TDevice& device, TDriveList& drives, int64_t first, int64_t last, bool quick,
                                const TDeviceScanSwitches& switches, const TFileSigDataBase* database);
