/*
 * Mounts a CD or DVD and builds the folders above its directories: root, sessions, tracks and
 * volumes. MountDrive parses the device's track lists, counts the tracks and lays out the top
 * folders. AddDriveToTreeLeft later fills them, searching data tracks for volume descriptors, so
 * it relies on the counts and lists of the mount. A descriptor that is kept becomes a volume
 * folder whose Kind is its index in VolumeDescriptors, and the folder borrows the stored copy.
 * When directories are read, they come back to the drive for sectors, the shared buffer and the
 * claim on their extent.
 */
#include "engine/cdfs/cdfsdrive.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/treesink.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/device.h"
#include "engine/devices/localdevice.h"
#include "engine/rawscan/rawdirectory.h"

namespace {

// The first volume descriptor lies 16 sectors into a data track.
constexpr uint32_t kSystemAreaSectors = 16;
// A track holds a handful of descriptors; more are damage, and the search
// ends there.
constexpr int kMaxDescriptorsPerTrack = 64;

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// "Track", a blank, the number, a blank and "(Data)" or "(Audio)".
std::u16string TrackFolderName(uint8_t number, bool data) {
  return Translate("Track") + u" " + Number(number) + u" " + (data ? Translate("(Data)") : Translate("(Audio)"));
}

// Shows a line of the folder build in the progress dialog and lets the
// window handle its messages.
void ShowBuildLine(const std::u16string& line) {
  StatusDialog.SetTexts(u"", u"", line, u"", u"");
  ProcessMainFormMessages();
}

}  // namespace

TCDFSDrive::TCDFSDrive() : SectorBuffer(kIsoSectorSize) {}

// The folders go first, while the VolumeDescriptors they point into still exist. An exception
// leaving a destructor would end the program, so it is logged here.
TCDFSDrive::~TCDFSDrive() {
  try {
    FreeRootDirectories();
  } catch (const std::exception& e) {
    DebugException("TCDFSDrive.Destroy", e);
  }
}

// The lines are parted by carriage returns. A CD with one session, one data track and ten audio
// tracks gives, untranslated, "Hybrid", "CD", "1 session(s)", "1 data track(s)" and "10 audio
// track(s)".
std::u16string TCDFSDrive::GetFileSystemName() const {
  const std::u16string cr = u"\r";
  switch (MediumKind) {
    case mkCD: {
      std::u16string name;
      if (DataTracks > 0 && AudioTracks > 0) name = Translate("Hybrid") + cr;
      name += Translate("CD") + cr + Number(Sessions) + u" " + Translate("session(s)") + cr + Number(DataTracks) +
              u" " + Translate("data track(s)");
      if (AudioTracks > 0) name += cr + Number(AudioTracks) + u" " + Translate("audio track(s)");
      return name;
    }
    case mkDVD: return Translate("DVD") + cr + Number(DataTracks) + u" " + Translate("data track(s)");
    default: return Translate("Unknown");
  }
}

std::u16string TCDFSDrive::GetReportHeader() { return FileSystemReportHeader(Translate("Sector")); }

// Callers size their buffers as count times kIsoSectorSize, so a device with any other sector size
// is refused before it can write. The refusal by Flags is silent; the other failures are logged.
bool TCDFSDrive::ReadSec(uint32_t count, void* buffer, bool showErrors, int64_t sector) {
  if (Flags & (dfImageNotOpened | dfNoSystemDevice)) return false;
  if (!Device || Device->BytesPerSector != kIsoSectorSize) {
    DebugOutput("TCDFSdrive.ReadSec: the device has no 2048-byte sectors", 1);
    return false;
  }
  if (Device->ReadSec(count, buffer, showErrors, sector)) return true;
  DebugOutput(StrFormat("TCDFSdrive.ReadSec: error reading sector: %lld, count: %u", static_cast<long long>(sector),
                        count),
              1);
  return false;
}

// Audio sectors can be read only through a TLocalDevice. With any other device, or none, the cast
// gives null and the call fails with a log line.
bool TCDFSDrive::ReadSecAudio(uint32_t sector, uint32_t count, bool, void* buffer) {
  auto* local = dynamic_cast<TLocalDevice*>(Device);
  bool ok = false;
  if (local && !(Flags & dfImageNotOpened)) ok = local->ReadAudioSectors(sector, count, buffer);
  if (!ok)
    DebugOutput(StrFormat("TCDFSdrive.ReadSecAudio: error reading sector: %u, count: %u", sector, count), 1);
  return ok;
}

