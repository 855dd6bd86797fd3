// The lost-volume scan of TFATAnalyser, sector by sector: first sectors of
// FATs and their copies, folder sectors kept for the end of the scan, and the
// drive rebuilt from a FAT and the root folder that follows it.
#include "engine/fat/fatlostvolumes.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

#include "core/buffers.h"
#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/numbertext.h"
#include "core/options.h"
#include "core/strformat.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatrecord.h"
#include "engine/model/drivelist.h"

// The options used when there is no main form to ask, as GetFATLostVolumeOptions shows.
TFATLostVolumeOptions FATLostVolumeOptions;

// Returns a copy, so a scan started with it keeps its settings even when the user changes the
// options meanwhile.
TFATLostVolumeOptions GetFATLostVolumeOptions() {
  if (!MainForm || !MainForm->Options) return FATLostVolumeOptions;
  const TOptions& o = *MainForm->Options;
  TFATLostVolumeOptions result;
  result.RemoveIfDrvCountGreater = o.FATAnalyser_removeIfDrvCountGreater;
  result.RemoveRootDirChildrenCountLess = o.FATAnalyser_removeRootDirChildrenCountLess;
  result.RebuildFolderStruc = o.RebuildFolderStruc;
  return result;
}

namespace {

constexpr uint8_t kMediaBytes[] = {0xF0, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE};
// FAT tables hold more than this many chained pairs in their first sector.
constexpr int kMinChainedPairs = 32;
// Sectors of the root region a rebuilt FAT12 or FAT16 drive gets when the
// data start is not known: the usual 224 and 512 records.
constexpr int64_t kRootSectorsFAT12 = 14;
// Both counts are in sectors of 512 bytes with 16 records each: 14 * 16 = 224 and 32 * 16 = 512.
// AnalyseSecAddLostDrive scales them to the device's sector size.
constexpr int64_t kRootSectorsFAT16 = 32;

// The top byte is widened to unsigned before the shift, since shifting it as an int could reach
// the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// FAT entry n of a table of that type in buffer; 0 past length.
uint32_t FATEntry(const uint8_t* buffer, size_t length, uint8_t type, size_t n) {
  switch (type) {
    // FAT32 uses only 28 bits of an entry; the top four are reserved and masked off.
    case ftFAT32: return n * 4 + 3 < length ? Le32(buffer + n * 4) & 0x0FFFFFFF : 0;
    case ftFAT16: return n * 2 + 1 < length ? Le16(buffer + n * 2) : 0;
    default: {
      // FAT12 entries take a byte and a half. Entry 3 begins at byte 3 + 1 = 4 and, being odd, is
      // the upper 12 bits of the word there; entry 2 at byte 3 is the lower 12 bits.
      const size_t at = n + n / 2;
      if (at + 1 >= length) return 0;
      const uint16_t word = Le16(buffer + at);
      return (n & 1) ? word >> 4 : word & 0x0FFF;
    }
  }
}

// Sectors-per-cluster values as bits (bit k: 2^k sectors): every value the
// one-byte field holds, 1 to 128.
constexpr int kMaxSecPerClusBit = 7;
// Eight bits, 0xFF. The functions that measure cluster sizes return such masks, so their findings
// combine with a plain AND.
constexpr uint32_t kEverySecPerClus = (1u << (kMaxSecPerClusBit + 1)) - 1;

// Meant for FAT12 and FAT16 only: any other type gets the FAT12 value, so callers rule out FAT32
// first.
int64_t RootSectorsOf(uint8_t type) { return type == ftFAT16 ? kRootSectorsFAT16 : kRootSectorsFAT12; }

}  // namespace

// Copies 512 bytes and returns their index. Indexes are handed out one after the other, which lets
// a folder be kept as a first index and a count. Growing adds a chunk and leaves the stored
// sectors where they are.
uint64_t TFolderSectorStore::Add(const uint8_t* sector) {
  if (count_ % kChunkSectors == 0) chunks_.push_back(std::make_unique_for_overwrite<uint8_t[]>(kChunkSectors * 512));
  std::memcpy(chunks_.back().get() + count_ % kChunkSectors * 512, sector, 512);
  return count_++;
}

// The count has to go back to zero together with the chunks, because Add makes a new chunk only at
// a multiple of the chunk size.
void TFolderSectorStore::Clear() {
  chunks_.clear();
  count_ = 0;
}

TFATAnalyser::TFATAnalyser() = default;

TFATAnalyser::~TFATAnalyser() = default;

// Looks at the table's first entry, which holds the media byte with the bits above it set. Only
// the wanted bits must be set and others are ignored. A table may match several types: one
// beginning F8 FF FF 0F passes all three tests, so the type is settled by DetectFATTable and not
// here.
bool TFATAnalyser::MatchesMedia(const uint8_t* sector, uint8_t fatType) {
  for (uint8_t media : kMediaBytes) {
    switch (fatType) {
      case ftFAT32: {
        const uint32_t want = 0x0FFFFF00u | media;
        if ((Le32(sector) & want) == want) return true;
        break;
      }
      case ftFAT16: {
        const uint16_t want = static_cast<uint16_t>(0xFF00u | media);
        if ((Le16(sector) & want) == want) return true;
        break;
      }
      case ftFAT12: {
        const uint16_t want = static_cast<uint16_t>(0x0F00u | media);
        if ((Le16(sector) & want) == want) return true;
        break;
      }
      default: return false;
    }
  }
  return false;
}

// The quick test for every scanned sector, which spares most of them the entry count in
// DetectFATTable. A null sector gives false.
bool TFATAnalyser::IsFATStart(const uint8_t* sector) {
  return sector && (MatchesMedia(sector, ftFAT32) || MatchesMedia(sector, ftFAT16) || MatchesMedia(sector, ftFAT12));
}

// Recognises a table by files stored in one piece, whose entries each name the next cluster. Types
// are tried from the widest entry to the narrowest and the first that fits wins. The outputs are
// written only when the result is true.
bool TFATAnalyser::DetectFATTable(const uint8_t* buffer, size_t length, uint32_t& highestEntry, uint8_t& fatType,
                                  bool& mediaMatch) {
  if (!buffer) return false;
  for (uint8_t type : {ftFAT32, ftFAT16, ftFAT12}) {
    // A 512-byte sector holds 128 entries of FAT32, 256 of FAT16 or 341 whole ones of FAT12.
    const size_t entries = type == ftFAT32 ? length / 4 : type == ftFAT16 ? length / 2 : length * 2 / 3;
    const bool media = MatchesMedia(buffer, type);
    int pairs = 0;
    uint32_t highest = 0;
    // Entries 0 and 1 of a table are reserved and name no cluster, so they are left out when the
    // buffer begins with the media entry. Without it the buffer may come from the middle of a
    // table, where every entry counts.
    for (size_t n = media ? 2 : 0; n + 1 < entries; ++n) {
      const uint32_t entry = FATEntry(buffer, length, type, n);
      const uint32_t next = FATEntry(buffer, length, type, n + 1);
      highest = std::max(highest, entry);
      // Neighbouring entries 3, 4, 5 make two pairs. The second value must be a used entry as
      // well, so the end of a chain does not count.
      if (ClassifyFATEntry(type, entry) == fekUsed && ClassifyFATEntry(type, next) == fekUsed && next == entry + 1)
        ++pairs;
    }
    if (pairs > kMinChainedPairs) {
      highestEntry = highest;
      fatType = type;
      mediaMatch = media;
      return true;
    }
  }
  return false;
}

