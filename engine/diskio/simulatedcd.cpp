/*
 * Plays an optical drive by answering SCSI commands from a list of tracks: data tracks come from
 * image files, audio tracks are computed as sine tones. Each added track is placed behind the
 * previous one, so tracks must be added in disc order. Execute logs the command, tests the
 * simulated drive state and passes the command to a handler. Handlers build their whole reply in a
 * vector for Deliver to copy out, or return sense data through Check.
 */
#include "engine/diskio/simulatedcd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

constexpr uint8_t kOpRead12 = 0xA8;
constexpr uint8_t kOpReadCd = 0xBE;
constexpr uint8_t kOpReadToc = 0x43;
constexpr uint8_t kOpReadCapacity = 0x25;
constexpr uint32_t kPause = 150;           // the 2-second pause before address 0
constexpr uint32_t kFramesPerSector = 588;  // stereo samples per audio sector

uint32_t BE32(const uint8_t* p) { return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]; }

void Put32(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<uint8_t>(x >> s));
}

// Appends the address as minute, second, frame (with the pause added).
void PutMsf(std::vector<uint8_t>& v, uint32_t lba) {
  // Address 0 becomes 150 frames, or 0:02:00. Address 16000 becomes 16150, which is 3:35:25.
  const uint32_t a = lba + kPause;
  v.push_back(static_cast<uint8_t>(a / 4500));
  v.push_back(static_cast<uint8_t>(a / 75 % 60));
  v.push_back(static_cast<uint8_t>(a % 75));
}

// The high four bits are the ADR value 1; the low four are the control field, where 4 marks a data
// track.
uint8_t AdrControl(bool audio) { return audio ? 0x10 : 0x14; }

}  // namespace

SimulatedCdTransport::~SimulatedCdTransport() {
  for (auto& t : tracks_)
    if (t.fd >= 0) ::close(t.fd);
}

// The session number is never allowed to fall, which keeps each session's tracks adjacent, as
// ReadToc relies on. After a 1000-sector track at 0, the next one starts at 1000, or at 1000 +
// kSessionGap in a new session.
void SimulatedCdTransport::AddTrack(Track t) {
  t.session = std::max(t.session, LastSession());
  if (tracks_.empty()) {
    t.start = 0;
  } else {
    const Track& prev = tracks_.back();
    t.start = prev.start + prev.sectors + (t.session != prev.session ? kSessionGap : 0);
  }
  tracks_.push_back(t);
}

bool SimulatedCdTransport::AddDataTrack(const std::string& isoPath, uint8_t session) {
  Track t;
  t.fd = ::open(isoPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (t.fd < 0) return false;
  struct stat st {};
  if (::fstat(t.fd, &st) != 0) {
    ::close(t.fd);
    return false;
  }
  // Rounds up, so an image of 2049 bytes takes 2 sectors; ReadBlocks pads the last one with zeros.
  t.sectors = static_cast<uint32_t>((static_cast<uint64_t>(st.st_size) + kDataSector - 1) / kDataSector);
  t.session = session;
  AddTrack(t);
  return true;
}

void SimulatedCdTransport::AddAudioTrack(uint32_t sectors, uint8_t session) {
  Track t;
  t.audio = true;
  t.sectors = sectors;
  t.session = session;
  AddTrack(t);
}

void SimulatedCdTransport::FailAt(uint32_t lba, uint8_t senseKey, uint8_t asc, uint8_t ascq) {
  failures_.push_back({lba, senseKey, asc, ascq});
}

// Tracks are stored in address order, so the last match gives the session's end. A session without
// tracks yields 0.
uint32_t SimulatedCdTransport::SessionLeadOut(uint8_t session) const {
  uint32_t end = 0;
  for (const auto& t : tracks_)
    if (t.session == session) end = t.start + t.sectors;
  return end;
}

uint32_t SimulatedCdTransport::LastSector() const {
  return tracks_.empty() ? 0 : tracks_.back().start + tracks_.back().sectors - 1;
}

// The lower bound is tested first so that the unsigned subtraction cannot wrap. Addresses in the
// gap between sessions belong to no track and give nullptr.
const SimulatedCdTransport::Track* SimulatedCdTransport::TrackAt(uint32_t lba) const {
  for (const auto& t : tracks_)
    if (lba >= t.start && lba - t.start < t.sectors) return &t;
  return nullptr;
}

// The tone depends on the track's position in the list: the third track plays 3 x 220 = 660 Hz.
// Samples are counted from the track's start, so the wave runs on unbroken across sectors and
// repeated reads match. Each of the 588 frames takes 4 bytes, low byte first, which fills 2352
// bytes.
void SimulatedCdTransport::AudioSector(uint32_t lba, uint8_t* out) const {
  std::memset(out, 0, kAudioSector);
  const Track* t = TrackAt(lba);
  if (!t || !t->audio) return;
  const double frequency = 220.0 * static_cast<double>(t - tracks_.data() + 1);
  for (uint32_t f = 0; f < kFramesPerSector; ++f) {
    const uint64_t n = uint64_t{lba - t->start} * kFramesPerSector + f;
    const double phase = 2.0 * M_PI * frequency * static_cast<double>(n) / 44100.0;
    const auto left = static_cast<int16_t>(std::lround(8000.0 * std::sin(phase)));
    const auto right = static_cast<int16_t>(left / 2);
    uint8_t* p = out + f * 4;
    p[0] = static_cast<uint8_t>(left);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(left) >> 8);
    p[2] = static_cast<uint8_t>(right);
    p[3] = static_cast<uint8_t>(static_cast<uint16_t>(right) >> 8);
  }
}

