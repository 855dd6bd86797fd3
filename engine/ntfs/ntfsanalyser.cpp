/*
 * Collects NTFS traces while a device is scanned sector by sector and builds drives from them when
 * the scan stops. AnalyseSecStart clears the state, AnalyseSec takes each sector, and
 * AnalyseSecStop turns the results into drives. File records go into placeholder folders keyed by
 * their parent's record number, runs of system file records give the places of MFTs, and distances
 * between hits give the volume's layout. At the end each MFT is paired with a layout to find the
 * volume's start, the placeholders are shared out among the drives, and the folder tree is rebuilt
 * from them.
 */
#include "engine/ntfs/ntfsanalyser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/drivelist.h"
#include "engine/model/lostfoldermerge.h"
#include "engine/ntfs/ntfsbootsector.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/ntfs/ntfsindex.h"
#include "engine/ntfs/ntfslayout.h"
#include "engine/ntfs/ntfslostfolders.h"
#include "engine/ntfs/ntfsrunlist.h"

namespace {

// Places in NTFSSystemFileNames.
constexpr int kMFTName = 0;
constexpr int kMFTMirrName = 1;
constexpr int kRootName = 5;
// A sequence of this many records that breaks is an MFT mirror's.
constexpr int kMirrorRecords = 4;
// A sequence longer than this reached the root folder's record.
constexpr int kFullSequence = 5;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kFixupStride = 512;

constexpr int kSystemNameCount = static_cast<int>(NTFSSystemFileNames.size());

// The place of name in NTFSSystemFileNames; -1 when it is none of them.
int SystemNameIndex(const std::u16string& name) {
  for (int i = 0; i < kSystemNameCount; ++i)
    if (name == NTFSSystemFileNames[static_cast<size_t>(i)]) return i;
  return -1;
}

// The length of the FILE record at data as its update sequence covers it
// (1024 bytes when the count says nothing usable), at most available and
// kBufferSize bytes.
size_t RecordLength(const uint8_t* data, uint32_t available) {
  // The count at offset 6 includes the update sequence number itself, so a count of 3 covers 2
  // strides, or 1024 bytes. Eight bytes must be readable here; AnalyseSec ensures that by refusing
  // short buffers.
  const uint32_t count = GetLE16(data + 6);
  size_t length = TNTFSanalyser::kRecordSize;
  if (count >= 2 && (count - 1) <= TNTFSanalyser::kBufferSize / kFixupStride) length = (count - 1) * kFixupStride;
  return std::min<size_t>(length, available);
}

// log2 of value taken to the nearest whole number; value > 0.
uint32_t RoundedLog2(uint64_t value) {
  // Rounding keeps a small floating point error from turning an exact power such as 1024 into 9
  // instead of 10.
  return static_cast<uint32_t>(std::lround(std::log2(static_cast<double>(value))));
}

// The boot-sector value of a record or index block of sectors sectors on a
// volume of spc sectors per cluster: whole clusters, or 256 - log2(bytes)
// for blocks smaller than a cluster; 0 when either is 0.
uint32_t BootSizeValue(uint32_t sectors, uint32_t spc) {
  // With 8 sectors per cluster, a record of 2 sectors is 1024 bytes and gives 256 - 10 = 246,
  // while a block of 16 sectors gives 2 clusters.
  if (sectors == 0 || spc == 0) return 0;
  if (sectors < spc) return 256u - RoundedLog2(static_cast<uint64_t>(sectors) * kSectorBytes);
  return sectors / spc;
}

// The bytes are stored one at a time, so the result depends on neither the byte order nor the
// alignment of the host.
void PutLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The sector of a found file or folder's record.
int64_t* RecordSectorOf(TCustomItem* item) {
  // A pointer is returned so that the caller can both read the sector and rewrite it. It is null
  // for items of other types.
  if (auto* file = dynamic_cast<TNTFSFile*>(item)) return &file->MFTsec;
  if (auto* folder = dynamic_cast<TNTFSDirectory*>(item)) return &folder->MFTsec;
  return nullptr;
}

// Calls the main window's message pump when the dialog says it is time;
// true when the dialog was cancelled.
bool PumpAndCancelled(TStatusDialog* dialog) {
  // Without a dialog nothing can be cancelled. Messages are pumped before Cancel is read, so a
  // click handled in this call already counts.
  if (!dialog) return false;
  if (dialog->TimeToUpdate()) ProcessMainFormMessages();
  return dialog->Cancel;
}

void StepDialog(TStatusDialog* dialog) {
  if (dialog) dialog->StepProgress();
}

// The children of a found folder, read from its index without a mask.
bool ReadRebuiltFolderChildren(TNTFSDirectory& folder) { return ReadLostFolderChildren(folder, nullptr); }

void LogException(const char* line, const std::exception& e) {
  DebugOutputTimed(StrFormat(line, e.what(), static_cast<const void*>(&e)), 1);
}

}  // namespace

TNTFSanalyser::TNTFSanalyser(TDriveList& driveList, TNTFSanalyserOptions options, IMessageBox* messages)
    : driveList_(driveList), options_(options), messages_(messages) {}

// The table holds plain pointers to folders it owns, so they have to be deleted by hand.
TNTFSanalyser::~TNTFSanalyser() { FreePlaceholders(); }

