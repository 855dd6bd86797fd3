/*
 * Stores text in a stream as length-prefixed records and reads it back. Both writers turn their
 * text into bytes first and hand them to WriteRecord, so the size limit counts stored bytes. Both
 * readers take raw bytes from ReadRecord and decode them afterwards. Stream errors arrive as
 * exceptions and leave as a false result, after an attempt to go back to the record's start.
 */
#include "core/streamstring.h"

#include <exception>
#include <vector>

#include "core/textconv.h"

namespace {

bool WriteRecord(TStream& stream, const void* bytes, size_t n) {
  if (n > kStreamStringMaxBytes) return false;
  // Stays -1 when Position itself throws, which tells the handler that there is no place to return
  // to.
  int64_t start = -1;
  try {
    start = stream.Position();
    stream.WriteU16(kStreamStringMarker);
    stream.WriteU16(static_cast<uint16_t>(n));
    if (n) stream.WriteBuffer(bytes, static_cast<int64_t>(n));
    return true;
  } catch (const std::exception&) {
    // Back to the record's start, so a later record does not follow a torn one.
    try {
      if (start >= 0) stream.SetPosition(start);
    } catch (const std::exception&) {
    }
    return false;
  }
}

// Reads the record's bytes (empty for a skipped over-long record). On
// failure the stream is moved back to the record's start.
bool ReadRecord(TStream& stream, std::vector<uint8_t>& bytes) {
  bytes.clear();
  int64_t start = 0;
  try {
    start = stream.Position();
  } catch (const std::exception&) {
    return false;
  }
  try {
    if (stream.ReadU16() != kStreamStringMarker) {
      stream.SetPosition(start);
      return false;
    }
    uint16_t n = stream.ReadU16();
    // The length field can claim up to 65535 bytes; such a record is stepped over and still counts
    // as read, with no bytes.
    if (n > kStreamStringMaxBytes) {
      // Skip the text only when the stream holds all of it.
      if (stream.Size() - stream.Position() < n) throw EStreamError("record past the end");
      stream.Seek(n, SeekOrigin::Current);
      return true;
    }
    bytes.resize(n);
    if (n) stream.ReadBuffer(bytes.data(), n);
    return true;
  } catch (const std::exception&) {
    bytes.clear();
    try {
      stream.SetPosition(start);
    } catch (const std::exception&) {
    }
    return false;
  }
}

}  // namespace

bool WriteWideStringToStream(TStream& stream, const std::u16string& text) {
  // Checked before the copy is built: 1024 units make 2048 bytes and pass, 1025 do not.
  if (text.size() > kStreamStringMaxBytes / 2) return false;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  // Low byte first on any host: U+20AC is stored as AC 20.
  for (char16_t c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return WriteRecord(stream, bytes.data(), bytes.size());
}

bool WriteStringToStream(TStream& stream, const std::string& text) {
  std::string cp1252 = ConvertCharset(text, "UTF-8", "CP1252//TRANSLIT");
  return WriteRecord(stream, cp1252.data(), cp1252.size());
}

bool ReadWideStringFromStream(TStream& stream, std::u16string& text) {
  text.clear();
  std::vector<uint8_t> bytes;
  if (!ReadRecord(stream, bytes)) return false;
  // Of 5 bytes, only the pairs at 0 and 2 are used.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  return true;
}

bool ReadStringFromStream(TStream& stream, std::string& text) {
  text.clear();
  std::vector<uint8_t> bytes;
  if (!ReadRecord(stream, bytes)) return false;
  if (!bytes.empty())
    text = ConvertCharset(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), "CP1252", "UTF-8");
  return true;
}