const SimulatedCdTransport::Failure* SimulatedCdTransport::FailureIn(uint32_t lba, uint32_t count) const {
  for (const auto& f : failures_)
    if (f.lba >= lba && f.lba - lba < count) return &f;
  return nullptr;
}

// Builds fixed-format sense data (0x70). Byte 7 counts the bytes that follow it, so 8 + 10 gives
// the length of 18.
ScsiResult SimulatedCdTransport::Check(uint8_t key, uint8_t asc, uint8_t ascq) const {
  ScsiResult r;
  r.status = kScsiStatusCheckCondition;
  r.sense[0] = 0x70;
  r.sense[2] = key;
  r.sense[7] = 10;
  r.sense[12] = asc;
  r.sense[13] = ascq;
  r.senseLength = 18;
  return r;
}

// A reply longer than the caller's buffer is cut without an error, and a shorter one is reported
// through residual: 36 bytes for an 804-byte request leave 768.
ScsiResult SimulatedCdTransport::Deliver(const ScsiCommand& c, const std::vector<uint8_t>& data) {
  ScsiResult r;
  const size_t n = std::min<size_t>(data.size(), c.dataLength);
  if (n) std::memcpy(c.data, data.data(), n);
  r.residual = static_cast<int32_t>(c.dataLength - n);
  return r;
}

ScsiResult SimulatedCdTransport::Execute(const ScsiCommand& c) {
  // Logged before any check, so refused commands appear in the list too.
  commands_.emplace_back(c.cdb, c.cdb + c.cdbLength);
  ScsiResult r;
  if (disconnected_) {
    r.error = ENODEV;
    return r;
  }
  if (maxTransfer_ && c.dataLength > maxTransfer_) {
    r.error = EINVAL;  // the kernel refuses transfers above the queue limit
    return r;
  }
  // The flag is cleared before the unit attention is returned, so only one command sees it and a
  // retry goes through.
  if (mediaChanged_) {
    mediaChanged_ = false;
    return Check(0x06, 0x28, 0x00);
  }
  if (tracks_.empty()) return Check(0x02, 0x3A, 0x00);  // no disc
  switch (c.cdbLength ? c.cdb[0] : 0) {
    case kOpRead12: return c.cdbLength == 12 ? ReadBlocks(c, false) : Check(0x05, 0x24, 0x00);
    case kOpReadCd: return c.cdbLength == 12 ? ReadBlocks(c, true) : Check(0x05, 0x24, 0x00);
    case kOpReadToc: return c.cdbLength == 10 ? ReadToc(c) : Check(0x05, 0x24, 0x00);
    case kOpReadCapacity: return c.cdbLength == 10 ? ReadCapacity(c) : Check(0x05, 0x24, 0x00);
    default: return Check(0x05, 0x20, 0x00);  // invalid command operation code
  }
}

ScsiResult SimulatedCdTransport::ReadBlocks(const ScsiCommand& c, bool readCd) {
  const uint32_t lba = BE32(c.cdb + 2);
  // READ CD has a 24-bit count in bytes 6 to 8, while READ(12) has a 32-bit count in bytes 6 to 9.
  const uint32_t count = readCd ? (uint32_t{c.cdb[6]} << 16) | (uint32_t{c.cdb[7]} << 8) | c.cdb[8] : BE32(c.cdb + 6);
  if (readCd && c.cdb[9] != 0x10) return Check(0x05, 0x24, 0x00);  // only user data is served
  std::vector<uint8_t> data;
  data.reserve(size_t{count} * (readCd ? kAudioSector : kDataSector));
  for (uint32_t i = 0; i < count; ++i) {
    // The comparison catches an address that wraps past 2^32 and would otherwise land in the first
    // track. An error at any sector returns before Deliver, so the caller gets no partial data.
    const Track* t = lba + i >= lba ? TrackAt(lba + i) : nullptr;
    if (!t) return Check(0x05, 0x21, 0x00);  // logical block address out of range
    if (t->audio && !readCd) return Check(0x05, 0x64, 0x00);  // illegal mode for this track
    if (const Failure* f = FailureIn(lba + i, 1)) return Check(f->key, f->asc, f->ascq);
    const size_t at = data.size();
    if (t->audio) {
      data.resize(at + kAudioSector);
      AudioSector(lba + i, data.data() + at);
    } else {
      // User data of a data sector is 2048 bytes, for READ CD too.
      data.resize(at + kDataSector, 0);
      const off_t offset = static_cast<off_t>(lba + i - t->start) * kDataSector;
      if (::pread(t->fd, data.data() + at, kDataSector, offset) < 0) return Check(0x03, 0x11, 0x00);
    }
  }
  return Deliver(c, data);
}

