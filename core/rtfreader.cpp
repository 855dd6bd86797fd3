/*
 * Turns rich text into formatted UTF-16 runs and paragraph ends for a sink. TRtfTokenizer cuts the
 * input into tokens, and Reader::Run works through them with a stack of GroupState, so that
 * settings made in a group end with it. Visible text waits in two stages: raw bytes of one code
 * page in bytes_, then converted characters of one format in run_. Both are emptied in that order
 * before the format changes or a paragraph ends. Fonts and colours are collected on the way and
 * looked up by number, so their tables must come before the text that uses them.
 */
#include "core/rtfreader.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "core/textconv.h"

namespace {

// The letters beyond this limit stay in the input, and the next token returns them as text.
constexpr size_t kMaxWordLength = 32;
// Groups deeper than this are read as part of the deepest one kept.
constexpr size_t kMaxDepth = 200;
// The two limits bound the memory that a long font or colour table can take.
constexpr size_t kMaxFonts = 4096;
constexpr size_t kMaxColors = 4096;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The iconv name of a font's character set; empty for the document's code page.
std::string CharsetCodePage(int charset) {
  switch (charset) {
    case 2: return "ISO-8859-1";  // symbol fonts: show the bytes as they are
    case 77: return "MACINTOSH";
    case 128: return "CP932";
    case 129: return "CP949";
    case 134: return "CP936";
    case 136: return "CP950";
    case 161: return "CP1253";
    case 162: return "CP1254";
    case 163: return "CP1258";
    case 177: return "CP1255";
    case 178: return "CP1256";
    case 186: return "CP1257";
    case 204: return "CP1251";
    case 222: return "CP874";
    case 238: return "CP1250";
    default: return {};
  }
}

// Destinations whose content is not shown.
bool IsHiddenDestination(std::string_view w) {
  static const char* const kHidden[] = {
      "author",     "buptim",         "colorschememapping", "comment",   "creatim",   "datastore",
      "docvar",     "doccomm",        "fldinst",            "footer",    "footerf",   "footerl",
      "footerr",    "footnote",       "generator",          "header",    "headerf",   "headerl",
      "headerr",    "info",           "keywords",           "latentstyles", "listoverridetable", "listtable",
      "nonshppict", "object",         "operator",           "pgdsctbl",  "pict",      "printim",
      "private",    "revtbl",         "revtim",             "rsidtbl",   "stylesheet", "subject",
      "themedata",  "title",          "userprops",          "xmlnstbl",  "filetbl",   "bkmkstart",
      "bkmkend",    "mmathPr",        "listpicture",        "pnseclvl",  "pntext",    "pntxta",
      "pntxtb",     "shpinst",        "sp",                 "objdata",   "blipuid",   "panose"};
  return std::any_of(std::begin(kHidden), std::end(kHidden), [&](const char* h) { return w == h; });
}

// The state that braces save and restore. A nested group starts with a copy of the outer one, so
// everything inside a hidden group is hidden too.
struct GroupState {
  TRtfCharFormat format;
  TRtfAlign align = TRtfAlign::Left;
  int ucSkip = 1;
  bool hidden = false;
  bool fontTable = false;
  bool colorTable = false;
  // Stays -1 until \f chooses a font; CodePage then uses the default font.
  int font = -1;
};

struct FontInfo {
  std::string name;
  std::string codePage;
};

class Reader {
 public:
  Reader(std::string_view text, IRtfSink& sink) : tokens_(text), sink_(sink) {}

