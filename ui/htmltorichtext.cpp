#include "ui/htmltorichtext.h"

#include <QBrush>
#include <QStringDecoder>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <exception>
#include <vector>

#include "core/debugbox.h"
#include "core/stream.h"
#include "core/textconv.h"
#include "ui/hyperparse.h"
#include "ui/messagepump.h"

namespace {

// The stream is read and tokenised in pieces of this size; the first piece
// decides the character set.
constexpr int64_t kPieceSize = 64 * 1024;
// How far into the file a charset declaration is looked for.
constexpr size_t kDeclarationScope = 1024;
// The rule under a heading.
constexpr int kRuleLength = 71;

bool IsCharsetNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':' ||
         c == '+';
}

// The charset a "charset=" in text declares, in lower case; empty for none.
std::string DeclaredCharset(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
    size_t pos = at + 7;
    while (pos < lower.size() && lower[pos] == ' ') ++pos;
    if (pos >= lower.size() || lower[pos] != '=') continue;
    ++pos;
    while (pos < lower.size() && (lower[pos] == ' ' || lower[pos] == '"' || lower[pos] == '\'')) ++pos;
    size_t end = pos;
    while (end < lower.size() && IsCharsetNameChar(lower[end])) ++end;
    if (end > pos) return lower.substr(pos, end - pos);
  }
  return {};
}

// True when bytes hold UTF-8 sequences beyond ASCII and no invalid ones (a
// sequence cut off at the end counts as valid).
bool LooksLikeUtf8(std::string_view bytes) {
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; })) return false;
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return !decoder.hasError();
}

// Reads up to count bytes into buffer; returns how many were read.
int64_t ReadPiece(TStream& stream, char* buffer, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const int64_t got = stream.Read(buffer + done, count - done);
    if (got <= 0) break;
    done += std::min(got, count - done);
  }
  return done;
}

// Writes the tokenizer's items into the document at a cursor.
class THtmlWriter {
 public:
  THtmlWriter(QTextCursor& cursor, const THtmlConvertLimits& limits)
      : cursor_(cursor),
        limits_(limits),
        format_(cursor.charFormat()),
        lineEmpty_(cursor.atBlockStart()),
        endsBlank_(cursor.atBlockStart()) {}

  // Applies one item.
  void Item(const THtmlInfo& item);
  // Inserts the text still held back.
  void Flush();
  // Inserts what is held back at the end of the document.
  void Finish();
  // True once the limits are reached; further items are ignored.
  bool Full() const { return full_; }

 private:
  void Tag(const THtmlInfo& item);
  void AppendText(QStringView text);
  // Text of a PRE element: its line breaks start new lines.
  void AppendPreformatted(QStringView text);
  // Holds text back for insertion, within the limits.
  void Store(QStringView text);
  // Ends the current paragraph; false when the limits allow no more.
  bool Break();
  void LineBreaks(int count);
  // Starts a new line before the next text unless the current line is
  // still empty, so that a closing tag at the end adds no empty line.
  void NewLine();
  // Separates a table cell from the one before it on the same line.
  void CellBreak();
  void SetAlignment(Qt::Alignment alignment);

  QTextCursor& cursor_;
  THtmlConvertLimits limits_;
  QTextCharFormat format_;
  // Text of the current format not yet inserted: runs are inserted together.
  QString pending_;
  int64_t chars_ = 0;
  int64_t lineBreaks_ = 0;
  // Characters in the current paragraph.
  int64_t blockChars_ = 0;
  // Inside PRE; a line break that directly follows its start tag is dropped.
  bool pre_ = false;
  bool preStart_ = false;
  bool full_ = false;
  // Nothing but blanks written since the last line break: a blank here is
  // dropped, and a new line would be an empty one.
  bool lineEmpty_ = true;
  // The last character written is a blank (or a cell's tab).
  bool endsBlank_ = true;
  // A new line waits for the next text.
  bool breakPending_ = false;
  // Inside STYLE or SCRIPT.
  bool hidden_ = false;
  // The text colour before the current link; black before any.
  QBrush savedColor_{QColor(0, 0, 0)};
};

void THtmlWriter::Item(const THtmlInfo& item) {
  if (full_) return;
  if (item.Kind == THtmlKind::Tag) {
    if (!hidden_) Tag(item);
    if (item.TagName == u"STYLE" || item.TagName == u"SCRIPT") hidden_ = true;
    if (item.TagName == u"/STYLE" || item.TagName == u"/SCRIPT") hidden_ = false;
  } else if (!hidden_) {
    const QStringView text(item.RawText.data(), static_cast<qsizetype>(item.RawText.size()));
    if (pre_)
      AppendPreformatted(text);
    else
      AppendText(text);
  }
}

