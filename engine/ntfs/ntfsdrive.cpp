/*
 * Joins an NTFS volume to the general drive model: logged sector reads, copying one drive to
 * another, the top folders with their tree nodes, and the count of readable MFT records. The
 * geometry getters decode the boot sector copy in bootb, while the other sizes are fields that a
 * mount computes. MappedMFTRecords therefore needs a mount first and gives 0 without one.
 * CreateRootDirectories must run before the tree is filled, because the search for deleted files
 * puts its results into a folder made there.
 */
#include "engine/ntfs/ntfsdrive.h"

#include <algorithm>
#include <cstdint>
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/devices/device.h"
#include "engine/ntfs/ntfsbootsector.h"
#include "engine/ntfs/ntfsdeleted.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/rawscan/rawdirectory.h"

namespace {

// The drive reads 512-byte sectors; a device of another sector size would
// not fill its buffers as counted.
constexpr uint16_t kSectorBytes = 512;

}  // namespace

TNTFSdrive::TNTFSdrive() = default;

TNTFSdrive::~TNTFSdrive() {
  try {
    // An exception that left a destructor would end the program, so a failure while freeing the
    // folders is only logged.
    FreeRootDirectories();
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.Destroy", e);
  }
}

std::u16string TNTFSdrive::GetFileSystemName() const { return u"NTFS"; }

std::u16string TNTFSdrive::GetReportHeader() { return FileSystemReportHeader(Translate("MFT entry")); }

bool TNTFSdrive::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  if (Flags & (dfImageNotOpened | dfNoSystemDevice)) return false;
  if (!Device || Device->BytesPerSector != kSectorBytes) {
    DebugOutput("TNTFSdrive.ReadSec: the device has no 512-byte sectors", 1);
    return false;
  }
  if (ReadPartitionSectors(count, buffer, showErrors, sector)) return true;
  DebugOutput(
      StrFormat("TNTFSdrive.ReadSec: error reading sector: %lld, count: %u", static_cast<long long>(sector), count), 1);
  return false;
}

// The loaded state (MFT record and runs, cluster bitmap, bad-cluster list) is not taken over; a
// mount of this drive fills it.
void TNTFSdrive::Assign(const TCustomDrive* other) {
  TCustomDrive::Assign(other);
  const auto* ntfs = dynamic_cast<const TNTFSdrive*>(other);
  if (!ntfs) return;
  SkipBadClusters = ntfs->SkipBadClusters;
  BytesPerFileRecord = ntfs->BytesPerFileRecord;
  SecPerFileRecord = ntfs->SecPerFileRecord;
  ClusPerFileRecord = ntfs->ClusPerFileRecord;
  BytesPerIndexBlock = ntfs->BytesPerIndexBlock;
  SecPerIndexBlock = ntfs->SecPerIndexBlock;
  ClusPerIndexBlock = ntfs->ClusPerIndexBlock;
  BytesPerClus = ntfs->BytesPerClus;
  CountOfClusters = ntfs->CountOfClusters;
  bootb = ntfs->bootb;
}

void TNTFSdrive::CreateRootDirectories() {
  CreateMissingRootDirectories([] { return std::make_unique<TNTFSDirectory>(); },
                               [] { return std::make_unique<TRawDirectory>(); });
  // MFT record 5 is the root directory of an NTFS volume. The lost and searched folders have no
  // record of their own, so they carry 0.
  static_cast<TNTFSDirectory*>(RootDir.get())->MFTfileRef = 5;
  static_cast<TNTFSDirectory*>(DeletedDir.get())->MFTfileRef = 5;
  static_cast<TNTFSDirectory*>(LostDir.get())->MFTfileRef = 0;
  static_cast<TNTFSDirectory*>(SearchedDir.get())->MFTfileRef = 0;
  // DeletedDir is left out on purpose: AddDriveToTreeLeft takes its missing list as the sign that
  // the search for deleted files is still due.
  for (TCustomDirectory* top : {LostDir.get(), OtherLostDir.get(), SearchedDir.get()})
    if (!top->Children) top->Children = std::make_unique<TItemList>();
}

void TNTFSdrive::AddDriveToTreeLeft() {
  try {
    for (int i = tfRoot; i <= tfSearched; ++i)
      if (TopDir(i)) TopDir(i)->SetChildrenRead(false, true);
    if (DeletedDir && !DeletedDir->Children && !(Flags & dfNotMounted)) {
      // The list is made before the search, so a search that throws is not started again while
      // this list stands.
      DeletedDir->Children = std::make_unique<TItemList>();
      // The progress dialog is the main window's, which shows it around this.
      FindDeleted(*this, MainForm ? &StatusDialog : nullptr);
    }
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.AddDriveToTreeLeft", e);
  }
  // Reached after a logged failure too, so the tree still shows the folders that exist. Without a
  // main window the work above is done and only the display is left out.
  if (!MainForm || !MainForm->TreeLeft) return;
  TTreeUpdate update(*MainForm->TreeLeft);
  MainForm->TreeLeft->Clear();
  AddTopFolderNodes(true);
}

void TNTFSdrive::AddTreeHeaderSections() { SetFileSystemColumns(Translate("MFT entry")); }

// Decoded from bootb at each call, so a correction that CalcDriveInfo writes into bootb takes
// effect at once. The 64-bit fields turn negative when their top bit is set, which is why callers
// test for values below zero.
uint16_t TNTFSdrive::BytesPerSector() const { return GetLE16(&bootb[11]); }
uint32_t TNTFSdrive::SectorsPerCluster() const { return NTFSSectorsPerCluster(bootb[13]); }
int64_t TNTFSdrive::TotalSectors() const { return static_cast<int64_t>(GetLE64(&bootb[40])); }
int64_t TNTFSdrive::MetaMFTStartLcn() const { return static_cast<int64_t>(GetLE64(&bootb[48])); }

TNTFSdrive* AsNTFSDrive(TCustomDrive* drive) { return dynamic_cast<TNTFSdrive*>(drive); }

// Example: a data size of 1048576 bytes whose runs end at VCN 200, with 4096-byte clusters, is cut
// to 819200 bytes; at 1024 bytes per record that makes 800 records.
int64_t TNTFSdrive::MappedMFTRecords() const {
  if (BytesPerFileRecord == 0 || BytesPerClus == 0) return 0;
  const int64_t recordBytes = BytesPerFileRecord;
  int64_t bytes = MFTData.DataSize();
  if (MFTData.NonResident() && !MFTData.Runs.Empty()) {
    const int64_t mapped = MFTData.Runs.EndVcn();
    // Tested by division because the product could overflow; in that case the data size stands
    // uncut.
    if (mapped <= INT64_MAX / BytesPerClus) bytes = std::min(bytes, mapped * BytesPerClus);
  } else {
    // Records are read as if the MFT were contiguous from its first cluster.
    const int64_t start = MetaMFTStartLcn();
    if (start < 0 || start >= CountOfClusters) return 0;
    bytes = std::min(bytes, (CountOfClusters - start) * BytesPerClus);
  }
  // A negative data size counts as 0, and a partial record at the end is dropped.
  return std::max<int64_t>(bytes, 0) / recordBytes;
}
