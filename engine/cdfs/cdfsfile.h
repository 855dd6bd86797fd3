// A file of a CD drive: a file of an ISO 9660 or Joliet volume (one or
// several extents) or an audio track, its read-only stream and its saving
// (audio tracks as WAVE files).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/model/customfile.h"

// One extent of a file: its first sector and its bytes.
struct TCDExtent {
  uint32_t Sector = 0;
  uint32_t Length = 0;
};

class TCDFSFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override;
  // The base copy and, from another CD file, the record place, start sector
  // and extents.
  void Assign(const TCustomItem* source) override;
  // Record sector (4 bytes), record offset (2), start sector (4), then the
  // base file record. A file read back reads its data from StartSector on.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  // A TCDFSStream; nullptr for an audio track or without a CD drive.
  std::unique_ptr<TStream> CreateStream(bool withoutQuestion) override;
  // Writes the file into targetFolder: a data file with its modified time,
  // an audio track as a WAVE file. True when all bytes were copied.
  bool SaveTo(const std::string& targetFolder) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TCDFSFile>(); }

  // Reads count bytes at position into buffer (bufferSize bytes). At the end
  // (position >= Size) reads nothing and returns true exactly when position
  // equals Size. Otherwise reads the smaller of count and the bytes left,
  // partial sectors through the drive's sector buffer and whole sectors
  // straight into buffer; copied receives the bytes delivered. False when
  // bufferSize is below count, without a CD drive or when a read failed.
  bool ReadChunk(uint64_t position, uint64_t count, uint8_t* buffer, uint64_t bufferSize, uint64_t& copied);
  // The device sector that holds byte position of the file, the position's
  // offset in it and the bytes of that extent left from there; false beyond
  // the extents or 32-bit sectors.
  bool SectorOf(uint64_t position, uint32_t& sector, uint32_t& offset, uint64_t& extentLeft) const;
  bool IsAudioTrack() const { return (Flags & ifAudioTrack) != 0; }
  TCDFSDrive* CDFSDrive() const;

  uint32_t RecordSector = 0;
  uint16_t RecordOffset = 0;
  uint32_t StartSector = 0;
  // The extents of a file stored in several; empty when the data lies in one
  // run from StartSector.
  std::vector<TCDExtent> Extents;

 private:
  bool SaveAudio(TCDFSDrive& drive, const std::string& path);
  bool SaveData(TCDFSDrive& drive, const std::string& path);
};

// The read-only stream over a CD file's data.
class TCDFSStream : public TStream {
 public:
  explicit TCDFSStream(TCDFSFile& file);
  // Returns count only when every sector read succeeded, else 0.
  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing; returns 0.
  int64_t Write(const void* buffer, int64_t count) override;
  // A position at or beyond the size is ignored; 0 from the end gives the
  // size.
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override;

 private:
  TCDFSFile& file_;
  uint64_t position_ = 0;
};
