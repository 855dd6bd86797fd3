// A compound file in memory: opening, listing the root's elements, telling
// the document type and finding the end of the sectors in use must stay
// inside the data and end.
#include <cstdint>
#include <string>

#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TStorage storage;
  if (storage.OpenFromMemory(data, size)) {
    size_t names = 0;
    for (const TStorageElement& e : storage.EnumElements()) names += e.Name.size();
    (void)names;
    // The end lies behind the header's sector whenever one is known.
    const uint64_t used = storage.UsedSize();
    if (used != 0 && used < 2 * uint64_t{storage.SectorSize()}) __builtin_trap();
  }
  std::string type;
  TFileSigDataBase::GetOleDocumentType(data, static_cast<int64_t>(size), &type);
  return 0;
}
