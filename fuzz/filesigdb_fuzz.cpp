// A signature database file: loading must end on any bytes, and the index
// built from what loaded must find the same signature as a linear search of
// the sorted list, with the input itself as the data to match.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/stream.h"
#include "engine/rawscan/filesigdatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TFileSigDataBase db;
  db.LoadFromStream(stream);
  db.SortAndIndex();
  for (size_t offset : {size_t{0}, size / 2}) {
    if (size == 0) break;
    const uint8_t* at = data + offset;
    const size_t length = size - offset;
    const TFileSig* expected = nullptr;
    for (const TFileSig& s : db.Signatures)
      if (s.Matches(at, length)) {
        expected = &s;
        break;
      }
    int64_t expectedSize = 0;
    if (db.Match(at, length, &expectedSize) != expected || expectedSize < 0) std::abort();
  }
  return 0;
}
