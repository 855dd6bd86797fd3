#include "engine/cdfs/isorecord.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <string_view>

#include "core/pathutil.h"

namespace {

constexpr size_t kRootRecordExtent = 158;
constexpr size_t kRootRecordLength = 166;
constexpr size_t kEscapeSequences = 88;
constexpr size_t kRecordFixedPart = 33;

uint32_t Little32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

uint32_t Big32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The characters below 128 that a name's decoding looks at: the ";" of the
// version and those that names may not hold.
constexpr std::array<bool, 128> kMarkedChars = [] {
  std::array<bool, 128> marked = pathutil_detail::kInvalidFileNameChars;
  marked[';'] = true;
  return marked;
}();

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsUtf8(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    size_t extra = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (size_t k = 1; k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    static const uint32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Decodes well-formed UTF-8 into out (room for n characters at least: no
// sequence gives more characters than it has bytes); returns how many.
size_t Utf8Decode(const uint8_t* p, size_t n, char16_t* out) {
  size_t written = 0;
  size_t i = 0;
  while (i < n) {
    const uint8_t c = p[i];
    uint32_t cp = c;
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
    if (extra) cp = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k) cp = (cp << 6) | (p[i + k] & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out[written++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[written++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out[written++] = static_cast<char16_t>(cp);
    }
    i += extra + 1;
  }
  return written;
}

// The length of the name without its trailing dots; a name of dots alone
// keeps them (it is replaced as a whole).
size_t WithoutTrailingDots(const char16_t* chars, size_t count) {
  size_t end = count;
  while (end > 0 && chars[end - 1] == u'.') --end;
  return end == 0 ? count : end;
}

}  // namespace

TItemTime IsoRecordTime(const uint8_t* date) {
  TCivilTime civil;
  civil.Year = 1900 + int64_t{date[0]};
  civil.Month = date[1];
  civil.Day = date[2];
  civil.Hour = date[3];
  civil.Minute = date[4];
  civil.Second = date[5];
  return ItemTimeOfCivil(civil);
}

void IsoDateToDos(const uint8_t* date, uint16_t& dosDate, uint16_t& dosTime) {
  dosDate = dosTime = 0;
  // DOS dates count years from 1980 in seven bits; a year outside them
  // stays unknown rather than wrapping to another century.
  const int year = 1900 + date[0];
  if (year < 1980 || year > 1980 + 127 || IsoRecordTime(date) == 0) return;
  dosDate = static_cast<uint16_t>(((year - 1980) << 9) | ((date[1] & 15) << 5) | (date[2] & 31));
  dosTime = static_cast<uint16_t>(((date[3] & 31) << 11) | ((date[4] & 63) << 5) | ((date[5] >> 1) & 31));
}

bool IsVolumeDescriptor(const uint8_t* sector, size_t size) {
  return sector && size >= 6 && std::memcmp(sector + 1, "CD001", 5) == 0;
}

bool IsJolietDescriptor(const uint8_t* descriptor, size_t size) {
  if (!IsVolumeDescriptor(descriptor, size) || descriptor[0] != vdSupplementary || size < kEscapeSequences + 3)
    return false;
  const uint8_t* e = descriptor + kEscapeSequences;
  return e[0] == '%' && e[1] == '/' && (e[2] == '@' || e[2] == 'C' || e[2] == 'E');
}

const char* VolumeFolderName(uint8_t type) {
  switch (type) {
    case vdBoot: return "ISO9660-Boot";
    case vdPrimary: return "ISO9660-Primary";
    case vdSupplementary: return "ISO9660-Supplementary";
    case vdPartition: return "ISO9660-Volume Partition";
    default: return "";
  }
}

bool DescriptorRoot(const uint8_t* descriptor, size_t size, uint32_t& extent, uint32_t& length) {
  if (!descriptor || size < kRootRecordLength + 4) return false;
  extent = Little32(descriptor + kRootRecordExtent);
  length = Little32(descriptor + kRootRecordLength);
  return true;
}

bool ReadDirectoryRecord(const uint8_t* data, size_t available, TIsoDirRecord& record) {
  if (!data || available < kRecordFixedPart + 1) return false;
  const uint8_t length = data[0];
  if (length < kRecordFixedPart + 1 || length > available) return false;
  const uint8_t idLength = data[32];
  if (idLength == 0 || size_t{kRecordFixedPart} + idLength > length) return false;
  if (Little32(data + 2) != Big32(data + 6) || Little32(data + 10) != Big32(data + 14)) return false;
  if (data[28] != data[31] || data[29] != data[30]) return false;
  // Fields beyond what a date can hold mark bytes that are no record; a
  // date left zero (not recorded) and a GMT offset outside the standard's
  // range (real zones reach +14 hours) only leave the time unknown or
  // unused.
  const uint8_t* date = data + 18;
  if (date[1] > 12 || date[2] > 31 || date[3] > 23 || date[4] > 59 || date[5] > 59) return false;
  record.Length = length;
  record.Extent = Little32(data + 2);
  record.DataLength = Little32(data + 10);
  std::memcpy(record.Date, date, sizeof(record.Date));
  record.Flags = data[25];
  record.IdLength = idLength;
  record.Identifier = data + kRecordFixedPart;
  return true;
}

bool LooksLikeUnicodeIdentifier(const uint8_t* id, size_t length) {
  if (!id || length == 0 || length % 2 != 0) return false;
  for (size_t i = 0; i < length; i += 2)
    if (id[i] == 0) return true;
  return false;
}

std::u16string IsoIdentifierName(const uint8_t* id, size_t length, bool unicode) {
  if (!id) length = 0;
  // The characters are decoded straight into the name, made at the most
  // characters the identifier can give and cut to those it gave.
  std::u16string name(unicode ? length / 2 : length, u'\0');
  char16_t* const chars = name.data();
  size_t count = name.size();
  if (unicode) {
    // On a little-endian machine four characters at a time, their bytes
    // swapped in place.
    size_t i = 0;
    if constexpr (std::endian::native == std::endian::little)
      for (; i + 4 <= count; i += 4) {
        uint64_t four;
        std::memcpy(&four, id + 2 * i, sizeof four);
        four = ((four & 0xFF00FF00FF00FF00ull) >> 8) | ((four & 0x00FF00FF00FF00FFull) << 8);
        std::memcpy(chars + i, &four, sizeof four);
      }
    for (; i < count; ++i) chars[i] = static_cast<char16_t>((char16_t{id[2 * i]} << 8) | id[2 * i + 1]);
  } else if (IsUtf8(id, length)) {
    count = Utf8Decode(id, length, chars);
  } else {
    for (size_t i = 0; i < length; ++i) chars[i] = static_cast<char16_t>(id[i]);
  }
  // Most names hold neither a ";" nor a character to replace: a first look
  // tells, and only the others are looked at closer.
  const bool marked = std::any_of(chars, chars + count, [](char16_t c) { return c < 128 && kMarkedChars[c]; });
  size_t semicolon = count;
  bool invalid = false;
  if (marked) {
    for (size_t i = 0; i < count; ++i) {
      const char16_t c = chars[i];
      if (c == u';' && semicolon == count) semicolon = i;
      invalid |= IsInvalidFileNameChar(c);
    }
  }
  if (semicolon + 1 < count) count = semicolon;
  // The dot that parts a name from an empty extension ("MAKEFILE.;1") is
  // no part of the name, and no name ends in a dot where it is saved.
  if (count > 0 && chars[count - 1] == u'.') count = WithoutTrailingDots(chars, count);
  name.resize(count);
  // Short names may be "." or "..", which are replaced too.
  if (invalid || count <= 2) ReplaceInvalidFileNameChars(name);
  return name;
}
