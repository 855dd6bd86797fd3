// Session device records: the first byte picks the class (plain, local or
// image device), the rest is the record. A record that loads is written
// again and must load to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/stream.h"
#include "engine/devices/device.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"

namespace {

std::unique_ptr<TDevice> Make(uint8_t kind) {
  switch (kind % 3) {
    case 0: return std::make_unique<TDevice>();
    case 1: return std::make_unique<TLocalDevice>();
    default: return std::make_unique<TImageFileDevice>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  TMemoryStream in(std::vector<uint8_t>(data + 1, data + size));
  auto device = Make(data[0]);
  if (!device->LoadFromStream(in)) return 0;
  TMemoryStream out;
  if (!device->SaveToStream(out)) std::abort();
  auto again = Make(data[0]);
  out.SetPosition(0);
  if (!again->LoadFromStream(out)) std::abort();
  TMemoryStream check;
  if (!again->SaveToStream(check) || check.Data() != out.Data()) std::abort();
  return 0;
}
