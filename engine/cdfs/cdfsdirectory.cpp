#include "engine/cdfs/cdfsdirectory.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/debugbox.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/device.h"
#include "engine/model/itemtext.h"

namespace {

// Directory data above this size is damage: a real directory of 100,000
// entries takes a few MiB.
constexpr uint32_t kMaxDirectoryBytes = 64u << 20;

uint64_t CDFSNumberOf(const TCustomItem* item) {
  if (const auto* f = dynamic_cast<const TCDFSFile*>(item)) return f->StartSector;
  if (const auto* d = dynamic_cast<const TCDFSDirectory*>(item)) return d->StartSector;
  return 0;
}

// True when extent is the data of folder or of one of its ancestors.
bool IsOwnOrAncestorExtent(const TCDFSDirectory& folder, uint32_t extent) {
  int depth = 0;
  for (const TCustomItem* at = &folder; at && depth <= kMaxDirDepth; at = at->Parent, ++depth) {
    const auto* cd = dynamic_cast<const TCDFSDirectory*>(at);
    if (cd && cd->Kind >= 0 && cd->StartSector == extent && at != &folder) return true;
  }
  return false;
}

}  // namespace

std::u16string TCDFSDirectory::GetReportLine() {
  return ItemReportLine(*this, StrFormat("%-10s     ", ""), StartSector, std::string(), ItemAccessedText(*this));
}

void TCDFSDirectory::Assign(const TCustomItem* source) {
  const auto* folder = dynamic_cast<const TCDFSDirectory*>(source);
  if (!folder) return;
  TCustomDirectory::Assign(source);
  RecordSector = folder->RecordSector;
  RecordOffset = folder->RecordOffset;
  StartSector = folder->StartSector;
  DataLength = folder->DataLength;
  Kind = folder->Kind;
  Descriptor = folder->Descriptor;
}

bool TCDFSDirectory::LoadFromStream(TStream& stream) {
  try {
    RecordSector = stream.ReadU32();
    RecordOffset = stream.ReadU16();
    StartSector = stream.ReadU32();
    DataLength = stream.ReadU32();
  } catch (const EStreamError&) {
    // The model's record follows whatever these fields held.
  }
  Kind = 0;
  Descriptor = nullptr;
  return TCustomDirectory::LoadFromStream(stream);
}

bool TCDFSDirectory::SaveToStream(TStream& stream) {
  try {
    stream.WriteU32(RecordSector);
    stream.WriteU16(RecordOffset);
    stream.WriteU32(StartSector);
    stream.WriteU32(DataLength);
  } catch (const EStreamError&) {
  }
  return TCustomDirectory::SaveToStream(stream);
}

void TCDFSDirectory::UpdateTreeItem(ITreeNode& node) {
  try {
    FillItemRow(node, *this, u"", StartSector, u"", Utf8ToUtf16(ItemAccessedText(*this)));
  } catch (const std::exception& e) {
    DebugException("TCDFSDirectory.UpdateTreeItem", e);
  }
}

bool TCDFSDirectory::ForEachChildAt(const TForEachCallback& callback, void* data, int depth) {
  return WalkChildren(callback, data, depth, kCDFSDepthErrorLine);
}

int TCDFSDirectory::Compare(const TCustomItem* item1, const TCustomItem* item2, int column) {
  return CompareItems(item1, item2, column, CDFSNumberOf);
}

