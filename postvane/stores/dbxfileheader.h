// The file header of an Outlook Express store (".DBX"): its first 0x24BC bytes
// read as 32-bit little-endian values.
#pragma once

#include <array>
#include <cstdint>

#include "postvane/stores/bytesource.h"

class DbxFileHeader {
 public:
  static constexpr uint32_t kEntries = 0x24BC / 4;
  // Header entries the reader uses.
  static constexpr uint32_t kMessageCount = 49;  // records in the message tree
  static constexpr uint32_t kTreeRoot = 57;      // offset of the tree's root node, 0 = none

  // Reads the header from the start of stream; throws DbxException "Error
  // reading object from input stream !" when the source is shorter.
  explicit DbxFileHeader(ByteSource& stream);
  // The index-th value; throws DbxException "Wrong index !" past the header.
  uint32_t GetEntry(uint32_t index) const;

 private:
  void readFileHeader(ByteSource& stream);

  std::array<uint32_t, kEntries> entries_{};
};
