/*
 * Finds where the data of a saved camera file ends and truncates the file there. finishFile picks
 * a parser by extension, runs it over a duplicate of the caller's descriptor and takes the result
 * from TrueEnd. The CRW and X3F parsers search backwards for a pointer whose directory ends
 * exactly where the pointer stands, the RAF parser adds two header fields, and the TIFF parser
 * walks IFDs recursively and keeps the furthest end seen. Each parser sets ByteOrder before it
 * decodes numbers, and a failure inside one leaves TrueEnd at -1, which keeps the file as it is.
 */
#include "engine/rawscan/imagedetection.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/rawscan/streamcache.h"

namespace {

constexpr uint16_t kTagStripOffsets = 0x0111;
constexpr uint16_t kTagStripByteCounts = 0x0117;
constexpr uint16_t kTagTileOffsets = 0x0144;
constexpr uint16_t kTagTileByteCounts = 0x0145;
constexpr uint16_t kTagSubIfds = 0x014A;
constexpr uint16_t kTagJpegOffset = 0x0201;
constexpr uint16_t kTagJpegLength = 0x0202;
constexpr uint16_t kTagExifIfd = 0x8769;
constexpr uint16_t kTagMakerNote = 0x927C;
constexpr uint16_t kTagMakerJpeg = 0x0081;

// Tag (2 bytes), type (2), count (4), and the value or its offset (4).
constexpr size_t kEntrySize = 12;

// Bytes per value of a TIFF field type.
uint32_t ElementSize(uint16_t type) {
  switch (type) {
    case 3: case 8: return 2;             // SHORT, SSHORT
    case 4: case 9: case 11: case 13: return 4;  // LONG, SLONG, FLOAT, IFD
    case 5: case 10: case 12: return 8;   // RATIONAL, SRATIONAL, DOUBLE
    default: return 1;
  }
}

// Builds the value from its most significant byte down, so little-endian data is walked backwards.
// The bytes 2A 00 give 42 in Intel order and 0x2A00 in Motorola order. Any order but kIntel is
// read as big-endian, and width must not exceed 4.
uint32_t Decode(const uint8_t* p, uint32_t width, uint16_t order) {
  uint32_t v = 0;
  if (order == TImageDetection::kIntel) {
    for (uint32_t i = width; i-- > 0;) v = (v << 8) | p[i];
  } else {
    for (uint32_t i = 0; i < width; ++i) v = (v << 8) | p[i];
  }
  return v;
}

// Reads exactly n bytes at offset; raises EStreamError when fewer arrive.
void ReadAt(TStream& stream, int64_t offset, void* buffer, size_t n) {
  stream.SetPosition(offset);
  stream.ReadBuffer(buffer, static_cast<int64_t>(n));
}

// The extension with its dot: what follows the last "." of the file name.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: "/a.b/c" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot);
}

}  // namespace

uint16_t TImageDetection::ReadWord(TStream& stream) {
  uint8_t b[2];
  stream.ReadBuffer(b, 2);
  return static_cast<uint16_t>(Decode(b, 2, ByteOrder));
}

uint32_t TImageDetection::ReadLong(TStream& stream) {
  uint8_t b[4];
  stream.ReadBuffer(b, 4);
  return Decode(b, 4, ByteOrder);
}

TImageDetection::TRule TImageDetection::RuleFor(const std::string& path) {
  const std::string ext = ExtensionOf(path);
  if (ext == ".CRW") return &TImageDetection::ParseCrw;
  if (ext == ".X3F") return &TImageDetection::ParseX3f;
  if (ext == ".TIF") return &TImageDetection::ParseTiff;
  if (ext == ".RAF") return &TImageDetection::ParseRaf;
  return nullptr;
}

