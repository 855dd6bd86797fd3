/*
 * Finds a version note in an ELF file through a caller's read function, without loading the file.
 * ReadHeader comes first, because it sets the word size and byte order that later reads through
 * ElfReader depend on. It also fills the Layout from which ReadSection computes where each section
 * header lies. ReadElfVersionNote then loads the section name table, looks for the note section by
 * name and hands it to ReadNote.
 */
#include "core/elfversion.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/versionnote.h"

namespace {

constexpr uint32_t kMaxSections = 65536;
constexpr uint64_t kMaxNoteSection = 1 << 20;

// Reads fields of the file in its own byte order.
class ElfReader {
 public:
  // Keeps a reference to readAt, so the function object must outlive the reader.
  ElfReader(const ReadAtFunction& readAt, uint64_t size) : readAt_(readAt), size_(size) {}

  bool Bytes(uint64_t off, void* buf, size_t n) const {
    // Compares with size_ - off instead of adding off + n, which could wrap around for huge
    // offsets.
    if (off > size_ || n > size_ - off) return false;
    return readAt_(off, buf, n);
  }
  bool U16(uint64_t off, uint32_t* v) const { return Uint(off, 2, v); }
  bool U32(uint64_t off, uint32_t* v) const { return Uint(off, 4, v); }
  bool U64(uint64_t off, uint64_t* v) const {
    uint8_t b[8];
    if (!Bytes(off, b, 8)) return false;
    *v = 0;
    for (int i = 0; i < 8; ++i) *v |= static_cast<uint64_t>(b[bigEndian ? i : 7 - i]) << (8 * (7 - i));
    return true;
  }
  // A 32-bit field in ELF32 files, a 64-bit one in ELF64 files.
  bool Word(uint64_t off, uint64_t* v) const {
    if (is64) return U64(off, v);
    uint32_t w;
    if (!U32(off, &w)) return false;
    *v = w;
    return true;
  }

  bool is64 = false;
  bool bigEndian = false;

 private:
  // n may be at most 4, the size of b. The bytes 12 34 give 0x1234 in a big-endian file and 0x3412
  // in a little-endian one.
  bool Uint(uint64_t off, size_t n, uint32_t* v) const {
    uint8_t b[4];
    if (!Bytes(off, b, n)) return false;
    *v = 0;
    for (size_t i = 0; i < n; ++i) *v |= static_cast<uint32_t>(b[bigEndian ? n - 1 - i : i]) << (8 * i);
    return true;
  }

