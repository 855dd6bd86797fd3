/*
 * Rates a file on a FAT volume by walking its cluster chain in each FAT copy, and reads its data
 * through one chosen copy. The copy number links the two halves: CheckChain gives 1 for the first
 * FAT, or 0 for clusters taken as consecutive, and the stream passes that number to the reads and
 * seeks. A TFATFilePosition carries the state between calls, so one position must keep to one
 * copy. Sector reads smaller than a run share the drive's single stream buffer with the drive's
 * other files.
 */
#include "engine/fat/fatfile.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/debugbox.h"
#include "core/prompts.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/treesink.h"
#include "engine/fat/fatchain.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatitemtext.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/itemicon.h"

// Gives nullptr without a drive as well as for a drive of another class, so callers test the
// result before using it.
TFATdrive* TFATFile::FATDrive() const { return dynamic_cast<TFATdrive*>(Drive); }

std::u16string TFATFile::GetName() const { return ShownFATName(Name); }

void TFATFile::Assign(const TCustomItem* source) {
  TCustomFile::Assign(source);
  if (const auto* file = dynamic_cast<const TFATFile*>(source)) {
    Attributes = file->Attributes;
    Cluster = file->Cluster;
    Size = file->Size;
  }
}

// The size is rounded up to whole kilobytes: 1 byte shows as 1 KB, 1025 bytes as 2 KB, and a
// negative size counts as 0. The condition is filled in for deleted files only.
std::u16string TFATFile::GetReportLine() {
  const std::string condition = (Flags & ifDeleted) ? FileConditionText(Condition) : std::string();
  const std::string accessed = ItemAccessedText(*this);
  const auto kilobytes = static_cast<unsigned long long>((std::max<int64_t>(Size, 0) + 1023) / 1024);
  return ItemReportLine(*this, StrFormat("%10llu KB", kilobytes), Cluster, condition,
                       accessed.empty() ? accessed : accessed + " 00:00");
}

// The condition is worked out when the row is first filled, because rating walks the FAT. An
// exception is logged here and does not reach the tree.
void TFATFile::UpdateTreeItem(ITreeNode& node) {
  try {
    if (Condition == icUnknown) UpdateCondition();
    FillItemRow(node, *this, Utf8ToUtf16(std::to_string(Size)), Cluster, Utf8ToUtf16(FileConditionText(Condition)),
                Utf8ToUtf16(ItemAccessedText(*this)));
  } catch (const std::exception& e) {
    DebugException("TFatFile.UpdateTreeItem", e);
  }
}