void TImageDetection::finishFile(int fd, const std::string& path) {
  TrueEnd = -1;
  try {
    const TRule rule = RuleFor(path);
    if (!rule) return;
    const std::u16string openError = rule == &TImageDetection::ParseCrw    ? Translate("Error opening crw-file %s")
                                     : rule == &TImageDetection::ParseX3f  ? Translate("Error opening x3f-file %s")
                                     : rule == &TImageDetection::ParseTiff ? Translate("Error opening TIFF-file %s")
                                                                           : Translate("Error opening RAF-file %s");
    struct stat st {};
    // Only a regular file is accepted. A bad descriptor, another kind of file and a failed
    // duplication all end as -1, and so in the same message.
    const int own = fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1;
    if (own < 0) {
      ShowMessageBox(FillPlaceholders(openError, {Utf8ToUtf16(path)}), u"", MsgKind::Error, mbOK);
      return;
    }
    TFileStream file(own);
    (this->*rule)(file);
    // Only ever shorten: an end beyond the saved data means the file was
    // saved short, and padding it would add bytes that are not its own.
    if (TrueEnd <= 0 || TrueEnd >= file.Size()) return;
    DebugOutput(StrFormat("TImageDetection.finishFile: Resizing file %s, size %lld", path.c_str(),
                          static_cast<long long>(TrueEnd)),
                3);
    // A failed truncation is only logged; the file then keeps the bytes behind its true end.
    if (::ftruncate(file.Handle(), static_cast<off_t>(TrueEnd)) != 0)
      DebugOutput("TImageDetection.finishFile: error truncating file", 3);
  } catch (const std::exception& e) {
    DebugException("TImageDetection.finishFile", e);
  }
}

// The 14 bytes hold the byte order at 0, the header length at 2 and the signature at 6. The heap
// begins where the header ends, so the header length is the base of the heap's offsets.
void TImageDetection::ParseCrw(TStream& stream) {
  TrueEnd = -1;
  try {
    uint8_t head[14];
    ReadAt(stream, 0, head, sizeof head);
    // Both marks consist of two equal bytes, so they can be compared before the byte order is
    // known.
    const uint16_t order = static_cast<uint16_t>(head[0] | (head[1] << 8));
    if (order != kIntel && order != kMotorola) return;
    ByteOrder = order;
    if (std::memcmp(head + 6, "HEAPCCDR", 8) != 0) return;
    TrueEnd = FindCiffEnd(stream, Decode(head + 2, 4, ByteOrder));
  } catch (const std::exception&) {
    TrueEnd = -1;
  }
}

// Searches backwards, so bytes behind the heap are passed over and the last fitting pointer wins.
// With a header of 26 bytes, a directory offset of 1000 and 5 entries, c is 1026, the entries end
// at 1026 + 2 + 50 = 1078, the pointer must stand at 1078 and the file ends at 1082.
int64_t TImageDetection::FindCiffEnd(TStream& stream, int64_t headerLength) {
  // The heap ends with the offset of its directory (from the heap's start);
  // the directory is a 16-bit count and count 10-byte entries right before
  // that offset.
  TStreamCache cache(stream);
  uint8_t b[4];
  for (int64_t p = stream.Size() - 4; p > headerLength; --p) {
    if (!cache.Get(p, 4, b)) continue;
    const int64_t c = headerLength + Decode(b, 4, ByteOrder);
    // A range test before the second read drops pointers that lead too far back, forward or onto
    // themselves. An empty directory would need c = p - 2 and is refused here too.
    if (!(p - kPointerReach < c && c < p - 4)) continue;
    if (!cache.Get(c, 2, b)) continue;
    if (c + 10 * static_cast<int64_t>(Decode(b, 2, ByteOrder)) + 2 == p) return p + 4;
  }
  return -1;
}

void TImageDetection::ParseX3f(TStream& stream) {
  TrueEnd = -1;
  try {
    ByteOrder = kIntel;
    uint8_t head[4];
    ReadAt(stream, 0, head, sizeof head);
    if (std::memcmp(head, "FOVb", 4) != 0) return;
    TrueEnd = FindX3fEnd(stream);
  } catch (const std::exception&) {
    TrueEnd = -1;
  }
}

// The same backward search as in FindCiffEnd, with offsets from the start of the file. For a
// directory at 5000 with 3 entries the count stands at 5008, the entries end at 5000 + 12 + 36 =
// 5048, the pointer must stand there and the file ends at 5052.
int64_t TImageDetection::FindX3fEnd(TStream& stream) {
  // The file ends with the offset of its section directory: "SECd", a
  // version, a 32-bit count and count 12-byte entries.
  TStreamCache cache(stream);
  uint8_t b[4];
  for (int64_t p = stream.Size() - 4; p >= 5; --p) {
    if (!cache.Get(p, 4, b)) continue;
    const int64_t v = Decode(b, 4, kIntel);
    if (!(p - kPointerReach < v && v < p - 4)) continue;
    // The pointer is already kept in v, so b can be reused for the mark and then for the count.
    if (!cache.Get(v, 4, b) || std::memcmp(b, "SECd", 4) != 0) continue;
    if (!cache.Get(v + 8, 4, b)) continue;
    if (v + 12 + 12 * static_cast<int64_t>(Decode(b, 4, kIntel)) == p) return p + 4;
  }
  return -1;
}

