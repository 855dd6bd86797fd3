/*
 * Loads one record into body_ and notes where each id's value starts and how long it is. The
 * getters only look into that buffer, so the stream is not needed after construction. body_ must
 * not be resized once the index is read, since begin_ points into it.
 */
#include "postvane/stores/dbxindexedinfo.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "postvane/stores/dbxbytes.h"
#include "postvane/stores/dbxexception.h"

namespace {

// Zero bytes kept past the end of a record's body.
constexpr size_t kBodyGuard = 8;

void CheckId(uint32_t id) {
  if (id >= DbxIndexedInfo::kMaxIds) throw DbxException("Index to big !");
}

}  // namespace

DbxIndexedInfo::DbxIndexedInfo(ByteSource& stream, uint32_t offset) {
  // Runs before offset_ is set, because init zeroes it.
  init();
  offset_ = offset;
  readIndexedInfo(stream);
}

void DbxIndexedInfo::init() {
  offset_ = 0;
  bodyLength_ = 0;
  value16_ = 0;
  entryCount_ = 0;
  counter_ = 0;
  body_.clear();
  indexes_ = 0;
  begin_.fill(nullptr);
  length_.fill(0);
}

void DbxIndexedInfo::readIndexedInfo(ByteSource& stream) {
  uint8_t header[kHeaderSize];
  stream.Seek(offset_);
  if (!stream.ReadExact(header, sizeof header)) throw DbxException("Error reading from input stream !");
  // A record starts with its own offset, so a wrong offset is noticed here.
  if (DbxU32(header) != offset_) throw DbxException("Wrong object marker !");
  bodyLength_ = DbxU32(header + 4);
  value16_ = static_cast<uint16_t>(header[8] | header[9] << 8);
  entryCount_ = header[10];
  counter_ = header[11];

  if (bodyLength_ > stream.Size() - stream.Position()) throw DbxException("Error reading from input stream !");
  try {
    body_.assign(size_t{bodyLength_} + kBodyGuard, 0);
  } catch (const std::bad_alloc&) {
    throw DbxException("Error allocating memory !");
  }
  if (!stream.ReadExact(body_.data(), bodyLength_)) throw DbxException("Error reading from input stream !");

  const size_t indexBytes = size_t{entryCount_} * 4;
  if (indexBytes > bodyLength_) throw DbxException("Wrong value for entries !");
  const uint8_t* data = body_.data() + indexBytes;
  const size_t dataSize = bodyLength_ - indexBytes;

  int lastInData = -1;  // id of the latest value found in the data area
  // Each entry has four bytes. With the top bit of the first set, the other three are the value:
  // 84 10 02 00 gives id 4 the value 0x210. Otherwise they are an offset into the data area, and
  // the value ends where the next such entry starts: 08 05 00 00 then 0D 09 00 00 gives id 8 four
  // bytes.
  for (size_t i = 0; i < entryCount_; ++i) {
    const uint8_t* entry = body_.data() + 4 * i;
    const uint32_t id = entry[0] & 0x7F;
    CheckId(id);
    if (entry[0] & 0x80) {
      SetIndex(id, entry + 1, 3);
      // The id now points into its entry, so the next data value must not set its end.
      if (static_cast<int>(id) == lastInData) lastInData = -1;
    } else {
      const uint8_t* start = data + std::min<size_t>(DbxU32(entry) >> 8, dataSize);
      SetIndex(id, start, 0);
      if (lastInData >= 0) SetEnd(static_cast<uint32_t>(lastInData), start);
      lastInData = static_cast<int>(id);
    }
    indexes_ |= 1u << id;
  }
  // The last data value has no successor and runs to the end of the body.
  if (lastInData >= 0) SetEnd(static_cast<uint32_t>(lastInData), data + dataSize);
}

void DbxIndexedInfo::SetIndex(uint32_t id, const uint8_t* pointer, size_t length) {
  if (id >= kMaxIds) return;
  begin_[id] = pointer;
  length_[id] = length;
}

void DbxIndexedInfo::SetEnd(uint32_t id, const uint8_t* end) {
  if (id >= kMaxIds || !begin_[id]) return;
  length_[id] = end > begin_[id] ? static_cast<size_t>(end - begin_[id]) : 0;
}

const uint8_t* DbxIndexedInfo::GetValue(uint32_t id, size_t& length) const {
  CheckId(id);
  length = length_[id];
  return begin_[id];
}

uint32_t DbxIndexedInfo::GetValue(uint32_t id) const {
  size_t length = 0;
  const uint8_t* p = GetValue(id, length);
  uint32_t value = 0;
  // Values held in an entry have three bytes, so the length is checked.
  for (size_t i = 0; p && i < std::min<size_t>(length, 4); ++i) value |= static_cast<uint32_t>(p[i]) << (8 * i);
  return value;
}

std::string DbxIndexedInfo::GetString(uint32_t id) const {
  size_t length = 0;
  const uint8_t* p = GetValue(id, length);
  if (!p) return {};
  const void* nul = std::memchr(p, 0, length);
  if (nul) length = static_cast<size_t>(static_cast<const uint8_t*>(nul) - p);
  return std::string(reinterpret_cast<const char*>(p), length);
}
