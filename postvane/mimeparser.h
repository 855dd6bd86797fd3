// The MIME parser of postvane: turns the text of an Internet message
// (RFC 2045-2049, RFC 2047) into its header fields and its leaf parts. It is
// built on GMime, which stays hidden behind these plain types.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One header field with its encoded words decoded (see DecodeEncodedWords).
struct MimeField {
  std::string name;     // as written in the message
  std::string value;    // unfolded, trimmed, decoded, UTF-8
  std::string charset;  // of the encoded words, lower case; empty when none
};

// A part that is not multipart.
struct MimeLeaf {
  std::vector<MimeField> fields;  // the part's own header fields, in order
  std::string mediaType;          // lower case; "text" without Content-Type
  std::string content;            // Content-Transfer-Encoding undone
  std::string name;               // Content-Type "name", UTF-8; "" when absent
  std::string charset;            // Content-Type "charset"; "" when absent
  std::string disposition;        // Content-Disposition value, lower case
  std::string filename;           // Content-Disposition "filename", UTF-8
};

struct MimeMessage {
  // The header fields of the message, in order (mbox "From " line excluded).
  std::vector<MimeField> fields;
  // The leaf parts: a multipart part is replaced by its children, depth
  // first, in document order; a message that is not multipart is itself the
  // only leaf; an embedded message (message/rfc822) is a leaf whose content
  // is the embedded message's bytes as the text holds them (line ends
  // included, without the line break before the boundary that ends it).
  std::vector<MimeLeaf> leaves;
  // What the budget below left out: header lines, and parts (counted by the
  // boundary lines that open them).
  size_t headerLinesLeftOut = 0;
  size_t headerLinesCut = 0;  // header lines of which only the start was kept
  size_t partsLeftOut = 0;
};

// The longest header line the parser is given; a longer one keeps its
// start. GMime keeps a header line several times over (raw, unfolded,
// decoded), and so does the header table; mail programs write lines of at
// most 998 bytes.
inline constexpr size_t kMaxHeaderLineBytes = size_t{64} << 10;

// Parses the message text. A text that does not begin with header fields is
// taken as a message without fields whose whole text is its body. A line
// with a great many unclosed "=?" gets them broken up as "=_" first, which
// keeps parsing time linear. A message of more header lines or parts than
// a budget that grows with its size (about one header line per 256 bytes and
// one part per kilobyte beyond a few thousand; the header blocks of embedded
// messages count too) loses the header lines past the budget and the parts
// after it, and a longer header line than kMaxHeaderLineBytes keeps only
// its start, which keeps memory within a few times the message's size. What the parser cannot make sense of yields
// fewer fields or parts; never fails.
MimeMessage ParseMimeMessage(std::string_view text);
