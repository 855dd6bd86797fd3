// Hand-made NTFS structures for the parser tests: MFT records with
// attributes, file-name values, attribute lists and index entries, built
// byte by byte so that every field can be damaged on purpose.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace ntfstest {

// The bytes as the span the parsers take.
inline std::span<const uint8_t> View(const std::vector<uint8_t>& b) { return {b.data(), b.size()}; }

inline void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  Put16(b, at, static_cast<uint16_t>(v));
  Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}
inline void Put64(std::vector<uint8_t>& b, size_t at, uint64_t v) {
  Put32(b, at, static_cast<uint32_t>(v));
  Put32(b, at + 4, static_cast<uint32_t>(v >> 32));
}
inline void PutName(std::vector<uint8_t>& b, size_t at, const std::u16string& name) {
  for (size_t i = 0; i < name.size(); ++i) Put16(b, at + 2 * i, name[i]);
}
inline size_t Align8(size_t n) { return (n + 7) & ~size_t{7}; }

// A file-name value of the name in the name space.
inline std::vector<uint8_t> FileNameValue(const std::u16string& name, uint8_t nameSpace, uint64_t parent = 5,
                                          uint32_t flags = 0x20, int64_t size = 0) {
  std::vector<uint8_t> v(66 + 2 * name.size());
  Put64(v, 0, parent);
  Put64(v, 8, 0x01D0000000000001ull);   // created
  Put64(v, 16, 0x01D0000000000002ull);  // modified
  Put64(v, 32, 0x01D0000000000004ull);  // accessed
  Put64(v, 40, static_cast<uint64_t>((size + 4095) & ~int64_t{4095}));
  Put64(v, 48, static_cast<uint64_t>(size));
  Put32(v, 56, flags);
  v[64] = static_cast<uint8_t>(name.size());
  v[65] = nameSpace;
  PutName(v, 66, name);
  return v;
}

// An MFT record of size bytes whose attributes are appended in order.
class RecordBuilder {
 public:
  static constexpr size_t kFirstAttribute = 56;

  explicit RecordBuilder(size_t size = 1024) : bytes_(size, 0), end_(kFirstAttribute) {
    std::memcpy(bytes_.data(), "FILE", 4);
    Put16(bytes_, 4, 48);                                     // update-sequence array
    Put16(bytes_, 6, static_cast<uint16_t>(size / 512 + 1));  // its words
    Put16(bytes_, 16, 1);                                     // sequence number
    Put16(bytes_, 20, kFirstAttribute);
    Put16(bytes_, 22, 0x01);  // in use
    Put32(bytes_, 28, static_cast<uint32_t>(size));
    Terminate();
  }

  // Appends a resident attribute; returns its offset.
  size_t Resident(uint32_t type, const std::vector<uint8_t>& value, const std::u16string& name = {},
                  uint16_t flags = 0) {
    const size_t at = end_;
    const size_t valueOffset = Align8(24 + 2 * name.size());
    const size_t length = Align8(valueOffset + value.size());
    Header(at, type, static_cast<uint32_t>(length), false, name, 24, flags);
    Put32(bytes_, at + 16, static_cast<uint32_t>(value.size()));
    Put16(bytes_, at + 20, static_cast<uint16_t>(valueOffset));
    std::memcpy(bytes_.data() + at + valueOffset, value.data(), value.size());
    end_ += length;
    Terminate();
    return at;
  }

  // Appends a non-resident attribute with the run-list bytes; returns its
  // offset.
  size_t NonResident(uint32_t type, const std::vector<uint8_t>& runs, int64_t firstVcn, int64_t lastVcn,
                     int64_t realSize, const std::u16string& name = {}, uint16_t flags = 0) {
    const size_t at = end_;
    const size_t runOffset = Align8(64 + 2 * name.size());
    const size_t length = Align8(runOffset + runs.size() + 1);
    Header(at, type, static_cast<uint32_t>(length), true, name, 64, flags);
    Put64(bytes_, at + 16, static_cast<uint64_t>(firstVcn));
    Put64(bytes_, at + 24, static_cast<uint64_t>(lastVcn));
    Put16(bytes_, at + 32, static_cast<uint16_t>(runOffset));
    Put64(bytes_, at + 40, static_cast<uint64_t>((lastVcn + 1) * 4096));
    Put64(bytes_, at + 48, static_cast<uint64_t>(realSize));
    Put64(bytes_, at + 56, static_cast<uint64_t>(realSize));
    std::memcpy(bytes_.data() + at + runOffset, runs.data(), runs.size());
    end_ += length;
    Terminate();
    return at;
  }

  // Writes the update-sequence array as a volume stores it: the last word
  // of every 512-byte stride moves into the array and the sequence number
  // takes its place.
  std::vector<uint8_t> Protected(uint16_t sequence = 0x0A0B) const {
    std::vector<uint8_t> b = bytes_;
    const size_t usa = 48;
    Put16(b, usa, sequence);
    for (size_t k = 1; k <= b.size() / 512; ++k) {
      const size_t end = 512 * k - 2;
      b[usa + 2 * k] = b[end];
      b[usa + 2 * k + 1] = b[end + 1];
      Put16(b, end, sequence);
    }
    return b;
  }

  std::vector<uint8_t>& Bytes() { return bytes_; }
  size_t End() const { return end_; }

 private:
  void Header(size_t at, uint32_t type, uint32_t length, bool nonResident, const std::u16string& name,
              size_t nameOffset, uint16_t flags) {
    Put32(bytes_, at, type);
    Put32(bytes_, at + 4, length);
    bytes_[at + 8] = nonResident ? 1 : 0;
    bytes_[at + 9] = static_cast<uint8_t>(name.size());
    Put16(bytes_, at + 10, name.empty() ? 0 : static_cast<uint16_t>(nameOffset));
    Put16(bytes_, at + 12, flags);
    PutName(bytes_, at + nameOffset, name);
  }
  void Terminate() {
    Put32(bytes_, end_, 0xFFFFFFFF);
    Put32(bytes_, 24, static_cast<uint32_t>(end_ + 8));
  }

  std::vector<uint8_t> bytes_;
  size_t end_;
};

// An index entry pointing at reference with the key (a file-name value),
// flags and, with kIndexEntryHasSubNode in flags, the sub-node VCN.
inline std::vector<uint8_t> IndexEntry(uint64_t reference, const std::vector<uint8_t>& key, uint16_t flags,
                                       int64_t subNodeVcn = 0) {
  const bool subNode = (flags & 0x01) != 0;
  const size_t length = Align8(16 + key.size()) + (subNode ? 8 : 0);
  std::vector<uint8_t> e(length, 0);
  Put64(e, 0, reference);
  Put16(e, 8, static_cast<uint16_t>(length));
  Put16(e, 10, static_cast<uint16_t>(key.size()));
  Put16(e, 12, flags);
  if (!key.empty()) std::memcpy(e.data() + 16, key.data(), key.size());
  if (subNode) Put64(e, length - 8, static_cast<uint64_t>(subNodeVcn));
  return e;
}

}  // namespace ntfstest
