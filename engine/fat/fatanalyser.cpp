/*
 * Judges whether raw bytes can be FAT structures and turns the 11 name bytes of records into text.
 * CheckRecord holds the rules for one record: IsValidDirEntry applies them loosely to a single
 * record, and IsDirectorySector strictly, with sizes and times, to 16 in a row. The tests that
 * take a drive fetch their bytes through it, either record by record with a cursor or as one
 * sector through ReadFolderSector, which takes the limits from the drive's geometry. No method
 * here stores anything in the analyser, so the order of calls is free. A true result means that
 * the bytes are plausible, not that they are proven to be a folder.
 */
#include "engine/fat/fatanalyser.h"

#include <algorithm>
#include <cstring>

#include "engine/fat/fatdrive.h"
#include "engine/fat/fatrecord.h"

namespace {

// CP1252 characters 0x80-0x9F (undefined ones map to themselves).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t Cp1252Char(uint8_t b) {
  if (b >= 0x80 && b < 0xA0) return kCp1252High[b - 0x80];
  return static_cast<char16_t>(b);
}

// Blanks inside the text go as well as the padding, so "MY DISK" comes out as "MYDISK".
std::u16string DecodeWithoutBlanks(const uint8_t* bytes, size_t count) {
  std::u16string out;
  for (size_t i = 0; i < count; ++i)
    if (bytes[i] != ' ') out += Cp1252Char(bytes[i]);
  return out;
}

bool ForbiddenNameByte(uint8_t b, bool allowDot) {
  if (b == '.') return !allowDot;
  // strchr also finds the terminating zero of its string, so a zero byte has to be ruled out
  // separately.
  return std::strchr("\"*+,/:;<=>?[\\]|", b) != nullptr && b != 0;
}

// The 11 name bytes as base "." extension (no "." without an extension),
// either part in lower case when asked.
std::u16string JoinShortName(const uint8_t* name11, bool lowerBase, bool lowerExtension) {
  // Lower case lies 0x20 above upper case both in ASCII and in the accented range 0xC0 to 0xDE;
  // 0xD7 is the multiplication sign and has no lower case.
  auto part = [](const uint8_t* bytes, size_t count, bool lower) {
    std::u16string text = DecodeWithoutBlanks(bytes, count);
    if (lower)
      for (char16_t& c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<char16_t>(c + 0x20);
    return text;
  };
  std::u16string name = part(name11, 8, lowerBase);
  const std::u16string ext = part(name11 + 8, 3, lowerExtension);
  if (!ext.empty()) name += u'.' + ext;
  return name;
}

}  // namespace

// The value is compared whole, so a FAT32 entry must come without its four reserved top bits:
// 0x10000005 would count as an end of chain.
TFATEntryKind TFATAnalyser::ClassifyFATEntry(uint8_t fatType, uint32_t value) {
  if (value == 0) return fekFree;
  uint32_t bad = 0;
  switch (fatType) {
    case ftFAT12: bad = 0xFF1; break;
    case ftFAT16: bad = 0xFFF1; break;
    case ftFAT32: bad = 0x0FFFFFF1; break;
    default: return fekUsed;
  }
  // The seven values from bad on are fekBad and those above end the chain: for FAT12, 0xFF1 to
  // 0xFF7 and 0xFF8 to 0xFFF.
  if (value >= bad + 7) return fekEndOfChain;
  if (value >= bad) return fekBad;
  return fekUsed;
}

bool TFATAnalyser::IsBootSector(const uint8_t* sector, size_t length) {
  if (!sector || length < 512) return false;
  if (sector[510] != 0x55 || sector[511] != 0xAA || sector[0] != 0xEB) return false;
  const uint16_t bps = static_cast<uint16_t>(sector[11] | (sector[12] << 8));
  return bps == 512 || bps == 1024 || bps == 2048 || bps == 4096 || bps == 8192;
}

std::u16string TFATAnalyser::FormatShortName(const uint8_t* name11) { return JoinShortName(name11, false, false); }

