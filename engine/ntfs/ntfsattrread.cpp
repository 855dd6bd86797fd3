// The reading half of TNTFSdrive: MFT records, attributes through attribute
// lists, clusters with the bad-cluster list, and attribute data (resident,
// non-resident, sparse and compressed).
#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "core/debugbox.h"
#include "core/mainsurface.h"
#include "core/strformat.h"
#include "engine/ntfs/lznt1.h"
#include "engine/ntfs/ntfsdrive.h"

namespace {

constexpr int64_t kSectorBytes = 512;
// ReadSec requests carry at most this many sectors.
constexpr int64_t kMaxSectorsPerRequest = 65535;
// An attribute list larger than this is refused (lists hold a few dozen
// bytes per extent; real ones stay far below).
constexpr size_t kMaxAttributeListBytes = 4u << 20;

// The record's own number, stored from NTFS 3.1 on (the update-sequence
// array then starts at 48 or later); nullopt for older records.
std::optional<uint64_t> OwnRecordNumber(std::span<const uint8_t> record) {
  // The 16-bit value at offset 4 is where the update-sequence array starts. In the older layout
  // the array begins before offset 48 and may cover bytes 44 to 47, so reading them as a number
  // would return fixup data. The size test comes first and keeps both reads inside the record.
  if (record.size() < 48 || GetLE16(&record[4]) < 48) return std::nullopt;
  return GetLE32(&record[44]);
}

// Attribute names compare as the volume stores them, ignoring ASCII case.
bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Just a to z are folded, so "$bad" matches "$BAD", while letters outside ASCII have to be
    // identical.
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// The last attribute list of the record; nullopt when it has none.
std::optional<TNTFSAttr> LastAttributeList(std::span<const uint8_t> record) {
  std::optional<TNTFSAttr> last;
  TNTFSAttrWalker walker(record);
  while (auto attr = walker.Next())
    if (attr->Type == atAttributeList && attr->Name.empty()) last = attr;
  return last;
}

// The attribute (type, name) in record whose extent starts at firstVcn,
// skipping the first skip of them.
std::optional<TNTFSAttr> FindExtentInRecord(std::span<const uint8_t> record, uint32_t type, const std::u16string& name,
                                            int64_t firstVcn, int skip) {
  TNTFSAttrWalker walker(record);
  while (auto attr = walker.Next()) {
    if (attr->Type != type || !SameName(attr->Name, name)) continue;
    // A resident attribute has no VCN range and counts as starting at 0. An attribute list entry
    // with first VCN 0 therefore finds resident and non-resident attributes alike.
    if ((attr->NonResident ? attr->FirstVcn : 0) != firstVcn) continue;
    // The skip count goes down on full matches alone, after type, name and first VCN have agreed.
    // With skip 1 the second such attribute is returned.
    if (skip-- > 0) continue;
    return attr;
  }
  return std::nullopt;
}

// The first VCN of the first extent after vcn; max when there is none.
int64_t NextExtentVcn(const TNTFSRunList& runs, int64_t vcn) {
  const auto& extents = runs.Extents();
  // The binary search relies on the extents being in ascending VCN order. With extents starting at
  // 0 and 16, VCN 5 gives 16 and VCN 16 gives the maximum. Callers compare that maximum with their
  // own limit before they multiply by the cluster size, since the product would overflow.
  auto it =
      std::upper_bound(extents.begin(), extents.end(), vcn, [](int64_t v, const TNTFSExtent& e) { return v < e.Vcn; });
  return it == extents.end() ? std::numeric_limits<int64_t>::max() : it->Vcn;
}

// The pieces of a compression unit of clusters clusters from unitVcn: each
// run part in VCN order (Lcn -1 for holes). missing is set when some cluster
// is not covered by the runs.
std::vector<TNTFSExtent> UnitPieces(const TNTFSRunList& runs, int64_t unitVcn, int64_t clusters, bool& missing) {
  std::vector<TNTFSExtent> pieces;
  missing = false;
  int64_t vcn = unitVcn;
  const int64_t end = unitVcn + clusters;
  while (vcn < end) {
    const TNTFSExtent* e = runs.Find(vcn);
    if (!e) {
      // A gap adds no piece and is jumped over in one step, so the lengths in the result add up to
      // less than the unit. Callers have to look at missing before they draw conclusions from the
      // pieces.
      missing = true;
      vcn = std::min(end, NextExtentVcn(runs, vcn));
      continue;
    }
    const int64_t take = std::min(end - vcn, e->Vcn + e->Length - vcn);
    TNTFSExtent piece;
    piece.Vcn = vcn;
    // A run may begin before the unit, so the LCN moves on by the same distance. For a run at VCN
    // 0, LCN 100, length 40 and a 16-cluster unit at VCN 16, the piece is LCN 116, length 16.
    piece.Lcn = e->IsSparse() ? TNTFSExtent::kSparseLcn : e->Lcn + (vcn - e->Vcn);
    piece.Length = take;
    if (!pieces.empty() && pieces.back().IsSparse() && piece.IsSparse())
      pieces.back().Length += take;
    else
      pieces.push_back(piece);
    vcn += take;
  }
  return pieces;
}

// VCNs are left out on purpose of the comparison: two units with the same clusters and holes in
// the same order hold the same stored bytes, wherever they lie in an attribute. LoadCompressedUnit
// uses this to recognise the unit it has cached.
bool SamePieces(const std::vector<TNTFSExtent>& a, const std::vector<TNTFSExtent>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].Lcn != b[i].Lcn || a[i].Length != b[i].Length) return false;
  return true;
}

}  // namespace

