// The byte transform of signature-database record bodies, and the stream that
// reads a database with unscrambling switched on and off.
#pragma once

#include <cstdint>

#include "core/stream.h"

// Every byte of a record body is stored as
//   stored = rotate_left_3(byte XOR 0x5C) + 0xA7   (mod 256)
// and read back with the inverse. The transform works on each byte by itself.
namespace filesigscramble {

constexpr uint8_t kXor = 0x5C;
constexpr uint8_t kAdd = 0xA7;
constexpr int kRotate = 3;

constexpr uint8_t Scramble(uint8_t b) {
  const uint8_t x = static_cast<uint8_t>(b ^ kXor);
  const uint8_t r = static_cast<uint8_t>((x << kRotate) | (x >> (8 - kRotate)));
  return static_cast<uint8_t>(r + kAdd);
}

constexpr uint8_t Unscramble(uint8_t s) {
  const uint8_t r = static_cast<uint8_t>(s - kAdd);
  const uint8_t x = static_cast<uint8_t>((r >> kRotate) | (r << (8 - kRotate)));
  return static_cast<uint8_t>(x ^ kXor);
}

}  // namespace filesigscramble

// A read-only stream over another stream (not owned) that unscrambles every
// byte it reads while Unscramble is on. Writing is refused.
class TFileSigStream : public TStream {
 public:
  explicit TFileSigStream(TStream& source) : source_(source) {}

  bool Unscramble = false;

  int64_t Read(void* buffer, int64_t count) override;
  // Always 0: the database is only read.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override { return source_.Seek(offset, origin); }
  int64_t Size() override { return source_.Size(); }

 private:
  TStream& source_;
};
