/*
 * Presents an NTFS file as list rows, as a saved record and as readable data. All reading goes
 * through a TNTFSReadContext, which OpenCtx must fill first and which carries the position from
 * one read to the next. A non-zero RawClus selects CtxReadRaw; otherwise CtxRead works from the
 * data attribute found in the MFT record. TNTFSStream wraps one such context, and the saving code
 * drives the same methods directly.
 */
#include "engine/ntfs/ntfsfile.h"

#include <algorithm>
#include <cstring>

#include "core/debugbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/treesink.h"
#include "engine/model/itemtext.h"

std::u16string TNTFSFile::GetReportLine() {
  const std::string condition = (Flags & ifDeleted) ? FileConditionText(Condition) : std::string();
  // Rounds up, so 1 byte shows as 1 KB and 1025 bytes as 2 KB; a negative size counts as 0.
  const auto kilobytes = static_cast<unsigned long long>((std::max<int64_t>(Size, 0) + 1023) / 1024);
  return ItemReportLine(*this, StrFormat("%10llu KB", kilobytes), static_cast<uint64_t>(MFTfileRef), condition,
                        ItemAccessedTimeText(*this));
}

void TNTFSFile::Assign(const TCustomItem* source) {
  TCustomFile::Assign(source);
  // From a source of another class only the base fields are taken, and the NTFS fields keep their
  // old values.
  if (const auto* file = dynamic_cast<const TNTFSFile*>(source)) {
    Attributes = file->Attributes;
    MFTfileRef = file->MFTfileRef;
    MFTsec = file->MFTsec;
    RawClus = file->RawClus;
    ModifiedTime = file->ModifiedTime;
    ModifiedDate = file->ModifiedDate;
    ModifiedExact = file->ModifiedExact;
  }
}

