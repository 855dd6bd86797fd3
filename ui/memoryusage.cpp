/*
 * Takes one mallinfo2 snapshot, so both summed counters belong together.
 */
#include "ui/memoryusage.h"

#include <malloc.h>

uint64_t AllocatedHeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd);
}