  // Handles one token per round. The order of the tests matters: groups come first, then the \*
  // mark, control words and symbols, and plain text last, where the current table or hidden state
  // decides what becomes of it.
  void Run() {
    std::vector<GroupState> stack;
    stack.reserve(16);
    GroupState state;
    size_t depth = 0;      // groups open, those beyond kMaxDepth included
    bool starred = false;  // the group began with \*
    bool firstInGroup = false;
    for (;;) {
      const TRtfToken t = tokens_.Next();
      if (t.kind == TRtfToken::End) break;
      // The characters that stand in for a \u character end at a group or
      // a control word.
      if (t.kind == TRtfToken::GroupStart || t.kind == TRtfToken::GroupEnd ||
          (t.kind == TRtfToken::ControlWord && t.word != "u"))
        skip_ = 0;
      if (t.kind == TRtfToken::GroupStart) {
        ++depth;
        // Deeper groups are only counted, which keeps the closing braces paired. What they change
        // stays in force until the deepest kept group closes.
        if (depth <= kMaxDepth) {
          Flush(state);
          stack.push_back(state);
        }
        starred = false;
        firstInGroup = true;
        continue;
      }
      const bool first = firstInGroup;
      firstInGroup = false;
      if (t.kind == TRtfToken::GroupEnd) {
        // A closing brace with no open group is ignored.
        if (depth == 0) continue;
        // Compares the depth before the decrement: closing group 201 restores nothing, closing
        // group 200 pops its saved state.
        if (depth-- <= kMaxDepth && !stack.empty()) {
          // The waiting text belongs to the inner format, so it must go out before the outer state
          // replaces it.
          Flush(state);
          if (state.fontTable && currentFont_ >= 0) EndFontName();
          state = stack.back();
          stack.pop_back();
        }
        starred = false;
        continue;
      }
      if (t.kind == TRtfToken::ControlSymbol && t.word == "*") {
        starred = first || starred;
        continue;
      }
      if (t.kind == TRtfToken::ControlWord) {
        // An unknown destination marked with \* is skipped whole.
        if (starred && !IsKnownDestination(t.word)) state.hidden = true;
        starred = false;
        // Also called in hidden groups, where \bin must still step over its data.
        ControlWord(t, state, first);
        continue;
      }
      starred = false;
      if (t.kind == TRtfToken::ControlSymbol) {
        Symbol(t, state);
        continue;
      }
      // Text.
      if (state.fontTable) {
        FontText(t.word);
        continue;
      }
      if (state.colorTable) {
        // Only the semicolons count here, as the levels arrive as control words. A table that
        // begins with ";" thus gets an unset entry 0.
        for (char c : t.word)
          if (c == ';') EndColor();
        continue;
      }
      if (state.hidden) continue;
      for (char c : t.word) AddByte(state, static_cast<unsigned char>(c));
    }
    Flush(state);
    // Closes a last paragraph that has text but no \par of its own. The flag starts true, so input
    // without visible text produces no paragraph.
    if (!pendingParagraph_) sink_.Paragraph(state.align);
  }

 private:
  // Destinations whose content is shown even when they are marked with \*.
  static bool IsKnownDestination(std::string_view w) { return w == "fldrslt" || w == "shppict" || w == "ud"; }

