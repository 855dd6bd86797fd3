// Indexed-info objects of an Outlook Express store: a record of up to 32
// values, each found by its id, held in the record itself or in its data area.
// DbxMessageInfo is such a record that describes one message.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "postvane/stores/bytesource.h"

class DbxIndexedInfo {
 public:
  static constexpr uint32_t kMaxIds = 32;
  static constexpr uint32_t kHeaderSize = 12;

  // Reads the record at offset. Throws DbxException: "Error reading from
  // input stream !" when the header or body cannot be read (a body longer
  // than the rest of the source is refused before it is allocated), "Wrong
  // object marker !", "Wrong value for entries !" when the index entries do
  // not fit in the body, "Index to big !" for an entry id of 32 or more.
  DbxIndexedInfo(ByteSource& stream, uint32_t offset);
  DbxIndexedInfo(const DbxIndexedInfo&) = delete;
  DbxIndexedInfo& operator=(const DbxIndexedInfo&) = delete;

  // The bytes of id's value (null when absent), their count in length. The
  // bytes lie inside the record's body; a text value need not end in a NUL
  // within length. Throws DbxException "Index to big !" for an id of 32 or more.
  const uint8_t* GetValue(uint32_t id, size_t& length) const;
  // The value as an integer of its first (at most 4) bytes, little-endian; 0
  // when absent. Throws DbxException "Index to big !" for an id of 32 or more.
  uint32_t GetValue(uint32_t id) const;
  // A text value: its bytes up to the first NUL or the end of the value;
  // empty when absent. Throws DbxException "Index to big !" for an id of 32 or more.
  std::string GetString(uint32_t id) const;
  // The ids present: bit n set for id n.
  uint32_t GetIndexes() const { return indexes_; }

  uint32_t GetOffset() const { return offset_; }
  uint32_t GetBodyLength() const { return bodyLength_; }
  uint16_t GetValue16() const { return value16_; }
  uint8_t GetEntryCount() const { return entryCount_; }
  uint8_t GetCounter() const { return counter_; }

 protected:
  // Records id's value at pointer with length bytes; ignores an id of 32 or more.
  void SetIndex(uint32_t id, const uint8_t* pointer, size_t length);
  // Lets id's value end at end (length 0 when end lies before its start);
  // ignores an id of 32 or more.
  void SetEnd(uint32_t id, const uint8_t* end);

 private:
  void init();
  void readIndexedInfo(ByteSource& stream);

  uint32_t offset_;
  uint32_t bodyLength_;
  uint16_t value16_;
  uint8_t entryCount_;
  uint8_t counter_;
  // The body and, past its end, a few zero bytes, so that a text or an
  // 8-byte time read from any value's start stays inside the buffer.
  std::vector<uint8_t> body_;
  uint32_t indexes_;
  std::array<const uint8_t*, kMaxIds> begin_;
  std::array<size_t, kMaxIds> length_;
};

// A message record. The ids of its values:
class DbxMessageInfo : public DbxIndexedInfo {
 public:
  static constexpr uint32_t kMessageAddress = 4;   // offset of the first text block (integer)
  static constexpr uint32_t kSubject = 8;          // text
  static constexpr uint32_t kSenderName = 13;      // text
  static constexpr uint32_t kSenderAddress = 14;   // text
  static constexpr uint32_t kReceivedTime = 18;    // 8-byte FILETIME
  static constexpr uint32_t kReceiverAddress = 20; // text

  using DbxIndexedInfo::DbxIndexedInfo;
};
