// Writes small compound files for the tests: version 3 (512-byte sectors) or
// 4 (4096-byte sectors), a FAT that grows into DIFAT sectors past 109 FAT
// sectors, a directory in which each storage's children form a chain of right
// siblings in the order given (so that the in-order walk meets them in that
// order), and streams held in regular sectors. No mini stream is written, so
// streams hold 0 or at least 4096 bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace rawscantest {

// Lays out a whole compound file in memory, so a test describes a tree of nodes and gets back
// bytes it can scan or patch. Build flattens the tree into one directory entry per node, then
// Write sizes the sector tables, hands out sector numbers in file order (FAT, DIFAT, padding,
// directory, stream data) and fills in the structures. The returned image keeps the sector lists,
// which its offset helpers need to turn a table or directory index into a byte position.
struct CfbNode {
  std::u16string name;
  uint8_t type = 2;  // 1 storage, 2 stream
  uint32_t size = 4096;
  std::vector<CfbNode> children;

  static CfbNode Stream(std::u16string n, uint32_t size = 4096) { return CfbNode{std::move(n), 2, size, {}}; }
  static CfbNode Storage(std::u16string n, std::vector<CfbNode> kids) { return CfbNode{std::move(n), 1, 0, std::move(kids)}; }
};

struct CfbImage {
  std::vector<uint8_t> bytes;
  uint32_t sectorSize = 512;
  std::vector<uint32_t> fatSectors;
  std::vector<uint32_t> difatSectors;
  std::vector<uint32_t> dirSectors;

  // The header takes up the first sector-sized block, so sector 0 starts at byte 512 or 4096.
  size_t SectorOffset(uint32_t sector) const { return (static_cast<size_t>(sector) + 1) * sectorSize; }
  // Goes through dirSectors, so the index counts entries in Flatten's order, with the root at 0.
  // With 512-byte sectors, index 5 is the second entry of the second directory sector.
  size_t DirEntryOffset(size_t index) const {
    const size_t perSector = sectorSize / 128;
    return SectorOffset(dirSectors[index / perSector]) + (index % perSector) * 128;
  }
  size_t FatEntryOffset(uint32_t sector) const {
    const uint32_t per = sectorSize / 4;
    return SectorOffset(fatSectors[sector / per]) + 4 * (sector % per);
  }
  // Little-endian and without a bounds check: the caller must keep at + 4 within bytes.
  void Put32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = static_cast<uint8_t>(v);
    bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
};

struct CfbOptions {
  int majorVersion = 3;
  // Unused sectors placed before the directory (to push it far into the file).
  uint32_t padSectors = 0;
};

class CfbWriter {
 public:
  // kFree marks an unused FAT or DIFAT slot. kNone has the same value but stands for a missing
  // link between directory entries.
  static constexpr uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFat = 0xFFFFFFFD, kDif = 0xFFFFFFFC;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  static CfbImage Build(const std::vector<CfbNode>& rootChildren, CfbOptions opt = {}) {
    CfbWriter w(opt);
    w.Flatten(CfbNode{u"Root Entry", 5, 0, rootChildren});
    return w.Write();
  }

 private:
  struct Entry {
    std::u16string name;
    uint8_t type;
    uint32_t size;
    uint32_t left = kNone, right = kNone, child = kNone;
    // Stays kEnd for the root, storages and empty streams, which own no sectors.
    uint32_t start = kEnd;
  };

  // Any version other than 4 gets 512-byte sectors.
  explicit CfbWriter(CfbOptions opt) : opt_(opt), ss_(opt.majorVersion == 4 ? 4096u : 512u) {}

  // Adds the node before its children, so the root is entry 0. For a root holding A (which holds
  // B) and C, the entries are root 0, A 1, B 2, C 3, with root.child = 1, A.child = 2 and A.right
  // = 3. Links are set by index because the recursion can reallocate entries_ and would leave a
  // reference dangling.
  uint32_t Flatten(const CfbNode& node) {
    const auto index = static_cast<uint32_t>(entries_.size());
    entries_.push_back(Entry{node.name, node.type, node.type == 2 ? node.size : 0});
    uint32_t previous = kNone;
    for (const CfbNode& child : node.children) {
      const uint32_t c = Flatten(child);
      if (previous == kNone) entries_[index].child = c;
      else entries_[previous].right = c;
      previous = c;
    }
    return index;
  }

