/*
 * Renders a mail item as one MIME string, from the inside out: each part is built with its own
 * Content headers, several parts are wrapped between boundaries, and the message's header fields
 * go in front. Attached messages pass through the same function one level deeper, with the depth
 * handed down as a parameter and no state kept between calls. Header texts are flattened to one
 * line, and bodies and attached files are written as base64.
 */
#include "postvane/stores/pstmessagetext.h"

#include <ctime>
#include <string_view>

#include "postvane/stores/filetime.h"
#include "postvane/stringutils.h"

namespace {

// Counts the outermost message too: depths 0 to 7 are written and one that would be at depth 8 is
// left out, which also bounds the recursion.
constexpr int kMaxNestedMessages = 8;
// Must stay a multiple of 3, so that "=" padding can occur only at the very end of the data.
constexpr size_t kBase64LineBytes = 57;  // 76 characters a line

std::string Base64Lines(std::string_view data) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // The 8 covers what the divisions round down: one padded group of 4 and the last line's CR LF.
  out.reserve(data.size() / 3 * 4 + data.size() / kBase64LineBytes * 2 + 8);
  for (size_t line = 0; line < data.size(); line += kBase64LineBytes) {
    const size_t end = std::min(data.size(), line + kBase64LineBytes);
    for (size_t i = line; i < end; i += 3) {
      const uint32_t b0 = static_cast<uint8_t>(data[i]);
      const uint32_t b1 = i + 1 < end ? static_cast<uint8_t>(data[i + 1]) : 0;
      const uint32_t b2 = i + 2 < end ? static_cast<uint8_t>(data[i + 2]) : 0;
      // Missing bytes count as 0 here and show as "=" below: "Ma" gives 0x4D6100, digits 19, 22
      // and 4, so "TWE=".
      const uint32_t v = b0 << 16 | b1 << 8 | b2;
      out.push_back(kDigits[v >> 18 & 63]);
      out.push_back(kDigits[v >> 12 & 63]);
      out.push_back(i + 1 < end ? kDigits[v >> 6 & 63] : '=');
      out.push_back(i + 2 < end ? kDigits[v & 63] : '=');
    }
    out += "\r\n";
  }
  return out;
}

// Control characters other than tab fail as well, so HeaderValue encodes them too; empty text
// passes.
bool PlainAscii(std::string_view text) {
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (b < 0x20 && c != '\t')) return false;
  }
  return true;
}

// A line break left in a value would end its header field and begin another; CR LF becomes two
// blanks.
std::string OneLine(std::string_view text) {
  std::string out;
  for (char c : text) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
  return out;
}

// A header value: as it is when plain ASCII, else one encoded word of UTF-8.
std::string HeaderValue(std::string_view text) {
  const std::string line = OneLine(text);
  if (PlainAscii(line)) return line;
  // The line ends Base64Lines adds are taken out again, since an encoded word may not contain
  // white space.
  std::string word = Base64Lines(line);
  std::string joined;
  for (char c : word)
    if (c != '\r' && c != '\n') joined.push_back(c);
  return "=?UTF-8?B?" + joined + "?=";
}

// A file name as a quoted parameter value.
std::string QuotedName(std::string_view name) {
  std::string value = HeaderValue(name);
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out + "\"";
}

// Gives empty text when the time cannot be converted, and MessageText then writes no Date field.
// The fixed +0000 fits because gmtime_r yields UTC.
std::string DateText(uint64_t filetime) {
  const time_t seconds = FileTimeToUnixSeconds(filetime);
  struct tm utc {};
  if (!gmtime_r(&seconds, &utc)) return {};
  char text[64];
  const size_t n = std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  return std::string(text, n);
}

std::string TextPart(const std::string& mediaType, std::string_view text) {
  return "Content-Type: " + mediaType + "; charset=\"utf-8\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         Base64Lines(text);
}

std::string FilePart(const std::string& name, std::string_view data) {
  return "Content-Type: application/octet-stream; name=" + QuotedName(name) +
         "\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=" + QuotedName(name) +
         "\r\n\r\n" + Base64Lines(data);
}

