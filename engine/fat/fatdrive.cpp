/*
 * Mounts a FAT volume and provides the sector, FAT and record reads on which its folders are
 * built. MountDrive loads the boot sector, lets CalcDriveInfo derive the geometry from it, may
 * test the root folder and then creates the top folders. After that, GetFAT and NextClusterWith
 * follow chains, FirstSectorOfCluster turns clusters into sectors, and GetNextRecord steps through
 * folder records. These reads go through ReadSec, which scales volume sectors to device sectors by
 * sectorFactor_, so that factor and the geometry must be set first. One-sector caches for the FAT
 * and for folder data are shared by the calls and must be reset when the geometry changes.
 */
#include "engine/fat/fatdrive.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/devices/deviceoptions.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/modelswitches.h"

namespace {

// The buffers of the drive are allocated from this value, so it must not be smaller than the
// largest size ValidSectorSize accepts.
constexpr uint32_t kMaxSectorSize = 4096;

bool ValidSectorSize(uint32_t v) { return v == 512 || v == 1024 || v == 2048 || v == 4096; }

// Accepts the powers of two from 1 to 128. A power of two has a single bit set, so 8 & 7 is 0,
// while 6 & 5 is 4 and 6 is refused.
bool ValidSecPerClus(uint32_t v) { return v != 0 && v <= 128 && (v & (v - 1)) == 0; }

// The translated text with its first placeholder filled by value.
std::u16string FormatNumber(const std::u16string& text, int64_t value) {
  return FillPlaceholders(text, {NumberText(value)});
}

void InfoBox(const std::u16string& text) { ShowMessageBox(text, Translate("Information"), MsgKind::Information, mbOK); }

}  // namespace

// fatBuffer_ holds two sectors because a FAT12 entry may begin in the last byte of one sector and
// end in the next; GetFAT reads the second sector right behind the first.
TFATdrive::TFATdrive()
    : StreamBuffer(kMaxSectorSize),
      analyser_(std::make_unique<TFATAnalyser>()),
      fatBuffer_(2 * kMaxSectorSize),
      dirBuffer_(kMaxSectorSize) {}

TFATdrive::~TFATdrive() {
  // An exception that leaves a destructor ends the program, so it is logged here instead.
  try {
    FreeRootDirectories();
  } catch (const std::exception& e) {
    DebugException("TFATdrive.Destroy", e);
  }
}

std::u16string TFATdrive::GetFileSystemName() const {
  switch (FATtype) {
    case ftFAT12: return u"FAT12";
    case ftFAT16: return u"FAT16";
    case ftFAT32: return u"FAT32";
    default: return {};
  }
}

std::u16string TFATdrive::GetReportHeader() { return FileSystemReportHeader(Translate("Cluster")); }

// Count and sector are in volume sectors. With 2048-byte volume sectors on a 512-byte device the
// factor is 4, so one sector at 10 becomes four device sectors at 40.
bool TFATdrive::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  if (Flags & (dfImageNotOpened | dfNoSystemDevice)) return false;
  if (sector < 0) return false;
  const int64_t deviceSector = sector * sectorFactor_;
  // The absolute device sector must fit 32 bits.
  if (PartOfs + deviceSector > 0xFFFFFFFFll) return false;
  return ReadPartitionSectors(count * sectorFactor_, buffer, showErrors, deviceSector);
}

bool TFATdrive::IsTopFolder(const TCustomDirectory* folder) const {
  // Folders are compared by address, not by content. The trial folder of TestRootDirectory counts
  // as a top folder too, since it sits in DeletedDir while it is read.
  return folder && (folder == RootDir.get() || folder == DeletedDir.get() || folder == LostDir.get() ||
                    folder == OtherLostDir.get() || folder == SearchedDir.get());
}

