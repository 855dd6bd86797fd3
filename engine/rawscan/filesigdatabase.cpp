/*
 * Loads signature records from a database file, sorts them and answers lookups through a flat
 * index. LoadFromStream checks the header, walks the records by their lengths and hands each body
 * to ParseRecord, appending the accepted ones to Signatures. SortAndIndex must run after loading:
 * it orders the list, drops what the index cannot hold and lets BuildGroups fill arrays of indexes
 * into Signatures. Match relies on those arrays and the list agreeing, so a removal or reordering
 * in Signatures needs a new SortAndIndex before the next Match.
 */
#include "engine/rawscan/filesigdatabase.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "engine/rawscan/filesigstream.h"

namespace {

// The literal is split because F is a hex digit: written in one piece, \x09F would be read as a
// single escape.
constexpr char kMagic[] = "\x09" "FILESIGDB";
// The length byte plus nine characters; the literal's closing zero is not part of the stored name.
constexpr size_t kMagicLength = 10;

void LogLoad(const std::string& text) { DebugOutput("TFileSigDataBase.LoadFromFile: " + text, 1); }

// Reads the fields of one unscrambled record body; every read stays inside
// the body and fails when the body is too short.
class TRecordReader {
 public:
  TRecordReader(const uint8_t* data, size_t size) : p_(data), left_(size) {}

  bool Int32(int32_t* v) {
    if (left_ < 4) return false;
    *v = static_cast<int32_t>(static_cast<uint32_t>(p_[0]) | (static_cast<uint32_t>(p_[1]) << 8) |
                              (static_cast<uint32_t>(p_[2]) << 16) | (static_cast<uint32_t>(p_[3]) << 24));
    Skip(4);
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>* out) {
    if (left_ < n) return false;
    out->assign(p_, p_ + n);
    Skip(n);
    return true;
  }
  // An int32 length and that many bytes; no bytes when the length is <= 0.
  bool Text(std::string* out) {
    int32_t n;
    if (!Int32(&n)) return false;
    // This test comes before the cast to size_t, where a negative length would turn into a huge
    // one. Such a text still uses up its four length bytes, so the next field starts at the right
    // place.
    if (n <= 0) {
      out->clear();
      return true;
    }
    if (left_ < static_cast<size_t>(n)) return false;
    out->assign(reinterpret_cast<const char*>(p_), static_cast<size_t>(n));
    Skip(static_cast<size_t>(n));
    return true;
  }
  bool Byte(uint8_t* v) {
    if (left_ < 1) return false;
    *v = *p_;
    Skip(1);
    return true;
  }

 private:
  void Skip(size_t n) {
    p_ += n;
    left_ -= n;
  }
  const uint8_t* p_;
  size_t left_;
};

// Parses one record body into sig; returns an empty text on success, else why
// the record is rejected.
std::string ParseRecord(const uint8_t* body, size_t size, TFileSig* sig) {
  // The reads below follow the stored field order, and each starts where the one before stopped,
  // so reordering them changes the file format. The smallest accepted body has 56 bytes: 20 for
  // five empty texts, 15 for three patterns without bytes, 1 for the required byte of the first
  // pattern and 20 for the size values. Bytes behind the last value are ignored. On failure sig
  // may be partly filled.
  TRecordReader r(body, size);
  std::string* texts[] = {&sig->Extension, &sig->Description, &sig->Category, &sig->MimeType, &sig->Note};
  for (int i = 0; i < 5; ++i)
    if (!r.Text(texts[i])) return StrFormat("text %d is longer than the record", i + 1);
  for (int i = 0; i < TFileSig::kPatternCount; ++i) {
    TFileSigPattern& p = sig->Patterns[static_cast<size_t>(i)];
    uint8_t n;
    // The count is a single byte, so a pattern cannot exceed 255 bytes. The offset is read even
    // when the count is 0, since the record stores it for absent patterns too.
    if (!r.Byte(&n) || !r.Bytes(n, &p.Bytes) || !r.Int32(&p.Offset))
      return StrFormat("pattern %d is longer than the record", i + 1);
    if (p.Present() && p.Offset < 0) return StrFormat("pattern %d has the negative offset %d", i + 1, p.Offset);
  }
  int32_t* values[] = {&sig->DefaultSize, &sig->SizeFieldWidth, &sig->SizeFieldOffset, &sig->SizeMultiplier,
                       &sig->SizeAddend};
  for (int32_t* v : values)
    if (!r.Int32(v)) return "the size values are longer than the record";
  if (!sig->Patterns[0].Present()) return "it has no first pattern";
  return {};
}

}  // namespace

