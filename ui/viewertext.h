// The text the viewer's text page shows for a file's bytes: decoded by the
// byte-order mark (UTF-8, UTF-16 little or big endian), else as UTF-8 when
// the bytes are valid UTF-8, else as Windows-1252; NUL characters become
// blanks so that the whole text shows. Then its lines are grouped into
// paragraphs of a bounded length, and lines longer than the bound cut into
// pieces: a text page of many short paragraphs takes far more memory, and one
// of a long paragraph far more time to lay out.
#pragma once

#include <QString>
#include <string_view>

// The longest line the text page lays out as one paragraph.
constexpr qsizetype kMaxViewerLineChars = 4096;

// The decoded text of data; a character cut off at the end is dropped.
QString DecodeViewerText(std::string_view data);

// Makes text ready for the text page: lines end in line separators (U+2028)
// inside paragraphs (LF) of about maxChars characters; a line longer than
// maxChars is cut into pieces of at most maxChars characters (a surrogate
// pair is never split). CR LF and a lone CR end a line as LF does. Returns
// whether a line was cut.
bool GroupViewerLines(QString& text, qsizetype maxChars = kMaxViewerLineChars);
