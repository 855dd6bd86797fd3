/*
 * Saves the drive list with its trees to a session file and builds the list again from one. Saving
 * runs from SaveSessionFile through SaveSession and WriteDrive into a buffered writer on a
 * temporary file, which replaces the target once it is complete. Loading takes the whole file into
 * memory, then LoadSession calls ReadDrive per index entry, which creates the drive, finds its
 * device, mounts it if there is one and reads the tree. Folder contents pass through
 * WriteFolderChildren and ReadFolderChildren, whose per-thread depth counters limit the nesting.
 * The kind numbers and class names written must match those the New... functions accept.
 */
#include "engine/model/sessionfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <exception>
#include <typeinfo>
#include <vector>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/msgbox.h"
#include "core/placeholders.h"
#include "core/prompts.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/streamstring.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/device.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatdrive.h"
#include "engine/fat/fatfile.h"
#include "engine/model/drivelist.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsdrive.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"

namespace {

// The smallest complete child: its kind and a record whose two strings are
// empty (marker 4, two string headers 8, times 12, flags and condition 8).
constexpr int64_t kMinChildBytes = 4 + 4 + 8 + 12 + 8;
// One index entry: the offsets of the drive's record and of its tree.
constexpr int64_t kIndexEntryBytes = 16;

// The nesting of the folder being read; folders deeper than kMaxDirDepth
// end the reading. Sessions are read on one thread at a time.
thread_local int gReadDepth = 0;
// The same count for the folder being written. Passing kMaxDirDepth is no failure here: the folder
// is stored with a child count of 0.
thread_local int gWriteDepth = 0;

// Counts one folder level for as long as it lives. The destructor gives the level back on every
// return and on an exception, so a broken session does not leave the thread's counter raised for
// the next one.
class TDepthScope {
 public:
  explicit TDepthScope(int& depth) : depth_(depth) { ++depth_; }
  ~TDepthScope() { --depth_; }
  TDepthScope(const TDepthScope&) = delete;
  TDepthScope& operator=(const TDepthScope&) = delete;

