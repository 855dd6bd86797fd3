// Reads the clusters a lost-data search examines in blocks: a run of
// clusters is read with one request and handed out cluster by cluster, so
// each run is read once however many tests look at its clusters.
#pragma once

#include <cstdint>
#include <vector>

class TCustomDrive;

class TClusterBlockReader {
 public:
  // Cluster c starts at drive sector clusterZeroSector + c * sectorsPerCluster
  // (clusterZeroSector may be negative where the data area's first cluster
  // number is 2); a block holds at most blockClusters clusters.
  TClusterBlockReader(TCustomDrive& drive, int64_t clusterZeroSector, uint32_t sectorsPerCluster,
                      uint32_t bytesPerCluster, int64_t blockClusters);

  // The drive sector of cluster's first sector.
  int64_t SectorOf(int64_t cluster) const { return clusterZeroSector_ + cluster * sectorsPerCluster_; }
  // Makes cluster's bytes available. When the block does not hold them,
  // reads count clusters from cluster on (at least 1, at most the block);
  // when that fails and more than one was asked for, the cluster alone, and
  // so on for the other clusters the failed block covered, so a readable
  // cluster next to a bad one is still read. False when cluster cannot be
  // read.
  bool Load(int64_t cluster, int64_t count, bool showErrors);
  // True when the block holds cluster.
  bool Holds(int64_t cluster) const { return cluster >= first_ && cluster < first_ + count_; }
  // The bytes of a held cluster; the block goes on behind them for
  // BytesFrom(cluster) bytes in all. nullptr for a cluster not held.
  const uint8_t* At(int64_t cluster) const;
  uint32_t BytesFrom(int64_t cluster) const;
  uint32_t BytesPerCluster() const { return bytesPerCluster_; }
  // Drops the block (the next Load reads).
  void Forget() { count_ = 0; }

 private:
  bool Read(int64_t cluster, int64_t count, bool showErrors);

  TCustomDrive& drive_;
  int64_t clusterZeroSector_;
  uint32_t sectorsPerCluster_;
  uint32_t bytesPerCluster_;
  int64_t blockClusters_;
  std::vector<uint8_t> block_;
  int64_t first_ = 0;
  int64_t count_ = 0;
  // Clusters below this one lie in a block whose read failed.
  int64_t singleUntil_ = 0;
};
