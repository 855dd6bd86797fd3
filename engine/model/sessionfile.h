// Session files: the whole drive list with every drive's device record and
// its tree of found folders and files, so that a later run shows the same
// results and saves from them without scanning again. All numbers are
// little-endian; a file is the header (marker, drive count), an index of two
// offsets per drive, then per drive its record and its tree.
//
// Reading trusts nothing in the file: every count, length and offset is held
// against the bytes left, folders nest at most kMaxDirDepth deep, the end of
// the file is a failure, and a device record that matches no device of this
// computer becomes an inert device that reads nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TCustomDirectory;
class TCustomDrive;
class TCustomItem;
class TDevice;
class TDeviceList;
class TDriveList;
class TStream;

// The first word of a session file.
constexpr uint32_t kDriveListHeader = 0xAABB0002;
// The first word of a drive's record.
constexpr uint32_t kDriveRecordMarker = 0xFFEE0002;
// The 8-bit string that opens each stored top folder of a drive's tree (and,
// with the number 0, ends the tree).
inline constexpr const char* kRootItemTag = "ROOTITEM";
// The extension of session files.
inline constexpr const char* kSessionFileExtension = "zqp";

// The number that precedes each child in a folder record: its class.
enum TSessionItemKind : uint32_t {
  sikNone = 0,
  sikNTFSFile = 1,
  sikNTFSDirectory = 2,
  sikFATFile = 3,
  sikFATDirectory = 4,
  sikCDFSFile = 5,
  sikCDFSDirectory = 6,
  sikRawFile = 7,
  sikRawDirectory = 8,
};

// The kind of item's own class; sikNone for a class sessions do not store.
TSessionItemKind SessionItemKind(const TCustomItem& item);
// A new, empty item of that kind; nullptr for an unknown kind.
std::unique_ptr<TCustomItem> NewSessionItem(uint32_t kind);
// The upper-case class name a drive record stores ("TFATDRIVE", "TNTFSDRIVE",
// "TCDFSDRIVE", "TRAWDRIVE"); empty for a drive class sessions do not store.
std::string SessionDriveClassName(const TCustomDrive& drive);
// A new, empty drive of that stored class name; nullptr for another name.
std::unique_ptr<TCustomDrive> NewSessionDrive(const std::string& className);
// A new device of that stored class name ("TDEVICE", "TLOCALDEVICE",
// "TIMAGEFILEDEVICE"); nullptr for another name.
std::unique_ptr<TDevice> NewSessionDevice(const std::string& className);

// The folder part of a folder's record after its base part: u8 ChildrenRead,
// u32 child count, then each child as its kind and its complete record.
// Children of a class sessions do not store are left out. Below
// kMaxDirDepth levels a folder is written without children (it is read from
// the drive again when opened). False on a stream error.
bool WriteFolderChildren(TStream& stream, const TCustomDirectory& folder);
// Reads that part into folder, replacing its children: with a count of 0 the
// folder keeps no children list (it reads them from its drive when opened).
// False, with the children read so far kept, when the count does not fit
// the bytes left, the nesting passes kMaxDirDepth, a child's kind is unknown
// (a record carries no length, so the rest cannot be found), a child's
// record is damaged or the stream ends.
bool ReadFolderChildren(TStream& stream, TCustomDirectory& folder);

// Writes the whole drive list into stream, with the progress dialog when
// showProgress is set. A cancel in the dialog ends the writing after the
// current drive; the header then counts only the drives written, so the
// file still loads. False after a stream error.
bool SaveSession(TDriveList& drives, TStream& stream, bool showProgress);
// Appends the drives of the session in stream to drives. Devices: an image
// file device is opened from its stored path and handed to devices (when
// given); any other stored device is replaced by the first device of devices
// that matches it, which takes over the stored bad-sector ranges. A drive
// whose device matches none keeps an inert copy of the record, gets
// dfNoSystemDevice and only its stored tree; the user is told. False for a
// wrong header (the user is told), a damaged drive record or a stream error;
// the drives read before stay in the list. True when every drive was read or
// the user cancelled.
bool LoadSession(TDriveList& drives, TStream& stream, TDeviceList* devices, bool showProgress);

// Why a session file at path must not be written: it would land on what a
// drive of the list reads (the image file itself or a mount of it, the disk
// of a local device unless the options allow that), the destination guard
// of saving. The notice and the device's reason; empty when nothing refuses
// it.
std::u16string SessionDestinationRefusal(const TDriveList& drives, const std::string& path);
// path with the session extension (".zqp") appended unless its name ends in
// it already (in any case): a name such as "session 18.12.2026  07.48" has
// no extension of a session file.
std::string WithSessionExtension(const std::string& path);

// Writes the session into a new temporary file beside path and renames it
// over path, so that a failed or cancelled save keeps the previous file.
// 0, or the errno of the step that failed (EIO for a failed write; EPERM,
// with nothing created, when SessionDestinationRefusal refuses path).
int SaveSessionFile(TDriveList& drives, const std::string& path, bool showProgress);
// Reads the session file at path (read-only) into drives as LoadSession
// does. opened tells whether the file could be opened and read; drives is
// untouched when it could not. beforeLoading, when set, runs once the file
// is read and before any drive is added (the window clears its list there).
bool LoadSessionFile(TDriveList& drives, const std::string& path, TDeviceList* devices, bool showProgress,
                     bool* opened = nullptr, const std::function<void()>& beforeLoading = {});

// True, after telling the user that the drive's device is not on this
// machine, when drive came from a session and no device here was assigned to
// it: nothing can be read or saved from it.
bool RefuseDriveWithoutDevice(const TCustomDrive& drive);