  void ControlWord(const TRtfToken& t, GroupState& s, bool first) {
    const std::string_view w = t.word;
    const int p = t.param;
    // Comes before all other tests, because binary data may hold braces and backslashes that would
    // otherwise be read as tokens. A missing or negative length skips nothing.
    if (w == "bin") {
      tokens_.SkipBytes(t.hasParam ? std::max(p, 0) : 0);
      return;
    }
    if (w == "fonttbl") {
      s.fontTable = true;
      return;
    }
    if (w == "colortbl") {
      s.colorTable = true;
      pendingColor_ = ColorEntry();
      return;
    }
    // Most of these words hide a group only as its first token; \pict and \fldinst do so anywhere
    // in it.
    if (IsHiddenDestination(w) && (first || w == "pict" || w == "fldinst")) {
      s.hidden = true;
      return;
    }
    // Returning here for every word keeps formatting inside the font table from reaching the text
    // format.
    if (s.fontTable) {
      if (w == "f" && t.hasParam) {
        // Completes the previous entry if no semicolon ended it, before the number changes.
        EndFontName();
        currentFont_ = p;
      } else if (w == "fcharset" && currentFont_ >= 0 && fonts_.size() < kMaxFonts) {
        // May create the entry before its name is known; EndFontName fills the name in later.
        fonts_[currentFont_].codePage = CharsetCodePage(p);
      }
      return;
    }
    if (s.colorTable) {
      // Each level replaces its own byte of 0x00RRGGBB: \red255\green128\blue0 gives 0xFF8000, and
      // \red300 counts as 255.
      const uint32_t level = static_cast<uint32_t>(std::clamp(p, 0, 255));
      if (w == "red")
        pendingColor_.rgb = (pendingColor_.rgb & 0x00FFFF) | (level << 16);
      else if (w == "green")
        pendingColor_.rgb = (pendingColor_.rgb & 0xFF00FF) | (level << 8);
      else if (w == "blue")
        pendingColor_.rgb = (pendingColor_.rgb & 0xFFFF00) | level;
      else
        return;
      // Tells an explicit black from an entry without levels, which means the default colour.
      pendingColor_.set = true;
      return;
    }
    if (w == "ansicpg" && t.hasParam) {
      documentCodePage_ = "CP" + std::to_string(p);
      return;
    }
    if (w == "uc") {
      s.ucSkip = std::clamp(t.hasParam ? p : 1, 0, 16);
      return;
    }
    if (w == "u" && t.hasParam) {
      if (s.hidden) {
        skip_ = s.ucSkip;
        return;
      }
      FlushBytes(s);
      // Codes above 32767 may be written as negative 16-bit numbers: -3913 becomes 61623, which is
      // 0xF0B7. What is still out of range becomes the replacement character U+FFFD.
      int code = p < 0 ? p + 65536 : p;
      if (code < 0 || code > 0xFFFF) code = 0xFFFD;
      AddChar(s, static_cast<char16_t>(code));
      skip_ = s.ucSkip;
      return;
    }
    if (s.hidden) return;
    // The words below change a copy, so that the text already collected can still be flushed with
    // the old format at the end.
    TRtfCharFormat f = s.format;
    // \b and \b1 switch on, \b0 switches off.
    const bool on = !t.hasParam || p != 0;
    // \row ends a paragraph and \cell gives a tab, so the text of a table comes out as
    // tab-separated lines.
    if (w == "par" || w == "sect" || w == "page" || w == "row") {
      Paragraph(s);
    } else if (w == "line") {
      AddChar(s, u'\u2028');
    } else if (w == "tab" || w == "cell") {
      AddChar(s, u'\t');
    } else if (w == "emdash") {
      AddChar(s, u'\u2014');
    } else if (w == "endash") {
      AddChar(s, u'\u2013');
    } else if (w == "bullet") {
      AddChar(s, u'\u2022');
    } else if (w == "lquote") {
      AddChar(s, u'\u2018');
    } else if (w == "rquote") {
      AddChar(s, u'\u2019');
    } else if (w == "ldblquote") {
      AddChar(s, u'\u201C');
    } else if (w == "rdblquote") {
      AddChar(s, u'\u201D');
    } else if (w == "emspace" || w == "enspace" || w == "qmspace") {
      AddChar(s, u' ');
    } else if (w == "pard") {
      s.align = TRtfAlign::Left;
    } else if (w == "ql") {
      s.align = TRtfAlign::Left;
    } else if (w == "qc") {
      s.align = TRtfAlign::Center;
    } else if (w == "qr") {
      s.align = TRtfAlign::Right;
    } else if (w == "qj") {
      s.align = TRtfAlign::Justify;
    } else if (w == "plain") {
      f = TRtfCharFormat();
      f.fontName = DefaultFontName();
    } else if (w == "b") {
      f.bold = on;
    } else if (w == "i") {
      f.italic = on;
    } else if (w == "ul" || w == "uld" || w == "uldb" || w == "ulw") {
      f.underline = on;
    } else if (w == "ulnone") {
      f.underline = false;
    } else if (w == "strike") {
      f.strike = on;
    } else if (w == "fs" && t.hasParam) {
      // Allows 1 to 1638 points; \fs24 is 12 points.
      f.halfPoints = std::clamp(p, 2, 3276);
    } else if (w == "cf" && t.hasParam) {
      // Colour 0 and unset or unknown entries give the default text colour. The test for p > 0
      // must come before the cast and the lookup.
      f.hasColor = p > 0 && static_cast<size_t>(p) < colors_.size() && colors_[p].set;
      f.color = f.hasColor ? colors_[p].rgb : 0;
    } else if (w == "f" && t.hasParam) {
      // The number chooses the code page for later bytes, the name is for the sink. A font that
      // isn't in the table gets an empty name.
      s.font = p;
      auto it = fonts_.find(p);
      f.fontName = it == fonts_.end() ? std::string() : it->second.name;
    } else if (w == "deff" && t.hasParam) {
      // Only the number is kept, because the font table may follow; the font is looked up when it
      // is needed.
      defaultFont_ = p;
    }
    // Flushing only on a real change keeps a repeated setting from splitting a run.
    if (!(f == s.format)) {
      Flush(s);
      s.format = f;
    }
  }

