// Run-list bytes from the input, decoded as two extents of one attribute
// (split at the input's first byte) on a volume of a size from the input;
// every decoded extent must keep the rules, and every lookup must agree
// with a walk over the extents.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/ntfs/ntfsrunlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 4096) return 0;
  const size_t split = 3 + data[0] % (size - 2);
  const int64_t clusterCount = data[1] < 128 ? 0 : int64_t{data[1]} << data[2] % 40;
  const std::span<const uint8_t> bytes(data, size);
  TNTFSRunList list;
  list.Append(bytes.subspan(3, split - 3), data[2], clusterCount);
  list.Append(bytes.subspan(split), list.EndVcn() + data[1] % 4, clusterCount);
  int64_t vcn = -1;
  for (const TNTFSExtent& e : list.Extents()) {
    if (e.Length <= 0 || e.Vcn < vcn) std::abort();
    if (!e.IsSparse() && (e.Lcn < 0 || (clusterCount > 0 && e.Lcn + e.Length > clusterCount))) std::abort();
    vcn = e.Vcn + e.Length;
    for (int64_t probe : {e.Vcn, e.Vcn + e.Length / 2, e.Vcn + e.Length - 1})
      if (list.Find(probe) != &e) std::abort();
  }
  if (list.Find(list.EndVcn()) != nullptr || list.Find(-1) != nullptr) std::abort();
  list.FirstAllocatedLcn();
  return 0;
}
