#include "engine/cdfs/cdtoc.h"

#include <algorithm>

namespace {

constexpr uint32_t kPauseSectors = 150;
constexpr size_t kTrackListEntry = 8;
constexpr size_t kFullTocEntry = 11;
// A table names at most 99 tracks and its lead-out.
constexpr size_t kMaxTrackListEntries = 100;

uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The bytes of descriptors a table holds: what its length field says after
// the two number bytes, cut to the buffer.
size_t DescriptorBytes(const uint8_t* toc, size_t size) {
  if (size < 4) return 0;
  const size_t length = (size_t{toc[0]} << 8) | toc[1];
  if (length < 2) return 0;
  return std::min(length - 2, size - 4);
}

// The length of a track from start up to and including end; 0 when end lies
// before start.
uint32_t LengthTo(uint32_t start, uint32_t end) { return end >= start ? end - start + 1 : 0; }

}  // namespace

int TCDFullToc::SessionCount() const {
  if (!Present || LastSession < FirstSession) return 0;
  const int count = LastSession - FirstSession + 1;
  return count <= 99 ? count : 0;
}

uint32_t MsfToSector(uint8_t min, uint8_t sec, uint8_t frame) {
  const uint32_t address = uint32_t{min} * 4500 + uint32_t{sec} * 75 + frame;
  return address < kPauseSectors ? 0 : address - kPauseSectors;
}

TCDTrackList ParseTrackList(const uint8_t* toc, size_t size, uint32_t lastSector) {
  TCDTrackList list;
  if (!toc || size < 4 || ((toc[0] | toc[1]) == 0)) return list;
  list.Present = true;
  list.FirstTrack = toc[2];
  list.LastTrack = toc[3];
  const size_t count = std::min(DescriptorBytes(toc, size) / kTrackListEntry, kMaxTrackListEntries);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* d = toc + 4 + i * kTrackListEntry;
    TCDTrack track;
    track.Control = d[1];
    track.Number = d[2];
    // A start past the disc is taken as just past its last sector (where
    // the lead-out lies).
    track.Start = static_cast<uint32_t>(std::min<uint64_t>(BigEndian32(d + 4), uint64_t{lastSector} + 1));
    list.Entries.push_back(track);
  }
  for (size_t i = 0; i < list.Entries.size(); ++i) {
    TCDTrack& track = list.Entries[i];
    if (track.Number == kTrackListLeadOut) continue;
    if (i + 1 == list.Entries.size()) {
      track.Length = LengthTo(track.Start, lastSector);
    } else {
      const uint32_t next = list.Entries[i + 1].Start;
      track.Length = next > 0 ? LengthTo(track.Start, std::min(next - 1, lastSector)) : 0;
    }
  }
  return list;
}

TCDFullToc ParseFullToc(const uint8_t* toc, size_t size, uint32_t lastSector) {
  TCDFullToc full;
  if (!toc || size < 4 || ((toc[0] | toc[1]) == 0)) return full;
  full.Present = true;
  full.FirstSession = toc[2];
  full.LastSession = toc[3];
  full.Descriptors = DescriptorBytes(toc, size) / kFullTocEntry;
  const int sessions = full.SessionCount();
  if (sessions == 0) return full;
  // Every session's lead-out, by the session's index.
  std::vector<int64_t> leadOut(sessions, -1);
  for (size_t i = 0; i < full.Descriptors; ++i) {
    const uint8_t* d = toc + 4 + i * kFullTocEntry;
    if (d[3] != kFullTocLeadOutPoint || d[0] < full.FirstSession || d[0] > full.LastSession) continue;
    leadOut[d[0] - full.FirstSession] = MsfToSector(d[8], d[9], d[10]);
  }
  for (size_t i = 0; i < full.Descriptors; ++i) {
    const uint8_t* d = toc + 4 + i * kFullTocEntry;
    if (d[3] < 1 || d[3] > 99 || d[0] < full.FirstSession || d[0] > full.LastSession) continue;
    TCDTrack track;
    track.Session = static_cast<uint8_t>(d[0] - full.FirstSession + 1);
    track.Control = d[1];
    track.Number = d[3];
    track.Start = MsfToSector(d[8], d[9], d[10]);
    full.Tracks.push_back(track);
  }
  for (TCDTrack& track : full.Tracks) {
    // The end: before the next track of the session that starts after this
    // one, else before the session's lead-out, else the disc's last sector.
    int64_t end = -1;
    for (const TCDTrack& other : full.Tracks) {
      if (other.Session == track.Session && other.Number == track.Number + 1 && other.Start > track.Start) {
        end = int64_t{other.Start} - 1;
        break;
      }
    }
    const int64_t sessionEnd = leadOut[track.Session - 1];
    if (end < 0 && sessionEnd > track.Start) end = sessionEnd - 1;
    if (end < 0) end = lastSector;
    end = std::min<int64_t>(end, lastSector);
    track.Length = end >= track.Start ? static_cast<uint32_t>(end - track.Start + 1) : 0;
  }
  return full;
}
