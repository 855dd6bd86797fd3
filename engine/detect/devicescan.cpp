/*
 * Searches a device for lost volumes, either by probing likely start sectors (quick) or by reading
 * the whole range (full); RunDeviceScan picks the way. The quick scan steps from candidate to
 * candidate and tests each as an extended partition table or a boot sector. The full scan lets
 * RunScan feed a boot-sector search and the analysers chosen by the switches, which go through
 * Start, AnalyseSec and Stop in that order. Both ways add drives to the caller's TDriveList, show
 * progress and take Cancel through the shared StatusDialog, and keep the device cache off while
 * they run.
 */
#include "engine/detect/devicescan.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/detect/partitionwalk.h"
#include "engine/detect/volumekind.h"
#include "engine/devices/device.h"
#include "engine/fat/fatanalyser.h"
#include "engine/fat/fatscananalyser.h"
#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsanalyser.h"
#include "engine/rawscan/rawscananalyser.h"

namespace {

constexpr int64_t kUsualAlignment = 2048;
constexpr size_t kTableEntryOffset = 446;
constexpr size_t kTableEntrySize = 16;

long long LL(int64_t v) { return static_cast<long long>(v); }

std::string NameOf(const TDevice& device) { return Utf16ToUtf8(device.Name); }

// Gives the smallest multiple of step that is not below p, for p of 0 or more and step above 0. A
// multiple stays as it is (2048 with step 2048 gives 2048), so a caller that needs to move on must
// pass p + 1.
int64_t RoundUp(int64_t p, int64_t step) { return (p + step - 1) / step * step; }

std::u16string Caption() { return Translate("Find logical drives - Please wait..."); }

std::u16string SectorLine(int64_t sector, int64_t last) {
  return FillPlaceholders(Translate("Physical sector %d of %d"), {NumberText(sector), NumberText(last)});
}

// Offers the boot sector at sector to the drive list unless the list knows a
// drive there. Returns the added drive, or nullptr.
TCustomDrive* OfferBootSector(TDevice& device, TDriveList& drives, int64_t sector, TVolumeKind kind) {
  // Tested before a drive is created, so a volume already listed at this sector is neither added
  // nor counted a second time.
  if (drives.HasDriveAtSector(&device, sector)) return nullptr;
  std::unique_ptr<TCustomDrive> drive = CreateDriveOfKind(kind);
  if (!drive) return nullptr;
  // The plain pointer is taken before std::move empties the unique_ptr. It is handed back only
  // when AddDriveFromBootSec returns zero; any other result counts as not added.
  TCustomDrive* offered = drive.get();
  if (drives.AddDriveFromBootSec(&device, std::move(drive), 0, sector, sector)) return nullptr;
  return offered;
}

// The boot-sector search of the full scan: every sector that passes the NTFS
// or the FAT boot-sector test becomes a drive offered to the list.
class TBootSectorSearch : public TScanAnalyser {
 public:
  TBootSectorSearch(TDevice& device, TDriveList& drives) : device_(device), drives_(drives) {}
  // The test needs nothing beyond the sector itself, so this search never enlarges the look-ahead
  // that FindLostDrives works out.
  uint32_t LookAheadBytes() const override { return 0; }
  const char* Name() const override { return "BootSectorSearch"; }
  TScanFinds Finds() const override { return {0, 0, added_}; }

  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    // The length test must come first, since bytes 510 and 511 are read right after it. The
    // signature check then drops most sectors before the costlier kind test.
    if (available < 512 || data[510] != 0x55 || data[511] != 0xAA) return;
    // available may reach past this sector when another analyser asked for look-ahead; the kind
    // test gets one sector at most.
    const TVolumeKind kind = VolumeKindOfBootSector(data, std::min<uint32_t>(available, device_.BytesPerSector));
    if (kind == TVolumeKind::Unknown) return;
    DebugOutput(StrFormat("TDevice.FindLostDrives: Boot sector found at sector %lld", LL(sector)), 2);
    // An exception from one damaged boot sector is logged here and the search goes on with the
    // next sector; uncaught, it would leave AnalyseSec and could end the whole scan.
    try {
      if (TCustomDrive* drive = OfferBootSector(device_, drives_, sector, kind)) {
        ++added_;
        DebugOutput(StrFormat("TDevice.FindLostDrives: %s drive added: %s, PartOfs: %lld, PartSectors: %lld",
                              VolumeKindName(kind), Utf16ToUtf8(drive->Name).c_str(), LL(drive->PartOfs),
                              LL(drive->PartSectors)),
                    1);
      }
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TDevice.FindLostDrives: Sector analyser EXCEPTION %s; physsec=%lld", e.what(), LL(sector)),
                  1);
    }
  }

 private:
  TDevice& device_;
  TDriveList& drives_;
  int64_t added_ = 0;
};