size_t TNTFSanalyser::PlaceholderCount() const { return static_cast<size_t>(placeholders_.Count()); }

void TNTFSanalyser::AnalyseSecStart(TDevice* device, uint32_t& recordSize) {
  Device = device;
  Buffer.clear();
  Buffer.reserve(kBufferSize);
  SectorCounter = 0;
  ClearWindow();
  ResetSystemSequence();
  IsMirror = 0;
  FreePlaceholders();
  SysFileLists.clear();
  DriveInfos.clear();
  DrivesFound = 0;
  DirsFound = 0;
  FilesFound = 0;
  // -1 tells AnalyseSecStop that no sector was analysed, as 0 is a valid sector number.
  lastSector_ = -1;
  recordSize = kRecordSize;
}

// Zero means "nothing seen yet" in these fields. Clearing them after every window keeps a distance
// from being measured across two windows, which may lie in different volumes.
void TNTFSanalyser::ClearWindow() {
  LastFileDist = LastIndxDist = 0;
  FirstFileSec = LastFileSec = LastIndxSec = 0;
  MinFileDist = MinIndxDist = 0;
  IdxClusPerBlock = 0;
  IdxBlockSize = 0;
  IdxSecPerClus = 0;
  SecPerClus = 0;
}

// The cluster numbers and counts are left as they are: they are set together with MFTSec and
// MFTMirrSec and used only while both of those are not 0.
void TNTFSanalyser::ResetSystemSequence() {
  SysSeqIndex = 0;
  MFTSec = 0;
  MFTMirrSec = 0;
  RootSec = 0;
}

bool TNTFSanalyser::IsINDXBlock(const uint8_t* data, size_t size, uint32_t& entries) {
  entries = 0;
  try {
    if (!data || size < 4 || std::memcmp(data, "INDX", 4) != 0) return false;
    // The fixup changes bytes, and the caller still needs the sector as it was read for the file
    // record check, so a copy is used.
    std::vector<uint8_t> block(data, data + size);
    ApplyFixup(block.data(), block.size());
    const auto header = ParseIndexBlock(block);
    if (!header) return false;
    bool ended = false;
    uint32_t count = 0;
    ForEachIndexEntry(block, header->FirstEntry, header->EntriesEnd, [&](const TNTFSIndexEntry& entry) {
      // An end entry or a zero reference must be met for the block to count. A block whose entries
      // simply run out is refused, though entries still reports how many were seen.
      if (entry.Reference == 0 || entry.IsLast()) {
        ended = true;
        return false;
      }
      ++count;
      return true;
    });
    entries = count;
    return ended && count > 0;
  } catch (const std::exception&) {
    return false;
  }
}

void TNTFSanalyser::AnalyseSec(TDevice* device, int64_t sector, uint32_t available, const uint8_t* buffer) {
  // A short buffer is dropped before the window counter, so it does not move the window on.
  if (!buffer || available < kRecordSize) return;
  lastSector_ = sector;
  try {
    if (device) Device = device;
    uint32_t entries = 0;
    // More than two entries are asked for, so a block with one or two is no hit although
    // IsINDXBlock accepts it.
    const bool indxHit = IsINDXBlock(buffer, std::min(kIndexBlockBytes, available), entries) && entries > 2;
    const bool fileAdded = std::memcmp(buffer, "FILE", 4) == 0 && AnalyseFileRecord(sector, buffer, available);
    if (fileAdded || indxHit) {
      // Either kind of hit is measured against the last one of both kinds, and the smallest
      // distance is kept. File hits at sectors 100, 108 and 110 give distances 8 and 2, so
      // MinFileDist ends as 2. System file records are no hits, since AnalyseFileRecord returns
      // false for them.
      if (LastFileSec != 0) {
        LastFileDist = sector - LastFileSec;
        MinFileDist = MinFileDist != 0 ? std::min(MinFileDist, LastFileDist) : LastFileDist;
      }
      if (LastIndxSec != 0) {
        LastIndxDist = sector - LastIndxSec;
        MinIndxDist = MinIndxDist != 0 ? std::min(MinIndxDist, LastIndxDist) : LastIndxDist;
      }
      // The last positions move only after the distances are taken; moved earlier, every distance
      // would be 0.
      if (fileAdded) {
        LastFileSec = sector;
        if (FirstFileSec == 0) FirstFileSec = sector;
      }
      if (indxHit) LastIndxSec = sector;
    }
  } catch (const std::exception&) {
    // The sector's analysis ends here; the scan goes on.
  }
  // The counter stands outside the try block above, so a sector whose analysis failed still counts
  // towards the window.
  if (++SectorCounter >= kWindowSectors) {
    SectorCounter = 0;
    try {
      AddDriveInfo(sector);
    } catch (const std::exception& e) {
      DebugException("TNTFSAnalyser.AddDriveInfo", e);
    }
  }
}

