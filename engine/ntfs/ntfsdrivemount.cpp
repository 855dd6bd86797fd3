// Mounting an NTFS volume: the boot sector and its corrections, the
// geometry, the MFT's own record, the volume's name and flags, the cluster
// bitmap and the bad-cluster list.
#include <cstring>
#include <stdexcept>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/numbertext.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/devices/deviceoptions.h"
#include "engine/ntfs/ntfsbootsector.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsoptions.h"

namespace {

constexpr uint32_t kSectorBytes = 512;
// Volumes of more sectors than this are refused, so byte offsets on them
// always fit 64 bits.
constexpr int64_t kMaxVolumeSectors = int64_t{1} << 52;
// The volume-information value is read up to this size.
constexpr size_t kMaxVolumeInfoBytes = 256;
// The volume name holds at most this many bytes.
constexpr size_t kMaxVolumeNameBytes = 512;

bool ValidSecPerClus(uint32_t v) { return NTFSSectorsPerClusterByte(v) != 0; }

// Translates before filling in the number, so the English text with its placeholder is what gets
// looked up.
std::u16string FormatNumber(const char* english, int64_t value) {
  return FillPlaceholders(Translate(english), {NumberText(value)});
}

void StopBox(const std::u16string& text) { ShowMessageBox(text, u"", MsgKind::Error, mbOK); }

// Written byte by byte, so the boot sector stays little-endian on any host.
void SetLE16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void SetLE64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

// Examples with 4096-byte clusters: 2 gives 8192; 246 gives a shift of 10, so 1024; 128 gives a
// shift of 128, so the fallback. Above 256 the subtraction wraps to a huge shift and also ends in
// the fallback. A value of 0 yields 0, which ValidRecordSize then rejects.
uint64_t TNTFSdrive::SizeFromBootValue(uint32_t v, uint32_t clusterBytes, uint32_t maxShift, uint64_t fallback) {
  if (v < 128) return static_cast<uint64_t>(v) * clusterBytes;
  const uint32_t shift = 256u - v;
  return shift <= maxShift ? uint64_t{1} << shift : fallback;
}

bool TNTFSdrive::ValidRecordSize(uint64_t bytes) {
  // A power of two shares no bit with the number below it: 1536 & 1535 leaves 1024, so 1536 is
  // refused. The lower bound also keeps out 0, which would pass the bit test.
  return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

bool TNTFSdrive::BitmapSizeFits(int64_t bits, int64_t clusters) {
  // With both values at most 2^59, the products by 9 and 10 below fit a signed 64-bit integer.
  if (bits < 0 || clusters < 0 || clusters > (int64_t{1} << 59) || bits > (int64_t{1} << 59)) return false;
  // round(0.9 * clusters), halves to even.
  const int64_t nine = clusters * 9;
  // Example: 15 clusters give 135, so 13 with a rest of 5; 13 is odd and becomes 14. For 5
  // clusters, 45 gives 4 with a rest of 5, and the even 4 stays. A volume of 1000 clusters accepts
  // bitmaps of 900 to 1111 bits.
  int64_t lower = nine / 10;
  const int64_t rest = nine % 10;
  if (rest > 5 || (rest == 5 && (lower & 1))) ++lower;
  return lower <= bits && clusters * 10 >= bits * 9;
}

bool TNTFSdrive::AskCorrection(bool silent, const std::u16string& question) const {
  // Tested before the option, so a silent mount answers no even when IgnoreAllErrors is set.
  if (silent) return false;
  if (DeviceOptions().IgnoreAllErrors()) return true;
  return ShowMessageBox(question, u"", MsgKind::Error, mbYes | mbNo) == mrYes;
}

// bootb and PartSectors are kept: they are the input from which CalcDriveInfo computes everything
// cleared here.
void TNTFSdrive::ResetVolumeState() {
  BytesPerFileRecord = 0;
  SecPerFileRecord = 0;
  ClusPerFileRecord = 0;
  BytesPerIndexBlock = 0;
  SecPerIndexBlock = 0;
  ClusPerIndexBlock = 0;
  BytesPerClus = 0;
  MaxRecPerCluster = 0;
  CountOfClusters = 0;
  EndSector = 0;
  MFTRecord.clear();
  MFTData = TNTFSAttrData();
  ClusBitmap.clear();
  BadClusters.Clear();
  unitCache_ = TUnitCache();
  ClearMFTChunks();
}

// Corrections go into bootb and the fields in memory; nothing is written to the device. The order
// matters: the cluster size must be valid before the record and index sizes are derived from it,
// and the total must be settled before clusters are counted. BytesPerClus stays 0 until all checks
// have passed, so after an early return LoadMFT and MappedMFTRecords treat the drive as having no
// geometry.
bool TNTFSdrive::CalcDriveInfo(bool silent) {
  bool result = false;
  try {
    ResetVolumeState();
    DebugOutput(
        StrFormat("TNTFSdrive.CalcDriveInfo: entered for NTFS drive %s --------------", Utf16ToUtf8(Name).c_str()), 1);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.SectorsPerCluster: %d (typ. 8)", bootb[13]), 1);
    DebugOutput(
        StrFormat("TNTFSdrive.CalcDriveInfo: bootb.ClustersPerFileRecord: %u (typ. 246=$F6)", GetLE32(&bootb[64])), 1);
    DebugOutput(
        StrFormat("TNTFSdrive.CalcDriveInfo: bootb.MetaMFTStartLcn: %lld", static_cast<long long>(MetaMFTStartLcn())),
        1);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.TotalSectors: %lld", static_cast<long long>(TotalSectors())),
                1);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.BytesPerSector: %d (typ. 512)", BytesPerSector()), 1);

    if (BytesPerSector() != kSectorBytes) {
      if (!AskCorrection(silent, FormatNumber("NTFS file system error: BytesPerSector has incorrect size (%d).\nTry "
                                              "to correct failure in memory?",
                                              BytesPerSector())))
        return false;
      SetLE16(&bootb[11], kSectorBytes);
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.BytesPerSector corrected: %d", BytesPerSector()), 1);
    }
    // An unknown partition length is taken from the boot sector, or else from what the device
    // holds after PartOfs. It must be set before the checks of TotalSectors below, which compare
    // against it.
    if (PartSectors == 0) {
      PartSectors = TotalSectors() > 0 ? TotalSectors() : 0;
      if (PartSectors == 0 && Device && Device->TotalSec > PartOfs) PartSectors = Device->TotalSec - PartOfs;
    }
    // SectorsPerCluster gives 0 for an unusable byte, so the question shows the raw byte 13
    // instead.
    if (!ValidSecPerClus(SectorsPerCluster())) {
      if (!AskCorrection(silent, FormatNumber("NTFS file system error: SectorsPerCluster has incorrect size "
                                              "(%d).\nTry to correct failure in memory?",
                                              bootb[13])))
        return false;
      // 8 sectors of 512 bytes make the common 4096-byte cluster.
      bootb[13] = 8;
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.SectorsPerCluster corrected: %d", SectorsPerCluster()), 1);
    }
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: BytesPerSector= %d", BytesPerSector()), 1);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: SectorsPerCluster= %d", SectorsPerCluster()), 1);

