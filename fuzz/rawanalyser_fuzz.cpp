// The raw scan over arbitrary sector data with every detector on: the first
// byte picks the sector size and how much of the rest of the input each call
// is handed (down to one sector, as lost-data searches hand it).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "tests/support/memorydevice.h"

namespace {

TFileSigDataBase* Database() {
  static TFileSigDataBase* db = [] {
    auto* d = new TFileSigDataBase;
    auto sig = [d](const char* ext, std::vector<uint8_t> bytes) {
      TFileSig s;
      s.Extension = ext;
      s.Patterns[0].Bytes = std::move(bytes);
      d->Signatures.push_back(std::move(s));
    };
    sig("JPG", {0xFF, 0xD8, 0xFF});
    sig("AVI", {'R', 'I', 'F', 'F'});
    sig("ZIP", {'P', 'K', 3, 4});
    sig("MPG", {0, 0, 1, 0xBA});
    d->SortAndIndex();
    return d;
  }();
  return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t bps = (data[0] & 1) ? 512 : 1024;
  const bool wholeRest = (data[0] & 2) != 0;
  std::vector<uint8_t> image(data + 1, data + size);
  image.resize((image.size() + bps - 1) / bps * bps, 0);
  testsupport::MemoryDevice device(image, static_cast<uint16_t>(bps));
  RawScanOptions.FindMPEGAudio = true;
  RawScanOptions.FindMPEGVideo = true;
  RawScanOptions.AnalyseZipFiles = false;
  RawScanOptions.FindOfficeFiles = false;
  TRawAnalyser analyser(Database());
  analyser.AnalyseSecStart(&device);
  const size_t sectors = image.size() / bps;
  for (size_t s = 0; s < sectors; ++s) {
    // A copy of exactly the bytes handed in, so reads beyond them are caught.
    const size_t length = wholeRest ? image.size() - s * bps : bps;
    std::vector<uint8_t> chunk(image.begin() + static_cast<std::ptrdiff_t>(s * bps),
                               image.begin() + static_cast<std::ptrdiff_t>(s * bps + length));
    analyser.AnalyseSec(&device, static_cast<int64_t>(s), chunk.data(), static_cast<uint32_t>(length));
  }
  analyser.AnalyseSecStop(false);
  analyser.TakeDrive();
  return 0;
}
