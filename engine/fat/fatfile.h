// A file of a FAT volume: its first cluster, attributes and size, the check
// of its cluster chains that rates its condition, reading at a position
// through a chosen FAT copy, a read-only stream for the viewer and saving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/stream.h"
#include "engine/model/customfile.h"
#include "engine/model/savechain.h"

class TDevice;
class TFATdrive;

// The read position within a file's cluster chain.
struct TFATFilePosition {
  uint32_t StartCluster = 0;
  uint32_t CurrentCluster = 0;
  uint32_t Position = 0;
  uint32_t Size = 0;
  // Whether ChainClusters is known: the chain is counted once, when a read
  // or a seek first reaches past the first cluster.
  bool ChainCounted = false;
  // The clusters of the chain that hold the file's data: those before the
  // first cluster that the chain visits a second time (0xFFFFFFFF when it
  // visits none).
  uint32_t ChainClusters = 0xFFFFFFFF;
};

class TFATFile : public TCustomFile, public IClusterChainFile {
 public:
  std::u16string GetName() const override;
  std::u16string GetReportLine() override;
  // Copies the base fields and, from another FAT file, attributes, cluster
  // and size.
  void Assign(const TCustomItem* source) override;
  // The base file part of the session record, then the attribute byte,
  // the record's sector and the first cluster.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  // A stream through the best FAT copy (without question) or the copy the
  // user chooses; nullptr without a FAT drive or when the choice is
  // cancelled.
  std::unique_ptr<TStream> CreateStream(bool withoutQuestion) override;
  // Writes the file into targetFolder through the FAT copy SaveContext.FATNo
  // names; a deleted FAT32 file whose high cluster word may have been
  // cleared is first tried from the start cluster the signature database
  // recognises, then from each candidate high word in turn as the user
  // answers. True when all bytes of the last try were written.
  bool SaveTo(const std::string& targetFolder) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TFATFile>(); }

  // True when the chain needed for the size is found in a FAT copy (bestFAT
  // that copy) or as free consecutive clusters (bestFAT 0); percent is the
  // best share of the chain found. A chain in a FAT copy ends where it
  // leaves the data area or comes back to a cluster it passed.
  bool CheckChain(uint8_t& bestFAT, int& percent);
  // The chain check as saving asks for it (IClusterChainFile).
  bool CheckChain(uint32_t& fatNo) override;
  int FATCount() const override;
  // Rates Condition from the chain check.
  void UpdateCondition();
  // Writes the file's data, read from startCluster through fatCopy, into
  // targetFolder as a saved file (TSavedFile) with the saving engine's
  // buffer, progress and switches; true when all bytes were written.
  bool SaveToUsingCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster);
  // True for a deleted file whose first cluster may have lost its high word
  // (deleted FAT32 records on the NT family): a first cluster of at most
  // 0xFFFF on a volume of more than 0xFFFF clusters, and data to match.
  bool HighWordMayBeCleared() const;
  // The number of start clusters (high words 0, 1, ... over the low word of
  // the first cluster, at most 256) that lie within the volume.
  uint32_t HighWordCandidates() const;
  // The first candidate start cluster whose first bytes, read through
  // fatCopy, the signature database of the main window recognises; only as
  // many bytes are read as the database's patterns reach. 0 when none
  // matches, without a database or on an error (logged with the caller's
  // tag).
  uint32_t FindStartClusterBySignature(uint8_t fatCopy, const char* tag);
  // Reads up to count bytes at pos into buffer; bytesRead receives the bytes
  // handled. False past the end of the file (true exactly at the end) or
  // without a FAT drive; a failed sector read ends the read early (sectors
  // that follow each other are read in one go, and such a run counts only
  // when it was read whole), and so does a chain that comes back to a
  // cluster it passed, before that cluster.
  bool ReadAt(TFATFilePosition& pos, uint32_t count, uint32_t& bytesRead, uint8_t fatCopy, uint8_t* buffer);
  // Moves pos to offset; false without a start cluster, for an offset not
  // below the size or when the chain ends (or comes back to a cluster it
  // passed) before it.
  bool SetPosition(TFATFilePosition& pos, uint32_t offset, uint8_t fatCopy);
  // A position at the file's start (or at startCluster).
  TFATFilePosition StartPosition(uint32_t startCluster) const;
  TFATdrive* FATDrive() const;
  // The device the file's drive lies on; nullptr without one.
  TDevice* Device() const;

  uint8_t Attributes = 0;
  uint32_t Sector = 0;
  uint32_t Cluster = 0;

 private:
  // The cluster after cluster when reading through fatCopy (consecutive for
  // deleted files); 0 at the end of the chain or outside the data area.
  uint32_t NextReadCluster(uint32_t cluster, uint8_t fatCopy);
  // How many of the wanted whole sectors from pos (at a sector start) follow
  // each other on the volume: the rest of the current cluster and of each
  // cluster the chain continues with the next cluster number, within the
  // first readable clusters of the chain; lastCluster gets the cluster of
  // the last one. 0 when they reach past the partition.
  uint32_t ContiguousSectors(const TFATFilePosition& pos, uint32_t wanted, uint8_t fatCopy, uint32_t readable,
                             uint32_t& lastCluster);
  // pos.ChainClusters, counted through fatCopy on the first call for pos.
  uint32_t ReadableClusters(TFATFilePosition& pos, uint8_t fatCopy);
  // SaveToUsingCluster; created tells whether the destination file was
  // created (and so may be replaced by a later try of the same save).
  bool SaveFromCluster(const std::string& targetFolder, uint8_t fatCopy, uint32_t startCluster, bool& created);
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
