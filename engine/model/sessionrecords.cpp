// The session records of the model's base classes: a drive's record and
// tree, and a folder's record with its children.
#include <exception>

#include "core/debugbox.h"
#include "core/stream.h"
#include "core/streamstring.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/devices/device.h"
#include "engine/model/customdirectory.h"
#include "engine/model/customdrive.h"
#include "engine/model/sessionfile.h"
#include "engine/model/sessiontimes.h"

namespace {

// Longer drive names are stored as their first 1024 characters.
std::u16string StoredName(const std::u16string& name) {
  // The limit counts UTF-16 units, so a name of 1500 units is stored as its first 1024, while one
  // of exactly 1024 is stored whole.
  return name.size() > kMaxStoredNameChars ? name.substr(0, kMaxStoredNameChars) : name;
}

}  // namespace

// The item's own record is read before the children, the order in which SaveToStream writes them.
// A stream error at either step comes back as false, so callers need no handler for it.
bool TCustomDirectory::LoadFromStream(TStream& stream) {
  try {
    if (!TCustomItem::LoadFromStream(stream)) return false;
    return ReadFolderChildren(stream, *this);
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomDirectory::SaveToStream(TStream& stream) {
  try {
    if (!TCustomItem::SaveToStream(stream)) return false;
    return WriteFolderChildren(stream, *this);
  } catch (const EStreamError&) {
    return false;
  }
}

// Name, device class, device record, flags and three sector numbers are written in this order and
// with these widths. LoadFromStream reads them without any field marks, so a change here needs the
// same change there.
bool TCustomDrive::SaveToStream(TStream& stream) {
  try {
    if (!WriteWideStringToStream(stream, StoredName(Name))) return false;
    // An empty class name stands for a drive without a device and tells the loader that no device
    // record follows.
    if (!WriteStringToStream(stream, Device ? Device->StreamClassName() : std::string())) return false;
    if (Device && !Device->SaveToStream(stream)) return false;
    stream.WriteU32(Flags);
    stream.WriteU64(static_cast<uint64_t>(PosBootSec));
    stream.WriteU64(static_cast<uint64_t>(PartOfs));
    stream.WriteU64(static_cast<uint64_t>(PartSectors));
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomDrive::LoadFromStream(TStream& stream) {
  try {
    std::u16string name;
    if (!ReadWideStringFromStream(stream, name)) return false;
    Name = name;
    std::string deviceClass;
    if (!ReadStringFromStream(stream, deviceClass)) return false;
    // Device may point at the object OwnDevice holds, so the pointer is cleared before its owner
    // frees it. It is set again only after the new device has read its record, so a failed load
    // leaves it null.
    Device = nullptr;
    OwnDevice.reset();
    // A drive without a device stores no device record; any other name than
    // the known ones leaves the record's length unknown.
    if (!deviceClass.empty()) {
      OwnDevice = NewSessionDevice(deviceClass);
      if (!OwnDevice) {
        DebugOutput(StrFormat("TCustomDrive.LoadFromStream: unknown device class %s", deviceClass.c_str()), 1);
        return false;
      }
      if (!OwnDevice->LoadFromStream(stream)) return false;
      Device = OwnDevice.get();
    }
    // The session flag is added to the stored flags, so a loaded drive carries it even when it was
    // saved without it.
    Flags = stream.ReadU32() | dfFromSession;
    PosBootSec = static_cast<int64_t>(stream.ReadU64());
    PartOfs = static_cast<int64_t>(stream.ReadU64());
    PartSectors = static_cast<int64_t>(stream.ReadU64());
    // The numbers are stored unsigned, and one with its top bit set comes back negative. The
    // fields are already assigned here, so after a false result the drive still holds them.
    if (PosBootSec < 0 || PartOfs < 0 || PartSectors < 0) {
      DebugOutput("TCustomDrive.LoadFromStream: negative sector numbers", 1);
      return false;
    }
    return true;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomDrive::SaveTreeToStream(TStream& stream) {
  try {
    for (int i = tfRoot; i <= tfSearched; ++i) {
      TCustomDirectory* folder = TopDir(i);
      // A missing or empty top folder writes nothing. StoredItems passes over the same folders,
      // which keeps the places of the exact times in step with this tree.
      if (!folder || folder->ChildCount() == 0) continue;
      if (!WriteStringToStream(stream, kRootItemTag)) return false;
      stream.WriteU32(static_cast<uint32_t>(i));
      if (!folder->SaveToStream(stream)) return false;
    }
    // A tag with number 0 ends the tree. The loader tests for 0 before it looks up a folder, so 0
    // cannot name one.
    if (!WriteStringToStream(stream, kRootItemTag)) return false;
    stream.WriteU32(0);
    return WriteExactTimes(stream, *this);
  } catch (const EStreamError&) {
    return false;
  }
}

bool TCustomDrive::LoadTreeFromStream(TStream& stream) {
  try {
    // Every round consumes at least a tag and a number, so the file's end
    // bounds the loop.
    for (;;) {
      std::string tag;
      if (!ReadStringFromStream(stream, tag) || tag != kRootItemTag) return false;
      const uint32_t index = stream.ReadU32();
      if (index == 0) {
        // The result of the tree does not depend on the exact times: a damaged block still gives
        // true.
        ReadExactTimes(stream, *this);
        return true;
      }
      if (index > tfSearched) continue;
      TCustomDirectory* folder = TopDir(static_cast<int>(index));
      if (!folder) {
        DebugOutput(StrFormat("TCustomDrive.LoadTreeFromStream: the drive has no top folder %u", index), 1);
        return false;
      }
      // The folder gets its drive first, so it is already in place while the children are read.
      folder->Drive = this;
      if (!folder->LoadFromStream(stream)) return false;
    }
  } catch (const EStreamError&) {
    return false;
  }
}