  const ReadAtFunction& readAt_;
  uint64_t size_;
};

struct Section {
  uint32_t name = 0;
  uint32_t type = 0;
  uint64_t offset = 0, size = 0;
  uint32_t link = 0;
};

struct Layout {
  uint64_t shoff = 0;
  uint32_t shentsize = 0, shnum = 0, shstrndx = 0;
};

bool ReadSection(const ElfReader& r, const Layout& l, uint32_t index, Section* s) {
  // The index is widened before multiplying to avoid 32-bit overflow. The step is the file's own
  // entry size, so entries longer than the fields read here still work.
  const uint64_t base = l.shoff + static_cast<uint64_t>(index) * l.shentsize;
  const uint64_t offOffset = r.is64 ? 24 : 16, sizeOffset = r.is64 ? 32 : 20, linkOffset = r.is64 ? 40 : 24;
  return r.U32(base, &s->name) && r.U32(base + 4, &s->type) && r.Word(base + offOffset, &s->offset) &&
         r.Word(base + sizeOffset, &s->size) && r.U32(base + linkOffset, &s->link);
}

bool ReadHeader(ElfReader& r, Layout* l) {
  uint8_t ident[16];
  // The literal is split because E is a hex digit and would otherwise become part of the \x7F
  // escape.
  if (!r.Bytes(0, ident, sizeof ident) || std::memcmp(ident, "\x7F" "ELF", 4) != 0) return false;
  if (ident[4] != 1 && ident[4] != 2) return false;
  if (ident[5] != 1 && ident[5] != 2) return false;
  r.is64 = ident[4] == 2;
  r.bigEndian = ident[5] == 2;
  const uint64_t shoffAt = r.is64 ? 0x28 : 0x20;
  const uint64_t tail = r.is64 ? 0x3A : 0x2E;  // e_shentsize, e_shnum, e_shstrndx follow
  if (!r.Word(shoffAt, &l->shoff) || !r.U16(tail, &l->shentsize) || !r.U16(tail + 2, &l->shnum) ||
      !r.U16(tail + 4, &l->shstrndx))
    return false;
  if (l->shoff == 0 || l->shentsize < (r.is64 ? 64u : 40u)) return false;
  // Large files keep the real counts in section 0.
  if (l->shnum == 0 || l->shstrndx == 0xFFFF) {
    Section zero;
    if (!ReadSection(r, {l->shoff, l->shentsize, 1, 0}, 0, &zero)) return false;
    // An oversized count becomes kMaxSections + 1, which the final check refuses. A plain cast
    // would turn 0x100000003 into 3.
    if (l->shnum == 0) l->shnum = zero.size > kMaxSections ? kMaxSections + 1 : static_cast<uint32_t>(zero.size);
    if (l->shstrndx == 0xFFFF) l->shstrndx = zero.link;
  }
  return l->shnum <= kMaxSections && l->shstrndx < l->shnum;
}

bool SectionNameIs(const ElfReader& r, const Section& strtab, uint32_t nameOffset, const char* want) {
  // The terminating zero is compared too, so a longer name that merely starts with want does not
  // match.
  const size_t n = std::strlen(want) + 1;
  if (nameOffset > strtab.size || n > strtab.size - nameOffset) return false;
  std::string buf(n, '\0');
  return r.Bytes(strtab.offset + nameOffset, buf.data(), n) && std::memcmp(buf.data(), want, n) == 0;
}

uint64_t Align4(uint64_t v) { return (v + 3) & ~uint64_t{3}; }

// Each record is a 12-byte header, then name and descriptor, both padded to a multiple of 4. A
// 9-byte name with a 16-byte descriptor takes 12 + 12 + 16 = 40 bytes. Each step advances by at
// least 12, so the loop ends.
bool ReadNote(const ElfReader& r, const Section& s, TVersionNumbers* out) {
  if (s.size > kMaxNoteSection) return false;
  uint64_t pos = 0;
  while (pos + 12 <= s.size) {
    uint32_t namesz, descsz, type;
    if (!r.U32(s.offset + pos, &namesz) || !r.U32(s.offset + pos + 4, &descsz) || !r.U32(s.offset + pos + 8, &type))
      return false;
    const uint64_t nameAt = pos + 12;
    const uint64_t descAt = nameAt + Align4(namesz);
    const uint64_t next = descAt + Align4(descsz);
    if (next > s.size) return false;
    if (namesz == sizeof RECOVERY_VERSION_NOTE_NAME && descsz == 16 && type == RECOVERY_VERSION_NOTE_TYPE) {
      char name[sizeof RECOVERY_VERSION_NOTE_NAME];
      uint8_t desc[16];
      if (!r.Bytes(s.offset + nameAt, name, sizeof name) || !r.Bytes(s.offset + descAt, desc, sizeof desc)) return false;
      if (std::memcmp(name, RECOVERY_VERSION_NOTE_NAME, sizeof name) == 0) {
        // The descriptor is little-endian whatever the file's byte order, unlike the header fields
        // read through r. The bytes 02 01 00 00 give 258.
        auto le = [&desc](int i) {
          return static_cast<uint32_t>(desc[i]) | static_cast<uint32_t>(desc[i + 1]) << 8 |
                 static_cast<uint32_t>(desc[i + 2]) << 16 | static_cast<uint32_t>(desc[i + 3]) << 24;
        };
        *out = {le(0), le(4), le(8), le(12)};
        return true;
      }
    }
    pos = next;
  }
  return false;
}

}  // namespace

bool ReadElfVersionNote(const ReadAtFunction& readAt, uint64_t fileSize, TVersionNumbers* out) {
  ElfReader r(readAt, fileSize);
  Layout l;
  if (!ReadHeader(r, &l)) return false;
  Section strtab;
  if (!ReadSection(r, l, l.shstrndx, &strtab)) return false;
  // Section 0 is reserved in ELF, so the search starts at 1. The first section with the wanted
  // name decides the result, and out is written only on success.
  for (uint32_t i = 1; i < l.shnum; ++i) {
    Section s;
    if (!ReadSection(r, l, i, &s)) return false;
    if (SectionNameIs(r, strtab, s.name, RECOVERY_VERSION_NOTE_SECTION)) return ReadNote(r, s, out);
  }
  return false;
}