// The FAT lost-volume analyser in a full scan: started on the device at
// Start, rebuilding its drives into the list at Stop.
class TFATDeviceScan : public TScanAnalyser {
 public:
  explicit TFATDeviceScan(TDriveList& drives) : drives_(drives) {}
  // The size is known only once Start has made the analyser; before that it is 0. FindLostDrives
  // therefore starts the analysers first and asks for the look-ahead afterwards.
  uint32_t LookAheadBytes() const override { return fat_ ? fat_->LookAheadBytes() : 0; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    if (fat_) fat_->AnalyseSec(sector, data, available);
  }
  void Start(TDevice& device) override {
    fat_ = std::make_unique<TFATScanAnalyser>(device, &drives_, GetFATLostVolumeOptions());
  }
  // The flag for an early end is ignored: volumes are rebuilt from whatever was seen, also after a
  // cancel. Without a successful Start there is nothing to finish.
  void Stop(bool) override {
    if (fat_) fat_->Finish(&StatusDialog);
  }
  const char* Name() const override { return "FATanalyser"; }
  TScanFinds Finds() const override { return {0, 0, fat_ ? fat_->DrivesRebuilt() : 0}; }

 private:
  TDriveList& drives_;
  // Null until Start succeeds. A Start that throws leaves it null, and the other methods then do
  // nothing, which matters because FindLostDrives keeps calling an analyser whose Start failed.
  std::unique_ptr<TFATScanAnalyser> fat_;
};

// The NTFS lost-volume analyser in a full scan.
class TNTFSDeviceScan : public TScanAnalyser {
 public:
  TNTFSDeviceScan(TDriveList& drives, bool rebuildFolders) : ntfs_(drives, TNTFSanalyserOptions{rebuildFolders}) {}
  // Still 0 before Start; the AnalyseSecStart call there is the only place in this class that
  // handles recordSize_ before it is used as the look-ahead.
  uint32_t LookAheadBytes() const override { return recordSize_; }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    ntfs_.AnalyseSec(device_, sector, available, data);
  }
  void Start(TDevice& device) override {
    // AnalyseSec passes this pointer on with every sector, so it has to be set before the scan
    // begins.
    device_ = &device;
    ntfs_.AnalyseSecStart(&device, recordSize_);
    DebugOutput(StrFormat("TDevice.FindLostDrives: NTFS read ahead blocksize in bytes= %u", recordSize_), 2);
  }
  void Stop(bool) override { ntfs_.AnalyseSecStop(&StatusDialog); }
  const char* Name() const override { return "NTFSanalyser"; }
  TScanFinds Finds() const override { return {ntfs_.FilesFound, ntfs_.DirsFound, ntfs_.DrivesFound}; }

 private:
  TNTFSanalyser ntfs_;
  TDevice* device_ = nullptr;
  uint32_t recordSize_ = 0;
};

// The full scan's progress: the dialog's bar, its texts when due, the message
// pump and the Cancel flag.
class TFullScanProgress : public TScanProgress {
 public:
  TFullScanProgress(int64_t first, int64_t last, const std::vector<TScanAnalyser*>& analysers)
      : done_(first), last_(last), analysers_(analysers) {}

