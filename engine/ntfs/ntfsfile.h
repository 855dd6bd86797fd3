// A file of an NTFS volume: reads its data through its MFT record (the
// unnamed data attribute: resident, non-resident, sparse, compressed) or,
// for a file known only by its first cluster, as consecutive clusters;
// offers it as a read-only stream and saves it (compressed data undecoded
// as ".$compressed" without a decompressor, encrypted files as a raw EFS
// backup ".$efs").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/stream.h"
#include "engine/model/customfile.h"
#include "engine/ntfs/ntfsdrive.h"

// An open reader of a file's data.
struct TNTFSReadContext {
  int64_t MFTfileRef = 0;
  int64_t MFTsec = 0;
  int64_t RawClus = 0;
  int64_t Position = 0;
  int64_t Size = 0;
  // The data attribute, decoded once when the context is opened.
  bool HaveData = false;
  TNTFSAttrData Data;
  // Set when a read met data that could not be read or decompressed (those
  // bytes came back as zeros).
  bool ReadError = false;
};

class TNTFSFile : public TCustomFile {
 public:
  std::u16string GetReportLine() override;
  // Copies the base fields and, from another NTFS file, Attributes,
  // MFTfileRef, MFTsec and RawClus.
  void Assign(const TCustomItem* source) override;
  // The base file record, then Attributes, MFTfileRef, MFTsec and RawClus.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  std::unique_ptr<TStream> CreateStream(bool withoutQuestion) override;
  // Writes the file into targetFolder (see the class comment); true when
  // all Size bytes were written.
  bool SaveTo(const std::string& targetFolder) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TNTFSFile>(); }
  // The MFT record number (the low 48 bits of the file reference), which
  // the NTFS drivers of Linux report as the inode number.
  int64_t VolumeFileId() const override { return MFTfileRef > 0 ? (MFTfileRef & 0xFFFFFFFFFFFFLL) : -1; }

  // The file's own MFT record (by MFTsec, else by MFTfileRef); false for a
  // file read by RawClus or when it cannot be read.
  bool ReadOwnRecord(std::vector<uint8_t>& buffer);
  // True when the file's own record can be read and its attributes are
  // sound (then a missing data attribute means no data).
  bool RecordSoundWithoutData();
  // Opens a read context at position 0; false when the data cannot be
  // found (a file read by RawClus always opens).
  bool OpenCtx(TNTFSReadContext& ctx);
  // Reads up to count bytes at the context's position into buffer; read
  // receives the bytes delivered. True when count bytes (cut at the end)
  // were read; true with 0 exactly at the end, false past it. False, with
  // ReadError set, when part of the bytes could not be read or decompressed
  // (they are delivered as zeros).
  bool CtxRead(TNTFSReadContext& ctx, int64_t count, bool decompress, int64_t& read, uint8_t* buffer);
  // The same for a file read by RawClus, as consecutive clusters.
  bool CtxReadRaw(TNTFSReadContext& ctx, int64_t count, int64_t& read, uint8_t* buffer);
  // Sets the position; false (position unchanged) at or past the end.
  bool CtxSeek(TNTFSReadContext& ctx, int64_t position);
  TNTFSdrive* NTFSDrive() const;

  uint32_t Attributes = 128;
  int64_t MFTfileRef = 0;
  int64_t MFTsec = 0;
  int64_t RawClus = 0;

 private:
  // Writes the raw EFS backup (the name with ".$efs" added); true when all
  // of it was written.
  bool SaveToEncrypted(const std::string& targetFolder);
  // The save of the file's data into targetFolder.
  bool SaveData(TNTFSdrive& drive, const std::string& folder);
  // Shows a translated message of saving with the device name, MFTfileRef
  // and Size filled in for its three placeholders.
  void ShowSaveMessage(const std::u16string& text) const;
};

// The read-only stream over an NTFS file's data.
class TNTFSStream : public TStream {
 public:
  explicit TNTFSStream(TNTFSFile& file);
  int64_t Read(void* buffer, int64_t count) override;
  // Writes nothing; returns 0.
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, SeekOrigin origin) override;

 private:
  TNTFSFile& file_;
  bool open_ = false;
  TNTFSReadContext ctx_;
};
