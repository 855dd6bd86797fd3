// The run list of a non-resident attribute decoded once into extents, and
// looked up by binary search: reading, condition rating, scan marking and
// the compressed-unit reader all walk the same decoded list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A run of clusters: Length clusters from Vcn, stored from Lcn on, or a hole
// (sparse run) when Lcn is kSparseLcn.
struct TNTFSExtent {
  static constexpr int64_t kSparseLcn = -1;
  int64_t Vcn = 0;
  int64_t Lcn = kSparseLcn;
  int64_t Length = 0;
  bool IsSparse() const { return Lcn == kSparseLcn; }
};

class TNTFSRunList {
 public:
  // Decodes the run list bytes of one attribute extent whose first VCN is
  // firstVcn (the runs of several extents of one attribute may be appended
  // one after the other). A run with a count of 1 to 8 bytes and an offset of
  // 0 to 8 bytes; a sparse run (no offset) leaves the running LCN unchanged.
  // Decoding stops at a 0 header, at the end of bytes, or at a bad run: a
  // length or offset field that does not fit, a length of 0, a sum that
  // overflows, an LCN below 0 or a run that ends past clusterCount (when
  // clusterCount > 0). The runs decoded before a bad run stay; Bad() tells
  // that one was met. Returns whether the list ended without a bad run.
  bool Append(std::span<const uint8_t> bytes, int64_t firstVcn, int64_t clusterCount);
  // The extent that holds vcn; nullptr when none does.
  const TNTFSExtent* Find(int64_t vcn) const;
  // The first VCN past the decoded runs.
  int64_t EndVcn() const;
  // The first non-sparse LCN; -1 when all runs are sparse or there are none.
  int64_t FirstAllocatedLcn() const;
  const std::vector<TNTFSExtent>& Extents() const { return extents_; }
  bool Bad() const { return bad_; }
  bool Empty() const { return extents_.empty(); }
  void Clear();

 private:
  std::vector<TNTFSExtent> extents_;
  bool bad_ = false;
};