bool TNTFSanalyser::AnalyseFileRecord(int64_t sector, const uint8_t* buffer, uint32_t available) {
  // Buffer holds exactly the record, so no lookup reaches past it.
  const size_t length = RecordLength(buffer, available);
  // The fixup and all lookups work on this copy. It has to stay unchanged until the item is added,
  // as ContinueSystemSequence and Addntfsfile read the same record from it.
  Buffer.resize(length);
  std::memcpy(Buffer.data(), buffer, length);
  ApplyFixup(Buffer.data(), length);
  const std::span<const uint8_t> record(Buffer);

  const uint32_t bytesPerSector = Device && Device->BytesPerSector ? Device->BytesPerSector : kSectorBytes;
  // The index root tells the index block's size in bytes and in clusters: 4096 bytes in 1 cluster
  // on 512-byte sectors give 8 sectors per cluster. This comes before the checks below, so records
  // that are then refused, such as those of system files, still add to the layout. Only a result
  // equal to kSectorsPerCluster is taken over into SecPerClus.
  if (const auto root = FindAttributeSimple(record, atIndexRoot, 0, u"$I30"); root && !root->NonResident) {
    const auto value = root->Value(record);
    if (value.size() >= 32) {
      IdxBlockSize = GetLE32(value.data() + 8);
      IdxClusPerBlock = GetLE16(value.data() + 12);
      IdxSecPerClus = IdxClusPerBlock != 0 ? IdxBlockSize / IdxClusPerBlock / bytesPerSector : 0;
      if (IdxSecPerClus == kSectorsPerCluster) SecPerClus = kSectorsPerCluster;
    }
  }

  const auto name = FindFileNameAttribute(record);
  if (!name) return false;
  const auto data = FindAttributeSimple(record, atData, 0);
  bool deleted = false;
  // A file needs a data attribute to be accepted, a folder does not. Folders are not marked
  // deleted here; a file is when its name attribute gives a real size of 0.
  if (!name->IsFolder()) {
    if (!data) return false;
    deleted = name->RealSize == 0;
  }
  const int systemIndex = SystemNameIndex(name->Name);
  // Ordinary names pass through here too, as place -1, because they have to break a running
  // sequence. A record refused above leaves the sequence untouched.
  ContinueSystemSequence(systemIndex, sector, data ? &*data : nullptr);
  if (systemIndex >= 0) return false;

  // Items are grouped by their parent's record number alone, so children from several volumes may
  // share one placeholder. AssignToDrives separates them later by their sectors.
  TNTFSDirectory* placeholder = Placeholder(static_cast<int64_t>(MFTRecordNumber(name->ParentReference)));
  if (!placeholder) return false;
  TCustomItem* item = Addntfsfile(nullptr, *placeholder, deleted, Buffer, *name, 0);
  if (!item) return false;
  // The sector is counted from the start of the device for now, because the volume is not known
  // yet. AssignToDrives makes it relative.
  if (int64_t* recordSector = RecordSectorOf(item)) *recordSector = sector;
  if (name->IsFolder())
    ++DirsFound;
  else
    ++FilesFound;
  return true;
}

void TNTFSanalyser::ContinueSystemSequence(int systemIndex, int64_t sector, const TNTFSAttr* data) {
  // SysSeqIndex is the place the next system file must have. After places 0, 1 and 2 it is 3, so a
  // record of place 3 goes on and any other ends the sequence. A new $MFT record then falls
  // through with the index back at 0.
  if (systemIndex < 0 || systemIndex != SysSeqIndex) {
    BreakSystemSequence();
    // The record that broke one sequence may begin the next.
    if (systemIndex != kMFTName) return;
  }
  if (systemIndex == kMFTName || systemIndex == kMFTMirrName) {
    // The cluster size is not known yet, so the run is not held to the
    // device's size here; the drive built from it is.
    TNTFSRunList runs;
    if (data && data->NonResident) runs.Append(data->RunList(std::span<const uint8_t>(Buffer)), 0, 0);
    // Without a usable first run the sector stays 0, and the sequence is then not recorded,
    // although its place is still counted.
    if (!runs.Empty() && !runs.Extents().front().IsSparse()) {
      const TNTFSExtent& first = runs.Extents().front();
      const auto count = static_cast<uint32_t>(std::min<int64_t>(first.Length, UINT32_MAX));
      if (systemIndex == kMFTName) {
        MFTSec = sector;
        MFTClus = first.Lcn;
        MFTClusCount = count;
        // Every sequence counts as a mirror's until the root folder's record has been seen.
        IsMirror = 1;
      } else {
        MFTMirrSec = sector;
        MFTMirrClus = first.Lcn;
        MFTMirrClusCount = count;
      }
    }
  } else if (systemIndex == kRootName) {
    RootSec = sector;
  }
  ++SysSeqIndex;
  // The root has place 5, so the index is 6 once it is counted and the sequence can be recorded.
  // The reset keeps the same sequence from being recorded again with each further system file.
  if (MFTSec != 0 && MFTMirrSec != 0 && SysSeqIndex > kFullSequence) {
    RecordSystemSequence();
    ResetSystemSequence();
  } else if (SysSeqIndex >= kSystemNameCount) {
    // Past the last system name nothing can continue the sequence.
    ResetSystemSequence();
  }
}

void TNTFSanalyser::BreakSystemSequence() {
  if (MFTSec != 0 && MFTMirrSec != 0 && SysSeqIndex == kMirrorRecords) RecordSystemSequence();
  ResetSystemSequence();
}