bool TFATFile::CheckChain(uint8_t& bestFAT, int& percent) {
  bestFAT = 0;
  percent = 0;
  TFATdrive* drive = FATDrive();
  if (!drive || drive->BytePerClus == 0) return false;
  // Whole clusters, rounded up: 5000 bytes with 4096-byte clusters need 2. An empty file needs 0,
  // which the checks below accept as a complete chain.
  uint64_t needed = (static_cast<uint64_t>(std::max<int64_t>(Size, 0)) + drive->BytePerClus - 1) / drive->BytePerClus;
  if (static_cast<uint64_t>(Cluster) + 1 < drive->CountOfClusters)
    needed = std::min<uint64_t>(needed, static_cast<uint64_t>(drive->CountOfClusters) - Cluster + 1);
  uint64_t best = 0;
  bool first = true;
  // Keeps the best result over the FAT copies. The first call sets percent even for a count of 0,
  // so an empty file gets 100 and not the initial 0; 3 of 4 clusters give 75.
  auto rate = [&](uint64_t count) {
    if (first || count > best) {
      best = count;
      percent = needed == 0 ? 100 : static_cast<int>(std::lrint(static_cast<double>(count) / needed * 100.0));
    }
    first = false;
  };
  const uint32_t copies = drive->BootSector.NumFATs();
  if (!(Flags & ifDeleted)) {
    // A live file's data is its chain: each of its clusters has an entry
    // that links on or ends the chain. A free, bad or out-of-range entry
    // breaks it; the clusters after it are not known to be the file's.
    for (uint32_t k = 1; k <= copies; ++k) {
      bool revisits = false;
      uint64_t calls = 0, brokenAt = UINT64_MAX;
      // A first cluster outside the data area counts as a chain of 0, which is enough only for a
      // file that needs no clusters.
      uint64_t count = !drive->IsDataCluster(Cluster) ? 0
                       : CountChainClusters(
                             Cluster, needed,
                             [drive, k, &calls, &brokenAt](uint32_t c) {
                               // GetFAT counts copies from 0 while k starts at 1, because a
                               // bestFAT of 0 is reserved for consecutive clusters.
                               const uint32_t value = drive->GetFAT(c, k - 1);
                               const uint64_t index = calls++;
                               if (drive->IsDataCluster(value)) return value;
                               // Only a value that neither links on nor ends the chain marks a
                               // break. For 5 -> 6 -> free, the entry of 6 is call number 1, so
                               // the count is cut to 1 and cluster 6 is not included. An end mark
                               // leaves brokenAt alone, so its cluster still counts.
                               if (!drive->IsEndOfChain(value) && brokenAt == UINT64_MAX) brokenAt = index;
                               return 0u;
                             },
                             revisits);
      // The chain's own walk calls next once per cluster in order until it
      // stops, so the broken entry is that of cluster number brokenAt.
      if (brokenAt < count) count = brokenAt;
      if (revisits)
        DebugOutput(StrFormat("TFATFile.CheckChain: the chain of %s in FAT %u comes back to a cluster after %llu "
                              "clusters", Utf16ToUtf8(GetName()).c_str(), k, static_cast<unsigned long long>(count)),
                    2);
      rate(count);
      // The first copy with the whole chain wins and later copies are not looked at.
      if (count == needed) {
        bestFAT = static_cast<uint8_t>(k);
        return true;
      }
    }
    DebugOutput(StrFormat("TFATFile.CheckChain: the chain of %s (cluster %u) breaks after %llu of %llu clusters in "
                          "every FAT; its data is not known",
                          Utf16ToUtf8(GetName()).c_str(), Cluster, static_cast<unsigned long long>(best),
                          static_cast<unsigned long long>(needed)),
                1);
    // bestFAT is still 0 here, while percent holds the share found in the best copy.
    return false;
  }
  // A deleted file's chain is cleared: its clusters are taken to follow
  // each other, as far as they are free.
  for (uint32_t k = 1; k <= copies; ++k) {
    uint64_t count = 0;
    // The counter is 64 bits wide so that it cannot wrap past the last 32-bit cluster number. With
    // 3 clusters needed from cluster 7, and 9 in use, the count stops at 2 and percent becomes 67.
    for (uint64_t c = Cluster; count < needed && c <= 0xFFFFFFFFull && drive->IsDataCluster(static_cast<uint32_t>(c)) &&
                               drive->GetFAT(static_cast<uint32_t>(c), k - 1) == 0;
         ++c)
      ++count;
    rate(count);
    if (count == needed) {
      // The FAT copy only showed that the clusters are free; the data is read consecutively, hence
      // 0 and not k.
      bestFAT = 0;
      return true;
    }
  }
  return false;
}

// Drops the percentage and widens the copy number for the saving interface; the result is that of
// the other overload.
bool TFATFile::CheckChain(uint32_t& fatNo) {
  uint8_t best = 0;
  int percent = 0;
  const bool sound = CheckChain(best, percent);
  fatNo = best;
  return sound;
}

int TFATFile::FATCount() const {
  const TFATdrive* drive = FATDrive();
  return drive ? drive->BootSector.NumFATs() : 0;
}

// A complete chain gives good, except that a lost, undeleted file found through a FAT copy is only
// fair. An incomplete one is poor unless the file is lost and more than 70 percent was found: 75
// gives fair, 67 gives poor.
void TFATFile::UpdateCondition() {
  // A drive that is not mounted (a session's, its image gone) cannot read
  // its FAT: the condition stays the one the session recorded.
  if (const TFATdrive* drive = FATDrive(); drive && (drive->Flags & dfNotMounted)) return;
  uint8_t best = 0;
  int percent = 0;
  const bool lost = (Flags & ifLost) != 0;
  if (CheckChain(best, percent))
    Condition = (lost && !(Flags & ifDeleted) && best != 0) ? icFair : icGood;
  else
    Condition = (lost && percent > 70) ? icFair : icPoor;
  // A sound chain read with a cluster size that may be wrong is no proof.
  const TFATdrive* drive = FATDrive();
  if (Condition == icGood && drive && drive->ClusterSizeUncertain) Condition = icFair;
}

