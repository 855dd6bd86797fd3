// The deleted files of an NTFS volume: the MFT records that the MFT's own
// bitmap marks free but that still hold a name become items below the
// drive's "Deleted" folder, in copies of the folders they were in; and the
// condition of a deleted file's data, rated from the cluster bitmap.
#pragma once

#include <cstdint>

#include "engine/model/modelflags.h"

class TNTFSdrive;
class TStatusDialog;
struct TNTFSAttrData;

// Parent references are followed at most this many folders up; a deeper
// chain ends in a placeholder folder.
constexpr int kMaxDeletedParentDepth = 100;

// The condition of a file's data: icUnknown without a cluster bitmap or
// without data; icGood for resident data or when no cluster of it is in use
// now; otherwise icPoor when more than 5 % of its clusters (sparse ones
// counted as free, the share rounded half to even) are in use, else icFair.
// Runs are clamped to the volume's clusters and their bits counted by
// ranges, so a corrupt run of any length costs no more than the volume.
TItemCondition GetFileCondition(TNTFSdrive& drive, const TNTFSAttrData* data);

// Fills the drive's "Deleted" folder with the deleted files and folders of
// the MFT (records from 16 on), each in a copy of its former folder: a
// folder whose record still names it is made again (as deleted when its own
// record is free), a parent reference whose record was used again for
// another file (the sequence number differs) or cannot be read gives a
// placeholder "MFT n" directly in "Deleted", and the root's children land
// in "Deleted" itself. Records are free by the MFT bitmap; where it is
// missing, unreadable or too short, by the in-use flag of the record
// header. The MFT is read in large blocks through its extent map, passing
// over blocks whose records are all in use. With a dialog, its progress
// counts the free records and its Cancel flag ends the search. Every folder
// it makes has a children list, so none is read from the volume's index.
void FindDeleted(TNTFSdrive& drive, TStatusDialog* dialog);