void TNTFSanalyser::RecordSystemSequence() {
  // IsMirror is 1 since the $MFT record, and only a known root sector clears it. A sequence
  // without one therefore adds no entry and does not raise DrivesFound.
  if (RootSec != 0) IsMirror = 0;
  if (!IsMirror && AddSysFileInfo()) ++DrivesFound;
}

bool TNTFSanalyser::AddSysFileInfo() {
  sysfilelist entry;
  entry.MFTsec = MFTSec;
  entry.MFTclus = MFTClus;
  entry.MFTclusCount = MFTClusCount;
  entry.MFTmirrSec = MFTMirrSec;
  entry.MFTmirrClus = MFTMirrClus;
  entry.MFTmirrClusCount = MFTMirrClusCount;
  entry.MFTrootsec = RootSec;
  entry.isMirror = IsMirror;
  // An MFT at the same sector and cluster replaces its earlier entry. The false result keeps it
  // from being counted as another drive.
  for (sysfilelist& known : SysFileLists)
    if (known.MFTsec == entry.MFTsec && known.MFTclus == entry.MFTclus) {
      known = entry;
      return false;
    }
  DebugOutput(StrFormat("TNTFSAnalyser.AddSysFileInfo: Adding system file info, MFTsec: %lld, MFTclus: %lld, "
                        "MFTclusCount: %u, MFTmirrSec: %lld, MFTmirrClus: %lld, MFTmirrClusCount: %u, MFTrootsec: "
                        "%lld, isMirror: %d",
                        static_cast<long long>(entry.MFTsec), static_cast<long long>(entry.MFTclus), entry.MFTclusCount,
                        static_cast<long long>(entry.MFTmirrSec), static_cast<long long>(entry.MFTmirrClus),
                        entry.MFTmirrClusCount, static_cast<long long>(entry.MFTrootsec), entry.isMirror),
              1);
  SysFileLists.push_back(entry);
  return true;
}

void TNTFSanalyser::AddDriveInfo(int64_t sector) {
  const uint32_t bytesPerSector = Device && Device->BytesPerSector ? Device->BytesPerSector : kSectorBytes;
  // A window without two hits or without a cluster size says nothing about a layout and only gets
  // cleared.
  if (MinFileDist > 0 && SecPerClus != 0) {
    // The distance is capped at 2 sectors, since neighbouring records may be far apart: a smallest
    // distance of 8 gives 2, and 1 stays 1.
    const auto secPerFileRecord = static_cast<uint32_t>(std::min<int64_t>(MinFileDist, 2));
    const uint32_t secPerIndexBlock = IdxBlockSize / bytesPerSector;
    bool matched = false;
    for (NTFSDRIVEINFO& info : DriveInfos) {
      if (info.secperclus != SecPerClus || info.SecPerFileRecord != secPerFileRecord ||
          info.SecPerIndexBlock != secPerIndexBlock)
        continue;
      info.LastSector = sector;
      ++info.Sightings;
      matched = true;
    }
    if (!matched) {
      NTFSDRIVEINFO info;
      info.secperclus = SecPerClus;
      info.SecPerFileRecord = secPerFileRecord;
      info.SecPerIndexBlock = secPerIndexBlock;
      // The sector is the one the window ended at, not that of a hit. DriveInfoForSector relies on
      // this and on the entries standing in the order of their first sighting.
      info.FirstSector = info.LastSector = sector;
      info.Sightings = 1;
      DriveInfos.push_back(info);
      DebugOutput(
          StrFormat("TNTFSAnalyser.AddDriveInfo: adding NTFSDRIVEINFO: physsec=%lld secperclus=%u "
                    "SecPerFileRecord=%u SecPerIndexBlock=%u",
                    static_cast<long long>(sector), info.secperclus, info.SecPerFileRecord, info.SecPerIndexBlock),
          1);
    }
  }
  ClearWindow();
}

const NTFSDRIVEINFO* TNTFSanalyser::BestDriveInfo() const {
  const NTFSDRIVEINFO* best = nullptr;
  for (const NTFSDRIVEINFO& info : DriveInfos)
    if (!best || info.Sightings >= best->Sightings) best = &info;
  return best;
}

const NTFSDRIVEINFO* TNTFSanalyser::DriveInfoForSector(int64_t sector) const {
  // The first layout whose window ended after the sector is looked for. With first sectors 5000
  // and 90000, sector 7000 takes the second.
  size_t i = 0;
  while (i < DriveInfos.size() && DriveInfos[i].FirstSector <= sector) ++i;
  if (i == DriveInfos.size()) return BestDriveInfo();
  size_t chosen = i;
  // From there the choice moves on as long as the sightings rise: counts of 1, 4, 9 and 2 end at
  // the entry with 9.
  for (size_t j = i + 1; j < DriveInfos.size() && DriveInfos[j].Sightings > DriveInfos[j - 1].Sightings; ++j)
    chosen = j;
  return &DriveInfos[chosen];
}

