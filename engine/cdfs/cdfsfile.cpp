#include "engine/cdfs/cdfsfile.h"

std::u16string TCDFSFile::GetReportLine() { return {}; }

void TCDFSFile::Assign(const TCustomItem* source) { TCustomFile::Assign(source); }

bool TCDFSFile::LoadFromStream(TStream& stream) { return TCustomFile::LoadFromStream(stream); }

bool TCDFSFile::SaveToStream(TStream& stream) { return TCustomFile::SaveToStream(stream); }

void TCDFSFile::UpdateTreeItem(ITreeNode&) {}

std::unique_ptr<TStream> TCDFSFile::CreateStream(bool) { return nullptr; }

bool TCDFSFile::SaveTo(const std::string&) { return false; }

bool TCDFSFile::ReadChunk(uint64_t, uint64_t, uint8_t*, uint64_t, uint64_t& copied) {
  copied = 0;
  return false;
}

bool TCDFSFile::SectorOf(uint64_t, uint32_t&, uint64_t&) const { return false; }

TCDFSDrive* TCDFSFile::CDFSDrive() const { return dynamic_cast<TCDFSDrive*>(Drive); }

bool TCDFSFile::SaveAudio(TCDFSDrive&, const std::string&) { return false; }

bool TCDFSFile::SaveData(TCDFSDrive&, const std::string&) { return false; }

TCDFSStream::TCDFSStream(TCDFSFile& file) : file_(file) {}

int64_t TCDFSStream::Read(void*, int64_t) { return 0; }

int64_t TCDFSStream::Write(const void*, int64_t) { return 0; }

int64_t TCDFSStream::Seek(int64_t, SeekOrigin) { return static_cast<int64_t>(position_); }

int64_t TCDFSStream::Size() { return file_.Size; }