 private:
  int& depth_;
};

// A position past the end counts as nothing left, so the count checks that divide this value get 0
// and never a negative number.
int64_t BytesLeft(TStream& stream) {
  const int64_t left = stream.Size() - stream.Position();
  return left > 0 ? left : 0;
}

// Compares the exact class, unlike dynamic_cast: an object of a class derived from T does not
// match, so it is not stored under its base class's number.
template <class T>
bool Is(const TCustomItem& item) {
  return typeid(item) == typeid(T);
}

void ShowSessionError(const std::u16string& text) { ShowMessageBox(text, Translate("Error"), MsgKind::Error); }

// Writes a session into a file through a buffer of its own: records are
// small and many, and the few steps back (to fill the index) mostly land in
// the buffer.
class TSessionWriter : public TStream {
 public:
  // The descriptor stays the caller's, to sync and close. There is no flush on destruction, so the
  // caller must call Flush after the last write or the buffered tail is lost.
  explicit TSessionWriter(int fd) : fd_(fd) { buffer_.reserve(kBufferBytes); }
  int64_t Read(void*, int64_t) override { return 0; }
  int64_t Write(const void* data, int64_t count) override {
    if (count <= 0 || error_) return 0;
    // A block larger than the whole buffer needs no path of its own: after the flush the offset is
    // 0 and the buffer simply grows to the block's size.
    if (static_cast<size_t>(pos_ - start_) + static_cast<size_t>(count) > kBufferBytes && !Flush()) return 0;
    const size_t offset = static_cast<size_t>(pos_ - start_);
    // Grows only when the write passes the buffered bytes; after a step back it overwrites in
    // place and the bytes behind it stay.
    if (offset + static_cast<size_t>(count) > buffer_.size()) buffer_.resize(offset + static_cast<size_t>(count));
    std::memcpy(buffer_.data() + offset, data, static_cast<size_t>(count));
    pos_ += count;
    end_ = std::max(end_, pos_);
    return count;
  }
  int64_t Seek(int64_t offset, SeekOrigin origin) override {
    const int64_t base = origin == SeekOrigin::Begin ? 0 : origin == SeekOrigin::Current ? pos_ : end_;
    const int64_t target = base + offset;
    if (target < 0) throw EStreamError("Stream seek error");
    // A target inside the buffer, or right at its end, only moves pos_. Any other target writes
    // the buffer out and starts an empty one there. With start_ at 2000000, a seek to index entry
    // 8 flushes and sets start_ to 8; the seek back after its 16 bytes flushes those and returns
    // to the end.
    if (target < start_ || target > start_ + static_cast<int64_t>(buffer_.size())) {
      if (!Flush()) throw EStreamError("Stream write error");
      start_ = target;
    }
    pos_ = target;
    return pos_;
  }
  int64_t Size() override { return end_; }
  // Writes the buffer out; the buffer then starts at the current position.
  // False (Error set) when the file refused it.
  bool Flush() {
    if (error_) return false;
    size_t done = 0;
    // pwrite may take only part of the data, so the loop goes on from done; a call broken by a
    // signal is repeated.
    while (done < buffer_.size()) {
      const ssize_t n = ::pwrite(fd_, buffer_.data() + done, buffer_.size() - done,
                                 static_cast<off_t>(start_ + static_cast<int64_t>(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The first error sticks: later Write and Flush calls give up at once, so the errno
        // reported is that of the first failure. A write of 0 bytes sets no errno and is recorded
        // as EIO.
        error_ = n < 0 ? errno : EIO;
        return false;
      }
      done += static_cast<size_t>(n);
    }
    buffer_.clear();
    // The whole buffer went out, even if pos_ stood in its middle after a step back, so the empty
    // buffer can begin at pos_.
    start_ = pos_;
    return true;
  }
  // The errno of the failed write; 0 when none failed.
  int Error() const { return error_; }

 private:
  static constexpr size_t kBufferBytes = 1u << 20;
  int fd_;
  std::vector<uint8_t> buffer_;
  int64_t start_ = 0;  // file position of buffer_[0]
  int64_t pos_ = 0;
  int64_t end_ = 0;
  int error_ = 0;
};

// Writes the header and N zeroed index entries.
void WriteHeader(TStream& stream, uint32_t count) {
  stream.WriteU32(kDriveListHeader);
  stream.WriteU32(count);
  // The index comes before the drives, but their offsets are known only once they are written.
  // Zeros hold the room until WriteDrive fills each entry.
  const std::vector<uint8_t> zeros(static_cast<size_t>(count) * kIndexEntryBytes, 0);
  if (!zeros.empty()) stream.WriteBuffer(zeros.data(), static_cast<int64_t>(zeros.size()));
}

// Writes one drive's record and tree and fills its index entry.
bool WriteDrive(TStream& stream, TCustomDrive& drive, int64_t indexEntry) {
  // Offsets are positions in the stream itself, not relative to the session's start, and ReadDrive
  // seeks to them as they are.
  const int64_t recordAt = stream.Position();
  stream.WriteU32(kDriveRecordMarker);
  if (!WriteStringToStream(stream, SessionDriveClassName(drive)) || !drive.SaveToStream(stream)) return false;
  const int64_t treeAt = stream.Position();
  if (!drive.SaveTreeToStream(stream)) return false;
  const int64_t end = stream.Position();
  // The entry is filled only after the record and tree succeeded. The position must return to the
  // end afterwards, or the next drive would overwrite the index.
  stream.SetPosition(indexEntry);
  stream.WriteU64(static_cast<uint64_t>(recordAt));
  stream.WriteU64(static_cast<uint64_t>(treeAt));
  stream.SetPosition(end);
  return true;
}

// Puts an inert copy of a stored device in place of drive's own: the same
// record, but it reads nothing.
void MakeDeviceInert(TCustomDrive& drive) {
  TDevice* stored = drive.OwnDevice.get();
  // A plain TDevice is already the inert form, so there is nothing to replace.
  if (!stored || typeid(*stored) == typeid(TDevice)) return;
  TMemoryStream record;
  auto inert = std::make_unique<TDevice>();
  // The qualified calls bypass the overrides of the stored class, so just the base part of the
  // record is written and read back, in the same layout on both sides.
  if (stored->TDevice::SaveToStream(record)) {
    record.SetPosition(0);
    inert->TDevice::LoadFromStream(record);
  }
  inert->Name = stored->Name;
  // Device must point at the copy before the next line, whose assignment destroys the stored
  // device. Everything needed from stored has to be taken before that.
  drive.Device = inert.get();
  drive.OwnDevice = std::move(inert);
}

// The image device of devices that has path open with that sector size;
// nullptr when there is none.
TImageFileDevice* OpenImageDevice(TDeviceList* devices, const std::string& path, uint16_t bytesPerSector) {
  if (!devices) return nullptr;
  for (int i = 0; i < devices->Count(); ++i) {
    auto* image = dynamic_cast<TImageFileDevice*>(devices->Items(i));
    // Path, sector size and an open handle must all fit. An image that could not be opened also
    // sits in the list, but its negative handle keeps it from being shared.
    if (image && image->ImageHandle() >= 0 && image->ImagePath == path && image->BytesPerSector == bytesPerSector)
      return image;
  }
  return nullptr;
}

// Resolves the device a drive read from the session: an image file is
// opened from its path and joins devices; any other device is replaced by a
// matching device of this computer, or made inert with dfNoSystemDevice.
void ResolveDevice(TCustomDrive& drive, TDeviceList* devices) {
  // Device is the pointer the drive works with and OwnDevice is the owner. Each branch below must
  // leave Device on an object that outlives the reset or move of OwnDevice.
  TDevice* stored = drive.OwnDevice.get();
  if (!stored) {
    drive.Device = nullptr;
    drive.Flags |= dfNoSystemDevice;
    return;
  }
  if (auto* image = dynamic_cast<TImageFileDevice*>(stored)) {
    const std::string path = image->ImagePath;
    // Several drives of one image share the device that is open already.
    if (TImageFileDevice* open = OpenImageDevice(devices, path, image->BytesPerSector)) {
      drive.Device = open;
      drive.OwnDevice.reset();
      return;
    }
    // A sector size from the file that is not accepted is replaced by 512 before the image is
    // opened.
    if (!IsAcceptedSectorSize(image->BytesPerSector)) image->BytesPerSector = 512;
    if (!image->OpenImageFile(path)) {
      // The drive gets a flag of its own here and not dfNoSystemDevice, so ReadDrive still tries
      // to mount it and RefuseDriveWithoutDevice does not stop it.
      drive.Flags |= dfImageNotOpened;
      ShowSessionError(FillPlaceholders(Translate("Error opening imagefile %s."), {Utf8ToUtf16(path)}));
    }
    // Only the ownership moves to the list, so image still points at the device. Without a list
    // the drive goes on owning it.
    if (devices) {
      devices->Add(std::move(drive.OwnDevice));
      drive.Device = image;
    }
    return;
  }
  TDevice* match = devices ? devices->FindMatching(*stored) : nullptr;
  if (match) {
    // Must run before OwnDevice.reset() frees stored. The ranges replace those the matching device
    // had.
    match->BadSectors = stored->BadSectors;
    drive.Device = match;
    drive.OwnDevice.reset();
    return;
  }
  drive.Flags |= dfNoSystemDevice;
  MakeDeviceInert(drive);
}

// Reads drive i of the session: its index entry, record and tree. False when
// the entry or the record is damaged (the reading stops); treeOk tells
// whether the tree was read to its end.
bool ReadDrive(TDriveList& drives, TStream& stream, TDeviceList* devices, int64_t indexStart, uint32_t i,
               bool& treeOk) {
  treeOk = true;
  const int64_t size = stream.Size();
  // Each drive is found through its index entry, so it does not matter where reading the previous
  // one stopped.
  stream.SetPosition(indexStart + static_cast<int64_t>(i) * kIndexEntryBytes);
  const uint64_t recordAt = stream.ReadU64();
  const uint64_t treeAt = stream.ReadU64();
  // Compared unsigned, before the casts below: an offset with its top bit set would turn negative
  // as int64_t and pass a signed check.
  if (recordAt >= static_cast<uint64_t>(size) || treeAt >= static_cast<uint64_t>(size)) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: drive %u lies outside the file, exiting", i), 1);
    return false;
  }
  stream.SetPosition(static_cast<int64_t>(recordAt));
  const uint32_t marker = stream.ReadU32();
  if (marker != kDriveRecordMarker) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: Bad drive record marker %x, exiting", marker), 1);
    return false;
  }
  std::string className;
  if (!ReadStringFromStream(stream, className)) return false;
  std::unique_ptr<TCustomDrive> drive = NewSessionDrive(className);
  if (!drive) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: drive class %s skipped", className.c_str()), 1);
    // An unknown class costs only this drive. The next one has its own offsets, so the length of
    // this record is not needed, and the reading goes on with treeOk still true.
    return true;
  }
  if (!drive->LoadFromStream(stream)) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: drive record %u damaged, exiting", i), 1);
    return false;
  }
  // The device has to be settled before the mount below, which is skipped when no device was
  // found.
  ResolveDevice(*drive, devices);
  if (drive->Flags & dfNoSystemDevice) {
    ShowSessionError(FillPlaceholders(
        Translate("Drive %s could not be assigned to a system device. Please assign the drive manually."),
        {drive->GetName()}));
  } else {
    // The mount reads the volume's label; the drive keeps the name the
    // scan gave it ("(rebuilt)", the number of files found).
    const std::u16string name = drive->Name;
    drive->MountSessionDrive();
    drive->Name = name;
  }
  drive->CreateRootDirectories();
  // The tree has its own offset, so it is found even if reading the record stopped short of it.
  stream.SetPosition(static_cast<int64_t>(treeAt));
  treeOk = drive->LoadTreeFromStream(stream);
  if (!treeOk) DebugOutput(StrFormat("TDriveList.LoadFromStream: tree of drive %u damaged", i), 1);
  // A drive with a damaged tree is added too, with whatever was read. An exception before this
  // point destroys the drive instead, and the list keeps only the earlier ones.
  drives.Add(std::move(drive));
  return true;
}

