// The administrator test: whether the program may read whole disks.
#pragma once

// True when the effective user is root or may open every whole-disk block
// device read-only.
bool IsAdmin();