// Reads the boot sector at PosBootSec and, unless it is known to be the
// backup already, decides whether it is the backup copy. False when a read
// fails.
bool TFATdrive::ReadBootSectors(bool& found) {
  found = false;
  if (!Device) return false;
  const uint32_t deviceSize = std::max<uint32_t>(Device->BytesPerSector, 512);
  std::vector<uint8_t> sector(deviceSize);
  // Until the volume's sector size is known, sectors are counted in device units.
  sectorFactor_ = 1;
  const int64_t bootAt = PosBootSec - PartOfs;
  if (!ReadPartitionSectors(1, sector.data(), true, bootAt)) return false;
  BootSector.Load(sector.data());
  found = true;
  const uint32_t bps = BootSector.BytesPSec();
  // The factor stays 1 if the stated size is not a whole multiple of the device's sector size.
  if (ValidSectorSize(bps) && bps >= Device->BytesPerSector && Device->BytesPerSector > 0 &&
      bps % Device->BytesPerSector == 0)
    sectorFactor_ = bps / Device->BytesPerSector;
  const uint16_t backup = BootSector.BkBootSec();
  // Without a plausible backup position, or with the copy already recognised, there is nothing to
  // compare.
  if (bootseciscopy != 0 || backup < 1 || backup > 31) return true;
  std::vector<uint8_t> other(deviceSize);
  const int64_t backupOffset = static_cast<int64_t>(backup) * sectorFactor_;
  if (!ReadPartitionSectors(1, other.data(), true, bootAt + backupOffset)) return false;
  // The first 36 bytes hold the fields that all FAT types share. If both sectors agree there, the
  // one that was read is taken as the primary.
  if (std::memcmp(other.data(), sector.data(), 36) == 0) return true;
  // A primary whose backup is damaged is still the primary: its first FAT
  // follows its reserved sectors.
  if (LooksLikeFATStart(static_cast<uint32_t>(bootAt / sectorFactor_) + BootSector.RsvdSecCnt())) return true;
  // Setting this also makes a later call return before this point, so the offset is taken off
  // PartOfs only once. With BkBootSec 6 and a factor of 1, a PartOfs of 69 becomes 63.
  bootseciscopy = 1;
  // A backup found exactly BkBootSec sectors into the device still has its
  // primary at sector 0.
  if (PartOfs >= backupOffset) PartOfs -= backupOffset;
  return true;
}

// True when the volume sector begins like a FAT: the media byte followed by
// two 0xFF bytes.
bool TFATdrive::LooksLikeFATStart(uint32_t sector) {
  // ReadSec fills a whole volume sector, so the buffer has to hold sectorFactor_ device sectors.
  // The read shows no errors because it is only a probe.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::max<uint32_t>(Device->BytesPerSector, 512)) * sectorFactor_);
  if (!ReadSec(1, buffer.data(), false, sector)) return false;
  return buffer[0] >= 0xF0 && buffer[0] == BootSector.Media() && buffer[1] == 0xFF && buffer[2] == 0xFF;
}

bool TFATdrive::MountDrive(bool silent, bool checkRoot) {
  bool result = false;
  bool bsStrucGood = true;
  try {
    // A rebuilt boot sector exists only in memory. Reading it from the device again would
    // overwrite it, so only the sector factor is worked out.
    if (!(Flags & dfBootSectorRebuilt)) {
      bool found = false;
      bsStrucGood = ReadBootSectors(found);
    } else if (Device && ValidSectorSize(BootSector.BytesPSec()) && Device->BytesPerSector &&
               BootSector.BytesPSec() % Device->BytesPerSector == 0) {
      sectorFactor_ = std::max<uint32_t>(1, BootSector.BytesPSec() / Device->BytesPerSector);
    }
    if (bsStrucGood) {
      result = CalcDriveInfo(BootSector, silent);
      // The test must come before the top folders are created, because it uses DeletedDir for its
      // trial folder and clears it afterwards.
      if (result && checkRoot && !GetFATOptions().MountBadDrives) result = TestRootDirectory();
      if (result) CreateRootDirectories();
    }
  } catch (const std::exception& e) {
    DebugException("TFATdrive.MountDrive", e);
    result = false;
  }
  DebugOutput(StrFormat("TFATdrive.MountDrive: bsStrucGood=%d, CalcDriveInfo result=%d, bootseciscopy=%d, "
                        "posbootsec=%lld, BPB_BkBootSec=%d, partofs=%lld",
                        bsStrucGood, result, bootseciscopy, static_cast<long long>(PosBootSec),
                        BootSector.BkBootSec(), static_cast<long long>(PartOfs)),
              2);
  // The flag follows the result on every path, including the one after an exception.
  if (result)
    Flags &= ~static_cast<uint32_t>(dfNotMounted);
  else
    Flags |= dfNotMounted;
  return result;
}