// A count of 70000 sectors goes out as requests of 65535 and 4465. The first failed request ends
// the read and leaves the rest of dst as it was, so a caller that needs defined bytes clears them
// itself, as ReadVolumeBytes does. A count of zero succeeds without a read.
bool TNTFSdrive::ReadSectorRange(int64_t sector, int64_t count, uint8_t* dst) {
  while (count > 0) {
    const int64_t n = std::min(count, kMaxSectorsPerRequest);
    if (!ReadSec(static_cast<uint32_t>(n), dst, true, sector)) return false;
    sector += n;
    count -= n;
    dst += n * kSectorBytes;
  }
  return true;
}

// For a positive length all of dst is written on every return: bytes that could not be read become
// zeros and the result is false. Callers such as ReadStoredBytes and ReadFileRecord depend on this
// and do not clear the buffer again after a failure.
bool TNTFSdrive::ReadVolumeBytes(int64_t byte, int64_t length, uint8_t* dst) {
  if (length <= 0) return true;
  const int64_t volumeBytes = CountOfClusters * static_cast<int64_t>(BytesPerClus);
  // The length is compared with what is left after byte instead of adding the two, so a huge
  // length cannot overflow the sum. The test on byte has to stand before it, as it keeps the
  // difference from going negative.
  if (byte < 0 || BytesPerClus == 0 || byte > volumeBytes || length > volumeBytes - byte) {
    std::memset(dst, 0, static_cast<size_t>(length));
    return false;
  }
  const int64_t bpc = BytesPerClus;
  // The plain read of a byte range: whole sectors straight into dst, a
  // partial first and last sector through a sector buffer.
  auto readPlain = [this](int64_t at, int64_t bytes, uint8_t* out) {
    bool ok = true;
    uint8_t sector[kSectorBytes];
    while (bytes > 0) {
      // For at 700 and 2000 bytes, 324 bytes come through the sector buffer up to 1024, then three
      // whole sectors (1536 bytes) go straight to out, and the last 140 bytes use the buffer
      // again.
      const int64_t within = at % kSectorBytes;
      if (within != 0 || bytes < kSectorBytes) {
        const int64_t take = std::min(bytes, kSectorBytes - within);
        if (ReadSec(1, sector, true, at / kSectorBytes)) {
          std::memcpy(out, sector + within, static_cast<size_t>(take));
        } else {
          std::memset(out, 0, static_cast<size_t>(take));
          ok = false;
        }
        at += take;
        out += take;
        bytes -= take;
        continue;
      }
      const int64_t whole = bytes / kSectorBytes;
      if (!ReadSectorRange(at / kSectorBytes, whole, out)) {
        // The failed request does not tell how far it got, so the whole stretch is cleared,
        // including sectors that were read. The loop still goes on, so a partial sector after the
        // stretch gets its own try.
        std::memset(out, 0, static_cast<size_t>(whole * kSectorBytes));
        ok = false;
      }
      at += whole * kSectorBytes;
      out += whole * kSectorBytes;
      bytes -= whole * kSectorBytes;
    }
    return ok;
  };
  if (!SkipBadClusters || BadClusters.Empty()) return readPlain(byte, length, dst);

  // $Bad maps each cluster of the volume to itself: its sparse runs are good
  // clusters, its other runs bad ones.
  const int64_t firstLcn = byte / bpc;
  const int64_t lastLcn = (byte + length - 1) / bpc;
  const auto& bad = BadClusters.Extents();
  // Finds the first $Bad run that ends after the first requested cluster, which needs the runs in
  // ascending order. Just a non-sparse run from there up to lastLcn leads to the split read below;
  // without one the request is read plainly.
  const auto from =
      std::partition_point(bad.begin(), bad.end(), [&](const TNTFSExtent& e) { return e.Vcn + e.Length <= firstLcn; });
  bool anyBad = false;
  for (auto it = from; it != bad.end() && it->Vcn <= lastLcn; ++it)
    if (!it->IsSparse()) anyBad = true;
  if (!anyBad) return readPlain(byte, length, dst);

  DebugOutput(StrFormat("TNTFSdrive.ReadLCN: bad cluster in block-request at LCN %lld ClusToRead %lld",
                        static_cast<long long>(firstLcn), static_cast<long long>(lastLcn - firstLcn + 1)),
              1);
  // Good stretches are read whole; bad clusters and clusters $Bad does not
  // describe come back as zeros.
  int64_t at = byte;
  const int64_t end = byte + length;
  while (at < end) {
    const int64_t lcn = at / bpc;
    const TNTFSExtent* e = BadClusters.Find(lcn);
    int64_t stretchEnd;
    if (e) {
      // The run end is compared in clusters before it is turned into bytes. A sparse run can reach
      // far past the request, and this way its end is not multiplied at all when the request ends
      // first.
      const int64_t runEndByte = (e->Vcn + e->Length) > lastLcn ? end : (e->Vcn + e->Length) * bpc;
      stretchEnd = std::min(end, runEndByte);
    } else {
      const int64_t next = NextExtentVcn(BadClusters, lcn);
      stretchEnd = next > lastLcn ? end : std::min(end, next * bpc);
    }
    // The result of the plain read is dropped because the function returns false from here on in
    // either case; failed parts are already zeros in dst.
    if (e && e->IsSparse())
      readPlain(at, stretchEnd - at, dst + (at - byte));
    else
      std::memset(dst + (at - byte), 0, static_cast<size_t>(stretchEnd - at));
    at = stretchEnd;
  }
  // False although the good clusters were read: dst is complete and usable, but part of it is
  // zeros in place of data, and the caller has to learn that.
  return false;
}

