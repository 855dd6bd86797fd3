// An ini file held in memory: sections of key=value lines, read and changed
// in memory and turned back into text as a whole. The 8-bit form (TMemIni,
// UTF-8 bytes kept as they are) serves the settings files, the wide form
// (TMemIniW, UTF-16) the language files.
//
// Loading rules: each line is trimmed of blanks and control characters;
// empty lines and lines beginning with ";" are skipped; "[name]" opens a
// section (name trimmed; a name may occur twice, lookups find the first);
// lines before the first section are dropped; a line with "=" becomes the
// trimmed key and the trimmed value, a line without "=" is kept unchanged
// and has no key. Section names and keys compare without regard to case
// (ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters); the first
// matching key of the first matching section wins. Comments are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Parses an ini integer: decimal with an optional sign, or, when the text is
// longer than two characters and begins with "0x" or "0X", up to 32 bits of
// hex (0xFFFFFFFF reads as -1). Returns def for anything else or overflow.
int32_t ParseIniInteger(std::string_view text, int32_t def);

template <class CharT>
class TBasicMemIni {
 public:
  using String = std::basic_string<CharT>;
  using View = std::basic_string_view<CharT>;

  TBasicMemIni() = default;
  explicit TBasicMemIni(View text) { SetText(text); }

  // Replaces the content by the lines of text, by the loading rules. A
  // leading byte-order mark (U+FEFF, in UTF-8 EF BB BF) is skipped.
  void SetText(View text);
  // The content as text: per section "[name]", its lines, an empty line;
  // every line ends with lineBreak.
  String GetText(View lineBreak = DefaultLineBreak()) const;
  // Drops every section.
  void Clear();

  // The value of key in section; def when either is missing.
  String ReadString(View section, View key, View def) const;
  // The value read by ParseIniInteger; def when missing or not a number.
  int32_t ReadInteger(View section, View key, int32_t def) const;
  // ReadInteger with default 1 or 0, true when not 0.
  bool ReadBool(View section, View key, bool def) const;
  // Sets the first matching key's value, or appends the key to the section,
  // or appends the section. Line breaks in section, key or value are
  // written as blanks, so a value cannot add lines or sections. A key must
  // not hold "=" or begin with ";" (the text would read back differently).
  void WriteString(View section, View key, View value);
  // Writes the decimal text.
  void WriteInteger(View section, View key, int32_t value);
  // Writes "1" or "0".
  void WriteBool(View section, View key, bool value);

  bool SectionExists(View section) const;
  bool ValueExists(View section, View key) const;
  // The keys of the section's key=value lines, in order.
  std::vector<String> ReadSection(View section) const;
  // Every section name, in order, repeated names included.
  std::vector<String> ReadSections() const;
  // The section's lines as "key=value", or the line itself when it has no key.
  std::vector<String> ReadSectionValues(View section) const;
  // Removes every section of that name.
  void EraseSection(View section);
  // Removes every line with that key from the first section of that name.
  void DeleteKey(View section, View key);

  static View DefaultLineBreak() { return View(kCrLf, 2); }

 private:
  static constexpr CharT kCrLf[] = {CharT('\r'), CharT('\n'), CharT(0)};

  struct Entry {
    String key;  // the whole line when hasValue is false
    String value;
    bool hasValue;
  };
  struct Section {
    String name;
    std::vector<Entry> entries;
    // Case-folded key -> index of its first entry.
    std::unordered_map<String, size_t> index;
  };

  const Section* FindSection(View name) const;
  Section* FindSection(View name);
  const Entry* FindEntry(View section, View key) const;
  Section& AddSection(String name);
  void RebuildSectionIndex();
  static void IndexEntry(Section& s, size_t i);
  static void RebuildEntryIndex(Section& s);

  std::vector<Section> sections_;
  // Case-folded section name -> index of its first section.
  std::unordered_map<String, size_t> sectionIndex_;
};

extern template class TBasicMemIni<char>;
extern template class TBasicMemIni<char16_t>;

using TMemIni = TBasicMemIni<char>;
using TMemIniW = TBasicMemIni<char16_t>;
