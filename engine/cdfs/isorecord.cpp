#include "engine/cdfs/isorecord.h"

bool IsVolumeDescriptor(const uint8_t*, size_t) { return false; }

bool IsJolietDescriptor(const uint8_t*, size_t) { return false; }

const char* VolumeFolderName(uint8_t) { return ""; }

bool DescriptorRoot(const uint8_t*, size_t, uint32_t&, uint32_t&) { return false; }

bool ReadDirectoryRecord(const uint8_t*, size_t, TIsoDirRecord&) { return false; }

bool IsDotRecord(const TIsoDirRecord&) { return false; }

bool LooksLikeUnicodeIdentifier(const uint8_t*, size_t) { return false; }

std::u16string IsoIdentifierName(const uint8_t*, size_t, bool) { return {}; }

void IsoDateToDos(const uint8_t*, uint16_t& dosDate, uint16_t& dosTime) { dosDate = dosTime = 0; }