  void Symbol(const TRtfToken& t, GroupState& s) {
    const char c = t.word.empty() ? '\0' : t.word[0];
    if (c == '\'') {
      // Without two hex digits the symbol yields nothing, and the characters after it are read as
      // text.
      if (!t.hasParam) return;
      if (s.fontTable || s.colorTable || s.hidden) return;
      AddByte(s, static_cast<unsigned char>(t.param));
      return;
    }
    if (s.fontTable) {
      if (c == '\\' || c == '{' || c == '}') FontText(t.word);
      return;
    }
    if (s.hidden || s.colorTable) return;
    switch (c) {
      case '\\':
      case '{':
      case '}': AddByte(s, static_cast<unsigned char>(c)); break;
      case '~': AddChar(s, u'\u00A0'); break;
      case '_': AddChar(s, u'\u2011'); break;
      case '\n':
      // A backslash before a line break acts as \par. For CR LF this happens once, since the
      // tokenizer drops the LF that follows.
      case '\r': Paragraph(s); break;
      case '\t': AddChar(s, u'\t'); break;
      default: break;  // \- (optional hyphen), \| and \: are not shown
    }
  }

  // A byte of text in the current font's code page; a byte that stands in
  // for the last \u character is dropped.
  void AddByte(GroupState& s, unsigned char b) {
    if (skip_ > 0) {
      --skip_;
      return;
    }
    const std::string cp = CodePage(s);
    // Waiting bytes must be converted under their old code page before the new one is stored.
    // Collecting them also lets a double-byte character written as two symbols, such as \'82\'a0
    // in CP932, be converted as one.
    if (cp != bytesCodePage_) FlushBytes(s);
    bytesCodePage_ = cp;
    bytes_.push_back(static_cast<char>(b));
  }

  void AddChar(GroupState& s, char16_t c) {
    // Earlier bytes must enter run_ first, or the character would overtake them.
    FlushBytes(s);
    skip_ = 0;
    run_.push_back(c);
    pendingParagraph_ = false;
  }

  void FlushBytes(GroupState&) {
    if (bytes_.empty()) return;
    bool ok = false;
    std::string utf8 = ConvertCharset(bytes_, bytesCodePage_.c_str(), "UTF-8", &ok);
    // When the code page is unknown or doesn't fit the bytes, they are tried as CP1252 and then as
    // ISO-8859-1, which has a character for every byte value.
    if (!ok) utf8 = ConvertCharset(bytes_, "CP1252", "UTF-8", &ok);
    if (!ok) utf8 = ConvertCharset(bytes_, "ISO-8859-1", "UTF-8", &ok);
    run_ += Utf8ToUtf16(utf8);
    bytes_.clear();
    pendingParagraph_ = false;
  }

  // Hands run_ on as one run with the format of s, so it has to be called before that format is
  // changed. Empty runs aren't sent.
  void Flush(GroupState& s) {
    FlushBytes(s);
    if (run_.empty()) return;
    sink_.Text(run_, s.format);
    run_.clear();
  }

  // The text goes out before its paragraph end. Each call sends an end, so repeated \par words
  // give empty paragraphs.
  void Paragraph(GroupState& s) {
    Flush(s);
    sink_.Paragraph(s.align);
    pendingParagraph_ = true;
  }

  // Looks for the group's font, then the default font; if that one has no character set of its
  // own, the document's code page applies.
  std::string CodePage(const GroupState& s) const {
    int font = s.font >= 0 ? s.font : defaultFont_;
    auto it = fonts_.find(font);
    if (it != fonts_.end() && !it->second.codePage.empty()) return it->second.codePage;
    return documentCodePage_;
  }

  std::string DefaultFontName() const {
    auto it = fonts_.find(defaultFont_);
    return it == fonts_.end() ? std::string() : it->second.name;
  }

  void FontText(std::string_view text) {
    // Text between a semicolon and the next \f belongs to no entry and is dropped.
    if (currentFont_ < 0) return;
    for (char c : text) {
      if (c == ';') {
        EndFontName();
        continue;
      }
      // Longer names are cut at 256 bytes.
      if (fontName_.size() < 256) fontName_.push_back(c);
    }
  }

  void EndFontName() {
    if (currentFont_ < 0) return;
    // A full table takes no new fonts but still updates the ones it has.
    if (fonts_.size() < kMaxFonts || fonts_.count(currentFont_)) {
      FontInfo& f = fonts_[currentFont_];
      std::string name = fontName_;
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
      // An empty name leaves the entry as it was, including a code page set by \fcharset.
      if (!name.empty()) {
        bool ok = false;
        std::string utf8 = ConvertCharset(name, "CP1252", "UTF-8", &ok);
        f.name = ok ? utf8 : name;
      }
    }
    fontName_.clear();
    currentFont_ = -1;
  }