// Positions are 32-bit, so the size is clamped to 0..0xFFFFFFFF. The new position has no chain
// count yet, whatever an earlier one had found.
TFATFilePosition TFATFile::StartPosition(uint32_t startCluster) const {
  TFATFilePosition pos;
  pos.StartCluster = pos.CurrentCluster = startCluster;
  pos.Position = 0;
  pos.Size = static_cast<uint32_t>(std::clamp<int64_t>(Size, 0, 0xFFFFFFFFll));
  return pos;
}

// The caller must have checked the drive. The current cluster is tested too, because
// NextClusterWith hands an end-of-chain value back unchanged.
uint32_t TFATFile::NextReadCluster(uint32_t cluster, uint8_t fatCopy) {
  TFATdrive* drive = FATDrive();
  const uint32_t next = drive->NextClusterWith(cluster, fatCopy, !(Flags & ifDeleted));
  // Values outside the data area end the chain instead of repeating the
  // cluster.
  return drive->IsEndOfChain(cluster) || !drive->IsDataCluster(next) ? 0 : next;
}

// The count is remembered in pos, including the unlimited value 0xFFFFFFFF from the early return,
// and fatCopy matters only on the first call. A limit is stored only for a chain that comes back
// on itself; a chain that simply ends is noticed when the next cluster turns out to be 0.
uint32_t TFATFile::ReadableClusters(TFATFilePosition& pos, uint8_t fatCopy) {
  if (pos.ChainCounted) return pos.ChainClusters;
  pos.ChainCounted = true;
  pos.ChainClusters = 0xFFFFFFFF;
  TFATdrive* drive = FATDrive();
  // Consecutive clusters never come back.
  if (!drive || drive->BytePerClus == 0 || (Flags & ifDeleted) || fatCopy == 0 ||
      !drive->IsDataCluster(pos.StartCluster))
    return pos.ChainClusters;
  const uint64_t needed = (static_cast<uint64_t>(pos.Size) + drive->BytePerClus - 1) / drive->BytePerClus;
  bool revisits = false;
  // NextReadCluster for the data clusters of a chain that follows the FAT.
  const auto next = [drive, fatCopy](uint32_t c) {
    const uint32_t value = drive->NextClusterWith(c, fatCopy, true);
    return drive->IsDataCluster(value) ? value : 0u;
  };
  const uint64_t count = CountChainClusters(pos.StartCluster, needed, next, revisits);
  if (revisits) {
    DebugOutput(StrFormat("TFATFile.ReadAt: the chain of %s in FAT %u comes back to a cluster after %llu clusters; "
                          "the data ends there",
                          Utf16ToUtf8(GetName()).c_str(), fatCopy, static_cast<unsigned long long>(count)),
                1);
    pos.ChainClusters = static_cast<uint32_t>(count);
  }
  return pos.ChainClusters;
}

uint32_t TFATFile::ContiguousSectors(const TFATFilePosition& pos, uint32_t wanted, uint8_t fatCopy, uint32_t readable,
                                     uint32_t& lastCluster) {
  TFATdrive* drive = FATDrive();
  const uint32_t spc = drive->BootSector.SecPerClus();
  const uint32_t sectorInCluster = (pos.Position % drive->BytePerClus) / drive->SectorSize();
  // With 8 sectors per cluster, a start at sector 6 and 12 wanted, the run begins with 2. An
  // adjacent second cluster adds 8 and a third adds the last 2.
  uint32_t run = std::min(spc - sectorInCluster, wanted);
  lastCluster = pos.CurrentCluster;
  for (uint32_t index = pos.Position / drive->BytePerClus;
       run < wanted && (sectorInCluster + run) % spc == 0 && index + 1 < readable; ++index) {
    const uint32_t next = NextReadCluster(lastCluster, fatCopy);
    // A gap, a backward link or the chain's end (0) all finish the run here.
    if (next != lastCluster + 1) break;
    lastCluster = next;
    run += std::min(spc, wanted - run);
  }
  const int64_t first = static_cast<int64_t>(drive->FirstSectorOfCluster(pos.CurrentCluster)) + sectorInCluster;
  // A result of 0 sends the caller to the one-sector path. A partition size of 0 or less disables
  // this test.
  if (drive->PartSectors > 0 && first + run > drive->PartSectors) return 0;
  return run;
}