// The number of the last sector, not the count: 1000 sectors give 999. It is 0 without a device or
// medium, and capped to what 32 bits hold.
uint32_t TCDFSDrive::LastSector() const {
  if (!Device || Device->TotalSec <= 0) return 0;
  return static_cast<uint32_t>(std::min<int64_t>(Device->TotalSec - 1, UINT32_MAX));
}

uint32_t TCDFSDrive::SectorBytes() const {
  return Device && Device->BytesPerSector != 0 ? Device->BytesPerSector : kIsoSectorSize;
}

// Lays out the top folders but does not look for volumes. An exception is logged and turned into a
// false result with dfNotMounted set.
bool TCDFSDrive::MountDrive(bool, bool) {
  DebugOutput("TCDFSdrive.MountDrive: entered...", 2);
  // The loop below adds to these counts, so a second mount must start from zero.
  Tracks = Sessions = DataTracks = AudioTracks = 0;
  MediumKind = mkUnknown;
  bool result = false;
  try {
    if (Device) {
      trackList_ = ParseTrackList(Device->TOC, sizeof(Device->TOC), LastSector());
      fullToc_ = ParseFullToc(Device->FullTOC, sizeof(Device->FullTOC), LastSector());
    }
    // The plain track list alone makes the medium a DVD. The full TOC is looked at afterwards and
    // overrides this with CD, so the two tests must keep their order.
    if (trackList_.Present) {
      MediumKind = mkDVD;
      for (const TCDTrack& track : trackList_.Entries) {
        // The lead-out entry marks the end of the tracks and is not one itself.
        if (track.Number == kTrackListLeadOut) continue;
        ++Tracks;
        if (track.IsData())
          ++DataTracks;
        else
          ++AudioTracks;
      }
    }
    if (fullToc_.Present) {
      Sessions = fullToc_.SessionCount();
      MediumKind = mkCD;
    }
    // Needs Sessions from above to choose between session folders and track folders.
    CreateRootDirectories();
    Flags &= ~dfNotMounted;
    result = true;
  } catch (const std::exception& e) {
    DebugException("TCDFSdrive.MountDrive", e);
    Flags |= dfNotMounted;
  }
  DebugOutput("TCDFSdrive.MountDrive: done", 2);
  return result;
}

// Each part is made only when it is missing, so a repeated call keeps the folders and children
// already there.
void TCDFSDrive::CreateRootDirectories() {
  if (!RootDir) {
    auto root = std::make_unique<TCDFSDirectory>();
    root->Name = Translate("Root");
    root->Drive = this;
    root->Kind = kCDSessionFolder;
    RootDir = std::move(root);
  }
  if (!RootDir->Children) {
    RootDir->Children = std::make_unique<TItemList>();
    // Without sessions the tracks stand directly under the root, and AddTOCTracksToRootDir later
    // searches them. Otherwise only empty session folders are made, and
    // AddTOCFullSessionsToRootDir adds their tracks.
    if (Sessions == 0) {
      for (const TCDTrack& track : trackList_.Entries) {
        if (track.Number == kTrackListLeadOut) continue;
        auto folder = std::make_unique<TCDFSDirectory>();
        folder->Name = TrackFolderName(track.Number, track.IsData());
        folder->Drive = this;
        folder->Kind = kCDTrackFolder;
        // A track folder has no directory record, so this field carries the control byte that
        // AddTOCTracksToRootDir tests for data.
        folder->RecordOffset = track.Control;
        // A track without length keeps zeros, and its DataLength of 0 later keeps it out of the
        // volume search.
        if (track.Length > 0) {
          folder->StartSector = track.Start;
          folder->RecordSector = track.Start;
          folder->DataLength = track.Length;
        }
        RootDir->AddChild(std::move(folder));
      }
    } else {
      // Added in the order of their numbers, because session n is later looked up as child n - 1.
      // Their children list stays null, which tells the later walk that they are not filled yet.
      for (int32_t i = 1; i <= Sessions; ++i) {
        auto folder = std::make_unique<TCDFSDirectory>();
        folder->Name = Translate("Session") + u" " + Number(i);
        folder->Drive = this;
        folder->Kind = kCDSessionFolder;
        RootDir->AddChild(std::move(folder));
      }
    }
  }
  if (!OtherLostDir) {
    auto lost = std::make_unique<TRawDirectory>();
    lost->Name = Translate("Other Lost");
    lost->Drive = this;
    lost->Children = std::make_unique<TItemList>();
    OtherLostDir = std::move(lost);
  }
  if (!SearchedDir) {
    auto searched = std::make_unique<TCDFSDirectory>();
    searched->Name = Translate("Searched");
    searched->Drive = this;
    searched->Kind = kCDSessionFolder;
    searched->Children = std::make_unique<TItemList>();
    SearchedDir = std::move(searched);
  }
}