// Marks the boot sector wrong, logs the corrected value and, unless silent
// or told to ignore errors, asks whether to go on. False on No.
bool TFATdrive::CorrectValue(bool silent, bool& wrong, const char* logLine, int read, int corrected,
                             const std::u16string& question) {
  // The caller has already put the corrected value into the boot sector in memory. A true result
  // only lets the calculation go on; wrong remains set.
  wrong = true;
  DebugOutput(StrFormat(logLine, corrected), 1);
  if (silent || DeviceOptions().IgnoreAllErrors()) return true;
  return ShowMessageBox(FormatNumber(question, read), u"", MsgKind::Error, mbYes | mbNo) == mrYes;
}

bool TFATdrive::CalcDriveInfo(TFATBootSector& bs, bool silent) {
  try {
    // Once this is set the call ends with false, but the size fields up to BytePerClus are still
    // filled in before that.
    bool wrong = false;
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: Calculating drive info for FAT drive %s", Utf16ToUtf8(Name).c_str()), 2);
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: bs.BPB_BytesPSec: %d, bs.BPB_SecPerClus: %d", bs.BytesPSec(),
                          bs.SecPerClus()), 2);
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: bs.BPB_RootEntCnt: %d, bs.BPB_FATsz16: %d, bs.BPB_FATsz32: %u",
                          bs.RootEntCnt(), bs.FATsz16(), bs.FATsz32()), 2);
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo:   bs.BPB_TotSec16: %d, bs.BPB_TotSec32: %u, bs.BPB_NumFATs: %d, "
                          "bs.BPB_RsvdSecCnt: %d, bs.BPB_RootClus: %u",
                          bs.TotSec16(), bs.TotSec32(), bs.NumFATs(), bs.RsvdSecCnt(), bs.RootClus()), 2);
    if (!ValidSectorSize(bs.BytesPSec())) {
      // The value as read is kept for the question, since the next line replaces it.
      const int read = bs.BytesPSec();
      bs.SetBytesPSec(512);
      if (!CorrectValue(silent, wrong, "TFATdrive.CalcDriveInfo: BPB_BytesPSec corrected to: %d", read, 512,
                        Translate("FAT file system error: BytesPerSector has incorrect size (%d).\nTry to correct failure in memory?")))
        return false;
    }
    if (!ValidSecPerClus(bs.SecPerClus())) {
      const int read = bs.SecPerClus();
      bs.SetSecPerClus(1);
      if (!CorrectValue(silent, wrong, "TFATdrive.CalcDriveInfo: BPB_SecPerClus corrected to: %d", read, 1,
                        Translate("FAT file system error: SectorsPerCluster has incorrect size (%d).\nTry to correct failure in memory?")))
        return false;
    }
    if (bs.NumFATs() != 1 && bs.NumFATs() != 2) {
      wrong = true;
      bs.SetNumFATs(1);
      DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: BPB_NumFATs corrected to: %d", 1), 1);
    }
    // The drive reads through its own copy from here on.
    if (&bs != &BootSector) BootSector = bs;
    // A volume sector must be made of whole device sectors.
    const uint32_t bps = bs.BytesPSec();
    const uint32_t deviceSize = Device ? Device->BytesPerSector : 512;
    if (deviceSize == 0 || bps < deviceSize || bps % deviceSize != 0) {
      DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: %u bytes per sector do not fit the device's %u", bps, deviceSize), 1);
      return false;
    }
    sectorFactor_ = bps / deviceSize;

    const uint32_t spc = bs.SecPerClus();
    // Rounds up to whole sectors: 224 entries of 32 bytes take 7168 bytes, which is 14 sectors of
    // 512. FAT32 has no fixed root region, so its entry count of 0 gives 0.
    RootDirSectors = (static_cast<uint32_t>(bs.RootEntCnt()) * 32 + bps - 1) / bps;
    FATSize = bs.FATsz16() != 0 ? bs.FATsz16() : bs.FATsz32();
    if (FATSize == 0) wrong = true;
    // Computed in 64 bits, because a damaged FAT size times two could overflow 32 bits; the
    // results are then clamped.
    const uint64_t fatSectors = static_cast<uint64_t>(FATSize) * bs.NumFATs();
    FATsectors = static_cast<uint32_t>(std::min<uint64_t>(fatSectors, 0xFFFFFFFFull));
    // Reserved sectors, FATs and the fixed root come before the data. With 1 reserved sector, two
    // FATs of 9 sectors and 14 root sectors, the data starts at sector 33.
    FirstDataSector =
        static_cast<uint32_t>(std::min<uint64_t>(fatSectors + bs.RsvdSecCnt() + RootDirSectors, 0xFFFFFFFFull));
    if (!wrong) {
      PartSectors = bs.TotSec16() != 0 ? bs.TotSec16() : bs.TotSec32();
      if (PartSectors == 0) wrong = true;
    }
    // If no size is known, the volume is taken to reach to the end of the device. The rest is
    // counted in device sectors and so divided by the factor.
    if (PartSectors == 0 && Device && Device->TotalSec > PartOfs) PartSectors = (Device->TotalSec - PartOfs) / sectorFactor_;
    const uint64_t partSectors = static_cast<uint64_t>(std::clamp<int64_t>(PartSectors, 0, 0xFFFFFFFFll));
    // The system area is not subtracted when it is larger than the volume or the boot sector is
    // doubtful, which also keeps the unsigned difference from wrapping.
    TotDataSec = static_cast<uint32_t>(partSectors < FirstDataSector || wrong ? partSectors : partSectors - FirstDataSector);
    CountOfClusters = TotDataSec / spc;
    // The cluster count alone decides the type, as the FAT rules demand, not a label in the boot
    // sector. A volume of 2880 sectors with data from sector 33 and one sector per cluster has
    // 2847 clusters and is FAT12.
    FATtype = CountOfClusters < 4085 ? ftFAT12 : CountOfClusters < 65525 ? ftFAT16 : ftFAT32;
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: BootSecSeemsWrong: %d, RootDirSectors: %u, FATsectors: %u, "
                          "TotalSec: %lld, FirstDataSector: %u, TotDataSec: %u, CountOfClusters: %u, FATtype: %d",
                          wrong, RootDirSectors, FATsectors, static_cast<long long>(PartSectors), FirstDataSector,
                          TotDataSec, CountOfClusters, FATtype), 2);
    // Every power of two up to 128 sectors at every sector size: 64 KiB
    // clusters come from common formatters, up to 512 KiB with 4 KiB
    // sectors. Readers size their blocks by it (ScanBlockClusters).
    BytePerClus = bps * spc;
    if (BytePerClus == 0 || BytePerClus > kMaxSectorSize * 128) {
      wrong = true;
      if (!silent)
        InfoBox(FormatNumber(Translate("bad parameter in boot sector: bytes per cluster=%d"), BytePerClus));
    }
    if (wrong) {
      DebugOutput("TFATdrive.CalcDriveInfo: exiting with result=false, because bootSecSeemsWrong=1", 1);
      return false;
    }
    if (FATtype == ftFAT32) {
      if (!silent && bs.RootClus() > CountOfClusters)
        InfoBox(FormatNumber(Translate("bad parameter in boot sector: root directory cluster %d > count of clusters !"),
                             bs.RootClus()));
      if (!silent && bs.RootClus() < 2)
        InfoBox(FormatNumber(Translate("bad parameter in boot sector: root directory cluster %d < 2 !"), bs.RootClus()));
      // Clusters are numbered from 2, so a smaller root cluster has no sector and gets 0.
      FirstRootDirSecNum = bs.RootClus() < 2 ? 0 : FirstSectorOfCluster(bs.RootClus());
      RootClus = bs.RootClus();
    } else {
      // The fixed root region of FAT12/16 lies right behind the FATs. RootClus 0 tells the readers
      // to step through sectors there instead of clusters.
      FirstRootDirSecNum = static_cast<uint32_t>(fatSectors + bs.RsvdSecCnt());
      RootClus = 0;
    }
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: BytePerClus: %u, FirstRootDirSecNum: %u, RootClus: %u",
                          BytePerClus, FirstRootDirSecNum, RootClus), 2);
    // The cached sector numbers were counted in the old geometry and could now name other data.
    ResetCaches();
    // A new geometry is a new volume: no folder of it is listed yet.
    folderRecords_.clear();
    // FATCopy counts from 1, and 0 means that no FAT is used; NextClusterWith takes 1 off to get
    // the index for GetFAT.
    FATCopy = bs.NumFATs() != 0 ? 1 : 0;

    TFATRecordCursor cursor;
    cursor.Cluster = RootClus;
    cursor.Sector = FirstRootDirSecNum;
    TFATRecord first;
    // Reading the first root record is the last condition for success. No cluster step is needed
    // for it, so followFAT makes no difference.
    const bool result = GetNextRecord(cursor, false, first);
    // The attribute must equal the label bit exactly, because long-name records carry that bit
    // together with others. Without a label record the 11 bytes in the boot sector give the name.
    if (result && first.Attr() == kFATAttrVolumeLabel)
      Name = TFATAnalyser::FormatLabel(first.Bytes);
    else
      Name = Utf8ToUtf16(ConvertCharset(std::string(reinterpret_cast<const char*>(bs.Label(FATtype == ftFAT32)), 11),
                                        "CP1252", "UTF-8"));
    DebugOutput(StrFormat("TFATdrive.CalcDriveInfo: result=%d", result), 2);
    return result;
  } catch (const std::exception& e) {
    DebugException("TFATdrive.CalcDriveInfo", e);
    return false;
  }
}