bool TNTFSdrive::ReadLCN(int64_t n, uint8_t* buffer, size_t bufferSize, int64_t lcn) {
  try {
    if (n <= 0 || lcn < 0 || !buffer || BytesPerClus == 0) return false;
    // Dividing the buffer size avoids an overflow in n times the cluster size. A 10000-byte buffer
    // with 4096-byte clusters allows n up to 2. A request refused here or by the range test leaves
    // the buffer untouched, whereas a failed read fills it.
    if (static_cast<uint64_t>(n) > bufferSize / BytesPerClus) {
      DebugOutput(StrFormat("TNTFSdrive.ReadLCN: error: bufsize<bytestoread (%zu<%lld)", bufferSize,
                            static_cast<long long>(n) * BytesPerClus),
                  1);
      return false;
    }
    if (lcn > CountOfClusters - n) {
      DebugOutput(StrFormat("TNTFSdrive.ReadLCN: error: lcn+clustoread>volumesize (%lld>%lld)",
                            static_cast<long long>(lcn) + n, static_cast<long long>(CountOfClusters)),
                  1);
      return false;
    }
    return ReadVolumeBytes(lcn * BytesPerClus, n * BytesPerClus, buffer);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSdrive.ReadLCN: EXCEPTION occured: %s at address: %p (LCN %lld, count %lld)", e.what(),
                          static_cast<const void*>(this), static_cast<long long>(lcn), static_cast<long long>(n)),
                1);
    return false;
  }
}

bool TNTFSdrive::ReadFileRecord(uint64_t number, std::vector<uint8_t>& buffer, int depth) {
  try {
    // The buffer is filled by the read, not cleared before it; where no read
    // was made, it is cleared.
    buffer.resize(ValidRecordSize(BytesPerFileRecord) ? BytesPerFileRecord : 0);
    auto fail = [&buffer] {
      std::fill(buffer.begin(), buffer.end(), uint8_t{0});
      return false;
    };
    // An MFT record number has 48 bits; the upper 16 bits of a file reference hold the sequence
    // number. A caller must strip these with MFTRecordNumber, or the lookup ends here. The depth
    // test bounds the chain from FindAttribute through extension records back to this method.
    if (buffer.empty() || BytesPerClus == 0 || depth > kMaxNTFSLookupDepth || (number >> 48) != 0) return fail();
    const int64_t size = BytesPerFileRecord;
    const int64_t at = static_cast<int64_t>(number) * size;
    bool read = false;
    bool throughRuns = false;
    if (IsFileRecord(MFTRecord) && MFTData.NonResident() && !MFTData.Runs.Empty()) {
      // A record past the MFT's allocation does not exist.
      if (at > MFTData.AllocSize() - size) return fail();
      read = ReadMFTFromChunk(at, size, buffer.data());
      // ReadMFTFromChunk gives nothing when any part of the chunk failed or when the record
      // crosses a chunk border. Reading this record alone still succeeds if its own clusters are
      // readable. The allocated size is used as the limit, in line with the test above.
      if (!read) {
        bool readError = false;
        read = BlockReadAttribute(MFTData, false, true, size, at, buffer.data(), &readError) == size && !readError;
      }
      throughRuns = true;
    }
    if (!read) {
      // As if the MFT were contiguous from its first cluster.
      const int64_t start = MetaMFTStartLcn();
      if (start < 0 || start >= CountOfClusters) return fail();
      const int64_t volumeBytes = CountOfClusters * static_cast<int64_t>(BytesPerClus);
      const int64_t byte = start * BytesPerClus;
      if (at > volumeBytes - byte - size) return fail();
      read = ReadVolumeBytes(byte + at, size, buffer.data());
      if (!read && throughRuns)
        DebugOutput(StrFormat("TNTFSdrive.ReadFileRecord: record %llu could not be read",
                              static_cast<unsigned long long>(number)),
                    2);
    }
    // ReadVolumeBytes filled the whole buffer, with zeros where it failed.
    if (!read) return false;
    ApplyFixup(buffer.data(), buffer.size());
    ProcessMainFormMessages();
    return IsFileRecord(buffer);
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.ReadFileRecord", e);
    std::fill(buffer.begin(), buffer.end(), uint8_t{0});
    return false;
  }
}

