#include "engine/ntfs/ntfsrunlist.h"

bool TNTFSRunList::Append(std::span<const uint8_t>, int64_t, int64_t) { return false; }
const TNTFSExtent* TNTFSRunList::Find(int64_t) const { return nullptr; }
int64_t TNTFSRunList::EndVcn() const { return 0; }
int64_t TNTFSRunList::FirstAllocatedLcn() const { return -1; }
void TNTFSRunList::Clear() {
  extents_.clear();
  bad_ = false;
}
