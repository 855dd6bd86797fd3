// Reading folder entries: short records and the long names before them.
#include <algorithm>

#include "core/pathutil.h"
#include "engine/fat/fatdrive.h"

namespace {

// The long-name runs read: 20 records hold the longest name (255 characters).
constexpr int kMaxLongNameRecords = 20;

bool IsShortNameByte(uint8_t b) {
  if (b < 0x20 || (b >= 'a' && b <= 'z')) return false;
  return std::string_view("\"*+,./:;<=>?[\\]|").find(static_cast<char>(b)) == std::string_view::npos;
}

// True when a deleted short record can belong to the long name: the first
// name byte, lost to the deletion mark, is the one that makes the checksum
// match, and it fits the long name's first character.
bool DeletedRecordMatches(const TFATRecord& record, uint8_t checksum, const std::u16string& longName) {
  TFATRecord probe = record;
  for (int b = 0; b < 256; ++b) {
    probe.Bytes[0] = static_cast<uint8_t>(b);
    if (probe.ShortNameChecksum() != checksum) continue;
    if (!IsShortNameByte(static_cast<uint8_t>(b))) return false;
    const char16_t first = longName.empty() ? 0 : longName[0];
    if (first >= u'a' && first <= u'z') return b == first - u'a' + 'A';
    if ((first >= u'A' && first <= u'Z') || (first >= u'0' && first <= u'9')) return b == first;
    return true;
  }
  return false;
}

}  // namespace

bool TFATdrive::GetLongName(TFATRecordCursor& cursor, bool followFAT, std::u16string& name, TFATRecord& record) {
  if (!record.IsLongName() || !(record.Order() & 0x40)) return false;
  const uint8_t checksum = record.Checksum();
  std::u16string collected;
  int taken = 0;
  while (record.IsLongName() && record.Checksum() == checksum) {
    if (taken == kMaxLongNameRecords) return false;
    char16_t chars[13];
    record.LongNameChars(chars);
    collected.insert(0, chars, 13);
    ++taken;
    if (!GetNextRecord(cursor, followFAT, record)) {
      record = TFATRecord{};
      return false;
    }
  }
  if (record.IsLongName() || record.IsEnd()) return false;
  const size_t nul = collected.find(u'\0');
  if (nul != std::u16string::npos) collected.resize(nul);
  if (collected.empty()) return false;
  const bool matches = record.IsDeleted() ? DeletedRecordMatches(record, checksum, collected)
                                          : record.ShortNameChecksum() == checksum;
  if (!matches) return false;
  ReplaceInvalidFileNameChars(collected);
  name = collected;
  return true;
}

bool TFATdrive::GetNextEntry(TFATRecordCursor& cursor, bool followFAT, bool includeDeleted, std::u16string& name,
                             TFATRecord& record) {
  bool pending = false;  // record holds an unhandled record already
  for (;;) {
    if (!pending && !GetNextRecord(cursor, followFAT, record)) return false;
    pending = false;
    if (record.IsEnd()) return false;
    if (record.IsLongName()) {
      if (!(record.Order() & 0x40)) continue;  // a stray piece of a long name
      std::u16string longName;
      if (!GetLongName(cursor, followFAT, longName, record)) {
        // The run did not belong to the record after it: handle that record
        // on its own (each failed run consumed at least one record).
        pending = true;
        continue;
      }
      name = longName;
    } else {
      name = TFATAnalyser::FormatRecordName(record.Bytes);
    }
    if (!includeDeleted && record.IsDeleted()) continue;
    return true;
  }
}