void TNTFSdrive::ClearMFTChunks() {
  for (auto& chunk : mftChunks_) {
    // Chunk offsets are multiples of the chunk size from 0 up, so -1 matches no request. Assigning
    // a new vector gives the memory back, which clear() would not do. LastUse and the counter go
    // back to 0 together so that later uses still count upwards.
    chunk.Offset = -1;
    chunk.Data = std::vector<uint8_t>();
    chunk.LastUse = 0;
  }
  mftChunkUses_ = 0;
}

// Serves a record from a small cache of MFT pieces, so that neighbouring records share one read.
// If a chunk were 65536 bytes, a record at 70656 would come from the chunk at 65536, at position
// 5120. False means that the caller has to read the record another way; dst is then unchanged.
bool TNTFSdrive::ReadMFTFromChunk(int64_t at, int64_t size, uint8_t* dst) {
  const int64_t offset = at / kMFTChunkBytes * kMFTChunkBytes;
  if (size <= 0 || at + size > offset + kMFTChunkBytes) return false;
  // The values that decide where bytes are read from, and whether bad clusters are zeroed, are
  // part of the key, so a changed device, offset or bad-cluster list misses the old chunks. A
  // change of the MFT's runs alone does not show here; ClearMFTChunks drops what was read through
  // the old ones.
  const TMFTChunkSource source{Device,          PartOfs,
                               BytesPerClus,    CountOfClusters,
                               SkipBadClusters, BadClusters.Extents().size(),
                               BadClusters.EndVcn()};
  TMFTChunk* chunk = nullptr;
  for (auto& c : mftChunks_)
    if (c.Offset == offset && c.Source == source) chunk = &c;
  if (!chunk) {
    // The slot used longest ago is replaced. Cleared slots have LastUse 0 and so go first.
    chunk = &*std::min_element(mftChunks_.begin(), mftChunks_.end(),
                               [](const TMFTChunk& a, const TMFTChunk& b) { return a.LastUse < b.LastUse; });
    chunk->Offset = offset;
    chunk->Source = source;
    const int64_t bytes = std::min(kMFTChunkBytes, MFTData.AllocSize() - offset);
    chunk->Data.resize(static_cast<size_t>(std::max<int64_t>(bytes, 0)));
    bool readError = false;
    // A failed chunk stays in its slot with no data. Later requests for it find the slot, fail the
    // size test below and go straight to the single-record read, without repeating the large
    // failing read each time.
    if (bytes <= 0 ||
        BlockReadAttribute(MFTData, false, true, bytes, offset, chunk->Data.data(), &readError) != bytes || readError)
      chunk->Data.clear();
  }
  chunk->LastUse = ++mftChunkUses_;
  if (at - offset + size > static_cast<int64_t>(chunk->Data.size())) return false;
  std::memcpy(dst, chunk->Data.data() + (at - offset), static_cast<size_t>(size));
  return true;
}

// Takes a sector as ReadSec counts it and needs neither the MFT's runs nor its start. True says
// just that the sectors were read: unlike ReadFileRecord, it does not check for a FILE record, so
// the caller has to. A 1024-byte record takes two sectors.
bool TNTFSdrive::ReadFileRecordatSector(std::vector<uint8_t>& buffer, int64_t sector) {
  try {
    if (!ValidRecordSize(BytesPerFileRecord) || sector < 0) return false;
    buffer.assign(BytesPerFileRecord, 0);
    if (!ReadSectorRange(sector, BytesPerFileRecord / kSectorBytes, buffer.data())) return false;
    ApplyFixup(buffer.data(), buffer.size());
    return true;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSdrive.ReadFileRecordatSector: EXCEPTION occured: %s at address: %p (sector %lld)",
                          e.what(), static_cast<const void*>(this), static_cast<long long>(sector)),
                1);
    return false;
  }
}

// A base record has base reference 0 and is refused, as is an extension of another base when the
// caller knows its own number. The bytes read stay in extension even on false;
// CollectListedExtents compares them with its record to recognise a list entry that names the
// record itself.
bool TNTFSdrive::ReadExtensionRecord(uint64_t number, std::optional<uint64_t> baseNumber, int depth,
                                     std::vector<uint8_t>& extension) {
  if (!ReadFileRecord(number, extension, depth)) return false;
  const auto header = ParseRecordHeader(extension);
  if (header && header->BaseReference != 0 && (!baseNumber || MFTRecordNumber(header->BaseReference) == *baseNumber))
    return true;
  DebugOutput(
      StrFormat("TNTFSdrive.FindAttribute: MFT entry %llu is no extension of MFT entry %lld",
                static_cast<unsigned long long>(number), baseNumber ? static_cast<long long>(*baseNumber) : -1ll),
      2);
  return false;
}