  bool Continue(int64_t nextSector) override {
    // The dialog takes increments, not positions. With first 0 and last 999 the total is 1000, and
    // the steps from done_ = 0 up to nextSector = 1000 add up to just that.
    StatusDialog.AddProgress(nextSector - done_);
    done_ = nextSector;
    if (StatusDialog.TimeToUpdate()) {
      TScanFinds sum;
      for (const TScanAnalyser* analyser : analysers_) {
        const TScanFinds f = analyser->Finds();
        sum.Files += f.Files;
        sum.Folders += f.Folders;
        sum.Drives += f.Drives;
      }
      // After the final block nextSector can lie one past the range, so the number shown is held
      // at last_.
      StatusDialog.SetTexts(Caption(), SectorLine(std::min(nextSector, last_), last_),
                            FormatCountText(Translate("Files found: %d"), sum.Files),
                            FormatCountText(Translate("Directories found: %d"), sum.Folders),
                            FormatCountText(Translate("Drives found: %d"), sum.Drives));
    }
    ProcessMainFormMessages();
    return !StatusDialog.Cancel;
  }

 private:
  int64_t done_;
  int64_t last_;
  // A reference, not a copy: the vector must outlive this object. FindLostDrives declares it
  // before the progress object for that reason.
  const std::vector<TScanAnalyser*>& analysers_;
};

// The last sector of a scan: last, cut at the device's end.
int64_t CutAtDevice(const TDevice& device, int64_t last) { return std::min(last, device.TotalSec - 1); }

}  // namespace

// Derives the probing grid from the geometry the device reports. A track size of 0 or 1 leaves the
// default of TQuickScanGeometry in place. The cylinder size is a whole-number division: 16065000
// sectors in 1000 cylinders give 16065, which is used because it exceeds a track of 63.
TQuickScanGeometry QuickScanGeometryOf(const TDevice& device) {
  TQuickScanGeometry g;
  g.TotalSectors = device.TotalSec;
  if (device.SectorsPerTrack > 1) g.SectorsPerTrack = device.SectorsPerTrack;
  // Cylinders of the size of a track or less, or a single cylinder, mark no
  // boundaries worth probing.
  if (device.Cylinders > 1) {
    const int64_t perCylinder = device.TotalSec / device.Cylinders;
    if (perCylinder > g.SectorsPerTrack) g.SectorsPerCylinder = perCylinder;
  }
  return g;
}

// Returns the next sector to probe, always greater than p, so the quick scan's loop ends. With 63
// sectors per track and 16065 per cylinder, p = 0 gives 63 and p = 63 gives 2048; p = 14336 gives
// the cylinder boundary 16065, which comes before 16384. If 16065 holds an extended table, the
// next is 16128, one track on, where its volume may begin.
int64_t NextQuickScanCandidate(int64_t p, bool extendedTableAtP, const TQuickScanGeometry& g) {
  const int64_t track = std::max<int64_t>(g.SectorsPerTrack, 1);
  if (p < track) return track;
  if (extendedTableAtP) return p + track;
  // Rounding starts from p + 1 because a p already on a boundary would otherwise be returned
  // again.
  const int64_t q = p + 1;
  int64_t next = RoundUp(q, kUsualAlignment);
  if (g.SectorsPerCylinder > 0) next = std::min(next, RoundUp(q, g.SectorsPerCylinder));
  return next;
}