ScsiResult SimulatedCdTransport::ReadToc(const ScsiCommand& c) {
  const uint8_t format = c.cdb[2] & 0x0F;
  const bool msf = (c.cdb[1] & 0x02) != 0;
  // Two bytes are reserved for the length, which is filled in once the table is complete.
  std::vector<uint8_t> d = {0, 0};
  if (format == 0) {
    d.push_back(1);
    d.push_back(static_cast<uint8_t>(tracks_.size()));
    auto descriptor = [&](uint8_t number, bool audio, uint32_t lba) {
      d.insert(d.end(), {0, AdrControl(audio), number, 0});
      if (msf) {
        d.push_back(0);
        PutMsf(d, lba);
      } else {
        Put32(d, lba);
      }
    };
    for (size_t i = 0; i < tracks_.size(); ++i) descriptor(static_cast<uint8_t>(i + 1), tracks_[i].audio, tracks_[i].start);
    descriptor(0xAA, tracks_.back().audio, SessionLeadOut(LastSession()));
  } else if (format == 2) {
    d.push_back(1);
    d.push_back(LastSession());
    for (uint8_t s = 1; s <= LastSession(); ++s) {
      // first starts at the track count as a mark for "none found", so session numbers without
      // tracks are skipped.
      size_t first = tracks_.size(), last = 0;
      for (size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].session == s) first = std::min(first, i), last = i;
      if (first == tracks_.size()) continue;
      auto point = [&](uint8_t ctl, uint8_t pointNo, uint8_t pmin, uint8_t psec, uint8_t pframe) {
        d.insert(d.end(), {s, ctl, 0, pointNo, 0, 0, 0, 0, pmin, psec, pframe});
      };
      // A disc with more than one session reports disc type 0x20 (CD-ROM XA) in the A0 entry. A0
      // and A1 carry the first and last track numbers, A2 the lead-out; addresses here are in
      // minutes, seconds and frames whatever the msf bit says.
      const bool xa = LastSession() > 1;
      point(AdrControl(tracks_[first].audio), 0xA0, static_cast<uint8_t>(first + 1), xa ? 0x20 : 0x00, 0);
      point(AdrControl(tracks_[last].audio), 0xA1, static_cast<uint8_t>(last + 1), 0, 0);
      std::vector<uint8_t> m;
      PutMsf(m, SessionLeadOut(s));
      point(AdrControl(tracks_[last].audio), 0xA2, m[0], m[1], m[2]);
      for (size_t i = first; i <= last; ++i) {
        m.clear();
        PutMsf(m, tracks_[i].start);
        point(AdrControl(tracks_[i].audio), static_cast<uint8_t>(i + 1), m[0], m[1], m[2]);
      }
    }
  } else {
    return Check(0x05, 0x24, 0x00);
  }
  // The length field does not count itself: three tracks in format 0 make 4 + 4 x 8 = 36 bytes,
  // stored as 34.
  const size_t length = d.size() - 2;
  d[0] = static_cast<uint8_t>(length >> 8);
  d[1] = static_cast<uint8_t>(length);
  return Deliver(c, d);
}

// The reply holds the address of the last sector, not the number of sectors: a disc of 1000
// sectors reports 999.
ScsiResult SimulatedCdTransport::ReadCapacity(const ScsiCommand& c) {
  std::vector<uint8_t> d;
  Put32(d, LastSector());
  Put32(d, kDataSector);
  return Deliver(c, d);
}

int SimulatedCdTransport::GetCapabilities(ScsiCapabilitiesRecord& caps) {
  caps = ScsiCapabilitiesRecord();
  if (disconnected_) return ENODEV;
  if (maxTransfer_ == 0) return ENOTTY;
  caps.MaximumTransferLength = maxTransfer_;
  // The extra page allows for a buffer that does not start on a page boundary: 65536 bytes can
  // touch 17 pages.
  caps.MaximumPhysicalPages = maxTransfer_ / 4096 + 1;
  return 0;
}
