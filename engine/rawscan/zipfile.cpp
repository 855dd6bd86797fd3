/*
 * Finds where a ZIP that starts at offset 0 of a stream ends, and lists its central directory.
 * Scan walks forward in overlapping chunks looking for end-record signatures; CheckEndRecord
 * accepts one only when the directory it names ends exactly where the end records begin.
 * AcceptEndRecord then sets TrueSize and ReadEntries collects the headers. Scan and Peek share
 * chunk_, the part of the stream now in the buffer, which must be emptied before the buffer takes
 * other data.
 */
#include "engine/rawscan/zipfile.h"

#include <algorithm>
#include <cstring>

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  // Widened before shifting, since a byte of 0x80 or more shifted left by 24 would not fit a
  // signed int.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t U64(const uint8_t* p) { return U32(p) | (static_cast<uint64_t>(U32(p + 4)) << 32); }

// Reads exactly n bytes at offset; false when fewer arrive.
bool ReadAt(TStream& stream, int64_t offset, void* buffer, size_t n) {
  stream.SetPosition(offset);
  auto* p = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const int64_t got = stream.Read(p + done, static_cast<int64_t>(n - done));
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

// ZIP64 end-of-central-directory locator and record.
constexpr size_t kLocatorSize = 20;
constexpr size_t kZip64EndSize = 56;

}  // namespace

// The first end record that passes CheckEndRecord wins. A directory walk that stops early on a
// short read or a wrong signature still gives true, with the entries read so far.
bool TZipFile::Scan(TStream& stream) {
  Entries.clear();
  EndRecord = TZipEndRecord{};
  TrueSize = 0;
  chunk_ = {};
  try {
    const int64_t size = stream.Size();
    uint8_t head[4];
    if (!ReadAt(stream, 0, head, sizeof head) || U32(head) != kLocalHeaderSignature) return false;

    const auto chunk = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunkSize), size));
    std::vector<uint8_t> own;
    uint8_t* buffer = buffer_;
    size_t bufferSize = bufferSize_;
    // A lent buffer smaller than one chunk is passed over for a local one.
    if (!buffer || bufferSize < chunk) {
      own.resize(chunk);
      buffer = own.data();
      bufferSize = chunk;
    }

    const int64_t limit = std::min(size, ScanLimit);
    // Chunks overlap by 3 bytes, so a signature across a boundary is seen.
    for (int64_t pos = 4; pos < limit; pos += static_cast<int64_t>(chunk) - 3) {
      const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(chunk), size - pos));
      // Length 0 while the buffer is being filled keeps Peek from answering out of half-read data.
      chunk_ = {buffer, pos, 0};
      if (n < 4 || !ReadAt(stream, pos, buffer, n)) return false;
      chunk_.length = n;
      if (ProcessMessages) ProcessMessages();
      // The signature needs 4 bytes, so n - 4 is the last start in this chunk; the next chunk
      // begins at n - 3. The second bound keeps starts below the scan limit.
      const size_t last = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n - 4), limit - 1 - pos));
      for (size_t i = 0; i <= last; ++i) {
        const void* hit = std::memchr(buffer + i, 'P', last + 1 - i);
        if (!hit) break;
        i = static_cast<size_t>(static_cast<const uint8_t*>(hit) - buffer);
        if (U32(buffer + i) != kEndSignature) continue;
        TCentralDirectory cd;
        if (!CheckEndRecord(stream, pos + static_cast<int64_t>(i), size, &cd)) continue;
        AcceptEndRecord(stream, pos + static_cast<int64_t>(i), size);
        // ReadEntries overwrites the buffer with directory data, so the chunk must stop answering
        // Peek first.
        chunk_ = {};
        ReadEntries(stream, cd, buffer, bufferSize);
        return true;
      }
      if (pos + static_cast<int64_t>(n) >= size) break;
    }
  } catch (const std::exception&) {
    Entries.clear();
    TrueSize = 0;
  }
  chunk_ = {};
  return false;
}

// Copies from the loaded chunk when it holds the whole range, otherwise reads the stream. The
// moved stream position does no harm, because ReadAt sets it before each read.
bool TZipFile::Peek(TStream& stream, int64_t offset, void* out, size_t n) {
  if (offset >= chunk_.at && offset + static_cast<int64_t>(n) <= chunk_.at + static_cast<int64_t>(chunk_.length)) {
    std::memcpy(out, chunk_.data + (offset - chunk_.at), n);
    return true;
  }
  return ReadAt(stream, offset, out, n);
}

