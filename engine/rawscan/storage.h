// A read-only reader of compound files (OLE structured storage: Word, Excel,
// PowerPoint documents and others) held in memory. It reads the header, the
// FAT through the DIFAT, and the directory, and lists the elements directly
// below the root storage. Every read is bounds-checked; damaged or cut-off
// data gives an error or fewer elements, never a read outside the data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class TStorageElementType : uint8_t {
  Unknown = 0,
  Storage = 1,
  Stream = 2,
  Root = 5,
};

struct TStorageElement {
  std::u16string Name;
  TStorageElementType Type = TStorageElementType::Unknown;
  uint64_t Size = 0;
};

class TStorage {
 public:
  static constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
  static constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
  static constexpr uint32_t kFreeSector = 0xFFFFFFFF;
  static constexpr uint32_t kNoStream = 0xFFFFFFFF;
  static constexpr size_t kHeaderSize = 512;
  static constexpr size_t kDirEntrySize = 128;

  // Opens the compound file in the size bytes at data, which must stay valid
  // while the storage is used. False when the data is no compound file, its
  // header is damaged, or its root directory entry cannot be read. A
  // directory chain that leaves the data, loops or meets a damaged FAT ends
  // the directory there.
  bool OpenFromMemory(const uint8_t* data, size_t size);

  // The elements directly below the root storage, in the order of the
  // directory's sibling tree (its in-order walk: the compound-file name
  // order). Unused entries, links outside the directory and entries reached
  // twice are left out. Empty before a successful open.
  const std::vector<TStorageElement>& EnumElements() const { return elements_; }

  // The bytes the compound file takes: the header's sector and every sector
  // up to the last one its FAT marks as in use. 0 when the FAT is not whole
  // inside the data (or before a successful open).
  uint64_t UsedSize() const;

  uint16_t MajorVersion() const { return majorVersion_; }
  uint32_t SectorSize() const { return sectorSize_; }

 private:
  bool ReadHeader();
  bool CollectFatSectors();
  // The FAT entry of sector; false when its FAT sector is unknown or lies
  // outside the data.
  bool NextSector(uint32_t sector, uint32_t* next) const;
  // The sector's bytes, or nullptr when the whole sector does not lie inside
  // the data.
  const uint8_t* Sector(uint32_t sector) const;
  void ReadDirectory();
  void ListRootChildren();
  TStorageElement EntryElement(size_t index) const;
  uint32_t EntryLink(size_t index, size_t field) const;

  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  uint16_t majorVersion_ = 0;
  uint32_t sectorShift_ = 0;
  uint32_t sectorSize_ = 0;
  uint32_t fatSectorCount_ = 0;
  uint32_t firstDirSector_ = 0;
  uint32_t firstDifatSector_ = 0;
  uint32_t difatSectorCount_ = 0;
  std::vector<uint32_t> fatSectors_;
  // The directory's 128-byte entries, copied out of its sectors in chain order.
  std::vector<uint8_t> directory_;
  std::vector<TStorageElement> elements_;
};