bool TFileSigDBHeader::Valid() const { return std::memcmp(Name.data(), kMagic, kMagicLength) == 0; }

TFileSigDBHeader TFileSigDBHeader::Make() {
  TFileSigDBHeader h;
  // The stored offset is four less than the real start of the records: 45 stands for byte 49, the
  // first one behind the header.
  h.RecordsOffset = kDefaultRecordsOffset;
  std::memcpy(h.Name.data(), kMagic, kMagicLength);
  return h;
}

std::array<uint8_t, TFileSigDBHeader::kSize> TFileSigDBHeader::Bytes() const {
  std::array<uint8_t, kSize> b{};
  const auto offset = static_cast<uint32_t>(RecordsOffset);
  // Lowest byte first, as LoadFromStream reads it back: 45 becomes 2D 00 00 00.
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(offset >> (8 * i));
  std::memcpy(b.data() + 4, Name.data(), Name.size());
  return b;
}

TFileSigDataBase::TFileSigDataBase() = default;

// Pointers that Match returned point into Signatures and become invalid here. FileName and Header
// keep their values, which lets Reload open the same file again.
void TFileSigDataBase::Clear() {
  Signatures.clear();
  for (TFileSigGroup& g : Groups) g = TFileSigGroup{};
  groupPositions_.clear();
  groupStarts_.clear();
  groupLast_.clear();
  groupByte_.clear();
  nextBytes_.clear();
  matchLength_ = 0;
}

TFileSigLoadResult TFileSigDataBase::Reload() {
  Clear();
  return LoadFromFile(FileName);
}

TFileSigLoadResult TFileSigDataBase::LoadFromFile(const std::string& path) {
  std::unique_ptr<TFileStream> file;
  try {
    file = std::make_unique<TFileStream>(path, TFileStream::Mode::Read);
  } catch (const EStreamError&) {
    ShowMessageBox(Utf8ToUtf16(StrFormat("Cannot find signature database %s!", path.c_str())), u"", MsgKind::Error,
                   mbOK);
    return TFileSigLoadResult::NotFound;
  }
  // An Incomplete result gets no message box, only the log lines written during loading; the
  // caller learns of it from the return value.
  const TFileSigLoadResult result = LoadFromStream(*file);
  if (result == TFileSigLoadResult::BadFormat)
    ShowMessageBox(Utf8ToUtf16(StrFormat("Signature database %s has bad format!", path.c_str())), u"",
                   MsgKind::Error, mbOK);
  return result;
}

