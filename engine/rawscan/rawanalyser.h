// The raw signature scan: handed one sector after the other, it recognises
// where files begin by the signature database and, when the options ask for
// it, MP3 audio by chains of MPEG audio frames and MPEG video by runs of
// program-stream packs. Every find becomes a TRawFile filed under the target
// folder in a subfolder named after its extension. At the end found ZIP and
// compound files are re-typed as Office documents.
//
// Each detector (signature, MP3, MPEG) keeps its own open file, so one
// detector's view of a position never cuts another detector's find short.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDevice;
class TDriveList;
class TFileSig;
class TCustomDrive;
class TFileEndScanner;
class TCustomDirectory;
class TFileSigDataBase;
class TRawDrive;
class TRawFile;
class TStream;

// The program options the scan reads (the ZIP scan limit comes with the
// model's lost-file size options).
struct TRawScanOptions {
  bool FindMPEGAudio = false;
  bool FindMPEGVideo = false;
  bool AnalyseZipFiles = true;
  bool FindOfficeFiles = true;
};

// The values used while the main window has no options object (tests and
// tools set them); they start at the options' defaults.
extern TRawScanOptions RawScanOptions;
// The current option values: those of the main window's options object, or
// RawScanOptions while there is none. Read once when a scan starts.
TRawScanOptions GetRawScanOptions();

// Checks four MPEG audio header bytes; returns the frame length in bytes, or
// 0 when they are not a valid frame header (reserved version, layer, bitrate
// or sampling values, free format, emphasis 2, or a frame under 32 bytes).
uint32_t CheckMpegAudioFrame(const uint8_t* header);

// What a sector holds for the raw scan, worked out from its bytes alone, so
// that it can be done on other threads ahead of the scan: whether a
// signature matches at its start, whether three chained MPEG audio frames
// begin in it, whether an MPEG pack start code begins in it, whether it
// starts with "ID3". A sector without a mark holds none of them.
class TRawSectorMarker {
 public:
  static constexpr uint8_t kSignature = 1;
  static constexpr uint8_t kMp3Chain = 2;
  static constexpr uint8_t kPackStart = 4;
  static constexpr uint8_t kId3 = 8;
  // Everything in every sector: marks that rule nothing out.
  static constexpr uint8_t kAll = 0xFF;

  TRawSectorMarker() = default;
  // database may be nullptr (no signatures); audio and video: whether MP3
  // and MPEG runs are looked for.
  TRawSectorMarker(const TFileSigDataBase* database, uint32_t bytesPerSector, bool audio, bool video)
      : database_(database), bytesPerSector_(bytesPerSector), audio_(audio), video_(video) {}

  // The marks of the sector at data, length bytes as the scan hands them.
  uint8_t Mark(const uint8_t* data, uint32_t length) const;

 private:
  const TFileSigDataBase* database_ = nullptr;
  uint32_t bytesPerSector_ = 512;
  bool audio_ = false;
  bool video_ = false;
};

class TRawAnalyser {
 public:
  // The size of the buffer of the re-typing pass.
  static constexpr size_t kRetypeBufferSize = 16 * 1024 * 1024;
  // The bytes after a sector's start that a scan hands with it, so that
  // every detector sees what it looks ahead for: an MPEG packet of the
  // largest size (6 + 65535 bytes) behind a pack header, three chained MPEG
  // audio frames, and signatures at their offsets.
  static constexpr uint32_t kLookAheadBytes = 80 * 1024;

  // database: the signatures to match (not owned); nullptr takes the main
  // window's.
  explicit TRawAnalyser(const TFileSigDataBase* database = nullptr);
  ~TRawAnalyser();
  TRawAnalyser(const TRawAnalyser&) = delete;
  TRawAnalyser& operator=(const TRawAnalyser&) = delete;

