#include "postvane/charsets.h"

#include <gmime/gmime.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "postvane/gmimeinit.h"
#include "postvane/stringutils.h"

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the UTF-8 sequence that begins at s[0] when it is well-formed,
// else 0.
size_t Utf8SequenceLength(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return 1;
  size_t len;
  uint32_t min;
  uint32_t cp;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, min = 0x80, cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, min = 0x800, cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, min = 0x10000, cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<uint8_t>(s[i]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

// How a conversion goes on after input that it cannot convert.
struct Recovery {
  bool utf8Input;            // skip a whole UTF-8 character instead of a byte
  std::string_view marker;   // written in place of the skipped input
};

// Converts with iconv; false when the pair of character sets is unknown.
bool IconvConvert(std::string_view in, const char* from, const char* to, const Recovery& rec,
                  std::string* out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  out->reserve(in.size() + in.size() / 2 + 16);
  char buf[4096];
  char* inp = const_cast<char*>(in.data());
  size_t inLeft = in.size();
  bool flushing = false;
  while (true) {
    char* outp = buf;
    size_t outLeft = sizeof buf;
    size_t rc = flushing ? iconv(cd, nullptr, nullptr, &outp, &outLeft)
                         : iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out->append(buf, static_cast<size_t>(outp - buf));
    if (rc != static_cast<size_t>(-1)) {
      if (flushing) break;
      flushing = true;
      continue;
    }
    if (errno == E2BIG) continue;
    if (flushing || inLeft == 0) break;
    // EILSEQ or EINVAL: skip what cannot be converted and go on.
    size_t skip = 1;
    if (rec.utf8Input) {
      size_t len = Utf8SequenceLength(std::string_view(inp, inLeft));
      if (len > 0) skip = len;
    }
    inp += skip;
    inLeft -= skip;
    out->append(rec.marker);
  }
  iconv_close(cd);
  return true;
}

// The charset name without an RFC 2231 language suffix, in lower case.
std::string PlainCharsetName(std::string_view charset) {
  const size_t star = charset.find('*');
  if (star != std::string_view::npos) charset = charset.substr(0, star);
  while (!charset.empty() && (charset.front() == ' ' || charset.front() == '\t')) charset.remove_prefix(1);
  while (!charset.empty() && (charset.back() == ' ' || charset.back() == '\t')) charset.remove_suffix(1);
  return AsciiLower(charset);
}

bool IsAsciiName(const std::string& name) {
  return name == "us-ascii" || name == "ascii" || name == "ansi_x3.4-1968";
}

}  // namespace

bool IsValidUtf8(std::string_view s) {
  while (!s.empty()) {
    // Runs of ASCII, the bulk of mail text, eight bytes at a time.
    uint64_t word;
    if (s.size() >= sizeof word) {
      std::memcpy(&word, s.data(), sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        s.remove_prefix(sizeof word);
        continue;
      }
    }
    size_t len = Utf8SequenceLength(s);
    if (len == 0) return false;
    s.remove_prefix(len);
  }
  return true;
}

std::string UndeclaredToUtf8(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  if (IconvConvert(bytes, "WINDOWS-1252", "UTF-8", {false, kReplacement}, &out)) return out;
  return std::string(bytes);
}

std::string CharsetToUtf8(std::string_view bytes, std::string_view charset) {
  std::string name = PlainCharsetName(charset);
  if (name.empty() || IsAsciiName(name)) return UndeclaredToUtf8(bytes);
  if (name == "iso-8859-1" || name == "latin1") name = "windows-1252";
  std::string out;
  if (IconvConvert(bytes, name.c_str(), "UTF-8", {false, kReplacement}, &out)) return out;
  // GMime knows the aliases mail programs use for names iconv lacks.
  EnsureGMimeInitialized();
  const char* alias = g_mime_charset_iconv_name(name.c_str());
  if (alias && IconvConvert(bytes, alias, "UTF-8", {false, kReplacement}, &out)) return out;
  return UndeclaredToUtf8(bytes);
}

std::string ShiftJisToUtf8(std::string_view sjis) {
  std::string out;
  if (IconvConvert(sjis, "SHIFT_JIS", "UTF-8", {false, kReplacement}, &out)) return out;
  return std::string(sjis);
}

std::string Utf8ToShiftJis(std::string_view utf8) {
  std::string out;
  if (IconvConvert(utf8, "UTF-8", "SHIFT_JIS", {true, "?"}, &out)) return out;
  return std::string(utf8);
}

std::string_view Utf8Prefix(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  size_t end = max;
  // Step back over continuation bytes to the start of the cut character.
  while (end > 0 && (static_cast<uint8_t>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}