bool TZipFile::CheckEndRecord(TStream& stream, int64_t offset, int64_t size, TCentralDirectory* cd) {
  uint8_t end[TZipEndRecord::kFixedSize];
  if (offset + static_cast<int64_t>(sizeof end) > size || !Peek(stream, offset, end, sizeof end)) return false;
  const int64_t cdSize = U32(end + 12);
  const int64_t cdOffset = U32(end + 16);
  // A directory of 200 bytes at 800 fits an end record at 1000. A chance signature, or the end
  // record of a ZIP stored inside this one with offsets counted from its own start, normally fails
  // this sum.
  if (cdOffset + cdSize == offset) {
    *cd = {cdOffset, offset};
    return true;
  }
  // A ZIP64 file: the locator right before the end record points to the
  // ZIP64 end record, which follows the central directory directly.
  const int64_t locatorAt = offset - static_cast<int64_t>(kLocatorSize);
  uint8_t locator[kLocatorSize];
  if (locatorAt < 0 || !Peek(stream, locatorAt, locator, sizeof locator) ||
      U32(locator) != kZip64LocatorSignature)
    return false;
  const uint64_t zip64At = U64(locator + 8);
  if (zip64At + kZip64EndSize > static_cast<uint64_t>(locatorAt)) return false;
  uint8_t zip64[kZip64EndSize];
  if (!Peek(stream, static_cast<int64_t>(zip64At), zip64, sizeof zip64) || U32(zip64) != kZip64EndSignature)
    return false;
  const uint64_t recordSize = U64(zip64 + 4);
  // The size field leaves out the signature and itself, 4 + 8 bytes: a 56-byte record at 10000
  // with its locator at 10056 must say 44.
  if (recordSize != static_cast<uint64_t>(locatorAt) - zip64At - 12) return false;
  const uint64_t cdSize64 = U64(zip64 + 40);
  const uint64_t cdOffset64 = U64(zip64 + 48);
  // The same rule as for the plain record, written as a subtraction so that huge 64-bit values
  // cannot wrap around to a match.
  if (cdOffset64 > zip64At || cdSize64 != zip64At - cdOffset64) return false;
  *cd = {static_cast<int64_t>(cdOffset64), static_cast<int64_t>(zip64At)};
  return true;
}

// Expects an offset CheckEndRecord has accepted, which guarantees that the fixed part lies inside
// the data.
void TZipFile::AcceptEndRecord(TStream& stream, int64_t offset, int64_t size) {
  uint8_t end[TZipEndRecord::kFixedSize];
  Peek(stream, offset, end, sizeof end);
  std::memcpy(EndRecord.Fields.data(), end, EndRecord.Fields.size());
  EndRecord.CommentLength = U16(end + 20);
  EndRecord.Offset = offset;
  const int64_t commentAt = offset + static_cast<int64_t>(sizeof end);
  // With the record at 1000, a comment length of 20 and 1030 bytes of data, the comment starts at
  // 1022, 8 bytes are held and TrueSize becomes 1030.
  const int64_t held = std::min<int64_t>(EndRecord.CommentLength, size - commentAt);
  EndRecord.Comment.resize(static_cast<size_t>(held));
  if (held > 0 && !Peek(stream, commentAt, EndRecord.Comment.data(), static_cast<size_t>(held)))
    EndRecord.Comment.clear();
  // The found file is only ever shortened: a comment cut off by the end of
  // the data ends the ZIP at the end of the data.
  TrueSize = std::min(commentAt + EndRecord.CommentLength, size);
}

void TZipFile::ReadEntries(TStream& stream, const TCentralDirectory& cd, uint8_t* buffer, size_t bufferSize) {
  int64_t q = cd.start;
  while (q + static_cast<int64_t>(TZipFileItem::kHeaderSize) <= cd.end) {
    const auto n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bufferSize), cd.end - q));
    if (!ReadAt(stream, q, buffer, n)) return;
    size_t j = 0;
    while (j + TZipFileItem::kHeaderSize <= n) {
      const uint8_t* h = buffer + j;
      if (U32(h) != kCentralHeaderSignature) return;
      const size_t nameLength = U16(h + 28);
      const size_t extraLength = U16(h + 30);
      const size_t commentLength = U16(h + 32);
      const size_t total = TZipFileItem::kHeaderSize + nameLength + extraLength + commentLength;
      // A header cut off by the window is left for the next one, which starts exactly at it.
      if (j + total > n) break;
      TZipFileItem item;
      std::memcpy(item.Header.data(), h, TZipFileItem::kHeaderSize);
      const char* text = reinterpret_cast<const char*>(h + TZipFileItem::kHeaderSize);
      item.Name.assign(text, nameLength);
      item.Extra.assign(text + nameLength, extraLength);
      item.Comment.assign(text + nameLength + extraLength, commentLength);
      item.Offset = q + static_cast<int64_t>(j);
      Entries.push_back(std::move(item));
      j += total;
    }
    // A header that fits neither this window nor the directory ends the walk.
    if (j == 0) return;
    q += static_cast<int64_t>(j);
  }
}
