/*
 * Maps byte positions of a CD file to device sectors and reads them. TCDFSStream keeps a position
 * and hands each read to ReadChunk, which asks SectorOf where the next piece lies and fetches it
 * with the drive's ReadSec; SaveData in cdfsfilesave.cpp uses ReadChunk directly. The files of a
 * drive share its SectorBuffer, so its contents hold only until the next partial-sector read.
 * Assign carries the extents over, but SaveToStream and LoadFromStream do not.
 */
#include "engine/cdfs/cdfsfile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>

#include "core/debugbox.h"
#include "core/fileattr.h"
#include "core/msgbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/itemtext.h"

std::u16string TCDFSFile::GetReportLine() {
  // Rounds up to whole KB: 1 byte gives 1, 2049 bytes give 3, and a negative Size counts as 0.
  const uint64_t kib = (static_cast<uint64_t>(std::max<int64_t>(Size, 0)) + 1023) / 1024;
  return ItemReportLine(*this, StrFormat("%10llu KB", static_cast<unsigned long long>(kib)), StartSector,
                        std::string(), ItemAccessedText(*this));
}

void TCDFSFile::Assign(const TCustomItem* source) {
  TCustomFile::Assign(source);
  if (const auto* file = dynamic_cast<const TCDFSFile*>(source)) {
    RecordSector = file->RecordSector;
    RecordOffset = file->RecordOffset;
    StartSector = file->StartSector;
    Extents = file->Extents;
  }
}

bool TCDFSFile::LoadFromStream(TStream& stream) {
  try {
    // Same order and widths as in SaveToStream; changing one side alone would shift the base
    // record that follows.
    RecordSector = stream.ReadU32();
    RecordOffset = stream.ReadU16();
    StartSector = stream.ReadU32();
  } catch (const EStreamError&) {
    // The model's record follows whatever these fields held.
  }
  // Extents are not in the stream, so old ones must go: SectorOf would otherwise map positions
  // through them instead of StartSector.
  Extents.clear();
  return TCustomFile::LoadFromStream(stream);
}

bool TCDFSFile::SaveToStream(TStream& stream) {
  try {
    stream.WriteU32(RecordSector);
    stream.WriteU16(RecordOffset);
    stream.WriteU32(StartSector);
  } catch (const EStreamError&) {
  }
  return TCustomFile::SaveToStream(stream);
}

void TCDFSFile::UpdateTreeItem(ITreeNode& node) {
  try {
    FillItemRow(node, *this, Utf8ToUtf16(std::to_string(Size)), StartSector, u"",
                Utf8ToUtf16(ItemAccessedText(*this)));
  } catch (const std::exception& e) {
    DebugException("TCDFSFile.UpdateTreeItem", e);
  }
}

std::unique_ptr<TStream> TCDFSFile::CreateStream(bool) {
  if (IsAudioTrack() || !CDFSDrive()) return nullptr;
  // The stream refers to this object and does not copy it, so the file must outlive the stream.
  return std::make_unique<TCDFSStream>(*this);
}

bool TCDFSFile::SectorOf(uint64_t position, uint32_t& sector, uint32_t& offset, uint64_t& extentLeft) const {
  if (Size < 0 || position >= static_cast<uint64_t>(Size)) return false;
  uint64_t extentStart = 0;
  uint32_t firstSector = StartSector;
  uint64_t extentBytes = static_cast<uint64_t>(Size);
  // With extents of 4096 bytes at sector 100 and 3000 bytes at sector 500, position 5000 skips the
  // first: 904 bytes into the second gives sector 500, offset 904 and 2096 bytes left.
  if (!Extents.empty()) {
    size_t i = 0;
    while (i < Extents.size() && position >= extentStart + Extents[i].Length) extentStart += Extents[i++].Length;
    // The extents hold fewer bytes than Size claims.
    if (i == Extents.size()) return false;
    firstSector = Extents[i].Sector;
    extentBytes = Extents[i].Length;
  }
  const uint64_t in = position - extentStart;
  const uint64_t at = uint64_t{firstSector} + in / kIsoSectorSize;
  if (at > UINT32_MAX) return false;
  sector = static_cast<uint32_t>(at);
  offset = static_cast<uint32_t>(in % kIsoSectorSize);
  extentLeft = extentBytes - in;
  return true;
}

bool TCDFSFile::ReadChunk(uint64_t position, uint64_t count, uint8_t* buffer, uint64_t bufferSize,
                          uint64_t& copied) {
  copied = 0;
  if (bufferSize < count) return false;
  const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(Size, 0));
  if (position >= size) return position == size;
  TCDFSDrive* drive = CDFSDrive();
  if (!drive || drive->SectorBuffer.size() < kIsoSectorSize) return false;
  uint64_t left = std::min(count, size - position);
  while (left > 0) {
    uint32_t sector = 0, offset = 0;
    uint64_t extentLeft = 0;
    if (!SectorOf(position, sector, offset, extentLeft)) return false;
    // A read stops at the end of its extent, since the next one may start anywhere on the disc.
    const uint64_t want = std::min(left, extentLeft);
    uint64_t n = 0;
    // For 5000 bytes from position 100 of a large one-extent file, 1948 bytes come through the
    // sector buffer, 2048 directly and the last 1004 through the sector buffer again.
    if (offset != 0 || want < kIsoSectorSize) {
      // A part of a sector goes through the drive's sector buffer.
      if (!drive->ReadSec(1, drive->SectorBuffer.data(), true, sector)) return false;
      n = std::min<uint64_t>(want, kIsoSectorSize - offset);
      std::memcpy(buffer + copied, drive->SectorBuffer.data() + offset, n);
    } else {
      // Whole sectors straight into the caller's buffer, a bounded run at a
      // time.
      const uint64_t sectors = std::min<uint64_t>(want / kIsoSectorSize, 0x8000);
      if (!drive->ReadSec(static_cast<uint32_t>(sectors), buffer + copied, true, sector)) return false;
      n = sectors * kIsoSectorSize;
    }
    copied += n;
    position += n;
    left -= n;
  }
  return true;
}

TCDFSDrive* TCDFSFile::CDFSDrive() const { return dynamic_cast<TCDFSDrive*>(Drive); }

TCDFSStream::TCDFSStream(TCDFSFile& file) : file_(file) {}

int64_t TCDFSStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  uint64_t copied = 0;
  const uint64_t want = static_cast<uint64_t>(count);
  // A failed read leaves the position where it was, though part of buffer may already be
  // overwritten. Near the end of the file the result is the shorter number of bytes left.
  if (!file_.ReadChunk(position_, want, static_cast<uint8_t*>(buffer), want, copied)) return 0;
  position_ += copied;
  return static_cast<int64_t>(copied);
}

int64_t TCDFSStream::Write(const void*, int64_t) { return 0; }

int64_t TCDFSStream::Seek(int64_t offset, SeekOrigin origin) {
  const int64_t size = std::max<int64_t>(file_.Size, 0);
  // Answers a size query without moving the position.
  if (origin == SeekOrigin::End && offset == 0) return size;
  int64_t base = 0;
  if (origin == SeekOrigin::Current) base = static_cast<int64_t>(position_);
  if (origin == SeekOrigin::End) base = size;
  const int64_t target = base + offset;
  if (target >= 0 && target < size) position_ = static_cast<uint64_t>(target);
  return static_cast<int64_t>(position_);
}

int64_t TCDFSStream::Size() { return std::max<int64_t>(file_.Size, 0); }
