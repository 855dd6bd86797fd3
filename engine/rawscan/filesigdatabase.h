// The file-signature database: read from its file in the program folder,
// sorted and indexed once, then asked for every scanned sector which kind of
// file begins there. Also tells the document type of a compound file from the
// names of its root streams.
//
// File layout (little-endian): a 49-byte header (RecordsOffset int32, the
// length byte 9 and "FILESIGDB", 35 bytes not read), then from RecordsOffset +
// 4 one record after the other: a plain int32 body length L and L body bytes,
// stored scrambled (filesigstream.h). A body holds five texts (int32 n, n
// bytes), three patterns (uint8 n, n bytes, int32 offset) and five int32
// values: DefaultSize, SizeFieldWidth, SizeFieldOffset, SizeMultiplier,
// SizeAddend.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/hashtables64.h"
#include "core/stream.h"
#include "engine/rawscan/filesig.h"

struct TFileSigDBHeader {
  static constexpr size_t kSize = 49;
  static constexpr int32_t kDefaultRecordsOffset = static_cast<int32_t>(kSize) - 4;

  int32_t RecordsOffset = 0;
  // The name field: a length byte and up to 44 characters.
  std::array<uint8_t, kSize - 4> Name{};

  // True when the name field starts with the length byte 9 and "FILESIGDB".
  bool Valid() const;
  // The header of a new database: records right after it.
  static TFileSigDBHeader Make();
  // The 49 bytes as stored.
  std::array<uint8_t, kSize> Bytes() const;
};

// The run of sorted signatures whose first pattern begins at Position. The
// byte table maps a byte value to 1 + the index of the first signature of the
// run that demands that byte at Position.
struct TFileSigGroup {
  int32_t FirstIndex = 0;
  int32_t Position = 0;
  int32_t LastIndex = -1;
  std::unique_ptr<THashTable64> ByteTable;
};

enum class TFileSigLoadResult {
  Loaded,      // header and every record read
  Incomplete,  // header good; records were rejected or loading stopped early (logged)
  BadFormat,   // not a signature database, or its header could not be read
  NotFound,    // the file could not be opened
};

class TFileSigDataBase {
 public:
  static constexpr int kGroupCount = 512;
  // Records longer than this are skipped rather than read.
  static constexpr int32_t kMaxRecordLength = 1 << 20;

  TFileSigDataBase();

  std::string FileName;
  TFileSigDBHeader Header;
  // In file order after loading, in index order after SortAndIndex.
  std::vector<TFileSig> Signatures;
  std::array<TFileSigGroup, kGroupCount> Groups;

  // Frees all signatures and empties the index.
  void Clear();
  // Clear, then LoadFromFile(FileName). SortAndIndex must follow.
  TFileSigLoadResult Reload();
  // Appends the signatures of the database file at path. A file that cannot
  // be opened shows "Cannot find signature database %s!", a wrong header
  // "Signature database %s has bad format!" (error boxes); both leave the
  // list as it was. Damaged records are logged and skipped, or end the load
  // keeping what came before.
  TFileSigLoadResult LoadFromFile(const std::string& path);
  // As LoadFromFile over an open stream, without message boxes.
  TFileSigLoadResult LoadFromStream(TStream& stream);

  // Sorts the list by TFileSig::Compare (records of equal rank keep their file
  // order) and builds the groups. Signatures without pattern 1 and those
  // beyond the 512th different first position (the largest positions) are
  // logged and dropped.
  void SortAndIndex();
  // Number of groups in use.
  int GroupCount() const { return static_cast<int>(groupPositions_.size()); }

  // The first signature that matches the length bytes at data, visiting the
  // groups from the largest first position down; nullptr when none does.
  // *expectedSize (when given) is the size read by the matching signature's
  // size rule, else 0. Allocates nothing; reads only inside the length bytes.
  const TFileSig* Match(const uint8_t* data, uint64_t length, int64_t* expectedSize) const;
  // How many leading bytes of the data Match can look at: one past the last
  // position that a pattern of an indexed signature covers; 0 before
  // SortAndIndex or without signatures. Matching that many bytes (or all of
  // shorter data) gives the same answer as matching more.
  int64_t MatchLength() const { return matchLength_; }

  // True with *type set ("DOC", "XLS", ...) when data holds a compound file
  // whose root storage holds a stream of a known name; the first known stream
  // in the root's element order decides. *type is left alone otherwise.
  static bool GetOleDocumentType(const uint8_t* data, int64_t length, std::string* type);

 private:
  // Drops the signatures whose first position lies beyond the 512 smallest
  // different first positions; the list must be sorted.
  void DropUnindexable();
  void BuildGroups();

  // The index flattened for Match: per used group its position, 256 start
  // indexes (-1 = none) and its last index; per signature the byte it
  // demands at its group's position.
  std::vector<uint32_t> groupPositions_;
  std::vector<int32_t> groupStarts_;
  std::vector<int32_t> groupLast_;
  std::vector<uint8_t> groupByte_;
  // Per signature that starts a run of one group byte: the bytes the run's
  // signatures allow right behind the group's position, as 256 bits (all
  // of them where one signature demands none there).
  std::vector<std::array<uint64_t, 4>> nextBytes_;
  int64_t matchLength_ = 0;
};