// Each part must bring its own headers and the blank line after them. The CR LF written behind a
// part belongs to the boundary that follows it.
std::string Multipart(const std::string& subtype, const std::string& boundary, const std::vector<std::string>& parts) {
  std::string out = "Content-Type: multipart/" + subtype + "; boundary=\"" + boundary + "\"\r\n\r\n";
  for (const std::string& part : parts) out += "--" + boundary + "\r\n" + part + "\r\n";
  return out + "--" + boundary + "--\r\n";
}

std::string MessageText(const PstItem& item, const RtfDecompressor& decompress, int depth) {
  std::string head;
  const std::string name = item.senderName.value_or("");
  const std::string address = item.senderAddress.value_or("");
  // The pair form needs two different values; otherwise the one there is stands alone, and with
  // neither there is no From field.
  if (!name.empty() && !address.empty() && address != name) {
    head += "From: " + QuotedName(name) + " <" + OneLine(address) + ">\r\n";
  } else if (!address.empty() || !name.empty()) {
    head += "From: " + HeaderValue(address.empty() ? name : address) + "\r\n";
  }
  if (item.sentTo && !item.sentTo->empty()) head += "To: " + HeaderValue(*item.sentTo) + "\r\n";
  if (item.ccTo && !item.ccTo->empty()) head += "Cc: " + HeaderValue(*item.ccTo) + "\r\n";
  if (item.subject) head += "Subject: " + HeaderValue(*item.subject) + "\r\n";
  const std::optional<uint64_t> time = item.sentTime ? item.sentTime : item.arrivalTime;
  if (time) {
    const std::string date = DateText(*time);
    if (!date.empty()) head += "Date: " + date + "\r\n";
  }
  head += "MIME-Version: 1.0\r\n";

  // The depth keeps the boundaries of an attached message apart from those around it:
  // "=_postvane_0_mixed" outside, "=_postvane_1_mixed" one level in.
  const std::string prefix = "=_postvane_" + std::to_string(depth) + "_";
  // The bodies: the plain text and the HTML one as alternatives, else the
  // RTF body as a file.
  std::vector<std::string> bodies;
  // Plain text goes first, because in multipart/alternative the later part is the preferred one.
  if (item.plainBody) bodies.push_back(TextPart("text/plain", *item.plainBody));
  if (item.htmlBody) bodies.push_back(TextPart("text/html", *item.htmlBody));
  std::vector<std::string> parts;
  if (bodies.size() == 2) {
    parts.push_back(Multipart("alternative", prefix + "alt", bodies));
  } else if (bodies.size() == 1) {
    parts.push_back(bodies[0]);
  } else if (item.compressedRtf) {
    // Without a decompressed result the message simply has no body part; its attachments still
    // follow.
    if (const std::optional<std::string> rtf = decompress(*item.compressedRtf))
      parts.push_back(FilePart("body.rtf", *rtf));
  }
  for (const PstAttachment& a : item.attachments) {
    if (a.embedded) {
      if (depth + 1 >= kMaxNestedMessages) continue;
      parts.push_back("Content-Type: message/rfc822\r\nContent-Disposition: attachment; filename=" +
                      QuotedName(PstMessageFileName(a)) + "\r\n\r\n" + MessageText(*a.embedded, decompress, depth + 1));
    } else {
      const std::string& fileName = a.longName.empty() ? a.shortName : a.longName;
      parts.push_back(FilePart(fileName, std::string_view(reinterpret_cast<const char*>(a.data.data()), a.data.size())));
    }
  }
  if (parts.empty()) return head + "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\n";
  // head has no blank line yet, so a single part's Content headers join the message's own header
  // block.
  if (parts.size() == 1) return head + parts[0];
  return head + Multipart("mixed", prefix + "mixed", parts);
}

}  // namespace

std::string PstMessageText(const PstItem& item, const RtfDecompressor& decompress) {
  return MessageText(item, decompress, 0);
}

std::string PstMessageFileName(const PstAttachment& attachment) {
  std::string name = attachment.longName.empty() ? attachment.shortName : attachment.longName;
  if (name.empty() && attachment.embedded && attachment.embedded->subject) name = OneLine(*attachment.embedded->subject);
  if (name.empty()) name = "message";
  // Compared in lower case, so "Note.EML" stays as it is while "Note" becomes "Note.eml".
  if (AsciiLower(name).ends_with(".eml")) return name;
  return name + ".eml";
}