// Tells an extended partition table from a boot sector, which ends in the same two signature
// bytes. Each used entry must be inactive, begin on a cylinder boundary or one track after it, and
// have a start head and start sector of at most 1. One entry that fails rejects the sector.
bool IsExtendedTableSector(const uint8_t* sector, size_t length, const TQuickScanGeometry& g) {
  if (!sector || length < 512 || sector[510] != 0x55 || sector[511] != 0xAA) return false;
  uint64_t total = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t* e = sector + kTableEntryOffset + i * kTableEntrySize;
    const TPartitionEntry entry = ReadPartitionEntry(sector, i);
    if (entry.Type == 0) continue;
    if (e[0] != 0) return false;
    // Only the offset within the cylinder counts. With 16065 per cylinder and 63 per track, starts
    // of 63 and 32130 pass (63 and 0), while 2048 fails. Without a cylinder size, the start itself
    // must be 0 or one track.
    const int64_t start = g.SectorsPerCylinder > 0 ? entry.Start % g.SectorsPerCylinder : entry.Start;
    if (start != 0 && start != g.SectorsPerTrack) return false;
    if ((e[2] & 0x3F) > 1 || e[1] > 1) return false;
    total += entry.Sectors;
  }
  // The sum must be above 0, which rejects a sector with four empty entries, and must not exceed
  // the device. It is kept in 64 bits so that four large entries cannot overflow it.
  return total > 0 && total <= static_cast<uint64_t>(std::max<int64_t>(g.TotalSectors, 0));
}

TDeviceScanResult FindLostDrivesQuick(TDevice& device, TDriveList& drives, int64_t first, int64_t last) {
  TDeviceScanResult result;
  DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: entered - scanning on %s, %lld sectors", NameOf(device).c_str(),
                        LL(device.TotalSec)),
              1);
  last = CutAtDevice(device, last);
  first = std::max<int64_t>(first, 0);
  // A range of a single sector is turned down as well, since first must lie below last. Ran then
  // keeps its initial value, and neither the cache nor the dialog has been touched.
  if (first >= last || device.BytesPerSector == 0) {
    DebugOutput("TDevice.FindLostDrivesQuick: endsec<=startsec => error, exiting", 1);
    return result;
  }
  result.Ran = true;
  // Every sector is read once: no read-ahead.
  const bool cached = device.SetCacheEnabled(false);
  const TQuickScanGeometry g = QuickScanGeometryOf(device);
  DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: secPercyl=%lld, totalsec=%lld, secPerTrack=%lld, "
                        "tracksPerHead=%u",
                        LL(g.SectorsPerCylinder), LL(device.TotalSec), LL(g.SectorsPerTrack), device.Cylinders),
              1);
  StatusDialog.Init(Caption(), u"", u"", u"", u"", true, true, false);
  StatusDialog.Total = last - first + 1;
  StatusDialog.Show();
  std::vector<uint8_t> sector(device.BytesPerSector);
  // A range that the user began at a volume's first sector finds it; sector
  // 0 holds the partition table (or a volume detection lists).
  int64_t candidate = first > 0 ? first : NextQuickScanCandidate(first, false, g);
  // Counts the sectors skipped before the first probe, so that the bar still matches a total
  // measured from first.
  StatusDialog.AddProgress(candidate - first);
  bool cancelled = false;
  while (candidate <= last) {
    bool extended = false;
    try {
      // A failed read leaves extended false, so the scan steps on to the next ordinary boundary.
      if (device.ReadSec(1, sector.data(), true, candidate)) {
        // The table test goes first: a sector that passes it is not tried as a volume, and it
        // makes the next step one track long.
        if (IsExtendedTableSector(sector.data(), sector.size(), g)) {
          DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: EPBR found at sector %lld", LL(candidate)), 1);
          extended = true;
        } else if (const TVolumeKind kind = VolumeKindOfBootSector(sector.data(), sector.size());
                   kind != TVolumeKind::Unknown) {
          DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: Boot sector found at sector %lld", LL(candidate)), 1);
          if (TCustomDrive* drive = OfferBootSector(device, drives, candidate, kind)) {
            ++result.DrivesAdded;
            DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: Boot sector added: %s, PartSectors: %lld",
                                  Utf16ToUtf8(drive->Name).c_str(), LL(drive->PartSectors)),
                        1);
          }
        }
      }
    } catch (const std::exception& e) {
      DebugException("TDevice.FindLostDrivesQuick", e);
    }
    const int64_t next = NextQuickScanCandidate(candidate, extended, g);
    // The last step usually points past the range; cutting it at last + 1 lets the bar end exactly
    // at its total.
    StatusDialog.AddProgress(std::min(next, last + 1) - candidate);
    if (StatusDialog.TimeToUpdate())
      StatusDialog.SetTexts(Caption(), SectorLine(candidate, last),
                            FormatCountText(Translate("Drives found: %d"), result.DrivesAdded), u"", u"");
    ProcessMainFormMessages();
    if (StatusDialog.Cancel) {
      cancelled = true;
      // Leaves before candidate moves on, so the log below names the last sector probed.
      break;
    }
    candidate = next;
  }
  if (cancelled) {
    result.End = TScanEnd::Cancelled;
    DebugOutput(StrFormat("TDevice.FindLostDrivesQuick: User Canceled at sector: %lld", LL(candidate)), 1);
  } else {
    DebugOutput("TDevice.FindLostDrivesQuick: ...done (Scanning device)", 1);
  }
  DebugOutput("TDevice.FindLostDrivesQuick: done", 1);
  StatusDialog.Hide();
  device.SetCacheEnabled(cached);
  return result;
}

