// Size texts of the range dialogs: how much data a sector or cluster range
// covers.
#pragma once

#include <cstdint>
#include <string>

// The size of `sectors` sectors of `bytesPerSector` bytes: megabytes with two
// decimals ("1.00 MB"), or gigabytes once it reaches 1000 MB ("0.98 GB").
std::u16string SectorRangeSizeText(int64_t sectors, uint32_t bytesPerSector);

// The size of `clusters` clusters of `bytesPerCluster` bytes in whole
// megabytes, rounded half to even ("12 MB").
std::u16string ClusterRangeSizeText(int64_t clusters, uint32_t bytesPerCluster);
