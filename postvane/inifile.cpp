/*
 * Looks up one key in one section of INI text. ReadIniValue loads the file whole and passes it to
 * IniTextValue, which scans line by line and stops at the first match. An unreadable file, a
 * missing section and a missing key all give nullopt, while a key with nothing after "=" gives an
 * empty string.
 */
#include "postvane/inifile.h"

#include <fstream>
#include <iterator>

namespace {

constexpr std::streamsize kMaxIniBytes = 1 << 20;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds ASCII letters only; other bytes must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Strips one pair of equal quotes: "a" in double quotes becomes a, while mismatched quotes or a
// lone quote stay.
std::string Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  return std::string(v);
}

}  // namespace

std::optional<std::string> IniTextValue(std::string_view text, std::string_view section,
                                        std::string_view key) {
  // With the byte order mark left in, a header on the first line would not start with "[" and
  // would be missed.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  section = Trim(section);
  key = Trim(key);
  enum { kBefore, kInside, kAfter } state = kBefore;
  while (!text.empty() && state != kAfter) {
    const size_t eol = text.find('\n');
    std::string_view line = Trim(text.substr(0, eol));
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // For "[mail]" close is 5, so 4 characters from position 1 give "mail"; without "]" the rest
      // of the line is the name.
      const std::string_view name = Trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1));
      if (state == kInside) {
        // The next header ends the search, so a repeated section of the same name is not read.
        state = kAfter;
      } else if (SameName(name, section)) {
        state = kInside;
      }
      continue;
    }
    if (state != kInside) continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // Splits at the first "=", so "a=b=c" gives "b=c". Trimming comes before unquoting, which
    // keeps spaces inside quotes.
    if (SameName(Trim(line.substr(0, eq)), key)) return Unquote(Trim(line.substr(eq + 1)));
  }
  return std::nullopt;
}

std::optional<std::string> ReadIniValue(const std::string& path, std::string_view section,
                                        std::string_view key) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string text;
  text.resize(static_cast<size_t>(kMaxIniBytes) + 1);
  // Asking for one byte over the limit reveals a file that is too long, which is refused rather
  // than cut short.
  file.read(text.data(), kMaxIniBytes + 1);
  const std::streamsize got = file.gcount();
  if (got > kMaxIniBytes) return std::nullopt;
  text.resize(static_cast<size_t>(got));
  return IniTextValue(text, section, key);
}
