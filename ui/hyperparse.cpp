#include "ui/hyperparse.h"

#include <unordered_map>

#include "core/textconv.h"
#include "ui/cp1252char.h"

namespace {

// The named entities and their character codes: the four of HTML's markup
// and the Latin-1 names from 160 to 255, in code order. Names are
// case-sensitive.
const std::unordered_map<std::u16string_view, int>& EntityTable() {
  static const std::unordered_map<std::u16string_view, int> table = [] {
    static constexpr std::u16string_view kLatin1[96] = {
        u"&nbsp;",   u"&iexcl;",  u"&cent;",   u"&pound;",  u"&curren;", u"&yen;",    u"&brvbar;", u"&sect;",
        u"&uml;",    u"&copy;",   u"&ordf;",   u"&laquo;",  u"&not;",    u"&shy;",    u"&reg;",    u"&macr;",
        u"&deg;",    u"&plusmn;", u"&sup2;",   u"&sup3;",   u"&acute;",  u"&micro;",  u"&para;",   u"&middot;",
        u"&cedil;",  u"&sup1;",   u"&ordm;",   u"&raquo;",  u"&frac14;", u"&frac12;", u"&frac34;", u"&iquest;",
        u"&Agrave;", u"&Aacute;", u"&Acirc;",  u"&Atilde;", u"&Auml;",   u"&Aring;",  u"&AElig;",  u"&Ccedil;",
        u"&Egrave;", u"&Eacute;", u"&Ecirc;",  u"&Euml;",   u"&Igrave;", u"&Iacute;", u"&Icirc;",  u"&Iuml;",
        u"&ETH;",    u"&Ntilde;", u"&Ograve;", u"&Oacute;", u"&Ocirc;",  u"&Otilde;", u"&Ouml;",   u"&times;",
        u"&Oslash;", u"&Ugrave;", u"&Uacute;", u"&Ucirc;",  u"&Uuml;",   u"&Yacute;", u"&THORN;",  u"&szlig;",
        u"&agrave;", u"&aacute;", u"&acirc;",  u"&atilde;", u"&auml;",   u"&aring;",  u"&aelig;",  u"&ccedil;",
        u"&egrave;", u"&eacute;", u"&ecirc;",  u"&euml;",   u"&igrave;", u"&iacute;", u"&icirc;",  u"&iuml;",
        u"&eth;",    u"&ntilde;", u"&ograve;", u"&oacute;", u"&ocirc;",  u"&otilde;", u"&ouml;",   u"&divide;",
        u"&oslash;", u"&ugrave;", u"&uacute;", u"&ucirc;",  u"&uuml;",   u"&yacute;", u"&thorn;",  u"&yuml;"};
    std::unordered_map<std::u16string_view, int> map{{u"&quot;", 34}, {u"&amp;", 38}, {u"&lt;", 60}, {u"&gt;", 62}};
    for (int i = 0; i < 96; ++i) map.emplace(kLatin1[i], 160 + i);
    return map;
  }();
  return table;
}

bool IsDigit(char16_t c, int base) {
  if (c >= u'0' && c <= u'9') return true;
  return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

int DigitValue(char16_t c) {
  if (c <= u'9') return c - u'0';
  return (c | 0x20) - u'a' + 10;
}

// The largest code point; a larger number is no character.
constexpr int kMaxCodePoint = 0x10FFFF;

// The number of a numeric entity's text after "&#" and before its end, a
// leading "x" or "X" making the rest hexadecimal. Returns -1 when it is not
// such a number or lies above the last code point.
int EntityNumber(std::u16string_view text) {
  if (text.empty()) return -1;
  int base = 10;
  if (text[0] == u'x' || text[0] == u'X') {
    base = 16;
    text.remove_prefix(1);
    if (text.empty()) return -1;
  }
  int value = 0;
  for (char16_t c : text) {
    if (!IsDigit(c, base)) return -1;
    value = value * base + DigitValue(c);
    if (value > kMaxCodePoint) return -1;
  }
  return value;
}

// Reads the next word of a tag's raw text from pos: blanks skipped, then the
// characters up to a blank or "="; a "=" takes its value along, up to the
// next blank, or, when quoted, up to the closing quote (blanks included).
std::u16string_view ReadWord(std::u16string_view raw, size_t& pos) {
  const size_t n = raw.size();
  while (pos < n && raw[pos] == u' ') ++pos;
  const size_t start = pos;
  while (pos < n && raw[pos] != u'=' && raw[pos] != u' ') ++pos;
  if (pos < n && raw[pos] == u'=') {
    if (pos + 1 < n && raw[pos + 1] == u'"') {
      pos += 2;
      if (pos < n) {
        do {
          ++pos;
        } while (pos < n && raw[pos - 1] != u'"');
      }
    } else {
      while (pos < n && raw[pos] != u' ') ++pos;
    }
  }
  return raw.substr(start, pos - start);
}

bool IsHtmlSpace(char16_t c) { return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r'; }

}  // namespace

std::u16string HtmlEntityChar(int number) {
  if (number <= 32 || number == 160) return u" ";
  if (number < 128) return std::u16string(1, static_cast<char16_t>(number));
  if (number < 256) return std::u16string(1, Cp1252Char(static_cast<uint8_t>(number)));
  if (number > kMaxCodePoint || (number >= 0xD800 && number <= 0xDFFF)) return u"\uFFFD";
  if (number <= 0xFFFF) return std::u16string(1, static_cast<char16_t>(number));
  const int above = number - 0x10000;
  return {static_cast<char16_t>(0xD800 + (above >> 10)), static_cast<char16_t>(0xDC00 + (above & 0x3FF))};
}

void THtmlInfo::ParseTag() {
  const std::u16string_view raw = RawText;
  size_t pos = 0;
  const std::u16string_view first = ReadWord(raw, pos);
  TagName = AsciiUpper(first);
  // A self-closing tag ("<br/>") is named as the tag itself.
  if (TagName.size() > 1 && TagName.back() == u'/') TagName.pop_back();
  if (TagName.size() >= 3 && TagName.compare(0, 3, u"!--") == 0) {
    size_t at = static_cast<size_t>(first.data() - raw.data()) + 3;
    while (at < raw.size() && raw[at] == u' ') ++at;
    std::u16string text(raw.substr(at));
    if (!text.empty()) text.pop_back();
    while (!text.empty() && (text.back() == u' ' || text.back() == u'-')) text.pop_back();
    CreateNewParam().Raw = std::move(text);
    return;
  }
  for (;;) {
    const std::u16string_view word = ReadWord(raw, pos);
    if (word.empty()) break;
    THtmlParameter& param = CreateNewParam();
    param.Raw = word;
    const size_t equals = word.find(u'=');
    param.Name = word.substr(0, equals);
    if (equals != std::u16string_view::npos)
      for (char16_t c : word.substr(equals + 1))
        if (c != u'"') param.Value += c;
  }
}

void THtmlInfo::SetEntities() {
  const std::u16string_view s = RawText;
  if (s.find(u'&') == std::u16string_view::npos) return;
  const auto& table = EntityTable();
  std::u16string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] != u'&') {
      out += s[i++];
      continue;
    }
    // The entity runs up to its ";" or blank; a further "&" starts it anew.
    size_t end = i + 1;
    while (end < s.size() && s[end] != u';' && s[end] != u' ' && s[end] != u'&') ++end;
    if (end >= s.size() || s[end] == u'&') {
      out.append(s.substr(i, end - i));
      i = end;
      continue;
    }
    const std::u16string_view entity = s.substr(i, end - i + 1);
    i = end + 1;
    int number = -1;
    if (entity.size() > 2 && entity[1] == u'#') {
      number = EntityNumber(entity.substr(2, entity.size() - 3));
    } else if (const auto found = table.find(entity); found != table.end()) {
      number = found->second;
    }
    if (number >= 0)
      out += HtmlEntityChar(number);
    else
      out.append(entity);
  }
  RawText = std::move(out);
}

