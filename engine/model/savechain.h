// Files whose data follows a cluster chain through one of several FAT copies
// (FAT files) implement this, so that saving can check the chain and choose
// the FAT copy before it calls SaveTo.
#pragma once

#include <cstdint>

class TCustomFile;

class IClusterChainFile {
 public:
  virtual ~IClusterChainFile() = default;
  // Checks the file's cluster chain and stores the FAT copy it proposes in
  // fatNo (0 none, 1 and up a copy). True when the chain is sound.
  virtual bool CheckChain(uint32_t& fatNo) = 0;
  // The number of FAT copies of the file's drive.
  virtual int FATCount() const = 0;
};

// The FAT copy choice that saving makes before a file's SaveTo: for a file
// with cluster chains, checks the chain and puts the proposed copy into
// SaveContext.FATNo; when the chain is not sound, asks with the FAT selection
// dialog (branding key ManualFATSelectionForBadFiles) or takes copy 1. Other
// files leave FATNo alone. Returns whether the chain was sound (true for
// other files).
bool ChooseSaveFATCopy(TCustomFile& file);