void StartProgress(const char* caption, const char* text, int64_t total, bool show) {
  // The dialog is set up even when it is not shown, because StepProgress and the Cancel checks use
  // it either way.
  StatusDialog.Init(Translate(caption), Translate(text), Translate("Please wait..."), u"", u"", true, false, false);
  StatusDialog.Total = total;
  StatusDialog.Step = 1;
  if (show) StatusDialog.Show();
}

void StepProgress() {
  StatusDialog.StepProgress();
  // Messages are handled at the pace TimeToUpdate sets, not for every drive.
  if (StatusDialog.TimeToUpdate()) ProcessMainFormMessages();
}

}  // namespace

// The tests are for exact classes, so their order does not matter. The numbers are stored in
// files: a new class needs a new number here and a case in NewSessionItem.
TSessionItemKind SessionItemKind(const TCustomItem& item) {
  if (Is<TNTFSFile>(item)) return sikNTFSFile;
  if (Is<TNTFSDirectory>(item)) return sikNTFSDirectory;
  if (Is<TFATFile>(item)) return sikFATFile;
  if (Is<TFATDirectory>(item)) return sikFATDirectory;
  if (Is<TCDFSFile>(item)) return sikCDFSFile;
  if (Is<TCDFSDirectory>(item)) return sikCDFSDirectory;
  if (Is<TRawFile>(item)) return sikRawFile;
  if (Is<TRawDirectory>(item)) return sikRawDirectory;
  return sikNone;
}

