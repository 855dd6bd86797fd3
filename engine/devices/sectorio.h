// The program's two sector I/O objects: the physical-disk reader and the
// logical-drive reader. The main routine creates them at start-up and frees
// them at shutdown; tests set their own over fake device trees. Local
// devices and device detection reach the disks only through these.
#pragma once

class TPDiskIO;
class TLDiskIO;

// nullptr while none exists.
extern TPDiskIO* PDiskIO;
extern TLDiskIO* LDiskIO;