// Runs the full scan with the caller's analysers, which stay the caller's. An analyser whose Start
// threw is not taken out, so it must bear later AnalyseSec and Stop calls.
TDeviceScanResult FindLostDrives(TDevice& device, TDriveList& drives, int64_t first, int64_t last,
                                 const std::vector<TScanAnalyser*>& analysers) {
  TDeviceScanResult result;
  DebugOutput("TDevice.FindLostDrives: entered ---------------------------------------------------------------------",
              1);
  DebugOutput(StrFormat("TDevice.FindLostDrives: user selected device: %s, startsec: %lld, endsec: %lld, analysers: %zu",
                        NameOf(device).c_str(), LL(first), LL(last), analysers.size()),
              1);
  last = CutAtDevice(device, last);
  first = std::max<int64_t>(first, 0);
  if (first >= last || device.BytesPerSector == 0) {
    DebugOutput("TDevice.FindLostDrives: endsec<=startsec => error, exiting", 1);
    return result;
  }
  result.Ran = true;
  // Every sector is read once: no read-ahead.
  const bool cached = device.SetCacheEnabled(false);
  StatusDialog.Init(Caption(), u"", u"", u"", u"", true, true, false);
  StatusDialog.Total = last - first + 1;
  StatusDialog.Show();
  ProcessMainFormMessages();

  TBootSectorSearch bootSectors(device, drives);
  // The boot-sector search joins only the list that is scanned and summed for progress. It is not
  // in analysers, so it gets no Start or Stop call; it offers its drives during the scan.
  std::vector<TScanAnalyser*> all{&bootSectors};
  all.insert(all.end(), analysers.begin(), analysers.end());
  DebugOutput("TDevice.FindLostDrives: Starting analysers...", 1);
  for (TScanAnalyser* analyser : analysers) {
    try {
      analyser->Start(device);
    } catch (const std::exception& e) {
      DebugException(StrFormat("TDevice.FindLostDrives: %s.Start", analyser->Name()), e);
    }
  }
  uint32_t lookAhead = 0;
  // One look-ahead serves all, so it is the largest any analyser asks for.
  for (TScanAnalyser* analyser : all) lookAhead = std::max(lookAhead, analyser->LookAheadBytes());
  DebugOutput(StrFormat("TDevice.FindLostDrives: read ahead in sectors= %u",
                        ScanLookAheadSectors(lookAhead, device.BytesPerSector)),
              2);
  DebugOutput("TDevice.FindLostDrives: ...done with \"Starting analysers\"", 1);

  TFullScanProgress progress(first, last, all);
  try {
    result.End = RunScan(device, {first, last - first + 1, true}, all, &progress);
  } catch (const std::exception& e) {
    DebugException("TDevice.FindLostDrives", e);
    // An exception ends the scan like a failed read, but the analysers below are still stopped and
    // can turn what they saw into drives.
    result.End = TScanEnd::ReadFailed;
  }
  if (result.End == TScanEnd::Cancelled)
    DebugOutput("TDevice.FindLostDrives: User Canceled", 1);
  else if (result.End == TScanEnd::ReadFailed)
    DebugOutput("TDevice.FindLostDrives: read aborted, scan ended", 1);
  else
    DebugOutput("TDevice.FindLostDrives: ...done (Scanning device)", 1);

  // What the analysers saw becomes drives also after a cancel; the dialog
  // takes no new Cancel until they are done.
  StatusDialog.Init(Caption(), Translate("Retrieving existing files & directories"), Translate("Please wait..."), u"",
                    u"", false, false, false);
  ProcessMainFormMessages();
  DebugOutput("TDevice.FindLostDrives: Stopping analysers...", 1);
  // Taken after the scan, so the drives the boot-sector search has already added are not counted
  // twice. If it added 3 and the Stop calls raise the list from 5 to 7, DrivesAdded is 3 + 2 = 5.
  const int before = drives.Count();
  for (TScanAnalyser* analyser : analysers) {
    DebugOutput(StrFormat("%s.AnalyseSecStop", analyser->Name()), 1);
    try {
      // The flag is true when the scan was cancelled or a read failed. Each call has its own try,
      // so one failing analyser does not keep the next from finishing.
      analyser->Stop(result.End != TScanEnd::Completed);
    } catch (const std::exception& e) {
      DebugException(StrFormat("TDevice.FindLostDrives: %s.Stop", analyser->Name()), e);
    }
  }
  result.DrivesAdded = bootSectors.Finds().Drives + (drives.Count() - before);
  DebugOutput("TDevice.FindLostDrives: done; freeing up memory", 1);
  StatusDialog.Hide();
  device.SetCacheEnabled(cached);
  DebugOutput("-TDevice.FindLostDrives--------------------------------------------------", 1);
  return result;
}

