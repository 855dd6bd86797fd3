// Counting the clusters of a cluster chain that may hold a loop: the chain's
// clusters up to its end or up to the first cluster it visits a second time,
// found with Brent's cycle detection, so the count needs no memory of the
// clusters seen and no more than a few passes over the chain.
#pragma once

#include <algorithm>
#include <cstdint>

// The clusters of the chain that starts at start (which must not be 0),
// where next(c) gives the cluster after c or 0 at the chain's end: how many
// of the first limit clusters come before the chain's end or before the
// first cluster that repeats an earlier one. revisits is true when the count
// stopped at such a repeat. At most about 6 * limit calls of next.
template <class Next>
uint64_t CountChainClusters(uint32_t start, uint64_t limit, Next&& next, bool& revisits) {
  revisits = false;
  if (limit == 0 || start == 0) return 0;
  // The tortoise waits at index 2^k - 1 while the hare runs up to 2^k steps
  // ahead of it. When the chain repeats a cluster within its first limit
  // clusters (first repeat at index mu + lambda < limit), the hare meets the
  // tortoise before index 3 * limit.
  const uint64_t bound = 3 * limit;
  uint32_t tortoise = start, hare = start;
  uint64_t index = 0, power = 1, lambda = 0;
  for (;;) {
    if (index + 1 >= bound) return limit;
    const uint32_t following = next(hare);
    if (following == 0) return std::min(limit, index + 1);
    hare = following;
    ++index;
    ++lambda;
    if (hare == tortoise) break;
    if (lambda == power) {
      tortoise = hare;
      power *= 2;
      lambda = 0;
    }
  }
  // A loop of lambda clusters: the first repeat lies lambda clusters after
  // the first cluster of the loop (index mu).
  uint32_t behind = start, ahead = start;
  for (uint64_t i = 0; i < lambda; ++i) ahead = next(ahead);
  uint64_t mu = 0;
  while (behind != ahead && mu + lambda < limit) {
    behind = next(behind);
    ahead = next(ahead);
    ++mu;
  }
  if (mu + lambda >= limit) return limit;
  revisits = true;
  return mu + lambda;
}
