/*
 * Finds lost files while a medium is scanned sector by sector, and sorts them by type when the
 * scan ends. AnalyseSecStart sets the target folder and clears the state, AnalyseSec or
 * AnalyseFollowingSec takes the sectors in order, and AnalyseSecStop closes what is open and
 * retypes the finds. Three detectors, for signatures, MPEG audio frames and MPEG program streams,
 * keep their open files in OpenFile, Mp3File and MpegFile, where a Size of 0 means that the end is
 * not known yet. Frames and packets that run past a sector are carried into the next one;
 * BreakChains ends such runs at a gap.
 */
#include "engine/rawscan/rawanalyser.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/options.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/shelltypes.h"
#include "core/statusdlg.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "engine/devices/device.h"
#include "engine/model/drivelist.h"
#include "engine/model/modeloptions.h"
#include "engine/rawscan/fileend.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "engine/rawscan/storage.h"
#include "engine/rawscan/zipfile.h"

TRawScanOptions RawScanOptions;

// Without a main form or its options the global RawScanOptions applies. ResetState takes a copy
// for each scan, so a later change does not reach a scan that is running.
TRawScanOptions GetRawScanOptions() {
  if (!MainForm || !MainForm->Options) return RawScanOptions;
  const TOptions& o = *MainForm->Options;
  TRawScanOptions result;
  result.FindMPEGAudio = o.FindMPEGAudio;
  result.FindMPEGVideo = o.FindMPEGVideo;
  result.AnalyseZipFiles = o.AnalyseZipFiles;
  result.FindOfficeFiles = o.FindOfficeFiles;
  return result;
}

namespace {

// Bitrates in kbit/s: MPEG-1 layers I, II, III, then MPEG-2/2.5 layers I,
// II, III.
constexpr uint16_t kBitrates[6][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
// Sampling rates in Hz by the version bits: MPEG 2.5, reserved, MPEG-2,
// MPEG-1.
constexpr uint32_t kSampleRates[4][4] = {
    {11025, 12000, 8000, 0},
    {0, 0, 0, 0},
    {22050, 24000, 16000, 0},
    {44100, 48000, 32000, 0},
};

// Start codes of an MPEG program stream: the prefix 00 00 01 and a byte for the kind, as one
// big-endian number.
constexpr uint32_t kPackStart = 0x000001BA;
constexpr uint32_t kSystemHeader = 0x000001BB;
constexpr uint32_t kProgramEnd = 0x000001B9;
// An ID3v1 tag takes 128 bytes: "TAG", then the title in 30 bytes, then the other fields.
constexpr int kMaxTitle = 30;
constexpr int kTagSize = 128;

std::u16string Number(int64_t value) { return Utf8ToUtf16(std::to_string(value)); }

// The big-endian start code at p, or 0 when 4 bytes do not fit.
uint32_t CodeAt(const uint8_t* data, uint64_t length, uint64_t p) {
  // 0 is no start code, so running out of data fails the comparisons of the callers without a test
  // of its own.
  if (p + 4 > length) return 0;
  return (uint32_t{data[p]} << 24) | (uint32_t{data[p + 1]} << 16) | (uint32_t{data[p + 2]} << 8) | data[p + 3];
}

// Any start code passes: 0x000001E0 >> 8 is 1.
bool IsPacketPrefix(uint32_t code) { return (code >> 8) == 1; }

// The position after the packet at p, or 0 when its length field does not
// fit the data.
uint64_t SkipPacket(const uint8_t* data, uint64_t length, uint64_t p) {
  // The 16-bit length behind the start code counts the bytes after itself: 07 EC is 2028, so the
  // next packet is at p + 2034. The result may lie far behind the data, and the caller then
  // carries the rest into later sectors.
  if (p + 6 > length) return 0;
  return p + 6 + ((uint32_t{data[p + 4]} << 8) | data[p + 5]);
}

// The candidate searches of the MP3 and MPEG steps look at 32 positions at
// a time with AVX2 where the processor has it (asked once), else at 16 with
// SSE2, and finish byte by byte.
#if defined(__x86_64__) && defined(__GNUC__)
#define RAW_SCAN_AVX2 1
bool CpuHasAvx2() {
  // The feature table may not be filled yet while static objects are made.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
const bool kHaveAvx2 = CpuHasAvx2();

// From p on, 32 positions at a time while they lie below limit and their
// four bytes inside the data: the first where 00 00 01 BA begins, else the
// position where the whole steps ended.
__attribute__((target("avx2"))) uint64_t PackStartAvx2(const uint8_t* data, uint64_t length, uint64_t p,
                                                       uint64_t limit) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i ba = _mm256_set1_epi8(static_cast<char>(0xBA));
  // The load at offset 3 reads the bytes p + 3 to p + 34, hence the bound of p + 35.
  for (; p + 32 <= limit && p + 35 <= length; p += 32) {
    const uint8_t* at = data + p;
    // Most stretches hold no 0xBA at all: one compare tells.
    const __m256i b3 = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3)), ba);
    if (_mm256_movemask_epi8(b3) == 0) continue;
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    // The four loads are shifted by one byte each, so lane i compares the bytes p + i to p + i + 3
    // with the code. The lowest set bit of the mask is the first position.
    const __m256i hit = _mm256_and_si256(_mm256_and_si256(_mm256_cmpeq_epi8(b0, zero), _mm256_cmpeq_epi8(b1, zero)),
                                         _mm256_and_si256(_mm256_cmpeq_epi8(b2, one), b3));
    if (const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit)))
      return p + static_cast<uint64_t>(__builtin_ctz(mask));
  }
  return p;
}

// The same for 0xFF followed by a byte with its top three bits set.
__attribute__((target("avx2"))) uint64_t FrameSyncAvx2(const uint8_t* data, uint64_t length, uint64_t p,
                                                       uint64_t limit) {
  const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0xE0));
  // The second load reads up to byte p + 32, hence the bound of p + 33.
  for (; p + 32 <= limit && p + 33 <= length; p += 32) {
    const __m256i first = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p)), ff);
    if (_mm256_movemask_epi8(first) == 0) continue;
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
    const __m256i hit = _mm256_and_si256(first, _mm256_cmpeq_epi8(_mm256_and_si256(second, top), top));
    if (const auto mask = static_cast<uint32_t>(_mm256_movemask_epi8(hit)))
      return p + static_cast<uint64_t>(__builtin_ctz(mask));
  }
  return p;
}

