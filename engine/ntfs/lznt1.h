// LZNT1, the compression of NTFS compression units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Decompresses in (a sequence of LZNT1 chunks, ended by a zero chunk header
// or the end of in) into out. Each chunk stands for 4096 bytes of output:
// a chunk that produced fewer is followed by zeros up to the next chunk's
// start (the last chunk's output is not padded). Returns the bytes written,
// or -1 when the data is malformed (a back reference before the start of
// its chunk or past its end, a chunk that does not fit into in) or does not
// fit into out. Never reads or writes outside the two buffers.
int64_t DecompressLZNT1(std::span<const uint8_t> in, std::span<uint8_t> out);
