// A reader of the rich text format for display: it splits the text into
// groups, control words and text, keeps the character and paragraph state of
// each group and hands the visible text, with its formatting, to a sink.
// What the viewer needs is read (fonts' code pages, colours, bold, italic,
// underline, size, alignment, paragraphs, line breaks, tabs, Unicode
// characters); tables, pictures, fields and objects are skipped.
//
// The input is untrusted: group nesting, control word length and parameters
// are bounded, and the text handed on is at most the input's length in
// characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One piece of the input.
struct TRtfToken {
  enum Kind { GroupStart, GroupEnd, ControlWord, ControlSymbol, Text, End };
  Kind kind = End;
  std::string_view word;  // ControlWord: the letters; ControlSymbol: the one character; Text: the bytes
  bool hasParam = false;
  int32_t param = 0;
};

// Splits RTF text into tokens. Line breaks between tokens are dropped;
// a parameter is cut to the range of int32_t; a control word longer than 32
// letters ends there.
class TRtfTokenizer {
 public:
  explicit TRtfTokenizer(std::string_view text) : text_(text) {}
  // The next token; End at the end of the text.
  TRtfToken Next();
  // Skips bytes of binary data (after \binN), at most what is left.
  void SkipBytes(int64_t count);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

enum class TRtfAlign { Left, Center, Right, Justify };

// The formatting of a run of text.
struct TRtfCharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  int halfPoints = 24;     // font size in half points
  uint32_t color = 0;      // 0x00RRGGBB
  bool hasColor = false;   // false: the default text colour
  std::string fontName;    // empty: the default font
  bool operator==(const TRtfCharFormat&) const = default;
};

class IRtfSink {
 public:
  virtual ~IRtfSink() = default;
  // A run of text in UTF-16 with its formatting.
  virtual void Text(const std::u16string& text, const TRtfCharFormat& format) = 0;
  // The end of a paragraph; align is the paragraph's alignment.
  virtual void Paragraph(TRtfAlign align) = 0;
};

// Reads text and hands what it shows to sink. Returns false when the text
// does not start with "{\rtf" (nothing is handed on then).
bool ReadRtf(std::string_view text, IRtfSink& sink);

// Whether the data starts with "{\rtf", as rich text does.
bool LooksLikeRtf(std::string_view data);