// Recognises the first sector of a subfolder by its two leading records, "." and "..". The
// clusters are written only on success, and the own cluster is then at least 2, which the callers
// rely on when they subtract 2 from it.
bool TFATAnalyser::IsDotDirectorySector(const uint8_t* sector, uint32_t& ownCluster, uint32_t& parentCluster) {
  TFATRecord first, second;
  std::memcpy(first.Bytes, sector, TFATRecord::kSize);
  std::memcpy(second.Bytes, sector + TFATRecord::kSize, TFATRecord::kSize);
  // The short name without blanks is dots alone (every sector is tested:
  // no text is made for it).
  auto isFolderNamed = [](const TFATRecord& r, int dots) {
    if (!(r.Attr() & kFATAttrDirectory) || r.IsLongName()) return false;
    int seen = 0;
    for (int i = 0; i < 11; ++i) {
      if (r.Bytes[i] == ' ') continue;
      // Dots may stand only in the eight name bytes; the three extension bytes have to be blank.
      if (r.Bytes[i] != '.' || i >= 8) return false;
      ++seen;
    }
    return seen == dots;
  };
  if (!isFolderNamed(first, 1) || !isFolderNamed(second, 2)) return false;
  // A folder's own cluster is a data cluster; "." naming 0 or 1 is damage.
  if (first.Cluster() < 2) return false;
  ownCluster = first.Cluster();
  // Taken as it is, without a range check; 0 is how FAT names the root folder as parent.
  parentCluster = second.Cluster();
  return true;
}

bool TFATAnalyser::IsLabelRecord(const uint8_t* record) {
  TFATRecord r;
  std::memcpy(r.Bytes, record, TFATRecord::kSize);
  if (!(r.Attr() & kFATAttrVolumeLabel) || r.HighCluster() != 0 || r.LowCluster() != 0) return false;
  // Long-name records carry the label bit too. Where a short record has its high cluster, they
  // hold a character of the name, and that is zero only in the record where the name ends. That
  // record is the one with 0x40, so it is ruled out here and the others fail the cluster test.
  return !(r.IsLongName() && (r.Order() & 0x40));
}

bool TFATAnalyser::HasLabelRecord(const uint8_t* sector) {
  for (size_t at = 0; at + TFATRecord::kSize <= 512; at += TFATRecord::kSize)
    if (IsLabelRecord(sector + at)) return true;
  return false;
}

// Guesses the cluster size from the device's sector count alone; 0 means no guess. The value only
// serves until folders or files measure the real size.
uint16_t TFATAnalyser::GuessSecPerClus(uint8_t fatType, int64_t t) {
  // Accepts two percent either way in whole numbers: near(360) takes 353 to 367.
  auto near = [t](int64_t s) { return s - s * 2 / 100 <= t && t <= s + s * 2 / 100; };
  switch (fatType) {
    case ftFAT12:
      if (near(180) || near(360)) return 2;
      if (near(614) || near(737)) return 1;
      if (near(1474)) return 2;
      return 1;
    case ftFAT16: {
      // The larger steps would not fit the one-byte field: 128 is the last.
      uint16_t s = 1;
      // The limit and the cluster size double together, so the cluster count stays below 65536.
      // With 300000 sectors the limits 65536, 131072 and 262144 are passed and 524288 gives 8.
      for (int64_t limit = 0x10000; limit <= 0x800000; limit *= 2, s = static_cast<uint16_t>(s * 2))
        if (t < limit) return s;
      return t < 0x2000000 ? 128 : 0;
    }
    case ftFAT32: {
      if (t < 0x20000) return 1;
      if (t < 0x40000) return 2;
      if (t < 0x80000) return 4;
      if (t < 0x1000000) return 8;
      if (t < 0x2000000) return 16;
      if (t < 0x4000000) return 32;
      return 0;
    }
    default: return 0;
  }
}

// The second source for a cluster size, used when the scan ended without a guess. Here 0 stands
// for a size the table has no cluster size for, and for FAT12.
uint16_t TFATAnalyser::TableSecPerClus(uint8_t fatType, int64_t t) {
  struct Row {
    int64_t sectors;
    uint16_t secPerClus;
  };
  static constexpr Row kFAT16[] = {{8400, 0},     {32680, 2},    {262144, 4},   {524288, 8},
                                   {1048576, 16}, {2097152, 32}, {4194304, 64}, {0xFFFFFFFF, 0}};
  static constexpr Row kFAT32[] = {{66600, 0},     {532480, 1},    {16777216, 8},
                                   {33554432, 16}, {67108864, 32}, {0xFFFFFFFF, 64}};
  // Takes the first row whose bound is not below t, so the rows must stay in ascending order:
  // 300000 sectors of FAT16 stop at the 524288 row and give 8.
  auto pick = [t](const auto& table) -> uint16_t {
    for (const Row& row : table)
      if (t <= row.sectors) return row.secPerClus;
    return 0;
  };
  if (fatType == ftFAT16) return pick(kFAT16);
  if (fatType == ftFAT32) return pick(kFAT32);
  return 0;
}

// Turns the size of one FAT into the number of clusters it can describe; the two reserved entries
// come off. The type is passed by reference and may come back smaller, because the cluster count
// is what defines a FAT's type.
int64_t TFATAnalyser::ClustersOfFAT(int64_t fatSectors, uint8_t& fatType, uint32_t bytesPerSector) {
  const int64_t bytes = fatSectors * bytesPerSector;
  auto count = [bytes](uint8_t type) -> int64_t {
    switch (type) {
      case ftFAT12: return bytes * 2 / 3 - 2;
      case ftFAT16: return bytes / 2 - 2;
      default: return bytes / 4 - 2;
    }
  };
  int64_t clusters = count(fatType);
  uint8_t retyped = fatType;
  if (clusters < 4085)
    retyped = ftFAT12;
  else if (clusters < 65525)
    retyped = ftFAT16;
  // Only a smaller type: a FAT12 table with spare room stays FAT12.
  if (retyped < fatType) {
    // Example: 8 sectors of 512 bytes as FAT16 give 4096 / 2 - 2 = 2046 clusters, too few for
    // FAT16. The type becomes FAT12 and the same bytes give 4096 * 2 / 3 - 2 = 2728. The
    // comparison needs the type constants to ascend from FAT12 to FAT32.
    fatType = retyped;
    clusters = count(fatType);
  }
  return clusters;
}