std::u16string TFATAnalyser::FormatRecordName(const uint8_t* record) {
  constexpr uint8_t kLowerBase = 0x08, kLowerExtension = 0x10;
  return JoinShortName(record, (record[12] & kLowerBase) != 0, (record[12] & kLowerExtension) != 0);
}

std::u16string TFATAnalyser::FormatLabel(const uint8_t* name11) { return DecodeWithoutBlanks(name11, 11); }

bool TFATAnalyser::IsValidTime(uint16_t t) {
  // Seconds are stored halved, hence the limit of 29: 0xBF7D splits into 23, 59 and 29, which is
  // 23:59:58.
  return t == 0 || ((t & 0x1F) <= 29 && ((t >> 5) & 0x3F) <= 59 && (t >> 11) <= 23);
}

bool TFATAnalyser::IsValidDate(uint16_t d) {
  if (d == 0) return true;
  const unsigned month = (d >> 5) & 0x0F;
  // The five day bits cannot exceed 31, so only day 0 needs refusing; the length of the month is
  // not checked, and 31 February passes.
  return (d & 0x1F) != 0 && month >= 1 && month <= 12;
}

bool TFATAnalyser::CheckRecord(const uint8_t* r, uint32_t highestCluster, bool allowDot, uint64_t largestSize,
                               bool checkTimes) {
  TFATRecord rec;
  std::memcpy(rec.Bytes, r, TFATRecord::kSize);
  if (rec.IsLongName() || rec.IsZero()) return true;
  for (int i = 0; i < 11; ++i) {
    // A control byte is accepted only as kFATE5Escape in the first position. Bytes from 0x80 on
    // all pass, since they may be letters of any code page.
    const uint8_t b = r[i];
    if (b < 0x20) {
      if (i != 0 || b != kFATE5Escape) return false;
    } else if (b < 0x80 && ForbiddenNameByte(b, allowDot)) {
      return false;
    }
  }
  // A label owns no data, so its cluster must be 0. Other records may name clusters up to
  // highestCluster + 1, because numbering starts at 2: 100 clusters are 2 to 101. The sum is made
  // in 64 bits so that a highestCluster of 0xFFFFFFFF does not wrap to 0.
  if (rec.Attr() & kFATAttrVolumeLabel) {
    if (rec.Cluster() != 0) return false;
  } else if (static_cast<uint64_t>(rec.Cluster()) > static_cast<uint64_t>(highestCluster) + 1) {
    return false;
  }
  // The two top attribute bits are reserved in FAT, so a record that sets either is taken for
  // foreign data.
  if (rec.Attr() >= 0x40) return false;
  if (rec.FileSize() > largestSize) return false;
  if (!checkTimes) return true;
  return IsValidTime(rec.ModifiedTime()) && IsValidTime(rec.CreatedTime()) && IsValidDate(rec.ModifiedDate()) &&
         IsValidDate(rec.CreatedDate()) && IsValidDate(rec.AccessedDate());
}

// Dots are not allowed here, so the "." and ".." records of a folder fail this test.
bool TFATAnalyser::IsValidDirEntry(const uint8_t* record, uint32_t highestCluster) {
  return CheckRecord(record, highestCluster, false, UINT64_MAX, false);
}

bool TFATAnalyser::IsDirectorySector(const uint8_t* buffer, size_t length, uint64_t largestSize,
                                     uint32_t highestCluster) {
  if (!buffer || length < TFATRecord::kSize || buffer[0] == 0) return false;
  int passed = 0;
  bool inLongName = false;
  // Sixteen records of 32 bytes make 512 bytes; a larger sector is judged by its first 512 alone,
  // and a shorter buffer runs out before 16 and fails.
  for (size_t at = 0; passed < 16 && at + TFATRecord::kSize <= length; at += TFATRecord::kSize) {
    TFATRecord rec;
    std::memcpy(rec.Bytes, buffer + at, TFATRecord::kSize);
    if (rec.IsLongName() && ((rec.Order() & 0x40) || inLongName)) {
      inLongName = true;
    } else {
      inLongName = false;
      if (!rec.IsZero() && !CheckRecord(rec.Bytes, highestCluster, true, largestSize, true)) return false;
    }
    ++passed;
  }
  return passed == 16;
}

