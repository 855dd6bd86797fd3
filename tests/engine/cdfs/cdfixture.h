// Helpers of the CD tests: tables of contents and ISO 9660 structures built
// byte by byte, an in-memory disc of 2048-byte sectors and a CD drive over
// it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/cdfs/cdfsfile.h"
#include "tests/support/memorydevice.h"

namespace cdtest {

// The item as a CD folder, or null.
inline TCDFSDirectory* Folder(TCustomItem* item) { return dynamic_cast<TCDFSDirectory*>(item); }

using Bytes = std::vector<uint8_t>;

struct TocTrack {
  uint8_t number;
  bool data;
  uint32_t start;
  uint8_t session = 1;
};

inline void PutBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}
inline void PutLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
// Both-endian 32-bit field.
inline void PutBoth32(uint8_t* p, uint32_t v) {
  PutLE32(p, v);
  PutBE32(p + 4, v);
}

inline uint8_t Control(bool data) { return data ? 0x14 : 0x10; }

// READ TOC format 0 for the tracks and the lead-out at leadOut.
inline Bytes TrackList(const std::vector<TocTrack>& tracks, uint32_t leadOut) {
  Bytes t(4);
  t[2] = tracks.empty() ? 0 : tracks.front().number;
  t[3] = tracks.empty() ? 0 : tracks.back().number;
  auto add = [&](uint8_t number, bool data, uint32_t start) {
    uint8_t d[8] = {0, Control(data), number, 0};
    PutBE32(d + 4, start);
    t.insert(t.end(), d, d + 8);
  };
  for (const TocTrack& track : tracks) add(track.number, track.data, track.start);
  add(0xAA, tracks.empty() ? true : tracks.back().data, leadOut);
  t[0] = static_cast<uint8_t>((t.size() - 2) >> 8);
  t[1] = static_cast<uint8_t>(t.size() - 2);
  return t;
}

// The MSF bytes of a sector (with the 150-frame pause).
inline void Msf(uint32_t sector, uint8_t* out) {
  const uint32_t a = sector + 150;
  out[0] = static_cast<uint8_t>(a / 4500);
  out[1] = static_cast<uint8_t>(a / 75 % 60);
  out[2] = static_cast<uint8_t>(a % 75);
}

// READ TOC format 2: per session its A2 lead-out (leadOuts[session]) and
// its tracks.
inline Bytes FullToc(const std::vector<TocTrack>& tracks, const std::map<uint8_t, uint32_t>& leadOuts) {
  Bytes t(4);
  t[2] = leadOuts.empty() ? 1 : leadOuts.begin()->first;
  t[3] = leadOuts.empty() ? 1 : leadOuts.rbegin()->first;
  auto add = [&](uint8_t session, uint8_t ctl, uint8_t point, const uint8_t* msf) {
    const uint8_t d[11] = {session, ctl, 0, point, 0, 0, 0, 0, msf[0], msf[1], msf[2]};
    t.insert(t.end(), d, d + 11);
  };
  uint8_t m[3];
  for (const auto& [session, leadOut] : leadOuts) {
    Msf(leadOut, m);
    add(session, 0x14, 0xA2, m);
  }
  for (const TocTrack& track : tracks) {
    Msf(track.start, m);
    add(track.session, Control(track.data), track.number, m);
  }
  t[0] = static_cast<uint8_t>((t.size() - 2) >> 8);
  t[1] = static_cast<uint8_t>(t.size() - 2);
  return t;
}

struct RecordDate {
  uint8_t year = 121, month = 3, day = 4, hour = 5, minute = 6, second = 8;
  int8_t gmt = 0;
};

// A directory record with the identifier bytes id.
inline Bytes DirRecord(const Bytes& id, uint32_t extent, uint32_t length, uint8_t flags = 0, RecordDate date = {}) {
  size_t size = 33 + id.size();
  if (size % 2) ++size;
  Bytes r(size, 0);
  r[0] = static_cast<uint8_t>(size);
  PutBoth32(&r[2], extent);
  PutBoth32(&r[10], length);
  const uint8_t d[7] = {date.year, date.month, date.day, date.hour, date.minute, date.second,
                        static_cast<uint8_t>(date.gmt)};
  std::memcpy(&r[18], d, 7);
  r[25] = flags;
  r[28] = 1;
  r[31] = 1;
  r[32] = static_cast<uint8_t>(id.size());
  std::memcpy(&r[33], id.data(), id.size());
  return r;
}

inline Bytes Id(const std::string& text) { return Bytes(text.begin(), text.end()); }
// A UCS-2 big-endian identifier of a UTF-16 text.
inline Bytes WideId(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) {
    b.push_back(static_cast<uint8_t>(c >> 8));
    b.push_back(static_cast<uint8_t>(c));
  }
  return b;
}

// The records concatenated, starting with "." and "..".
inline Bytes Directory(uint32_t self, uint32_t parent, const std::vector<Bytes>& records, uint32_t selfLength = 2048) {
  Bytes d = DirRecord({0}, self, selfLength, 2);
  Bytes up = DirRecord({1}, parent, 2048, 2);
  d.insert(d.end(), up.begin(), up.end());
  for (const Bytes& r : records) d.insert(d.end(), r.begin(), r.end());
  return d;
}

// A volume descriptor sector of type with its root directory.
inline Bytes Descriptor(uint8_t type, uint32_t rootExtent = 0, uint32_t rootLength = 0, bool joliet = false) {
  Bytes s(2048, 0);
  s[0] = type;
  std::memcpy(&s[1], "CD001", 5);
  s[6] = 1;
  if (joliet) std::memcpy(&s[88], "%/E", 3);
  Bytes root = DirRecord({0}, rootExtent, rootLength, 2);
  std::memcpy(&s[156], root.data(), 34);
  return s;
}

// A disc of 2048-byte sectors in memory.
struct Disc {
  explicit Disc(uint32_t sectors) : image(size_t{sectors} * 2048, 0) {}
  void Put(uint32_t sector, const Bytes& bytes) { std::memcpy(&image[size_t{sector} * 2048], bytes.data(), bytes.size()); }
  Bytes image;
};

// A memory device that records every read as (sector, count).
class RecordingDevice : public testsupport::MemoryDevice {
 public:
  using MemoryDevice::MemoryDevice;
  bool ReadRaw(uint32_t count, void* buffer, int64_t sector) override {
    calls.emplace_back(sector, count);
    return MemoryDevice::ReadRaw(count, buffer, sector);
  }
  std::vector<std::pair<int64_t, uint32_t>> calls;
};

// A CD drive over a disc with the given tables of contents (empty: none),
// mounted.
struct DiscDrive {
  DiscDrive(const Disc& disc, const Bytes& trackList, const Bytes& fullToc)
      : device(disc.image, 2048) {
    device.Name = u"disc";
    std::copy_n(trackList.begin(), std::min(trackList.size(), sizeof device.TOC), device.TOC);
    std::copy_n(fullToc.begin(), std::min(fullToc.size(), sizeof device.FullTOC), device.FullTOC);
    drive.Device = &device;
    mounted = drive.MountDrive(true, true);
  }
  RecordingDevice device;
  TCDFSDrive drive;
  bool mounted = false;
};

// The names of a folder's children in order.
inline std::vector<std::u16string> ChildNames(TCustomDirectory* folder) {
  std::vector<std::u16string> names;
  if (folder)
    for (size_t i = 0; i < folder->ChildCount(); ++i) names.push_back(folder->Child(i)->GetName());
  return names;
}

}  // namespace cdtest