void TFATdrive::ResetCaches() {
  fatBufferSector_ = kNoSector;
  dirBufferSector_ = kNoSector;
  StreamBufferSector = kNoSector;
}

bool TFATdrive::ReadCached(std::vector<uint8_t>& buffer, uint32_t& cached, uint32_t sector) {
  if (cached == sector) return true;
  // The mark is cleared before the read, so that a failed read, which may leave the buffer half
  // filled, is not taken for a hit later.
  cached = kNoSector;
  if (!ReadSec(1, buffer.data(), true, sector)) return false;
  cached = sector;
  return true;
}

bool TFATdrive::TestRootDirectory() {
  bool result = false;
  // These switches are global and steer every folder read, so they are saved here and put back
  // after the try block, whether or not the test threw.
  const bool oldInclude = DirReadIncludeDeleted, oldOnly = DirReadOnlyDeleted, oldRecursive = ForEachRecursive;
  try {
    auto test = std::make_unique<TFATDirectory>();
    test->Name = u"Test";
    test->Drive = this;
    test->Cluster = RootClus;
    test->Sector = FirstRootDirSecNum;
    // Held in DeletedDir, the folder passes IsTopFolder and is read without the dot test. Its
    // RecordAt is still kNoFolderRecord, so the trial leaves no claim in folderRecords_.
    DeletedDir = std::move(test);
    DirReadIncludeDeleted = true;
    DirReadOnlyDeleted = false;
    ForEachRecursive = false;
    DeletedDir->ReadChildren();
    // Deleted entries count as well, but a root without one plausible file or folder fails the
    // test.
    result = DeletedDir->ChildCount() > 0;
  } catch (const std::exception& e) {
    DebugException("TFATdrive.TestRootDirectory", e);
    result = false;
  }
  DeletedDir.reset();
  DirReadIncludeDeleted = oldInclude;
  DirReadOnlyDeleted = oldOnly;
  ForEachRecursive = oldRecursive;
  return result;
}

