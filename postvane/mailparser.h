// The two operations all mail readers share: filling a Mail from the text of
// an Internet message, and decoding one header value for the message list.
#pragma once

#include <string>
#include <string_view>

class Mail;

// Fills mail from the message text: rawMessage, the header table (one row per
// header field, in order, names and values HTML-escaped), the plain-text and
// HTML bodies and the attachments. Text parts in ISO-2022-JP become
// Shift_JIS with the Shift_JIS character set; all other text is converted
// to UTF-8 from the character set its part names. When the plain-text body
// is Shift_JIS, so is the header table. A part that the parser cannot read
// simply adds nothing; never fails. When the parser left header lines or
// parts out (see ParseMimeMessage), one activity-log line says how many, of
// the message that source names ("message 3 of inbox.mbx").
void ParseMailText(std::string_view text, Mail& mail, std::string_view source = "a message");

// Decodes one header value for a cell of the message list with the decoder
// that fieldName selects (see DecodeHeaderValue), keeping at most 2048 bytes
// of the UTF-8 result without cutting a character.
std::string DecodeMailField(std::string_view fieldName, std::string_view value);