// True does not mean that count bytes arrived: a failed sector read or a chain that ends early
// also returns true, so callers must look at bytesRead.
bool TFATFile::ReadAt(TFATFilePosition& pos, uint32_t count, uint32_t& bytesRead, uint8_t fatCopy, uint8_t* buffer) {
  bytesRead = 0;
  if (pos.Position >= pos.Size) return pos.Position == pos.Size;
  TFATdrive* drive = FATDrive();
  if (!drive || drive->BytePerClus == 0) return false;
  const uint32_t bps = drive->SectorSize();
  uint32_t remaining = std::min(count, pos.Size - pos.Position);
  // The chain is counted only once a read reaches past the first cluster, so looking at a file's
  // first bytes costs no walk. Until then a limit of 1 is enough, since the position lies in
  // cluster index 0. The sum is 64-bit so it cannot wrap.
  const uint32_t readable = pos.ChainCounted || static_cast<uint64_t>(pos.Position) + remaining > drive->BytePerClus
                                ? ReadableClusters(pos, fatCopy)
                                : 1;
  while (remaining > 0) {
    // A chain that ended early, or came back to a cluster it passed, has no
    // data left.
    if (!drive->IsDataCluster(pos.CurrentCluster) || pos.Position / drive->BytePerClus >= readable) break;
    const uint32_t inCluster = pos.Position % drive->BytePerClus;
    const uint32_t sectorInCluster = inCluster / bps, offset = inCluster % bps;
    int64_t sector = static_cast<int64_t>(drive->FirstSectorOfCluster(pos.CurrentCluster)) + sectorInCluster;
    uint32_t lastCluster = pos.CurrentCluster;
    // Whole sectors that lie one after the other are read in one go straight
    // into the buffer; the rest goes through the drive's one-sector cache.
    const uint32_t run = offset == 0 ? ContiguousSectors(pos, remaining / bps, fatCopy, readable, lastCluster) : 0;
    uint32_t piece = 0;
    if (run > 0) {
      if (!drive->ReadSec(run, buffer + bytesRead, true, sector)) break;
      piece = run * bps;
    } else {
      if (drive->PartSectors > 0) sector = std::min<int64_t>(sector, drive->PartSectors - 1);
      if (drive->StreamBufferSector != sector) {
        // The cache is marked empty before the read, because a failed read may leave the buffer
        // partly overwritten and it must not pass for the old sector.
        drive->StreamBufferSector = TFATdrive::kNoSector;
        if (!drive->ReadSec(1, drive->StreamBuffer.data(), true, sector)) break;
        drive->StreamBufferSector = static_cast<uint32_t>(sector);
      }
      // Stops at the sector's end: at offset 500 of a 512-byte sector, a request for 100 bytes
      // takes 12 in this round.
      piece = std::min(remaining, bps - offset);
      std::memcpy(buffer + bytesRead, drive->StreamBuffer.data() + offset, piece);
    }
    pos.Position += piece;
    bytesRead += piece;
    remaining -= piece;
    pos.CurrentCluster = lastCluster;
    // The chain is followed only at a cluster boundary with data still to come, so the file's last
    // cluster is never asked for a successor. A result of 0 ends the loop on its next test.
    if (pos.Position % drive->BytePerClus == 0 && pos.Position < pos.Size)
      pos.CurrentCluster = NextReadCluster(pos.CurrentCluster, fatCopy);
  }
  return true;
}

