/*
 * Masks a FAT attribute byte: 0x28 gives faArchive, 0x48 gives faNormal.
 */
#include "core/fileattr.h"

uint32_t FATAttrToFileAttr(uint8_t fatAttr) {
  uint32_t kept = fatAttr & (faReadOnly | faHidden | faSysFile | faDirectory | faArchive);
  return kept ? kept : faNormal;
}