    const uint32_t spc = SectorsPerCluster();
    const uint32_t clusterBytes = spc * kSectorBytes;
    // The shift limits allow up to 4096 bytes for a record and 65536 for an index block. A size
    // given as a cluster count is not limited here, only by the tests that follow.
    uint64_t recordBytes = SizeFromBootValue(GetLE32(&bootb[64]), clusterBytes, 12, 1024);
    uint64_t indexBytes = SizeFromBootValue(GetLE32(&bootb[68]), clusterBytes, 16, clusterBytes);
    DebugOutput(StrFormat("BytesPerFileRecord= %llu (typ. 1024)", static_cast<unsigned long long>(recordBytes)), 1);
    DebugOutput(StrFormat("BytesPerIndexBlock= %llu (typ. 4096)", static_cast<unsigned long long>(indexBytes)), 1);
    // Records and index blocks are powers of two from 512 to 65536 bytes.
    if (!ValidRecordSize(recordBytes)) {
      if (!AskCorrection(silent, FormatNumber("NTFS file system error: BytesPerFileRecord has incorrect size "
                                              "(%d).\nTry to correct failure in memory?",
                                              static_cast<int64_t>(recordBytes))))
        return false;
      recordBytes = 1024;
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: BytesPerFileRecord corrected: %llu",
                            static_cast<unsigned long long>(recordBytes)),
                  1);
    }
    // Unlike the other values, this one is replaced without a question, in a silent mount too; the
    // box only informs.
    if (!ValidRecordSize(indexBytes)) {
      if (!silent)
        StopBox(FormatNumber("NTFS file system error: BytesPerIndexBlock has incorrect size (%d). Correcting size.",
                             static_cast<int64_t>(indexBytes)));
      indexBytes = clusterBytes;
    }
    BytesPerFileRecord = static_cast<uint32_t>(recordBytes);
    BytesPerIndexBlock = static_cast<uint32_t>(indexBytes);

    // A total slightly below the partition length is normal, as NTFS keeps the last sector for its
    // backup boot sector; hence the slack of 2048. With 1000000 partition sectors, totals from
    // 997952 up pass. Declining is not fatal here: the volume keeps its smaller total, and only an
    // unusable one is refused further down.
    if (TotalSectors() <= 0 || TotalSectors() < PartSectors - 2048) {
      if (AskCorrection(silent, FillPlaceholders(Translate("NTFS file system error: bootb.TotalSectors (%d) < "
                                                           "PartSectors-2048 (%d).\nTry to correct failure in memory?"),
                                                 {NumberText(TotalSectors()), NumberText(PartSectors - 2048)}))) {
        SetLE64(&bootb[40], static_cast<uint64_t>(PartSectors));
        DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.TotalSectors corrected to PartSectors: %lld",
                              static_cast<long long>(TotalSectors())),
                    1);
      }
    }
    // The volume must end on the device: its sectors count from PartOfs.
    if (Device && Device->TotalSec > 0 && TotalSectors() > Device->TotalSec - PartOfs) {
      const int64_t available = Device->TotalSec > PartOfs ? Device->TotalSec - PartOfs : 0;
      if (!AskCorrection(silent, FillPlaceholders(Translate("NTFS file system error: bootb.TotalSectors (%d) > "
                                                            "dev.TotalSec (%d).\n Try to correct failure in memory?"),
                                                  {NumberText(TotalSectors()), NumberText(available)})))
        return false;
      // When PartOfs lies at or past the end of the device this writes 0, which the next test
      // refuses.
      SetLE64(&bootb[40], static_cast<uint64_t>(available));
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: bootb.TotalSectors corrected to dev.Totalsec: %lld",
                            static_cast<long long>(TotalSectors())),
                  1);
    }
    // Guarantees at least one whole cluster. The upper limit of 2^52 sectors keeps byte offsets at
    // or below 2^61.
    if (TotalSectors() < static_cast<int64_t>(spc) || TotalSectors() > kMaxVolumeSectors) {
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: volume of %lld sectors not usable",
                            static_cast<long long>(TotalSectors())),
                  1);
      return false;
    }

    // Sectors after the last whole cluster are not counted.
    CountOfClusters = TotalSectors() / spc;
    BytesPerClus = clusterBytes;
    SecPerFileRecord = static_cast<uint16_t>(BytesPerFileRecord / kSectorBytes);
    // The lower limit of 1 covers records smaller than a cluster. With 1024-byte records and 8
    // sectors per cluster, 2 / 8 gives 0 and becomes 1, while MaxRecPerCluster is 8 / 2 = 4. With
    // 4096-byte records and one-sector clusters it is the other way round: 8 clusters per record
    // and MaxRecPerCluster 1.
    ClusPerFileRecord = static_cast<uint16_t>(std::max<uint32_t>(1, SecPerFileRecord / spc));
    SecPerIndexBlock = static_cast<uint16_t>(BytesPerIndexBlock / kSectorBytes);
    ClusPerIndexBlock = static_cast<uint16_t>(std::max<uint32_t>(1, SecPerIndexBlock / spc));
    MaxRecPerCluster = static_cast<int16_t>(std::max<uint32_t>(1, spc / SecPerFileRecord));
    // Counted from the start of the device, one past the volume's last sector.
    EndSector = PartOfs + TotalSectors();
    DebugOutput(StrFormat("SecPerFileRecord: %d", SecPerFileRecord), 1);
    DebugOutput(StrFormat("ClusPerFileRecord: %d", ClusPerFileRecord), 1);
    DebugOutput(StrFormat("SecPerIndexBlock: %d", SecPerIndexBlock), 1);
    DebugOutput(StrFormat("ClusPerIndexBlock: %d", ClusPerIndexBlock), 1);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: CountOfClustes: %lld, BytesPerClus: %u, SecPerFileRecord: %d, "
                          "SecPerIndexBlock: %d, ClusPerIndexBlock: %d",
                          static_cast<long long>(CountOfClusters), BytesPerClus, SecPerFileRecord, SecPerIndexBlock,
                          ClusPerIndexBlock),
                1);

    try {
      result = LoadMFT(silent);
    } catch (const std::exception& e) {
      DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: LOADMFT EXCEPTION occured: %s at address: %p ", e.what(),
                            static_cast<const void*>(this)),
                  1);
      result = false;
    }
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: LoadMFT=%d (1 if properly loaded)", result ? 1 : 0), 1);
    // Needs the loaded MFT, since it reads its record by number. Its outcome does not change the
    // result: a volume without a name or with the dirty flag still mounts.
    if (result) ReadVolumeInformation(silent);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(this)),
                1);
  }
  DebugOutput("TNTFSdrive.CalcDriveInfo: done-----------------------------", 1);
  return result;
}