void THtmlWriter::Tag(const THtmlInfo& item) {
  const std::u16string& name = item.TagName;
  if (name == u"TR") {
    LineBreaks(1);
  } else if (name == u"BR") {
    LineBreaks(1);
  } else if (name == u"LI" || name == u"DIV" || name == u"/DIV" || name == u"/H1" ||
             name == u"/H2" || name == u"/H3") {
    NewLine();
  } else if (name == u"TD" || name == u"TH") {
    CellBreak();
  } else if (name == u"PRE") {
    if (!lineEmpty_) LineBreaks(1);
    breakPending_ = false;
    pre_ = true;
    preStart_ = true;
  } else if (name == u"/PRE") {
    pre_ = false;
    NewLine();
  } else if (name == u"P") {
    LineBreaks(2);
  } else if (name == u"B" || name == u"/B") {
    Flush();
    format_.setFontWeight(name == u"B" ? QFont::Bold : QFont::Normal);
  } else if (name == u"I" || name == u"/I") {
    Flush();
    format_.setFontItalic(name == u"I");
  } else if (name == u"U" || name == u"/U") {
    Flush();
    format_.setFontUnderline(name == u"U");
  } else if (name == u"CENTER" || name == u"/CENTER") {
    SetAlignment(name == u"CENTER" ? Qt::AlignHCenter : Qt::AlignLeft);
  } else if (name == u"H1" || name == u"H2" || name == u"H3") {
    LineBreaks(2);
    AppendText(QString(kRuleLength, u'-'));
    LineBreaks(2);
  } else if (name == u"A") {
    for (int i = 0; i < item.GetParamCount(); ++i) {
      if (AsciiUpper(item.GetParams(i).Name) != u"HREF") continue;
      Flush();
      savedColor_ = format_.foreground();
      format_.setForeground(QColor(0, 0, 255));
      break;
    }
  } else if (name == u"/A") {
    Flush();
    format_.setForeground(savedColor_);
  }
}

void THtmlWriter::AppendText(QStringView text) {
  if (full_) return;
  if (breakPending_ && std::any_of(text.begin(), text.end(), [](QChar c) { return c != u' '; })) {
    LineBreaks(1);
    if (full_) return;
  }
  // A blank between words of two items stays one blank; at the start of a
  // line it is dropped.
  if (!text.isEmpty() && text.front() == u' ' && (lineEmpty_ || endsBlank_)) text = text.sliced(1);
  if (text.isEmpty()) return;
  endsBlank_ = text.back() == u' ' || text.back() == u'\t';
  if (lineEmpty_) lineEmpty_ = std::all_of(text.begin(), text.end(), [](QChar c) { return c == u' '; });
  Store(text);
}

void THtmlWriter::AppendPreformatted(QStringView text) {
  if (preStart_ && !text.isEmpty() && text.front() == u'\n') text = text.sliced(1);
  preStart_ = false;
  for (;;) {
    if (full_) return;
    const qsizetype end = text.indexOf(u'\n');
    const QStringView line = end < 0 ? text : text.first(end);
    if (!line.isEmpty()) {
      lineEmpty_ = false;
      endsBlank_ = line.back() == u' ' || line.back() == u'\t';
      Store(line);
    }
    if (end < 0) return;
    LineBreaks(1);
    text = text.sliced(end + 1);
  }
}

void THtmlWriter::Store(QStringView text) {
  while (!full_ && !text.isEmpty()) {
    const int64_t room = limits_.MaxChars - chars_ - pending_.size();
    if (room <= 0) {
      full_ = true;
      return;
    }
    const int64_t blockRoom = limits_.MaxBlockChars > 0 ? limits_.MaxBlockChars - blockChars_ : room;
    if (text.size() <= std::min(room, blockRoom)) {
      pending_.append(text);
      blockChars_ += text.size();
      return;
    }
    if (room < blockRoom || blockRoom <= 0) {
      if (room < blockRoom) {
        pending_.append(text.first(static_cast<qsizetype>(room)));
        full_ = true;
        return;
      }
      if (!Break()) return;
      continue;
    }
    // The paragraph is full: it ends at the last blank that fits, when that
    // is not far back, else where the room ends (never inside a surrogate
    // pair).
    qsizetype cut = static_cast<qsizetype>(blockRoom);
    const qsizetype blank = text.first(cut).lastIndexOf(u' ');
    if (blank >= cut / 2) {
      cut = blank + 1;
    } else if (text[cut - 1].isHighSurrogate() && cut > 1) {
      --cut;
    }
    pending_.append(text.first(cut));
    blockChars_ += cut;
    text = text.sliced(cut);
    if (!Break()) return;
  }
}

