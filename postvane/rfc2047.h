// Decoding of the encoded words of RFC 2047 in mail header values, keeping
// the character set they name. GMime decodes encoded words too, but does not
// tell their character set, which the header table and the message list need.
#pragma once

#include <string>
#include <string_view>

struct DecodedHeader {
  // The value in UTF-8: encoded words decoded from their character set
  // (ISO-2022-JP through JisToShiftJis), text between them kept, or read as
  // Windows-1252 when it is not UTF-8.
  std::string text;
  // The character set the encoded words name, in lower case without a
  // language suffix: "iso-2022-jp" when any word is in it, else the first
  // word's; empty when the value has no encoded word.
  std::string charset;
};

// Decodes every encoded word of value. Blank space between two encoded words
// is dropped, and neighbouring words of one character set are joined before
// they are converted, so that a character split across them survives. A
// malformed word stays as it is. Never fails.
DecodedHeader DecodeEncodedWords(std::string_view value);

// The decoder that the field's name selects: text fields (Subject, Comments,
// Keywords, Content-Description, Organization), address fields (From, To,
// Cc, Bcc, Sender, Reply-To and their Resent- forms) and parameter fields
// (Content-Type, Content-Disposition) are decoded as above; the value of any
// other field comes back unchanged with an empty charset.
DecodedHeader DecodeHeaderValue(std::string_view fieldName, std::string_view value);
