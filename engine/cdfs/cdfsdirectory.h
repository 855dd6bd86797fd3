// A folder of a CD drive: a session, a track, an ISO 9660 volume or a
// directory of a volume. Volume folders and directories read their records
// on demand into files and subfolders.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/cdfs/cdfsdrive.h"
#include "engine/model/customdirectory.h"

// TCDFSDirectory::Kind of the folders that are no volume or directory.
constexpr int32_t kCDSessionFolder = -1;
constexpr int32_t kCDTrackFolder = -2;

// How the deepest folder walk of a CD drive is reported.
constexpr const char* kCDFSDepthErrorLine = "TCDFSdirectory.ForEachChild: error! reclevel>maxdirdepth (bad directory)";

class TCDFSDirectory : public TCustomDirectory {
 public:
  std::u16string GetReportLine() override;
  // The base copy and, from another CD folder, the record place, start
  // sector, data length, kind and descriptor; nothing from another class.
  void Assign(const TCustomItem* source) override;
  // Record sector (4 bytes), record offset (2), start sector (4) and data
  // length (4), then the base folder record. A folder read back has kind 0
  // and no descriptor.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  void UpdateTreeItem(ITreeNode& node) override;
  bool ForEachChildAt(const TForEachCallback& callback, void* data, int depth) override;
  // Folders first; 0 name, 5 type, 8 location as text, 1 size (files), 2
  // modified, 3 start sector, 4 condition; other columns equal.
  int Compare(const TCustomItem* item1, const TCustomItem* item2, int column) override;
  // Reads the directory's records (see ReadDirectoryData). Session and track
  // folders read nothing and keep the children they were given; a folder
  // that cannot be read gets an empty list.
  void ReadChildren() override;
  std::unique_ptr<TCustomItem> AddToSubfolder(const std::u16string& name, std::unique_ptr<TCustomItem> item) override;
  std::unique_ptr<TCustomItem> CreateSameClass() const override { return std::make_unique<TCDFSDirectory>(); }
  // The first sector of the directory data with the volume descriptor it
  // belongs to; 0 for session and track folders, which hold what they were
  // given.
  uint64_t VolumeIdentity() const override {
    if (Kind < 0 || StartSector == 0) return 0;
    return (static_cast<uint64_t>(Kind) << 32) | StartSector;
  }

  // Appends an item per record of the directory data (size bytes of data,
  // read from StartSector): records that fail the test, reach past the data
  // or are "." and ".." are passed over; the parts of a file stored in
  // several extents become one file. Returns the number of items appended.
  size_t AddRecords(const uint8_t* data, size_t size);
  // The drive as a CD drive; nullptr when it is none.
  TCDFSDrive* CDFSDrive() const;

  // The first sector of the directory data that holds the folder's record
  // (volume folder: its descriptor's sector; track folder: its first sector).
  uint32_t RecordSector = 0;
  // The record's offset in that data (track folder: the TOC control byte).
  uint16_t RecordOffset = 0;
  // The first sector of the folder's data.
  uint32_t StartSector = 0;
  // Bytes of directory data; for a track folder its length in sectors.
  uint32_t DataLength = 0;
  // kCDSessionFolder, kCDTrackFolder or the index of the volume descriptor.
  int32_t Kind = 0;
  // The drive's copy of the volume descriptor (borrowed), or nullptr.
  const TVolumeDescriptor* Descriptor = nullptr;
};
