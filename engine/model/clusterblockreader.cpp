/*
 * Keeps one run of clusters in block_, described by first_ and count_, and serves pointers into
 * it. Load returns at once when the cluster is held, else has Read replace the run; At and
 * BytesFrom then answer from that run. A pointer from At therefore lasts only until a Load that
 * reads again.
 */
#include "engine/model/clusterblockreader.h"

#include <algorithm>
#include <limits>

#include "engine/model/customdrive.h"

TClusterBlockReader::TClusterBlockReader(TCustomDrive& drive, int64_t clusterZeroSector, uint32_t sectorsPerCluster,
                                         uint32_t bytesPerCluster, int64_t blockClusters)
    : drive_(drive),
      clusterZeroSector_(clusterZeroSector),
      sectorsPerCluster_(std::max<uint32_t>(sectorsPerCluster, 1)),
      bytesPerCluster_(bytesPerCluster),
      // A block never asks for more sectors or bytes than one request holds.
      blockClusters_(std::clamp<int64_t>(
          std::min<int64_t>(blockClusters,
                            std::min<int64_t>(std::numeric_limits<uint32_t>::max() / sectorsPerCluster_,
                                              std::numeric_limits<uint32_t>::max() / std::max<uint32_t>(bytesPerCluster, 1))),
          1, std::numeric_limits<int32_t>::max())) {}

const uint8_t* TClusterBlockReader::At(int64_t cluster) const {
  if (!Holds(cluster)) return nullptr;
  return block_.data() + static_cast<size_t>(cluster - first_) * bytesPerCluster_;
}

uint32_t TClusterBlockReader::BytesFrom(int64_t cluster) const {
  if (!Holds(cluster)) return 0;
  // Fits 32 bits because the constructor limits blockClusters_ by the cluster size: with 4096-byte
  // clusters a block holds at most 1048575 of them.
  return static_cast<uint32_t>((first_ + count_ - cluster) * bytesPerCluster_);
}

bool TClusterBlockReader::Read(int64_t cluster, int64_t count, bool showErrors) {
  // Cleared before anything can fail: the read overwrites block_, so after a failure no old
  // cluster may count as held.
  count_ = 0;
  const int64_t sector = SectorOf(cluster);
  if (cluster < 0 || sector < 0 || bytesPerCluster_ == 0) return false;
  const size_t bytes = static_cast<size_t>(count) * bytesPerCluster_;
  if (block_.size() < bytes) block_.resize(bytes);
  if (!drive_.ReadSec(static_cast<uint32_t>(count * sectorsPerCluster_), block_.data(), showErrors, sector))
    return false;
  first_ = cluster;
  count_ = count;
  return true;
}

bool TClusterBlockReader::Load(int64_t cluster, int64_t count, bool showErrors) {
  if (Holds(cluster)) return true;
  count = cluster < singleUntil_ ? 1 : std::clamp<int64_t>(count, 1, blockClusters_);
  // A failed block read says nothing about which of its clusters is bad:
  // they are read one by one, with the errors shown.
  if (Read(cluster, count, count == 1 && showErrors)) return true;
  if (count == 1) return false;
  // A failed Load(100, 8) sets the mark to 108: clusters 101 to 107 are then read singly, and 108
  // may start a full block again.
  singleUntil_ = cluster + count;
  return Read(cluster, 1, showErrors);
}