// Whether a frame sync (*sync) or a pack start code (*pack) begins in the
// whole steps of 32 positions from 0 that lie below limit with their four
// bytes inside the data, looked at without a branch per step; returns the
// position where the steps ended.
__attribute__((target("avx2"))) uint64_t StartCodesAvx2(const uint8_t* data, uint64_t length, uint64_t limit,
                                                        bool* sync, bool* pack) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  const __m256i ba = _mm256_set1_epi8(static_cast<char>(0xBA));
  const __m256i ff = _mm256_set1_epi8(static_cast<char>(0xFF));
  const __m256i top = _mm256_set1_epi8(static_cast<char>(0xE0));
  // Hits are only gathered with OR here; the position of a hit is left to the searches that
  // follow.
  __m256i syncs = zero, packs = zero;
  uint64_t p = 0;
  // With 512 bytes of data and a limit of 512 the last step starts at 448 and the steps end at
  // 480, since 480 + 35 exceeds 512. The caller must look at the remaining 32 positions itself.
  for (; p + 32 <= limit && p + 35 <= length; p += 32) {
    const __m256i b0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p));
    const __m256i b1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 1));
    const __m256i b2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 2));
    const __m256i b3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + p + 3));
    syncs = _mm256_or_si256(syncs, _mm256_and_si256(_mm256_cmpeq_epi8(b0, ff),
                                                    _mm256_cmpeq_epi8(_mm256_and_si256(b1, top), top)));
    const __m256i zeros = _mm256_and_si256(_mm256_cmpeq_epi8(b0, zero), _mm256_cmpeq_epi8(b1, zero));
    packs = _mm256_or_si256(packs, _mm256_and_si256(zeros, _mm256_and_si256(_mm256_cmpeq_epi8(b2, one),
                                                                            _mm256_cmpeq_epi8(b3, ba))));
  }
  *sync = _mm256_movemask_epi8(syncs) != 0;
  *pack = _mm256_movemask_epi8(packs) != 0;
  return p;
}
#endif

// The first pack start code (00 00 01 BA) at or after from that begins
// below limit and fits the data; limit when there is none.
uint64_t FindPackStart(const uint8_t* data, uint64_t length, uint64_t from, uint64_t limit) {
  // Each stage goes on where the one before stopped, and the byte loop does the rest, or
  // everything where no vector code is built in. Only the first byte must lie below limit: a code
  // that runs on into the data behind limit is still found.
  uint64_t p = from;
#ifdef RAW_SCAN_AVX2
  if (kHaveAvx2) p = PackStartAvx2(data, length, p, limit);
#endif
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1);
  const __m128i ba = _mm_set1_epi8(static_cast<char>(0xBA));
  // The load at offset 3 reads up to byte p + 18, hence the bound of p + 19.
  for (; p + 16 <= limit && p + 19 <= length; p += 16) {
    const auto load = [data, p](int k) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + k)); };
    const __m128i hit = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), zero), _mm_cmpeq_epi8(load(1), zero)),
                                      _mm_and_si128(_mm_cmpeq_epi8(load(2), one), _mm_cmpeq_epi8(load(3), ba)));
    if (const int mask = _mm_movemask_epi8(hit)) return p + static_cast<uint64_t>(__builtin_ctz(mask));
  }
#endif
  // Testing for 0xBA first drops long runs of zeros with one comparison per position.
  for (; p < limit && p + 4 <= length; ++p)
    if (data[p + 3] == 0xBA && data[p + 2] == 1 && data[p + 1] == 0 && data[p] == 0) return p;
  return limit;
}

// The first position at or after from, below limit, where an MPEG audio
// frame header can begin: 0xFF and a byte with its top three bits set
// (the 11-bit sync); limit when there is none.
uint64_t FindFrameSync(const uint8_t* data, uint64_t length, uint64_t from, uint64_t limit) {
  // limit must not exceed length, because the byte loop reads data[p] before it looks at length.
  // Callers pass the smaller of the two.
  uint64_t p = from;
#ifdef RAW_SCAN_AVX2
  if (kHaveAvx2) p = FrameSyncAvx2(data, length, p, limit);
#endif
#ifdef __SSE2__
  const __m128i ff = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xE0));
  for (; p + 16 <= limit && p + 17 <= length; p += 16) {
    const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p));
    const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + p + 1));
    const __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(first, ff), _mm_cmpeq_epi8(_mm_and_si128(second, top), top));
    if (const int mask = _mm_movemask_epi8(hit)) return p + static_cast<uint64_t>(__builtin_ctz(mask));
  }
#endif
  // A 0xFF in the last byte of the data is no hit, as its second byte cannot be seen.
  for (; p < limit; ++p)
    if (data[p] == 0xFF && p + 1 < length && (data[p + 1] & 0xE0) == 0xE0) return p;
  return limit;
}

// Whether three chained MPEG audio frames start at pos.
bool Mp3ChainAt(const uint8_t* data, uint32_t length, uint32_t pos) {
  // The three headers must lie in the data, but the third frame's body need not. With frames of
  // 417 bytes at position 0 the headers stand at 0, 417 and 834, so 838 bytes are needed, more
  // than one sector of 512.
  uint64_t at = pos;
  for (int frame = 0; frame < 3; ++frame) {
    if (at + 4 > length) return false;
    const uint32_t frameLength = CheckMpegAudioFrame(data + at);
    if (frameLength == 0) return false;
    at += frameLength;
  }
  return true;
}

// The ID3 title as a file name: trailing blanks and control characters cut,
// characters not allowed in file names replaced.
std::u16string TitleName(const uint8_t* title, size_t n) {
  while (n > 0 && title[n - 1] <= 0x20) --n;
  std::u16string name;
  // Bytes from 0x80 up become the UTF-16 units of the same value, that is Latin-1. A title of
  // blanks only leaves the name empty.
  for (size_t i = 0; i < n; ++i) name += static_cast<char16_t>(title[i] < 0x20 ? '_' : title[i]);
  if (!name.empty()) ReplaceInvalidFileNameChars(name);
  return name;
}

}  // namespace

// Returns the length of the frame whose header starts at h, header included, or 0 when the header
// is refused. Four bytes must be readable. FF FB 90 00 is MPEG-1 (version bits 3), layer III
// (layer bits 1), bitrate index 9 = 128 kbit/s and rate index 0 = 44100 Hz, so the frame has
// 144000 * 128 / 44100 = 417 bytes.
uint32_t CheckMpegAudioFrame(const uint8_t* h) {
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0) return 0;
  const uint32_t version = (h[1] >> 3) & 3;
  const uint32_t layer = (h[1] >> 1) & 3;
  const uint32_t bitrateIndex = h[2] >> 4;
  const uint32_t rateIndex = (h[2] >> 2) & 3;
  // Refuses reserved values, and the bitrate indexes 0 (free format) and 15, which give no length.
  // Version 1 and rate index 3 must go before the tables are used: their sampling rate is 0 and
  // would be divided by.
  if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 || (h[3] & 3) == 2)
    return 0;
  const uint32_t padding = (h[2] >> 1) & 1;
  const uint32_t row = (version == 3 ? 0 : 3) + (3 - layer);
  const uint32_t kbps = kBitrates[row][bitrateIndex];
  const uint32_t rate = kSampleRates[version][rateIndex];
  uint32_t frame = 0;
  if (layer == 3)
    frame = (12000 * kbps / rate + padding) * 4;
  else if (layer == 2 || version == 3)
    frame = 144000 * kbps / rate + padding;
  else
    frame = 72000 * kbps / rate + padding;
  // 8 kbit/s at 24000 Hz would give 24 bytes and counts as no frame.
  return frame >= 32 ? frame : 0;
}

