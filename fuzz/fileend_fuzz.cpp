// The end detection of found files over arbitrary bytes: the first byte
// picks the format and a piece size; the end found must not depend on how
// the bytes are cut into pieces and must lie within the bytes fed.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/rawscan/fileend.h"

namespace {

int64_t FeedInPieces(const char* extension, const uint8_t* data, size_t size, size_t piece) {
  std::unique_ptr<TFileEndScanner> scanner = CreateFileEndScanner(extension);
  for (size_t at = 0; at < size; at += piece) {
    const size_t n = size - at < piece ? size - at : piece;
    const int64_t end = scanner->Feed(data + at, n);
    if (end >= 0) return end;
  }
  return scanner->EndAtCut();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kExtensions[] = {"JPG", "PNG", "GIF", "PDF", "HTM", "MPG"};
  if (size < 1 || size > (1 << 20)) return 0;
  const char* extension = kExtensions[data[0] % 6];
  const size_t piece = 1 + data[0] / 6;
  const int64_t whole = FeedInPieces(extension, data + 1, size - 1, size);
  const int64_t cut = FeedInPieces(extension, data + 1, size - 1, piece);
  if (whole != cut || whole > static_cast<int64_t>(size - 1) || whole == 0) std::abort();
  return 0;
}