// Sessions win when both are known, because the root then holds session folders and no track
// folders.
void TCDFSDrive::BuildTrackFolders() {
  if (Sessions > 0)
    AddTOCFullSessionsToRootDir();
  else if (Tracks > 0)
    AddTOCTracksToRootDir();
}

void TCDFSDrive::AddTOCFullSessionsToRootDir() {
  if (!RootDir) return;
  try {
    StatusDialog.ResetProgress();
    StatusDialog.Total = static_cast<int64_t>(fullToc_.Tracks.size());
    StatusDialog.Step = 1;
    StatusDialog.SetTexts(u"", u"Scanning CD/DVD...", u"", u"", u"");
    // Tells this walk's own children from those of an earlier one. Once track 1 is added, track 2
    // of the same session finds children but goes on; a repeated call finds them while this is
    // still false and stops.
    bool added = false;
    for (const TCDTrack& track : fullToc_.Tracks) {
      // A failure is logged for its own track, and the walk goes on with the next.
      try {
        auto* session = dynamic_cast<TCDFSDirectory*>(RootDir->Child(track.Session - 1u));
        if (!session) continue;
        ShowBuildLine(session->GetName());
        // Children there before this walk added any: the tracks were added
        // by an earlier one.
        if (session->Children && !added) break;
        if (!session->Children) session->Children = std::make_unique<TItemList>();
        if (track.Length == 0) continue;
        if (track.IsData()) {
          auto folder = std::make_unique<TCDFSDirectory>();
          folder->Name = TrackFolderName(track.Number, true);
          folder->Drive = this;
          folder->Kind = kCDTrackFolder;
          folder->StartSector = track.Start;
          folder->RecordSector = track.Start;
          folder->DataLength = track.Length;
          folder->RecordOffset = track.Control;
          // Taken before the move, which hands the folder to the session and leaves the local
          // pointer empty.
          TCDFSDirectory* added_folder = folder.get();
          session->AddChild(std::move(folder));
          ShowBuildLine(added_folder->GetName());
          // The end is the last sector of the track itself: start 0 and length 300 give 299.
          FindISO9660Volumes(added_folder, track.Start, track.Start + track.Length - 1);
        } else {
          auto file = std::make_unique<TCDFSFile>();
          file->Name = u"Audio track " + Number(track.Number) + u".wav";
          file->Drive = this;
          file->StartSector = track.Start;
          // Widened before the multiplication, so the byte count of a long track does not overflow
          // 32 bits.
          file->Size = int64_t{track.Length} * TLocalDevice::kAudioSectorBytes;
          file->Condition = icUnknown;
          file->Flags = ifAudioTrack;
          ShowBuildLine(file->GetName());
          session->AddChild(std::move(file));
        }
        added = true;
      } catch (const std::exception& e) {
        DebugException("TCDFSDrive.AddTOCFullSessionsToRootDir", e, 1, "EXCEPTION1");
      }
      ProcessMainFormMessages();
      StatusDialog.StepProgress();
      // A cancel ends only the volume search of the current track; left set, it would stop the
      // next search at its first sector.
      StatusDialog.Cancel = false;
    }
  } catch (const std::exception& e) {
    DebugException("TCDFSDrive.AddTOCFullSessionsToRootDir", e, 1, "EXCEPTION2");
  }
}

