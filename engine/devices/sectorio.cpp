#include "engine/devices/sectorio.h"

TPDiskIO* PDiskIO = nullptr;
TLDiskIO* LDiskIO = nullptr;