// The end comes from the header alone: offset 0x10000 and length 0x200000 give 0x210000. The sum
// is made in 64 bits so that it cannot wrap. It is not compared with the stream's size here;
// finishFile drops an end at or beyond it.
void TImageDetection::ParseRaf(TStream& stream) {
  TrueEnd = -1;
  try {
    ByteOrder = kMotorola;
    uint8_t head[108];
    ReadAt(stream, 0, head, sizeof head);
    if (std::memcmp(head, "FUJIFILM", 8) != 0) return;
    // The raw data's offset and length close the header's directory.
    TrueEnd = static_cast<int64_t>(Decode(head + 100, 4, ByteOrder)) + Decode(head + 104, 4, ByteOrder);
  } catch (const std::exception&) {
    TrueEnd = -1;
  }
}

// Clears the state of the walk first, so one object can parse several files in turn.
void TImageDetection::ParseTiff(TStream& stream) {
  TrueEnd = -1;
  imageEnd_ = -1;
  extentEnd_ = 0;
  complete_ = true;
  valueBudget_ = kMaxValuesRead;
  jpegSearches_ = 0;
  visitedIfds_.clear();
  try {
    streamSize_ = stream.Size();
    uint8_t head[2];
    ReadAt(stream, 0, head, sizeof head);
    const uint16_t order = static_cast<uint16_t>(head[0] | (head[1] << 8));
    if (order != kIntel && order != kMotorola) return;
    ByteOrder = order;
    // The reads go on where ReadAt stopped: 42 at offset 2, then the first IFD's offset at 4.
    if (ReadWord(stream) != 42) return;
    parse_tiff(stream, 0, ReadLong(stream), 0);
    // A walk cut short by its bounds may have missed data behind the end
    // found so far.
    TrueEnd = imageEnd_ < 0 || !complete_ ? -1 : std::max(imageEnd_, extentEnd_);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TImageDetection.parse_tiff: Error: %s", e.what()), 3);
    TrueEnd = -1;
  }
}

// Walks one chain of IFDs and, through WalkEntry, the IFDs hanging from it. parentTag is the tag
// that led here, 0 for the main chain. A level or chain bound clears complete_ and a damaged
// structure throws; in both cases ParseTiff reports no end.
void TImageDetection::parse_tiff(TStream& stream, int level, uint32_t offset, uint16_t parentTag) {
  if (level >= kMaxLevel) {
    DebugOutput(StrFormat("TImageDetection.parse_tiff: Error: maximum allowed level reached: %d ; ifdofs (hex): %x ; "
                          "parenttag (hex): %x",
                          level, offset, parentTag),
                3);
    complete_ = false;
    return;
  }
  for (int walked = 0; offset != 0; ++walked) {
    if (walked >= kMaxIfdsPerChain) {
      complete_ = false;
      DebugOutput(StrFormat("TImageDetection.parse_tiff: Error: maximum allowed ifdcounter reached: %d ; ifdofs (hex): "
                            "%x ; parenttag (hex): %x",
                            walked, offset, parentTag),
                  3);
      return;
    }
    // The set is shared by the whole walk, so a chain that loops or two pointers to one IFD stop
    // here. What the IFD holds was counted at the first visit, and complete_ stays as it is.
    if (!visitedIfds_.insert(offset).second) {
      DebugOutput(StrFormat("TImageDetection.parse_tiff: IFD at %x walked before", offset), 3);
      return;
    }
    DebugOutput(StrFormat("TImageDetection.parse_tiff: level: %d ; ifdofs (hex): %x", level, offset), 3);
    if (static_cast<int64_t>(offset) + 2 > streamSize_) throw EStreamError("IFD outside the file");
    stream.SetPosition(offset);
    const uint16_t count = ReadWord(stream);
    // An IFD at 8 with 10 entries holds them from 10 up to 130, followed by the 4-byte offset of
    // the next IFD; its extent is 134.
    const int64_t entriesEnd = static_cast<int64_t>(offset) + 2 + static_cast<int64_t>(kEntrySize) * count;
    if (entriesEnd + 4 > streamSize_) throw EStreamError("IFD runs past the end of the file");
    // A maker note's IFD begins at the value of its tag, and WalkEntry has already raised the
    // extent over an out-of-line value.
    if (parentTag != kTagMakerNote) RaiseExtent(entriesEnd + 4);

    // Offsets and byte counts come from separate entries, so they are gathered over the whole IFD
    // and paired after its last entry.
    TDataBlocks strips, tiles;
    uint32_t jpegOffset = 0;
    for (uint16_t i = 0; i < count; ++i)
      WalkEntry(stream, level, parentTag, static_cast<int64_t>(offset) + 2 + static_cast<int64_t>(kEntrySize) * i,
                &strips, &tiles, &jpegOffset);
    AddBlocks(strips);
    AddBlocks(tiles);
    // Reading entries and their values moved the stream, so the position is set again for the next
    // IFD's offset.
    stream.SetPosition(entriesEnd);
    offset = ReadLong(stream);
  }
}

