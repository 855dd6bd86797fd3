#include "engine/cdfs/cdfsdirectory.h"

std::u16string TCDFSDirectory::GetReportLine() { return {}; }

void TCDFSDirectory::Assign(const TCustomItem* source) { TCustomDirectory::Assign(source); }

bool TCDFSDirectory::LoadFromStream(TStream& stream) { return TCustomDirectory::LoadFromStream(stream); }

bool TCDFSDirectory::SaveToStream(TStream& stream) { return TCustomDirectory::SaveToStream(stream); }

void TCDFSDirectory::UpdateTreeItem(ITreeNode&) {}

bool TCDFSDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth, kCDFSDepthErrorLine);
}

int TCDFSDirectory::Compare(const TCustomItem*, const TCustomItem*, int) { return 0; }

void TCDFSDirectory::ReadChildren() {
  if (!Children) Children = std::make_unique<TItemList>();
}

std::unique_ptr<TCustomItem> TCDFSDirectory::AddToSubfolder(const std::u16string& name,
                                                            std::unique_ptr<TCustomItem> item) {
  return TCustomDirectory::AddToSubfolder(name, std::move(item));
}

size_t TCDFSDirectory::AddRecords(const uint8_t*, size_t) { return 0; }

TCDFSDrive* TCDFSDirectory::CDFSDrive() const { return dynamic_cast<TCDFSDrive*>(Drive); }