TRawAnalyser::TRawAnalyser(const TFileSigDataBase* database) : database_(database) {}

TRawAnalyser::~TRawAnalyser() = default;

// Passes the scan's own drive to the caller. Drive and TargetFolder point into it and are cleared
// first. The result is null after a scan into a caller's drive, after a scan without finds and
// once the drive went to a drive list.
std::unique_ptr<TRawDrive> TRawAnalyser::TakeDrive() {
  if (ownDrive_ && Drive == ownDrive_.get()) {
    Drive = nullptr;
    TargetFolder = nullptr;
  }
  return std::move(ownDrive_);
}

// Runs at the start of both kinds of scan. Everything carried from sector to sector must be reset
// here, or a second scan would continue runs of the first.
void TRawAnalyser::ResetState() {
  OpenFile = Mp3File = MpegFile = nullptr;
  InVideo = false;
  LastSector = 0;
  FramesInRun = Mp3Carry = 0;
  MpegState = 0;
  Mpeg2 = false;
  MpegPacks = MpegPackets = MpegCarry = 0;
  DrivesAdded = 0;
  FoldersFound = FilesFound = 0;
  id3Sector_ = id3End_ = -1;
  openEnd_.reset();
  openEndFed_ = false;
  openDefaultSize_ = false;
  sizedFinds_.clear();
  firstSector_ = -1;
  sizedEnd_ = sizedOverlap_ = 0;
  const TModelOptions model = GetModelOptions();
  // The limit bounds how many bytes of an open file are fed to its end scanner; the maximum stands
  // for no limit.
  sizeLimit_ = model.limitLostMaxSize && model.LostMaxSize > 0 ? model.LostMaxSize : std::numeric_limits<int64_t>::max();
  options_ = GetRawScanOptions();
  // A database given to the constructor wins over the main form's.
  if (!database_ && MainForm) database_ = MainForm->FileSigDB;
}

// Starts a scan of a whole device into a new drive that the analyser owns until AnalyseSecStop or
// TakeDrive passes it on.
void TRawAnalyser::AnalyseSecStart(TDevice* device) {
  ownDrive_ = std::make_unique<TRawDrive>(device);
  Device = device;
  Drive = ownDrive_.get();
  TargetFolder = Drive->RootDir.get();
  ResetState();
  DebugOutput("TRawAnalyser.AnalyseSecStart: TDevice RawFS Analyser started...", 2);
}

// Starts a scan that adds its finds to a folder of the caller. No drive is owned then, so
// AnalyseSecStop adds none to a list, whatever addDrive says.
void TRawAnalyser::AnalyseSecStart(TCustomDrive* drive, TCustomDirectory* folder) {
  ownDrive_.reset();
  Device = drive ? drive->Device : nullptr;
  Drive = drive;
  TargetFolder = folder;
  if (folder) folder->Drive = drive;
  ResetState();
  DebugOutput("TRawAnalyser.AnalyseSecStart: TCustomDrive RawFS analyser started...", 2);
}

// Falls back to 512 when there is no device or it reports 0, so that sector arithmetic never
// multiplies by 0.
uint32_t TRawAnalyser::BytesPerSector() const {
  return Device && Device->BytesPerSector ? Device->BytesPerSector : 512;
}

// A partition's sector count goes before the device's total. 0 means that the end is unknown, and
// CutAtEnd then cuts nothing.
int64_t TRawAnalyser::EndSector() const {
  if (Drive && Drive->PartSectors > 0) return Drive->PartSectors;
  return Device ? Device->TotalSec : 0;
}

// With the medium ending at sector 1000, a file from sector 990 has room for 10 * 512 = 5120
// bytes. Sizes are only lowered, and a null file is accepted.
void TRawAnalyser::CutAtEnd(TRawFile* file) const {
  const int64_t end = EndSector();
  if (!file || end <= 0) return;
  const int64_t room = std::max<int64_t>(end - file->StartSector, 0) * BytesPerSector();
  if (file->Size > room) {
    DebugOutput(StrFormat("TRawAnalyser: %s: size %lld cut at the end of the medium to %lld",
                          Utf16ToUtf8(file->GetName()).c_str(), static_cast<long long>(file->Size),
                          static_cast<long long>(room)),
                3);
    file->Size = room;
  }
}

// Files a find in the subfolder named after its extension, as "sector 2048.JPG" for example. The
// folder owns the file and the result only points to it. nullptr means that there is no target or
// that the folder refused the file.
TRawFile* TRawAnalyser::AddFile(int64_t sector, const std::string& extension) {
  if (!TargetFolder) return nullptr;
  auto file = std::make_unique<TRawFile>();
  file->StartSector = sector;
  file->Extension = extension;
  file->Name = u"sector " + Number(sector) + u"." + Utf8ToUtf16(extension);
  file->Flags |= ifLost;
  file->Drive = Drive;
  TRawFile* raw = file.get();
  // A refused file comes back as the result and is destroyed right here, so raw must not be used
  // on this path.
  if (TargetFolder->AddToSubfolder(Utf8ToUtf16(extension), std::move(file))) return nullptr;
  ++FilesFound;
  return raw;
}

// kAll sets every mark, so each detector searches the sector itself instead of relying on a result
// from Mark.
void TRawAnalyser::AnalyseSec(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length) {
  Analyse(device, sector, data, length, true, TRawSectorMarker::kAll);
}

// Leaves the signature step out; the open file is still fed and the audio and video runs still go
// on.
void TRawAnalyser::AnalyseFollowingSec(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length) {
  Analyse(device, sector, data, length, false, TRawSectorMarker::kAll);
}

// To be taken after AnalyseSecStart, which loads the options and, where none was given, the
// database.
TRawSectorMarker TRawAnalyser::Marker() const {
  return TRawSectorMarker(database_, BytesPerSector(), options_.FindMPEGAudio, options_.FindMPEGVideo);
}

