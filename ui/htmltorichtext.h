// Found HTML files as formatted text: the tokenizer's items written into a
// text document with a handful of formats (bold, italic, underline,
// centring, line breaks, rules for headings, the colour of links). Words
// keep the blanks between them; list items, table rows and line breaks start
// new lines and table cells are separated by tabs; preformatted text keeps
// its blanks and lines. Fonts and pictures are
// dropped, and nothing is loaded: the result holds text and formats only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class QTextCursor;
class QTextEdit;
class TStream;

// What one conversion may put into a document; the rest of a larger file is
// left out with a log line. A line break costs a text block of its own
// (about 100 bytes), and short tags such as "<p>" or "<h1>" give many of
// them or long rules, so the limits keep a hostile file at a few hundred MB.
// A paragraph longer than MaxBlockChars goes on in a new one (at a blank
// where one is near), so that laying out one paragraph stays quick; these
// breaks count as line breaks.
struct THtmlConvertLimits {
  int64_t MaxChars = int64_t{16} << 20;
  int64_t MaxLineBreaks = int64_t{1} << 20;
  int64_t MaxBlockChars = 4096;
};

// Reads the HTML of the whole stream, from its start, and inserts it, as
// formatted text, at cursor with the cursor's character format as the base.
// Returns false when the limits cut the text short or the stream failed; what
// was converted up to then stays inserted.
bool HTML2Rtf(TStream& stream, QTextCursor& cursor, const THtmlConvertLimits& limits = {});
// The same at the caret of edit.
bool HTML2Rtf(TStream& stream, QTextEdit& edit);

// The character set to read an HTML file with, judged from its first bytes:
// the byte-order mark, else a declared charset among the first 1024 bytes,
// else UTF-8 when they hold UTF-8 sequences and no invalid ones, else
// Windows-1252. Declarations of ISO-8859-1 and ASCII give Windows-1252,
// their superset. The name is in lower case.
std::string HtmlCharset(std::string_view head);
