// The drive of a CD or DVD: builds its folder tree from the two tables of
// contents the device keeps (one folder per session, one per data track,
// one per ISO 9660 volume descriptor found on a data track, whose
// directories are read on demand) and makes an audio track a file saved as
// a WAVE file. Its sectors are the device's: a CD drive has no partition
// offset.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cdfs/cdtoc.h"
#include "engine/cdfs/isorecord.h"
#include "engine/model/customdrive.h"

class TCDFSDirectory;

// TCDFSDrive::MediumKind.
enum TCDMediumKind : int { mkUnknown = 0, mkCD = 1, mkDVD = 2 };

// A kept copy of a volume descriptor.
using TVolumeDescriptor = std::array<uint8_t, kVolumeDescriptorCopy>;

class TCDFSDrive : public TCustomDrive {
 public:
  TCDFSDrive();
  ~TCDFSDrive() override;

  // "Unknown" without a medium kind; for a DVD "DVD", its data tracks; for a
  // CD ("Hybrid" first when it has data and audio tracks) "CD", the sessions,
  // the data tracks and any audio tracks, one per line (CR), translated.
  std::u16string GetFileSystemName() const override;
  std::u16string GetReportHeader() override;
  // Reads count device sectors from sector; false with dfImageNotOpened set,
  // without a device or when the read failed (logged).
  bool ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) override;
  // Counts tracks and sessions from the device's tables of contents and
  // creates the top folders; false (dfNotMounted set) when that fails.
  bool MountDrive(bool silent, bool full) override;
  // The lost-data search over a range of sectors into "Other Lost"
  // (cdlostdata.cpp); false when it did not run.
  bool FindLostData() override;
  // Builds the track and volume folders (BuildTrackFolders) and fills the
  // main window's folder tree with "Root", "Other Lost" and "Searched".
  void AddDriveToTreeLeft() override;
  void AddTreeHeaderSections() override;
  // "Root" (a CD folder, with a track folder per track-list entry or a
  // session folder per session), "Other Lost" (a raw folder) and "Searched";
  // each only when missing. A CD drive has no "Deleted" and no "Lost".
  void CreateRootDirectories() override;

  // Reads count raw 2352-byte audio sectors from sector: only on a local
  // device (not an image) with dfImageNotOpened clear; false otherwise or
  // when the read failed (logged).
  bool ReadSecAudio(uint32_t sector, uint32_t count, bool showErrors, void* buffer);
  // Adds the tracks and volumes below the session or track folders, once:
  // a second call adds nothing. Works without a main window.
  void BuildTrackFolders();
  // The full-TOC walk: a folder per data track (with its volumes) and an
  // audio item per audio track, below their session folders.
  void AddTOCFullSessionsToRootDir();
  // The track-list walk: the volumes of each data track folder below "Root"
  // that has no children yet.
  void AddTOCTracksToRootDir();
  // Looks for volume descriptors from sector start + 16 up to end and appends
  // a volume folder per descriptor of type 0 to 3 to track. Stops at the set
  // terminator, at the first sector without "CD001", on cancel, or when the
  // read-error skips leave the track. Returns the number of folders added.
  int FindISO9660Volumes(TCDFSDirectory* track, uint32_t start, uint32_t end);

  // The last sector of the device (TotalSec - 1, at least 0, at most 32 bits).
  uint32_t LastSector() const;
  // The number of device bytes per sector (2048 when the device says 0).
  uint32_t SectorBytes() const;
  // The kept descriptor of index kind; nullptr when kind is out of range.
  const TVolumeDescriptor* Descriptor(int kind) const;
  // True when the descriptor of index kind is a Joliet descriptor.
  bool IsJolietVolume(int kind) const;
  // True when the directory at extent of the volume kind may be listed for
  // the record at recordAt (its sector x 2048 + offset): the first record
  // that lists an extent keeps it; every other record pointing there is
  // refused, so a folder reached twice is entered once.
  bool ClaimDirectoryExtent(int kind, uint32_t extent, uint64_t recordAt);

  // A buffer of at least bytes for reading a directory's data, kept by the
  // drive so that opening folder after folder does not allocate each time.
  std::vector<uint8_t>& DirectoryBuffer(size_t bytes);

  // One sector for partial-sector file reads.
  std::vector<uint8_t> SectorBuffer;
  std::vector<std::unique_ptr<TVolumeDescriptor>> VolumeDescriptors;
  int32_t DataTracks = 0;
  int32_t AudioTracks = 0;
  int32_t Tracks = 0;
  int32_t Sessions = 0;
  int MediumKind = mkUnknown;

 private:
  // The tables of contents as read from the device at mount time.
  TCDTrackList trackList_;
  TCDFullToc fullToc_;
  std::vector<uint8_t> directoryBuffer_;
  // (kind, extent) -> the record that lists it.
  std::map<std::pair<int, uint32_t>, uint64_t> claimedExtents_;
};
