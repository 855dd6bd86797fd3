#include "engine/ntfs/ntfsfile.h"

std::u16string TNTFSFile::GetReportLine() { return std::u16string(); }
void TNTFSFile::Assign(const TCustomItem* source) { TCustomFile::Assign(source); }
bool TNTFSFile::LoadFromStream(TStream& stream) { return TCustomFile::LoadFromStream(stream); }
bool TNTFSFile::SaveToStream(TStream& stream) { return TCustomFile::SaveToStream(stream); }
void TNTFSFile::UpdateTreeItem(ITreeNode&) {}
std::unique_ptr<TStream> TNTFSFile::CreateStream(bool) { return nullptr; }
bool TNTFSFile::SaveTo(const std::string&) { return false; }
bool TNTFSFile::ReadOwnRecord(std::vector<uint8_t>&) { return false; }
bool TNTFSFile::OpenCtx(TNTFSReadContext&) { return false; }
bool TNTFSFile::CtxRead(TNTFSReadContext&, int64_t, bool, int64_t& read, uint8_t*) {
  read = 0;
  return false;
}
bool TNTFSFile::CtxReadRaw(TNTFSReadContext&, int64_t, int64_t& read, uint8_t*) {
  read = 0;
  return false;
}
bool TNTFSFile::CtxSeek(TNTFSReadContext&, int64_t) { return false; }
TNTFSdrive* TNTFSFile::NTFSDrive() const { return AsNTFSDrive(Drive); }
bool TNTFSFile::SaveToEncrypted(const std::string&) { return false; }

TNTFSStream::TNTFSStream(TNTFSFile& file) : file_(file) {}
int64_t TNTFSStream::Read(void*, int64_t) { return 0; }
int64_t TNTFSStream::Write(const void*, int64_t) { return 0; }
int64_t TNTFSStream::Seek(int64_t, SeekOrigin) { return 0; }