void TNTFSanalyser::BuildBootSector(std::array<uint8_t, 512>& boot, int64_t totalSectors, uint32_t secPerIndexBlock,
                                    uint32_t secPerFileRecord, int64_t mirrorCluster, int64_t mftCluster,
                                    uint32_t spc) {
  // The offsets are those of the NTFS boot sector, and fields not set here stay 0. The mirror's
  // cluster comes before the MFT's in the parameters but after it in the sector, so the two are
  // easily swapped.
  boot.fill(0);
  PutLE16(&boot[11], static_cast<uint16_t>(kSectorBytes));
  boot[13] = NTFSSectorsPerClusterByte(spc);
  PutLE64(&boot[40], static_cast<uint64_t>(totalSectors));
  PutLE64(&boot[48], static_cast<uint64_t>(mftCluster));
  PutLE64(&boot[56], static_cast<uint64_t>(mirrorCluster));
  PutLE32(&boot[64], BootSizeValue(secPerFileRecord, spc));
  PutLE32(&boot[68], BootSizeValue(secPerIndexBlock, spc));
}

TCustomItem* TNTFSanalyser::Addntfsfile(TNTFSdrive* drive, TNTFSDirectory& folder, bool deleted,
                                        const std::vector<uint8_t>& record, const TNTFSFileName& name,
                                        int64_t reference) {
  try {
    const size_t before = folder.ChildCount();
    // The folder lends no drive to the lookups: only the record's own
    // attributes are used.
    TCustomDrive* folderDrive = folder.Drive;
    folder.Drive = nullptr;
    AddNTFSfile(folder, name, deleted, &record, reference);
    folder.Drive = folderDrive;
    // Exactly one new child must have appeared, and it then stands at the old count. Anything else
    // is reported as null. The folder owns the item; the caller only borrows it.
    if (folder.ChildCount() != before + 1) return nullptr;
    TCustomItem* item = folder.Child(before);
    item->Drive = drive;
    return item;
  } catch (const std::exception& e) {
    LogException("TNTFSAnalyser.Addntfsfile: EXCEPTION occured %s at address: %p", e);
    return nullptr;
  }
}

