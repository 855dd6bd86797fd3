// The first 90 bytes of a FAT boot sector (the BIOS parameter block with the
// FAT32 extension) with typed access to the fields the drive uses. All
// values are little-endian; setters change the bytes in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct TFATBootSector {
  static constexpr size_t kSize = 90;
  uint8_t Bytes[kSize] = {};

  uint16_t BytesPSec() const { return U16(11); }
  uint8_t SecPerClus() const { return Bytes[13]; }
  uint16_t RsvdSecCnt() const { return U16(14); }
  uint8_t NumFATs() const { return Bytes[16]; }
  uint16_t RootEntCnt() const { return U16(17); }
  uint16_t TotSec16() const { return U16(19); }
  uint8_t Media() const { return Bytes[21]; }
  uint16_t FATsz16() const { return U16(22); }
  uint32_t TotSec32() const { return U32(32); }
  uint32_t FATsz32() const { return U32(36); }
  uint32_t RootClus() const { return U32(44); }
  uint16_t BkBootSec() const { return U16(50); }
  // The 11 label bytes: at 71 for FAT32, at 43 otherwise.
  const uint8_t* Label(bool fat32) const { return Bytes + (fat32 ? 71 : 43); }

  void SetBytesPSec(uint16_t v) { SetU16(11, v); }
  void SetSecPerClus(uint8_t v) { Bytes[13] = v; }
  void SetRsvdSecCnt(uint16_t v) { SetU16(14, v); }
  void SetNumFATs(uint8_t v) { Bytes[16] = v; }
  void SetRootEntCnt(uint16_t v) { SetU16(17, v); }
  void SetTotSec16(uint16_t v) { SetU16(19, v); }
  void SetMedia(uint8_t v) { Bytes[21] = v; }
  void SetFATsz16(uint16_t v) { SetU16(22, v); }
  void SetTotSec32(uint32_t v) { SetU32(32, v); }
  void SetFATsz32(uint32_t v) { SetU32(36, v); }
  void SetRootClus(uint32_t v) { SetU32(44, v); }

  void Load(const uint8_t* sector) { std::memcpy(Bytes, sector, kSize); }

 private:
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(Bytes[at] | (Bytes[at + 1] << 8)); }
  uint32_t U32(size_t at) const {
    return Bytes[at] | (Bytes[at + 1] << 8) | (Bytes[at + 2] << 16) | (static_cast<uint32_t>(Bytes[at + 3]) << 24);
  }
  void SetU16(size_t at, uint16_t v) {
    Bytes[at] = static_cast<uint8_t>(v);
    Bytes[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void SetU32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};
