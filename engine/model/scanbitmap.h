// The scan bitmap of the lost-data searches: one bit per cluster, set for a
// cluster that is in use or already scanned. Every operation stays inside
// the bitmap's bits, whatever cluster numbers a damaged run list, FAT chain
// or typed range gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The searches read this many clusters per request.
constexpr int64_t kScanBlockClusters = 128;
// The bytes one request reads at most: 128 clusters of 64 KiB.
constexpr int64_t kScanBlockBytes = int64_t{8} << 20;
// Clusters per request for clusters of that size: kScanBlockClusters, fewer
// where they would pass kScanBlockBytes, at least one.
inline int64_t ScanBlockClusters(uint64_t bytesPerCluster) {
  if (bytesPerCluster == 0) return kScanBlockClusters;
  const uint64_t fit = static_cast<uint64_t>(kScanBlockBytes) / bytesPerCluster;
  return fit < 1 ? 1 : fit < static_cast<uint64_t>(kScanBlockClusters) ? static_cast<int64_t>(fit) : kScanBlockClusters;
}

class TScanBitmap {
 public:
  // bits clear bits (none for bits <= 0).
  explicit TScanBitmap(int64_t bits);

  int64_t Bits() const { return bits_; }
  // The cluster's bit; a cluster outside the bitmap counts as set (it is
  // never scanned).
  bool Test(int64_t cluster) const {
    if (cluster < 0 || cluster >= bits_) return true;
    return (words_[static_cast<size_t>(cluster >> 6)] >> (cluster & 63)) & 1;
  }
  // Sets the cluster's bit; nothing outside the bitmap.
  void Set(int64_t cluster) {
    if (cluster >= 0 && cluster < bits_) words_[static_cast<size_t>(cluster >> 6)] |= uint64_t{1} << (cluster & 63);
  }
  // Sets the bits of clusters [first, first + count) that lie inside the
  // bitmap (count may be as large as a damaged run says).
  void SetRange(int64_t first, int64_t count);
  // Copies a cluster bitmap (bit n of byte n / 8 for cluster n) over the
  // first bits; bytes past the bitmap are ignored, bits past bytes stay.
  void CopyFrom(const std::vector<uint8_t>& bytes);
  // The first clear bit in [from, limit); limit (cut to Bits()) when none.
  int64_t NextClear(int64_t from, int64_t limit) const;
  // The first set bit in [from, limit); limit (cut to Bits()) when none.
  int64_t NextSet(int64_t from, int64_t limit) const;
  // The clear bits in [from, limit) (cut to the bitmap).
  int64_t CountClear(int64_t from, int64_t limit) const;

 private:
  int64_t bits_;
  std::vector<uint64_t> words_;
};
