// End detection of saved camera files: parses a Canon CRW, Sigma X3F,
// TIFF-based or Fujifilm RAF file found by its signature, finds where its
// data ends and shortens the saved file there. A file is never lengthened.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/stream.h"

class TImageDetection {
 public:
  static constexpr uint16_t kIntel = 0x4949;     // "II", little-endian
  static constexpr uint16_t kMotorola = 0x4D4D;  // "MM", big-endian
  static constexpr int kMaxLevel = 4;
  static constexpr int kMaxIfdsPerChain = 4;
  static constexpr uint32_t kMaxSubIfds = 2;
  // Directory pointers are looked for this far behind the pointer only.
  static constexpr int64_t kPointerReach = 32768;
  // More strip or tile entries than this end the walk as damaged.
  static constexpr uint32_t kMaxDataBlocks = 1u << 20;
  // Tag values one TIFF walk reads at most, and maker-note JPEG searches.
  static constexpr uint32_t kMaxValuesRead = 1u << 20;
  static constexpr int kMaxJpegSearches = 4;

  uint16_t ByteOrder = kIntel;
  // The true end in bytes; -1 while unknown.
  int64_t TrueEnd = -1;

  // Picks the rule by the path's extension (".CRW", ".X3F", ".TIF", ".RAF",
  // compared exactly), parses the saved file through fd (open for reading
  // and writing; its file offset moves) and, when the end lies inside the
  // file, shortens it there through fd; the path is never opened, so a link
  // put in its place meanwhile is not followed. A descriptor that cannot be
  // read shows "Error opening ... %s" with the path; every other failure is
  // logged. Never throws.
  void finishFile(int fd, const std::string& path);

  // A rule: parses a whole file from its stream and sets TrueEnd.
  using TRule = void (TImageDetection::*)(TStream&);
  // The rule for a file named path (by its extension, as finishFile picks
  // it); nullptr when it has none.
  static TRule RuleFor(const std::string& path);

  // The rules over an open stream. Each sets TrueEnd, -1 when no end is
  // found or the data is damaged. Never throw.
  void ParseCrw(TStream& stream);
  void ParseX3f(TStream& stream);
  void ParseRaf(TStream& stream);
  // Walks the IFDs from the header's first one: IFD chains of at most 4 IFDs,
  // Exif and up to 2 SubIFDs of IFD0, the Canon maker note's JPEG, at most 4
  // levels deep, each IFD once. The end is the end of the image data (strips,
  // tiles, the maker note's JPEG), raised to the end of every IFD, out-of-line
  // tag value and JPEG thumbnail walked; -1 when no image data was found or
  // a bound left part of the file unwalked.
  void ParseTiff(TStream& stream);

  // 16- and 32-bit values at the stream's position in ByteOrder; raise
  // EStreamError at the end of the stream.
  uint16_t ReadWord(TStream& stream);
  uint32_t ReadLong(TStream& stream);

  // The end of JPEG data that starts at offset: just after the first FF D9
  // 00, or the end of the stream when it ends with FF D9; -1 when neither is
  // found. Markers across read chunks are found.
  static int64_t FindJpegEnd(TStream& stream, int64_t offset);

 private:
  struct TDataBlocks {
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> counts;
  };

  void parse_tiff(TStream& stream, int level, uint32_t offset, uint16_t parentTag);
  void WalkEntry(TStream& stream, int level, uint16_t parentTag, int64_t entryAt, TDataBlocks* strips,
                 TDataBlocks* tiles, uint32_t* jpegOffset);
  std::vector<uint32_t> ReadValues(TStream& stream, uint16_t type, uint32_t count, uint32_t valueOffset,
                                   int64_t entryAt, uint32_t limit);
  void AddBlocks(const TDataBlocks& blocks);
  void RaiseExtent(int64_t end);
  int64_t FindCiffEnd(TStream& stream, int64_t headerLength);
  int64_t FindX3fEnd(TStream& stream);

  int64_t streamSize_ = 0;
  // The end of image data found by the TIFF walk (-1: none) and the end of
  // every other structure walked.
  int64_t imageEnd_ = -1;
  int64_t extentEnd_ = 0;
  // False once a bound (levels, IFDs per chain, sub-IFDs) left a part unwalked.
  bool complete_ = true;
  uint32_t valueBudget_ = kMaxValuesRead;
  int jpegSearches_ = 0;
  std::set<uint32_t> visitedIfds_;
};
