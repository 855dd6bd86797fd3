/*
 * Turns a name from a message into a single path component, in an order that matters. The text
 * becomes valid UTF-8 first, because the code point decoder relies on it. The cut to the last
 * component and the character filter follow, then the handling of dots, and the length limit comes
 * last.
 */
#include "postvane/filenames.h"

#include <cstdint>

#include "postvane/charsets.h"

namespace {

constexpr size_t kMaxNameBytes = 255;
constexpr size_t kMaxKeptExtension = 32;

std::string_view LastComponent(std::string_view name) {
  const size_t cut = name.find_last_of("\\/:");
  return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// Decodes the code point of the valid UTF-8 sequence at s[0]; *len gets its
// length.
uint32_t CodePointAt(std::string_view s, size_t* len) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) {
    *len = 1;
    return b0;
  }
  size_t n = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 4;
  uint32_t cp = b0 & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
  for (size_t i = 1; i < n && i < s.size(); ++i) cp = (cp << 6) | (static_cast<uint8_t>(s[i]) & 0x3F);
  *len = n;
  return cp;
}

bool IsUnwanted(uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;          // control characters
  if (cp == 0x200E || cp == 0x200F || cp == 0x061C) return true;      // direction marks
  if (cp >= 0x202A && cp <= 0x202E) return true;                      // embeddings, overrides
  return cp >= 0x2066 && cp <= 0x2069;                                // isolates
}

std::string WithoutUnwanted(std::string_view utf8) {
  std::string out;
  size_t i = 0;
  while (i < utf8.size()) {
    size_t len = 1;
    const uint32_t cp = CodePointAt(utf8.substr(i), &len);
    if (!IsUnwanted(cp)) out.append(utf8.substr(i, len));
    i += len;
  }
  return out;
}

std::string CutToLimit(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  const size_t dot = name.rfind('.');
  std::string_view ext;
  // A 300-byte name ending in ".pdf" keeps at most 251 bytes of its start plus these four. A
  // suffix above 32 bytes, point included, is not kept apart, and the name is simply cut at its
  // end.
  if (dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension)
    ext = std::string_view(name).substr(dot);
  std::string out(Utf8Prefix(name, kMaxNameBytes - ext.size()));
  out.append(ext);
  return out;
}

}  // namespace

std::string SafeAttachmentName(std::string_view name) {
  const std::string utf8 = IsValidUtf8(name) ? std::string(name) : UndeclaredToUtf8(name);
  std::string safe = WithoutUnwanted(LastComponent(utf8));
  // Tested after the filter, since a name made of dots and direction marks is reduced to bare dots
  // only there.
  if (safe.empty() || safe == "." || safe == "..") return "attachment";
  for (char& c : safe) {
    if (c != '.') break;
    c = '_';
  }
  return CutToLimit(safe);
}