  static uint32_t Ceil(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a + b - 1) / b); }

  CfbImage Write() {
    CfbImage img;
    img.sectorSize = ss_;
    const uint32_t perFat = ss_ / 4;
    const uint32_t dirSectors = Ceil(entries_.size() * 128, ss_);
    uint32_t dataSectors = 0;
    for (const Entry& e : entries_) dataSectors += Ceil(e.size, ss_);
    const uint32_t fixed = opt_.padSectors + dirSectors + dataSectors;
    uint32_t fat = 1, difat = 0;
    // The FAT must also cover its own sectors and the DIFAT's, so the counts are recomputed until
    // they stop changing. With 128 entries per FAT sector, 127 other sectors fit one FAT sector,
    // while 128 need two, since 128 + 1 no longer fits.
    for (;;) {
      const uint32_t newDifat = fat > 109 ? Ceil(fat - 109, perFat - 1) : 0;
      const uint32_t newFat = Ceil(fixed + fat + newDifat, perFat);
      if (newFat == fat && newDifat == difat) break;
      fat = newFat;
      difat = newDifat;
    }
    const uint32_t total = fat + difat + fixed;
    // One block more than total, for the header. The zero fill also supplies name terminators and
    // the fields that are never written.
    img.bytes.assign(static_cast<size_t>(total + 1) * ss_, 0);
    std::vector<uint32_t> table(static_cast<size_t>(fat) * perFat, kFree);
    uint32_t next = 0;
    for (uint32_t i = 0; i < fat; ++i) {
      img.fatSectors.push_back(next);
      table[next++] = kFat;
    }
    for (uint32_t i = 0; i < difat; ++i) {
      img.difatSectors.push_back(next);
      table[next++] = kDif;
    }
    // Skipped sectors keep kFree in the table and zeros in the file.
    next += opt_.padSectors;
    // Takes count consecutive sectors from next and links them: three sectors from 5 give 5 -> 6
    // -> 7 -> kEnd. A count of 0 takes nothing and returns kEnd.
    auto chain = [&](uint32_t count, std::vector<uint32_t>* sectors) {
      const uint32_t first = count ? next : kEnd;
      for (uint32_t i = 0; i < count; ++i, ++next) {
        if (sectors) sectors->push_back(next);
        table[next] = i + 1 < count ? next + 1 : kEnd;
      }
      return first;
    };
    const uint32_t firstDir = chain(dirSectors, &img.dirSectors);
    for (Entry& e : entries_) {
      if (e.type != 2) continue;
      const uint32_t count = Ceil(e.size, ss_);
      e.start = chain(count, nullptr);
      // Each sector is filled with one letter, so a misplaced sector shows. The last one is filled
      // whole, even past the stream's size.
      for (uint32_t s = 0; s < count; ++s)
        std::fill_n(img.bytes.begin() + static_cast<std::ptrdiff_t>(img.SectorOffset(e.start + s)), ss_, static_cast<uint8_t>('a' + s % 26));
    }
    // Header.
    const uint8_t sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(sig, sig + 8, img.bytes.begin());
    img.Put16(0x18, 0x3E);
    img.Put16(0x1A, static_cast<uint16_t>(opt_.majorVersion));
    img.Put16(0x1C, 0xFFFE);
    img.Put16(0x1E, ss_ == 4096 ? 12 : 9);
    img.Put16(0x20, 6);
    img.Put32(0x28, opt_.majorVersion == 4 ? dirSectors : 0);
    img.Put32(0x2C, fat);
    img.Put32(0x30, firstDir);
    img.Put32(0x38, 4096);
    img.Put32(0x3C, kEnd);
    img.Put32(0x40, 0);
    img.Put32(0x44, difat ? img.difatSectors[0] : kEnd);
    img.Put32(0x48, difat);
    for (uint32_t i = 0; i < 109; ++i) img.Put32(0x4C + 4 * i, i < fat ? img.fatSectors[i] : kFree);
    // DIFAT sectors: perFat - 1 FAT sector numbers and the next DIFAT sector.
    uint32_t listed = 109;
    for (uint32_t d = 0; d < difat; ++d) {
      const size_t at = img.SectorOffset(img.difatSectors[d]);
      for (uint32_t i = 0; i < perFat - 1; ++i, ++listed) img.Put32(at + 4 * i, listed < fat ? img.fatSectors[listed] : kFree);
      img.Put32(at + 4 * (perFat - 1), d + 1 < difat ? img.difatSectors[d + 1] : kEnd);
    }
    // Must come after the last chain call, since only then is the table complete.
    for (size_t i = 0; i < table.size(); ++i) img.Put32(img.SectorOffset(img.fatSectors[i / perFat]) + 4 * (i % perFat), table[i]);
    // Directory; unused entries have no links.
    const size_t slots = static_cast<size_t>(dirSectors) * (ss_ / 128);
    for (size_t i = 0; i < slots; ++i) {
      const size_t at = img.DirEntryOffset(i);
      if (i >= entries_.size()) {
        // Zero would be a link to entry 0, the root.
        img.Put32(at + 0x44, kNone);
        img.Put32(at + 0x48, kNone);
        img.Put32(at + 0x4C, kNone);
        continue;
      }
      const Entry& e = entries_[i];
      for (size_t c = 0; c < e.name.size() && c < 31; ++c) img.Put16(at + 2 * c, static_cast<uint16_t>(e.name[c]));
      // The length is in bytes and counts the terminator: "Root Entry" gives (10 + 1) * 2 = 22.
      img.Put16(at + 0x40, static_cast<uint16_t>((std::min<size_t>(e.name.size(), 31) + 1) * 2));
      img.bytes[at + 0x42] = e.type;
      img.bytes[at + 0x43] = 1;
      img.Put32(at + 0x44, e.left);
      img.Put32(at + 0x48, e.right);
      img.Put32(at + 0x4C, e.child);
      img.Put32(at + 0x74, e.start);
      img.Put32(at + 0x78, e.size);
    }
    return img;
  }

  CfbOptions opt_;
  uint32_t ss_;
  std::vector<Entry> entries_;
};

}  // namespace rawscantest