// The list is opened from this one attribute and not through OpenAttribute, which would look for a
// list in turn. If its runs do not cover its size, the gap counts as a read error and
// ReadAttribute fails, so a partly read list is not parsed.
bool TNTFSdrive::ReadAttributeListValue(const std::vector<uint8_t>& record, const TNTFSAttr& list,
                                        std::vector<uint8_t>& value) {
  TNTFSAttrData data;
  data.Attr = list;
  if (list.NonResident) {
    data.Runs.Append(list.RunList(record), list.FirstVcn, CountOfClusters);
  } else {
    const auto v = list.Value(record);
    data.Resident.assign(v.begin(), v.end());
  }
  return ReadAttribute(data, value, kMaxAttributeListBytes);
}

// Finds the extent that covers vcn, in the record itself or through its attribute list. The
// offsets of the result belong to the record that recordOut points to, which is either record or
// extension, so Value and RunList must be given that one, and extension must live as long as the
// result is used.
std::optional<TNTFSAttr> TNTFSdrive::FindAttribute(const std::vector<uint8_t>& record, uint32_t type, int depth,
                                                   int64_t vcn, std::vector<uint8_t>& extension, int occurrence,
                                                   const std::u16string& name, const std::vector<uint8_t>** recordOut) {
  try {
    if (recordOut) *recordOut = &record;
    if (depth > kMaxNTFSLookupDepth) {
      DebugOutput(StrFormat("TNTFSDrive.FindAttribute recursion error. Depth %d reached", depth), 1);
      return std::nullopt;
    }
    auto m = FindAttributeSimple(record, type, occurrence, name);
    if (m && (!m->NonResident || (m->FirstVcn <= vcn && vcn <= m->LastVcn))) return m;
    // An attribute list is not looked up through an attribute list; this ends the search where it
    // would otherwise feed on itself.
    if (type == atAttributeList) return std::nullopt;
    const auto list = LastAttributeList(record);
    if (!list) return std::nullopt;
    std::vector<uint8_t> value;
    if (!ReadAttributeListValue(record, *list, value)) return std::nullopt;
    const auto entries = ParseAttributeList(value);
    // The record's own matches count first; list entries that name the
    // record itself stand for those and are passed over, so no lookup
    // returns to the record it started from. Of the other entries, the
    // first (occurrence - own matches) are passed over too; of the rest the
    // one with the greatest first VCN at most vcn (the earliest of equals) is
    // chosen.
    int ownMatches = 0;
    while (FindAttributeSimple(record, type, ownMatches, name)) ++ownMatches;
    const auto own = OwnRecordNumber(record);
    const auto header = ParseRecordHeader(record);
    auto namesItself = [&](uint64_t number) {
      // The base reference is checked as well, so when record is itself an extension, entries that
      // lead back to its base are passed over too.
      return (own && number == *own) || (header && number == MFTRecordNumber(header->BaseReference));
    };
    // For occurrence 2 with one match in the record itself, one foreign entry is passed over and
    // the next one can be chosen.
    int toSkip = std::max(0, occurrence - ownMatches);
    const TNTFSAttrListEntry* chosen = nullptr;
    bool selfNamed = false;
    for (const auto& e : entries) {
      if (e.Type != type || !SameName(e.Name, name)) continue;
      if (namesItself(MFTRecordNumber(e.Reference))) {
        selfNamed = true;
        continue;
      }
      if (toSkip > 0) {
        --toSkip;
        continue;
      }
      // With entries starting at VCN 0, 100 and 300, VCN 150 chooses the one at 100. The strict
      // comparison keeps the earlier of two entries with the same first VCN.
      if (e.FirstVcn <= vcn && (!chosen || e.FirstVcn > chosen->FirstVcn)) chosen = &e;
    }
    if (!chosen) {
      if (selfNamed && !m)
        DebugOutput("TNTFSdrive.FindAttribute: error: AttributelistEntry points same MFT-Entry as proc caller!", 2);
      return std::nullopt;
    }
    const uint64_t number = MFTRecordNumber(chosen->Reference);
    // The same attribute may have several entries naming that record (the
    // extents of one record): count those before the chosen one.
    int skip = 0;
    // Say two entries with first VCN 0 both name record 40 and the first was passed over for
    // occurrence 1. The skip is then 1, and FindExtentInRecord returns the second attribute of
    // that record instead of the first again.
    for (const auto& e : entries) {
      if (&e == chosen) break;
      if (e.Type == type && SameName(e.Name, name) && e.FirstVcn == chosen->FirstVcn &&
          MFTRecordNumber(e.Reference) == number)
        ++skip;
    }
    if (!ReadExtensionRecord(number, own, depth + 1, extension)) return std::nullopt;
    auto found = FindExtentInRecord(extension, type, name, chosen->FirstVcn, skip);
    // The entry tells where an extent starts but not where it ends, so the end is checked here. A
    // VCN in a gap between extents or past the last one gives no result.
    if (!found || (found->NonResident && found->LastVcn < vcn)) return std::nullopt;
    if (recordOut) *recordOut = &extension;
    return found;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSdrive.FindAttribute: EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(this)),
                1);
    return std::nullopt;
  }
}

