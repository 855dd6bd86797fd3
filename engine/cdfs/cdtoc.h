// The two tables of contents a CD/DVD drive reports, as the device keeps
// them (READ TOC format 0, the track list, and format 2, the full table of
// contents with sessions), turned into tracks with their first sector and
// length. Only what the table holds is read: the counts come from the
// table's own length and first/last numbers, the lead-out is never a track.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The POINT of a full-TOC descriptor that gives a session's lead-out.
constexpr uint8_t kFullTocLeadOutPoint = 0xA2;
// The track number of the lead-out in the track list.
constexpr uint8_t kTrackListLeadOut = 0xAA;

struct TCDTrack {
  uint8_t Number = 0;   // the track number as the table gives it (1-99)
  uint8_t Control = 0;  // the ADR/CONTROL byte; bit 2 marks a data track
  uint8_t Session = 1;  // 1 for the track list
  uint32_t Start = 0;   // first sector
  uint32_t Length = 0;  // sectors; 0 when the table gives no sensible end
  bool IsData() const { return (Control & 4) != 0; }
};

// The track list (format 0): its length field, first and last track number
// and 8-byte descriptors; size is what the buffer holds.
struct TCDTrackList {
  bool Present = false;      // the length field is not 0
  uint8_t FirstTrack = 0;
  uint8_t LastTrack = 0;
  // The descriptors read (the lead-out included), in table order; their
  // Length is filled by ParseTrackList.
  std::vector<TCDTrack> Entries;
};

// The full table of contents (format 2).
struct TCDFullToc {
  bool Present = false;
  uint8_t FirstSession = 0;
  uint8_t LastSession = 0;
  // LastSession - FirstSession + 1 when that is 1 to 99, else 0.
  int SessionCount() const;
  // The tracks (POINT 1 to 99) of sessions FirstSession..LastSession in table
  // order, Session counted from 1.
  std::vector<TCDTrack> Tracks;
  // The number of 11-byte descriptors the table holds.
  size_t Descriptors = 0;
};

// The sector of a MIN:SEC:FRAME address: MIN x 4500 + SEC x 75 + FRAME - 150,
// 0 for addresses below 150.
uint32_t MsfToSector(uint8_t min, uint8_t sec, uint8_t frame);

// Reads the track list from toc (size bytes). Every descriptor the length
// field and the buffer hold is kept (at most 100); each gets the length up
// to the next descriptor's start, the last one up to lastSector. A
// descriptor whose end would lie before its start gets length 0; a start
// past the disc is taken as lastSector + 1.
TCDTrackList ParseTrackList(const uint8_t* toc, size_t size, uint32_t lastSector);
// Reads the full table of contents. A track ends before the next track of
// its session or, for the last track of a session, before that session's
// lead-out; without either, at lastSector (never beyond it). Descriptors of
// sessions outside FirstSession..LastSession are passed over.
TCDFullToc ParseFullToc(const uint8_t* toc, size_t size, uint32_t lastSector);
