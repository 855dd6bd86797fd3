// Reads string records from arbitrary bytes until a read fails, checking
// that a failed read leaves the stream where it was and a good one moves on.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/streamstring.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  std::u16string wide;
  std::string narrow;
  for (bool wideNext = true;; wideNext = !wideNext) {
    const int64_t before = stream.Position();
    bool ok = wideNext ? ReadWideStringFromStream(stream, wide) : ReadStringFromStream(stream, narrow);
    const int64_t after = stream.Position();
    if (!ok) {
      if (after != before || !(wideNext ? wide.empty() : narrow.empty())) std::abort();
      break;
    }
    if (after < before + 4 || after > stream.Size()) std::abort();
    if (wide.size() > 1024) std::abort();
  }
  return 0;
}