// Tells which detectors could start something in this sector. Only the data passed in counts,
// nothing from earlier sectors, so runs that come in from the sector before are left to Analyse.
uint8_t TRawSectorMarker::Mark(const uint8_t* data, uint32_t length) const {
  if (!data || length == 0) return 0;
  uint8_t marks = 0;
  if (database_ && database_->Match(data, length, nullptr)) marks |= kSignature;
  const uint32_t limit = std::min(length, bytesPerSector_);
  if (!audio_ && !video_) return marks;
  // Most sectors hold neither start code: one pass tells, and only a sector
  // with a frame sync is searched for a chain.
  bool sync = true, pack = true;
#ifdef RAW_SCAN_AVX2
  if (kHaveAvx2) {
    const uint64_t p = StartCodesAvx2(data, length, limit, &sync, &pack);
    // The steps leave a tail shorter than a step, or one that lacks the bytes behind it; it is
    // searched only when they found nothing. Without AVX2 both flags stay true and the full
    // searches below decide.
    if (!sync) sync = FindFrameSync(data, length, p, limit) < limit;
    if (!pack) pack = FindPackStart(data, length, p, limit) < limit;
  }
#endif
  if (audio_) {
    if (length >= 3 && data[0] == 'I' && data[1] == 'D' && data[2] == '3') marks |= kId3;
    // After a candidate without a chain the search goes on one byte later, since the next byte can
    // begin a sync of its own, as in FF FF FB.
    for (uint64_t pos = sync ? FindFrameSync(data, length, 0, limit) : limit; pos < limit;
         pos = FindFrameSync(data, length, pos + 1, limit)) {
      if (Mp3ChainAt(data, length, static_cast<uint32_t>(pos))) {
        marks |= kMp3Chain;
        break;
      }
    }
  }
  if (video_ && pack && FindPackStart(data, length, 0, limit) < limit) marks |= kPackStart;
  return marks;
}

// The order of the steps matters. A signature comes first, because it may close the open file and
// start another whose scanner must get this same sector. It may also set InVideo, which keeps the
// audio and MPEG steps off this sector. The end scanner comes next, and when it finds a video's
// end it clears InVideo, so both steps run again from this sector on.
void TRawAnalyser::Analyse(TDevice* device, int64_t sector, const uint8_t* data, uint32_t length, bool signatures,
                           uint8_t marks) {
  if (!data || length == 0) return;
  if (device) Device = device;
  // The first sector counts in TakeSizedFind, which measures the scanned range from it.
  if (firstSector_ < 0) firstSector_ = sector;
  if (signatures && (marks & TRawSectorMarker::kSignature)) AnalyseSignature(sector, data, length);
  FeedOpenFileEnd(sector, data, length);
  if (!InVideo) {
    if (options_.FindMPEGAudio) {
      if (marks & TRawSectorMarker::kId3) NoteId3Tag(sector, data, length);
      AnalyseMP3(sector, data, length, marks & TRawSectorMarker::kMp3Chain);
    }
    if (options_.FindMPEGVideo) AnalyseMPEG(sector, data, length, marks & TRawSectorMarker::kPackStart);
  }
  // Updated last: AnalyseSecStop and BreakChains close open files behind this sector.
  LastSector = sector;
}

bool TRawAnalyser::ContinuesVideo(const std::string& extension) const {
  // Pictures inside a video are its frames; the packs of an MPEG program
  // stream that begin at a sector (every pack of a DVD's 2048-byte packs)
  // carry the stream's own signature and belong to the open stream.
  return extension == "JPG" || (extension == "MPG" && OpenFile && OpenFile->Extension == "MPG");
}

// Adds a find and makes it the open file. The size comes from the header when expected is at least
// 1, else from the signature's default; otherwise it is 0 and an end scanner, the next find or the
// end of the scan decides.
void TRawAnalyser::AnalyseSignature(int64_t sector, const uint8_t* data, uint32_t length) {
  if (!database_) return;
  int64_t expected = 0;
  const TFileSig* sig = database_->Match(data, length, &expected);
  if (!sig || (InVideo && ContinuesVideo(sig->Extension))) return;
  // A header that fits into an earlier sized find of the same signature is part of that find. It
  // is passed over and the open file stays open.
  if (expected >= 1 && InsideSizedFind(sig, sector * static_cast<int64_t>(BytesPerSector()), expected)) return;
  // A signature that does not belong to the video ends it, even if the new file is then refused.
  InVideo = false;
  TRawFile* file = AddFile(sector, sig->Extension);
  if (!file) return;
  InVideo = sig->Extension == "AVI" || sig->Extension == "MPG";
  const bool defaultSize = expected < 1 && sig->DefaultSize >= 1;
  file->SetSize(expected >= 1 ? expected : defaultSize ? sig->DefaultSize : 0);
  CutAtEnd(file);
  // A claimed size that overlaps too much is dropped, and the find is treated as unsized from here
  // on, with a scanner if its type has one.
  if (expected >= 1 && !TakeSizedFind(*file)) file->Size = 0;
  // Has to run before OpenFile, openDefaultSize_ and openEnd_ are replaced, since CutOpenFile
  // reads all three. A file opened at sector 100 and followed by a find at 140 gets at most 40 *
  // 512 = 20480 bytes.
  if (OpenFile) CutOpenFile((sector - OpenFile->StartSector) * static_cast<int64_t>(BytesPerSector()));
  OpenFile = file;
  openDefaultSize_ = defaultSize;
  openEnd_.reset();
  if (file->Size == 0) openEnd_ = CreateFileEndScanner(file->Extension);
  // Analyse feeds the scanner right after this step, so the first sector it expects is this one.
  openEndNext_ = sector;
  openEndFed_ = openEnd_ != nullptr;
}

// Ends the open file at size bytes or earlier. A size taken from the header stays as it is, an
// unknown one becomes size, and a default one is only lowered. OpenFile keeps its value; the
// callers replace or clear it.
void TRawAnalyser::CutOpenFile(int64_t size) {
  if (OpenFile && OpenFile->Size == 0) {
    OpenFile->SetSize(size);
    // The scanner may know a better end from what it was fed; it counts only when it lies before
    // the cut.
    const int64_t end = openEnd_ ? openEnd_->EndAtCut() : -1;
    if (end > 0 && end < OpenFile->Size) OpenFile->Size = end;
    CutAtEnd(OpenFile);
  } else if (OpenFile && openDefaultSize_ && size > 0 && size < OpenFile->Size) {
    // A default size is a guess: the next find or the end of the scan
    // bounds it, so that finds never overlap by a guess.
    OpenFile->Size = size;
  }
  openEnd_.reset();
  openEndFed_ = false;
  openDefaultSize_ = false;
}

// Accepts a header's size unless the accepted finds together overlap by more bytes than the
// scanned range holds. With a first find over the bytes 0 to 10000, a second from 4096 to 14096
// shares 10000 - 4096 = 5904. When the end of the medium is unknown the budget is 0 and any
// overlap is refused.
bool TRawAnalyser::TakeSizedFind(const TRawFile& file) {
  const int64_t start = file.StartSector * static_cast<int64_t>(BytesPerSector());
  const int64_t end = start + file.Size;
  const int64_t shared = std::max<int64_t>(0, std::min(end, sizedEnd_) - start);
  const int64_t budget = std::max<int64_t>(0, EndSector() - std::max<int64_t>(firstSector_, 0)) *
                         static_cast<int64_t>(BytesPerSector());
  if (shared > budget - sizedOverlap_) {
    DebugOutput(StrFormat("TRawAnalyser: %s: the size of its header overlaps earlier finds too often; its end is "
                          "looked for as for an unsized find",
                          Utf16ToUtf8(file.GetName()).c_str()),
                3);
    return false;
  }
  sizedOverlap_ += shared;
  // The furthest end is kept, not the latest, because a short find may lie inside a long one.
  sizedEnd_ = std::max(sizedEnd_, end);
  return true;
}