void TNTFSdrive::ReadVolumeInformation(bool silent) {
  std::vector<uint8_t> record;
  // MFT record 3 is $Volume.
  if (!ReadFileRecord(3, record)) return;
  TNTFSAttrData data;
  std::vector<uint8_t> value;
  if (OpenAttribute(record, atVolumeName, u"", data) && ReadAttribute(data, value, kMaxVolumeNameBytes)) {
    DebugOutput("Attribute \"VolumeName\" found...", 1);
    // The name is stored as UTF-16 little-endian without a terminator; an odd last byte is dropped
    // by the division.
    std::u16string name(value.size() / 2, u'\0');
    for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(GetLE16(&value[2 * i]));
    Name = name;
    DebugOutput(StrFormat("VolumeName is: %s", Utf16ToUtf8(Name).c_str()), 1);
  }
  // The version is in bytes 8 and 9 and the flags are in bytes 10 and 11, so a value shorter than
  // 12 bytes is passed over.
  if (OpenAttribute(record, atVolumeInformation, u"", data) && ReadAttribute(data, value, kMaxVolumeInfoBytes) &&
      value.size() >= 12) {
    const uint16_t flags = GetLE16(&value[10]);
    DebugOutput(StrFormat("TNTFSdrive.CalcDriveInfo: Volume MajorVersion: %d, MinorVersion: %d, flags: %d "
                          "(TNTFSdrive.MountDrive)",
                          value[8], value[9], flags),
                1);
    if (flags & 1) {
      DebugOutput("TNTFSdrive.CalcDriveInfo: Dirty flag set. Run chkdsk /f or restart Windows to fix this problem.", 1);
      if (!silent)
        StopBox(FillPlaceholders(
            Translate("NTFS dirty flag set on %s. Run chkdsk /f or restart Windows to fix this problem."), {Name}));
    }
  }
}

