// End detection of found ZIP files (and Office Open XML documents, which are
// ZIP files): finds the end-of-central-directory record whose central
// directory ends right at it, which gives the ZIP's true size, and reads the
// entries of that central directory.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/stream.h"

// One central-directory entry: the 46-byte header as stored, then its texts.
struct TZipFileItem {
  static constexpr size_t kHeaderSize = 46;
  std::array<uint8_t, kHeaderSize> Header{};
  std::string Name;
  std::string Extra;
  std::string Comment;
  // Where the header lies in the file.
  int64_t Offset = 0;
};

// The end-of-central-directory record as found.
struct TZipEndRecord {
  static constexpr size_t kFixedSize = 22;
  // Signature, disk numbers, entry counts, directory size and offset.
  std::array<uint8_t, 20> Fields{};
  uint16_t CommentLength = 0;
  // The comment as far as the data holds it.
  std::string Comment;
  int64_t Offset = 0;
};

class TZipFile {
 public:
  static constexpr uint32_t kLocalHeaderSignature = 0x04034B50;
  static constexpr uint32_t kCentralHeaderSignature = 0x02014B50;
  static constexpr uint32_t kEndSignature = 0x06054B50;
  static constexpr uint32_t kZip64EndSignature = 0x06064B50;
  static constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
  static constexpr int64_t kDefaultScanLimit = 16 * 1024 * 1024;
  static constexpr size_t kChunkSize = 256 * 1024;

  // Lends a work buffer (not owned) used when it holds a chunk; otherwise a
  // scan allocates its own.
  void SetBuffer(uint8_t* buffer, size_t size) {
    buffer_ = buffer;
    bufferSize_ = size;
  }

  // End records are looked for only at offsets below the limit.
  int64_t ScanLimit = kDefaultScanLimit;
  // Called after every chunk read (the message pump of a long scan).
  std::function<void()> ProcessMessages;

  // True when the stream starts with a local file header and holds an end
  // record below ScanLimit whose central directory (classic or ZIP64) ends
  // where the end record (or its ZIP64 records) begin. Then TrueSize is the
  // offset after the record and its comment, but never more than the
  // stream's size, and Entries holds that central directory. False for
  // anything else, including read failures.
  bool Scan(TStream& stream);

  std::vector<TZipFileItem> Entries;
  TZipEndRecord EndRecord;
  int64_t TrueSize = 0;

 private:
  struct TCentralDirectory {
    int64_t start = 0;
    int64_t end = 0;
  };
  // Whether the end record at offset closes a central directory; fills *cd.
  bool CheckEndRecord(TStream& stream, int64_t offset, int64_t size, TCentralDirectory* cd);
  void AcceptEndRecord(TStream& stream, int64_t offset, int64_t size);
  void ReadEntries(TStream& stream, const TCentralDirectory& cd, uint8_t* buffer, size_t bufferSize);

  // Reads n bytes at offset from the chunk in the buffer when it holds them,
  // else from the stream; false when fewer arrive.
  bool Peek(TStream& stream, int64_t offset, void* out, size_t n);

  struct TChunk {
    const uint8_t* data = nullptr;
    int64_t at = 0;
    size_t length = 0;
  };
  TChunk chunk_;
  uint8_t* buffer_ = nullptr;
  size_t bufferSize_ = 0;
};
