#include "postvane/rtf.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "postvane/charsets.h"

namespace {

constexpr int kMaxGroupDepth = 256;

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 character of valid text at i; advances i.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b = static_cast<uint8_t>(s[i]);
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The destinations whose text is not part of the document's text.
bool IsSkippedDestination(std::string_view word) {
  static constexpr std::string_view kSkipped[] = {"fonttbl",      "colortbl",
                                                  "stylesheet",   "info",
                                                  "pict",         "object",
                                                  "header",       "footer",
                                                  "headerl",      "headerr",
                                                  "headerf",      "footerl",
                                                  "footerr",      "footerf",
                                                  "listtable",    "listoverridetable",
                                                  "revtbl",       "rsidtbl",
                                                  "generator",    "xmlnstbl",
                                                  "themedata",    "colorschememapping",
                                                  "latentstyles", "datastore",
                                                  "filetbl",      "fldinst",
                                                  "bkmkstart",    "bkmkend",
                                                  "pgdsctbl",     "mmathPr",
                                                  "operator",     "author",
                                                  "company"};
  for (std::string_view s : kSkipped)
    if (word == s) return true;
  return false;
}

}  // namespace

std::string TextToRtf(std::string_view utf8) {
  const std::string text = IsValidUtf8(utf8) ? std::string(utf8) : UndeclaredToUtf8(utf8);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\uc1\\f0\\fs20 ";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\\par\n";
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (static_cast<uint8_t>(c) < 0x80) {
      if (static_cast<uint8_t>(c) >= 0x20) out += c;
    } else {
      const uint32_t cp = NextCodePoint(text, i);
      auto put = [&out](uint32_t unit) { out += "\\u" + std::to_string(static_cast<int16_t>(unit)) + "?"; };
      if (cp >= 0x10000) {
        put(0xD800 + ((cp - 0x10000) >> 10));
        put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        put(cp);
      }
      continue;
    }
    ++i;
  }
  out += "}\n";
  return out;
}

std::string RtfToText(std::string_view rtf) {
  if (rtf.substr(0, 5) != "{\\rtf") return std::string(rtf);
  struct Group {
    bool skip = false;
    int uc = 1;
  };
  std::vector<Group> groups{Group{}};
  std::string out;
  std::string codepage = "windows-1252";
  int skipChars = 0;  // replacement characters still to drop after \uN
  uint32_t highSurrogate = 0;
  size_t i = 0;
  int tooDeep = 0;  // groups opened beyond the limit, left out
  // Bytes of the code page wait here until text of another kind follows, so
  // that double-byte characters given as two \'hh stay whole.
  std::string pending;
  auto flush = [&] {
    if (pending.empty()) return;
    out += CharsetToUtf8(pending, codepage);
    pending.clear();
  };
  auto emitBytes = [&](std::string_view bytes) {
    if (groups.back().skip || tooDeep) return;
    pending += bytes;
  };
  auto emit = [&](std::string_view utf8) {
    flush();
    out += utf8;
  };
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{') {
      ++i;
      if (tooDeep || static_cast<int>(groups.size()) >= kMaxGroupDepth) {
        ++tooDeep;
        continue;
      }
      groups.push_back(groups.back());
      continue;
    }
    if (c == '}') {
      ++i;
      if (tooDeep) {
        --tooDeep;
      } else if (groups.size() > 1) {
        groups.pop_back();
      } else {
        break;
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      ++i;
      if (skipChars > 0) {
        --skipChars;
        continue;
      }
      emitBytes(std::string_view(&rtf[i - 1], 1));
      continue;
    }
    // A control word or symbol.
    ++i;
    if (i >= rtf.size()) break;
    const char s = rtf[i];
    if (!((s >= 'a' && s <= 'z') || (s >= 'A' && s <= 'Z'))) {
      ++i;
      if (s == '\'') {
        if (i + 2 > rtf.size()) break;
        const std::string hex(rtf.substr(i, 2));
        i += 2;
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 2) continue;
        if (skipChars > 0) {
          --skipChars;
          continue;
        }
        const char byte = static_cast<char>(v);
        emitBytes(std::string_view(&byte, 1));
      } else if (s == '*') {
        groups.back().skip = true;
      } else if (s == '\\' || s == '{' || s == '}') {
        if (skipChars > 0) {
          --skipChars;
          continue;
        }
        emitBytes(std::string_view(&s, 1));
      } else if (s == '~') {
        if (!groups.back().skip && !tooDeep) emit("\xC2\xA0");
      } else if (s == '\r' || s == '\n') {
        if (!groups.back().skip && !tooDeep) emit("\n");
      }
      continue;
    }
    size_t start = i;
    while (i < rtf.size() && ((rtf[i] >= 'a' && rtf[i] <= 'z') || (rtf[i] >= 'A' && rtf[i] <= 'Z')) && i - start < 32)
      ++i;
    const std::string_view word = rtf.substr(start, i - start);
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    if (i < rtf.size() && rtf[i] == '-') {
      negative = true;
      ++i;
    }
    size_t digits = 0;
    while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9' && digits < 10) {
      param = param * 10 + (rtf[i] - '0');
      hasParam = true;
      ++i;
      ++digits;
    }
    if (negative) param = -param;
    if (i < rtf.size() && rtf[i] == ' ') ++i;
    const bool visible = !groups.back().skip && !tooDeep;
    if (word == "u" && hasParam) {
      uint32_t unit = static_cast<uint16_t>(static_cast<int16_t>(param));
      if (hasParam && param > 0xFFFF) unit = 0xFFFD;
      skipChars = groups.back().uc;
      if (!visible) continue;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        highSurrogate = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate) {
        flush();
        AppendUtf8(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
      } else {
        flush();
        AppendUtf8(out, unit);
      }
      highSurrogate = 0;
      continue;
    }
    skipChars = 0;
    if (word == "uc" && hasParam) {
      groups.back().uc = param < 0 ? 0 : param > 16 ? 16 : static_cast<int>(param);
    } else if (word == "ansicpg" && hasParam) {
      codepage = "windows-" + std::to_string(param);
      if (param == 932) codepage = "shift_jis";
    } else if (IsSkippedDestination(word)) {
      groups.back().skip = true;
    } else if (visible && (word == "par" || word == "line" || word == "sect" || word == "page")) {
      emit("\n");
    } else if (visible && word == "tab") {
      emit("\t");
    } else if (visible && (word == "emdash" || word == "endash")) {
      emit(word == "emdash" ? "\xE2\x80\x94" : "\xE2\x80\x93");
    } else if (visible && (word == "lquote" || word == "rquote")) {
      emit(word == "lquote" ? "\xE2\x80\x98" : "\xE2\x80\x99");
    } else if (visible && (word == "ldblquote" || word == "rdblquote")) {
      emit(word == "ldblquote" ? "\xE2\x80\x9C" : "\xE2\x80\x9D");
    } else if (visible && word == "bullet") {
      emit("\xE2\x80\xA2");
    } else if (word == "bin" && hasParam) {
      // Binary data of param bytes; never part of the text.
      const size_t n = param < 0 ? 0 : static_cast<size_t>(param);
      i = n > rtf.size() - i ? rtf.size() : i + n;
    }
  }
  flush();
  return out;
}