// Works in two steps, because the MFT describes its own position: record 0 is read from the
// cluster the boot sector names, then its first data extent is used to find the remaining ones.
// Needs the geometry that CalcDriveInfo sets.
bool TNTFSdrive::LoadMFT(bool silent) {
  DebugOutput("TNTFSdrive.LoadMFT: entered...", 1);
  MFTRecord.clear();
  MFTData = TNTFSAttrData();
  unitCache_ = TUnitCache();
  ClearMFTChunks();
  if (!ValidRecordSize(BytesPerFileRecord) || BytesPerClus == 0) return false;
  const int64_t start = MetaMFTStartLcn();
  // start is limited to the volume first, so the product cannot overflow; the last test then makes
  // sure that the whole record lies inside the volume.
  if (start < 0 || start >= CountOfClusters ||
      start * BytesPerClus > CountOfClusters * static_cast<int64_t>(BytesPerClus) - BytesPerFileRecord)
    return false;
  std::vector<uint8_t> record(BytesPerFileRecord);
  // Read by sector because ReadFileRecord would need MFTData, which does not exist yet.
  if (!ReadSectorRange(start * SectorsPerCluster(), BytesPerFileRecord / kSectorBytes, record.data())) return false;
  DebugOutput("TNTFSdrive.LoadMFT: Fixing up sequence array...", 1);
  // NTFS replaces the last two bytes of each 512-byte sector of a record with a check number. They
  // must be put back before attributes that cross a sector end are parsed.
  ApplyFixup(record.data(), record.size());
  DebugOutput("TNTFSdrive.LoadMFT: ...............MFT loaded...", 1);
  if (!IsFileRecord(record)) {
    if (!silent) StopBox(Translate("NTFS file system error: system file ($MFT) is not valid."));
    return false;
  }
  MFTRecord = std::move(record);
  // The first extent of the MFT's data lies in its own record; it is enough
  // to reach the extension records that hold the others.
  TNTFSAttrData first;
  // Only an extent that starts at VCN 0 can serve, as it maps the lowest record numbers.
  if (const auto attr = FindAttributeSimple(MFTRecord, atData, 0); attr && attr->NonResident && attr->FirstVcn == 0) {
    first.Attr = *attr;
    first.Runs.Append(attr->RunList(MFTRecord), 0, CountOfClusters);
  }
  // Must be in place before OpenAttribute: the extension records it may have to read are
  // themselves found through MFTData.
  MFTData = std::move(first);
  TNTFSAttrData all;
  // Record reads use the runs as they are stored, so resident or compressed data is not taken
  // over. In that case MFTData keeps what the first step found, and the load still succeeds.
  if (OpenAttribute(MFTRecord, atData, u"", all) && all.NonResident() && !all.Compressed())
    MFTData = std::move(all);
  else
    DebugOutput("TNTFSdrive.LoadMFT: the MFT's data runs cannot be decoded; records are read as if contiguous", 1);
  // Chunks read through the first extent alone may lack what the others hold.
  ClearMFTChunks();
  return true;
}