// True when an earlier find of the same signature reaches over start and has room for expected
// bytes: inside a find that ends at 1000000, a header at 400000 with up to 600000 bytes belongs to
// it. If not, the call also remembers the new find, so it must be made just once per find.
bool TRawAnalyser::InsideSizedFind(const TFileSig* sig, int64_t start, int64_t expected) {
  // Finds the scan has passed are forgotten.
  std::erase_if(sizedFinds_, [start](const auto& find) { return find.second <= start; });
  for (const auto& [outer, end] : sizedFinds_)
    if (outer == sig && expected <= end - start) return true;
  // A few finds are enough to see the copies inside them; headers claiming
  // overlapping sizes on every sector must not make each find slower.
  constexpr size_t kSizedFinds = 64;
  // New finds are appended, so the first one is the oldest.
  if (sizedFinds_.size() == kSizedFinds) sizedFinds_.erase(sizedFinds_.begin());
  sizedFinds_.emplace_back(sig, start + expected);
  return false;
}

// Feeds the open file's scanner one sector at a time as long as the sectors follow each other
// without a gap. After openEndFed_ is cleared the scanner itself may live on, for EndAtCut.
void TRawAnalyser::FeedOpenFileEnd(int64_t sector, const uint8_t* data, uint32_t length) {
  if (!openEndFed_) return;
  if (!OpenFile || OpenFile->Size != 0 || sector != openEndNext_) {
    // The sectors no longer follow the file (a lost-data search skips the
    // clusters in use): what was fed still counts when the file is cut.
    openEndFed_ = false;
    return;
  }
  const int64_t room = sizeLimit_ - openEnd_->Position();
  // The data may run on behind the sector, and those bytes come again with the next one; only the
  // sector's own bytes are fed, and none beyond the size limit.
  const uint32_t n = static_cast<uint32_t>(std::min<int64_t>({length, BytesPerSector(), room}));
  if (n == 0) {
    openEndFed_ = false;
    return;
  }
  ++openEndNext_;
  // A positive result is the end of the file in bytes from its start, and no more sectors are fed.
  const int64_t end = openEnd_->Feed(data, n);
  if (end > 0) {
    OpenFile->Size = end;
    CutAtEnd(OpenFile);
    openEnd_.reset();
    openEndFed_ = false;
    // A video whose end has shown holds no more of the pictures and packs
    // that follow.
    InVideo = false;
  }
}

// Remembers where an ID3v2 tag begins and ends, so that StartMp3File can begin the file at its
// tag. A header with another version or a size byte above 0x7F leaves the tag noted before in
// place.
void TRawAnalyser::NoteId3Tag(int64_t sector, const uint8_t* data, uint32_t length) {
  if (length < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3' || data[3] < 2 || data[3] > 4 ||
      data[4] == 0xFF)
    return;
  uint32_t size = 0;
  for (int k = 6; k < 10; ++k) {
    if (data[k] & 0x80) return;
    // Each size byte carries 7 bits: 00 00 02 01 is 2 * 128 + 1 = 257, so the tag takes 267 bytes
    // with its 10-byte header.
    size = size << 7 | data[k];
  }
  const bool footer = data[3] == 4 && (data[5] & 0x10);
  id3Sector_ = sector;
  // A byte position on the medium, comparable with that of the first frame. A version 4 tag may
  // have a footer of 10 more bytes.
  id3End_ = sector * static_cast<int64_t>(BytesPerSector()) + 10 + size + (footer ? 10 : 0);
}

// Returns the file for a run of frames. It begins at the sector of the first frame, or at the
// tag's sector when the tag ended at most kTagGap bytes before that frame.
TRawFile* TRawAnalyser::StartMp3File(int64_t firstFrameByte) {
  // Frames follow their tag directly, or after a little padding.
  constexpr int64_t kTagGap = 4096;
  int64_t start = mp3RunSector_;
  // With a tag that ends at byte 10267 and a frame at 10300 the gap is 33, so the file starts with
  // the tag. Frames before the tag's end do not count as following it.
  if (id3End_ >= 0 && firstFrameByte >= id3End_ && firstFrameByte - id3End_ <= kTagGap) start = id3Sector_;
  if (OpenFile && OpenFile->StartSector == start && OpenFile->Extension == "MP3" && OpenFile->Size == 0) {
    // The signature detector found the same file by its tag: the MP3
    // detector takes it over and ends it with its frames.
    TRawFile* file = OpenFile;
    // The file leaves the signature detector, so the next signature will not cut it and no scanner
    // is fed for it.
    OpenFile = nullptr;
    openEnd_.reset();
    openEndFed_ = false;
    openDefaultSize_ = false;
    return file;
  }
  return AddFile(start, "MP3");
}

// Follows frames from header to header across sectors. A frame of 417 bytes at position 400 of a
// 512-byte sector moves pos to 817, and Mp3Carry = 305 is where the next header is expected in the
// next sector. The first position without a valid header ends the run.
void TRawAnalyser::AnalyseMP3(int64_t sector, const uint8_t* data, uint32_t length, bool chains) {
  const uint32_t bps = BytesPerSector();
  const uint32_t limit = std::min(length, bps);
  uint64_t pos = Mp3Carry;
  // Outside a run a sector without a chain holds nothing for this step.
  if (FramesInRun == 0 && !Mp3File && !chains) pos = limit;
  while (pos < limit) {
    if (FramesInRun == 0 && !Mp3File) {
      // Outside a run only a frame sync can start one.
      pos = FindFrameSync(data, length, pos, limit);
      if (pos >= limit) break;
    }
    uint32_t frame = pos + 4 <= length ? CheckMpegAudioFrame(data + pos) : 0;
    // Before a file is open each frame must itself start a chain of three, which keeps chance
    // syncs out. Once it is open a single valid header is enough; otherwise the last two frames of
    // a file would fail the test.
    if (frame && !Mp3File && !Mp3ChainAt(data, length, static_cast<uint32_t>(pos))) frame = 0;
    if (frame) {
      if (FramesInRun == 0) {
        mp3RunSector_ = sector;
        mp3RunByte_ = sector * static_cast<int64_t>(bps) + static_cast<int64_t>(pos);
      }
      // The third frame with a chain opens the file, so five frames in a row are needed. The
      // comparison is with exactly 3, so a refused file is not tried again at each further frame.
      if (++FramesInRun == 3) Mp3File = StartMp3File(mp3RunByte_);
      pos += frame;
      continue;
    }
    FramesInRun = 0;
    // The run broke at pos, which is where an ID3v1 tag behind the last frame would begin.
    if (Mp3File) CloseMp3File(sector, data, length, static_cast<uint32_t>(pos), limit);
    ++pos;
  }
  Mp3Carry = pos > bps ? static_cast<uint32_t>(pos - bps) : 0;
}