// Both reads share one cursor, so the second continues behind the first. parentCluster is written
// only on success; after false it keeps the caller's value.
bool TFATAnalyser::IsDotDirectory(TFATdrive& drive, uint32_t cluster, uint32_t& parentCluster, uint32_t sector) {
  TFATRecordCursor cursor;
  cursor.Cluster = cluster;
  cursor.Sector = sector;
  TFATRecord first, second;
  if (!drive.GetNextRecord(cursor, false, first) || !drive.GetNextRecord(cursor, false, second)) return false;
  auto isFolderNamed = [](const TFATRecord& r, const char16_t* name) {
    return (r.Attr() & kFATAttrDirectory) && !r.IsLongName() && FormatShortName(r.Bytes) == name;
  };
  if (!isFolderNamed(first, u".") || !isFolderNamed(second, u"..")) return false;
  parentCluster = second.Cluster();
  return true;
}

bool TFATAnalyser::HasSingleLabelRecord(TFATdrive& drive, uint32_t cluster, uint32_t sector) {
  TFATRecordCursor cursor;
  cursor.Cluster = cluster;
  cursor.Sector = sector;
  // Bounds the search to one cluster, as the cursor could read on into the next: 4096 bytes give
  // 128 records.
  const uint32_t records = drive.BytePerClus / TFATRecord::kSize;
  int labels = 0;
  TFATRecord record;
  for (uint32_t i = 0; i < records && drive.GetNextRecord(cursor, false, record); ++i)
    if (IsLabelRecord(record.Bytes) && ++labels > 1) return false;
  return labels == 1;
}

bool TFATAnalyser::IsEmptyDotFolder(TFATdrive& drive, uint32_t cluster, uint32_t sector) {
  TFATRecordCursor cursor;
  cursor.Cluster = cluster;
  cursor.Sector = sector;
  // Starts the cursor behind two records without checking that they are "." and "..", which is up
  // to the caller.
  cursor.Count = cursor.Records = 2;
  std::u16string name;
  TFATRecord record;
  return !drive.GetNextEntry(cursor, false, false, name, record);
}

bool TFATAnalyser::IsDirectoryCluster(TFATdrive& drive, uint32_t cluster, uint32_t sector) {
  std::vector<uint8_t> buffer;
  return ReadFolderSector(drive, cluster, sector, buffer);
}

bool TFATAnalyser::ContinuesFolder(TFATdrive& drive, uint32_t cluster) {
  std::vector<uint8_t> buffer;
  uint32_t own = 0, parent = 0;
  // The dot test comes second because it needs the buffer that ReadFolderSector fills.
  return ReadFolderSector(drive, cluster, 0, buffer) && !IsDotDirectorySector(buffer.data(), own, parent);
}

bool TFATAnalyser::ReadFolderSector(TFATdrive& drive, uint32_t cluster, uint32_t sector, std::vector<uint8_t>& buffer) {
  // At least 512 bytes, because the dot test in ContinuesFolder looks at that many whatever the
  // drive's sector size.
  buffer.assign(std::max<uint32_t>(drive.SectorSize(), 512), 0);
  uint32_t count = 0;
  // The sector number counts only for cluster 0, the fixed root region; for any other cluster the
  // first sector is read.
  uint32_t readSector = cluster == 0 ? sector : 0;
  if (!drive.ReadDataSec(cluster, readSector, buffer.data(), count)) return false;
  // No file can be larger than the data area, nor than a 32-bit size field can say: 10,000,000
  // sectors of 512 bytes would be 5,120,000,000 and are cut to 4,294,967,295.
  const uint64_t dataBytes =
      std::min<uint64_t>(static_cast<uint64_t>(drive.TotDataSec) * drive.SectorSize(), 0xFFFFFFFFull);
  return IsDirectorySector(buffer.data(), drive.SectorSize(), dataBytes, drive.CountOfClusters);
}
