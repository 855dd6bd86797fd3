// Replacing a file's content as a whole, so that readers and a crash see
// either the old or the new content, never a part.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// The user and group that files made for someone else get.
struct TFileOwner {
  uid_t uid = 0;
  gid_t gid = 0;
};

// Writes data to a new temporary file beside path (mode `mode`), flushes it
// to the disk and renames it over path. Missing parent folders are made with
// mode 0700. With an owner, and when the nearest folder that already exists
// above path belongs to owner->uid (a folder of that user), the folders made
// and the file are given to owner before the file is renamed into place;
// elsewhere they keep the process's owner. Returns 0, or the errno of the
// step that failed (the temporary file is then removed and path left as it
// was).
int WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode, const TFileOwner* owner = nullptr);
