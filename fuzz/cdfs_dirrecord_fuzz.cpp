// Directory data of a CD volume from the input: every record that becomes
// an item must have lain inside the data, and no item may be named "", "."
// or "..". The first byte chooses names read as UCS-2 (Joliet) or detected.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/cdfs/isorecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536) return 0;
  const std::vector<uint8_t> records(data + 1, data + size);
  for (size_t offset = 0; offset < records.size(); ++offset) {
    TIsoDirRecord record;
    if (!ReadDirectoryRecord(records.data() + offset, records.size() - offset, record)) continue;
    if (offset + record.Length > records.size()) std::abort();
    if (record.Identifier + record.IdLength > records.data() + records.size()) std::abort();
    IsoIdentifierName(record.Identifier, record.IdLength, (data[0] & 1) != 0);
  }
  TCDFSDirectory folder;
  const size_t added = folder.AddRecords(records.data(), records.size());
  if (added > records.size() / kMinDirectoryRecord + 1 || added != folder.ChildCount()) std::abort();
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    const std::u16string name = folder.Child(i)->GetName();
    if (name.empty() || name == u"." || name == u"..") std::abort();
    if (auto* file = dynamic_cast<TCDFSFile*>(folder.Child(i))) {
      uint64_t total = 0;
      for (const TCDExtent& e : file->Extents) total += e.Length;
      if (!file->Extents.empty() && total != static_cast<uint64_t>(file->Size)) std::abort();
    }
  }
  return 0;
}