// Returns the FAT entry of cluster n from the copy with index fatIndex, counted from 0. Bad
// parameters and failed reads give 0, the same value as a free entry, so callers cannot tell these
// cases apart.
uint32_t TFATdrive::GetFAT(uint32_t n, uint32_t fatIndex) {
  try {
    if (n < 2 || static_cast<uint64_t>(n) > static_cast<uint64_t>(CountOfClusters) + 1) {
      DebugOutput(StrFormat("TFATdrive.GetFAT: error, wrong parameter: N %u (valid range is 2-%u)", n,
                            CountOfClusters + 1), 3);
      return 0;
    }
    if (fatIndex >= std::max<uint32_t>(BootSector.NumFATs(), 1)) return 0;
    const uint32_t bps = SectorSize();
    // FAT12 packs an entry into one and a half bytes: cluster 5 starts at byte 5 + 2 = 7.
    const uint64_t offset = FATtype == ftFAT16   ? static_cast<uint64_t>(n) * 2
                            : FATtype == ftFAT32 ? static_cast<uint64_t>(n) * 4
                                                 : static_cast<uint64_t>(n) + n / 2;
    const uint64_t inFAT = offset / bps;
    if (inFAT >= FATSize) return 0;
    const uint64_t sector = inFAT + static_cast<uint64_t>(fatIndex) * FATSize + BootSector.RsvdSecCnt();
    if (sector >= 0xFFFFFFFFull) return 0;
    if (!ReadCached(fatBuffer_, fatBufferSector_, static_cast<uint32_t>(sector))) return 0;
    const uint32_t within = static_cast<uint32_t>(offset % bps);
    const uint8_t* p = fatBuffer_.data() + within;
    // FAT32 uses only 28 bits of an entry; the upper four are reserved and must not reach the
    // comparisons with end marks.
    if (FATtype == ftFAT32) return (p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24)) & 0x0FFFFFFF;
    if (FATtype == ftFAT16) return static_cast<uint32_t>(p[0] | (p[1] << 8));
    uint32_t word;
    // With 512-byte sectors, cluster 341 starts at byte 341 + 170 = 511, the last one of its
    // sector.
    if (within == bps - 1) {
      // The entry straddles two FAT sectors; the second is read every time.
      if (inFAT + 1 >= FATSize) return 0;
      // The second sector goes behind the cached one, so fatBufferSector_ still describes the
      // first half correctly.
      if (!ReadSec(1, fatBuffer_.data() + bps, true, sector + 1)) return 0;
      word = p[0] | (p[1] << 8);
    } else {
      word = p[0] | (p[1] << 8);
    }
    // An odd cluster owns the upper 12 bits of the word and an even one the lower 12: 0xABCD gives
    // 0xABC or 0xBCD.
    return (n & 1) ? (word >> 4) : (word & 0xFFF);
  } catch (const std::exception& e) {
    DebugException("TFATdrive.GetFAT", e);
    return 0;
  }
}

