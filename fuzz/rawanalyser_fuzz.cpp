// The raw scan over arbitrary sector data with every detector on, fed through
// the scan loop: the first byte picks the sector size and whether each call
// gets the look-ahead the loop offers or one sector only (as lost-data
// searches hand it). A second analyser gets each sector with the marks the
// scan loop's workers would give it; both must find the same files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>


#include "engine/rawscan/filesigdatabase.h"
#include "engine/detect/scanloop.h"
#include "engine/rawscan/rawanalyser.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawscananalyser.h"
#include "tests/engine/rawscan/support/rawfinds.h"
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

// Hands the analyser a copy of exactly the bytes it may read, so reads
// beyond them are caught.
class ExactBytes : public TScanAnalyser {
 public:
  ExactBytes(TRawScanAnalyser& analyser, TRawScanAnalyser& marked, uint32_t bps, bool wholeLookAhead)
      : analyser_(analyser), marked_(marked), bps_(bps), whole_(wholeLookAhead) {}
  uint32_t LookAheadBytes() const override { return analyser_.LookAheadBytes(); }
  void AnalyseSec(int64_t sector, const uint8_t* data, uint32_t available) override {
    const uint32_t length = whole_ ? available : bps_;
    std::vector<uint8_t> chunk(data, data + length);
    analyser_.AnalyseSec(sector, chunk.data(), length);
    marked_.AnalyseMarkedSec(sector, chunk.data(), length, marked_.MarkSector(chunk.data(), length));
  }

 private:
  TRawScanAnalyser& analyser_;
  TRawScanAnalyser& marked_;
  uint32_t bps_;
  bool whole_;
};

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
  TRawScanAnalyser analyser(nullptr, Database());
  TRawScanAnalyser marked(nullptr, Database());
  analyser.Start(device);
  marked.Start(device);
  ExactBytes exact(analyser, marked, bps, wholeRest);
  RunScanLoop(device, {0, device.TotalSec}, {&exact});
  analyser.Stop(false);
  marked.Stop(false);
  if (rawscantest::Finds(analyser.TakeDrive().get()) != rawscantest::Finds(marked.TakeDrive().get())) std::abort();
  return 0;
}
