#include "engine/ntfs/ntfsdrive.h"

TNTFSdrive::TNTFSdrive() = default;
TNTFSdrive::~TNTFSdrive() = default;

std::u16string TNTFSdrive::GetFileSystemName() const { return u"NTFS"; }
std::u16string TNTFSdrive::GetReportHeader() { return std::u16string(); }
bool TNTFSdrive::ReadSec(uint32_t, void*, bool, int64_t) { return false; }
bool TNTFSdrive::MountDrive(bool, bool) {
  Flags |= dfNotMounted;
  return false;
}
bool TNTFSdrive::FindLostData() { return false; }
void TNTFSdrive::AddDriveToTreeLeft() {}
void TNTFSdrive::AddTreeHeaderSections() {}
void TNTFSdrive::Assign(const TCustomDrive* other) { TCustomDrive::Assign(other); }
void TNTFSdrive::CreateRootDirectories() {}
bool TNTFSdrive::CalcDriveInfo(bool) { return false; }
bool TNTFSdrive::LoadMFT(bool) { return false; }
void TNTFSdrive::ReadBitmap() {}
void TNTFSdrive::ReadBadClus() {}
bool TNTFSdrive::IsClusterUsed(int64_t) const { return false; }
bool TNTFSdrive::ReadFileRecord(uint64_t, std::vector<uint8_t>&, int) { return false; }
bool TNTFSdrive::ReadFileRecordatSector(std::vector<uint8_t>&, int64_t) { return false; }
std::optional<TNTFSAttr> TNTFSdrive::FindAttribute(const std::vector<uint8_t>&, uint32_t, int, int64_t,
                                                   std::vector<uint8_t>&, int, const std::u16string&,
                                                   const std::vector<uint8_t>**) {
  return std::nullopt;
}
bool TNTFSdrive::OpenAttribute(const std::vector<uint8_t>&, uint32_t, const std::u16string&, TNTFSAttrData&, int) {
  return false;
}
bool TNTFSdrive::ReadLCN(int64_t, uint8_t*, size_t, int64_t) { return false; }
int64_t TNTFSdrive::BlockReadAttribute(const TNTFSAttrData&, bool, bool, int64_t, int64_t, uint8_t*, bool*) {
  return 0;
}
bool TNTFSdrive::ReadAttribute(const TNTFSAttrData&, std::vector<uint8_t>&, size_t) { return false; }
uint16_t TNTFSdrive::BytesPerSector() const { return GetLE16(&bootb[11]); }
uint8_t TNTFSdrive::SectorsPerCluster() const { return bootb[13]; }
int64_t TNTFSdrive::TotalSectors() const { return static_cast<int64_t>(GetLE64(&bootb[40])); }
int64_t TNTFSdrive::MetaMFTStartLcn() const { return static_cast<int64_t>(GetLE64(&bootb[48])); }

TNTFSdrive* AsNTFSDrive(TCustomDrive* drive) { return dynamic_cast<TNTFSdrive*>(drive); }