void THyperParse::Execute(std::u16string_view text) {
  Feed(text);
  Finish();
}

void THyperParse::StartItem(THtmlKind kind) { current_ = std::make_unique<THtmlInfo>(kind); }

void THyperParse::CompleteItem() {
  if (!current_) return;
  if (current_->Kind == THtmlKind::Tag) {
    current_->ParseTag();
    if (current_->TagName == u"PRE") pre_ = true;
    if (current_->TagName == u"/PRE") pre_ = false;
  } else {
    current_->SetEntities();
  }
  if (sink_)
    sink_(*current_);
  else
    items_.push_back(std::move(current_));
  current_.reset();
}

void THyperParse::Feed(std::u16string_view text) {
  for (char16_t c : text) {
    const bool afterCr = lastCr_;
    lastCr_ = c == u'\r';
    // Preformatted text keeps its blanks, tabs and line breaks (CR LF and
    // a lone CR each become one LF).
    const bool keep = pre_ && !inTag_;
    if (keep) {
      if (c == u'\n' && afterCr) continue;
      if (c == u'\r' || c == u'\f') c = u'\n';
    } else if (IsHtmlSpace(c)) {
      // Line breaks, tabs and form feeds separate words as a blank does.
      c = u' ';
    }
    const bool visible = c >= 32 || (keep && (c == u'\n' || c == u'\t'));
    if (c == u'<') {
      // A "<" inside a tag is dropped.
      if (!inTag_) {
        CompleteItem();
        StartItem(THtmlKind::Tag);
        inTag_ = true;
      }
    } else if (c == u'>') {
      CompleteItem();
      inTag_ = false;
    } else if (!current_) {
      // Other control characters never reach an item; a run of blanks
      // becomes one blank.
      if (visible && !inTag_) {
        StartItem(THtmlKind::Text);
        current_->RawText += c;
      }
    } else if (visible) {
      if (!keep && c == u' ' && current_->Kind == THtmlKind::Text && !current_->RawText.empty() &&
          current_->RawText.back() == u' ')
        continue;
      current_->RawText += c;
    }
  }
}

void THyperParse::Finish() {
  CompleteItem();
  inTag_ = false;
  pre_ = false;
  lastCr_ = false;
}