TNTFSDirectory* FindOrCreatePlaceholder(TNTFSdrive* drive, THashTable64& table, int64_t number) {
  try {
    // Find gives 0 for an unknown number, which becomes a null pointer here.
    if (auto* known = reinterpret_cast<TNTFSDirectory*>(table.Find(number))) return known;
    if (number < 0) return nullptr;
    std::unique_ptr<TNTFSDirectory> folder = NewNTFSPlaceholder(drive, number);
    // The folder is released only after Put has succeeded, so an exception from Put still frees
    // it. From then on the table's owner has to delete it.
    table.Put(number, reinterpret_cast<intptr_t>(folder.get()));
    return folder.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

TNTFSDirectory* TNTFSanalyser::Placeholder(int64_t number) {
  return FindOrCreatePlaceholder(nullptr, placeholders_, number);
}

void TNTFSanalyser::FreePlaceholders() {
  // The pointers are gathered first and the table is emptied before the folders are deleted, so it
  // is neither changed during the walk nor left with pointers to freed folders.
  std::vector<TNTFSDirectory*> held;
  for (intptr_t v = placeholders_.First(); v != 0; v = placeholders_.Next())
    held.push_back(reinterpret_cast<TNTFSDirectory*>(v));
  placeholders_.Clear();
  for (TNTFSDirectory* folder : held) delete folder;
}

void TNTFSanalyser::ShowScanLargerArea() const {
  const std::u16string text = Translate("Could not detect NTFS-parameters on this drive. Please scan a larger area.");
  // Without a message box object from the constructor, the general message box is used.
  if (messages_)
    messages_->Show(text, u"", MsgKind::Error, mbOK);
  else
    ShowMessageBox(text, u"", MsgKind::Error, mbOK);
}

void TNTFSanalyser::AnalyseSecStop(TStatusDialog* dialog) {
  DebugOutputTimed("TNTFSAnalyser.AnalyseSecStop: entered...", 1);
  try {
    // The window the scan ended in counts like every full one.
    if (SectorCounter > 0 && lastSector_ >= 0) {
      AddDriveInfo(lastSector_);
      SectorCounter = 0;
    }
    if (SysFileLists.empty()) {
      if (placeholders_.Count() > 0)
        DebugOutput("TNTFSAnalyser.AnalyseSecStop: Could not find any $MFT or $MFTmirr - cannot recover NTFS drive", 1);
    } else {
      BuildDrives(dialog);
    }
  } catch (const std::exception& e) {
    DebugException("TNTFSAnalyser.AnalyseSecStop", e);
  }
  DebugOutputTimed("TNTFSAnalyzer.AnalyseSecStop: done", 1);
  // The clean-up stands after the try block, so it also runs when building failed. The found
  // counts stay readable until the next AnalyseSecStart.
  FreePlaceholders();
  SysFileLists.clear();
  DriveInfos.clear();
  Buffer.clear();
  Buffer.shrink_to_fit();
}

std::unique_ptr<TNTFSdrive> TNTFSanalyser::MakeDrives(size_t index, const sysfilelist& found) {
  const NTFSDRIVEINFO* info = DriveInfoForSector(found.MFTsec);
  if (!info || !Device || info->secperclus == 0) return nullptr;
  // Every factor is bounded by the device's size, so the product fits.
  if (found.MFTclus < 0 || found.MFTclus > Device->TotalSec) return nullptr;
  // The MFT's sector less its cluster offset is the start of the volume: sector 6293504 and
  // cluster 786432 with 8 sectors per cluster give 6293504 - 6291456 = 2048. A start outside the
  // device means that layout and MFT do not belong together.
  const int64_t start = found.MFTsec - found.MFTclus * info->secperclus;
  if (start < 0 || start >= Device->TotalSec) return nullptr;
  DebugOutput(StrFormat("TNTFSAnalyser.AnalyseSecStop: sysfilelist %zu is non mirror, creating bs-rebuilt and file "
                        "rebuilt drive",
                        index),
              1);
  auto filesDrive = std::make_unique<TNTFSdrive>();
  filesDrive->Device = Device;
  filesDrive->PartOfs = start;
  filesDrive->PosBootSec = start;
  filesDrive->PartSectors = Device->TotalSec - start;
  // The volume runs from its own start to the device's end at most.
  BuildBootSector(filesDrive->bootb, filesDrive->PartSectors, info->SecPerIndexBlock, info->SecPerFileRecord,
                  found.MFTmirrClus, found.MFTclus, info->secperclus);

  auto bootDrive = std::make_unique<TNTFSdrive>();
  bootDrive->Assign(filesDrive.get());
  // This drive relies on the rebuilt boot sector and goes into the list at once. When its layout
  // cannot be worked out, or the list already has such a drive, it is dropped and only the drive
  // made from found files remains.
  if (bootDrive->CalcDriveInfo(true)) {
    bootDrive->Name += u" (" + NumberText(driveList_.Count() + 1) + u".1) " + Translate("NTFS (rebuilt)");
    bootDrive->Flags = dfBootSectorRebuilt;
    bootDrive->CreateRootDirectories();
    if (!driveList_.DriveExists(bootDrive.get())) {
      DebugOutput(StrFormat("TNTFSAnalyser.AnalyseSecStop: Adding drive with rebuilt bootsector, PartOfs: %lld, "
                            "SecPerClus: %u, MFTclus: %lld, MFTmirrClus: %lld, SecPerFileRecord: %u, "
                            "SecPerIndexBlock: %u",
                            static_cast<long long>(start), info->secperclus, static_cast<long long>(found.MFTclus),
                            static_cast<long long>(found.MFTmirrClus), info->SecPerFileRecord, info->SecPerIndexBlock),
                  1);
      driveList_.Add(std::move(bootDrive));
    }
  }

  auto root = std::make_unique<TNTFSDirectory>();
  root->Name = Translate("Root");
  root->Drive = filesDrive.get();
  // The root starts with an empty list; AssignToDrives fills it with the placeholders that fall to
  // this drive.
  root->Children = std::make_unique<TItemList>();
  filesDrive->RootDir = std::move(root);
  filesDrive->CalcDriveInfo(true);
  filesDrive->Name += u" (" + NumberText(driveList_.Count() + 1) + u".2) " + Translate("NTFS (rebuilt)");
  filesDrive->Flags = dfAssembledFromFolders;
  filesDrive->CreateRootDirectories();
  return filesDrive;
}

bool TNTFSanalyser::VolumeKnown(const sysfilelist& found) const {
  for (int i = 0; i < driveList_.Count(); ++i) {
    const auto* volume = dynamic_cast<const TNTFSdrive*>(driveList_.Items(i));
    // Drives with a rebuilt boot sector are left out, because they come from such guesses
    // themselves and do not show that an intact volume exists.
    if (!volume || volume->Device != Device || (volume->Flags & dfBootSectorRebuilt)) continue;
    const int64_t spc = volume->SectorsPerCluster();
    const int64_t mftLcn = volume->MetaMFTStartLcn();
    // Both bounded by the device's size before they are multiplied.
    if (spc == 0 || mftLcn < 0 || !Device || mftLcn > Device->TotalSec) continue;
    // The MFT's place is worked out from the volume's side: start 2048 and cluster 786432 with 8
    // sectors per cluster give 6293504, which has to equal the found sector.
    if (volume->PartOfs + mftLcn * spc == found.MFTsec) return true;
  }
  return false;
}

void TNTFSanalyser::BuildDrives(TStatusDialog* dialog) {
  DebugOutputTimed(
      StrFormat("TNTFSAnalyser.AnalyseSecStop: %zu sysfilelist(s) found. Creating drives.", SysFileLists.size()), 1);
  std::vector<std::unique_ptr<TNTFSdrive>> drives;
  // An MFT without a drive asks for a larger scan only when no volume of
  // the list holds it: an intact volume was found by its boot sector.
  bool unknownMissed = false;
  for (size_t i = 0; i < SysFileLists.size(); ++i) {
    if (SysFileLists[i].isMirror) continue;
    // Each MFT has its own handler, so an exception for one does not keep the others from getting
    // their drives.
    try {
      if (auto drive = MakeDrives(i, SysFileLists[i])) {
        drives.push_back(std::move(drive));
      } else if (!VolumeKnown(SysFileLists[i])) {
        unknownMissed = true;
      }
    } catch (const std::exception& e) {
      LogException("TNTFSAnalyser.AnalyseSecStop creatin drives - hashtable loop: EXCEPTION occured %s at address: %p",
                   e);
    }
  }
  if (drives.empty()) {
    if (unknownMissed) ShowScanLargerArea();
    DebugOutput(
        "TNTFSAnalyser.AnalyseSecStop: Could not detect NTFS drive info (scan area to small?) - EXITING FULL "
        "SCAN",
        1);
    return;
  }
  // All drives must still be in the vector while the files are shared out, since each file is
  // compared with every drive's start. Only then does FinishDrive take them over one by one.
  AssignToDrives(drives, dialog);
  DebugOutputTimed(
      StrFormat("TNTFSAnalyser.AnalyseSecStop: Building directory structure for %zu drives...", drives.size()), 1);
  for (size_t i = 0; i < drives.size(); ++i) FinishDrive(std::move(drives[i]), i, dialog);
}

void TNTFSanalyser::AssignToDrives(const std::vector<std::unique_ptr<TNTFSdrive>>& drives, TStatusDialog* dialog) {
  if (dialog) {
    dialog->Hide();
    dialog->Init(Translate("Full scan - Please wait..."), Translate("Building drives..."), u"", u"", u"", true, true,
                 true);
    dialog->Total = std::max<int64_t>(static_cast<int64_t>(placeholders_.Count()) - 1, 0);
    dialog->Step = 1;
    dialog->UpdateInterval = 500;
    dialog->Show();
  }
  DebugOutput("TNTFSAnalyser.AnalyseSecStop: sorting lost files...", 1);
  DebugOutputTimed(StrFormat("TNTFSAnalyser.AnalyseSecStop: Assigning %lld files to drives...",
                             static_cast<long long>(placeholders_.Count())),
                   1);
  // The placeholders leave the table one by one, in the order of their
  // numbers (the table is not walked while it changes).
  std::vector<int64_t> held;
  for (intptr_t v = placeholders_.First(); v != 0; v = placeholders_.Next())
    held.push_back(reinterpret_cast<TNTFSDirectory*>(v)->MFTfileRef);
  std::sort(held.begin(), held.end());
  bool cancelled = false;
  for (const int64_t number : held) {
    if (cancelled) break;
    // Remove takes the folder out of the table and this pointer becomes its owner, so whatever is
    // not moved to a drive is freed with it.
    std::unique_ptr<TNTFSDirectory> owned(reinterpret_cast<TNTFSDirectory*>(placeholders_.Remove(number)));
    if (!owned) continue;
    try {
      while (owned->ChildCount() > 0 && !cancelled) {
        // The child leaves the placeholder before anything else is done with it. If a later step
        // throws, that child is lost, but the loop still moves on to the next.
        std::unique_ptr<TCustomItem> child = owned->TakeChild(owned->Child(0));
        try {
          int64_t* sector = RecordSectorOf(child.get());
          const int64_t at = sector ? *sector : 0;
          TNTFSdrive* target = nullptr;
          // The drive with the highest start below the record gets the file. With drives at 2048
          // and 500000, a record at 300000 goes to the first and one at 600000 to the second. When
          // no drive starts below it, the first in the vector is used.
          for (const auto& drive : drives)
            if (drive->PartOfs < at && (!target || drive->PartOfs > target->PartOfs)) target = drive.get();
          if (!target) target = drives.front().get();
          TCustomDirectory* root = target->RootDir.get();
          auto* last =
              root->ChildCount() > 0 ? dynamic_cast<TNTFSDirectory*>(root->Child(root->ChildCount() - 1)) : nullptr;
          // Looking at the last child is enough, because placeholders are handled one at a time: a
          // drive's copy for the current number is always the newest child of its root. One
          // placeholder can so be split into a copy per drive.
          if (!last || last->MFTfileRef != owned->MFTfileRef) {
            auto copy = std::make_unique<TNTFSDirectory>();
            copy->Assign(owned.get());
            copy->Drive = target;
            // The copy gets an empty list of its own, as only the children meant for this drive
            // may go into it.
            copy->Children = std::make_unique<TItemList>();
            last = copy.get();
            root->AddChild(std::move(copy));
          }
          // The sector now counts from the volume's start: 300000 on a drive at 2048 becomes
          // 297952.
          if (sector) *sector -= target->PartOfs;
          child->Drive = target;
          last->AddChild(std::move(child));
          cancelled = PumpAndCancelled(dialog);
        } catch (const std::exception& e) {
          LogException(
              "TNTFSAnalyser.AnalyseSecStop assigning files to drives - inner loop with k: EXCEPTION occured "
              "%s at address: %p",
              e);
        }
      }
      StepDialog(dialog);
    } catch (const std::exception& e) {
      LogException(
          "TNTFSAnalyser.AnalyseSecStop assigning files to drives - hashtable loop: EXCEPTION occured %s at "
          "address: %p",
          e);
    }
  }
  // After a cancel the table still holds the placeholders not reached. They are deleted here, and
  // the drives keep what they were given until then.
  FreePlaceholders();
}

void TNTFSanalyser::FinishDrive(std::unique_ptr<TNTFSdrive> drive, size_t number, TStatusDialog* dialog) {
  DebugOutput(StrFormat("TNTFSAnalyser.AnalyseSecStop: ------------DRIVE NUMBER %zu -------------", number), 1);
  TCustomDirectory* root = drive->RootDir.get();
  DebugOutput(StrFormat("AnalyseSecStop: RoutDir.Children.Count= %zu", root->ChildCount()), 1);
  DebugOutputTimed(StrFormat("AnalyseSecStop: Building directory structure for drive with PartOfs %lld...",
                             static_cast<long long>(drive->PartOfs)),
                   1);
  // The table maps record numbers to folders of this drive's tree without owning them, so it only
  // serves while the tree is rebuilt.
  THashTable64 folders;
  try {
    if (options_.RebuildFolderStruc) {
      RebuildFolders(*drive, folders, dialog);
    } else {
      DebugOutputTimed("TNTFSAnalyser.AnalyseSecStop: skipping rebuild folder struc", 1);
    }
  } catch (const std::exception& e) {
    DebugException("TNTFSAnalyser.AnalyseSecStop", e);
  }
  DebugOutputTimed("TNTFSAnalyser.AnalyseSecStop: Freeing up memory", 1);
  root->Children->shrink_to_fit();
  DebugOutputTimed("TNTFSAnalyser.AnalyseSecStop: calling getitemscount ", 1);
  int64_t folderCount = 0, fileCount = 0;
  // The items are counted after the rebuild, so that the number in the drive's name matches the
  // tree that goes into the list.
  root->getitemscount(folderCount, fileCount, true);
  drive->Name += u", " + NumberText(fileCount) + u" " + Translate("Files");
  DebugOutput(StrFormat("TNTFSAnalyser.AnalyseSecStop: Adding drive withPartOfs: %lld, TotDirCount: %lld, "
                        "TotFileCount: %lld",
                        static_cast<long long>(drive->PartOfs), static_cast<long long>(folderCount),
                        static_cast<long long>(fileCount)),
              1);
  // The name is copied for the last log line, because the drive pointer is empty once it has been
  // moved into the list.
  const std::string name = Utf16ToUtf8(drive->Name);
  driveList_.Add(std::move(drive));
  DebugOutputTimed(
      StrFormat("TNTFSAnalyser.AnalyseSecStop: rebuild folder for drive nr %zu: \"%s\" done ", number, name.c_str()),
      1);
  DebugOutputTimed("TNTFSAnalyser.AnalyseSecStop: --------------------------------------------", 1);
}

void TNTFSanalyser::RebuildFolders(TNTFSdrive& drive, THashTable64& folders, TStatusDialog* dialog) {
  TCustomDirectory* root = drive.RootDir.get();
  const std::u16string caption = Translate("Full scan - Please wait...");
  const std::u16string phase = Translate("Phase %d of %d");
  if (dialog) {
    dialog->Init(caption, Translate("Building directory structure..."), FillPlaceholders(phase, {u"1", u"2"}),
                 Translate("Drive:") + u" " + drive.Name, u"", true, true, true);
    dialog->Total = std::max<int64_t>(static_cast<int64_t>(root->ChildCount()) - 1, 0);
    dialog->Step = 1;
    dialog->UpdateInterval = 500;
    dialog->Show();
  }
  bool cancelled = false;
  try {
    for (size_t i = 0; i < root->ChildCount() && !cancelled; ++i) {
      auto* placeholder = dynamic_cast<TNTFSDirectory*>(root->Child(i));
      if (!placeholder) continue;
      for (size_t k = 0; k < placeholder->ChildCount(); ++k) {
        auto* folder = dynamic_cast<TNTFSDirectory*>(placeholder->Child(k));
        if (!folder) continue;
        // The first phase reads each found folder's index. The result is not checked: a folder
        // whose index could not be read still enters the table.
        ReadRebuiltFolderChildren(*folder);
        // The first folder with a number keeps its entry. A later one with the same number stays
        // in the tree but cannot be found through the table.
        if (folders.Find(folder->MFTfileRef) == 0) folders.Put(folder->MFTfileRef, reinterpret_cast<intptr_t>(folder));
      }
      StepDialog(dialog);
      // Cancelling is looked at once per placeholder, after all of its folders have been read.
      cancelled = PumpAndCancelled(dialog);
    }
  } catch (const std::exception& e) {
    LogException("TNTFSAnalyser.AnalyseSecStop - building dir structure PHASE 1: EXCEPTION occured %s at address: %p",
                 e);
  }
  // Without the merge the found folders stay below their placeholders, and FinishDrive adds the
  // drive in that form.
  if (cancelled) return;
  DebugOutputTimed("AnalyseSecStop: Merging directory structure for current drive...", 1);
  if (dialog) {
    dialog->Total = static_cast<int64_t>(root->ChildCount());
    dialog->ResetProgress();
    dialog->SetTexts(caption, u"", FillPlaceholders(phase, {u"2", u"2"}),
                     Translate("Drive:") + u" " + drive.Name + u")", u"");
  }
  try {
    TLostFolderMergeRules rules = NTFSLostFolderMergeRules();
    // Errors the merge hands to this callback are dropped without a log line; only an exception
    // that leaves MergeLostFolders is logged below.
    rules.OnError = [](const std::exception&, int64_t) {};
    // The second phase joins the tree with the help of the table the first one filled, so it
    // cannot run before it. The callback gives false once the dialog is cancelled.
    MergeLostFolders(*root, folders, rules, [dialog](int64_t) {
      StepDialog(dialog);
      return !PumpAndCancelled(dialog);
    });
  } catch (const std::exception& e) {
    LogException(
        "TNTFSAnalyser.AnalyseSecStop - building dir structure PHASE 2 in outer for loop with i: EXCEPTION "
        "occured %s at address: %p",
        e);
  }
}