// Works on the track folders that CreateRootDirectories made and adds no folder to the root
// itself.
void TCDFSDrive::AddTOCTracksToRootDir() {
  if (!RootDir) return;
  try {
    StatusDialog.ResetProgress();
    StatusDialog.Total = Tracks;
    StatusDialog.Step = 1;
    StatusDialog.SetTexts(u"", u"Scanning CD/DVD...", u"", u"", u"");
    for (size_t i = 0; i < RootDir->ChildCount(); ++i) {
      try {
        auto* folder = dynamic_cast<TCDFSDirectory*>(RootDir->Child(i));
        if (!folder || folder->Kind != kCDTrackFolder) continue;
        ShowBuildLine(folder->GetName());
        // Bit 4 of the control byte marks a data track: 4 and 6 are data, 0 and 2 audio.
        const bool data = (folder->RecordOffset & 4) != 0;
        // The search makes a children list when it finds a volume, so a track already filled is
        // not searched again and gets no second set of volumes.
        if (data && !folder->Children && folder->DataLength > 0)
          FindISO9660Volumes(folder, folder->StartSector, folder->StartSector + folder->DataLength - 1);
      } catch (const std::exception& e) {
        DebugException("TCDFSDrive.AddTOCTracksToRootDir", e, 1, "EXCEPTION1");
      }
      ProcessMainFormMessages();
      StatusDialog.StepProgress();
      StatusDialog.Cancel = false;
    }
  } catch (const std::exception& e) {
    DebugException("TCDFSDrive.AddTOCTracksToRootDir", e, 1, "EXCEPTION2");
  }
}

// Walks the descriptor set from 16 sectors into the track up to and including end, and returns how
// many volume folders it added. A track from 0 is searched from sector 16, so one ending at sector
// 15 gives 0 without a read.
int TCDFSDrive::FindISO9660Volumes(TCDFSDirectory* track, uint32_t start, uint32_t end) {
  DebugOutput("", 2);
  DebugOutput(StrFormat("TCDFSdrive.FindISO9660Volumes: entered, finding volume descr, trackStart=%u, trackEnd=%u...",
                        start, end),
              2);
  if (!track || end < start || Device == nullptr) return 0;
  int found = 0;
  bool stop = false;
  // The former setting is put back after the catch block, so it returns on an exception as well.
  const bool cacheWas = Device->SetCacheEnabled(false);
  try {
    std::vector<uint8_t> sector(std::max<uint32_t>(SectorBytes(), kIsoSectorSize));
    const std::u16string scanning = Translate("Scanning on %s, sector %d");
    // Kept in 64 bits: neither a start near the top of the 32-bit range nor an end at its very top
    // can make the counter wrap.
    int64_t s = int64_t{start} + kSystemAreaSectors;
    int errors = 0;
    while (s <= end) {
      StatusDialog.SetTexts(u"", u"", FillPlaceholders(scanning, {track->GetName(), Number(s)}), u"", u"");
      ProcessMainFormMessages();
      if (StatusDialog.Cancel) {
        stop = true;
        break;
      }
      // A sector the device could not read and filled counts as unread.
      if (!ReadSec(1, sector.data(), true, s) || Device->FilledSectors() > 0) {
        // s is not stepped on this path; MoveToReadableArea decides where to go on, and false ends
        // the search. errors counts the failures in a row, as a good read sets it back to 0.
        if (!MoveToReadableArea(s, errors, end)) break;
        ++errors;
        continue;
      }
      errors = 0;
      // The descriptor set is one run of "CD001" sectors; the first other
      // sector ends it.
      if (!IsVolumeDescriptor(sector.data(), sector.size())) break;
      const uint8_t type = sector[0];
      if (type == vdTerminator) break;
      // A type above vdPartition that is not the terminator gets no folder, but the run goes on
      // with the next sector.
      if (type <= vdPartition) {
        if (found >= kMaxDescriptorsPerTrack) {
          DebugOutput("TCDFSdrive.FindISO9660Volumes: too many volume descriptors, the rest is passed over", 1);
          break;
        }
        auto copy = std::make_unique<TVolumeDescriptor>();
        std::memcpy(copy->data(), sector.data(), copy->size());
        auto folder = std::make_unique<TCDFSDirectory>();
        folder->Name = Utf8ToUtf16(VolumeFolderName(type));
        folder->Drive = this;
        // The index the copy will have once it is pushed below: with two descriptors stored, the
        // new folder gets 2. Nothing may be added to the list in between.
        folder->Kind = static_cast<int32_t>(VolumeDescriptors.size());
        // Points at the copy itself, not at the list entry, so it stays valid when
        // VolumeDescriptors grows.
        folder->Descriptor = copy.get();
        folder->RecordSector = static_cast<uint32_t>(s);
        folder->RecordOffset = 0;
        // Gives the folder the extent of the volume's root directory, which ReadChildren reads
        // when the folder is opened.
        DescriptorRoot(copy->data(), copy->size(), folder->StartSector, folder->DataLength);
        VolumeDescriptors.push_back(std::move(copy));
        if (!track->Children) track->Children = std::make_unique<TItemList>();
        track->AddChild(std::move(folder));
        ++found;
      }
      ++s;
    }
  } catch (const std::exception& e) {
    DebugException("TCDFSdrive.FindISO9660Volumes", e);
  }
  Device->SetCacheEnabled(cacheWas);
  DebugOutput(StrFormat("TCDFSdrive.FindISO9660Volumes: exiting, %d volume descr found/ stop=%d", found, stop ? 1 : 0),
              2);
  return found;
}