// Handles one entry. Inside a maker note only the embedded JPEG counts. Elsewhere an out-of-line
// value raises the extent, and then the tag decides whether to descend, to collect a block list or
// to count a thumbnail.
void TImageDetection::WalkEntry(TStream& stream, int level, uint16_t parentTag, int64_t entryAt, TDataBlocks* strips,
                                TDataBlocks* tiles, uint32_t* jpegOffset) {
  stream.SetPosition(entryAt);
  const uint16_t tag = ReadWord(stream);
  const uint16_t type = ReadWord(stream);
  const uint32_t count = ReadLong(stream);
  const uint32_t valueOffset = ReadLong(stream);
  // In 32 bits a count of 0x40000000 LONGs would wrap to a size of 0.
  const uint64_t dataSize = static_cast<uint64_t>(count) * ElementSize(type);
  DebugOutput(StrFormat("TImageDetection.parse_tiff: level: %d ; tag(hex) %x ;  tagtype(dec) %d ; count(dec) %u ; "
                        "valueofs(hex) %x ; tagsize(dec) %llu",
                        level, tag, type, count, valueOffset, static_cast<unsigned long long>(dataSize)),
              3);

  if (parentTag == kTagMakerNote) {
    if (tag != kTagMakerJpeg) return;
    if (valueOffset >= streamSize_) {
      DebugOutput(StrFormat("TImageDetection.parse_tiff: Error: could not seek to Canon JPEG data: ofs (hex): %x",
                            valueOffset),
                  3);
      return;
    }
    // A search may read on to the end of the file, so a walk makes only a few of them.
    if (jpegSearches_ >= kMaxJpegSearches) return;
    ++jpegSearches_;
    // A result of -1 changes nothing under max.
    imageEnd_ = std::max(imageEnd_, FindJpegEnd(stream, valueOffset));
    return;
  }
  // Values of up to 4 bytes lie in the entry, which the IFD's own extent covers.
  if (dataSize > 4) RaiseExtent(static_cast<int64_t>(valueOffset) + static_cast<int64_t>(dataSize));

  if (tag == kTagMakerNote && parentTag == kTagExifIfd) {
    parse_tiff(stream, level + 1, valueOffset, kTagMakerNote);
    return;
  }
  // Exif and sub-IFDs are followed from the main chain only. With more than kMaxSubIfds pointers
  // the first ones are still walked, but the result is given up through complete_.
  if ((tag == kTagExifIfd || tag == kTagSubIfds) && level == 0) {
    if (count > kMaxSubIfds) complete_ = false;
    for (uint32_t sub : ReadValues(stream, type, count, valueOffset, entryAt, kMaxSubIfds)) {
      if (sub >= streamSize_) {
        DebugOutput(StrFormat("TImageDetection.parse_tiff: Error: could not seek to subifd:  ofs (hex): %x ; tag "
                              "(hex): %x",
                              sub, tag),
                    3);
        continue;
      }
      parse_tiff(stream, level + 1, sub, tag);
    }
    return;
  }
  auto blocks = [&]() {
    if (count > kMaxDataBlocks) throw EStreamError("too many strips or tiles");
    return ReadValues(stream, type, count, valueOffset, entryAt, count);
  };
  // A count of 0 yields no value and is taken as 0.
  auto first = [&]() -> uint32_t {
    const std::vector<uint32_t> v = ReadValues(stream, type, count, valueOffset, entryAt, 1);
    return v.empty() ? 0 : v[0];
  };
  switch (tag) {
    case kTagStripOffsets: strips->offsets = blocks(); break;
    case kTagStripByteCounts: strips->counts = blocks(); break;
    case kTagTileOffsets: tiles->offsets = blocks(); break;
    case kTagTileByteCounts: tiles->counts = blocks(); break;
    case kTagJpegOffset: *jpegOffset = first(); break;
    case kTagJpegLength:
      // The offset comes from an earlier entry of the same IFD; TIFF sorts entries by tag, so
      // 0x0201 precedes 0x0202. Offset 5000 and length 3000 raise the extent to 8000.
      if (*jpegOffset != 0) RaiseExtent(static_cast<int64_t>(*jpegOffset) + first());
      break;
    default: break;
  }
}