TFileSigLoadResult TFileSigDataBase::LoadFromStream(TStream& source) {
  TFileSigStream stream(source);
  int64_t size;
  try {
    size = stream.Size();
    std::array<uint8_t, TFileSigDBHeader::kSize> raw;
    stream.SetPosition(0);
    stream.ReadBuffer(raw.data(), static_cast<int64_t>(raw.size()));
    TFileSigDBHeader header;
    // The top byte is widened to unsigned first, because shifting a value of 128 or more by 24
    // would not fit in an int.
    header.RecordsOffset = static_cast<int32_t>(raw[0] | (raw[1] << 8) | (raw[2] << 16) |
                                                (static_cast<uint32_t>(raw[3]) << 24));
    std::memcpy(header.Name.data(), raw.data() + 4, header.Name.size());
    if (!header.Valid()) return TFileSigLoadResult::BadFormat;
    // Header is replaced only after the check, so a BadFormat result leaves the former one in
    // place.
    Header = header;
  } catch (const std::exception&) {
    return TFileSigLoadResult::BadFormat;
  }

  bool clean = true;
  // The sum is made in 64 bits so that a large stored offset cannot overflow. A start equal to the
  // file size is accepted and loads as a database without records.
  int64_t pos = static_cast<int64_t>(Header.RecordsOffset) + 4;
  if (pos < 0 || pos > size) {
    LogLoad(StrFormat("records offset %d lies outside the file; no records read", Header.RecordsOffset));
    return TFileSigLoadResult::Incomplete;
  }
  std::vector<uint8_t> body;
  try {
    // Each record moves pos forward by at least 5 bytes, so the loop ends.
    while (pos < size) {
      if (size - pos < 4) {
        LogLoad(StrFormat("record at %lld: the length field is cut off; loading stops", static_cast<long long>(pos)));
        return TFileSigLoadResult::Incomplete;
      }
      // Record lengths are stored plain and bodies scrambled, so the switch must be off here and
      // on only around the read of the body.
      stream.Unscramble = false;
      stream.SetPosition(pos);
      const auto length = static_cast<int32_t>(stream.ReadU32());
      const int64_t next = pos + 4 + length;
      // Without a usable length the start of the next record is unknown, so loading stops instead
      // of skipping. The records read before stay in the list.
      if (length <= 0) {
        LogLoad(StrFormat("record at %lld: length %d is not positive; loading stops", static_cast<long long>(pos),
                          length));
        return TFileSigLoadResult::Incomplete;
      }
      // With a size of 100, a record at 90 of length 10 would end at 104 and stops the load.
      if (next > size) {
        LogLoad(StrFormat("record at %lld: length %d runs past the end of the file; loading stops",
                          static_cast<long long>(pos), length));
        return TFileSigLoadResult::Incomplete;
      }
      // Tested after the end check, so the skip lands inside the file or exactly at its end, and
      // before the resize, so an oversized length allocates nothing.
      if (length > kMaxRecordLength) {
        LogLoad(StrFormat("record at %lld: length %d is too large; skipped", static_cast<long long>(pos), length));
        clean = false;
        pos = next;
        continue;
      }
      body.resize(static_cast<size_t>(length));
      stream.Unscramble = true;
      stream.ReadBuffer(body.data(), length);
      stream.Unscramble = false;
      TFileSig sig;
      const std::string why = ParseRecord(body.data(), body.size(), &sig);
      if (why.empty()) {
        Signatures.push_back(std::move(sig));
      } else {
        LogLoad(StrFormat("record at %lld: %s; skipped", static_cast<long long>(pos), why.c_str()));
        clean = false;
      }
      // A rejected body also moves on by its stored length, so one bad record does not cost those
      // behind it. As pos changes only once a record is done, the handler below logs the start of
      // the record that failed.
      pos = next;
    }
  } catch (const std::exception& e) {
    LogLoad(StrFormat("reading the record at %lld failed (%s); loading stops", static_cast<long long>(pos), e.what()));
    return TFileSigLoadResult::Incomplete;
  }
  return clean ? TFileSigLoadResult::Loaded : TFileSigLoadResult::Incomplete;
}

// The order of the steps matters: DropUnindexable keeps the sorted order while removing entries,
// and BuildGroups needs both the sorted runs and the limit on different first positions.
void TFileSigDataBase::SortAndIndex() {
  std::stable_sort(Signatures.begin(), Signatures.end(),
                   [](const TFileSig& a, const TFileSig& b) { return TFileSig::Compare(a, b) < 0; });
  DropUnindexable();
  BuildGroups();
}

void TFileSigDataBase::DropUnindexable() {
  // Without pattern 1 a signature never matches and has no byte to index.
  std::erase_if(Signatures, [](const TFileSig& s) {
    if (s.Patterns[0].Present()) return false;
    DebugOutput("TFileSigDataBase.SortAndIndex: signature " + s.Extension + " without a first pattern dropped", 1);
    return true;
  });
  // The sort puts signatures of larger first positions first, each position
  // in one run; the runs of the largest positions go when there are too many.
  std::set<int64_t> positions;
  for (const TFileSig& s : Signatures) positions.insert(s.FirstPosition());
  if (positions.size() <= static_cast<size_t>(kGroupCount)) return;
  // The 512th smallest position. With 514 different positions, the signatures at the two largest
  // go.
  const int64_t largestKept = *std::next(positions.begin(), kGroupCount - 1);
  // The partition must be stable, or the kept signatures would lose the order that BuildGroups
  // depends on.
  auto keep = std::stable_partition(Signatures.begin(), Signatures.end(),
                                    [&](const TFileSig& s) { return s.FirstPosition() <= largestKept; });
  for (auto it = keep; it != Signatures.end(); ++it)
    DebugOutput(StrFormat("TFileSigDataBase.SortAndIndex: signature %s at position %lld dropped: the index holds %d "
                          "first positions",
                          it->Extension.c_str(), static_cast<long long>(it->FirstPosition()), kGroupCount),
                1);
  Signatures.erase(keep, Signatures.end());
}

