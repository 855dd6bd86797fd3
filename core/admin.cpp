/*
 * Judges administrator rights by raw disk access under /dev.
 */
#include "core/admin.h"

#include "platform/rawaccess.h"

bool IsAdmin() { return HasRawDiskAccess("/dev"); }