// Joins the extents named by the list into data.Runs. True means that the first extent was found;
// later ones may be absent, and reading there gives zeros and a read error. False sends
// OpenAttribute back to the extents in the record itself.
bool TNTFSdrive::CollectListedExtents(const std::vector<uint8_t>& record, const TNTFSAttr& list, uint32_t type,
                                      const std::u16string& name, int depth, TNTFSAttrData& data) {
  std::vector<uint8_t> value;
  if (!ReadAttributeListValue(record, list, value)) return false;
  std::vector<TNTFSAttrListEntry> entries;
  for (auto& e : ParseAttributeList(value))
    if (e.Type == type && SameName(e.Name, name)) entries.push_back(std::move(e));
  if (entries.empty()) return false;
  // The loop below joins runs from VCN 0 upwards, so the entries must be in that order. The stable
  // sort keeps the list's order among equal VCNs, and the first one that can be used wins.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const TNTFSAttrListEntry& a, const TNTFSAttrListEntry& b) { return a.FirstVcn < b.FirstVcn; });
  const auto own = OwnRecordNumber(record);
  const auto header = ParseRecordHeader(record);
  if (!header || header->BaseReference != 0) return false;
  std::vector<uint8_t> extension;
  uint64_t extensionNumber = 0;
  bool haveExtension = false;
  bool haveFirst = false;
  for (const auto& e : entries) {
    // Once the runs reach VCN 100, an entry starting at 50 is a duplicate or overlaps them and is
    // passed over.
    if (haveFirst && e.FirstVcn < data.Runs.EndVcn()) continue;
    // The entries are sorted, so after a first VCN other than 0 none at 0 can follow. Without the
    // extent at VCN 0 there is no attribute to build on.
    if (!haveFirst && e.FirstVcn != 0) break;
    const uint64_t number = MFTRecordNumber(e.Reference);
    const std::vector<uint8_t>* in = nullptr;
    if (own && number == *own) {
      in = &record;
    } else {
      // Neighbouring entries often name the same record, so it is kept between turns and read
      // again just when the number changes or the last read failed.
      if (!haveExtension || extensionNumber != number) {
        haveExtension = ReadExtensionRecord(number, own, depth + 1, extension);
        extensionNumber = number;
      }
      if (haveExtension) {
        in = &extension;
      } else if (!own && std::equal(extension.begin(), extension.end(), record.begin(), record.end())) {
        // An older record names itself; it is recognised by its bytes.
        in = &record;
      }
    }
    if (!in) continue;
    const auto attr = FindExtentInRecord(*in, type, name, e.FirstVcn, 0);
    if (!attr) continue;
    if (!haveFirst) {
      // The attribute header is taken from the extent at VCN 0, because NTFS keeps the sizes of
      // the whole attribute there. Later extents add runs and nothing else.
      data.Attr = *attr;
      haveFirst = true;
      if (!attr->NonResident) {
        const auto v = attr->Value(*in);
        data.Resident.assign(v.begin(), v.end());
        return true;
      }
    } else if (!attr->NonResident) {
      continue;
    }
    if (!data.Runs.Append(attr->RunList(*in), attr->FirstVcn, CountOfClusters)) {
      DebugOutput(StrFormat("TNTFSdrive.OpenAttribute: bad run list in MFT entry %llu (VCN %lld)",
                            static_cast<unsigned long long>(number), static_cast<long long>(attr->FirstVcn)),
                  1);
      break;
    }
  }
  return haveFirst;
}

// Collects what later reads need: the first header and either the resident bytes or the joined
// runs. The attribute list is tried first because the record alone may hold just some of the
// extents. On false, data is empty, so nothing of an earlier attribute is left in it.
bool TNTFSdrive::OpenAttribute(const std::vector<uint8_t>& record, uint32_t type, const std::u16string& name,
                               TNTFSAttrData& data, int depth) {
  try {
    data = TNTFSAttrData();
    if (depth > kMaxNTFSLookupDepth) return false;
    bool found = false;
    if (type != atAttributeList) {
      if (const auto list = LastAttributeList(record))
        found = CollectListedExtents(record, *list, type, name, depth, data);
    }
    if (!found) {
      data = TNTFSAttrData();
      // The extents in the record itself, in VCN order.
      for (int k = 0;; ++k) {
        const auto attr = FindAttributeSimple(record, type, k, name);
        if (!attr) break;
        if (!found) {
          data.Attr = *attr;
          found = true;
          if (!attr->NonResident) {
            const auto v = attr->Value(record);
            data.Resident.assign(v.begin(), v.end());
            break;
          }
        } else if (!attr->NonResident || attr->FirstVcn < data.Runs.EndVcn()) {
          continue;
        }
        if (!data.Runs.Append(attr->RunList(record), attr->FirstVcn, CountOfClusters)) break;
      }
    }
    if (!found) return false;
    if (data.Attr.NonResident && (data.Attr.Flags & kAttrCompressed) && data.Attr.CompressionUnit > 0) {
      // The exponent is tested before the shift. Exponent 4 with 4096-byte clusters gives 16
      // clusters or 65536 bytes; exponent 10 would give 4 MiB, which is over the 2 MiB limit and
      // refused. The limit also bounds the memory LoadCompressedUnit takes for a unit.
      const uint64_t unitBytes = BytesPerClus == 0 || data.Attr.CompressionUnit > 16
                                     ? 0
                                     : (uint64_t{1} << data.Attr.CompressionUnit) * BytesPerClus;
      if (unitBytes == 0 || unitBytes > (2u << 20)) {
        DebugOutput(StrFormat("TNTFSdrive.OpenAttribute: compression unit 2^%d clusters not supported",
                              data.Attr.CompressionUnit),
                    1);
        data = TNTFSAttrData();
        return false;
      }
      data.CompressionUnitClusters = 1u << data.Attr.CompressionUnit;
    }
    return true;
  } catch (const std::exception& e) {
    DebugException("TNTFSdrive.OpenAttribute", e);
    data = TNTFSAttrData();
    return false;
  }
}