// The folders are built even when there is no window; only the refill of the tree needs one. A
// failed build is logged, and the tree still shows the folders that exist.
void TCDFSDrive::AddDriveToTreeLeft() {
  try {
    for (int i = tfRoot; i <= tfSearched; ++i)
      if (TopDir(i)) TopDir(i)->SetChildrenRead(false, true);
    BuildTrackFolders();
  } catch (const std::exception& e) {
    DebugException("TCDFSDrive.AddDriveToTreeLeft", e);
  }
  if (!MainForm || !MainForm->TreeLeft) return;
  TTreeUpdate update(*MainForm->TreeLeft);
  MainForm->TreeLeft->Clear();
  AddTopFolderNodes(false);
}

void TCDFSDrive::AddTreeHeaderSections() {
  if (!MainForm || !MainForm->TreeRight) return;
  ITreeSink& list = *MainForm->TreeRight;
  list.ClearColumns();
  // The position is the column number that TCDFSDirectory::Compare sorts by: 0 name, 3 sector, 5
  // type. The two nameless columns fill 6 and 7, so that Location stays at 8.
  const TTreeColumn columns[] = {{Translate("Name"), 150, TColumnKind::Text, true, true},
                                 {Translate("Size"), 60, TColumnKind::Number, true, true},
                                 {Translate("Date modified"), 100, TColumnKind::Date, false, true},
                                 {Translate("Sector"), 60, TColumnKind::Number, true, true},
                                 {Translate("Condition"), 60, TColumnKind::Text, false, true},
                                 {Translate("Type"), 100, TColumnKind::Text, false, true},
                                 {u"", 1, TColumnKind::Text, false, true},
                                 {u"", 1, TColumnKind::Text, false, true},
                                 {Translate("Location"), 100, TColumnKind::Text, false, true}};
  for (const TTreeColumn& c : columns) list.AddColumn(c);
}

// Session and track folders have the kinds -1 and -2, so a negative kind is an ordinary question
// here and gives null.
const TVolumeDescriptor* TCDFSDrive::Descriptor(int kind) const {
  if (kind < 0 || static_cast<size_t>(kind) >= VolumeDescriptors.size()) return nullptr;
  return VolumeDescriptors[kind].get();
}

bool TCDFSDrive::IsJolietVolume(int kind) const {
  const TVolumeDescriptor* d = Descriptor(kind);
  return d && IsJolietDescriptor(d->data(), d->size());
}

// The first record to name an extent keeps it, as emplace leaves an existing entry alone. The
// record in sector 20 at offset 68 claims with 20 * 2048 + 68 = 41028 and may claim again when its
// folder is reread; one at another place is refused, which ends loops between directories. Each
// descriptor index has its own claims.
bool TCDFSDrive::ClaimDirectoryExtent(int kind, uint32_t extent, uint64_t recordAt) {
  auto [it, inserted] = claimedExtents_.emplace(std::make_pair(kind, extent), recordAt);
  return inserted || it->second == recordAt;
}

// One buffer serves all directory reads and only grows, so it may be longer than asked and hold
// old bytes past the new data. Its content lasts until the next user overwrites it, and growing
// can move it: a caller must be done with it before another directory is read.
std::vector<uint8_t>& TCDFSDrive::DirectoryBuffer(size_t bytes) {
  if (directoryBuffer_.size() < bytes) directoryBuffer_.resize(bytes);
  return directoryBuffer_;
}