// Takes the raw number from the file, not the enum, so a damaged value reaches default and gives
// nullptr, as sikNone does.
std::unique_ptr<TCustomItem> NewSessionItem(uint32_t kind) {
  switch (kind) {
    case sikNTFSFile: return std::make_unique<TNTFSFile>();
    case sikNTFSDirectory: return std::make_unique<TNTFSDirectory>();
    case sikFATFile: return std::make_unique<TFATFile>();
    case sikFATDirectory: return std::make_unique<TFATDirectory>();
    case sikCDFSFile: return std::make_unique<TCDFSFile>();
    case sikCDFSDirectory: return std::make_unique<TCDFSDirectory>();
    case sikRawFile: return std::make_unique<TRawFile>();
    case sikRawDirectory: return std::make_unique<TRawDirectory>();
    default: return nullptr;
  }
}

std::string SessionDriveClassName(const TCustomDrive& drive) {
  const std::type_info& type = typeid(drive);
  if (type == typeid(TFATdrive)) return "TFATDRIVE";
  if (type == typeid(TNTFSdrive)) return "TNTFSDRIVE";
  if (type == typeid(TCDFSDrive)) return "TCDFSDRIVE";
  if (type == typeid(TRawDrive)) return "TRAWDRIVE";
  return "";
}

