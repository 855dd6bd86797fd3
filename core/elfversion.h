// Reads the version note (see core/versionnote.h) from an ELF file, 32- or
// 64-bit, either byte order, through its section headers. Every offset and
// size is checked against the file, so a damaged file gives false.
#pragma once

#include <cstdint>
#include <functional>

struct TVersionNumbers {
  uint32_t major = 0, minor = 0, release = 0, build = 0;
};

// Reads count bytes at offset into buffer; false when they are not all there.
using ReadAtFunction = std::function<bool(uint64_t offset, void* buffer, size_t count)>;

// Finds the section ".note.recovery.version" in an ELF file of fileSize
// bytes and reads the numbers of its "Recovery" note of type 0x5256. False
// when the file is not ELF, has no such note, or any structure on the way
// lies outside the file.
bool ReadElfVersionNote(const ReadAtFunction& readAt, uint64_t fileSize, TVersionNumbers* out);
