// Files whose data follows a cluster chain through one of several FAT copies
// (FAT files) implement this, so that saving can check the chain and choose
// the FAT copy before it calls SaveTo.
#pragma once

#include <cstdint>

class IClusterChainFile {
 public:
  virtual ~IClusterChainFile() = default;
  // Checks the file's cluster chain and stores the FAT copy it proposes in
  // fatNo (0 none, 1 and up a copy). True when the chain is sound.
  virtual bool CheckChain(uint32_t& fatNo) = 0;
  // The number of FAT copies of the file's drive.
  virtual int FATCount() const = 0;
};
