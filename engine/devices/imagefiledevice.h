// A sector image file opened as a read-only device: sector n of the image
// lies at byte n x BytesPerSector; nothing else is stored in the file.
// Opening a new image asks for its sector size and whether it holds a
// partition table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/devices/device.h"
#include "platform/sysroots.h"

class TImageFileDevice : public TDevice {
 public:
  // A removable disk of 1 cylinder and 1 sector per track, sector size 0
  // (unknown), no name, path or file.
  TImageFileDevice();
  // Closes the file.
  ~TImageFileDevice() override;

  // Opens path read-only (a regular file only: FIFOs, device nodes and
  // folders are refused) and fills the geometry: TotalSec is the number of
  // whole sectors in the file. While the sector size is 0 it asks for it
  // (powers of two from 512 to 4096; Cancel or any other entry takes 512)
  // and whether the medium has a partition table, offering the guess made
  // from the first sector (the default answer). A file whose sector 16 of
  // 2048 bytes holds an ISO 9660 volume descriptor, or named *.iso, asks
  // nothing: it becomes a CD/DVD device of 2048-byte sectors with one data
  // track over the whole image (isoimage.h). False (logged) when the file cannot be opened, read
  // or measured.
  bool OpenImageFile(const std::string& path);

  // Reads count sectors at sector x BytesPerSector; true only when exactly
  // count x BytesPerSector bytes were read.
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override;
  // ReadRaw is one pread on a descriptor that stays open.
  bool ReadsConcurrently() const override { return true; }
  // The base record, then the image path as a wide string.
  bool LoadFromStream(TStream& stream) override;
  bool SaveToStream(TStream& stream) override;
  std::string StreamClassName() const override { return "TIMAGEFILEDEVICE"; }
  // True when path is this image file itself, or (unless the options allow
  // saving on the same device) lies in a mount of it: a loop device over the
  // image or a FUSE mount of it. The rest of the disk that holds the image
  // is no source: writing there cannot change what the image holds.
  bool DestinationOnSource(const std::string& path) const override;
  std::u16string DestinationOnSourceReason() const override;

  // The open file, or -1.
  int ImageHandle() const { return handle_; }
  // The image's full path (UTF-8).
  std::string ImagePath;
  // The system trees where the mounts of the image are looked up.
  SystemRoots Roots;

 private:
  void Close();
  void AskGeometry(const uint8_t* first);

  int handle_ = -1;
  // The last file system DestinationOnSource looked at and its answer, kept
  // for a moment: a save asks for every file it writes.
  struct MountAnswer {
    std::string number;
    bool mount = false;
    int64_t at = 0;  // steady clock, milliseconds
  };
  mutable MountAnswer lastMount_;
};

// The guess offered for an image's first bytes: "Invalid image" without the
// boot signature 0x55 0xAA at bytes 510 and 511, else "Image has no
// partition table" when byte 0 is 0xEB, else "Image is using partition
// table" (untranslated).
const char* GuessImageLayout(const uint8_t* first, size_t size);
// True when that guess is "Image is using partition table".
bool GuessesPartitionTable(const uint8_t* first, size_t size);