// Copies clusters as they lie on the volume and writes all count bytes of dst. A sparse run gives
// zeros without an error, while VCNs outside the runs give zeros and set readError. The flag is
// set here but not cleared, so the caller has to start it at false.
void TNTFSdrive::ReadStoredBytes(const TNTFSAttrData& data, int64_t offset, int64_t count, uint8_t* dst,
                                 bool& readError) {
  const int64_t bpc = BytesPerClus;
  int64_t pos = offset;
  const int64_t end = offset + count;
  while (pos < end) {
    const int64_t vcn = pos / bpc;
    const int64_t within = pos % bpc;
    uint8_t* out = dst + (pos - offset);
    const TNTFSExtent* e = data.Runs.Find(vcn);
    int64_t take;
    if (!e) {
      const int64_t next = NextExtentVcn(data.Runs, vcn);
      take = next > (end - 1) / bpc ? end - pos : next * bpc - pos;
      std::memset(out, 0, static_cast<size_t>(take));
      readError = true;
    } else {
      const int64_t leftClusters = e->Vcn + e->Length - vcn;
      // With 4096-byte clusters, position 5000 lies 904 bytes into VCN 1. In a run over VCN 0 to
      // 3, three clusters are left, so up to 3 * 4096 - 904 = 11384 bytes are taken, which ends at
      // 16384. Comparing in clusters first avoids multiplying a very long run.
      take = leftClusters > (end - pos) / bpc ? end - pos : leftClusters * bpc - within;
      take = std::min(take, end - pos);
      if (e->IsSparse()) {
        std::memset(out, 0, static_cast<size_t>(take));
      } else {
        const int64_t lcn = e->Lcn + (vcn - e->Vcn);
        if (lcn < 0 || lcn >= CountOfClusters || !ReadVolumeBytes(lcn * bpc + within, take, out)) {
          // ReadVolumeBytes clears the output when it fails, but it is not called for an LCN
          // outside the volume, so those bytes are cleared here.
          if (lcn < 0 || lcn >= CountOfClusters) std::memset(out, 0, static_cast<size_t>(take));
          readError = true;
        }
      }
    }
    pos += take;
  }
}

bool TNTFSdrive::LoadCompressedUnit(const TNTFSAttrData& data, int64_t unitVcn) {
  const int64_t clusters = data.CompressionUnitClusters;
  bool missing = false;
  auto pieces = UnitPieces(data.Runs, unitVcn, clusters, missing);
  if (missing) return false;
  const size_t unitBytes = static_cast<size_t>(clusters) * BytesPerClus;
  // The cache holds one unit, which suits a caller reading a file in small steps: 4096-byte reads
  // within a 65536-byte unit decompress it once. The size is compared too, because the pieces are
  // counted in clusters and say nothing about the cluster size.
  if (unitCache_.Valid && unitCache_.Data.size() == unitBytes && SamePieces(pieces, unitCache_.Pieces)) return true;
  // Cleared before the buffer is touched, so that a failure or an exception further down cannot
  // leave half-filled data marked as usable.
  unitCache_.Valid = false;
  int64_t stored = 0;
  for (const auto& p : pieces)
    if (!p.IsSparse()) stored += p.Length;
  // The holes of a unit hold no compressed bytes; the stored clusters are put one after another as
  // the input. A 16-cluster unit with 5 stored clusters of 4096 bytes gives 20480 bytes in and up
  // to 65536 out.
  std::vector<uint8_t> in(static_cast<size_t>(stored) * BytesPerClus);
  size_t at = 0;
  bool ok = true;
  for (const auto& p : pieces) {
    if (p.IsSparse()) continue;
    const size_t bytes = static_cast<size_t>(p.Length) * BytesPerClus;
    if (p.Lcn >= CountOfClusters || !ReadVolumeBytes(p.Lcn * BytesPerClus, static_cast<int64_t>(bytes), in.data() + at))
      ok = false;
    at += bytes;
  }
  if (!ok) return false;
  unitCache_.Data.assign(unitBytes, 0);
  const int64_t produced = DecompressLZNT1(in, unitCache_.Data);
  if (produced < 0) {
    DebugOutput(StrFormat("TNTFSdrive.BlockReadAttribute: compression unit at VCN %lld cannot be decompressed",
                          static_cast<long long>(unitVcn)),
                1);
    return false;
  }
  // A unit that decompresses short ends in zeros.
  std::fill(unitCache_.Data.begin() + produced, unitCache_.Data.end(), 0);
  unitCache_.Pieces = std::move(pieces);
  unitCache_.Valid = true;
  return true;
}

