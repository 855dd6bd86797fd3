#include "engine/rawscan/storage.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// Header fields.
constexpr size_t kMajorVersion = 0x1A;
constexpr size_t kByteOrder = 0x1C;
constexpr size_t kSectorShift = 0x1E;
constexpr size_t kFatSectorCount = 0x2C;
constexpr size_t kFirstDirSector = 0x30;
constexpr size_t kFirstDifatSector = 0x44;
constexpr size_t kDifatSectorCount = 0x48;
constexpr size_t kHeaderDifat = 0x4C;
constexpr size_t kHeaderDifatEntries = 109;

// Directory entry fields.
constexpr size_t kNameLength = 0x40;
constexpr size_t kObjectType = 0x42;
constexpr size_t kLeftSibling = 0x44;
constexpr size_t kRightSibling = 0x48;
constexpr size_t kChild = 0x4C;
constexpr size_t kStreamSize = 0x78;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

}  // namespace

bool TStorage::OpenFromMemory(const uint8_t* data, size_t size) {
  *this = TStorage();
  if (!data || size < kHeaderSize) return false;
  data_ = data;
  size_ = size;
  if (!ReadHeader() || !CollectFatSectors()) return false;
  ReadDirectory();
  if (directory_.size() < kDirEntrySize || directory_[kObjectType] != static_cast<uint8_t>(TStorageElementType::Root))
    return false;
  ListRootChildren();
  return true;
}

bool TStorage::ReadHeader() {
  if (std::memcmp(data_, kSignature, sizeof kSignature) != 0) return false;
  if (U16(data_ + kByteOrder) != 0xFFFE) return false;
  majorVersion_ = U16(data_ + kMajorVersion);
  sectorShift_ = U16(data_ + kSectorShift);
  // Version 3 files use 512-byte sectors, version 4 files 4096-byte ones.
  if (!((majorVersion_ == 3 && sectorShift_ == 9) || (majorVersion_ == 4 && sectorShift_ == 12))) return false;
  sectorSize_ = 1u << sectorShift_;
  fatSectorCount_ = U32(data_ + kFatSectorCount);
  firstDirSector_ = U32(data_ + kFirstDirSector);
  firstDifatSector_ = U32(data_ + kFirstDifatSector);
  difatSectorCount_ = U32(data_ + kDifatSectorCount);
  return true;
}

const uint8_t* TStorage::Sector(uint32_t sector) const {
  if (sector > kMaxRegularSector) return nullptr;
  const uint64_t offset = (static_cast<uint64_t>(sector) + 1) << sectorShift_;
  if (offset + sectorSize_ > size_) return nullptr;
  return data_ + offset;
}

bool TStorage::CollectFatSectors() {
  // No file can hold more FAT sectors than sectors; the data holds fewer.
  const uint64_t sectorsInData = size_ / sectorSize_;
  const uint64_t wanted = std::min<uint64_t>(fatSectorCount_, sectorsInData);
  for (size_t i = 0; i < kHeaderDifatEntries && fatSectors_.size() < wanted; ++i)
    fatSectors_.push_back(U32(data_ + kHeaderDifat + 4 * i));
  // Further FAT sector numbers stand in the DIFAT chain: each DIFAT sector
  // holds sectorSize/4 - 1 numbers and the number of the next DIFAT sector.
  const uint32_t perDifat = sectorSize_ / 4 - 1;
  uint32_t difat = firstDifatSector_;
  for (uint64_t steps = 0; fatSectors_.size() < wanted && steps < difatSectorCount_ && steps < sectorsInData; ++steps) {
    const uint8_t* p = Sector(difat);
    if (!p) break;
    for (uint32_t i = 0; i < perDifat && fatSectors_.size() < wanted; ++i) fatSectors_.push_back(U32(p + 4 * i));
    difat = U32(p + 4 * perDifat);
  }
  return !fatSectors_.empty();
}

bool TStorage::NextSector(uint32_t sector, uint32_t* next) const {
  const uint32_t perFat = sectorSize_ / 4;
  const uint64_t fatIndex = sector / perFat;
  if (fatIndex >= fatSectors_.size()) return false;
  const uint8_t* p = Sector(fatSectors_[fatIndex]);
  if (!p) return false;
  *next = U32(p + 4 * (sector % perFat));
  return true;
}

uint64_t TStorage::UsedSize() const {
  if (fatSectors_.empty() || fatSectors_.size() != fatSectorCount_) return 0;
  const uint32_t perFat = sectorSize_ / 4;
  bool any = false;
  uint64_t last = 0;
  for (size_t i = 0; i < fatSectors_.size(); ++i) {
    const uint8_t* p = Sector(fatSectors_[i]);
    if (!p) return 0;
    for (uint32_t j = perFat; j-- > 0;) {
      if (U32(p + 4 * j) == kFreeSector) continue;
      any = true;
      last = std::max<uint64_t>(last, static_cast<uint64_t>(i) * perFat + j);
      break;
    }
  }
  // Sector n lies behind the header's sector, at (n + 1) sectors.
  return any ? (last + 2) * sectorSize_ : 0;
}

void TStorage::ReadDirectory() {
  // A chain without loops visits each sector of the data at most once.
  const uint64_t maxSteps = size_ / sectorSize_;
  uint32_t sector = firstDirSector_;
  for (uint64_t steps = 0; sector != kEndOfChain && steps < maxSteps; ++steps) {
    const uint8_t* p = Sector(sector);
    if (!p) break;
    directory_.insert(directory_.end(), p, p + sectorSize_);
    if (!NextSector(sector, &sector)) break;
  }
}

uint32_t TStorage::EntryLink(size_t index, size_t field) const {
  return U32(directory_.data() + index * kDirEntrySize + field);
}

TStorageElement TStorage::EntryElement(size_t index) const {
  const uint8_t* e = directory_.data() + index * kDirEntrySize;
  TStorageElement element;
  // The name length counts bytes with the closing NUL, at most 64.
  const size_t chars = std::min<size_t>(U16(e + kNameLength), 64) / 2;
  for (size_t i = 0; i < chars; ++i) {
    const char16_t c = static_cast<char16_t>(U16(e + 2 * i));
    if (c == 0) break;
    element.Name.push_back(c);
  }
  element.Type = static_cast<TStorageElementType>(e[kObjectType]);
  element.Size = U64(e + kStreamSize);
  // Version 3 files may leave garbage in the high half of the size.
  if (majorVersion_ == 3) element.Size &= 0xFFFFFFFFu;
  return element;
}

void TStorage::ListRootChildren() {
  const size_t count = directory_.size() / kDirEntrySize;
  std::vector<bool> visited(count, false);
  visited[0] = true;
  // In-order walk of the root's child tree with an explicit stack; an entry
  // is entered once, so the walk ends after at most count steps.
  std::vector<uint32_t> stack;
  auto descendLeft = [&](uint32_t node) {
    while (node < count && !visited[node]) {
      visited[node] = true;
      stack.push_back(node);
      node = EntryLink(node, kLeftSibling);
    }
  };
  descendLeft(EntryLink(0, kChild));
  while (!stack.empty()) {
    const uint32_t node = stack.back();
    stack.pop_back();
    TStorageElement element = EntryElement(node);
    if (element.Type != TStorageElementType::Unknown) elements_.push_back(std::move(element));
    descendLeft(EntryLink(node, kRightSibling));
  }
}