// Builds a boot sector in memory for a volume that has lost its own. Values are limited to what
// their fields hold, so odd measurements cannot wrap around.
TFATBootSector TFATAnalyser::BuildBootSector(int64_t clusterCount, uint32_t copies, int64_t fatSize,
                                             uint32_t rootCluster, uint16_t rootEntries, uint16_t secPerClus,
                                             uint8_t fatType, bool removable, uint16_t bytesPerSector) {
  TFATBootSector bs;
  const uint16_t bps = bytesPerSector == 1024 || bytesPerSector == 2048 || bytesPerSector == 4096 ? bytesPerSector : 512;
  const uint16_t spc = static_cast<uint16_t>(std::clamp<uint16_t>(secPerClus, 1, 128));
  const int64_t size = std::clamp<int64_t>(fatSize, 0, 0x7FFFFFFF);
  const int64_t clusters = std::clamp<int64_t>(clusterCount, 0, 0x7FFFFFFF);
  bs.SetBytesPSec(bps);
  bs.SetSecPerClus(static_cast<uint8_t>(spc));
  // One reserved sector, the boot sector itself: callers therefore place the volume one sector
  // before the first FAT.
  bs.SetRsvdSecCnt(1);
  bs.SetNumFATs(static_cast<uint8_t>(std::min<uint32_t>(copies, 255)));
  int64_t rootSectors = 0;
  if (fatType == ftFAT32) {
    // A zero in the 16-bit size field is how readers recognise FAT32 and turn to the 32-bit field.
    bs.SetFATsz16(0);
    bs.SetFATsz32(static_cast<uint32_t>(size));
    bs.SetRootClus(rootCluster);
  } else {
    bs.SetRootEntCnt(rootEntries);
    bs.SetFATsz16(static_cast<uint16_t>(std::min<int64_t>(size, 0xFFFF)));
    // Rounds up to whole sectors: 224 records take 7168 bytes, 14 sectors of 512. FAT32 has no
    // such region, so the count stays 0 there.
    rootSectors = (static_cast<int64_t>(rootEntries) * 32 + bps - 1) / bps;
  }
  // Adds up the whole volume. Two FATs of 9 sectors, the boot sector, 14 root sectors and 2847
  // clusters of one sector give 18 + 1 + 14 + 2847 = 2880.
  const int64_t total =
      std::min<int64_t>(size * std::min<uint32_t>(copies, 255) + 1 + rootSectors + spc * clusters, 0x7FFFFFFF);
  // The 16-bit field is used when the total fits; otherwise it must be zero so that the 32-bit one
  // counts.
  if (total > 0xFFFF) {
    bs.SetTotSec16(0);
    bs.SetTotSec32(static_cast<uint32_t>(total));
  } else {
    bs.SetTotSec16(static_cast<uint16_t>(total));
  }
  bs.SetMedia(removable ? 0xF0 : 0xF8);
  return bs;
}

// Limits the sector size to the values BuildBootSector accepts and takes 512 for anything else, so
// sizes computed by the callers agree with the boot sector.
uint16_t TFATAnalyser::RebuiltSectorBytes(const TDevice& device) {
  const uint16_t bytes = device.BytesPerSector;
  return bytes == 1024 || bytes == 2048 || bytes == 4096 ? bytes : 512;
}

// Label "DATA" padded with blanks and number 3 give "DATA (3) FAT (rebuilt)" before translation;
// an empty or blank label leaves only the part from the bracket on.
std::u16string RebuiltDriveName(std::u16string label, int number) {
  std::erase(label, u'\0');
  while (!label.empty() && label.back() == u' ') label.pop_back();
  if (!label.empty()) label += u' ';
  return label + u"(" + NumberText(number) + u") " + Translate("FAT (rebuilt)");
}

// Forgets what was learned about the open FAT's cluster size, data start and root. It leaves
// FATOpen, the FAT list and the found folders alone. Whoever still needs the root sector or the
// guess must store them in PendingDrives first.
void TFATAnalyser::ResetFATState() {
  TFATScanState& s = *scan_;
  s.SecPerClusGuess = 0;
  s.FirstDataSectorGuess = 0;
  s.RunLength = 0;
  s.RootFound = false;
  s.FolderSeen = false;
  s.RootSector = 0;
  s.RunAtRoot = 0;
}

// Begins a scan and drops the state of an earlier one. Has to run before AnalyseSec, which does
// nothing without a state and a device. Device and list are kept as plain pointers and must live
// until AnalyseSecStop is done.
void TFATAnalyser::AnalyseSecStart(TDevice* device, TDriveList* drives, const TFATLostVolumeOptions& options) {
  scan_ = std::make_unique<TFATScanState>();
  scan_->Device = device;
  scan_->Drives = drives;
  scan_->Options = options;
  if (device) {
    const uint64_t bytes =
        static_cast<uint64_t>(std::max<int64_t>(device->TotalSec, 0)) * std::max<uint16_t>(device->BytesPerSector, 1);
    // A file's size field has 32 bits, so no record can claim more, however large the device.
    scan_->LargestSize = std::min<uint64_t>(bytes, 0xFFFFFFFFull);
    // No cluster is smaller than a sector, so the sector count bounds every cluster number.
    scan_->HighestCluster = static_cast<uint32_t>(std::clamp<int64_t>(device->TotalSec, 0, 0xFFFFFFFF));
  }
}

// Counts drives as soon as they are queued; AnalyseSecStop takes off those that fail. Afterwards
// there is no state left and the result is 0.
int32_t TFATAnalyser::DrivesRebuilt() const { return scan_ ? scan_->DrivesRebuilt : 0; }

int64_t TFATAnalyser::FolderSectors() const { return scan_ ? scan_->FolderSectors : 0; }

// Takes a FAT's first sector either as a further copy of the open FAT or as a new FAT. True means
// only that a new one was added; a recognised copy returns false.
bool TFATAnalyser::addLostFAT(const uint8_t* sector, int64_t at, bool mayOpen, uint32_t highestEntry, uint8_t fatType) {
  TFATScanState& s = *scan_;
  // Only the open FAT takes copies: a like FAT further on belongs to
  // another volume, and copies follow each other at one FAT size.
  if (s.FATOpen && !s.FATs.empty()) {
    TLostFAT& last = s.FATs.back();
    // Copies may differ by a few bytes, as when one was not updated, so up to 15 of the 512 may be
    // different.
    if (last.FATType == fatType && CountDiffBytes(sector, s.FATCopy, 512) < 16) {
      // The distance to the second copy is the FAT's size. With the first at 63 and the second at
      // 263 it is 200 sectors, and a third copy is then expected at 63 + 200 * 2 = 463. This
      // replaces any size estimated from a folder.
      if (last.Copies == 1 && at > last.StartSector) {
        last.Copies = 2;
        last.EndSector = at - 1;
        last.SizeSectors = at - last.StartSector;
      } else if (last.SizeSectors > 0 && at == last.StartSector + last.SizeSectors * last.Copies) {
        ++last.Copies;
      } else {
        // Looks like the open FAT but stands where no copy belongs, so it changes nothing.
        return false;
      }
      last.HighestEntry = std::max(last.HighestEntry, highestEntry);
      return false;
    }
  }
  if (!mayOpen) return false;
  // A drive rebuilt from this FAT needs its boot sector before it.
  if (at < 1) return false;
  DebugOutput(
      StrFormat("TFATAnalyser.addLostFAT: FAT found at sector %lld, type: %d", static_cast<long long>(at), fatType), 1);
  TLostFAT fat;
  fat.StartSector = at;
  fat.FATType = fatType;
  fat.HighestEntry = highestEntry;
  s.FATs.push_back(fat);
  // Kept for comparison with the copies that may follow.
  std::memcpy(s.FATCopy, sector, 512);
  return true;
}