// The comparison is exact, including case. These names must stay the ones SessionDriveClassName
// writes, or drives of that class are skipped on loading.
std::unique_ptr<TCustomDrive> NewSessionDrive(const std::string& className) {
  if (className == "TFATDRIVE") return std::make_unique<TFATdrive>();
  if (className == "TNTFSDRIVE") return std::make_unique<TNTFSdrive>();
  if (className == "TCDFSDRIVE") return std::make_unique<TCDFSDrive>();
  if (className == "TRAWDRIVE") return std::make_unique<TRawDrive>();
  return nullptr;
}

std::unique_ptr<TDevice> NewSessionDevice(const std::string& className) {
  if (className == "TDEVICE") return std::make_unique<TDevice>();
  if (className == "TLOCALDEVICE") return std::make_unique<TLocalDevice>();
  if (className == "TIMAGEFILEDEVICE") return std::make_unique<TImageFileDevice>();
  return nullptr;
}

bool WriteFolderChildren(TStream& stream, const TCustomDirectory& folder) {
  // The count covers this folder and the folders around it whose records are still being written,
  // as a child folder's record brings the writing back here.
  TDepthScope depth(gWriteDepth);
  stream.WriteU8(folder.ChildrenRead ? 1 : 0);
  if (gWriteDepth > kMaxDirDepth) {
    DebugOutput("TCustomDirectory.SaveToStream: folders nested too deep; the rest is read from the drive", 1);
    stream.WriteU32(0);
    return true;
  }
  // The count precedes the children, so they are counted in a first pass. Both passes must leave
  // out the same children, or the reader would take other bytes for a kind number.
  uint32_t stored = 0;
  for (size_t i = 0; i < folder.ChildCount(); ++i)
    if (TCustomItem* child = folder.Child(i); child && SessionItemKind(*child) != sikNone) ++stored;
  stream.WriteU32(stored);
  for (size_t i = 0; i < folder.ChildCount(); ++i) {
    TCustomItem* child = folder.Child(i);
    const TSessionItemKind kind = child ? SessionItemKind(*child) : sikNone;
    if (kind == sikNone) continue;
    stream.WriteU32(kind);
    if (!child->SaveToStream(stream)) return false;
  }
  return true;
}

bool ReadFolderChildren(TStream& stream, TCustomDirectory& folder) {
  TDepthScope depth(gReadDepth);
  folder.ChildrenRead = stream.ReadU8() != 0;
  const uint32_t count = stream.ReadU32();
  // The old children go before the count is checked, so a refused count leaves the folder empty
  // and not with its former contents.
  folder.FreeChildren();
  // Must stay ahead of the depth check: WriteFolderChildren stores folders beyond the limit with
  // count 0, and these have to load without an error.
  if (count == 0) return true;
  if (gReadDepth > kMaxDirDepth) {
    DebugOutput("TCustomDirectory.LoadFromStream: error! reclevel > maxdirdepth (invalid directory tree)", 1);
    return false;
  }
  // Keeps a damaged count from making reserve ask for a huge amount of memory. A child takes at
  // least 36 bytes, so with 360 bytes left 10 children pass and 11 are refused.
  if (static_cast<int64_t>(count) > BytesLeft(stream) / kMinChildBytes) {
    DebugOutput(StrFormat("TCustomDirectory.LoadFromStream: %u children do not fit the stream", count), 1);
    return false;
  }
  folder.Children = std::make_unique<TItemList>();
  folder.Children->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t kind = stream.ReadU32();
    std::unique_ptr<TCustomItem> child = NewSessionItem(kind);
    if (!child) {
      DebugOutput(StrFormat("TCustomDirectory.LoadFromStream: unknown item kind %u", kind), 1);
      return false;
    }
    // Drive and Parent are set before the record is read, because a child that is a folder passes
    // its own Drive on to its children during that call.
    child->Drive = folder.Drive;
    child->Parent = &folder;
    if (!child->LoadFromStream(stream)) {
      DebugOutput("TCustomDirectory.LoadFromStream: damaged item record", 1);
      return false;
    }
    // Only a child that was read completely joins the list; a damaged one is destroyed and the
    // siblings before it stay.
    folder.Children->push_back(std::move(child));
    ProcessMainFormMessages();
  }
  return true;
}

