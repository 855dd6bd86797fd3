// A file of a FAT volume: its first cluster, attributes and size, the check
// of its cluster chains that rates its condition, reading at a position
// through a chosen FAT copy, a read-only stream for the viewer and saving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream.h"
#include "engine/model/customfile.h"

class TDevice;
class TFATdrive;

// The read position within a file's cluster chain.
struct TFATFilePosition {
  uint32_t StartCluster = 0;
  uint32_t CurrentCluster = 0;
  uint32_t Position = 0;
  uint32_t Size = 0;
};

class TFATFile : public TCustomFile {
 public:
  std::u16string GetName() const override;
  std::u16string GetReportLine() override;
  // Copies the base fields and, from another FAT file, attributes, cluster
  // and size.
  void Assign(const TCustomItem* source) override;
  void UpdateTreeItem(ITreeNode& node) override;
  // A stream through the best FAT copy (without question) or the copy the
  // user chooses; nullptr without a FAT drive or when the choice is
  // cancelled.
  std::unique_ptr<TStream> CreateStream(bool withoutQuestion) override;
  // Writes the file into targetFolder; true when all its bytes were written.
  bool SaveTo(const std::string& targetFolder) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TFATFile>(); }

  // True when the chain needed for the size is found in a FAT copy (bestFAT
  // that copy) or as free consecutive clusters (bestFAT 0); percent is the
  // best share of the chain found.
  bool CheckChain(uint8_t& bestFAT, int& percent);
  // Rates Condition from the chain check.
  void UpdateCondition();
  // Writes the file's data, read from startCluster through fatCopy, into
  // targetFolder; true when all bytes were written.
  bool SaveToUsingCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster);
  // Reads up to count bytes at pos into buffer; bytesRead receives the bytes
  // handled. False past the end of the file (true exactly at the end) or
  // without a FAT drive; a failed sector read ends the read early.
  bool ReadAt(TFATFilePosition& pos, uint32_t count, uint32_t& bytesRead, uint8_t fatCopy, uint8_t* buffer);
  // Moves pos to offset; false without a start cluster, for an offset not
  // below the size or when the chain ends before it.
  bool SetPosition(TFATFilePosition& pos, uint32_t offset, uint8_t fatCopy);
  // A position at the file's start (or at startCluster).
  TFATFilePosition StartPosition(uint32_t startCluster) const;
  TFATdrive* FATDrive() const;
  // The device the file's drive lies on; nullptr without one.
  TDevice* Device() const;

  uint8_t Attributes = 0;
  uint32_t Sector = 0;
  uint32_t Cluster = 0;
};

// The read-only stream over a FAT file's data.
class TFATStream : public TStream {
 public:
  TFATStream(TFATFile& file, uint8_t fatCopy);
  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing; returns 0.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;
  // Sets the start (and current) cluster, for the high-word search.
  void SetStartCluster(uint32_t cluster);

 private:
  TFATFile& file_;
  uint8_t fatCopy_;
  TFATFilePosition pos_;
};