// Stores a folder sector and either lengthens the current folder or begins a new one. It relies on
// sectors arriving in ascending order, since a folder grows only by the sector directly after the
// last one.
void TFATAnalyser::AddFolderSector(int64_t sector, const uint8_t* buffer, bool dot, uint32_t ownCluster,
                                   uint32_t parentCluster) {
  TFATScanState& s = *scan_;
  // A "." sector is the start of a folder and so never continues another.
  const bool continues =
      s.CurrentList >= 0 && !dot && s.LastSectorFull && sector == s.LastFolderSector + 1 && !s.StoreFull;
  if (!continues) s.CurrentList = -1;
  if (s.Store.Bytes() + 512 > kMaxFolderBytes) {
    if (!s.StoreFull)
      DebugOutput(StrFormat("TFATAnalyser.AnalyseSec: %llu bytes of folder sectors kept; no further folders are "
                            "collected",
                            static_cast<unsigned long long>(kMaxFolderBytes)),
                  1);
    // Once set, this stays for the rest of the scan. Folders already collected are kept, and the
    // sector below is still counted.
    s.StoreFull = true;
    s.CurrentList = -1;
  } else {
    if (continues) {
      // CurrentList is 0 for the dot folders, 1 for the others and -1 for none. The folder is
      // found by index, since a pointer would not survive the list's growth.
      std::vector<TFoundFolder>& list = s.CurrentList == 0 ? s.DotFolders : s.OtherFolders;
      TFoundFolder& folder = list[s.CurrentIndex];
      // A run continues only at the end of the store: the folder's sectors
      // stay together.
      if (folder.First + folder.Sectors == s.Store.Count()) {
        ++folder.Sectors;
      } else {
        s.CurrentList = -1;
      }
    }
    if (s.CurrentList < 0) {
      TFoundFolder folder;
      folder.Sector = sector;
      // Has to be read before the sector is added below, as it is the index the sector is about to
      // get.
      folder.First = s.Store.Count();
      folder.Sectors = 1;
      folder.Cluster = dot ? ownCluster : 0;
      folder.Parent = dot ? parentCluster : 0;
      std::vector<TFoundFolder>& list = dot ? s.DotFolders : s.OtherFolders;
      list.push_back(folder);
      s.CurrentList = dot ? 0 : 1;
      s.CurrentIndex = list.size() - 1;
    }
    s.Store.Add(buffer);
  }
  // The next sector may continue this folder when this one holds no end
  // record.
  s.LastSectorFull = true;
  // A zero first byte marks the end of the records, so whatever follows in the next sector belongs
  // to something else.
  for (size_t at = 0; at < 512; at += TFATRecord::kSize)
    if (buffer[at] == 0) {
      s.LastSectorFull = false;
      break;
    }
  s.LastFolderSector = sector;
  ++s.FolderSectors;
}

// Refines the open FAT's figures from each sector scanned while it is open. The order matters: the
// cluster size gives the data start, that gives the FAT's size, and that the cluster count. The
// FAT list must not be empty.
void TFATAnalyser::UpdateEstimates(int64_t sector, bool dot, uint32_t ownCluster) {
  TFATScanState& s = *scan_;
  TLostFAT& fat = s.FATs.back();
  if (s.SecPerClusGuess == 0) s.SecPerClusGuess = GuessSecPerClus(fat.FATType, s.Device->TotalSec);
  if (dot && s.SecPerClusGuess != 0) {
    // Cluster 10 at sector 1000 with a guess of 8 puts the data start at 1000 - 8 * 8 = 936.
    auto estimate = [&] { return sector - static_cast<int64_t>(ownCluster - 2) * s.SecPerClusGuess; };
    s.FirstDataSectorGuess = estimate();
    // A start at or before the device's first sector means that the clusters are smaller than
    // guessed. For cluster 20 at sector 100, 8 gives -44 and 4 gives 28, so 4 is kept.
    while (s.FirstDataSectorGuess <= 0 && s.SecPerClusGuess > 1) {
      s.SecPerClusGuess = static_cast<uint16_t>(s.SecPerClusGuess / 2);
      s.FirstDataSectorGuess = estimate();
    }
    if (s.FirstDataSectorGuess <= 0) {
      // Not even one sector per cluster fits, so this folder tells nothing; a zero guess is made
      // anew with the next sector.
      s.SecPerClusGuess = 0;
      s.FirstDataSectorGuess = 0;
    }
  }
  // Only when no second copy has measured the FAT. Its end is then taken as the sector before the
  // data, or before the root region on FAT12 and FAT16: data start 936 on FAT16 gives 936 - 1 - 32
  // = 903.
  if (fat.EndSector == 0 && s.FirstDataSectorGuess > 0) {
    fat.EndSector = s.FirstDataSectorGuess - 1 - (fat.FATType == ftFAT32 ? 0 : RootSectorsOf(fat.FATType));
    fat.SizeSectors = std::clamp<int64_t>(fat.EndSector - fat.StartSector + 1, 0, 0x7FFFFFFF);
  }
  // Done once, while the count is still 0; the call may also lower the stored FAT type.
  if (fat.ClusterCount == 0 && fat.SizeSectors != 0)
    fat.ClusterCount = ClustersOfFAT(fat.SizeSectors, fat.FATType, RebuiltSectorBytes(*s.Device));
  // A FAT can have room for more clusters than the device has left after the data start.
  if (fat.ClusterCount > 0 && s.SecPerClusGuess != 0 && s.FirstDataSectorGuess > 0)
    fat.ClusterCount = std::min(fat.ClusterCount,
                                std::max<int64_t>(s.Device->TotalSec - s.FirstDataSectorGuess, 0) / s.SecPerClusGuess);
}

