// The hot paths of the NTFS parsers: decoding a long run list (a badly
// fragmented file), looking VCNs up in it as every cluster read does, and
// decompressing LZNT1 compression units of text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ntfs/lznt1.h"
#include "engine/ntfs/ntfsrunlist.h"

namespace {

// A run list of count runs: mostly data runs of varied length and LCN jumps
// back and forth, every eighth one a hole.
std::vector<uint8_t> MakeRunList(int count) {
  // A fixed seed gives the same list in every run, so times can be compared.
  std::mt19937 rng(42);
  std::vector<uint8_t> bytes;
  int64_t lcn = 0;
  for (int i = 0; i < count; ++i) {
    const auto length = static_cast<uint32_t>(1 + rng() % 300);
    // The top bit of a length's last byte would read as a sign, so 0x80 and above take two bytes:
    // 200 is stored as C8 00.
    const uint8_t lengthWidth = length < 0x80 ? 1 : 2;
    // A hole's header has a zero high half and no LCN bytes follow. lcn stays, so the next delta
    // counts from the last data run.
    if (i % 8 == 7) {
      bytes.push_back(lengthWidth);
      for (int b = 0; b < lengthWidth; ++b) bytes.push_back(static_cast<uint8_t>(length >> (8 * b)));
      continue;
    }
    int64_t delta = static_cast<int64_t>(rng() % 200000) - 100000;
    // Turns a jump that would end below 0 around: from 30,000, a delta of -50,000 becomes +50,000
    // and leads to 80,000.
    if (lcn + delta < 0) delta = -delta;
    lcn += delta;
    bytes.push_back(static_cast<uint8_t>(0x30 | lengthWidth));
    for (int b = 0; b < lengthWidth; ++b) bytes.push_back(static_cast<uint8_t>(length >> (8 * b)));
    // Three bytes of two's complement hold every delta made here: -100,000 is stored as 60 79 FE.
    for (int b = 0; b < 3; ++b) bytes.push_back(static_cast<uint8_t>(static_cast<uint64_t>(delta) >> (8 * b)));
  }
  // A zero header byte ends the run list.
  bytes.push_back(0);
  return bytes;
}

void BM_RunListDecode(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakeRunList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    TNTFSRunList list;
    list.Append(bytes, 0, 0);
    benchmark::DoNotOptimize(list.EndVcn());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RunListDecode)->Arg(100)->Arg(10000);

void BM_RunListFind(benchmark::State& state) {
  TNTFSRunList list;
  list.Append(MakeRunList(static_cast<int>(state.range(0))), 0, 0);
  std::mt19937_64 rng(7);
  std::vector<int64_t> probes(4096);
  // Every probe lies from 0 up to, but not including, EndVcn(), and is drawn before the timing
  // starts.
  for (int64_t& p : probes) p = static_cast<int64_t>(rng() % static_cast<uint64_t>(list.EndVcn()));
  size_t i = 0;
  for (auto _ : state) {
    // 4096 is a power of two, so the mask wraps the index without a division.
    benchmark::DoNotOptimize(list.Find(probes[i++ & 4095]));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RunListFind)->Arg(100)->Arg(10000);

// A greedy LZNT1 compressor, enough to make realistic chunks for the
// decompressor: the longest match within the last 1024 bytes of the chunk.
std::vector<uint8_t> CompressChunk(const uint8_t* data, size_t size) {
  // The first two bytes are kept for the chunk header, which needs the final size.
  std::vector<uint8_t> out(2, 0);
  size_t pos = 0;
  size_t tagAt = 0;
  int tagBit = 8;
  while (pos < size) {
    // Each tag byte precedes up to eight items, one bit for each, set for a match. Its index is
    // kept rather than a pointer, as out may move when it grows.
    if (tagBit == 8) {
      tagAt = out.size();
      out.push_back(0);
      tagBit = 0;
    }
    // The split of a token's 16 bits depends on the position: at 100, 7 bits hold the displacement
    // and 9 the length, so a match reaches 2^9 + 2 = 514 bytes.
    int displacementBits = 4;
    while ((size_t{1} << displacementBits) < pos) ++displacementBits;
    const size_t maxLength = std::min<size_t>((size_t{1} << (16 - displacementBits)) + 2, size - pos);
    size_t bestLength = 0;
    size_t bestDisplacement = 0;
    for (size_t d = 1; d <= std::min<size_t>(pos, 1024); ++d) {
      size_t l = 0;
      while (l < maxLength && data[pos + l] == data[pos + l - d]) ++l;
      // Only a longer match replaces the best, so the nearest of equal ones wins. A match may
      // overlap its own output, as in a run of one byte.
      if (l > bestLength) {
        bestLength = l;
        bestDisplacement = d;
      }
    }
    if (bestLength >= 3) {
      // The token stores displacement - 1 and length - 3. At position 100, 20 back for 10 bytes
      // gives (19 << 9) | 7 = 0x2607.
      const auto token = static_cast<uint16_t>(((bestDisplacement - 1) << (16 - displacementBits)) | (bestLength - 3));
      out[tagAt] |= static_cast<uint8_t>(1u << tagBit);
      out.push_back(static_cast<uint8_t>(token));
      out.push_back(static_cast<uint8_t>(token >> 8));
      pos += bestLength;
    } else {
      out.push_back(data[pos++]);
    }
    ++tagBit;
  }
  // The low 12 bits hold the chunk's whole size less 3: 1,000 bytes give 0xB3E5. The size must not
  // exceed 4,098 to fit.
  const auto header = static_cast<uint16_t>(0xB000 | (out.size() - 3));
  out[0] = static_cast<uint8_t>(header);
  out[1] = static_cast<uint8_t>(header >> 8);
  return out;
}

void BM_Lznt1Unit(benchmark::State& state) {
  std::ostringstream text;
  for (int i = 0; text.tellp() < 65536; ++i)
    text << "record " << i << " of the journal: status " << (i * 31 % 17) << ", value " << (i * 7919 % 100000) << "\n";
  const std::string unit = text.str().substr(0, 65536);
  std::vector<uint8_t> compressed;
  for (size_t at = 0; at < unit.size(); at += 4096) {
    // Each 4096-byte chunk is compressed alone, since matches may not reach back into the one
    // before.
    const auto chunk = CompressChunk(reinterpret_cast<const uint8_t*>(unit.data()) + at, 4096);
    compressed.insert(compressed.end(), chunk.begin(), chunk.end());
  }
  std::vector<uint8_t> out(65536);
  // The round trip is checked once, untimed, so that no speed is reported for wrong output.
  if (DecompressLZNT1(compressed, out) != 65536 || std::string(out.begin(), out.end()) != unit) {
    state.SkipWithError("round trip failed");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(DecompressLZNT1(compressed, out));
  state.SetBytesProcessed(state.iterations() * 65536);
  state.counters["ratio"] = static_cast<double>(compressed.size()) / 65536.0;
}
BENCHMARK(BM_Lznt1Unit);

}  // namespace

BENCHMARK_MAIN();
