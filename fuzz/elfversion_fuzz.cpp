// Looks for the version note in arbitrary bytes taken as an ELF file.
#include <cstdint>
#include <cstring>

#include "core/elfversion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TVersionNumbers v;
  ReadElfVersionNote(
      [data, size](uint64_t off, void* buf, size_t n) {
        if (off > size || n > size - off) return false;
        std::memcpy(buf, data + off, n);
        return true;
      },
      size, &v);
  return 0;
}
