/*
 * Converts one signature record between a line of tab-separated source text and a TFileSig, in
 * both directions. Reading splits the line into cells and hands the patterns and the size rule to
 * parsers that return an empty string on success or a message on failure, and the first message
 * ends the line. Writing builds the cells in the same column order, so a change of columns has to
 * be made on both sides. A cell of "-" stands for an absent value in the optional columns. No
 * state is kept between calls.
 */
#include "tools/sigdb/sigdbsource.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace sigdbsource {
namespace {

constexpr size_t kColumns = 10;

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // With no further tab the rest of the line is the last cell. Empty cells are kept, so a line
    // with nine tabs gives ten cells even when it ends in a tab.
    cells.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return cells;
    start = tab + 1;
  }
}

// A whole decimal number in the int32 range.
bool ParseInt32(const std::string& text, int32_t* v) {
  int64_t n = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, n);
  // from_chars takes a leading minus but no plus and no spaces, and p != end refuses trailing
  // characters such as "12x". On failure *v is left as it was.
  if (ec != std::errc() || p != end || text.empty()) return false;
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max()) return false;
  *v = static_cast<int32_t>(n);
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsQuotable(uint8_t b) { return b >= 0x20 && b <= 0x7E && b != '"'; }

std::string ParseBytes(const std::string& text, std::vector<uint8_t>* bytes) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
    } else if (text[i] == '"') {
      const size_t close = text.find('"', i + 1);
      if (close == std::string::npos) return "unclosed quoted text";
      if (close == i + 1) return "empty quoted text";
      // Quoted characters are taken as they stand. There is no escape, so a quote byte itself has
      // to be written as 22.
      bytes->insert(bytes->end(), text.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                    text.begin() + static_cast<std::ptrdiff_t>(close));
      i = close + 1;
    } else {
      const int hi = HexDigit(text[i]);
      const int lo = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
      // A pair must be followed by a space or the end of the cell: "4D 5A" gives 77 and 90, while
      // "4D5A" is refused.
      if (hi < 0 || lo < 0 || (i + 2 < text.size() && text[i + 2] != ' ')) return "bad byte \"" + text.substr(i) + "\"";
      bytes->push_back(static_cast<uint8_t>(hi * 16 + lo));
      i += 2;
    }
  }
  return {};
}

std::string ParsePattern(const std::string& cell, TFileSigPattern* p) {
  *p = TFileSigPattern{};
  if (cell == "-") return {};
  // The first colon ends the offset, so later ones may stand in quoted text, as in 0:"a:b".
  const size_t colon = cell.find(':');
  if (colon == std::string::npos || !ParseInt32(cell.substr(0, colon), &p->Offset))
    return "pattern \"" + cell + "\" needs OFFSET:BYTES";
  if (p->Offset < 0) return "pattern \"" + cell + "\" has a negative offset";
  const std::string why = ParseBytes(cell.substr(colon + 1), &p->Bytes);
  if (!why.empty()) return why;
  if (p->Bytes.size() > TFileSig::kMaxPatternLength) return "pattern \"" + cell + "\" is longer than 255 bytes";
  return {};
}

std::string ParseSizeRule(const std::string& cell, TFileSig* sig) {
  if (cell == "-") return {};
  const size_t at = cell.find('@');
  const size_t star = cell.find('*');
  // The sign is looked for after the star, and it ends the multiplier. In "4@8*1-2" it is at index
  // 5, giving width 4, offset 8, multiplier 1 and addend -2.
  const size_t sign = star == std::string::npos ? std::string::npos : cell.find_first_of("+-", star + 1);
  if (at == std::string::npos || star == std::string::npos || sign == std::string::npos || !(at < star) ||
      !ParseInt32(cell.substr(0, at), &sig->SizeFieldWidth) ||
      !ParseInt32(cell.substr(at + 1, star - at - 1), &sig->SizeFieldOffset) ||
      !ParseInt32(cell.substr(star + 1, sign - star - 1), &sig->SizeMultiplier) ||
      !ParseInt32(cell.substr(sign + (cell[sign] == '+' ? 1 : 0)), &sig->SizeAddend))
    return "size rule \"" + cell + "\" needs WIDTH@OFFSET*MULTIPLIER+ADDEND";
  const int32_t w = sig->SizeFieldWidth;
  if (w != 1 && w != 2 && w != 4 && w != 8) return "size field width must be 1, 2, 4 or 8";
  if (sig->SizeFieldOffset < 0) return "size field offset must not be negative";
  return {};
}