// Returns at most limit values. Two SHORTs take 4 bytes and are read at entryAt + 8, behind tag,
// type and count; three take 6 and are read at valueOffset.
std::vector<uint32_t> TImageDetection::ReadValues(TStream& stream, uint16_t type, uint32_t count,
                                                  uint32_t valueOffset, int64_t entryAt, uint32_t limit) {
  const uint32_t width = ElementSize(type);
  const uint64_t dataSize = static_cast<uint64_t>(count) * width;
  const uint32_t n = std::min(count, limit);
  // Every IFD may repeat large arrays; the walk reads a bounded total.
  if (n > valueBudget_) throw EStreamError("too much tag data");
  // Subtracted only after the test, so the unsigned budget cannot wrap.
  valueBudget_ -= n;
  // Values of up to 4 bytes stand in the entry itself.
  const int64_t at = dataSize <= 4 ? entryAt + 8 : static_cast<int64_t>(valueOffset);
  // The whole declared array must fit the file, even when only its first values are wanted.
  if (dataSize > 4 && static_cast<int64_t>(valueOffset) + static_cast<int64_t>(dataSize) > streamSize_)
    throw EStreamError("tag data runs past the end of the file");
  std::vector<uint8_t> raw(static_cast<size_t>(n) * width);
  if (!raw.empty()) ReadAt(stream, at, raw.data(), raw.size());
  // Types that are not 2 or 4 bytes wide yield zeros.
  std::vector<uint32_t> values(n, 0);
  if (width == 2 || width == 4)
    for (uint32_t i = 0; i < n; ++i) values[i] = Decode(raw.data() + static_cast<size_t>(i) * width, width, ByteOrder);
  return values;
}

// Pairs the lists by index and ignores entries without a partner. Blocks need not lie in file
// order, so the largest end counts: 4096 bytes each at 8 and 4104 give 8200.
void TImageDetection::AddBlocks(const TDataBlocks& blocks) {
  const size_t n = std::min(blocks.offsets.size(), blocks.counts.size());
  for (size_t i = 0; i < n; ++i)
    imageEnd_ = std::max<int64_t>(imageEnd_, static_cast<int64_t>(blocks.offsets[i]) + blocks.counts[i]);
}

// Kept apart from imageEnd_, so that structures without image data never make an end by
// themselves.
void TImageDetection::RaiseExtent(int64_t end) { extentEnd_ = std::max(extentEnd_, end); }

// bufferAt is the stream offset of buffer[0] throughout, so a hit at index k ends at bufferAt + k
// + 3.
int64_t TImageDetection::FindJpegEnd(TStream& stream, int64_t offset) {
  const auto chunk = static_cast<size_t>(std::clamp<int64_t>(stream.Size() - offset, 1, 64 * 1024));
  std::vector<uint8_t> buffer(chunk + 2);
  // The last two bytes of each chunk are carried in front of the next, so a
  // marker across a chunk boundary is seen.
  size_t carried = 0;
  int64_t bufferAt = offset;
  stream.SetPosition(offset);
  for (;;) {
    const int64_t got = stream.Read(buffer.data() + carried, static_cast<int64_t>(chunk));
    const size_t n = carried + static_cast<size_t>(std::max<int64_t>(got, 0));
    for (size_t k = 0; k + 2 < n; ++k)
      if (buffer[k] == 0xFF && buffer[k + 1] == 0xD9 && buffer[k + 2] == 0x00) return bufferAt + static_cast<int64_t>(k) + 3;
    if (got <= 0) {
      // Nothing more arrived, so the buffer holds just the carried bytes, the last two of the
      // stream.
      const bool endsWithMarker = n >= 2 && buffer[n - 2] == 0xFF && buffer[n - 1] == 0xD9;
      return endsWithMarker ? bufferAt + static_cast<int64_t>(n) : -1;
    }
    // A first chunk of 65536 bytes from offset 1000 leaves bufferAt at 66534. FF D9 at its end and
    // 00 in the next chunk are then found at k = 0, and the end is 66537.
    carried = std::min<size_t>(n, 2);
    std::memmove(buffer.data(), buffer.data() + n - carried, carried);
    bufferAt += static_cast<int64_t>(n - carried);
  }
}