// Handles one sector of the scan; sectors are expected in ascending order. It looks for a FAT
// start first, then collects folder sectors, and last uses them to find the open FAT's root.
// Drives are only queued here and built in AnalyseSecStop. Calls without a scan, device or full
// 512 bytes are ignored.
void TFATAnalyser::AnalyseSec(int64_t sector, uint32_t available, const uint8_t* buffer) {
  if (!scan_ || !scan_->Device || !buffer || available < 512 || sector < 0) return;
  TFATScanState& s = *scan_;
  try {
    uint32_t highest = 0;
    uint8_t type = 0;
    bool media = false;
    // The tests run from cheap to costly. The media entry is required because sectors from the
    // middle of a table can pass the chain test as well.
    if (IsFATStart(buffer) && DetectFATTable(buffer, 512, highest, type, media) && media) {
      // While a FAT is open, sectors of it that begin with an end-of-chain
      // entry look like FAT starts too; past its known copies a FAT start
      // is another volume's, and the open FAT, whose labelled root was not
      // found, gives way to it: its drive is rebuilt from the first folder
      // sector after it.
      bool mayOpen = !s.FATOpen;
      if (s.FATOpen && !s.FATs.empty()) {
        const TLostFAT& open = s.FATs.back();
        // Until the FAT's size is known, nothing new may open. With a start of 63 and two copies
        // of 200 sectors, a new FAT is taken from sector 463 on.
        mayOpen = open.EndSector > 0 && open.SizeSectors > 0 &&
                  sector >= open.StartSector + open.SizeSectors * std::max<uint32_t>(open.Copies, 1);
      }
      if (mayOpen) {
        if (s.FATOpen && s.FolderSeen && !s.FATs.empty()) {
          // Must come before the reset below, which clears the root sector and the guess.
          s.PendingDrives.push_back({s.FATs.size() - 1, s.RootSector, s.SecPerClusGuess});
          ++s.DrivesRebuilt;
        }
        // With the old FAT closed, addLostFAT takes this sector as a new FAT and does not compare
        // it with the old one's copies.
        s.FATOpen = false;
        ResetFATState();
      }
      if (addLostFAT(buffer, sector, mayOpen, highest, type)) s.FATOpen = true;
    }

    uint32_t own = 0, parent = 0;
    const bool dot = IsDotDirectorySector(buffer, own, parent);
    const bool folder = IsDirectorySector(buffer, 512, s.LargestSize, s.HighestCluster);
    if (folder)
      ++s.RunLength;
    else
      s.RunLength = 0;
    // Dot sectors are kept even if the general folder test rejects them, and all of this happens
    // without an open FAT too: CreateDrivesForDirFound can use folders that have none.
    if (dot || folder) AddFolderSector(sector, buffer, dot, own, parent);

    // The rest concerns only the FAT that is open.
    if (!s.FATOpen || s.FATs.empty()) return;
    UpdateEstimates(sector, dot, own);
    // The root is the folder sector with the label; without one, the first
    // folder sector after the FAT.
    if (folder && !dot && !s.RootFound) {
      const bool label = HasLabelRecord(buffer);
      if (label || !s.FolderSeen) {
        // The first folder sector is a provisional root that a later one with a label replaces.
        // The run length is noted with it, so the check below can tell how far into a run of
        // folder sectors the root was seen.
        s.RootSector = sector;
        s.RunAtRoot = s.RunLength;
      }
      s.RootFound = label;
      s.FolderSeen = true;
    }
    // A root folder of FAT32 begins a cluster; with no data start known yet
    // there is nothing to measure that against.
    if (s.RootFound && s.SecPerClusGuess != 0 && s.FirstDataSectorGuess > 0 &&
        std::max<int64_t>(s.RootSector - s.FirstDataSectorGuess, 0) % s.SecPerClusGuess > s.RunAtRoot)
      s.RootFound = false;
    if (s.FATs.back().StartSector > 0 && s.RootFound && s.SecPerClusGuess != 0) {
      // Only noted for now: the folders found in the rest of the scan help to measure this volume,
      // so the drive is built at the end. The reset must follow, as it clears the values stored
      // here.
      s.PendingDrives.push_back({s.FATs.size() - 1, s.RootSector, s.SecPerClusGuess});
      ++s.DrivesRebuilt;
      ResetFATState();
      s.FATOpen = false;
    }
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TFATAnalyser.AnalyseSec: EXCEPTION occured: %s at address: %p; physsec=%lld", e.what(),
                          static_cast<const void*>(&e), static_cast<long long>(sector)),
                1);
  }
}

namespace {

// The entries of a FAT the scan found, read from the device as they are
// asked for: its first 256 KiB.
class TLostFATEntries {
 public:
  // Keeps references to the device and the FAT, so the object must not outlive either. Nothing is
  // read until an entry is asked for.
  TLostFATEntries(TDevice& device, const TLostFAT& fat)
      : device_(device),
        fat_(fat),
        sectorBytes_(std::max<size_t>(device.BytesPerSector, 512)),
        entryBits_(fat.FATType == ftFAT32 ? 32 : fat.FATType == ftFAT16 ? 16 : 12) {}

  // Entry n; false beyond the bytes read or on a failed read.
  bool Get(uint32_t n, uint32_t& value) {
    // Entry 3 of FAT12 begins at byte 3 * 12 / 8 = 4 and needs the bytes up to 6, since it shares
    // its first byte with entry 2.
    const uint64_t byte = static_cast<uint64_t>(n) * entryBits_ / 8;
    const uint64_t need = byte + (entryBits_ == 12 ? 2 : entryBits_ / 8);
    // The limit covers 65536 entries of FAT32 and any whole FAT12 or FAT16; chains that go further
    // count as unreadable.
    if (need > kMaxBytes) return false;
    std::vector<uint8_t> sector(sectorBytes_);
    // Reads on from where the last call stopped and keeps everything, so a chain that jumps back
    // costs no new reads. After a failed read the earlier sectors stay usable.
    while (bytes_.size() < need) {
      if (!device_.ReadSec(1, sector.data(), false, fat_.StartSector + static_cast<int64_t>(bytes_.size() / sectorBytes_)))
        return false;
      bytes_.insert(bytes_.end(), sector.begin(), sector.end());
    }
    const uint8_t* p = bytes_.data() + byte;
    if (entryBits_ == 32)
      value = Le32(p) & 0x0FFFFFFF;
    else if (entryBits_ == 16)
      value = Le16(p);
    else
      value = (n & 1) ? static_cast<uint32_t>(Le16(p) >> 4) : static_cast<uint32_t>(Le16(p) & 0x0FFF);
    return true;
  }

 private:
  static constexpr uint64_t kMaxBytes = 256u << 10;
  TDevice& device_;
  const TLostFAT& fat_;
  size_t sectorBytes_;
  uint32_t entryBits_;
  std::vector<uint8_t> bytes_;
};

bool IsZeroSector(const std::vector<uint8_t>& sector) {
  return std::all_of(sector.begin(), sector.end(), [](uint8_t b) { return b == 0; });
}

// A live file record (not a folder or label) of a root with a size.
bool IsRootFileRecord(const TFATRecord& r) {
  return !r.IsDeleted() && !r.IsLongName() && !(r.Attr() & (kFATAttrDirectory | kFATAttrVolumeLabel)) &&
         r.FileSize() != 0;
}

}  // namespace

