/*
 * Decodes NTFS run lists into extents that stay sorted by VCN and never overlap, which the binary
 * search in Find relies on. Append adds one attribute extent per call, in ascending VCN order; the
 * bad mark persists across calls until Clear.
 */
#include "engine/ntfs/ntfsrunlist.h"

#include <algorithm>

namespace {

// The unsigned little-endian number of width bytes at p (width 1 to 8).
uint64_t ReadUnsigned(const uint8_t* p, unsigned width) {
  uint64_t v = 0;
  for (unsigned i = width; i-- > 0;) v = (v << 8) | p[i];
  return v;
}

// The signed little-endian number of width bytes at p (width 1 to 8).
int64_t ReadSigned(const uint8_t* p, unsigned width) {
  uint64_t v = ReadUnsigned(p, width);
  // Sign extension: the single byte 0xF0 becomes -16. At width 8 the shift would be by 64 bits,
  // which is undefined.
  if (width < 8 && (p[width - 1] & 0x80) != 0) v |= ~uint64_t{0} << (8 * width);
  return static_cast<int64_t>(v);
}

}  // namespace

bool TNTFSRunList::Append(std::span<const uint8_t> bytes, int64_t firstVcn, int64_t clusterCount) {
  // A gap after the previous extent is accepted, an overlap is not.
  if (firstVcn < 0 || firstVcn < EndVcn()) {
    bad_ = true;
    return false;
  }
  int64_t vcn = firstVcn;
  int64_t lcn = 0;
  size_t pos = 0;
  while (pos < bytes.size()) {
    const uint8_t header = bytes[pos];
    if (header == 0) return true;
    const unsigned lengthWidth = header & 0x0F;
    const unsigned offsetWidth = header >> 4;
    if (lengthWidth < 1 || lengthWidth > 8 || offsetWidth > 8 || bytes.size() - pos - 1 < lengthWidth + offsetWidth)
      break;
    const uint8_t* p = bytes.data() + pos + 1;
    const uint64_t rawLength = ReadUnsigned(p, lengthWidth);
    if (rawLength == 0 || rawLength > static_cast<uint64_t>(INT64_MAX)) break;
    const auto length = static_cast<int64_t>(rawLength);
    int64_t vcnEnd = 0;
    if (__builtin_add_overflow(vcn, length, &vcnEnd)) break;

    TNTFSExtent extent{vcn, TNTFSExtent::kSparseLcn, length};
    if (offsetWidth > 0) {
      int64_t next = 0;
      // Offsets are relative to the previous allocated run: after LCN 100, an offset of -16 gives
      // 84.
      if (__builtin_add_overflow(lcn, ReadSigned(p + lengthWidth, offsetWidth), &next) || next < 0) break;
      int64_t lcnEnd = 0;
      if (__builtin_add_overflow(next, length, &lcnEnd) || (clusterCount > 0 && lcnEnd > clusterCount)) break;
      lcn = next;
      extent.Lcn = lcn;
    }
    extents_.push_back(extent);
    vcn = vcnEnd;
    pos += 1 + lengthWidth + offsetWidth;
  }
  // A break leaves pos on the bad run's header, hence below the size.
  if (pos >= bytes.size()) return true;
  bad_ = true;
  return false;
}

const TNTFSExtent* TNTFSRunList::Find(int64_t vcn) const {
  // Steps back from the first extent starting after vcn. With extents 0-3 and 10-14, VCN 6 lands
  // on the first and fails its length check.
  auto after = std::upper_bound(extents_.begin(), extents_.end(), vcn,
                                [](int64_t v, const TNTFSExtent& e) { return v < e.Vcn; });
  if (after == extents_.begin()) return nullptr;
  const TNTFSExtent& e = *(after - 1);
  return vcn - e.Vcn < e.Length ? &e : nullptr;
}

int64_t TNTFSRunList::EndVcn() const { return extents_.empty() ? 0 : extents_.back().Vcn + extents_.back().Length; }

int64_t TNTFSRunList::FirstAllocatedLcn() const {
  for (const TNTFSExtent& e : extents_)
    if (!e.IsSparse()) return e.Lcn;
  return -1;
}

void TNTFSRunList::Clear() {
  extents_.clear();
  bad_ = false;
}