bool TFATdrive::IsEndOfChain(uint32_t value) const {
  switch (FATtype) {
    case ftFAT12: return value >= 0xFF8;
    case ftFAT16: return value >= 0xFFF8;
    default: return value >= 0x0FFFFFF8;
  }
}

uint32_t TFATdrive::NextClusterWith(uint32_t cluster, uint8_t fatCopy, bool follow) {
  if (!follow) return cluster + 1;
  // An end mark is handed back unchanged, so a caller that steps on stays at the end instead of
  // looking it up as a cluster.
  if (IsEndOfChain(cluster)) return cluster;
  if (fatCopy > 0) {
    const uint32_t value = GetFAT(cluster, fatCopy - 1u);
    // A free entry gives no successor, so the chain is taken to go on in the adjacent cluster. The
    // 0 that GetFAT returns on failure leads here too.
    if (TFATAnalyser::ClassifyFATEntry(FATtype, value) == fekFree) return cluster + 1;
    return value;
  }
  return cluster + 1;
}

uint32_t TFATdrive::FirstSectorOfCluster(uint32_t cluster) const {
  // Signed 64-bit arithmetic lets clusters below 2 go negative and be clamped. With 8 sectors per
  // cluster and data from sector 100, cluster 5 starts at 3 * 8 + 100 = 124.
  const int64_t sector =
      (static_cast<int64_t>(cluster) - 2) * BootSector.SecPerClus() + static_cast<int64_t>(FirstDataSector);
  return static_cast<uint32_t>(std::clamp<int64_t>(sector, 0, 0xFFFFFFFFll));
}

