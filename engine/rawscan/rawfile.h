// A file found by the raw signature scan: a run of consecutive sectors of its
// drive, from its start sector on, with a size. It has no name, time or
// attribute of its own; its name is made from its start sector and extension.
// TRawStream reads it as a read-only stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/rawscan/imagedetection.h"
#include "core/stream.h"
#include "engine/model/customfile.h"

class TSavedFile;

// The reading state of a raw file: byte offsets into the file.
struct TRawFileReader {
  int64_t StartSector = 0;
  int64_t Position = 0;
  int64_t Size = 0;
  // The sectors of the last read.
  std::vector<uint8_t> Sectors;
};

class TRawFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override;
  // The model's copy plus start sector and extension (from another raw file).
  void Assign(const TCustomItem* source) override;
  // The file record, then the start sector (8 bytes) and the extension as an
  // 8-bit string record. Failures in these two fields are swallowed.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  // A new TRawStream over the file; nullptr without a drive.
  std::unique_ptr<TStream> CreateStream(bool withoutQuestion) override;
  // Writes the file's data into targetFolder under its saved name through
  // the saving engine (TSavedFile: the save context's open folder, exclusive
  // creation, no link followed, its copy buffer and progress) and hands the
  // open saved file to the end detection. False when the target would land
  // on the source, cannot be created, a read or write fails (shown unless the
  // save context ignores write errors) or the save is cancelled, and then
  // the partial file is removed; true when all Size bytes were read and
  // written.
  bool SaveTo(const std::string& targetFolder) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TRawFile>(); }

  // A reader at position 0.
  TRawFileReader OpenReader() const;
  // The most sectors one read of ReadChunk asks the drive for.
  static constexpr int64_t kMaxSectorsPerRead = 256;
  // Reads up to count bytes at the reader's position into buffer, in runs of
  // whole sectors through the drive, and advances the position; *bytesRead says
  // how many bytes were copied. True when the bytes were read (or the
  // position is exactly at the end); false when a read failed (the runs
  // before it are copied) or the drive is missing.
  bool ReadChunk(TRawFileReader& reader, uint8_t* buffer, uint32_t count, uint32_t* bytesRead);
  // Moves the position to value when it lies below the size.
  static void SetReaderPosition(TRawFileReader& reader, int64_t value);

  // First sector, relative to the partition of the file's drive.
  int64_t StartSector = 0;
  // Extension of the signature that found the file, or the re-typed type.
  std::string Extension;

 private:
  // Reads the data in chunks of the save's copy buffer and hands each to
  // sink; true when all of it was read and taken (a read that fails is
  // reported, a sink that fails reports itself).
  bool ReadChunks(const std::function<bool(const uint8_t*, uint32_t)>& sink);
  // Copies the data into the open file; true when all of it was read and
  // written.
  bool CopyInto(TSavedFile& out);
  // Reads the data whole, finds its true end by the rule of its type and
  // writes the data up to that end (all of it when none shows) into the
  // open file.
  bool CopyUpToTrueEnd(TSavedFile& out, TImageDetection::TRule rule);
};

// A read-only stream over a raw file (not owned).
class TRawStream : public TStream {
 public:
  explicit TRawStream(TRawFile* file);
  // The number of bytes read; 0 when a sector read failed.
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void*, int64_t) override { return 0; }
  // A target at or beyond the size leaves the position; returns the position
  // (a seek of 0 from the end returns the size).
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  int64_t Size() override { return reader_.Size; }

 private:
  TRawFile* file_;
  TRawFileReader reader_;
};
