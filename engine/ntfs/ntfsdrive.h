// The drive of an NTFS volume: tests and (where the user agrees) corrects
// the boot sector, derives the geometry, reads MFT records by number or by
// sector with their fix-up, finds attributes inside a record and through
// attribute lists, reads clusters while passing over clusters listed as
// bad, reads attribute data (resident, non-resident, sparse, compressed),
// and loads the cluster bitmap and the bad-cluster list. The folders and
// files of the volume (ntfsdirectory.h, ntfsfile.h) read through it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/model/customdrive.h"
#include "engine/ntfs/ntfslayout.h"
#include "engine/ntfs/ntfsrunlist.h"

// The MFT's data is read in aligned chunks of this many bytes, of which the
// drive keeps kMFTChunkCount (1 MiB): enough for the records of a large
// folder, which lie near each other but not in the order of their names.
// Records larger than a chunk are read alone.
constexpr int64_t kMFTChunkBytes = 32 * 1024;
constexpr size_t kMFTChunkCount = 32;

// Lookups nested deeper than this (attribute lists naming records whose
// attribute lists name records ...) are refused.
constexpr int kMaxNTFSLookupDepth = 40;

// An attribute's data across all its extents: the attribute header of the
// first extent, the resident value or the run list of every extent decoded
// once (extension records are used only when their base reference points
// back to the base record).
struct TNTFSAttrData {
  TNTFSAttr Attr;                        // the first extent's header
  std::vector<uint8_t> Resident;         // the value of a resident attribute
  TNTFSRunList Runs;                     // all extents of a non-resident attribute
  uint32_t CompressionUnitClusters = 0;  // 0 when not compressed
  bool NonResident() const { return Attr.NonResident; }
  int64_t DataSize() const { return Attr.DataSize(); }
  int64_t AllocSize() const { return Attr.AllocSize(); }
  bool Compressed() const { return CompressionUnitClusters > 0; }
};

class TNTFSdrive : public TCustomDrive {
 public:
  TNTFSdrive();
  ~TNTFSdrive() override;