// Reads the boot sector, computes the geometry with CalcDriveInfo, then loads the bitmap and the
// bad-cluster list. A failed boot sector read or CalcDriveInfo cannot be overridden; a missing
// bitmap or list can, by a mount that is not full or by MountBadDrives.
bool TNTFSdrive::MountDrive(bool silent, bool full) {
  DebugOutputTimed("TNTFSdrive.MountDrive: entered...", 1);
  bool result = false;
  try {
    bool haveBoot = true;
    // A rebuilt boot sector exists only in bootb; reading sector 0 again would overwrite it with
    // the damaged one.
    if (!(Flags & dfBootSectorRebuilt)) {
      // Read into a local buffer, so a failed read leaves the previous bootb as it was.
      std::array<uint8_t, 512> sector{};
      haveBoot = ReadSec(1, sector.data(), true, 0);
      if (haveBoot) bootb = sector;
    }
    if (haveBoot) {
      const bool calculated = CalcDriveInfo(silent);
      // Done even when CalcDriveInfo failed, so a drive whose boot sector could be read has its
      // top folders although it is not mounted.
      CreateRootDirectories();
      result = calculated;
      if (result) {
        const TNTFSOptions options = GetNTFSOptions();
        // Without this option the bitmap stays empty, and IsClusterUsed then answers false for any
        // cluster.
        if (options.UseClusBitmap) {
          ReadBitmap();
          result = !ClusBitmap.empty();
        }
        // The bad-cluster list is loaded whenever it can be: reads that skip
        // bad clusters need it even where the mount does not.
        ReadBadClus();
        // Not empty does not mean that bad clusters exist: on a healthy volume $Bad is one sparse
        // run over the whole volume, so the list holds a hole and passes.
        if (result) result = !BadClusters.Empty();
        if (!full || options.MountBadDrives) result = true;
      }
    }
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.MountDrive", e);
  }
  // AddDriveToTreeLeft reads this flag and leaves out the search for deleted files on a drive that
  // is not mounted.
  if (result)
    Flags &= ~static_cast<uint32_t>(dfNotMounted);
  else
    Flags |= dfNotMounted;
  DebugOutputTimed("TNTFSdrive.MountDrive: done", 1);
  return result;
}