void TCDFSDirectory::ReadChildren() {
  // Session and track folders hold what the drive gave them.
  if (Kind < 0) return;
  Children = std::make_unique<TItemList>();
  TCDFSDrive* drive = CDFSDrive();
  if (!drive || !drive->Device) return;
  const int64_t total = drive->Device->TotalSec;
  const uint32_t sectors = static_cast<uint32_t>((uint64_t{DataLength} + kIsoSectorSize - 1) / kIsoSectorSize);
  // A folder whose extent cannot be read is not an empty folder: it stays
  // unread (no children list).
  if (StartSector >= total || DataLength < kMinDirectoryRecord || int64_t{StartSector} + sectors > total) {
    DebugOutput(StrFormat("TCDFSDirectory.ReadChildren: directory at sector %u of %u bytes lies outside the %lld "
                          "sectors of the medium or is too short, not read",
                          StartSector, DataLength, static_cast<long long>(total)),
                1);
    Children.reset();
    return;
  }
  if (DataLength > kMaxDirectoryBytes) {
    DebugOutput(StrFormat("TCDFSDirectory.ReadChildren: directory at sector %u of %u bytes is too large, not read",
                          StartSector, DataLength),
                1);
    Children.reset();
    return;
  }
  const uint64_t recordAt = uint64_t{RecordSector} * kIsoSectorSize + RecordOffset;
  if (IsOwnOrAncestorExtent(*this, StartSector) || !drive->ClaimDirectoryExtent(Kind, StartSector, recordAt)) {
    DebugOutput(StrFormat("TCDFSDirectory.ReadChildren: directory at sector %u is listed elsewhere already, not "
                          "entered again",
                          StartSector),
                1);
    return;
  }
  std::vector<uint8_t>& data = drive->DirectoryBuffer(size_t{sectors} * kIsoSectorSize);
  if (!drive->ReadSec(sectors, data.data(), true, StartSector)) {
    Children.reset();
    return;
  }
  Children = NewChildrenList();
  const size_t added = AddRecords(data.data(), DataLength);
  // Directory data begins with the "." record; without it and without a
  // single record the extent holds something else (a root pointing at
  // sector 0 or at its own volume descriptor): the folder could not be read.
  TIsoDirRecord first;
  if (added == 0 && !(ReadDirectoryRecord(data.data(), DataLength, first) && IsDotRecord(first) &&
                      first.Identifier[0] == 0)) {
    DebugOutput(StrFormat("TCDFSDirectory.ReadChildren: sector %u holds no directory records, not read", StartSector),
                1);
    Children.reset();
    return;
  }
  FitChildrenList(*Children);
}

std::unique_ptr<TCustomItem> TCDFSDirectory::AddToSubfolder(const std::u16string& name,
                                                            std::unique_ptr<TCustomItem> item) {
  return TCustomDirectory::AddToSubfolder(name, std::move(item));
}

size_t TCDFSDirectory::AddRecords(const uint8_t* data, size_t size) {
  if (!Children) Children = std::make_unique<TItemList>();
  TCDFSDrive* drive = CDFSDrive();
  const bool unicode = drive && Descriptor ? drive->IsJolietVolume(Kind) : false;
  const bool detect = Descriptor == nullptr;
  size_t added = 0;
  // The file whose extents are being gathered (multi-extent records).
  TCDFSFile* gathering = nullptr;
  size_t offset = 0;
  while (offset < size) {
    // The zeros that fill a sector after its last record hold no record:
    // passed over without a look at each.
    if (data[offset] == 0) {
      ++offset;
      continue;
    }
    TIsoDirRecord record;
    const uint8_t length = data[offset];
    if (!ReadDirectoryRecord(data + offset, size - offset, record) || IsDotRecord(record)) {
      offset += length ? length : 1;
      continue;
    }
    try {
      bool wide = unicode;
      if (detect) wide = LooksLikeUnicodeIdentifier(record.Identifier, record.IdLength);
      std::u16string name = IsoIdentifierName(record.Identifier, record.IdLength, wide);
      std::unique_ptr<TCustomItem> item;
      if (record.IsDirectory()) {
        gathering = nullptr;
        auto folder = std::make_unique<TCDFSDirectory>();
        folder->Kind = Kind;
        folder->Descriptor = Descriptor;
        folder->StartSector = record.Extent;
        folder->DataLength = record.DataLength;
        folder->RecordSector = StartSector;
        folder->RecordOffset = static_cast<uint16_t>(offset);
        item = std::move(folder);
      } else if (gathering && gathering->Name == name) {
        // A further extent of the file gathered so far.
        gathering->Extents.push_back({record.Extent, record.DataLength});
        gathering->Size += record.DataLength;
        if (!record.IsMultiExtent()) gathering = nullptr;
        offset += length;
        continue;
      } else {
        auto file = std::make_unique<TCDFSFile>();
        file->StartSector = record.Extent;
        file->Size = record.DataLength;
        file->RecordSector = StartSector;
        file->RecordOffset = static_cast<uint16_t>(offset);
        if (record.IsMultiExtent()) file->Extents.push_back({record.Extent, record.DataLength});
        gathering = record.IsMultiExtent() ? file.get() : nullptr;
        item = std::move(file);
      }
      item->Name = std::move(name);
      item->Drive = Drive;
      IsoDateToDos(record.Date, item->ModifiedDate, item->ModifiedTime);
      item->ModifiedExact = IsoRecordTime(record.Date);
      // A new item holds nothing that could hold this folder: it goes
      // straight to the end of the list.
      item->Parent = this;
      Children->push_back(std::move(item));
      ++added;
    } catch (const std::exception& e) {
      DebugException("CreateCDFSItem", e, 1, "FILE CREATION EXCEPTION");
    }
    offset += length;
  }
  return added;
}

TCDFSDrive* TCDFSDirectory::CDFSDrive() const { return dynamic_cast<TCDFSDrive*>(Drive); }
