/*
 * Keeps plain bytes on the caller's side: Read unscrambles in place what the base stream
 * delivered, while Write scrambles a stack copy of up to 64 KiB at a time.
 */
#include "core/cryptedfilestream.h"

#include <algorithm>
#include <cstring>

#include "core/scramble.h"

int64_t TCryptedFileStream::Read(void* buffer, int64_t count) {
  int64_t n = TFileStream::Read(buffer, count);
  if (n > 0) UnscrambleBytes(static_cast<uint8_t*>(buffer), static_cast<size_t>(n));
  return n;
}

int64_t TCryptedFileStream::Write(const void* buffer, int64_t count) {
  constexpr int64_t kChunk = 64 * 1024;
  uint8_t chunk[kChunk];
  const auto* src = static_cast<const uint8_t*>(buffer);
  int64_t done = 0;
  while (done < count) {
    int64_t len = std::min(kChunk, count - done);
    std::memcpy(chunk, src + done, static_cast<size_t>(len));
    ScrambleBytes(chunk, static_cast<size_t>(len));
    int64_t n = TFileStream::Write(chunk, len);
    // An error after earlier chunks still returns the bytes already written; one on the first
    // chunk returns 0.
    if (n <= 0) break;
    done += n;
    // A short write leaves the rest for the caller to retry.
    if (n < len) break;
  }
  return done;
}