// Walks from the start cluster every time, also for a backward move; offset 10000 with 4096-byte
// clusters takes 2 steps. The current cluster and position are written only after the whole walk
// succeeded, so a failed seek leaves them usable.
bool TFATFile::SetPosition(TFATFilePosition& pos, uint32_t offset, uint8_t fatCopy) {
  TFATdrive* drive = FATDrive();
  if (!drive || drive->BytePerClus == 0 || pos.StartCluster == 0 || offset >= pos.Size) return false;
  const bool follow = !(Flags & ifDeleted);
  const uint32_t index = offset / drive->BytePerClus;
  if (index > 0 && index >= ReadableClusters(pos, fatCopy)) return false;
  uint32_t cluster = pos.StartCluster;
  for (uint32_t step = index; step > 0; --step) {
    const uint32_t next = drive->NextClusterWith(cluster, fatCopy, follow);
    if (drive->IsEndOfChain(cluster) || !drive->IsDataCluster(next)) return false;
    cluster = next;
  }
  pos.CurrentCluster = cluster;
  pos.Position = offset;
  return true;
}

// Without a question, an incomplete chain is read with copy 0, as consecutive clusters. The dialog
// appears only when no complete chain was found and the volume has a FAT to choose.
std::unique_ptr<TStream> TFATFile::CreateStream(bool withoutQuestion) {
  TFATdrive* drive = FATDrive();
  if (!drive) return nullptr;
  uint8_t best = 0;
  int percent = 0;
  const bool chainFound = CheckChain(best, percent);
  uint8_t copy = best;
  if (!withoutQuestion) {
    TFATSelectDialog dialog;
    dialog.FATCount = drive->BootSector.NumFATs();
    dialog.Choice = best;
    if (!chainFound && dialog.FATCount > 0 && !dialog.Execute()) return nullptr;
    copy = dialog.Choice;
  }
  auto stream = std::make_unique<TFATStream>(*this, copy);
  // The signature search reads through the copy settled above, so it has to come after the choice.
  // A result of 0 keeps the recorded first cluster.
  if (HighWordMayBeCleared() && GetFATOptions().tryAllWhenCreatigStream) {
    if (const uint32_t found = FindStartClusterBySignature(copy, "TFATFile.CreateStream"))
      stream->SetStartCluster(found);
  }
  return stream;
}

// The stream keeps a reference to the file, so the file must outlive it.
TFATStream::TFATStream(TFATFile& file, uint8_t fatCopy)
    : file_(file), fatCopy_(fatCopy), pos_(file.StartPosition(file.Cluster)) {}

// Replaces the whole position, so reading restarts at offset 0 and the chain count of the old
// start cluster is dropped.
void TFATStream::SetStartCluster(uint32_t cluster) { pos_ = file_.StartPosition(cluster); }

// ReadAt's result is dropped: a failure shows only as fewer bytes than asked for, possibly 0.
int64_t TFATStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  uint32_t read = 0;
  file_.ReadAt(pos_, static_cast<uint32_t>(std::min<int64_t>(count, 0xFFFFFFFFll)), read, fatCopy_,
               static_cast<uint8_t*>(buffer));
  return read;
}

int64_t TFATStream::Write(const void*, int64_t) { return 0; }

int64_t TFATStream::Seek(int64_t offset, SeekOrigin origin) {
  // Asking for the size this way does not move the position.
  if (origin == SeekOrigin::End && offset == 0) return pos_.Size;
  int64_t target = offset;
  if (origin == SeekOrigin::Current) target += pos_.Position;
  if (origin == SeekOrigin::End) target += pos_.Size;
  if (target == pos_.Position) return pos_.Position;
  // Handled apart because SetPosition refuses an offset equal to the size. The current cluster may
  // stay stale, as a later seek back walks from the start cluster again.
  if (target == pos_.Size) {
    // The end of the data: reads there give nothing.
    pos_.Position = pos_.Size;
    return pos_.Position;
  }
  // A target outside the data, or one the chain does not reach, leaves the position where it was.
  // Callers detect this by comparing the returned position with the one they asked for.
  if (target >= 0 && target < pos_.Size) file_.SetPosition(pos_, static_cast<uint32_t>(target), fatCopy_);
  return pos_.Position;
}