// The order of the vector is the order in which FindLostDrives starts and stops the analysers, so
// FAT volumes are rebuilt before NTFS ones. With all three switches off it is empty, and a full
// scan still looks for boot sectors. The analysers keep referring to drives, which must outlive
// them.
std::vector<std::unique_ptr<TScanAnalyser>> CreateDeviceScanAnalysers(const TDeviceScanSwitches& switches,
                                                                      TDriveList& drives,
                                                                      const TFileSigDataBase* database) {
  std::vector<std::unique_ptr<TScanAnalyser>> analysers;
  if (switches.FindFATData) analysers.push_back(std::make_unique<TFATDeviceScan>(drives));
  if (switches.FindNTFSData) analysers.push_back(std::make_unique<TNTFSDeviceScan>(drives, switches.RebuildFolderStruc));
  if (switches.FindLostFiles) analysers.push_back(std::make_unique<TRawScanAnalyser>(&drives, database));
  return analysers;
}

TDeviceScanResult RunDeviceScan(TDevice& device, TDriveList& drives, int64_t first, int64_t last, bool quick,
                                const TDeviceScanSwitches& switches, const TFileSigDataBase* database) {
  // The quick scan uses neither the switches nor the database.
  if (quick) return FindLostDrivesQuick(device, drives, first, last);
  // Owns the analysers until FindLostDrives has returned; the vector below only borrows them.
  const std::vector<std::unique_ptr<TScanAnalyser>> owned = CreateDeviceScanAnalysers(switches, drives, database);
  std::vector<TScanAnalyser*> analysers;
  for (const auto& analyser : owned) analysers.push_back(analyser.get());
  return FindLostDrives(device, drives, first, last, analysers);
}