std::string FormatBytes(const std::vector<uint8_t>& bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t run = i;
    while (run < bytes.size() && IsQuotable(bytes[run])) ++run;
    if (!out.empty()) out += ' ';
    // Two or more quotable bytes in a row become text, a single one stays hex: 50 4B 03 41 is
    // written as "PK" 03 41. Tabs and quotes are not quotable, so they cannot break the column or
    // the quoting.
    if (run - i >= 2) {
      out += '"';
      out.append(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.begin() + static_cast<std::ptrdiff_t>(run));
      out += '"';
      i = run;
    } else {
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 15];
      ++i;
    }
  }
  return out;
}

std::string FormatPattern(const TFileSigPattern& p) {
  // An offset without a pattern is still written, so that it is not lost.
  if (!p.Present() && p.Offset == 0) return "-";
  return std::to_string(p.Offset) + ":" + FormatBytes(p.Bytes);
}

std::string FormatText(const std::string& text) { return text.empty() ? "-" : text; }

}  // namespace

bool IsComment(const std::string& line) { return line.empty() || line[0] == '#'; }

std::string ParseLine(const std::string& line, TFileSig* sig) {
  *sig = TFileSig{};
  const std::vector<std::string> cells = SplitTabs(line);
  // Checked before any cell is used, since the indexes below go up to 9.
  if (cells.size() != kColumns)
    return "expected " + std::to_string(kColumns) + " tab-separated columns, found " + std::to_string(cells.size());
  sig->Extension = cells[0];
  if (sig->Extension.empty() || sig->Extension == "-") return "missing extension";
  for (int i = 0; i < TFileSig::kPatternCount; ++i) {
    // The patterns fill cells 1 to 3, which fits the size rule's fixed place in cell 4.
    const std::string why = ParsePattern(cells[static_cast<size_t>(1 + i)], &sig->Patterns[static_cast<size_t>(i)]);
    if (!why.empty()) return why;
  }
  if (!sig->Patterns[0].Present()) return "pattern 1 is required";
  std::string why = ParseSizeRule(cells[4], sig);
  if (!why.empty()) return why;
  // Zero is refused because a DefaultSize of 0 means none, which FormatLine writes as "-".
  if (cells[5] != "-" && (!ParseInt32(cells[5], &sig->DefaultSize) || sig->DefaultSize <= 0))
    return "default size \"" + cells[5] + "\" must be a positive number or -";
  std::string* texts[] = {&sig->Description, &sig->Category, &sig->MimeType, &sig->Note};
  for (size_t i = 0; i < 4; ++i) *texts[i] = cells[6 + i] == "-" ? std::string() : cells[6 + i];
  return {};
}

std::string FormatLine(const TFileSig& sig) {
  std::string size = "-";
  // One nonzero field is enough to write the whole rule. A negative addend brings its own minus,
  // so the plus is added only from zero up.
  if (sig.SizeFieldWidth != 0 || sig.SizeFieldOffset != 0 || sig.SizeMultiplier != 0 || sig.SizeAddend != 0)
    size = std::to_string(sig.SizeFieldWidth) + "@" + std::to_string(sig.SizeFieldOffset) + "*" +
           std::to_string(sig.SizeMultiplier) + (sig.SizeAddend < 0 ? "" : "+") + std::to_string(sig.SizeAddend);
  const std::string defaultSize = sig.DefaultSize == 0 ? "-" : std::to_string(sig.DefaultSize);
  std::string line = sig.Extension;
  for (const std::string& cell :
       {FormatPattern(sig.Patterns[0]), FormatPattern(sig.Patterns[1]), FormatPattern(sig.Patterns[2]), size,
        defaultSize, FormatText(sig.Description), FormatText(sig.Category), FormatText(sig.MimeType),
        FormatText(sig.Note)})
    line += "\t" + cell;
  return line;
}

}  // namespace sigdbsource