bool SaveSession(TDriveList& drives, TStream& stream, bool showProgress) {
  const uint32_t count = static_cast<uint32_t>(drives.Count());
  StartProgress("Save SALVIQ session", "&Save session", count, showProgress);
  bool ok = true;
  try {
    const int64_t start = stream.Position();
    WriteHeader(stream, count);
    // The index follows the two 32-bit header words, so its first entry lies 8 bytes after the
    // start.
    const int64_t indexStart = start + 8;
    uint32_t written = 0;
    for (; written < count && ok; ++written) {
      if (StatusDialog.Cancel) break;
      ok = WriteDrive(stream, *drives.Items(static_cast<int>(written)),
                      indexStart + static_cast<int64_t>(written) * kIndexEntryBytes);
      StepProgress();
    }
    // Reached only after a cancel. If 2 of 5 drives were written, the count at start + 4 becomes
    // 2. The three unused index entries stay in place, since removing them would shift the drives
    // away from their stored offsets.
    if (ok && written < count) {
      // Cancelled: the header counts only the drives that are complete.
      const int64_t end = stream.Position();
      stream.SetPosition(start + 4);
      stream.WriteU32(written);
      stream.SetPosition(end);
    }
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TDriveList.SaveToStream: EXCEPTION occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
    ok = false;
  }
  StatusDialog.Hide();
  return ok;
}

bool LoadSession(TDriveList& drives, TStream& stream, TDeviceList* devices, bool showProgress) {
  // Clears a cancel left from an earlier run, which would otherwise end this one after its first
  // drive.
  StatusDialog.Cancel = false;
  bool ok = true;
  // Tells whether StartProgress ran, so that a failure while the header is read does not hide a
  // dialog this call never set up.
  bool shown = false;
  try {
    const uint32_t header = stream.ReadU32();
    if (header != kDriveListHeader) {
      DebugOutput(StrFormat("TDriveList.LoadFromStream: Bad driveListheader %x, exiting", header), 1);
      ShowSessionError(Translate("The drive list header of this session file is wrong. You can only load sessions "
                                 "saved with Salviq build >=3.3.0.78."));
      return false;
    }
    const uint32_t count = stream.ReadU32();
    const int64_t indexStart = stream.Position();
    // Each drive needs a 16-byte index entry: 160 bytes left allow at most 10 drives.
    if (static_cast<int64_t>(count) > BytesLeft(stream) / kIndexEntryBytes) {
      DebugOutput(StrFormat("TDriveList.LoadFromStream: %u drives do not fit the file, exiting", count), 1);
      return false;
    }
    StartProgress("Load SALVIQ session", "&Load session", count, showProgress);
    shown = true;
    for (uint32_t i = 0; i < count; ++i) {
      bool treeOk = true;
      if (!ReadDrive(drives, stream, devices, indexStart, i, treeOk)) {
        ok = false;
        break;
      }
      // A damaged tree makes the result false but does not stop the loop, unlike a damaged record
      // above.
      if (!treeOk) ok = false;
      StepProgress();
      // Checked after the drive has been added, so a cancel keeps it and leaves the result as it
      // was.
      if (StatusDialog.Cancel) break;
    }
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: EXCEPTION occured %s at address: %p", e.what(),
                          static_cast<const void*>(&e)),
                1);
    ok = false;
  }
  if (shown) StatusDialog.Hide();
  return ok;
}

std::u16string SessionDestinationRefusal(const TDriveList& drives, const std::string& path) {
  for (int i = 0; i < drives.Count(); ++i) {
    const TCustomDrive* drive = drives.Items(i);
    // Drives without a device cannot refuse anything and are passed over. The first drive that
    // lies on the destination decides the text.
    if (!drive || !drive->Device || !drive->DestinationOnSourceDisk(path)) continue;
    std::u16string text = Translate("NOTICE: Do NOT save to a drive you wish to recover data from!");
    if (const std::u16string reason = drive->Device->DestinationOnSourceReason(); !reason.empty())
      text += u"\r\n\r\n" + reason;
    return text;
  }
  return {};
}

