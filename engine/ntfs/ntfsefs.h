// The raw backup file of an EFS-encrypted NTFS file: the file's "$EFS"
// metadata and its still encrypted data in 64 KiB chunks, in the layout that
// the raw EFS import of Windows reads. All numbers little-endian, texts
// UTF-16LE without terminator.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The data chunks of a backup hold this many bytes (the last may hold fewer).
constexpr uint32_t kEfsChunkBytes = 65536;
// The length of the header in front of each data chunk.
constexpr uint32_t kEfsBlockHeaderBytes = 470;
// EFS encrypts in blocks of this size: the stored data of an encrypted file
// reaches the next multiple of it past the file's size.
constexpr int64_t kEfsCipherBlockBytes = 512;

// True when the first four bytes of the "$EFS" value hold the value's size,
// as a value that the import can use does.
bool IsSoundEfsValue(std::span<const uint8_t> efs);
// Everything in front of the data chunks: the file header, the metadata
// stream header, the metadata block header, the "$EFS" value and the data
// stream header.
std::vector<uint8_t> EfsBackupPrologue(std::span<const uint8_t> efs);
// The header of data chunk chunkIndex holding chunkBytes bytes of a file of
// fileSize bytes (the bytes past fileSize are not valid data).
std::vector<uint8_t> EfsBlockHeader(uint32_t chunkBytes, uint64_t chunkIndex, int64_t fileSize);
