/*
 * Copies a found item's editable values into a plain record and back. Both directions choose the
 * position fields by the item's class through dynamic_cast. Writing reads the current record
 * first, which turns away classes without properties, supplies the cluster limit and shows whether
 * name or size changed. One value out of range leaves the whole item untouched.
 */
#include "ui/itemproperties.h"

#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customfile.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/rawscan/rawfile.h"

bool ReadItemProperties(TCustomItem& item, TItemProperties& p) {
  // Filled apart from p and copied over only at the end, so a false return cannot leave p half
  // written.
  TItemProperties v;
  v.Name = item.GetName();
  if (TCustomFile* file = item.AsFile()) {
    v.Size = file->Size;
    if (auto* raw = dynamic_cast<TRawFile*>(file)) {
      v.RawSector = raw->StartSector;
      v.ShowRawSector = true;
    } else if (auto* fat = dynamic_cast<TFATFile*>(file)) {
      v.Cluster = fat->Cluster;
      v.ShowCluster = true;
    } else if (auto* ntfs = dynamic_cast<TNTFSFile*>(file)) {
      v.Cluster = ntfs->RawClus;
      // Widens the default limit of 32 bits, which stays in force for the FAT classes because
      // their cluster is written back as uint32_t.
      v.ClusterMax = TItemProperties::kNumberMax;
      v.MFTIndex = ntfs->MFTfileRef;
      v.MFTSector = ntfs->MFTsec;
      v.ShowCluster = v.ShowMFT = true;
    } else {
      return false;
    }
  } else if (item.AsDirectory()) {
    if (auto* fat = dynamic_cast<TFATDirectory*>(&item)) {
      v.Cluster = fat->Cluster;
      v.ShowCluster = true;
    } else if (auto* ntfs = dynamic_cast<TNTFSDirectory*>(&item)) {
      v.MFTIndex = ntfs->MFTfileRef;
      v.MFTSector = ntfs->MFTsec;
      v.ShowCluster = v.ShowMFT = true;
    } else {
      return false;
    }
  } else {
    return false;
  }
  p = v;
  return true;
}

namespace {

bool InRange(int64_t value, int64_t max) { return value >= 0 && value <= max; }

}  // namespace

void WriteItemProperties(TCustomItem& item, const TItemProperties& p) {
  TItemProperties now;
  if (!ReadItemProperties(item, now)) return;
  // Values outside their field's range are not taken.
  if (!InRange(p.Size, TItemProperties::kNumberMax) || !InRange(p.Cluster, now.ClusterMax) ||
      !InRange(p.MFTIndex, TItemProperties::kMFTIndexMax) || !InRange(p.MFTSector, TItemProperties::kNumberMax) ||
      !InRange(p.RawSector, TItemProperties::kNumberMax))
    return;
  // SetName and SetSize are called only for a changed value; the position fields below are plain
  // members and are assigned even when equal.
  if (p.Name != now.Name) item.SetName(p.Name);
  if (TCustomFile* file = item.AsFile(); file && p.Size != now.Size) file->SetSize(p.Size);
  if (auto* raw = dynamic_cast<TRawFile*>(&item)) {
    raw->StartSector = p.RawSector;
  } else if (auto* fatFile = dynamic_cast<TFATFile*>(&item)) {
    // The cast loses nothing: for FAT items now.ClusterMax is 4294967295, so the check above has
    // already turned away 4294967296 and more.
    fatFile->Cluster = static_cast<uint32_t>(p.Cluster);
  } else if (auto* fatFolder = dynamic_cast<TFATDirectory*>(&item)) {
    fatFolder->Cluster = static_cast<uint32_t>(p.Cluster);
  } else if (auto* ntfsFile = dynamic_cast<TNTFSFile*>(&item)) {
    ntfsFile->RawClus = p.Cluster;
    ntfsFile->MFTfileRef = p.MFTIndex;
    ntfsFile->MFTsec = p.MFTSector;
  } else if (auto* ntfsFolder = dynamic_cast<TNTFSDirectory*>(&item)) {
    ntfsFolder->MFTfileRef = p.MFTIndex;
    ntfsFolder->MFTsec = p.MFTSector;
  }
}