std::string WithSessionExtension(const std::string& path) {
  const std::string extension = std::string(".") + kSessionFileExtension;
  // Only the part after the last slash is examined, so a folder name that ends in the extension
  // does not count.
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The name must be longer than the extension: "scan.ZQP" is kept as it is, but a bare ".zqp"
  // becomes ".zqp.zqp".
  if (name.size() > extension.size()) {
    std::string end = name.substr(name.size() - extension.size());
    std::transform(end.begin(), end.end(), end.begin(), [](unsigned char c) { return std::tolower(c); });
    if (end == extension) return path;
  }
  return path + extension;
}

int SaveSessionFile(TDriveList& drives, const std::string& path, bool showProgress) {
  // Callers tell the user why; nothing is created on the source either way.
  if (!SessionDestinationRefusal(drives, path).empty()) {
    DebugOutput(StrFormat("TDriveList.SaveToStream: %s lies on a drive being recovered; not written", path.c_str()), 1);
    return EPERM;
  }
  // mkostemp replaces the six X in place, so temporary then holds the real name. Being in the same
  // folder as path, the file can be renamed over it in one step.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since the logging below may change errno.
    const int error = errno;
    DebugOutput(StrFormat("TDriveList.SaveToStream: cannot create a file beside %s (errno %d)", path.c_str(), error), 1);
    return error;
  }
  TSessionWriter writer(fd);
  int error = 0;
  // The flush is part of the save: up to 1 MiB may still be in the buffer. A failure that was not
  // a file write leaves Error() at 0 and is reported as EIO.
  if (!SaveSession(drives, writer, showProgress) || !writer.Flush()) error = writer.Error() ? writer.Error() : EIO;
  // The data must reach the disk before the rename, or a crash could leave path naming an
  // incomplete file.
  if (!error && ::fsync(fd) != 0) error = errno;
  // The descriptor is closed whatever happened before, but its error counts only if there was none
  // earlier.
  if (::close(fd) != 0 && !error) error = errno;
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error) {
    ::unlink(temporary.c_str());
    DebugOutput(StrFormat("TDriveList.SaveToStream: %s not written (errno %d)", path.c_str(), error), 1);
  }
  return error;
}

bool LoadSessionFile(TDriveList& drives, const std::string& path, TDeviceList* devices, bool showProgress,
                     bool* opened, const std::function<void()>& beforeLoading) {
  if (opened) *opened = false;
  // The whole file is read before drives is touched, so a read error leaves the caller's list as
  // it was.
  std::vector<uint8_t> data;
  try {
    // O_NONBLOCK keeps a FIFO from blocking the open; only regular files are
    // read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) throw EStreamError(std::strerror(errno));
    TFileStream file(fd);
    struct stat st {};
    if (::fstat(file.Handle(), &st) != 0 || !S_ISREG(st.st_mode)) {
      DebugOutput(StrFormat("TDriveList.LoadFromStream: %s is no regular file", path.c_str()), 1);
      return false;
    }
    data.resize(static_cast<size_t>(st.st_size));
    if (!data.empty()) file.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  } catch (const EStreamError& e) {
    DebugOutput(StrFormat("TDriveList.LoadFromStream: cannot read %s: %s", path.c_str(), e.what()), 1);
    return false;
  }
  if (opened) *opened = true;
  // Runs before the header is checked, so a list cleared here stays empty if the file proves to be
  // no session.
  if (beforeLoading) beforeLoading();
  TMemoryStream stream(std::move(data));
  return LoadSession(drives, stream, devices, showProgress);
}

bool RefuseDriveWithoutDevice(const TCustomDrive& drive) {
  // Only dfNoSystemDevice counts. A drive whose image file could not be opened carries
  // dfImageNotOpened and is not refused here.
  if (!(drive.Flags & dfNoSystemDevice)) return false;
  ShowSessionError(FillPlaceholders(
      Translate("The device of drive %s is not on this machine. Its files can be viewed but not read or saved."),
      {drive.GetName()}));
  return true;
}
