// The walk through a PC partition table and its chain of extended tables.
// Four 16-byte entries at byte 446 of each table sector give a type, a start
// and a length; entries of the first table are absolute, data entries of an
// extended table are relative to that table's sector, and links to further
// extended tables are relative to the first extended partition. The walk
// hands every data entry (a FAT or NTFS type) that lies on the device to a
// visitor, in table order, and follows extended tables depth-first up to
// kMaxPartitionDepth levels. Damaged tables cannot make it loop or report a volume twice: each
// table sector is read once, each volume start is reported once, and every
// start is computed in 64 bits and checked against the device's end; a
// length that runs past the end is cut there.
#pragma once

#include <cstdint>
#include <functional>
#include <unordered_set>

class TDevice;

// The deepest extended table the walk reads (the first table is level 0).
// Tables already read stop a loop, so this only bounds the recursion; it is
// well above the number of logical volumes that disks carry.
constexpr int kMaxPartitionDepth = 128;

// One partition-table entry as stored.
struct TPartitionEntry {
  uint8_t Type = 0;
  uint32_t Start = 0;  // relative, see the walk
  uint32_t Sectors = 0;
};

// Entry index (0 to 3) of a table sector of at least 512 bytes.
TPartitionEntry ReadPartitionEntry(const uint8_t* table, int index);

// A data partition the walk found.
struct TPartitionSlot {
  uint8_t Type = 0;
  int64_t Start = 0;  // absolute device sector
  int64_t Sectors = 0;
  int64_t TableSector = 0;  // the sector of the table that lists it
  int Depth = 0;            // 0 for the first table, 1 and on for extended tables
};

class TPartitionWalk {
 public:
  using TVisitor = std::function<void(const TPartitionSlot&)>;

  TPartitionWalk(TDevice& device, TVisitor visitor) : device_(device), visit_(std::move(visitor)) {}

  // Reads the table at sector (level depth) without error prompts, reports
  // its data entries and then walks each extended entry one level deeper.
  // extendedBase is the start of the first extended partition, 0 while in
  // the first table. Stops a branch, with a log line, at a table deeper
  // than kMaxPartitionDepth, a table already read, a table outside the
  // device and a failed read.
  void Walk(int64_t sector, int64_t extendedBase, int depth);

  // How many table sectors the walk has read.
  size_t TablesRead() const { return tables_.size(); }

 private:
  // True when first .. first + count - 1 lies on the device and count > 0.
  bool OnDevice(int64_t first, int64_t count) const;

  TDevice& device_;
  TVisitor visit_;
  std::unordered_set<int64_t> tables_;  // table sectors read
  std::unordered_set<int64_t> starts_;  // volume starts reported
};
