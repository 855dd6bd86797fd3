// What the raw-scan benchmarks share: 256 MiB of random data with a real file
// header at a sector start about every 1 MiB, the shipped signature database,
// and a memchr pass over the same buffer as the yardstick of memory speed.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/devices/device.h"
#include "engine/rawscan/filesigdatabase.h"
#include "platform/progpath.h"

namespace scanbench {

constexpr size_t kBufferSize = 256u << 20;
constexpr size_t kBlock = 1u << 20;
constexpr size_t kSector = 512;

// The buffer, made once per program.
inline const std::vector<uint8_t>& Buffer() {
  static const std::vector<uint8_t> buffer = [] {
    std::vector<uint8_t> b(kBufferSize);
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < b.size(); i += 8) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      std::memcpy(b.data() + i, &x, 8);
    }
    const std::vector<std::string> headers = {
        std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), std::string("\x89PNG\r\n\x1A\n", 8),
        std::string("PK\x03\x04\x14\x00", 6), "%PDF-1.7", std::string("RIFF\x24\x08\x00\x00WAVEfmt ", 16),
        std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8), std::string("\x00\x00\x00\x18" "ftypisom", 12),
        std::string("II*\x00\x08\x00\x00\x00", 8)};
    size_t n = 0;
    for (size_t at = kSector * 37; at + 4096 < b.size(); at += kBlock + kSector * 3, ++n)
      std::memcpy(b.data() + at, headers[n % headers.size()].data(), headers[n % headers.size()].size());
    return b;
  }();
  return buffer;
}

// A device over the buffer: reads copy out of it as a read from the page
// cache would.
class BufferDevice : public TDevice {
 public:
  BufferDevice() { TotalSec = static_cast<int64_t>(Buffer().size() / kSector); }
  bool ReadRaw(uint32_t count, void* out, int64_t sector) override {
    if (sector < 0 || sector + count > TotalSec) return false;
    std::memcpy(out, Buffer().data() + sector * kSector, size_t{count} * kSector);
    return true;
  }
};

// The database the build writes into the program folder (build/app), loaded
// once; empty when it is missing.
inline TFileSigDataBase* Database() {
  static TFileSigDataBase* db = [] {
    auto* d = new TFileSigDataBase;
    d->FileName = ProgramFolder() + "../app/filesig.db";
    d->Reload();
    d->SortAndIndex();
    return d;
  }();
  return db;
}

// The database, or nullptr after marking the benchmark skipped when it is
// missing.
inline TFileSigDataBase* DatabaseOrSkip(benchmark::State& state) {
  TFileSigDataBase* db = Database();
  if (!db->Signatures.empty()) return db;
  state.SkipWithError("build/app/filesig.db not found");
  return nullptr;
}

// Every 0xA5 byte of the buffer, found with memchr.
inline void BM_Memchr(benchmark::State& state) {
  const std::vector<uint8_t>& buffer = Buffer();
  int64_t found = 0;
  for (auto _ : state) {
    const uint8_t* p = buffer.data();
    const uint8_t* end = p + buffer.size();
    while (p < end) {
      const void* hit = std::memchr(p, 0xA5, static_cast<size_t>(end - p));
      if (!hit) break;
      ++found;
      p = static_cast<const uint8_t*>(hit) + 1;
    }
  }
  benchmark::DoNotOptimize(found);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}

}  // namespace scanbench