void TNTFSdrive::ReadCompressedBytes(const TNTFSAttrData& data, int64_t offset, int64_t count, uint8_t* dst,
                                     bool& readError) {
  const int64_t clusters = data.CompressionUnitClusters;
  const int64_t unitBytes = clusters * BytesPerClus;
  int64_t pos = offset;
  const int64_t end = offset + count;
  while (pos < end) {
    // The division rounds down to the start of the unit. With 16 clusters of 4096 bytes, position
    // 200000 lies in unit 3, so unitVcn is 48 and within is 3392. One turn takes at most the 62144
    // bytes left in that unit.
    const int64_t unitVcn = pos / unitBytes * clusters;
    const int64_t within = pos % unitBytes;
    const int64_t take = std::min(end - pos, unitBytes - within);
    uint8_t* out = dst + (pos - offset);
    bool missing = false;
    const auto pieces = UnitPieces(data.Runs, unitVcn, clusters, missing);
    int64_t stored = 0;
    for (const auto& p : pieces)
      if (!p.IsSparse()) stored += p.Length;
    // This test has to come first: with clusters missing, the stored count is too low and would
    // make an incomplete unit look compressed or like a hole.
    if (missing) {
      std::memset(out, 0, static_cast<size_t>(take));
      readError = true;
    } else if (stored == clusters) {
      // A unit whose data fills it is stored as it is.
      ReadStoredBytes(data, pos, take, out, readError);
    } else if (stored == 0) {
      std::memset(out, 0, static_cast<size_t>(take));
    } else if (LoadCompressedUnit(data, unitVcn)) {
      std::memcpy(out, unitCache_.Data.data() + within, static_cast<size_t>(take));
    } else {
      std::memset(out, 0, static_cast<size_t>(take));
      readError = true;
    }
    pos += take;
  }
}

// Returns the bytes delivered, cut at the end of the data: size 10000, offset 9000 and count 4096
// give 1000. Unreadable parts count as delivered, as zeros, and show in readError alone, so a
// caller that needs true data checks both. With decompress false a compressed attribute comes back
// as its stored clusters.
int64_t TNTFSdrive::BlockReadAttribute(const TNTFSAttrData& data, bool decompress, bool useAllocated, int64_t count,
                                       int64_t offset, uint8_t* buffer, bool* readError) {
  if (readError) *readError = false;
  try {
    if (!buffer || count <= 0 || offset < 0) return 0;
    if (!data.NonResident()) {
      const int64_t length = static_cast<int64_t>(data.Resident.size());
      if (offset >= length) return 0;
      const int64_t n = std::min(count, length - offset);
      std::memcpy(buffer, data.Resident.data() + offset, static_cast<size_t>(n));
      return n;
    }
    // The allocated size reaches to the end of the last cluster and lets a caller read past the
    // data size, as ReadFileRecord and ReadMFTFromChunk do for the MFT.
    const int64_t size = useAllocated ? data.AllocSize() : data.DataSize();
    if (offset >= size) {
      DebugOutput(StrFormat("TNTFSdrive.BlockReadAttribute: error: dataoffset>=datasize (%lld>=%lld)",
                            static_cast<long long>(offset), static_cast<long long>(size)),
                  1);
      return 0;
    }
    if (BytesPerClus == 0) return 0;
    const int64_t n = std::min(count, size - offset);
    bool error = false;
    if (decompress && DecompressAvailable && data.Compressed())
      ReadCompressedBytes(data, offset, n, buffer, error);
    else
      ReadStoredBytes(data, offset, n, buffer, error);
    if (readError) *readError = error;
    return n;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TNTFSdrive.BlockReadAttribute: EXCEPTION occured: %s at address: %p", e.what(),
                          static_cast<const void*>(this)),
                1);
    if (readError) *readError = true;
    return 0;
  }
}

// All or nothing: one unreadable part empties value and gives false. An attribute of size 0 also
// leaves value empty but returns true, so the result and not the size tells a failure. Compressed
// data is not unpacked here.
bool TNTFSdrive::ReadAttribute(const TNTFSAttrData& data, std::vector<uint8_t>& value, size_t maxBytes) {
  value.clear();
  const int64_t size = data.NonResident() ? data.DataSize() : static_cast<int64_t>(data.Resident.size());
  // The size comes from the volume and may be nonsense in a damaged record, so it is held against
  // the caller's limit before memory is taken for it.
  if (size < 0 || static_cast<uint64_t>(size) > maxBytes) {
    DebugOutput(StrFormat("TNTFSdrive.ReadAttribute: error AttrData length (rattr^.ValueLength>bufsize) %lld>%zu",
                          static_cast<long long>(size), maxBytes),
                1);
    return false;
  }
  if (size == 0) return true;
  try {
    value.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return false;
  }
  bool readError = false;
  if (BlockReadAttribute(data, false, false, size, 0, value.data(), &readError) != size || readError) {
    value.clear();
    return false;
  }
  return true;
}
