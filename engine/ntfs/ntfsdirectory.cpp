#include "engine/ntfs/ntfsdirectory.h"

#include "engine/ntfs/ntfsdrive.h"

std::u16string TNTFSDirectory::GetReportLine() { return std::u16string(); }
void TNTFSDirectory::Assign(const TCustomItem* source) { TCustomDirectory::Assign(source); }
bool TNTFSDirectory::LoadFromStream(TStream& stream) { return TCustomDirectory::LoadFromStream(stream); }
bool TNTFSDirectory::SaveToStream(TStream& stream) { return TCustomDirectory::SaveToStream(stream); }
void TNTFSDirectory::UpdateTreeItem(ITreeNode&) {}
bool TNTFSDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth, "TNTFSdirectory.ForEachChild: error! reclevel>maxdirdepth (bad directory)");
}
int TNTFSDirectory::Compare(const TCustomItem*, const TCustomItem*, int) { return 0; }
void TNTFSDirectory::ReadChildren() { Children = std::make_unique<TItemList>(); }
std::unique_ptr<TCustomItem> TNTFSDirectory::AddToSubfolder(const std::u16string& name,
                                                            std::unique_ptr<TCustomItem> item) {
  return TCustomDirectory::AddToSubfolder(name, std::move(item));
}
TNTFSdrive* TNTFSDirectory::NTFSDrive() const { return AsNTFSDrive(Drive); }

bool ForEachNTFSDirEntry(TNTFSDirectory&, const TNTFSDirEntryCallback&, bool) { return true; }
bool AddNTFSfile(TNTFSDirectory&, const TNTFSFileName&, bool, const std::vector<uint8_t>*, int64_t) { return true; }
bool FileTimeToDosDateTime(uint64_t, uint16_t& date, uint16_t& time) {
  date = time = 0;
  return false;
}
