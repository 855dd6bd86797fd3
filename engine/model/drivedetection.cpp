// Drive detection: the partition walk and the naming of unpartitioned
// devices. Placeholder until the walk lands.
#include "engine/model/drivelist.h"

void TDriveList::DetectDrives(TDevice*) {}

void TDriveList::DetectPartitions(TDevice*, int64_t, int64_t, int) {}

void TDriveList::dump() const {}
