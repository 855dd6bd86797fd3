/*
 * Converts text between UTF-16, UTF-8 and the character sets that iconv knows. The Unicode
 * conversions are done by hand: each decodes one code point at a time, puts U+FFFD in place of
 * malformed input and passes the result to an append helper. The helpers do no checking, so their
 * callers must hand them valid code points. ConvertCharset instead feeds iconv through a fixed
 * buffer and steps over bytes that it refuses.
 */
#include "core/textconv.h"

#include <iconv.h>

#include <cerrno>

namespace {

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC splits into 2, 02 and 2C, giving the bytes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // U+1F600 leaves F600, whose upper and lower ten bits give D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view s) {
  std::string out;
  AppendUtf16AsUtf8(out, s);
  return out;
}

void AppendUtf16AsUtf8(std::string& out, std::u16string_view s) {
  // The leading ASCII characters (mostly the whole text) are copied at once.
  size_t ascii = 0;
  while (ascii < s.size() && s[ascii] < 0x80) ++ascii;
  // Text already in out is kept; the ASCII run goes in behind it.
  const size_t at = out.size();
  out.resize(at + ascii);
  for (size_t i = 0; i < ascii; ++i) out[at + i] = static_cast<char>(s[i]);
  for (size_t i = ascii; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // The bound on i + 1 makes a high surrogate at the very end count as lone.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    AppendUtf8(out, c);
  }
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { AppendUtf16(out, 0xFFFD); ++i; continue; }
    // A sequence cut off by the end of the text gives one U+FFFD and ends the loop.
    if (i + len > s.size()) { AppendUtf16(out, 0xFFFD); break; }
    bool bad = false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(s[i + k]);
      if ((cb & 0xC0) != 0x80) { bad = true; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // Indexed by sequence length, this rejects overlong forms: C0 80 decodes to 0, below the
    // minimum 0x80 for two bytes.
    static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (bad || c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      AppendUtf16(out, 0xFFFD);
      // Only the lead byte is skipped, so a valid character right after it is still decoded.
      ++i;
      continue;
    }
    AppendUtf16(out, c);
    i += len;
  }
  return out;
}

std::string ConvertCharset(std::string_view bytes, const char* from, const char* to, bool* ok) {
  if (ok) *ok = false;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out;
  out.reserve(bytes.size() * 2);
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  char buf[4096];
  while (inLeft > 0) {
    char* o = buf;
    size_t oLeft = sizeof buf;
    size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    out.append(buf, sizeof buf - oLeft);
    if (r == static_cast<size_t>(-1)) {
      // The buffer was full; its content is already appended and iconv has moved in and inLeft
      // forward, so the loop just goes on.
      if (errno == E2BIG) continue;
      // Invalid or incomplete input: skip one byte, emit '?'.
      out += '?';
      ++in;
      --inLeft;
    }
  }
  char* o = buf;
  size_t oLeft = sizeof buf;
  // A null input makes iconv write any closing shift sequence that a stateful target set needs.
  iconv(cd, nullptr, nullptr, &o, &oLeft);
  out.append(buf, sizeof buf - oLeft);
  iconv_close(cd);
  if (ok) *ok = true;
  return out;
}

// Works without the locale and leaves bytes from 0x80 up alone, so UTF-8 text stays valid.
std::string AsciiUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

std::u16string AsciiUpper(std::u16string_view s) {
  std::u16string r(s);
  for (char16_t& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return r;
}