// Ends the file with an ID3v1 tag that begins between pos and the end of the sector, or else with
// the whole sector. A tag's title also replaces the file's name.
void TRawAnalyser::CloseMp3File(int64_t sector, const uint8_t* data, uint32_t length, uint32_t pos, uint32_t limit) {
  TRawFile* file = Mp3File;
  Mp3File = nullptr;
  const int64_t bps = BytesPerSector();
  const uint64_t blankEnd = std::min<uint64_t>(length, static_cast<uint64_t>(bps) + kTagSize);
  for (uint64_t i = pos; i < limit && i + 3 <= length; ++i) {
    if (data[i] != 'T' || data[i + 1] != 'A' || data[i + 2] != 'G') continue;
    int blanks = 0;
    for (uint64_t j = i + 3; j < blankEnd; ++j) blanks += data[j] == 0 || data[j] == ' ';
    // The fixed-width fields of a tag are mostly padded with zeros or blanks. More than eight of
    // them are asked for, so that the three letters alone do not pass for a tag.
    if (blanks <= 8) continue;
    if (file->Size == 0) {
      const size_t titleLength = static_cast<size_t>(std::min<uint64_t>(kMaxTitle, length - (i + 3)));
      const std::u16string title = TitleName(data + i + 3, titleLength);
      if (!title.empty()) file->Name = title + u".MP3";
      // For a file from sector 100 and a tag at byte 200 of sector 110 this gives 10 * 512 + 200 +
      // 128 = 5448.
      file->Size = (sector - file->StartSector) * bps + static_cast<int64_t>(i) + kTagSize;
      CutAtEnd(file);
    }
    return;
  }
  if (file->Size == 0) file->Size = (sector - file->StartSector + 1) * bps;
  CutAtEnd(file);
}

// Closes the open MPEG file, if there is one, and resets the run; it may be called without either.
// endPos is the last byte of the program end code in this sector, or -1 to take the whole sector.
// From sector 100, an endPos of 203 in sector 104 gives 4 * 512 + 204 = 2252 bytes.
void TRawAnalyser::EndMpegRun(int64_t sector, int64_t endPos) {
  if (MpegFile && MpegFile->Size == 0) {
    const int64_t bps = BytesPerSector();
    const int64_t sectors = sector - MpegFile->StartSector;
    MpegFile->Size = endPos >= 0 ? sectors * bps + endPos + 1 : (sectors + 1) * bps;
    CutAtEnd(MpegFile);
  }
  MpegFile = nullptr;
  MpegPacks = MpegPackets = 0;
  MpegState = 0;
}

// Follows a program stream. State 0 expects a pack header at p, state 1 a packet or the next pack.
// A file opens when a pack with at least one packet is followed directly by another pack start;
// after that, single packets are followed from sector to sector.
void TRawAnalyser::AnalyseMPEG(int64_t sector, const uint8_t* data, uint32_t length, bool packs) {
  const uint32_t bps = BytesPerSector();
  const uint64_t limit = std::min(length, bps);
  uint64_t p = MpegCarry;
  while (p < limit) {
    // With no run going on, nothing but a pack start can begin one, so the search jumps to it or
    // leaves the sector.
    if (MpegState == 0 && !MpegFile && MpegPacks == 0) {
      if (!packs) break;
      p = FindPackStart(data, length, p, limit);
      if (p >= limit) break;
    }
    const uint32_t code = CodeAt(data, length, p);
    if (code == kProgramEnd) {
      // p + 3 is the last byte of the 4-byte end code, which still belongs to the file.
      EndMpegRun(sector, static_cast<int64_t>(p) + 3);
      p += 4;
      continue;
    }
    if (MpegState == 1) {
      if (code == kPackStart) {
        // p stays where it is, so the pack header is read again in state 0.
        MpegState = 0;
        continue;
      }
      // A packet at 500 with length 2028 ends at 2534, behind the sector. The loop then stops and
      // MpegCarry becomes 2534 - 512 = 2022, which lets the following sectors pass until the next
      // start code is due.
      const uint64_t next = IsPacketPrefix(code) ? SkipPacket(data, length, p) : 0;
      if (next) {
        ++MpegPackets;
        p = next;
        continue;
      }
      EndMpegRun(sector, -1);
      ++p;
      continue;
    }
    // State 0.
    const bool mpeg1 = code == kPackStart && p + 5 <= length && (data[p + 4] >> 4) == 2;
    // The byte behind the start code tells the version: MPEG-1 begins with the bits 0010, as in
    // 0x21, and MPEG-2 with 01, as in 0x44.
    const bool mpeg2 = code == kPackStart && p + 5 <= length && (data[p + 4] >> 6) == 1;
    if (!mpeg1 && !mpeg2) {
      EndMpegRun(sector, -1);
      ++p;
      continue;
    }
    Mpeg2 = mpeg2;
    ++MpegPacks;
    // The pack header takes 12 bytes in MPEG-1 and 14 in MPEG-2. A system header behind it has a
    // length field like a packet and is skipped the same way; q becomes 0 when that field does not
    // fit the data.
    uint64_t q = p + (mpeg2 ? 14 : 12);
    if (CodeAt(data, length, q) == kSystemHeader) q = SkipPacket(data, length, q);
    if (q == 0) {
      EndMpegRun(sector, -1);
      ++p;
      continue;
    }
    // An open file needs no further proof, so its packets are taken one at a time in state 1 and
    // may reach into later sectors.
    if (MpegFile) {
      p = q;
      MpegState = 1;
      continue;
    }
    // Before a file is open the whole pack is looked at ahead, within the data at hand.
    uint32_t packets = 0;
    for (uint32_t c = CodeAt(data, length, q); IsPacketPrefix(c) && c != kPackStart && c != kProgramEnd;
         c = CodeAt(data, length, q)) {
      const uint64_t next = SkipPacket(data, length, q);
      if (next == 0) break;
      ++packets;
      ++MpegPackets;
      q = next;
    }
    if (packets >= 1 && CodeAt(data, length, q) == kPackStart) {
      MpegFile = AddFile(sector, "MPG");
      // The loop goes on at the second pack, which is now read with the file open and leads to
      // state 1.
      p = q;
      continue;
    }
    EndMpegRun(sector, -1);
    ++p;
  }
  MpegCarry = p > bps ? static_cast<uint32_t>(p - bps) : 0;
}

