// A saved camera file: the TIFF walk and the CRW, X3F and RAF rules must end
// on any bytes and report an end of -1 (unknown) or more.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/stream.h"
#include "engine/rawscan/imagedetection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  for (auto rule : {&TImageDetection::ParseTiff, &TImageDetection::ParseCrw, &TImageDetection::ParseX3f,
                    &TImageDetection::ParseRaf}) {
    TMemoryStream stream(bytes);
    TImageDetection detection;
    (detection.*rule)(stream);
    if (detection.TrueEnd < -1) std::abort();
  }
  TMemoryStream stream(bytes);
  if (TImageDetection::FindJpegEnd(stream, 0) > static_cast<int64_t>(size)) std::abort();
  return 0;
}