// Must read the fields in the order and widths that SaveToStream writes: 4 bytes, then three times
// 8. When the stream ends early, the fields read so far stay changed although the result is false.
bool TNTFSFile::LoadFromStream(TStream& stream) {
  if (!TCustomFile::LoadFromStream(stream)) return false;
  try {
    Attributes = stream.ReadU32();
    MFTfileRef = static_cast<int64_t>(stream.ReadU64());
    MFTsec = static_cast<int64_t>(stream.ReadU64());
    RawClus = static_cast<int64_t>(stream.ReadU64());
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TNTFSFile::SaveToStream(TStream& stream) {
  if (!TCustomFile::SaveToStream(stream)) return false;
  try {
    stream.WriteU32(Attributes);
    stream.WriteU64(static_cast<uint64_t>(MFTfileRef));
    stream.WriteU64(static_cast<uint64_t>(MFTsec));
    stream.WriteU64(static_cast<uint64_t>(RawClus));
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

void TNTFSFile::UpdateTreeItem(ITreeNode& node) {
  try {
    const std::u16string condition = (Flags & ifDeleted) ? Utf8ToUtf16(FileConditionText(Condition)) : u"";
    FillItemRow(node, *this, Utf8ToUtf16(std::to_string(Size)), static_cast<uint64_t>(MFTfileRef), condition,
                Utf8ToUtf16(ItemAccessedTimeText(*this)));
  } catch (const std::exception& e) {
    DebugException("TNTFSFile.UpdateTreeItem", e);
  }
}

// The stream keeps a reference to this file, so the file must outlive it.
std::unique_ptr<TStream> TNTFSFile::CreateStream(bool) { return std::make_unique<TNTFSStream>(*this); }

bool TNTFSFile::ReadOwnRecord(std::vector<uint8_t>& buffer) {
  TNTFSdrive* drive = NTFSDrive();
  if (!drive || RawClus != 0) return false;
  // A known sector decides alone: when that read fails or yields no file record, MFTfileRef is not
  // tried instead.
  if (MFTsec != 0) return drive->ReadFileRecordatSector(buffer, MFTsec) && IsFileRecord(buffer);
  if (MFTfileRef < 0) return false;
  return drive->ReadFileRecord(static_cast<uint64_t>(MFTfileRef), buffer);
}

// Does not itself look for a data attribute; SaveData asks only after OpenCtx has failed.
bool TNTFSFile::RecordSoundWithoutData() {
  std::vector<uint8_t> record;
  return ReadOwnRecord(record) && !AttributesDamaged(record);
}

bool TNTFSFile::OpenCtx(TNTFSReadContext& ctx) {
  ctx = TNTFSReadContext();
  ctx.MFTfileRef = MFTfileRef;
  ctx.MFTsec = MFTsec;
  ctx.RawClus = RawClus;
  // The end of reading is the item's Size, not the length of the attribute. It is set before the
  // record is read, so it also holds when opening fails.
  ctx.Size = std::max<int64_t>(Size, 0);
  if (RawClus != 0) return true;
  TNTFSdrive* drive = NTFSDrive();
  std::vector<uint8_t> record;
  if (!drive || !ReadOwnRecord(record)) return false;
  ctx.HaveData = drive->OpenAttribute(record, atData, std::u16string(), ctx.Data);
  return ctx.HaveData;
}

// Position moves by the bytes delivered even when the result is false, so calling again continues
// behind them instead of repeating them.
bool TNTFSFile::CtxRead(TNTFSReadContext& ctx, int64_t count, bool decompress, int64_t& read, uint8_t* buffer) {
  read = 0;
  if (ctx.Position >= ctx.Size) return ctx.Position == ctx.Size;
  count = std::min(count, ctx.Size - ctx.Position);
  if (count <= 0) return true;
  TNTFSdrive* drive = NTFSDrive();
  if (!drive || !ctx.HaveData) return false;
  try {
    const bool useAllocated = ctx.Data.NonResident() && ctx.Size == ctx.Data.AllocSize();
    bool readError = false;
    // Past the valid data length the file holds zeros, whatever the clusters
    // hold: only the bytes before it are read.
    const int64_t valid = ctx.Data.Attr.ValidDataSize();
    // With valid 6000, Position 4000 and count 4096, 2000 bytes are read and the other 2096 become
    // zeros. Past the valid length this is 0 and the drive is not asked at all.
    const int64_t stored = std::clamp<int64_t>(valid - ctx.Position, 0, count);
    if (stored > 0)
      read = drive->BlockReadAttribute(ctx.Data, decompress, useAllocated, stored, ctx.Position, buffer, &readError);
    read = std::clamp<int64_t>(read, 0, stored);
    // Zeros are added only after a complete read; after a short one they would hide the gap, and
    // the result must be false.
    if (read == stored && stored < count) {
      std::memset(buffer + read, 0, static_cast<size_t>(count - stored));
      read = count;
    }
    ctx.Position += read;
    if (readError) {
      // The bytes that could not be read are zeros: the read does not count
      // as good.
      ctx.ReadError = true;
      DebugOutput(StrFormat("TNTFSFile.CtxRead: data of MFT record %lld could not be read before offset %lld",
                            static_cast<long long>(ctx.MFTfileRef), static_cast<long long>(ctx.Position)),
                  1);
      return false;
    }
    return read >= count;
  } catch (const std::exception& e) {
    DebugException("TNTFSFile.CtxRead", e);
    return false;
  }
}

// Copies through a one-cluster buffer, because the position may lie inside a cluster. With
// 4096-byte clusters, RawClus 100, Position 5000 and count 4096, it takes 3192 bytes from offset
// 904 of cluster 101, then 904 bytes from cluster 102. On a failure, read and Position still
// include the pieces already copied.
bool TNTFSFile::CtxReadRaw(TNTFSReadContext& ctx, int64_t count, int64_t& read, uint8_t* buffer) {
  read = 0;
  if (ctx.Position >= ctx.Size) return ctx.Position == ctx.Size;
  count = std::min(count, ctx.Size - ctx.Position);
  TNTFSdrive* drive = NTFSDrive();
  if (!drive || drive->BytesPerClus == 0 || ctx.RawClus < 0) return false;
  const int64_t clusterBytes = drive->BytesPerClus;
  std::vector<uint8_t> cluster(static_cast<size_t>(clusterBytes));
  bool ok = true;
  while (read < count) {
    const int64_t lcn = ctx.RawClus + ctx.Position / clusterBytes;
    if (lcn >= drive->CountOfClusters) {
      DebugOutput(
          StrFormat("TNTFSFile.CtxReadRaw: cluster %lld lies past the end of the volume", static_cast<long long>(lcn)),
          1);
      return false;
    }
    ok = drive->ReadLCN(1, cluster.data(), cluster.size(), lcn);
    if (!ok) break;
    const int64_t inCluster = ctx.Position % clusterBytes;
    const int64_t piece = std::min(clusterBytes - inCluster, count - read);
    std::memcpy(buffer + read, cluster.data() + inCluster, static_cast<size_t>(piece));
    read += piece;
    ctx.Position += piece;
  }
  return ok;
}

bool TNTFSFile::CtxSeek(TNTFSReadContext& ctx, int64_t position) {
  if (position < 0 || position >= ctx.Size) return false;
  ctx.Position = position;
  return true;
}

TNTFSdrive* TNTFSFile::NTFSDrive() const { return AsNTFSDrive(Drive); }

TNTFSStream::TNTFSStream(TNTFSFile& file) : file_(file) { open_ = file_.OpenCtx(ctx_); }

int64_t TNTFSStream::Read(void* buffer, int64_t count) {
  if (!open_ || count <= 0) return 0;
  int64_t read = 0;
  const bool ok = ctx_.RawClus != 0 ? file_.CtxReadRaw(ctx_, count, read, static_cast<uint8_t*>(buffer))
                                    : file_.CtxRead(ctx_, count, true, read, static_cast<uint8_t*>(buffer));
  // A failed read reports 0 bytes, even if part of the buffer was filled.
  return ok ? read : 0;
}

int64_t TNTFSStream::Write(const void*, int64_t) { return 0; }

int64_t TNTFSStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!open_) return 0;
  // Answers a query for the size without moving: CtxSeek accepts no position at the end.
  if (origin == SeekOrigin::End && offset == 0) return ctx_.Size;
  int64_t target = offset;
  if (origin == SeekOrigin::Current) target += ctx_.Position;
  if (origin == SeekOrigin::End) target += ctx_.Size;
  // A refused target leaves the position as it was, so a caller sees the failure by comparing the
  // returned value with the target.
  if (target != ctx_.Position) file_.CtxSeek(ctx_, target);
  return ctx_.Position;
}
