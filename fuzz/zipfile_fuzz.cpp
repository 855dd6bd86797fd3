// A found ZIP file: the end-record search and the central-directory walk must
// end on any bytes; a size found never exceeds the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/stream.h"
#include "engine/rawscan/zipfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  TZipFile zip;
  if (zip.Scan(stream) && (zip.TrueSize <= 0 || zip.TrueSize > static_cast<int64_t>(size))) std::abort();
  return 0;
}
