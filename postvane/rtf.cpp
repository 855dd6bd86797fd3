/*
 * Writes UTF-8 text as RTF and reads RTF back as plain text or HTML. ReadRtf walks the input once,
 * keeps a stack of group states and reports text, cells, rows and links to an RtfSink: TextSink
 * gathers bare text, HtmlSink builds markup that is complete only after Finish. Code page bytes
 * wait in pending, are converted into out by flush and reach the sink through send. So flush runs
 * before send, and both run before the format changes or a structure is reported; otherwise text
 * would land in the wrong format or cell.
 */
#include "postvane/rtf.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "postvane/charsets.h"

namespace {

// Caps the group stack of ReadRtf, its base entry included, so that input made of open braces
// cannot grow it without limit.
constexpr int kMaxGroupDepth = 256;

void AppendUtf8(std::string& out, uint32_t cp) {
  // Surrogates and values past the Unicode range have no UTF-8 form and become U+FFFD. A low
  // surrogate that ReadRtf meets without its high half ends up here.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    // Shifts bind tighter than & and |, so no inner parentheses are needed: 0xE9 gives 0xC3 0xA9.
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
  // The lead byte alone sets the length, and nothing checks it against the end of s. For 0xE2 0x82
  // 0xAC the length is 3 and cp grows from 0x2 over 0x82 to 0x20AC.
  int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
  uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (int k = 1; k < len; ++k) cp = cp << 6 | (static_cast<uint8_t>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The destinations whose text is not part of the document's text.
bool IsSkippedDestination(std::string_view word) {
  // Matched exactly, case included. ReadRtf tests for fldinst before it asks here, because it
  // needs that group's text; its branch must stay ahead of this lookup.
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
  // NextCodePoint relies on valid UTF-8, so the input is checked and, if need be, converted before
  // the loop.
  const std::string text = IsValidUtf8(utf8) ? std::string(utf8) : UndeclaredToUtf8(utf8);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fnil Arial;}}\\uc1\\f0\\fs20 ";
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\\par\n";
      // Taking both bytes of "\r\n" at once keeps it from giving two paragraphs.
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
      continue;
    }
    if (c == '\t') {
      out += "\\tab ";
    } else if (c == '\\' || c == '{' || c == '}') {
      out += '\\';
      out += c;
    } else if (static_cast<uint8_t>(c) < 0x80) {
      // Other control characters below 0x20 are dropped; tabs and line ends were handled above.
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
      // NextCodePoint has already moved i past the character, so the ++i below must not run.
      continue;
    }
    ++i;
  }
  out += "}\n";
  return out;
}

namespace {

// The character format of a run of text.
struct RtfFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator==(const RtfFormat&) const = default;
};

// Lets ReadRtf send the text gathered so far before SetFormat changes its format. A word added to
// SetFormat must be added here too, or it never gets there.
bool IsFormatWord(std::string_view word) {
  return word == "b" || word == "i" || word == "ul" || word == "ulnone" || word == "uld" || word == "uldb" ||
         word == "ulw" || word == "strike" || word == "plain";
}

void SetFormat(RtfFormat& format, std::string_view word, long param) {
  // ReadRtf passes 1 when the word has no number, so \b turns bold on and \b0 turns it off. ulnone
  // and plain ignore the number.
  const bool on = param != 0;
  if (word == "b") format.bold = on;
  if (word == "i") format.italic = on;
  if (word == "ul" || word == "uld" || word == "uldb" || word == "ulw") format.underline = on;
  if (word == "ulnone") format.underline = false;
  if (word == "strike") format.strike = on;
  if (word == "plain") format = RtfFormat{};
}

// The target of a field instruction 'HYPERLINK "url"' (also unquoted);
// empty for any other field.
std::string HyperlinkTarget(std::string_view instruction) {
  const size_t start = instruction.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos || instruction.substr(start, 9) != "HYPERLINK") return {};
  std::string_view rest = instruction.substr(start + 9);
  const size_t begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  rest = rest.substr(begin);
  if (rest.front() == '"') {
    const size_t close = rest.find('"', 1);
    // Without a closing quote the rest of the instruction is the target. For "ab" in quotes close
    // is 3, so close - 1 takes the two characters between.
    return std::string(rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
  }
  return std::string(rest.substr(0, rest.find(' ')));
}