// Reads one sector and leaves the position in cluster, sector and count for the next call. Count
// is the number of sectors already taken from the current cluster; the step to the next cluster or
// root sector is made only at the start of the following call.
bool TFATdrive::ReadDataSec(uint32_t& cluster, uint32_t& sector, uint8_t* buffer, uint32_t& count) {
  if (cluster == 1 || static_cast<uint64_t>(cluster) > static_cast<uint64_t>(CountOfClusters) + 1) {
    DebugOutput(StrFormat("TFATdrive.ReadDataSec:  error, wrong parameter: cluster %u (valid range is 0-%u)", cluster,
                          CountOfClusters + 1), 3);
    return false;
  }
  uint32_t readSector;
  if (cluster == 0) {
    if (count > 0) {
      ++sector;
      count = 0;
    }
    if (sector < FirstRootDirSecNum || sector >= FirstRootDirSecNum + RootDirSectors) return false;
    readSector = sector;
  } else {
    if (count >= BootSector.SecPerClus()) {
      const uint32_t next = NextCluster(cluster, true);
      // Besides the end mark, a value outside the data clusters ends the chain, so a damaged entry
      // is not followed.
      if (IsEndOfChain(next) || !IsDataCluster(next)) return false;
      cluster = next;
      count = 0;
    }
    readSector = FirstSectorOfCluster(cluster) + count;
  }
  const bool ok = ReadCached(dirBuffer_, dirBufferSector_, readSector);
  if (ok) std::memcpy(buffer, dirBuffer_.data(), SectorSize());
  // Counted even after a failed read, so a caller that goes on moves past the bad sector.
  ++count;
  return ok;
}

bool TFATdrive::GetNextRecord(TFATRecordCursor& cursor, bool followFAT, TFATRecord& record) {
  // An upper limit on the records of one folder, which ends the walk whatever the FAT says.
  if (cursor.Records >= kMaxFolderRecords) return false;
  const uint32_t bps = SectorSize();
  if (bps < TFATRecord::kSize || BytePerClus < TFATRecord::kSize) return false;
  const uint32_t perSector = bps / TFATRecord::kSize;
  const uint32_t perCluster = BytePerClus / TFATRecord::kSize;
  uint32_t readSector;
  if (cursor.Cluster == 0) {
    // In the fixed root Count runs within one sector; in a cluster folder it runs through the
    // whole cluster.
    if (cursor.Count >= perSector) {
      cursor.Count = 0;
      ++cursor.Sector;
    }
    // The fixed root region ends where the data area begins.
    if (cursor.Sector < FirstRootDirSecNum || cursor.Sector >= FirstRootDirSecNum + RootDirSectors) return false;
    readSector = cursor.Sector;
  } else {
    if (cursor.Cluster == 1 || static_cast<uint64_t>(cursor.Cluster) > static_cast<uint64_t>(CountOfClusters) + 1) {
      DebugOutput(StrFormat("TFATdrive.GetNextRecord:  error, wrong parameter: cluster %u (valid range is 0-%u)",
                            cursor.Cluster, CountOfClusters + 1), 3);
      return false;
    }
    // The first cluster is entered too, so that a chain leading back to its start is noticed.
    if (cursor.Visited.empty()) cursor.Visited.insert(cursor.Cluster);
    if (cursor.Count >= perCluster) {
      const uint32_t next = NextCluster(cursor.Cluster, followFAT);
      if (IsEndOfChain(next) || !IsDataCluster(next)) return false;
      // Read without the FAT, a folder's clusters are taken to follow each
      // other; the run ends where another folder's "." record starts.
      if (!followFAT && !analyser_->ContinuesFolder(*this, next)) return false;
      // A cluster seen before means that the chain loops; the folder ends there instead of
      // repeating its records.
      if (!cursor.Visited.insert(next).second) return false;
      cursor.Cluster = next;
      cursor.Count = 0;
    }
    // With 16 records per sector, a Count of 35 is record 3 of the cluster's third sector.
    readSector = FirstSectorOfCluster(cursor.Cluster) + cursor.Count / perSector;
  }
  if (!ReadCached(dirBuffer_, dirBufferSector_, readSector)) return false;
  std::memcpy(record.Bytes, dirBuffer_.data() + (cursor.Count % perSector) * TFATRecord::kSize, TFATRecord::kSize);
  // Numbers the record uniquely on the volume: record 3 of sector 100, at 16 per sector, is 1603.
  cursor.RecordAt = static_cast<uint64_t>(readSector) * perSector + cursor.Count % perSector;
  ++cursor.Count;
  ++cursor.Records;
  return true;
}

