/*
 * Parses ini text into an ordered list of sections and lines, finds values through hash indexes
 * keyed by case-folded names, and turns the whole list back into text. The vectors hold the
 * content and its order; the indexes hold only positions in them, each pointing at the first
 * match. Appending extends an index in place, while erasing shifts positions and must be followed
 * by a rebuild. Reads go through FindSection and FindEntry, and integer and Boolean reads then
 * hand the text to ParseIniInteger; the typed writes end in WriteString.
 */
#include "core/memini.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "core/textconv.h"

namespace {

// Lower-case partner of a letter, for the letters the ini lookups fold.
char32_t FoldCodePoint(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  // U+00D7 is the multiplication sign, not a letter; U+00DF, just past the range, is already a
  // small letter.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // Dotted and dotless I, kra, n preceded by apostrophe and long s have no
    // partner in this block.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    if (c == 0x178) return 0xFF;
    // Case pairs are neighbours here, but the capital is the even code in some runs and the odd
    // one in others: U+0100 folds to U+0101, U+0139 to U+013A.
    bool upperIsEven = c <= 0x137 || (c >= 0x14A && c <= 0x177);
    return (c % 2 == (upperIsEven ? 0u : 1u)) ? c + 1 : c;
  }
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

// Every folded letter lies below U+0800, so in UTF-8 only two-byte sequences
// change; other bytes, valid or not, are copied.
std::string Fold(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(FoldCodePoint(b));
    } else if (b >= 0xC2 && b <= 0xDF && i + 1 < s.size() &&
               (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      // U+00C4 arrives as C3 84, folds to U+00E4 and leaves as C3 A4. The folded letter again
      // needs exactly two bytes, so the length never changes.
      char32_t c = FoldCodePoint(((b & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu));
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
      ++i;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out;
}

std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = static_cast<char16_t>(FoldCodePoint(c));
  return out;
}

// Compares as unsigned: with a signed char, UTF-8 bytes from 0x80 up would be negative and be
// trimmed like blanks.
template <class CharT>
std::basic_string_view<CharT> Trim(std::basic_string_view<CharT> s) {
  using U = std::make_unsigned_t<CharT>;
  size_t b = 0, e = s.size();
  while (b < e && static_cast<U>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<U>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

// Line breaks would start new lines in the written text.
template <class CharT>
std::basic_string<CharT> WithoutLineBreaks(std::basic_string_view<CharT> s) {
  std::basic_string<CharT> out(s);
  for (CharT& c : out)
    if (c == CharT('\r') || c == CharT('\n')) c = CharT(' ');
  return out;
}

std::string Narrow(std::string_view s) { return std::string(s); }
std::string Narrow(std::u16string_view s) { return Utf16ToUtf8(s); }

template <class CharT>
std::basic_string<CharT> Widen(std::string_view ascii) {
  return std::basic_string<CharT>(ascii.begin(), ascii.end());
}

// Fails on empty text, a foreign character or a value above limit, leaving *out untouched.
// Checking after each digit keeps v within limit, at most 32 bits for the callers here, so the
// next multiplication cannot overflow 64 bits.
bool ParseDigits(std::string_view s, unsigned base, uint64_t limit, uint64_t* out) {
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char ch : s) {
    unsigned d;
    if (ch >= '0' && ch <= '9') d = static_cast<unsigned>(ch - '0');
    else if (base == 16 && ch >= 'a' && ch <= 'f') d = static_cast<unsigned>(ch - 'a' + 10);
    else if (base == 16 && ch >= 'A' && ch <= 'F') d = static_cast<unsigned>(ch - 'A' + 10);
    else return false;
    v = v * base + d;
    if (v > limit) return false;
  }
  *out = v;
  return true;
}

}  // namespace

int32_t ParseIniInteger(std::string_view text, int32_t def) {
  uint64_t v = 0;
  // A bare "0x" takes the decimal path and yields def, as does a signed hex text such as "-0x10".
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    if (!ParseDigits(text.substr(2), 16, 0xFFFFFFFFu, &v)) return def;
    return static_cast<int32_t>(static_cast<uint32_t>(v));
  }
  bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" gives def.
  uint64_t limit = negative ? uint64_t{0x80000000u} : uint64_t{0x7FFFFFFFu};
  if (!ParseDigits(text, 10, limit, &v)) return def;
  // Negated in 64 bits because 0x80000000 does not fit a positive int32_t.
  return negative ? static_cast<int32_t>(-static_cast<int64_t>(v)) : static_cast<int32_t>(v);
}

template <class CharT>
void TBasicMemIni<CharT>::Clear() {
  sections_.clear();
  sectionIndex_.clear();
}

template <class CharT>
void TBasicMemIni<CharT>::SetText(View text) {
  Clear();
  if constexpr (std::is_same_v<CharT, char>) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  } else {
    if (!text.empty() && text[0] == 0xFEFF) text.remove_prefix(1);
  }
  // Points into sections_, which may reallocate when a section is added; it is replaced at each
  // such step, so it never dangles.
  Section* current = nullptr;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && text[end] != CharT('\r') && text[end] != CharT('\n')) ++end;
    View line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    // CR LF counts as one break; a lone CR or LF also ends a line.
    if (end + 1 < text.size() && text[end] == CharT('\r') && text[end + 1] == CharT('\n')) ++pos;

    if (line.empty() || line[0] == CharT(';')) continue;
    // "[]" opens a section with an empty name; "[abc" without its closing bracket is kept as an
    // ordinary line.
    if (line.size() >= 2 && line.front() == CharT('[') && line.back() == CharT(']')) {
      // A repeated name starts a section of its own. Its lines come back in GetText, though
      // lookups by name stop at the first.
      current = &AddSection(String(Trim(line.substr(1, line.size() - 2))));
      continue;
    }
    if (!current) continue;
    // Only the first "=" splits: "a=b=c" gives key "a" and value "b=c".
    size_t eq = line.find(CharT('='));
    if (eq == View::npos)
      current->entries.push_back(Entry{String(line), String(), false});
    else
      current->entries.push_back(Entry{String(Trim(line.substr(0, eq))), String(Trim(line.substr(eq + 1))), true});
    IndexEntry(*current, current->entries.size() - 1);
  }
}

