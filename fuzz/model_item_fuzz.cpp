// Reads file item records (the base item part and the size) from arbitrary
// bytes until one fails, and checks that every record read writes back and
// reads again to the same values.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/model/customfile.h"

namespace {

class RecordFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override { return Name; }
  void UpdateTreeItem(ITreeNode&) override {}
  std::unique_ptr<TStream> CreateStream(bool) override { return nullptr; }
  bool SaveTo(const std::string&) override { return false; }
};

bool Same(const RecordFile& a, const RecordFile& b) {
  return a.Name == b.Name && a.GetLocation() == b.GetLocation() && a.CreatedTime == b.CreatedTime &&
         a.CreatedDate == b.CreatedDate && a.ModifiedTime == b.ModifiedTime && a.ModifiedDate == b.ModifiedDate &&
         a.AccessedTime == b.AccessedTime && a.AccessedDate == b.AccessedDate && a.Flags == b.Flags &&
         a.Condition == b.Condition && a.Size == b.Size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(std::vector<uint8_t>(data, data + size));
  for (;;) {
    RecordFile file;
    if (!file.LoadFromStream(stream)) break;
    if (file.Name.size() > 1024 || file.GetLocation().size() > 1024) std::abort();
    TMemoryStream copy;
    if (!file.SaveToStream(copy)) std::abort();
    copy.SetPosition(0);
    RecordFile back;
    if (!back.LoadFromStream(copy) || !Same(file, back) || copy.Position() != copy.Size()) std::abort();
  }
  return 0;
}