  struct ColorEntry {
    uint32_t rgb = 0;
    bool set = false;
  };

  void EndColor() {
    // Colours past the limit are dropped from the end, so the numbers of the earlier ones stay
    // right.
    if (colors_.size() < kMaxColors) colors_.push_back(pendingColor_);
    pendingColor_ = ColorEntry();
  }

  TRtfTokenizer tokens_;
  IRtfSink& sink_;
  std::u16string run_;
  std::string bytes_;
  std::string bytesCodePage_ = "CP1252";
  std::string documentCodePage_ = "CP1252";
  int skip_ = 0;
  // True while no character has entered run_ since the last paragraph end.
  bool pendingParagraph_ = true;
  std::map<int, FontInfo> fonts_;
  int currentFont_ = -1;
  int defaultFont_ = 0;
  std::string fontName_;
  // The position is the number that \cf uses.
  std::vector<ColorEntry> colors_;
  ColorEntry pendingColor_;
};

}  // namespace

// Each call moves pos_ past one token. The word of a token is a view into the input, which must
// outlive it.
TRtfToken TRtfTokenizer::Next() {
  TRtfToken t;
  while (pos_ < text_.size() && (text_[pos_] == '\r' || text_[pos_] == '\n')) ++pos_;
  if (pos_ >= text_.size()) return t;
  const char c = text_[pos_];
  if (c == '{' || c == '}') {
    ++pos_;
    t.kind = c == '{' ? TRtfToken::GroupStart : TRtfToken::GroupEnd;
    return t;
  }
  if (c != '\\') {
    const size_t start = pos_;
    while (pos_ < text_.size()) {
      const char d = text_[pos_];
      // A line break ends the text and the next call drops it, so "wo" and "rd" on two lines
      // arrive as two tokens that Reader joins again.
      if (d == '{' || d == '}' || d == '\\' || d == '\r' || d == '\n') break;
      ++pos_;
    }
    t.kind = TRtfToken::Text;
    t.word = text_.substr(start, pos_ - start);
    return t;
  }
  ++pos_;  // the backslash
  // A lone backslash at the very end counts as the end of the text.
  if (pos_ >= text_.size()) return t;
  if (!IsLetter(text_[pos_])) {
    t.kind = TRtfToken::ControlSymbol;
    t.word = text_.substr(pos_, 1);
    ++pos_;
    if (t.word == "'") {
      // Both digits must be present: \'e9 gives 14 * 16 + 9 = 233.
      if (pos_ + 1 < text_.size() && HexValue(text_[pos_]) >= 0 && HexValue(text_[pos_ + 1]) >= 0) {
        t.hasParam = true;
        t.param = HexValue(text_[pos_]) * 16 + HexValue(text_[pos_ + 1]);
        pos_ += 2;
      }
    }
    return t;
  }
  const size_t start = pos_;
  while (pos_ < text_.size() && IsLetter(text_[pos_]) && pos_ - start < kMaxWordLength) ++pos_;
  t.kind = TRtfToken::ControlWord;
  t.word = text_.substr(start, pos_ - start);
  bool negative = false;
  // A minus sign belongs to the word only when a digit follows; otherwise it stays as text.
  if (pos_ + 1 < text_.size() && text_[pos_] == '-' && std::isdigit(static_cast<unsigned char>(text_[pos_ + 1]))) {
    negative = true;
    ++pos_;
  }
  if (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
    int64_t value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      // Capping at 2^32 in each step keeps long digit strings from overflowing, and is still large
      // enough for the clamp below to reach either end of int32_t.
      value = std::min<int64_t>(value * 10 + (text_[pos_] - '0'), int64_t(1) << 32);
      ++pos_;
    }
    if (negative) value = -value;
    t.hasParam = true;
    t.param = static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  }
  // One space ends the control word and is part of it; a second one is text.
  if (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  return t;
}

void TRtfTokenizer::SkipBytes(int64_t count) {
  if (count <= 0) return;
  // Limiting the count to what is left keeps pos_ within the text, which Next and the subtraction
  // here rely on.
  pos_ += static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(text_.size() - pos_)));
}

// substr takes what there is, so data shorter than five bytes simply compares unequal.
bool LooksLikeRtf(std::string_view data) { return data.substr(0, 5) == "{\\rtf"; }

bool ReadRtf(std::string_view text, IRtfSink& sink) {
  if (!LooksLikeRtf(text)) return false;
  Reader(text, sink).Run();
  return true;
}