template <class CharT>
typename TBasicMemIni<CharT>::String TBasicMemIni<CharT>::GetText(View lineBreak) const {
  String out;
  for (const Section& s : sections_) {
    out += CharT('[');
    out += s.name;
    out += CharT(']');
    out += lineBreak;
    for (const Entry& e : s.entries) {
      out += e.key;
      if (e.hasValue) {
        out += CharT('=');
        out += e.value;
      }
      out += lineBreak;
    }
    out += lineBreak;
  }
  return out;
}

// The returned reference holds only until the next section is added or erased.
template <class CharT>
typename TBasicMemIni<CharT>::Section& TBasicMemIni<CharT>::AddSection(String name) {
  // The size is read before the push, so it is the new section's position. emplace leaves an
  // existing key alone, which keeps the first of several equal names the one found.
  sectionIndex_.emplace(Fold(name), sections_.size());
  sections_.push_back(Section{std::move(name), {}, {}});
  return sections_.back();
}

template <class CharT>
void TBasicMemIni<CharT>::IndexEntry(Section& s, size_t i) {
  const Entry& e = s.entries[i];
  // Here too emplace keeps the first of duplicate keys; lines without "=" never enter the index,
  // so no key lookup finds them.
  if (e.hasValue) s.index.emplace(Fold(e.key), i);
}

template <class CharT>
void TBasicMemIni<CharT>::RebuildEntryIndex(Section& s) {
  s.index.clear();
  for (size_t i = 0; i < s.entries.size(); ++i) IndexEntry(s, i);
}

template <class CharT>
void TBasicMemIni<CharT>::RebuildSectionIndex() {
  sectionIndex_.clear();
  for (size_t i = 0; i < sections_.size(); ++i) sectionIndex_.emplace(Fold(sections_[i].name), i);
}

