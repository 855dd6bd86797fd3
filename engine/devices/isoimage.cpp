#include "engine/devices/isoimage.h"

#include <cstring>

#include "core/textconv.h"
#include "engine/devices/device.h"

namespace {

// ADR 1, CONTROL 4: a data track recorded uninterrupted.
constexpr uint8_t kDataTrackControl = 0x14;
// Address 0 lies after the 2-second pause of 150 frames.
constexpr uint32_t kPauseFrames = 150;

void PutBigEndian32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void PutMsf(uint8_t* p, uint32_t sector) {
  const uint64_t a = uint64_t{sector} + kPauseFrames;
  // A minute field holds a byte; larger discs (DVD images) keep the highest
  // address it can say.
  const uint64_t minutes = a / 4500;
  p[0] = static_cast<uint8_t>(minutes > 255 ? 255 : minutes);
  p[1] = static_cast<uint8_t>(minutes > 255 ? 59 : a / 75 % 60);
  p[2] = static_cast<uint8_t>(minutes > 255 ? 74 : a % 75);
}

}  // namespace

bool IsIsoImageName(const std::string& path) {
  if (path.size() < 4) return false;
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.size() > 4 && AsciiUpper(name.substr(name.size() - 4)) == ".ISO";
}

bool IsIsoVolumeDescriptor(const uint8_t* descriptor, size_t size) {
  return descriptor && size >= 7 && descriptor[0] == 1 && std::memcmp(descriptor + 1, "CD001", 5) == 0 &&
         descriptor[6] == 1;
}

void FillSingleTrackToc(TDevice& device, uint32_t sectors) {
  std::memset(device.TOC, 0, sizeof(device.TOC));
  std::memset(device.FullTOC, 0, sizeof(device.FullTOC));
  // Track list: two descriptors after the 4-byte header.
  uint8_t* t = device.TOC;
  t[1] = 2 + 2 * 8;
  t[2] = 1;
  t[3] = 1;
  uint8_t* d = t + 4;
  d[1] = kDataTrackControl;
  d[2] = 1;
  PutBigEndian32(d + 4, 0);
  d += 8;
  d[1] = kDataTrackControl;
  d[2] = 0xAA;
  PutBigEndian32(d + 4, sectors);
  // Full table: A0 (first track), A1 (last track), A2 (lead-out), track 1.
  uint8_t* f = device.FullTOC;
  f[1] = 2 + 4 * 11;
  f[2] = 1;
  f[3] = 1;
  uint8_t* e = f + 4;
  auto point = [&](uint8_t pointNo, uint8_t pmin, uint8_t psec, uint8_t pframe) {
    const uint8_t entry[11] = {1, kDataTrackControl, 0, pointNo, 0, 0, 0, 0, pmin, psec, pframe};
    std::memcpy(e, entry, sizeof entry);
    e += sizeof entry;
  };
  point(0xA0, 1, 0, 0);
  point(0xA1, 1, 0, 0);
  uint8_t msf[3];
  PutMsf(msf, sectors);
  point(0xA2, msf[0], msf[1], msf[2]);
  PutMsf(msf, 0);
  point(1, msf[0], msf[1], msf[2]);
}