  // Starts a full device scan into a new raw drive's "Root" folder.
  void AnalyseSecStart(TDevice* device);
  // Starts a drive's lost-data search into folder (its "Other Lost").
  void AnalyseSecStart(TCustomDrive* drive, TCustomDirectory* folder);
  // Analyses the sector whose bytes begin at data; length bytes are readable
  // from there (at least one sector; more lets chains look ahead). The MP3
  // and MPEG steps expect consecutive sectors in consecutive calls.
  void AnalyseSec(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length);
  // As AnalyseSec for a sector inside a cluster whose first sector went to
  // AnalyseSec: the open file's end and the MP3 and MPEG chains see it, but
  // no file starts at it by its signature (files start at clusters).
  void AnalyseFollowingSec(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length);
  // The marker of the started scan (its options, database and sector size).
  TRawSectorMarker Marker() const;
  // AnalyseSec for a sector whose marks (TRawSectorMarker) are known: the
  // searches the marks rule out are skipped.
  void AnalyseMarkedSec(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length, uint8_t marks) {
    if (marks == 0 && Idle()) {
      LastSector = sector;
      return;
    }
    Analyse(device, sector, data, length, true, marks);
  }
  // Whether a sector without marks changes nothing but LastSector: no open
  // file is fed to its end detection and no MP3 or MPEG run is open.
  bool Idle() const {
    return !openEndFed_ && FramesInRun == 0 && !Mp3File && Mp3Carry == 0 && MpegState == 0 && !MpegFile &&
           MpegPacks == 0 && MpegCarry == 0;
  }
  // The next sector handed on will not follow the last one: the MP3 run
  // open there ends at endSector (the sector after the last byte handed
  // on, 0 for the sector after the last one handed on), the MPEG run open
  // there too, and neither chain carries into the next call.
  void BreakChains(int64_t endSector);
  // Closes the open files, re-types and captions the finds and, with
  // addDrive, hands the raw drive to the main window's drive list when it
  // holds any file. Never throws.
  void AnalyseSecStop(bool addDrive);
  // As AnalyseSecStop, handing the raw drive to drives (the main window's
  // when nullptr).
  void AnalyseSecStop(bool addDrive, TDriveList* drives);

  // The raw drive of a device scan until AnalyseSecStop hands it on; the
  // caller may take it (tools without a drive list).
  std::unique_ptr<TRawDrive> TakeDrive();

  TDevice* Device = nullptr;
  TCustomDrive* Drive = nullptr;
  TCustomDirectory* TargetFolder = nullptr;
  int64_t LastSector = 0;
  bool InVideo = false;
  // MP3 state.
  uint32_t FramesInRun = 0;
  uint32_t Mp3Carry = 0;
  // MPEG state.
  int MpegState = 0;
  bool Mpeg2 = false;
  uint32_t MpegPacks = 0;
  uint32_t MpegPackets = 0;
  uint32_t MpegCarry = 0;
  // Counters for the progress texts of the driving scans.
  int32_t DrivesAdded = 0;
  int64_t FoldersFound = 0;
  int64_t FilesFound = 0;

  // The open file of each detector (filed in the target folder; borrowed).
  TRawFile* OpenFile = nullptr;
  TRawFile* Mp3File = nullptr;
  TRawFile* MpegFile = nullptr;

