#include "engine/cdfs/cdtoc.h"

int TCDFullToc::SessionCount() const { return 0; }

uint32_t MsfToSector(uint8_t, uint8_t, uint8_t) { return 0; }

TCDTrackList ParseTrackList(const uint8_t*, size_t, uint32_t) { return {}; }

TCDFullToc ParseFullToc(const uint8_t*, size_t, uint32_t) { return {}; }