uint32_t TFATAnalyser::SecPerClusOfRootFiles(TDevice& device, const TLostFAT& fat, int64_t rootSector) {
  // The root sector's file records with their chains in the FAT: a file of
  // size bytes whose chain holds n clusters has clusters of a size that
  // gives n clusters for that many bytes. Each record keeps the sizes that
  // fit it.
  const size_t sectorBytes = std::max<size_t>(device.BytesPerSector, 512);
  std::vector<uint8_t> root(sectorBytes);
  // With nothing to read every size stays possible, so the caller's AND is not narrowed.
  if (rootSector <= 0 || !device.ReadSec(1, root.data(), false, rootSector)) return kEverySecPerClus;
  TLostFATEntries entries(device, fat);
  uint32_t fits = kEverySecPerClus;
  for (size_t at = 0; at + TFATRecord::kSize <= root.size(); at += TFATRecord::kSize) {
    TFATRecord r;
    std::memcpy(r.Bytes, root.data() + at, TFATRecord::kSize);
    if (r.IsEnd()) break;
    if (!IsRootFileRecord(r)) continue;
    // On FAT12 and FAT16 the high half of the cluster field is not part of the cluster number.
    const uint32_t first = fat.FATType == ftFAT32 ? r.Cluster() : r.LowCluster();
    if (first < 2) continue;
    // The chain's length, at most as many clusters as 1-sector clusters
    // the size needs.
    const uint64_t most = (static_cast<uint64_t>(r.FileSize()) + sectorBytes - 1) / sectorBytes;
    uint64_t length = 0;
    bool ended = false;
    // The chain is followed one cluster further than the file could need at most, which also ends
    // a chain that runs in a circle.
    for (uint32_t c = first, value = 0; length < most + 1; c = value) {
      ++length;
      if (!entries.Get(c, value)) break;
      const TFATEntryKind kind = ClassifyFATEntry(fat.FATType, value);
      if (kind == fekEndOfChain) {
        ended = true;
        break;
      }
      if (kind != fekUsed || value < 2) break;
    }
    // A chain that was broken off, or not read to its end, gives no length to compare.
    if (!ended) continue;
    uint32_t fit = 0;
    for (int k = 0; k <= kMaxSecPerClusBit; ++k) {
      const uint64_t bytes = uint64_t{sectorBytes} << k;
      // A file of 10000 bytes with a chain of 3 clusters fits only 4096-byte clusters: 2048 would
      // need 5 and 8192 only 2. With 512-byte sectors that is bit 3.
      if ((r.FileSize() + bytes - 1) / bytes == length) fit |= 1u << k;
    }
    // Files that contradict each other leave 0, which ChooseSecPerClus answers with the guess.
    fits &= fit;
  }
  return fits;
}

// Finds where the data area of a FAT12 or FAT16 volume begins, from the zeros that fill the unused
// part of the root. This works only if a file occupies cluster 2, as its first sector is then the
// first after the root. Returns 0 when that cannot be shown; the caller still checks whether the
// root's size is a usual one.
int64_t TFATAnalyser::DataStartAfterRoot(TDevice& device, const TLostFAT& fat, int64_t rootStart) {
  const size_t sectorBytes = std::max<size_t>(device.BytesPerSector, 512);
  const int64_t maxRootSectors = static_cast<int64_t>(0xFFFF * TFATRecord::kSize / sectorBytes);
  std::vector<uint8_t> sector(sectorBytes);
  bool firstClusterFile = false;
  bool recordsEnded = false;
  int64_t at = rootStart;
  // The root's records up to the end record.
  for (; !recordsEnded && at < rootStart + maxRootSectors; ++at) {
    if (!device.ReadSec(1, sector.data(), false, at)) return 0;
    for (size_t i = 0; i + TFATRecord::kSize <= sectorBytes; i += TFATRecord::kSize) {
      TFATRecord r;
      std::memcpy(r.Bytes, sector.data() + i, TFATRecord::kSize);
      if (r.IsEnd()) {
        recordsEnded = true;
        break;
      }
      if (IsRootFileRecord(r) && r.LowCluster() == 2 && r.HighCluster() == 0) firstClusterFile = true;
    }
  }
  // Without an end record the root's filler cannot be told from data, and without a file in
  // cluster 2 nothing marks the data start.
  if (!recordsEnded || !firstClusterFile) return 0;
  TLostFATEntries entries(device, fat);
  uint32_t value = 0;
  // The FAT must agree that cluster 2 is in use; otherwise its contents may no longer be the
  // file's.
  if (!entries.Get(2, value)) return 0;
  const TFATEntryKind kind = ClassifyFATEntry(fat.FATType, value);
  if (kind != fekUsed && kind != fekEndOfChain) return 0;
  // The zeros of the region's unused records, then the file's first sector.
  for (; at < rootStart + maxRootSectors + 1 && at < device.TotalSec; ++at) {
    if (!device.ReadSec(1, sector.data(), false, at)) return 0;
    // With a root at sector 500 whose records end in that sector and zeros up to 531, the first
    // sector that is not empty is 532.
    if (!IsZeroSector(sector)) return at;
  }
  return 0;
}

// Tests each cluster size by going to where it would put the root's subfolders and looking for a
// "." record that names the same cluster. The answer is only as good as the data start passed in.
// Returns a mask like SecPerClusOfRootFiles.
uint32_t TFATAnalyser::SecPerClusOfRootFolders(TDevice& device, int64_t rootSector, int64_t dataStart) {
  const size_t sectorBytes = std::max<size_t>(device.BytesPerSector, 512);
  std::vector<uint8_t> root(sectorBytes), sector(sectorBytes);
  if (rootSector <= 0 || dataStart <= 0 || !device.ReadSec(1, root.data(), false, rootSector)) return kEverySecPerClus;
  uint32_t fits = kEverySecPerClus;
  for (size_t at = 0; at + TFATRecord::kSize <= root.size(); at += TFATRecord::kSize) {
    TFATRecord r;
    std::memcpy(r.Bytes, root.data() + at, TFATRecord::kSize);
    if (r.IsEnd()) break;
    if (r.IsDeleted() || r.IsLongName() || (r.Attr() & (kFATAttrDirectory | kFATAttrVolumeLabel)) != kFATAttrDirectory)
      continue;
    const uint32_t cluster = r.Cluster();
    if (cluster < 2 || r.Bytes[0] == '.') continue;
    uint32_t fit = 0;
    for (int k = 0; k <= kMaxSecPerClusBit; ++k) {
      // With data start 936 and cluster 10, eight sectors per cluster lead to sector 1000 and four
      // to 968. Cluster 2 lies at the data start for every size and so rules out none.
      const int64_t first = dataStart + (static_cast<int64_t>(cluster) - 2) * (int64_t{1} << k);
      uint32_t own = 0, parent = 0;
      if (first < device.TotalSec && device.ReadSec(1, sector.data(), false, first) &&
          IsDotDirectorySector(sector.data(), own, parent) && own == cluster)
        fit |= 1u << k;
    }
    // A folder whose "." is found under no size is damaged: it says nothing.
    if (fit != 0) fits &= fit;
  }
  return fits;
}