 private:
  void ResetState();
  // marks: what MarkSector said of the sector (all bits where unknown).
  void Analyse(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length, bool signatures,
               uint8_t marks);
  uint32_t BytesPerSector() const;
  // The number of sectors the scan covers: the drive's partition, else the
  // device; 0 when unknown.
  int64_t EndSector() const;
  // Cuts the file's size at the end of what the scan covers, so that no size
  // read from a header or worked out from positions reaches past the medium.
  void CutAtEnd(TRawFile* file) const;
  // A new found file named "sector N.EXT", filed and counted.
  TRawFile* AddFile(int64_t sector, const std::string& extension);
  void AnalyseSignature(int64_t sector, const uint8_t* data, uint32_t length);
  // Whether a match of this extension inside an open video belongs to it
  // (is ignored): a JPG, or an MPG inside an MPG.
  bool ContinuesVideo(const std::string& extension) const;
  // chains: whether three chained frames may begin in the sector.
  void AnalyseMP3(int64_t sector, const uint8_t* data, uint32_t length, bool chains);
  // packs: whether a pack start code may begin in the sector.
  void AnalyseMPEG(int64_t sector, const uint8_t* data, uint32_t length, bool packs);
  // Gives the open file of the signature detector its size when it is cut at
  // size bytes (the next find, the end of the scan): the end its structure
  // showed within them, else size (within the size limits). A file that took
  // its signature's default size ends there too when that comes first.
  void CutOpenFile(int64_t size);
  // Whether a find of sig at byte start, expected bytes long, is a copy of
  // the signature's header inside an earlier find of the same signature
  // whose header gave its size (the backup descriptors of a disc image);
  // remembers the find otherwise.
  bool InsideSizedFind(const TFileSig* sig, int64_t start, int64_t expected);
  // Whether the size its header gave the file (already cut at the end of
  // the medium) stands: finds may lie inside earlier ones (a picture inside
  // an archive) until the bytes they share with them reach the bytes from
  // the scan's first sector to the end of the medium. Past that, headers
  // claiming overlapping sizes sector after sector are no more than
  // unsized finds (each ending where the next begins), and all finds
  // together stay a few times those bytes.
  bool TakeSizedFind(const TRawFile& file);
  // Hands the sector to the end detection of the open file while the
  // sectors follow each other from its start; sets the file's size when its
  // end shows.
  void FeedOpenFileEnd(int64_t sector, const uint8_t* data, uint32_t length);
  // Remembers an ID3 version 2 tag that starts the sector, so that the MP3
  // whose frames follow it starts at the tag.
  void NoteId3Tag(int64_t sector, const uint8_t* data, uint32_t length);
  // The file of an MP3 run whose first frame lies at that byte of the
  // medium: the signature detector's open MP3 when the run starts there,
  // else a new file.
  TRawFile* StartMp3File(int64_t firstFrameByte);
  // Closes the MP3 file at an invalid position: at an ID3v1 tag from pos on
  // when the sector holds one, else at the end of the sector.
  void CloseMp3File(int64_t sector, const uint8_t* data, uint32_t length, uint32_t pos, uint32_t limit);
  // Ends the MPEG run; endPos is the end code's last byte, or -1.
  void EndMpegRun(int64_t sector, int64_t endPos);

  void detectOfficeFiles();
  void RetypeFolder(TCustomDirectory* folder, bool zipPhase, int phase, int phases);
  // Shortens a compound file to the end of its last sector in use when the
  // n bytes of it at data hold its header and its whole FAT.
  void CutCompoundFile(TRawFile* file, const uint8_t* data, int64_t n);
  // The ZIP's true size and Office type; *trueSize < 0 when no end was found.
  bool ScanZipFile(TStream& stream, int64_t* trueSize, std::string* type);
  // Renames the file to its new type and moves it into that type's folder.
  void Retype(TRawFile* file, const std::string& type);
  void addFileTypeInfo();

  const TFileSigDataBase* database_;
  TRawScanOptions options_;
  std::unique_ptr<TRawDrive> ownDrive_;
  std::vector<uint8_t> RetypeBuffer;
  int64_t mp3RunSector_ = 0;
  int64_t mp3RunByte_ = 0;
  // The last ID3 version 2 tag that started a sector, and the byte behind it.
  int64_t id3Sector_ = -1;
  int64_t id3End_ = -1;
  // The end detection of OpenFile, the next sector it expects and whether
  // it still gets sectors (bytes stop at a gap in the sectors and at the
  // lost-file size limit).
  std::unique_ptr<TFileEndScanner> openEnd_;
  int64_t openEndNext_ = 0;
  bool openEndFed_ = false;
  // OpenFile's size is its signature's default size, known from none of
  // its own bytes.
  bool openDefaultSize_ = false;
  // The finds whose header gave their size, by signature, while the scan
  // may still be inside them: the signature and the byte behind the find.
  std::vector<std::pair<const TFileSig*, int64_t>> sizedFinds_;
  int64_t sizeLimit_ = 0;
  // The first sector the scan analysed (-1 before), the byte behind the
  // furthest-reaching find whose header gave its size, and how many bytes
  // such finds took inside earlier ones.
  int64_t firstSector_ = -1;
  int64_t sizedEnd_ = 0;
  int64_t sizedOverlap_ = 0;
};