bool THtmlWriter::Break() {
  Flush();
  if (lineBreaks_ >= limits_.MaxLineBreaks) {
    full_ = true;
    return false;
  }
  cursor_.insertBlock();
  ++lineBreaks_;
  blockChars_ = 0;
  return true;
}

void THtmlWriter::Flush() {
  if (pending_.isEmpty()) return;
  cursor_.insertText(pending_, format_);
  chars_ += pending_.size();
  pending_.clear();
}

void THtmlWriter::LineBreaks(int count) {
  breakPending_ = false;
  if (full_) return;
  // A line ends without the blank between its last word and the tag.
  if (!pre_ && pending_.endsWith(u' ')) pending_.chop(1);
  for (int i = 0; i < count; ++i) {
    if (!Break()) return;
    lineEmpty_ = true;
    endsBlank_ = true;
  }
}

void THtmlWriter::NewLine() {
  if (!lineEmpty_) breakPending_ = true;
}

void THtmlWriter::Finish() {
  if (!pre_ && pending_.endsWith(u' ')) pending_.chop(1);
  Flush();
}

void THtmlWriter::CellBreak() {
  if (lineEmpty_) return;
  if (pending_.endsWith(u' ')) pending_.chop(1);
  AppendText(u"\t");
}

void THtmlWriter::SetAlignment(Qt::Alignment alignment) {
  Flush();
  QTextBlockFormat block = cursor_.blockFormat();
  block.setAlignment(alignment);
  cursor_.setBlockFormat(block);
}

}  // namespace

std::string HtmlCharset(std::string_view head) {
  auto starts = [&](std::string_view bom) { return head.substr(0, bom.size()) == bom; };
  if (starts("\xEF\xBB\xBF")) return "utf-8";
  if (starts("\xFF\xFE")) return "utf-16le";
  if (starts("\xFE\xFF")) return "utf-16be";
  std::string name = DeclaredCharset(head.substr(0, kDeclarationScope));
  // A declaration read from 8-bit text cannot mean UTF-16.
  if (name.rfind("utf-16", 0) == 0) return "utf-8";
  if (name == "iso-8859-1" || name == "iso8859-1" || name == "latin1" || name == "us-ascii" || name == "ascii")
    return "windows-1252";
  if (!name.empty()) {
    if (QStringDecoder(name.c_str()).isValid()) return name;
    DebugOutput("HTML2Rtf: unknown character set " + name + ", read as Windows-1252", 1);
    return "windows-1252";
  }
  return LooksLikeUtf8(head) ? "utf-8" : "windows-1252";
}

bool HTML2Rtf(TStream& stream, QTextCursor& cursor, const THtmlConvertLimits& limits) {
  THtmlWriter writer(cursor, limits);
  THyperParse parser([&writer](THtmlInfo& item) { writer.Item(item); });
  QTextDocument* document = cursor.document();
  const bool undo = document && document->isUndoRedoEnabled();
  if (document) document->setUndoRedoEnabled(false);
  cursor.beginEditBlock();
  bool complete = true;
  try {
    stream.Seek(0, SeekOrigin::Begin);
    std::vector<char> piece(static_cast<size_t>(kPieceSize));
    int64_t got = ReadPiece(stream, piece.data(), kPieceSize);
    QStringDecoder decoder(HtmlCharset(std::string_view(piece.data(), static_cast<size_t>(got))).c_str());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Latin1);
    TQtMessagePump pump;
    while (got > 0 && !writer.Full()) {
      const QString text = decoder.decode(QByteArrayView(piece.data(), static_cast<qsizetype>(got)));
      parser.Feed(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
      pump.ProcessMessages();
      got = ReadPiece(stream, piece.data(), kPieceSize);
    }
    parser.Finish();
    if (writer.Full()) {
      DebugOutput("HTML2Rtf: the converted text reached its limit; the rest of the file is not shown", 1);
      complete = false;
    }
  } catch (const std::exception& e) {
    DebugOutput(std::string("HTML2Rtf: EXCEPTION occured ") + e.what(), 1);
    complete = false;
  }
  writer.Finish();
  cursor.endEditBlock();
  if (document) document->setUndoRedoEnabled(undo);
  return complete;
}

bool HTML2Rtf(TStream& stream, QTextEdit& edit) {
  QTextCursor cursor = edit.textCursor();
  const bool complete = HTML2Rtf(stream, cursor);
  edit.setTextCursor(cursor);
  return complete;
}