template <class CharT>
const typename TBasicMemIni<CharT>::Section* TBasicMemIni<CharT>::FindSection(View name) const {
  auto it = sectionIndex_.find(Fold(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

template <class CharT>
typename TBasicMemIni<CharT>::Section* TBasicMemIni<CharT>::FindSection(View name) {
  auto it = sectionIndex_.find(Fold(name));
  return it == sectionIndex_.end() ? nullptr : &sections_[it->second];
}

template <class CharT>
const typename TBasicMemIni<CharT>::Entry* TBasicMemIni<CharT>::FindEntry(View section, View key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  auto it = s->index.find(Fold(key));
  return it == s->index.end() ? nullptr : &s->entries[it->second];
}

template <class CharT>
typename TBasicMemIni<CharT>::String TBasicMemIni<CharT>::ReadString(View section, View key, View def) const {
  const Entry* e = FindEntry(section, key);
  // A key present with an empty value gives empty text, not def.
  return e ? e->value : String(def);
}

template <class CharT>
int32_t TBasicMemIni<CharT>::ReadInteger(View section, View key, int32_t def) const {
  const Entry* e = FindEntry(section, key);
  return e ? ParseIniInteger(Narrow(View(e->value)), def) : def;
}

template <class CharT>
bool TBasicMemIni<CharT>::ReadBool(View section, View key, bool def) const {
  // "2" and "-1" read as true; the word "true" is not a number and yields def.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

template <class CharT>
void TBasicMemIni<CharT>::WriteString(View section, View key, View value) {
  // The name is cleaned before the lookup so that it matches what an earlier write stored;
  // otherwise a name with a line break would add a new section each time.
  String name = WithoutLineBreaks(section);
  Section* s = FindSection(name);
  if (!s) s = &AddSection(std::move(name));
  String k = WithoutLineBreaks(key);
  auto it = s->index.find(Fold(k));
  if (it != s->index.end()) {
    // Only the value changes; the key keeps the spelling it already had.
    s->entries[it->second].value = WithoutLineBreaks(value);
    return;
  }
  s->entries.push_back(Entry{std::move(k), WithoutLineBreaks(value), true});
  IndexEntry(*s, s->entries.size() - 1);
}

template <class CharT>
void TBasicMemIni<CharT>::WriteInteger(View section, View key, int32_t value) {
  WriteString(section, key, Widen<CharT>(std::to_string(value)));
}

template <class CharT>
void TBasicMemIni<CharT>::WriteBool(View section, View key, bool value) {
  WriteString(section, key, Widen<CharT>(value ? "1" : "0"));
}

template <class CharT>
bool TBasicMemIni<CharT>::SectionExists(View section) const {
  return FindSection(section) != nullptr;
}

template <class CharT>
bool TBasicMemIni<CharT>::ValueExists(View section, View key) const {
  return FindEntry(section, key) != nullptr;
}

template <class CharT>
std::vector<typename TBasicMemIni<CharT>::String> TBasicMemIni<CharT>::ReadSection(View section) const {
  std::vector<String> keys;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries)
      if (e.hasValue) keys.push_back(e.key);
  return keys;
}

template <class CharT>
std::vector<typename TBasicMemIni<CharT>::String> TBasicMemIni<CharT>::ReadSections() const {
  std::vector<String> names;
  for (const Section& s : sections_) names.push_back(s.name);
  return names;
}

template <class CharT>
std::vector<typename TBasicMemIni<CharT>::String> TBasicMemIni<CharT>::ReadSectionValues(View section) const {
  std::vector<String> lines;
  if (const Section* s = FindSection(section))
    for (const Entry& e : s->entries) lines.push_back(e.hasValue ? e.key + CharT('=') + e.value : e.key);
  return lines;
}

template <class CharT>
void TBasicMemIni<CharT>::EraseSection(View section) {
  String folded = Fold(section);
  std::erase_if(sections_, [&](const Section& s) { return Fold(s.name) == folded; });
  // Sections behind a removed one have moved up, so the stored positions are stale until this
  // runs.
  RebuildSectionIndex();
}

template <class CharT>
void TBasicMemIni<CharT>::DeleteKey(View section, View key) {
  Section* s = FindSection(section);
  if (!s) return;
  String folded = Fold(key);
  // Duplicates go together; one left behind would surface as the key's value after the rebuild.
  // Lines without a key stay.
  std::erase_if(s->entries, [&](const Entry& e) { return e.hasValue && Fold(e.key) == folded; });
  RebuildEntryIndex(*s);
}

// The template members are defined in this file and the header declares both forms extern, so
// these lines supply the code that other units link to.
template class TBasicMemIni<char>;
template class TBasicMemIni<char16_t>;