// What ReadRtf finds in a document, in order.
class RtfSink {
 public:
  virtual ~RtfSink() = default;
  // UTF-8 text in one format; line ends are "\n", tabs "\t".
  virtual void Text(std::string_view utf8, const RtfFormat& format) = 0;
  virtual void Cell() {}               // a table cell ends
  virtual void Row() {}                // a table row ends
  virtual void InTable() {}            // the paragraph lies in a table
  virtual void ParagraphDefaults() {}  // paragraph properties reset
  virtual void LinkStart(const std::string& /*url*/) {}
  virtual void LinkEnd() {}
};

// Reads an RTF document into sink.
void ReadRtf(std::string_view rtf, RtfSink& sink) {
  // The state of one open group. A nested group starts as a copy of its parent, so settings carry
  // inward, and popping it brings the parent's back.
  struct Group {
    bool skip = false;
    int uc = 1;
    RtfFormat format;
    bool instruction = false;  // a field instruction, kept for its link
    bool link = false;         // the result of a link field
  };
  // The base entry is never popped, so groups.back() is valid throughout.
  std::vector<Group> groups{Group{}};
  std::string out;
  std::string instruction;  // the last field instruction's text
  // Uses the innermost group's current format, so it must run before that format changes or the
  // group is popped.
  const auto send = [&] {
    if (out.empty()) return;
    sink.Text(out, groups.back().format);
    out.clear();
  };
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
    // The whole run is converted at once: in Shift-JIS \'82\'a0 is one character, U+3042, which
    // byte-by-byte conversion would break.
    out += CharsetToUtf8(pending, codepage);
    pending.clear();
  };
  auto emitBytes = [&](std::string_view bytes) {
    // Tested before skip, because a field instruction's group has both flags set and its text must
    // still be gathered.
    if (groups.back().instruction && !tooDeep) {
      if (instruction.size() < 4096) instruction += bytes;
      return;
    }
    if (groups.back().skip || tooDeep) return;
    pending += bytes;
  };
  auto emit = [&](std::string_view utf8) {
    // Bytes still waiting come earlier in the document, so they are converted before the new text
    // is added.
    flush();
    out += utf8;
  };
  while (i < rtf.size()) {
    const char c = rtf[i];
    if (c == '{') {
      ++i;
      // Braces beyond the limit are only counted, so that their closing braces lower the count
      // instead of popping groups on the stack.
      if (tooDeep || static_cast<int>(groups.size()) >= kMaxGroupDepth) {
        ++tooDeep;
        continue;
      }
      flush();
      send();
      groups.push_back(groups.back());
      // With an inherited link flag, the end of a nested group would end the link while the link's
      // own group is still open.
      groups.back().link = false;
      continue;
    }
    if (c == '}') {
      ++i;
      if (tooDeep) {
        --tooDeep;
      } else if (groups.size() > 1) {
        // The order matters: the text needs the closing group's format and belongs inside the
        // link, so it goes out before LinkEnd and the pop.
        flush();
        send();
        if (groups.back().link) sink.LinkEnd();
        groups.pop_back();
      } else {
        // A closing brace with no group left to close ends the reading; what follows is ignored.
        break;
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      // Line breaks in the RTF source are not text and do not count as replacement characters.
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
        // An escape cut off by the end of the input stops the loop; text gathered so far is still
        // sent below.
        if (i + 2 > rtf.size()) break;
        const std::string hex(rtf.substr(i, 2));
        i += 2;
        char* end = nullptr;
        const long v = std::strtol(hex.c_str(), &end, 16);
        // Unless strtol used both characters, the escape is dropped and adds no text.
        if (end != hex.c_str() + 2) continue;
        if (skipChars > 0) {
          --skipChars;
          continue;
        }
        const char byte = static_cast<char>(v);
        emitBytes(std::string_view(&byte, 1));
      } else if (s == '*') {
        // A \fldinst that follows sets instruction as well, so {\*\fldinst ...} is hidden but
        // still gathered.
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
        // A backslash before a line break acts like \par. Of "\r\n" only the "\r" is taken here;
        // the loop then ignores the "\n".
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
    // Ten digits fit a 64-bit long; digits after them are read as text.
    while (i < rtf.size() && rtf[i] >= '0' && rtf[i] <= '9' && digits < 10) {
      param = param * 10 + (rtf[i] - '0');
      hasParam = true;
      ++i;
      ++digits;
    }
    if (negative) param = -param;
    // One space after a control word only ends the word; a second one is text.
    if (i < rtf.size() && rtf[i] == ' ') ++i;
    const bool visible = !groups.back().skip && !tooDeep;
    if (word == "u" && hasParam) {
      // Going through 16 bits accepts signed and unsigned spellings alike: -10179 and 55357 both
      // give 0xD83D.
      uint32_t unit = static_cast<uint16_t>(static_cast<int16_t>(param));
      if (hasParam && param > 0xFFFF) unit = 0xFFFD;
      // Set even for hidden text, since a field instruction would otherwise gather the replacement
      // characters.
      skipChars = groups.back().uc;
      if (!visible) continue;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        highSurrogate = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate) {
        flush();
        // 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
        AppendUtf8(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
      } else {
        flush();
        AppendUtf8(out, unit);
      }
      highSurrogate = 0;
      continue;
    }
    // Any other control word ends the run of replacement characters, even if fewer came than
    // announced.
    skipChars = 0;
    if (word == "uc" && hasParam) {
      groups.back().uc = param < 0 ? 0 : param > 16 ? 16 : static_cast<int>(param);
    } else if (word == "ansicpg" && hasParam) {
      codepage = "windows-" + std::to_string(param);
      if (param == 932) codepage = "shift_jis";
    } else if (word == "fldinst") {
      groups.back().skip = true;
      groups.back().instruction = true;
      instruction.clear();
    } else if (word == "fldrslt") {
      // The instruction's group is closed by now, which is why its text is kept outside the stack.
      // Clearing it keeps a later result without an instruction of its own from reusing this
      // target.
      const std::string url = HyperlinkTarget(instruction);
      instruction.clear();
      if (visible && !url.empty()) {
        flush();
        send();
        sink.LinkStart(url);
        groups.back().link = true;
      }
    } else if (IsSkippedDestination(word)) {
      groups.back().skip = true;
    } else if (IsFormatWord(word)) {
      flush();
      send();
      SetFormat(groups.back().format, word, hasParam ? param : 1);
    } else if (visible && (word == "cell" || word == "nestcell")) {
      flush();
      send();
      sink.Cell();
    } else if (visible && (word == "row" || word == "nestrow")) {
      flush();
      send();
      sink.Row();
    } else if (word == "intbl") {
      flush();
      send();
      sink.InTable();
    } else if (word == "pard") {
      flush();
      send();
      sink.ParagraphDefaults();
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
      // Comparing with what is left, rather than adding first, avoids overflow; a count past the
      // end moves to the end.
      i = n > rtf.size() - i ? rtf.size() : i + n;
    }
  }
  // Sends what is left when the input ends without its closing brace.
  flush();
  send();
}

// The text alone.
class TextSink : public RtfSink {
 public:
  void Text(std::string_view utf8, const RtfFormat& /*format*/) override { text += utf8; }
  // Each cell leaves a tab, the last one too: "a\cell b\cell\row" gives "a\tb\t\n".
  void Cell() override { text += '\t'; }
  void Row() override { text += '\n'; }
  std::string text;
};

// The text as HTML for a rich-text view: formats as <b>, <i>, <u>, <s>,
// tables as tables, links as links; line ends and tabs kept.
class HtmlSink : public RtfSink {
 public:
  void Text(std::string_view utf8, const RtfFormat& format) override {
    // Comes before the format check because it may close the open format to write table tags.
    OpenRowIfInTable();
    if (!(format == open_)) {
      CloseFormat();
      OpenFormat(format);
    }
    AppendEscaped(html, utf8, false);
  }
  void Cell() override {
    // Opens the cell if no text did, so an empty cell still takes its place in the row.
    OpenRowIfInTable();
    if (!inRow_) return;
    CloseFormat();
    html += "</td>";
    cellOpen_ = false;
  }
  void Row() override {
    if (!inRow_) return;
    CloseFormat();
    if (cellOpen_) html += "</td>";
    html += "</tr>";
    inRow_ = cellOpen_ = false;
  }
  // Writes nothing yet; the table, row and cell are opened by the next content.
  void InTable() override { intbl_ = true; }
  void ParagraphDefaults() override {
    // The table stays open, since \pard may stand between two rows. If the next content is in a
    // table again, its row joins the same table.
    intbl_ = false;
  }
  void LinkStart(const std::string& url) override {
    OpenRowIfInTable();
    // Format tags are closed first and opened again inside the link by the next Text, so that the
    // tags nest.
    CloseFormat();
    // HTML links cannot nest, so a new link ends one that is still open.
    if (link_) html += "</a>";
    html += "<a href=\"";
    AppendEscaped(html, url, true);
    html += "\">";
    link_ = true;
  }
  void LinkEnd() override {
    if (!link_) return;
    CloseFormat();
    html += "</a>";
    link_ = false;
  }
  std::string Finish() {
    // Closes what is still open from the inside out, for documents that stop within a link, cell
    // or row.
    CloseFormat();
    if (link_) html += "</a>";
    if (cellOpen_) html += "</td>";
    if (inRow_) html += "</tr>";
    if (inTable_) html += "</table>";
    return "<html><body style=\"white-space: pre-wrap\">" + html + "</body></html>";
  }
  std::string html;

 private:
  // Appends s with the characters HTML gives a meaning escaped: line ends
  // become <br> in text, quotes are escaped in an attribute value.
  static void AppendEscaped(std::string& out, std::string_view s, bool attribute) {
    for (char c : s) {
      if (c == '<') {
        out += "&lt;";
      } else if (c == '>') {
        out += "&gt;";
      } else if (c == '&') {
        out += "&amp;";
      } else if (attribute && c == '"') {
        out += "&quot;";
      } else if (!attribute && c == '\n') {
        out += "<br>";
      } else {
        out += c;
      }
    }
  }
  void OpenRowIfInTable() {
    if (intbl_) {
      if (!inTable_) {
        CloseFormat();
        html += "<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">";
        inTable_ = true;
      }
      if (!inRow_) {
        html += "<tr>";
        inRow_ = true;
      }
      if (!cellOpen_) {
        CloseFormat();
        html += "<td>";
        cellOpen_ = true;
      }
    } else if (inTable_ && !inRow_) {
      CloseFormat();
      html += "</table>";
      inTable_ = false;
    }
  }
  void OpenFormat(const RtfFormat& format) {
    if (format.bold) html += "<b>";
    if (format.italic) html += "<i>";
    if (format.underline) html += "<u>";
    if (format.strike) html += "<s>";
    open_ = format;
  }
  // Closes in the reverse order of OpenFormat. Resetting open_ makes a second call write nothing,
  // so callers need not check first.
  void CloseFormat() {
    if (open_.strike) html += "</s>";
    if (open_.underline) html += "</u>";
    if (open_.italic) html += "</i>";
    if (open_.bold) html += "</b>";
    open_ = RtfFormat{};
  }

  RtfFormat open_;
  bool intbl_ = false;
  bool inTable_ = false;
  bool inRow_ = false;
  bool cellOpen_ = false;
  bool link_ = false;
};

bool IsRtf(std::string_view rtf) { return rtf.substr(0, 5) == "{\\rtf"; }

}  // namespace

std::string RtfToText(std::string_view rtf) {
  if (!IsRtf(rtf)) return std::string(rtf);
  TextSink sink;
  ReadRtf(rtf, sink);
  return sink.text;
}

std::string RtfToHtml(std::string_view rtf) {
  HtmlSink sink;
  if (IsRtf(rtf)) {
    ReadRtf(rtf, sink);
  } else {
    // Takes the same path as RTF text, so markup characters are escaped and "\n" becomes a line
    // break.
    sink.Text(rtf, RtfFormat{});
  }
  return sink.Finish();
}
