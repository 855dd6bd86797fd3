#include "engine/cdfs/cdfsdrive.h"

#include "engine/cdfs/cdfsdirectory.h"

TCDFSDrive::TCDFSDrive() : SectorBuffer(kIsoSectorSize) {}

TCDFSDrive::~TCDFSDrive() = default;

std::u16string TCDFSDrive::GetFileSystemName() const { return u"Unknown"; }

std::u16string TCDFSDrive::GetReportHeader() { return {}; }

bool TCDFSDrive::ReadSec(uint32_t, void*, bool, int64_t) { return false; }

bool TCDFSDrive::MountDrive(bool, bool) { return false; }

void TCDFSDrive::AddDriveToTreeLeft() {}

void TCDFSDrive::AddTreeHeaderSections() {}

void TCDFSDrive::CreateRootDirectories() {}

bool TCDFSDrive::ReadSecAudio(uint32_t, uint32_t, bool, void*) { return false; }

void TCDFSDrive::BuildTrackFolders() {}

void TCDFSDrive::AddTOCFullSessionsToRootDir() {}

void TCDFSDrive::AddTOCTracksToRootDir() {}

int TCDFSDrive::FindISO9660Volumes(TCDFSDirectory*, uint32_t, uint32_t) { return 0; }

uint32_t TCDFSDrive::LastSector() const { return 0; }

uint32_t TCDFSDrive::SectorBytes() const { return kIsoSectorSize; }

const TVolumeDescriptor* TCDFSDrive::Descriptor(int) const { return nullptr; }

bool TCDFSDrive::IsJolietVolume(int) const { return false; }

bool TCDFSDrive::ClaimDirectoryExtent(int, uint32_t, uint64_t) { return true; }