void TNTFSdrive::ReadBitmap() {
  DebugOutputTimed("TNTFSdrive.ReadBitmap: entered, reading $Bitmap into memory...", 1);
  ClusBitmap.clear();
  try {
    std::vector<uint8_t> record;
    TNTFSAttrData data;
    // MFT record 6 is $Bitmap; its unnamed data holds one bit per cluster.
    if (ReadFileRecord(6, record) && OpenAttribute(record, atData, u"", data)) {
      const int64_t bytes = data.DataSize();
      // The limit of 2^56 bytes keeps bytes * 8 within the 2^59 bits that BitmapSizeFits accepts.
      // Testing the fit before the resize also keeps a damaged size from asking for a huge buffer.
      // Example: 1000000 clusters match a bitmap of 125000 bytes.
      if (bytes > 0 && bytes <= (int64_t{1} << 56) && BitmapSizeFits(bytes * 8, CountOfClusters)) {
        ClusBitmap.resize(static_cast<size_t>(bytes));
        bool readError = false;
        // All or nothing: parts that cannot be read come back as zeros, which would make used
        // clusters look free.
        if (BlockReadAttribute(data, false, false, bytes, 0, ClusBitmap.data(), &readError) != bytes || readError)
          ClusBitmap.clear();
      } else {
        DebugOutput(StrFormat("TNTFSdrive.ReadBitmap: $Bitmap of %lld bytes does not fit %lld clusters",
                              static_cast<long long>(bytes), static_cast<long long>(CountOfClusters)),
                    1);
      }
    }
  } catch (const std::exception& e) {
    ClusBitmap.clear();
    DebugOutput(StrFormat("TNTFSdrive.ReadBitmap: Error reading bitmap, EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(this)),
                1);
  }
  DebugOutputTimed("TNTFSdrive.ReadBitmap: done", 1);
}

void TNTFSdrive::ReadBadClus() {
  DebugOutputTimed("TNTFSdrive.ReadBadClus: entered, checking for $BadClus...", 1);
  // Cleared before the reads below, so an old list cannot make them skip clusters.
  BadClusters.Clear();
  try {
    std::vector<uint8_t> record;
    TNTFSAttrData data;
    // MFT record 8 is $BadClus. Only the run list of its $Bad stream is wanted; the stream's data
    // is not read.
    if (ReadFileRecord(8, record) && OpenAttribute(record, atData, u"$Bad", data) && data.NonResident())
      BadClusters = data.Runs;
  } catch (const std::exception& e) {
    BadClusters.Clear();
    DebugOutput(StrFormat("TNTFSdrive.ReadBadClus: Error reading badclus, EXCEPTION occured: %s at address: %p",
                          e.what(), static_cast<const void*>(this)),
                1);
  }
  // Chunks read before hold the bad clusters' bytes, not the zeros they read as now.
  ClearMFTChunks();
  DebugOutputTimed("TNTFSdrive.ReadBadClus: done", 1);
}

// False can mean free, outside the bitmap or no bitmap at all, so a caller that looks for free
// clusters has to test ClusBitmap and the range itself.
bool TNTFSdrive::IsClusterUsed(int64_t cluster) const {
  if (ClusBitmap.empty() || cluster < 0) return false;
  const uint64_t byte = static_cast<uint64_t>(cluster) / 8;
  if (byte >= ClusBitmap.size()) return false;
  // The lowest bit of a byte stands for its first cluster: cluster 19 is bit 3 of byte 2.
  return (ClusBitmap[byte] >> (cluster % 8)) & 1;
}
