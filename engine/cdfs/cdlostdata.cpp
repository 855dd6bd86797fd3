// The lost-data search of a CD drive.
#include "engine/cdfs/cdfsdrive.h"

bool TCDFSDrive::FindLostData() { return false; }