// Picks one cluster size from the allowed bits. Certain is set only when a single size is left.
// Otherwise the guess is used if it is allowed or if nothing is.
uint16_t TFATAnalyser::ChooseSecPerClus(uint32_t allowed, uint16_t guess, bool& certain) {
  allowed &= kEverySecPerClus;
  certain = std::popcount(allowed) == 1;
  if (certain) return static_cast<uint16_t>(1u << std::countr_zero(allowed));
  const int wanted = guess != 0 ? std::bit_width(static_cast<unsigned>(guess)) - 1 : 0;
  if (allowed == 0 || (std::has_single_bit(static_cast<unsigned>(guess)) && (allowed & (1u << wanted)))) return guess;
  // The nearest allowed size by powers of two, the smaller on a tie: with 2 and 32 allowed and a
  // guess of 8, both are two steps off and 2 is taken. Some bit is set here, so best does not stay
  // -1.
  int best = -1;
  for (int k = 0; k <= kMaxSecPerClusBit; ++k)
    if ((allowed & (1u << k)) && (best < 0 || std::abs(k - wanted) < std::abs(best - wanted))) best = k;
  return static_cast<uint16_t>(1u << best);
}

// Builds and mounts the drive for one queued FAT. Data start and cluster size are measured from
// folders and files where possible and guessed otherwise, and the drive is marked when any part
// was guessed. It needs the complete list of dot folders. False, for an unknown FAT or a drive
// that does not mount, makes AnalyseSecStop lower its count.
bool TFATAnalyser::AnalyseSecAddLostDrive(const TPendingFATDrive& pending) {
  TFATScanState& s = *scan_;
  try {
    if (pending.FAT >= s.FATs.size()) return false;
    const TLostFAT& fat = s.FATs[pending.FAT];
    TDevice& device = *s.Device;
    const int64_t total = device.TotalSec;
    const uint16_t bytes = RebuiltSectorBytes(device);
    const bool fat32 = fat.FATType == ftFAT32;
    const uint32_t copies = std::max<uint32_t>(fat.Copies, 1);
    // The folders of this volume lie before the next FAT found.
    int64_t limit = total;
    for (size_t i = pending.FAT + 1; i < s.FATs.size(); ++i)
      if (s.FATs[i].StartSector > fat.StartSector) limit = std::min(limit, s.FATs[i].StartSector);
    // Two copies measure the FAT's size; FAT12 and FAT16 put the root
    // region right after the last copy.
    int64_t fatSize = fat.Copies >= 2 ? fat.SizeSectors : 0;
    int64_t rootStart = pending.RootSector;
    // The root's place and the FAT's size give each other: a measured size places the root after
    // the last copy, and otherwise the distance from FAT to root is shared among the copies.
    if (!fat32) {
      if (fatSize > 0)
        rootStart = fat.StartSector + fatSize * copies;
      else if (pending.RootSector > fat.StartSector)
        fatSize = (pending.RootSector - fat.StartSector) / copies;
    }
    // Zero stands for an end that is not known.
    const int64_t fatEnd = fatSize > 0 ? fat.StartSector + fatSize * copies : 0;
    const int64_t maxRootSectors = static_cast<int64_t>(0xFFFF * TFATRecord::kSize / bytes);
    // Comes before the vote, which only considers cluster sizes that the root's files allow.
    const uint32_t fileFits = SecPerClusOfRootFiles(device, fat, rootStart);

    // The data start and cluster size that the volume's "." records agree
    // on (each folder found votes for the start every allowed size gives
    // it): two folders fix both, one fixes the start once the root's files
    // fixed the size.
    auto plausible = [&](int64_t d, int shift) {
      // The start must lie between this FAT and the next. On FAT32 it must also meet the FAT's
      // end, if known, and put the root at the start of a cluster. On FAT12 and FAT16 there must
      // be room for a root region, but no more than its 16-bit record count can describe.
      if (d <= fat.StartSector || d >= limit) return false;
      if (fat32)
        return (fatEnd == 0 || d == fatEnd) && pending.RootSector >= d &&
               (pending.RootSector - d) % (int64_t{1} << shift) == 0;
      return d > rootStart && d - rootStart <= maxRootSectors;
    };
    std::map<std::pair<int64_t, int>, uint32_t> votes;
    for (const TFoundFolder& p : s.DotFolders) {
      // Folders outside this volume's range would vote for starts that have nothing to do with it.
      if (p.Sector <= fat.StartSector || p.Sector >= limit) continue;
      for (int k = 0; k <= kMaxSecPerClusBit; ++k) {
        if (!(fileFits & (1u << k))) continue;
        const int64_t d = p.Sector - (static_cast<int64_t>(p.Cluster) - 2) * (int64_t{1} << k);
        if (plausible(d, k)) ++votes[{d, k}];
      }
    }
    uint32_t most = 0, atMost = 0;
    std::pair<int64_t, int> best{0, 0};
    for (const auto& [key, count] : votes) {
      // Besides the highest count this tracks how many candidates share it, as a tie decides
      // nothing.
      if (count > most) {
        most = count;
        atMost = 1;
        best = key;
      } else if (count == most) {
        ++atMost;
      }
    }
    int64_t dataStart = 0;
    uint16_t spc = 0;
    bool startMeasured = false, spcMeasured = false;
    // One folder alone votes once for each size still allowed, so its single vote is enough only
    // when the files left one size. With no votes at all atMost is 0 and the other branch is
    // taken.
    if (atMost == 1 && (most >= 2 || std::popcount(fileFits) == 1)) {
      dataStart = best.first;
      spc = static_cast<uint16_t>(1u << best.second);
      startMeasured = spcMeasured = true;
    } else {
      if (fat32) {
        startMeasured = fatEnd > 0;
        // When the FAT's end is not known, the root is taken as the start of the data and so
        // becomes cluster 2.
        dataStart = startMeasured ? fatEnd : pending.RootSector;
      } else {
        // The end of the root's zeros counts where it gives a root of a
        // usual size: 112, 224 or 512 records, or (as mkfs.fat makes it for
        // large clusters) 512 records rounded up to the measured cluster.
        dataStart = DataStartAfterRoot(device, fat, rootStart);
        // A start of 532 after a root at 500 gives 32 * 512 / 32 = 512 records. If no start was
        // found, dataStart is 0 and the result is negative, which matches none of the sizes.
        const int64_t rootEntries = (dataStart - rootStart) * bytes / static_cast<int64_t>(TFATRecord::kSize);
        const bool usual = rootEntries == 112 || rootEntries == 224 || rootEntries == 512 ||
                           (rootEntries > 512 && std::popcount(fileFits) == 1 &&
                            dataStart - rootStart == (int64_t{1} << std::countr_zero(fileFits)));
        startMeasured = dataStart > rootStart && usual;
        // Falls back to the usual root size, scaled to the device's sectors and at least one: the
        // 32 sectors of FAT16 become 4 on a device with 4096-byte sectors.
        if (!startMeasured) dataStart = rootStart + std::max<int64_t>(RootSectorsOf(fat.FATType) * 512 / bytes, 1);
      }
      uint16_t guess = pending.SecPerClusGuess;
      // The scan's guess comes first, then the table. The clamp turns a remaining 0 into 1, so
      // that the divisions by the cluster size below are defined.
      if (guess == 0) guess = fat.FATType == ftFAT12 ? 1 : TableSecPerClus(fat.FATType, total);
      guess = std::clamp<uint16_t>(guess, 1, 128);
      // The folder test needs a data start, so it can only run after that was settled above.
      const uint32_t allowed = fileFits & SecPerClusOfRootFolders(device, rootStart, dataStart);
      spc = ChooseSecPerClus(allowed, guess, spcMeasured);
      // A FAT32 root that does not begin a cluster contradicts the start or the size, so the start
      // no longer counts as measured.
      if (fat32 && (pending.RootSector < dataStart || (pending.RootSector - dataStart) % spc != 0)) startMeasured = false;
    }
    if (fat32 && fatSize == 0) fatSize = std::max<int64_t>((dataStart - fat.StartSector) / copies, 1);

    // The clusters the FAT holds, as many as lie on the device, within the
    // range of the FAT's type (the cluster count tells the type).
    uint8_t type = fat.FATType;
    int64_t clusters = ClustersOfFAT(fatSize, type, bytes);
    // The second bound is the room left on the device: a FAT may describe more clusters than fit
    // there.
    clusters = std::min(clusters, std::max<int64_t>(total - dataStart, 0) / spc);
    const int64_t fewest = type == ftFAT32 ? 65525 : type == ftFAT16 ? 4085 : 1;
    const int64_t largest = type == ftFAT12 ? 4084 : type == ftFAT16 ? 65524 : 0x0FFFFFF5;
    // If the device holds fewer clusters than the type needs, the type and the count disagree.
    // FAT16 with room for only 3000 clusters is such a case; the drive is still built but marked
    // as uncertain.
    const bool typeHolds = clusters >= fewest;
    clusters = std::min(clusters, largest);
    uint32_t rootCluster = 0;
    uint16_t rootEntries = 0;
    // With data start 936 and 8 sectors per cluster, a FAT32 root at 952 is cluster 16 / 8 + 2 =
    // 4. For the other types the record count is chosen to fill the region exactly, so that the
    // boot sector leads to the same data start.
    if (fat32)
      rootCluster = pending.RootSector < dataStart ? 2 : static_cast<uint32_t>((pending.RootSector - dataStart) / spc + 2);
    else
      rootEntries = static_cast<uint16_t>(std::clamp<int64_t>(dataStart - rootStart, 1, maxRootSectors) * bytes /
                                          TFATRecord::kSize);
    const bool measured = startMeasured && spcMeasured && typeHolds;
    DebugOutput(StrFormat("TFATAnalyser.AnalyseSecAddLostDrive: data start %lld (%s), %u sectors per cluster (%s), "
                          "%lld clusters of FAT%d%s",
                          static_cast<long long>(dataStart), startMeasured ? "measured" : "guessed", spc,
                          spcMeasured ? "measured" : "guessed", static_cast<long long>(clusters),
                          type == ftFAT12 ? 12 : type == ftFAT16 ? 16 : 32,
                          typeHolds ? "" : " (more than the device holds)"),
                1);
    DebugOutput(StrFormat("TFATAnalyser.AnalyseSecAddLostDrive: root clus: %u ...bootsec rebuilt", rootCluster), 3);
    auto drive = std::make_unique<TFATdrive>();
    drive->BootSector = BuildBootSector(clusters, copies, fatSize, rootCluster, rootEntries, spc, type,
                                        (device.Attr & daRemovable) != 0, bytes);
    drive->Device = s.Device;
    drive->Flags = dfBootSectorRebuilt;
    drive->ClusterSizeUncertain = !measured;
    // Matches the single reserved sector in the rebuilt boot sector: the FAT follows directly. The
    // boot sector, device and offsets are all set before the mount.
    drive->PosBootSec = drive->PartOfs = fat.StartSector - 1;
    if (!drive->MountDrive(true, true)) {
      DebugOutput(StrFormat("TFATAnalyser.AnalyseSecAddLostDrive: rebuilt drive at PartOfs %lld does not mount",
                            static_cast<long long>(drive->PartOfs)),
                  1);
      // The drive is freed on return and does not reach the list.
      return false;
    }
    if (!s.Drives) {
      DebugOutput("TFATAnalyser.AnalyseSecAddLostDrive: no drive list; rebuilt drive dropped", 1);
      return true;
    }
    // The name is made after the mount, from what the drive is called by then, and before the
    // drive is added, so the number is its place in the list.
    drive->Name = RebuiltDriveName(drive->Name, s.Drives->Count() + 1);
    DebugOutput(StrFormat("TFATAnalyser.AnalyseSecAddLostDrive: FAT analyser: drive with rebuilt bootsector added, "
                          "PartOfs: %lld",
                          static_cast<long long>(drive->PartOfs)),
                1);
    s.Drives->Add(std::move(drive));
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TFATAnalyser.AnalyseSecAddLostDrive: EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
  }
  return true;
}

