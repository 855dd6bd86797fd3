// A CD drive simulated behind the SCSI transport seam, for tests of the CD
// code: it serves data tracks from ISO image files and audio tracks of
// generated 16-bit stereo PCM (a sine tone per track), answers READ
// CAPACITY, READ TOC (formats 0 and 2, synthesized from the track list),
// READ(12) and READ CD, refuses transfers above its adapter limit as the
// kernel does, records every command block, and can be told to fail:
// CHECK CONDITION with sense data at chosen sectors, a medium change
// (UNIT ATTENTION) or a drive that vanishes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scsitransport.h"

class SimulatedCdTransport : public ScsiTransport {
 public:
  static constexpr uint32_t kDataSector = 2048;
  static constexpr uint32_t kAudioSector = 2352;
  // Sectors between the end of a session and the first track of the next
  // (lead-out, lead-in and the first track's pause).
  static constexpr uint32_t kSessionGap = 6750 + 4500 + 150;

  SimulatedCdTransport() = default;
  ~SimulatedCdTransport() override;
  SimulatedCdTransport(const SimulatedCdTransport&) = delete;
  SimulatedCdTransport& operator=(const SimulatedCdTransport&) = delete;

  // Appends a data track that serves the ISO image at isoPath (its length
  // rounded up to whole 2048-byte sectors) in the given session (1, 2, ...;
  // never lower than the previous track's). False when the file cannot be
  // opened.
  bool AddDataTrack(const std::string& isoPath, uint8_t session = 1);
  // Appends an audio track of the given number of 2352-byte sectors.
  void AddAudioTrack(uint32_t sectors, uint8_t session = 1);

  // The adapter's maximum transfer length in bytes (64 KiB at first); 0
  // makes the capability query fail.
  void SetMaxTransferLength(uint32_t bytes) { maxTransfer_ = bytes; }
  // Every later command whose range covers lba fails with CHECK CONDITION
  // and the given sense (MEDIUM ERROR, UNRECOVERED READ ERROR by default).
  void FailAt(uint32_t lba, uint8_t senseKey = 0x03, uint8_t asc = 0x11, uint8_t ascq = 0x00);
  // The next command fails with UNIT ATTENTION, MEDIUM MAY HAVE CHANGED.
  void SignalMediaChange() { mediaChanged_ = true; }
  // Every later command fails as if the drive had vanished (ENODEV).
  void Disconnect() { disconnected_ = true; }

  // The first sector of track index i (0-based) and its length in sectors.
  uint32_t TrackStart(size_t i) const { return tracks_.at(i).start; }
  uint32_t TrackLength(size_t i) const { return tracks_.at(i).sectors; }
  // The last readable sector of the disc (what READ CAPACITY reports).
  uint32_t LastSector() const;
  // The 2352 PCM bytes of an audio sector (zeros outside audio tracks).
  void AudioSector(uint32_t lba, uint8_t* out) const;

  // The command blocks received, in order.
  const std::vector<std::vector<uint8_t>>& Commands() const { return commands_; }

  ScsiResult Execute(const ScsiCommand& command) override;
  int GetCapabilities(ScsiCapabilitiesRecord& caps) override;

 private:
  struct Track {
    bool audio = false;
    uint8_t session = 1;
    uint32_t start = 0;
    uint32_t sectors = 0;
    int fd = -1;  // the ISO image of a data track
  };
  struct Failure {
    uint32_t lba;
    uint8_t key, asc, ascq;
  };

  void AddTrack(Track t);
  const Track* TrackAt(uint32_t lba) const;
  uint8_t LastSession() const { return tracks_.empty() ? 0 : tracks_.back().session; }
  uint32_t SessionLeadOut(uint8_t session) const;
  const Failure* FailureIn(uint32_t lba, uint32_t count) const;

  ScsiResult Check(uint8_t key, uint8_t asc, uint8_t ascq) const;
  ScsiResult ReadBlocks(const ScsiCommand& c, bool readCd);
  ScsiResult ReadToc(const ScsiCommand& c);
  ScsiResult ReadCapacity(const ScsiCommand& c);
  static ScsiResult Deliver(const ScsiCommand& c, const std::vector<uint8_t>& data);

  std::vector<Track> tracks_;
  std::vector<Failure> failures_;
  std::vector<std::vector<uint8_t>> commands_;
  uint32_t maxTransfer_ = 65536;
  bool mediaChanged_ = false;
  bool disconnected_ = false;
};
