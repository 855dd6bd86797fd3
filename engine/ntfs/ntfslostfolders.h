// The folders of an NTFS lost-data search: placeholders that stand for a
// parent folder that was not found ("MFT 1234", for the root "(Root) MFT 5"),
// the placeholder table of one search, and the reading of a found folder's
// index into a fresh children list.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class THashTable64;
class TNTFSdrive;
class TNTFSDirectory;
struct TLostFolderMergeRules;

// The names of the volume's system files in the root folder, in the order
// in which they begin an MFT (the first six: "$MFT" to ".").
inline constexpr std::array<std::u16string_view, 14> NTFSSystemFileNames = {
    u"$MFT", u"$MFTMirr", u"$LogFile", u"$Volume", u"$AttrDef", u".",      u"$Bitmap",
    u"$Boot", u"$BadClus", u"$Quota",  u"$UpCase", u"$Secure", u"$Extend", u"$Reparse"};
// True when name is one of NTFSSystemFileNames (exactly).
bool IsNTFSSystemFileName(std::u16string_view name);

// The name of the placeholder of record: "MFT " and the number; for the
// root folder (record 5) "(", the translated "Root", ") MFT 5".
std::u16string NTFSPlaceholderName(int64_t record);

// A new placeholder folder for record: named by NTFSPlaceholderName, its
// MFTfileRef the record, Drive set (may be nullptr), no parent, an empty
// children list; Flags left 0 for the caller.
std::unique_ptr<TNTFSDirectory> NewNTFSPlaceholder(TNTFSdrive* drive, int64_t record);

// The placeholder of record in the drive's "Lost" folder: the table's entry,
// else a new placeholder appended to LostDir (which gets a children list
// when it has none) and entered in the table. nullptr when the drive has no
// "Lost" folder or record is negative.
TNTFSDirectory* FindOrCreateLostFolder(TNTFSdrive& drive, THashTable64& table, int64_t record);

// Gives folder a new children list and fills it from the folder's index
// without reading records: a folder whose MFTfileRef is still 0 takes the
// parent reference of its first entry; entries of records 15 and below and
// names that are not Win32 (name space 1 or 3) are passed over; with masks,
// a file's whole name must match one of them ("?" one character, "*" any
// run, case ignored). A folder whose index cannot be read keeps an empty
// list; an exception frees the list (Children nullptr). Returns whether the
// folder has a children list afterwards.
bool ReadLostFolderChildren(TNTFSDirectory& folder, const std::vector<std::u16string>* masks);

// The merge rules of NTFS folders: keyed by MFTfileRef, a duplicate is a
// folder of the same name or a file of the same name and size, and a moved
// file takes over the MFTfileRef of the file it replaces.
const TLostFolderMergeRules& NTFSLostFolderMergeRules();
