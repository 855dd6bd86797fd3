/*
 * Decodes MFT records and the values inside them from byte buffers. A record read raw from the
 * drive goes through ApplyFixup first, since the fix-up puts back bytes that any structure may
 * span. TNTFSAttrWalker then steps over the attribute headers, and the attribute lookups and the
 * file-name search are built on it. An attribute holds only offsets for its value and run list, so
 * Value and RunList need the same record bytes again. The value parsers test the size once and
 * then read at fixed offsets.
 */
#include "engine/ntfs/ntfslayout.h"

namespace {

constexpr size_t kStride = 512;
constexpr size_t kMinResidentHeader = 24;
constexpr size_t kMinNonResidentHeader = 64;
constexpr size_t kFileNameNameOffset = 66;
constexpr size_t kAttrListEntryHeader = 26;

// True when [offset, offset + length) lies inside size bytes (wrap-safe).
bool Inside(size_t offset, size_t length, size_t size) { return offset <= size && length <= size - offset; }

// length UTF-16 code units from p (whose bounds the caller has checked).
std::u16string ReadName(const uint8_t* p, size_t length) {
  std::u16string name(length, u'\0');
  for (size_t i = 0; i < length; ++i) name[i] = static_cast<char16_t>(GetLE16(p + 2 * i));
  return name;
}

// Only a to z are folded; other letters, accented ones included, must match exactly.
char16_t FoldAscii(char16_t c) { return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c; }

bool SameName(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

}  // namespace

bool ApplyFixup(uint8_t* data, size_t size) {
  if (data == nullptr || size < 8) return false;
  const size_t arrayOffset = GetLE16(data + 4);
  // The count includes the sequence number itself, so a 1024-byte record has 3: the number and one
  // saved word for each of its two strides.
  size_t count = GetLE16(data + 6);
  if (count < 2) return false;
  // A count that claims more strides than the buffer has is cut: 9 in a 1024-byte buffer becomes
  // 3. A buffer below 512 bytes comes out at 1, which is why the count is tested again below.
  if (size / kStride < count - 1) count = size / kStride + 1;
  if (count < 2 || !Inside(arrayOffset, 2 * count, size)) return false;
  for (size_t k = 1; k < count; ++k) {
    // The last two bytes of stride k: bytes 510 and 511 for k = 1, 1022 and 1023 for k = 2. Word 0
    // of the array is the sequence number, so the loop starts at 1.
    uint8_t* end = data + k * kStride - 2;
    const uint8_t* word = data + arrayOffset + 2 * k;
    end[0] = word[0];
    end[1] = word[1];
  }
  return true;
}

std::span<const uint8_t> TNTFSAttr::Value(std::span<const uint8_t> record) const {
  if (NonResident) return {};
  const size_t start = Offset + ValueOffset;
  if (Offset > record.size() || !Inside(start, ValueLength, record.size())) return {};
  return record.subspan(start, ValueLength);
}

// No length of the run list itself is read, so the view runs to the end of the attribute and can
// include bytes behind the list's own end.
std::span<const uint8_t> TNTFSAttr::RunList(std::span<const uint8_t> record) const {
  if (!NonResident || RunOffset > Length) return {};
  const size_t start = Offset + RunOffset;
  if (Offset > record.size() || !Inside(start, Length - RunOffset, record.size())) return {};
  return record.subspan(start, Length - RunOffset);
}

TNTFSAttrWalker::TNTFSAttrWalker(std::span<const uint8_t> record) : record_(record) {
  // A record too short to hold the offset field starts at its own end, so the first Next finds no
  // header and ends the walk as damaged.
  offset_ = record_.size() >= 22 ? GetLE16(record_.data() + 20) : record_.size();
}

std::optional<TNTFSAttr> TNTFSAttrWalker::Next() {
  const size_t size = record_.size();
  const uint8_t* base = record_.data();
  if (done_) return std::nullopt;
  // The walk ends as damage anywhere but at the end marker.
  bool ended = false;
  // The count of steps carries on from call to call; a 1024-byte record allows 64 headers in all.
  while (steps_ < size / 16) {
    ++steps_;
    // These 16 bytes are common to both kinds of header and cover every field read before the
    // length is tested.
    if (!Inside(offset_, 16, size)) break;
    const uint8_t* h = base + offset_;
    const uint32_t type = GetLE32(h);
    const uint32_t length = GetLE32(h + 4);
    if (type == atEnd) {
      ended = true;
      break;
    }
    if (length == 0) break;
    const bool nonResident = h[8] != 0;
    if (length < (nonResident ? kMinNonResidentHeader : kMinResidentHeader) || !Inside(offset_, length, size)) break;
    // Until the header proves sound it counts as passed over.
    const bool damagedBefore = damaged_;
    damaged_ = true;

    TNTFSAttr a;
    a.Offset = offset_;
    a.Type = type;
    a.Length = length;
    a.NonResident = nonResident;
    a.Flags = GetLE16(h + 12);
    // Moved on before the remaining tests, so that each continue below lands on the next header
    // and not on this one again.
    offset_ += length;

    // A header whose name, value or run list does not lie inside it is
    // passed over; its length is sound, so the walk goes on behind it.
    const size_t nameLength = h[9];
    const size_t nameOffset = GetLE16(h + 10);
    if (nameLength > 0 && !Inside(nameOffset, 2 * nameLength, length)) continue;
    if (nameLength > 0) a.Name = ReadName(h + nameOffset, nameLength);
    if (nonResident) {
      a.FirstVcn = static_cast<int64_t>(GetLE64(h + 16));
      a.LastVcn = static_cast<int64_t>(GetLE64(h + 24));
      a.RunOffset = GetLE16(h + 32);
      a.CompressionUnit = GetLE16(h + 34);
      a.AllocatedSize = static_cast<int64_t>(GetLE64(h + 40));
      a.RealSize = static_cast<int64_t>(GetLE64(h + 48));
      a.InitializedSize = static_cast<int64_t>(GetLE64(h + 56));
      if (a.RunOffset < kMinNonResidentHeader || a.RunOffset > length) continue;
      // A last VCN one below the first is let through: 0 and -1 describe an attribute without
      // clusters.
      if (a.FirstVcn < 0 || a.LastVcn < a.FirstVcn - 1 || a.AllocatedSize < 0 || a.RealSize < 0) continue;
    } else {
      a.ValueLength = GetLE32(h + 16);
      a.ValueOffset = GetLE16(h + 20);
      if (!Inside(a.ValueOffset, a.ValueLength, length)) continue;
    }
    // Takes back only the mark set for this header; damage met at an earlier one stays recorded.
    damaged_ = damagedBefore;
    return a;
  }
  offset_ = size;
  steps_ = size / 16;
  if (!ended) damaged_ = true;
  // Later calls return at once, so what Damaged reports no longer changes.
  done_ = true;
  return std::nullopt;
}

bool AttributesDamaged(std::span<const uint8_t> record) {
  TNTFSAttrWalker walker(record);
  // The attributes themselves are not needed, but the walk must reach its end before Damaged has
  // its final answer.
  while (walker.Next()) {
  }
  return walker.Damaged();
}

std::optional<TNTFSAttr> FindAttributeSimple(std::span<const uint8_t> record, uint32_t type, int occurrence,
                                             const std::u16string& name) {
  if (occurrence < 0) return std::nullopt;
  TNTFSAttrWalker walker(record);
  int seen = 0;
  while (auto a = walker.Next()) {
    if (a->Type != type || !SameName(a->Name, name)) continue;
    // The count goes up after the comparison: occurrence 1 lets the first match pass and returns
    // the second.
    if (seen++ == occurrence) return a;
  }
  return std::nullopt;
}

std::vector<TNTFSAttrListEntry> ParseAttributeList(std::span<const uint8_t> value) {
  std::vector<TNTFSAttrListEntry> entries;
  size_t offset = 0;
  while (Inside(offset, kAttrListEntryHeader, value.size())) {
    const uint8_t* e = value.data() + offset;
    const uint32_t type = GetLE32(e);
    const size_t length = GetLE16(e + 4);
    if (type == atEnd || length == 0) break;
    if (length < kAttrListEntryHeader || !Inside(offset, length, value.size())) break;
    const size_t nameLength = e[6];
    const size_t nameOffset = e[7];
    // The length counts UTF-16 units, hence the doubling. For an entry without a name the offset
    // is not tested, as ReadName then reads nothing.
    if (nameLength > 0 && !Inside(nameOffset, 2 * nameLength, length)) break;
    TNTFSAttrListEntry entry;
    entry.Type = type;
    entry.Name = ReadName(e + nameOffset, nameLength);
    entry.FirstVcn = static_cast<int64_t>(GetLE64(e + 8));
    entry.Reference = GetLE64(e + 16);
    if (entry.FirstVcn < 0) break;
    entries.push_back(std::move(entry));
    offset += length;
  }
  return entries;
}

std::optional<TNTFSFileName> ParseFileName(std::span<const uint8_t> value) {
  if (value.size() < kFileNameNameOffset) return std::nullopt;
  const uint8_t* p = value.data();
  const size_t nameLength = p[64];
  // A name of 3 units needs 66 + 6 = 72 bytes. This test is what allows ReadName below to read
  // without one of its own.
  if (value.size() < kFileNameNameOffset + 2 * nameLength) return std::nullopt;
  TNTFSFileName fn;
  fn.ParentReference = GetLE64(p);
  fn.CreationTime = GetLE64(p + 8);
  fn.ModificationTime = GetLE64(p + 16);
  // The time at offset 24, when the MFT record last changed, is passed over.
  fn.AccessTime = GetLE64(p + 32);
  fn.AllocatedSize = static_cast<int64_t>(GetLE64(p + 40));
  fn.RealSize = static_cast<int64_t>(GetLE64(p + 48));
  fn.Flags = GetLE32(p + 56);
  fn.NameSpace = p[65];
  fn.Name = ReadName(p + kFileNameNameOffset, nameLength);
  return fn;
}

std::optional<TNTFSStandardInfo> ParseStandardInfo(std::span<const uint8_t> value) {
  if (value.size() < 36) return std::nullopt;
  const uint8_t* p = value.data();
  TNTFSStandardInfo si;
  si.CreationTime = GetLE64(p);
  si.ModificationTime = GetLE64(p + 8);
  si.AccessTime = GetLE64(p + 24);
  si.Attributes = GetLE32(p + 32);
  return si;
}

namespace {

// Calls onName for each readable file-name value of the record in order
// until it returns true.
template <typename OnName>
void ForEachFileName(std::span<const uint8_t> record, OnName onName) {
  TNTFSAttrWalker walker(record);
  while (auto a = walker.Next()) {
    if (a->Type != atFileName || a->NonResident) continue;
    // A value that does not parse is skipped and the search goes on with the next attribute.
    if (auto fn = ParseFileName(a->Value(record)); fn && onName(*fn)) return;
  }
}

}  // namespace

std::optional<TNTFSFileName> FindFileNameAttribute(std::span<const uint8_t> record) {
  std::optional<TNTFSFileName> posix;
  std::optional<TNTFSFileName> dos;
  std::optional<TNTFSFileName> win32;
  // A Win32 name ends the walk at once. The first POSIX and DOS names are only kept as fallbacks,
  // because a Win32 name may still follow them.
  ForEachFileName(record, [&](const TNTFSFileName& fn) {
    if (fn.NameSpace == nsWin32 || fn.NameSpace == nsWin32AndDOS) {
      win32 = fn;
      return true;
    }
    if (fn.NameSpace == nsPOSIX && !posix) posix = fn;
    if (fn.NameSpace == nsDOS && !dos) dos = fn;
    return false;
  });
  if (win32) return win32;
  if (posix) return posix;
  return dos;
}

std::optional<TNTFSFileName> FindAttributeFileNameByType(std::span<const uint8_t> record, uint8_t nameSpace) {
  std::optional<TNTFSFileName> found;
  ForEachFileName(record, [&](const TNTFSFileName& fn) {
    if (fn.NameSpace != nameSpace) return false;
    found = fn;
    return true;
  });
  return found;
}

bool IsFileRecord(std::span<const uint8_t> record) {
  return record.size() >= 4 && record[0] == 'F' && record[1] == 'I' && record[2] == 'L' && record[3] == 'E';
}

std::optional<TNTFSRecordHeader> ParseRecordHeader(std::span<const uint8_t> record) {
  if (record.size() < 48) return std::nullopt;
  TNTFSRecordHeader h;
  h.SequenceNumber = GetLE16(record.data() + 16);
  h.Flags = GetLE16(record.data() + 22);
  h.BaseReference = GetLE64(record.data() + 32);
  return h;
}
