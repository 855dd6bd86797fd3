// An MFT record from the input: fixed up, its attributes walked and looked
// up, and every resident attribute list, file-name and standard-information
// value parsed. Views handed out must lie inside the record.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/ntfs/ntfslayout.h"

namespace {

void CheckInside(std::span<const uint8_t> view, std::span<const uint8_t> record) {
  if (view.empty()) return;
  if (view.data() < record.data() || view.data() + view.size() > record.data() + record.size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  std::vector<uint8_t> record(data, data + size);
  ApplyFixup(record.data(), record.size());
  const std::span<const uint8_t> view(record.data(), record.size());
  IsFileRecord(view);
  ParseRecordHeader(view);
  TNTFSAttrWalker walker(view);
  size_t count = 0;
  while (auto a = walker.Next()) {
    if (++count > size / 16 + 1) std::abort();
    if (a->Offset + a->Length > size) std::abort();
    const auto value = a->Value(view);
    CheckInside(value, view);
    CheckInside(a->RunList(view), view);
    if (a->Type == atAttributeList) {
      for (const auto& e : ParseAttributeList(value))
        if (e.Name.size() > 255) std::abort();
    }
    if (a->Type == atFileName) ParseFileName(value);
    if (a->Type == atStandardInformation) ParseStandardInfo(value);
    FindAttributeSimple(view, a->Type, 1, a->Name);
  }
  FindAttributeSimple(view, atData, 0, u"$BAD");
  FindFileNameAttribute(view);
  FindAttributeFileNameByType(view, nsDOS);
  return 0;
}
