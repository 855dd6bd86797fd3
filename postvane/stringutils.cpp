/*
 * Byte-wise text helpers that work in a single pass: the two removers compact the caller's own
 * buffer, while the escaping and the lower-casing build a new string and leave their input alone.
 */
#include "postvane/stringutils.h"

#include <algorithm>
#include <cstring>

char* RemoveChars(char* text, const char* set) {
  if (!text || !set || !*set) return text;
  char* out = text;
  // out never runs ahead of in, so a kept byte only lands on one already read: "a-b-c" without "-"
  // becomes "abc".
  for (const char* in = text; *in; ++in)
    if (!std::strchr(set, *in)) *out++ = *in;
  *out = '\0';
  return text;
}

std::string& RemoveChars(std::string& text, std::string_view set) {
  if (set.empty()) return text;
  text.erase(std::remove_if(text.begin(), text.end(),
                            [set](char c) { return set.find(c) != std::string_view::npos; }),
             text.end());
  return text;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  // Plain range tests instead of tolower keep the result independent of the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