// Ends the audio and MPEG runs where the sectors stop following each other; the signature
// detector's open file is left alone. endSector is the first sector that no longer belongs to the
// runs, and a value not above LastSector is replaced by LastSector + 1.
void TRawAnalyser::BreakChains(int64_t endSector) {
  const int64_t end = endSector > LastSector ? endSector : LastSector + 1;
  if (Mp3File) {
    if (Mp3File->Size == 0) Mp3File->Size = (end - Mp3File->StartSector) * static_cast<int64_t>(BytesPerSector());
    CutAtEnd(Mp3File);
    Mp3File = nullptr;
  }
  FramesInRun = 0;
  Mp3Carry = 0;
  // EndMpegRun counts its sector as part of the file, hence end - 1.
  if (MpegFile || MpegState != 0 || MpegPacks != 0) EndMpegRun(end - 1, -1);
  // The carries point into a sector that does not come next any more, so they go with the runs.
  MpegCarry = 0;
}

void TRawAnalyser::AnalyseSecStop(bool addDrive) { AnalyseSecStop(addDrive, nullptr); }

// Closes the open files, sorts the finds and passes the drive on. With a drive list at hand the
// drive goes there; with addDrive off or no list it stays for TakeDrive. An exception is logged
// and ends the work early.
void TRawAnalyser::AnalyseSecStop(bool addDrive, TDriveList* drives) {
  DebugOutput("TRawAnalyser.AnalyseSecStop entered...", 2);
  try {
    const int64_t bps = BytesPerSector();
    // The last sector belongs to the file, hence + 1. CutOpenFile also lets the scanner shorten
    // the result.
    if (OpenFile) CutOpenFile((LastSector - OpenFile->StartSector + 1) * bps);
    for (TRawFile* file : {Mp3File, MpegFile})
      if (file && file->Size == 0) file->Size = (LastSector - file->StartSector + 1) * bps;
    for (TRawFile* file : {OpenFile, Mp3File, MpegFile}) CutAtEnd(file);
    OpenFile = Mp3File = MpegFile = nullptr;
    if (TargetFolder && TargetFolder->ChildCount() > 0) {
      // Retyping comes first: it looks for folders named exactly ZIP and MOF and files by the bare
      // type, while addFileTypeInfo lengthens these names. The items are counted after both.
      detectOfficeFiles();
      addFileTypeInfo();
      TargetFolder->getitemscount(FoldersFound, FilesFound, true);
      if (addDrive && ownDrive_) {
        ownDrive_->Name = FillPlaceholders(Translate("RawFS (%d lost files)"), {Number(FilesFound)});
        DebugOutput(StrFormat("TRawAnalyser.AnalyseSecStop: Adding RawFS drive (%d lost files)...",
                              static_cast<int>(FilesFound)),
                    2);
        if (!drives && MainForm) drives = MainForm->DriveList;
        if (drives) {
          // Both pointers lead into the drive and are cleared before the list takes it over.
          Drive = nullptr;
          TargetFolder = nullptr;
          drives->Add(std::move(ownDrive_));
          ++DrivesAdded;
        }
      }
    } else if (ownDrive_) {
      // Nothing was found, so the empty drive is dropped.
      Drive = nullptr;
      TargetFolder = nullptr;
      ownDrive_.reset();
    }
  } catch (const std::exception& e) {
    DebugException("TRawAnalyser.AnalyseSecStop", e);
  }
  DebugOutput("TRawAnalyser.AnalyseSecStop...done!", 2);
  DebugOutput("", 2);
}

// Opens the ZIP and MOF finds and moves those that turn out to be documents. RetypeBuffer is
// shared by both phases and exists only while this runs.
void TRawAnalyser::detectOfficeFiles() {
  DebugOutput("TRawAnalyser.detectOfficeFiles: -- entered ------------------------------------", 2);
  DebugOutput(StrFormat("TRawAnalyser.detectOfficeFiles: options.FindOfficeFiles=%d, options.AnalyseZipFiles=%d",
                        options_.FindOfficeFiles ? 1 : 0, options_.AnalyseZipFiles ? 1 : 0),
              2);
  // Counted from the options, not from the folders that exist, so a lone phase may be shown as 1
  // of 2.
  const int phases = (options_.FindOfficeFiles ? 1 : 0) + (options_.AnalyseZipFiles ? 1 : 0);
  if (phases > 0) {
    StatusDialog.Init(Translate("Detecting .MOF files (mainly Office files)"), u"", u"", u"", u"", true, true, false);
    StatusDialog.Show();
    RetypeBuffer.resize(kRetypeBufferSize);
    // Collected beforehand, because Retype can add subfolders to TargetFolder while the phases
    // run.
    std::vector<TCustomDirectory*> folders;
    for (size_t i = 0; i < TargetFolder->ChildCount(); ++i)
      if (TCustomDirectory* folder = TargetFolder->Child(i)->AsDirectory()) folders.push_back(folder);
    int phase = 0;
    for (TCustomDirectory* folder : folders) {
      const bool zip = folder->Name == u"ZIP" && options_.AnalyseZipFiles;
      const bool mof = folder->Name == u"MOF" && options_.FindOfficeFiles;
      if (zip || mof) RetypeFolder(folder, zip, ++phase, phases);
    }
  }
  StatusDialog.Cancel = false;
  DebugOutput("TRawAnalyser.detectOfficeFiles: done", 2);
  // The swap gives the memory back; clear() would keep the capacity.
  std::vector<uint8_t>().swap(RetypeBuffer);
  StatusDialog.Hide();
  if (MainForm) MainForm->SetEnabled(true);
}