bool TFATdrive::ClaimFolderCluster(uint32_t cluster, bool followFAT, uint64_t recordAt) {
  if (recordAt == kNoFolderRecord) return true;
  // Live and deleted readings of a cluster are claimed apart, since they may cover different
  // clusters: cluster 5 has key 11 through the FAT and 10 without it.
  const uint64_t key = static_cast<uint64_t>(cluster) * 2 + (followFAT ? 1 : 0);
  const auto [at, added] = folderRecords_.try_emplace(key, recordAt);
  // The first record to claim a folder keeps it and may read it again; another record with the
  // same key is refused.
  return added || at->second == recordAt;
}

void TFATdrive::CreateRootDirectories() {
  auto make = [] { return std::make_unique<TFATDirectory>(); };
  // The raw scan's folder class is not part of the engine yet; "Other Lost"
  // is a FAT folder with an empty child list until then.
  CreateMissingRootDirectories(make, make);
  // Root and "Deleted" both start at the root folder and differ only in the read switches that
  // AddDriveToTreeLeft sets.
  for (TCustomDirectory* top : {RootDir.get(), DeletedDir.get()}) {
    auto* folder = static_cast<TFATDirectory*>(top);
    folder->Cluster = RootClus;
    folder->Sector = FirstRootDirSecNum;
  }
  for (TCustomDirectory* top : {LostDir.get(), OtherLostDir.get(), SearchedDir.get()})
    if (!top->Children) top->Children = std::make_unique<TItemList>();
  for (int i = tfRoot; i <= tfSearched; ++i) TopDir(i)->ChildrenRead = false;
}

void TFATdrive::AddDriveToTreeLeft() {
  if (!MainForm || !MainForm->TreeLeft) return;
  ITreeSink& tree = *MainForm->TreeLeft;
  for (int i = tfRoot; i <= tfSearched; ++i)
    if (TopDir(i)) TopDir(i)->SetChildrenRead(false, true);
  {
    TTreeUpdate update(tree);
    tree.Clear();
  }
  // The root folder is to show live entries only, so the switches start off and are turned on when
  // the callback reaches tfDeleted.
  DirReadIncludeDeleted = false;
  DirReadOnlyDeleted = false;
  ForEachRecursive = false;
  // "Deleted" and the folders after it read only deleted entries.
  AddTopFolderNodes(false, [](int top) {
    if (top == tfDeleted) {
      DirReadIncludeDeleted = true;
      DirReadOnlyDeleted = true;
      ForEachRecursive = false;
    }
  });
}

void TFATdrive::AddTreeHeaderSections() { SetFileSystemColumns(Translate("Cluster")); }