void TFileSigDataBase::BuildGroups() {
  for (TFileSigGroup& g : Groups) g = TFileSigGroup{};
  groupPositions_.clear();
  groupStarts_.clear();
  groupLast_.clear();
  groupByte_.assign(Signatures.size(), 0);
  matchLength_ = 0;
  // A signature whose last pattern has 5 bytes at offset 257 covers up to 261 and needs 262 bytes
  // of data.
  for (const TFileSig& sig : Signatures) matchLength_ = std::max(matchLength_, sig.LastPosition() + 1);

  int g = -1;
  int previousByte = -1;
  for (size_t i = 0; i < Signatures.size(); ++i) {
    const TFileSig& sig = Signatures[i];
    const auto index = static_cast<int32_t>(i);
    // Equal first positions stand next to each other after the sort, so a change of position
    // starts a new group. DropUnindexable limits the number of changes, which keeps g inside
    // Groups.
    const bool newGroup = g < 0 || sig.FirstPosition() != Groups[static_cast<size_t>(g)].Position;
    if (newGroup) {
      ++g;
      TFileSigGroup& group = Groups[static_cast<size_t>(g)];
      group.ByteTable = std::make_unique<THashTable64>();
      group.Position = static_cast<int32_t>(sig.FirstPosition());
      group.FirstIndex = index;
      // Starts one below the first index, because the end of the loop body counts this signature
      // too: a group of two starting at 3 goes from 2 to 4.
      group.LastIndex = index - 1;
      groupPositions_.push_back(static_cast<uint32_t>(group.Position));
      groupStarts_.insert(groupStarts_.end(), 256, -1);
      groupLast_.push_back(index - 1);
    }
    TFileSigGroup& group = Groups[static_cast<size_t>(g)];
    // A present pattern begins at the group's position, so the byte exists.
    const int d = sig.ByteAt(group.Position);
    // The newGroup test is needed because a group may begin with the same byte that ended the one
    // before. Only the first index of a run is stored; Match finds its end through groupByte_.
    if (newGroup || d != previousByte) {
      group.ByteTable->Insert(d, index + 1);
      groupStarts_[static_cast<size_t>(g) * 256 + static_cast<size_t>(d)] = index;
    }
    previousByte = d;
    groupByte_[i] = static_cast<uint8_t>(d);
    ++group.LastIndex;
    ++groupLast_.back();
  }
  // Random data passes the one-byte test at a position now and then; the
  // byte behind it rules most of those out before any pattern is compared.
  nextBytes_.assign(Signatures.size(), {});
  for (size_t group = 0; group < groupPositions_.size(); ++group) {
    const int64_t behind = int64_t{groupPositions_[group]} + 1;
    for (int d = 0; d < 256; ++d) {
      const int32_t first = groupStarts_[group * 256 + static_cast<size_t>(d)];
      if (first < 0) continue;
      std::array<uint64_t, 4>& allowed = nextBytes_[static_cast<size_t>(first)];
      for (int32_t i = first; i <= groupLast_[group] && groupByte_[static_cast<size_t>(i)] == d; ++i) {
        const int next = Signatures[static_cast<size_t>(i)].ByteAt(behind);
        // This signature accepts any byte here, so all bits are set and the rest of the run can
        // add nothing.
        if (next < 0) {
          allowed.fill(~uint64_t{0});
          break;
        }
        // Byte D8 (216) sets bit 24 of word 3, as 3 x 64 + 24 = 216. Match tests the same bit.
        allowed[static_cast<size_t>(next) >> 6] |= uint64_t{1} << (next & 63);
      }
    }
  }
}

const TFileSig* TFileSigDataBase::Match(const uint8_t* data, uint64_t length, int64_t* expectedSize) const {
  if (expectedSize) *expectedSize = 0;
  if (!data || length == 0) return nullptr;
  const size_t groups = groupPositions_.size();
  for (size_t g = 0; g < groups; ++g) {
    const uint32_t pos = groupPositions_[g];
    // The search goes on, as later groups have smaller positions that may still lie inside the
    // data.
    if (pos >= length) continue;
    const uint8_t b = data[pos];
    int32_t i = groupStarts_[g * 256 + b];
    if (i < 0) continue;
    // Without a byte behind the position this filter is passed over, and Matches rejects the
    // signatures that reach past the data.
    if (pos + 1 < length) {
      const uint8_t next = data[pos + 1];
      if (((nextBytes_[static_cast<size_t>(i)][next >> 6] >> (next & 63)) & 1) == 0) continue;
    }
    // The run is sorted by the byte at the group's position: signatures that
    // demand another byte there cannot match.
    for (const int32_t last = groupLast_[g]; i <= last && groupByte_[static_cast<size_t>(i)] == b; ++i) {
      const TFileSig& sig = Signatures[static_cast<size_t>(i)];
      if (sig.Matches(data, length)) {
        if (expectedSize) *expectedSize = sig.ExpectedSize(data, length);
        // The pointer leads into Signatures and holds only until that list is changed.
        return &sig;
      }
    }
  }
  return nullptr;
}