// Runs one phase over the files of a folder. Condition becomes good when a ZIP's end was found or
// a type was told, and poor when the ZIP scan gave no end or the data could not be read in full.
void TRawAnalyser::RetypeFolder(TCustomDirectory* folder, bool zipPhase, int phase, int phases) {
  // The last phase starts with Cancel cleared, so cancelling the first of two ends only that one.
  if (phase == phases) StatusDialog.Cancel = false;
  StatusDialog.Total = static_cast<int64_t>(folder->ChildCount());
  StatusDialog.UpdateInterval = 500;
  StatusDialog.ResetProgress();
  StatusDialog.SetTexts(
      u"", FillPlaceholders(Translate("Phase %d of %d"), {Number(phase), Number(phases)}),
      zipPhase ? Translate("Detecting Office 2007 files") : Translate("Detecting .MOF files (mainly Office files)"),
      u"", u"");
  DebugOutput(StrFormat(zipPhase ? "TRawAnalyser.detectOfficeFiles: scanning zip files; count=%d"
                                 : "TRawAnalyser.detectOfficeFiles: scanning MOF files; count=%d",
                        static_cast<int>(folder->ChildCount())),
              2);
  // A separate list, because Retype takes files out of the folder and would shift the positions of
  // those behind them.
  std::vector<TRawFile*> files;
  for (size_t i = 0; i < folder->ChildCount(); ++i)
    if (auto* file = dynamic_cast<TRawFile*>(folder->Child(i))) files.push_back(file);
  int retyped = 0;
  size_t item = 0;
  try {
    for (; item < files.size() && !StatusDialog.Cancel; ++item) {
      TRawFile* file = files[item];
      if (StatusDialog.TimeToUpdate())
        StatusDialog.SetTexts(u"", u"", u"", FillPlaceholders(Translate("File: %s"), {file->GetName()}),
                              FillPlaceholders(Translate("Files found: %d"), {Number(retyped)}));
      std::unique_ptr<TStream> stream = file->CreateStream(true);
      if (stream) {
        std::string type;
        if (zipPhase) {
          int64_t trueSize = -1;
          const bool typed = ScanZipFile(*stream, &trueSize, &type);
          // The size can be known without a type: a plain ZIP archive is still cut at its end and
          // stays in its folder.
          if (trueSize >= 0) {
            file->Size = trueSize;
            CutAtEnd(file);
            file->Condition = icGood;
          } else {
            file->Condition = icPoor;
          }
          if (typed) {
            Retype(file, type);
            ++retyped;
          }
        } else {
          // A larger file is judged by as much of its start as the buffer holds.
          const int64_t n = std::min<int64_t>(static_cast<int64_t>(RetypeBuffer.size()), file->Size);
          const int64_t got = n > 0 ? stream->Read(RetypeBuffer.data(), n) : 0;
          if (got != n) {
            file->Condition = icPoor;
          } else {
            // Done before the type is looked for, so a compound file of unknown type is shortened
            // as well.
            CutCompoundFile(file, RetypeBuffer.data(), n);
            if (TFileSigDataBase::GetOleDocumentType(RetypeBuffer.data(), n, &type)) {
              Retype(file, type);
              ++retyped;
            }
          }
        }
      }
      StatusDialog.StepProgress();
      ProcessMainFormMessages();
    }
  } catch (const std::exception& e) {
    DebugException(zipPhase ? "TRawAnalyser.detectOfficeFiles: ZIP" : "TRawAnalyser.detectOfficeFiles: MOF", e);
  }
  if (StatusDialog.Cancel)
    DebugOutput(StrFormat(zipPhase ? "TRawAnalyser.detectOfficeFiles: user canceled zip file scanning, item=%d"
                                   : "TRawAnalyser.detectOfficeFiles: user canceled MOF file scanning, item=%d",
                          static_cast<int>(item)),
                2);
  DebugOutput(StrFormat(zipPhase ? "TRawAnalyser.detectOfficeFiles: scanning ZIP files done; OfficeXMLCount=%d"
                                 : "TRawAnalyser.detectOfficeFiles: scanning MOF files done; OfficeMOFCount=%d",
                        retyped),
              2);
}

// Lowers the size to the part the storage uses. A storage that does not open, or a used size of 0
// or not below the present size, changes nothing.
void TRawAnalyser::CutCompoundFile(TRawFile* file, const uint8_t* data, int64_t n) {
  TStorage storage;
  if (!storage.OpenFromMemory(data, static_cast<size_t>(n))) return;
  const uint64_t used = storage.UsedSize();
  if (used == 0 || used >= static_cast<uint64_t>(file->Size)) return;
  DebugOutput(StrFormat("TRawAnalyser: %s: compound file ends after its last sector in use, at %llu",
                        Utf16ToUtf8(file->GetName()).c_str(), static_cast<unsigned long long>(used)),
              3);
  file->Size = static_cast<int64_t>(used);
}

// Returns whether the archive is an Office document. *trueSize is set once the scan succeeds, even
// when the result is false. RetypeBuffer serves as working memory and must have its size by now.
bool TRawAnalyser::ScanZipFile(TStream& stream, int64_t* trueSize, std::string* type) {
  TZipFile zip;
  zip.SetBuffer(RetypeBuffer.data(), RetypeBuffer.size());
  const TModelOptions model = GetModelOptions();
  zip.ScanLimit = model.limitLostMaxSize ? model.LostMaxSize : TZipFile::kDefaultScanLimit;
  zip.ProcessMessages = ProcessMainFormMessages;
  *trueSize = -1;
  if (!zip.Scan(stream)) return false;
  *trueSize = zip.TrueSize;
  if (zip.Entries.size() <= 8) return false;
  // One bit per kind of entry: 1 for the content types, 2 for docProps, 4 for a word, xl or ppt
  // folder. Only 1 + 2 + 4 = 7 makes a document; an archive with just a "word" folder stays a ZIP.
  int kinds = 0;
  std::string found;
  for (const TZipFileItem& entry : zip.Entries) {
    const std::string& name = entry.Name;
    if (name.starts_with("[Content_Types].xml")) {
      kinds |= 1;
    } else if (name.starts_with("docProps")) {
      kinds |= 2;
    } else if (name.starts_with("word")) {
      kinds |= 4;
      found = "DOCX";
    } else if (name.starts_with("xl")) {
      kinds |= 4;
      found = "XLSX";
    } else if (name.starts_with("ppt")) {
      kinds |= 4;
      found = "PPTX";
    }
    // All three kinds are seen, so the remaining entries need no look.
    if (kinds == 7) break;
  }
  if (kinds != 7) return false;
  *type = found;
  return true;
}

// Moves a file to the subfolder of its type: "sector 2048.MOF" becomes "sector 2048.DOC" and goes
// to DOC. The pointer stays valid, since only the ownership changes hands.
void TRawAnalyser::Retype(TRawFile* file, const std::string& type) {
  TCustomDirectory* from = file->Parent;
  if (!from || !TargetFolder) return;
  file->SetName(ExtractFileNameNoExtW(file->GetName()) + u"." + Utf8ToUtf16(type));
  file->Extension = type;
  file->Condition = icGood;
  std::unique_ptr<TCustomItem> moving = from->TakeChild(file);
  if (!moving) return;
  // A refused file comes back and returns to its old folder, under its new name, so the find is
  // not lost.
  if (std::unique_ptr<TCustomItem> refused = TargetFolder->AddToSubfolder(Utf8ToUtf16(type), std::move(moving)))
    from->AddChild(std::move(refused));
}

// Adds the system's name for the type to each subfolder, so that "PDF" becomes "PDF, " and that
// name. A type without a name keeps the bare extension.
void TRawAnalyser::addFileTypeInfo() {
  DebugOutput(StrFormat("TRawAnalyser.addFileTypeInfo: Adding file type information for %d file types...",
                        static_cast<int>(TargetFolder->ChildCount())),
              2);
  for (size_t i = 0; i < TargetFolder->ChildCount(); ++i) {
    TCustomDirectory* folder = TargetFolder->Child(i)->AsDirectory();
    if (!folder) continue;
    std::u16string typeName;
    if (GetFileTypeName(u"." + folder->GetName(), 0, typeName) && !typeName.empty())
      folder->SetName(folder->GetName() + u", " + typeName);
  }
}