// Ends the scan and builds all drives. The queued FAT drives come first, because they measure
// themselves by the dot folders, which CreateDrivesForDirFound uses up. A second call without a
// new start does nothing.
void TFATAnalyser::AnalyseSecStop(TStatusDialog* dialog) {
  if (!scan_) return;
  try {
    DebugOutput("TFATAnalyser.AnalyseSecStop entered", 1);
    // The drives of the FATs and roots found, measured by the folders the
    // whole scan found.
    if (scan_->FATOpen && scan_->FolderSeen && !scan_->FATs.empty()) {
      // The last open FAT has no later FAT that would queue it, so this is done here, provided a
      // folder sector was seen after it.
      scan_->PendingDrives.push_back({scan_->FATs.size() - 1, scan_->RootSector, scan_->SecPerClusGuess});
      ++scan_->DrivesRebuilt;
    }
    for (const TPendingFATDrive& pending : scan_->PendingDrives)
      if (!AnalyseSecAddLostDrive(pending)) --scan_->DrivesRebuilt;
    CreateDrivesForDirFound(dialog);
    scan_->DotFolders.clear();
    scan_->OtherFolders.clear();
    // The store goes last, after both steps that build drives, since the folder lists refer to it
    // by index.
    scan_->Store.Clear();
    DebugOutput("TFATAnalyser.AnalyseSecStop done", 1);
    DebugOutput("", 1);
  } catch (const std::exception& e) {
    DebugException("TFATAnalyser.AnalyseSecStop", e);
  }
  // Runs after an exception too, so no half-finished state is left for the next scan. The counts
  // read 0 from here on.
  scan_.reset();
}