  // "NTFS".
  std::u16string GetFileSystemName() const override;
  std::u16string GetReportHeader() override;
  // Reads count volume sectors from sector (relative to PartOfs); false with
  // dfImageNotOpened set or on a failed read (logged).
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) override;
  // Reads (unless rebuilt) the boot sector, computes the geometry, loads the
  // MFT record and, with full, requires the cluster bitmap and the bad-cluster
  // list unless MountBadDrives is set. Creates the top folders.
  bool MountDrive(bool silent, bool full) override;
  // Searches the free clusters (AskClusterRange: a range the user chooses in
  // ClusterDialog) for MFT records outside the MFT into LostDir, hands the
  // other clusters to the raw signature scan (OtherLostDir) and, with the
  // option, puts the found folders together (ntfslostdata.cpp). False when
  // the range prompt was cancelled or the drive is not mounted.
  bool FindLostData() override;
  void AddDriveToTreeLeft() override;
  void AddTreeHeaderSections() override;
  // Copies the base fields and, from another NTFS drive, the geometry and
  // the boot sector.
  void Assign(const TCustomDrive* other) override;
  void CreateRootDirectories() override;
  // The base drive record, then the 512-byte boot sector copy.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;

  // The boot sector's geometry, corrected where the user agrees (asked
  // through the message box unless silent; IgnoreAllErrors corrects without
  // asking), then LoadMFT and the volume's name, version and dirty flag.
  bool CalcDriveInfo(bool silent);
  // Reads and fixes up MFT record 0 at the MFT's first cluster.
  bool LoadMFT(bool silent);
  // Loads $Bitmap when its size fits the volume; ClusBitmap stays empty
  // otherwise.
  void ReadBitmap();
  // Finds the $Bad data of $BadClus (BadClusters stays empty without one).
  void ReadBadClus();
  // The cluster's bit in the cluster bitmap; false without a bitmap or past
  // its end.
  bool IsClusterUsed(int64_t cluster) const;

  // Reads MFT record number into buffer (resized to BytesPerFileRecord)
  // through the MFT's own data runs, or as if the MFT were contiguous when
  // they cannot be used or the read through them fails; fixed up. True when
  // it begins with "FILE"; false for a number past the MFT's allocation.
  bool ReadFileRecord(uint64_t number, std::vector<uint8_t>& buffer, int depth = 0);
  // Reads the record at a partition-relative sector, fixed up; the
  // signature is not tested.
  bool ReadFileRecordatSector(std::vector<uint8_t>& buffer, int64_t sector);
  // The occurrence-th attribute of type and name that covers vcn. The
  // record's own attributes count first; then those its attribute list
  // names in extension records (read into extension; only records whose base
  // reference points back are used). List entries that name the record
  // itself are passed over. nullopt when there is none, or depth exceeds
  // kMaxNTFSLookupDepth. recordOut tells which buffer the attribute lies in.
  std::optional<TNTFSAttr> FindAttribute(const std::vector<uint8_t>& record, uint32_t type, int depth, int64_t vcn,
                                         std::vector<uint8_t>& extension, int occurrence, const std::u16string& name,
                                         const std::vector<uint8_t>** recordOut = nullptr);
  // Collects the attribute (type, name) of the base record with all its
  // extents into data, in VCN order. VCNs of an extent that cannot be read,
  // or past a bad run list, are left out: they read as zeros with an error.
  // False when it has none, or a compression unit this drive cannot hold
  // (over 2 MiB).
  bool OpenAttribute(const std::vector<uint8_t>& record, uint32_t type, const std::u16string& name, TNTFSAttrData& data,
                     int depth = 0);
  // Reads n clusters at lcn into buffer (bufferSize bytes). With
  // SkipBadClusters, clusters that $Bad lists are not read and come back
  // as zeros; the result is then false although the buffer is filled.
  bool ReadLCN(int64_t n, uint8_t* buffer, size_t bufferSize, int64_t lcn);
  // Copies up to count bytes of the attribute's data from offset into
  // buffer; sparse clusters read as zeros, compressed units are decompressed
  // when decompress is set (stored bytes otherwise), clusters that cannot be
  // read or decompressed come back as zeros and set readError. useAllocated
  // reads up to the allocated size instead of the data size. Returns the
  // bytes delivered (0 at or past the end).
  int64_t BlockReadAttribute(const TNTFSAttrData& data, bool decompress, bool useAllocated, int64_t count,
                             int64_t offset, uint8_t* buffer, bool* readError = nullptr);
  // The whole value of the attribute (never decompressed); false when it
  // cannot be read or is larger than maxBytes.
  bool ReadAttribute(const TNTFSAttrData& data, std::vector<uint8_t>& value, size_t maxBytes);

  // Decompression of compressed units is used when available; tests turn it
  // off to reach the ".$compressed" path.
  bool DecompressAvailable = true;

  uint8_t SkipBadClusters = 0;
  uint32_t BytesPerFileRecord = 0;
  uint16_t SecPerFileRecord = 0;
  uint16_t ClusPerFileRecord = 0;
  uint32_t BytesPerIndexBlock = 0;
  uint16_t SecPerIndexBlock = 0;
  uint16_t ClusPerIndexBlock = 0;
  uint32_t BytesPerClus = 0;
  int16_t MaxRecPerCluster = 0;
  int64_t CountOfClusters = 0;
  int64_t EndSector = 0;
  // The boot sector as read (or rebuilt), 512 bytes.
  std::array<uint8_t, 512> bootb{};
  // MFT record 0, fixed up; empty until LoadMFT.
  std::vector<uint8_t> MFTRecord;
  // The MFT's own data runs, decoded once from MFTRecord.
  TNTFSAttrData MFTData;
  // The cluster bitmap ($Bitmap data); empty when not usable.
  std::vector<uint8_t> ClusBitmap;
  // The runs of $BadClus:$Bad (non-sparse runs are bad clusters); empty
  // when unknown.
  TNTFSRunList BadClusters;

  // Boot sector fields.
  uint16_t BytesPerSector() const;
  // Sectors per cluster as the boot sector's byte 13 gives them
  // (NTFSSectorsPerCluster); 0 when the byte is not usable.
  uint32_t SectorsPerCluster() const;
  int64_t TotalSectors() const;
  int64_t MetaMFTStartLcn() const;
  // The number of records the MFT's data maps: its data size, cut to what
  // its runs (or, without them, the volume from the MFT's start) hold; 0
  // when not mounted.
  int64_t MappedMFTRecords() const;

  // The record size (ClustersPerFileRecord, maxShift 12, fallback 1024) or
  // index block size (ClustersPerIndexBlock, maxShift 16, fallback the
  // cluster size) that a boot-sector value v gives: v below 128 counts
  // clusters; otherwise 256 - v, taken in unsigned 32-bit arithmetic, is a
  // power of two when it is at most maxShift, else the fallback applies.
  static uint64_t SizeFromBootValue(uint32_t v, uint32_t clusterBytes, uint32_t maxShift, uint64_t fallback);
  // True for a record or index block size this drive can use: a power of
  // two from 512 to 65536.
  static bool ValidRecordSize(uint64_t bytes);
  // Whether a bitmap of bits bits fits a volume of clusters clusters:
  // round(0.9 * clusters) <= bits (halves to even) and clusters >= 0.9 * bits,
  // in exact integer arithmetic.
  static bool BitmapSizeFits(int64_t bits, int64_t clusters);

 private:
  // A decompressed compression unit, kept for the next read of the same
  // unit: the stored pieces (LCN and length, LCN -1 for holes) name it.
  struct TUnitCache {
    std::vector<TNTFSExtent> Pieces;
    std::vector<uint8_t> Data;
    bool Valid = false;
  };
  // What the bytes of an MFT chunk depend on besides MFTData and the bad
  // clusters: a chunk read under other values is not used.
  struct TMFTChunkSource {
    const TDevice* Device = nullptr;
    int64_t PartOfs = 0;
    uint32_t BytesPerClus = 0;
    int64_t CountOfClusters = 0;
    uint8_t SkipBadClusters = 0;
    size_t BadRuns = 0;
    int64_t BadEndVcn = 0;
    bool operator==(const TMFTChunkSource&) const = default;
  };
  // A chunk of the MFT's data as read through its runs.
  struct TMFTChunk {
    int64_t Offset = -1;        // byte offset in the MFT's data; -1 when unused
    std::vector<uint8_t> Data;  // empty when the chunk could not be read whole
    uint64_t LastUse = 0;
    TMFTChunkSource Source;
  };

  // Drops everything a mount computed.
  void ResetVolumeState();
  // Forgets the MFT chunks read so far; called whenever MFTData changes.
  void ClearMFTChunks();
  // Copies the MFT data bytes [at, at + size) (inside one chunk) into dst
  // from the chunk that holds them, reading that chunk through MFTData when it
  // is not kept (replacing the least recently used one). False when the
  // chunk could not be read whole; the caller then reads the bytes alone.
  bool ReadMFTFromChunk(int64_t at, int64_t size, uint8_t* dst);
  // Takes the volume's name from $Volume and logs its version; a set dirty
  // flag is logged and, unless silent, shown. Changes nothing else.
  void ReadVolumeInformation(bool silent);
  // Asks (unless silent) whether to correct a wrong boot-sector value: true
  // with IgnoreAllErrors or on Yes; never when silent.
  bool AskCorrection(bool silent, const std::u16string& question) const;
  // Reads length bytes at byte offset byte of the volume (inside its
  // clusters) into dst with the fewest sector reads: the whole sectors
  // straight into dst, a partial first or last sector through a small buffer.
  // With SkipBadClusters, clusters $Bad lists are zero-filled and the result
  // is false; whatever could not be read is zero-filled as well.
  bool ReadVolumeBytes(int64_t byte, int64_t length, uint8_t* dst);
  // Reads sectors [sector, sector + count) in requests of at most 65535
  // sectors; false when one fails.
  bool ReadSectorRange(int64_t sector, int64_t count, uint8_t* dst);
  // The stored (not decompressed) bytes [offset, offset + count) of a
  // non-resident attribute: holes as zeros, bytes outside the runs zero with
  // readError set.
  void ReadStoredBytes(const TNTFSAttrData& data, int64_t offset, int64_t count, uint8_t* dst, bool& readError);
  // The decompressed bytes [offset, offset + count) of a compressed
  // attribute, unit by unit.
  void ReadCompressedBytes(const TNTFSAttrData& data, int64_t offset, int64_t count, uint8_t* dst, bool& readError);
  // Fills unitCache_ with the unit that starts at unitVcn; false (and
  // zeros) when it cannot be read or decompressed.
  bool LoadCompressedUnit(const TNTFSAttrData& data, int64_t unitVcn);
  // The extents of the attribute (type, name) listed by the attribute list
  // of the base record, in list order, each with the record it lies in:
  // the base record itself or an extension record whose base reference
  // points back. False when the list cannot be read.
  bool CollectListedExtents(const std::vector<uint8_t>& record, const TNTFSAttr& list, uint32_t type,
                            const std::u16string& name, int depth, TNTFSAttrData& data);
  // The value of the attribute-list attribute of record (resident or non-
  // resident in the record itself); false when it cannot be read.
  bool ReadAttributeListValue(const std::vector<uint8_t>& record, const TNTFSAttr& list, std::vector<uint8_t>& value);
  // Reads record number into extension and tests that it is an extension
  // record whose base reference names baseNumber (any base record when
  // baseNumber is unknown). False otherwise.
  bool ReadExtensionRecord(uint64_t number, std::optional<uint64_t> baseNumber, int depth,
                           std::vector<uint8_t>& extension);

  TUnitCache unitCache_;
  std::array<TMFTChunk, kMFTChunkCount> mftChunks_;
  uint64_t mftChunkUses_ = 0;
};

// The drive as an NTFS drive; nullptr when it is none.
TNTFSdrive* AsNTFSDrive(TCustomDrive* drive);
