#include "postvane/mailparser.h"

#include <cstdint>
#include <string>
#include <vector>

#include "postvane/activitylog.h"
#include "postvane/charsets.h"
#include "postvane/encoding.h"
#include "postvane/mail.h"
#include "postvane/mimeparser.h"
#include "postvane/rfc2047.h"
#include "postvane/stringutils.h"

namespace {

constexpr size_t kMaxFieldBytes = 2048;

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

std::string HeaderTable(const std::vector<MimeField>& fields) {
  std::string html = "<html><body><table>";
  for (const MimeField& f : fields)
    html += "<tr><td><b>" + HtmlEscape(f.name) + ":</b></td><td>" + HtmlEscape(f.value) + "</td></tr>";
  html += "</table></body></html>";
  return html;
}

// An attachment is a leaf that is not text and has a name, or a text leaf
// that its Content-Disposition marks as an attachment.
bool IsAttachment(const MimeLeaf& leaf) {
  if (leaf.mediaType == "text") return leaf.disposition == "attachment";
  return !leaf.name.empty() || !leaf.filename.empty();
}

// The attachment's name in UTF-8: Content-Disposition "filename", else
// Content-Type "name"; raw ISO-2022-JP goes through JisToShiftJis.
std::string AttachmentName(const MimeLeaf& leaf) {
  const std::string& name = leaf.filename.empty() ? leaf.name : leaf.filename;
  if (Contains(name, "\x1b$B")) return ShiftJisToUtf8(JisToShiftJis(name));
  return name;
}

void AddAttachment(const MimeLeaf& leaf, Mail& mail) {
  std::vector<uint8_t> bytes(leaf.content.begin(), leaf.content.end());
  mail.attachments.emplace_back(AttachmentName(leaf), std::move(bytes));
}

// Sets body and charset from a text part whose Content-Type value (lower
// case) is contentType.
void SetBody(const MimeLeaf& leaf, const std::string& contentType, std::string& body, uint8_t& charset) {
  if (Contains(contentType, "iso-2022-jp")) {
    body = JisToShiftJis(leaf.content);
    charset = kShiftJisCharset;
  } else {
    body = CharsetToUtf8(leaf.content, leaf.charset);
    charset = kDefaultCharset;
  }
}

// Looks at the text part's own "Content-Type" fields (name case included).
void TakeTextBodies(const MimeLeaf& leaf, Mail& mail) {
  for (const MimeField& field : leaf.fields) {
    if (field.name != "Content-Type") continue;
    const std::string value = AsciiLower(field.value);
    if (Contains(value, "text/html")) {
      SetBody(leaf, value, mail.htmlBody, mail.htmlCharset);
    } else if (Contains(value, "text/plain")) {
      SetBody(leaf, value, mail.textBody, mail.textCharset);
    }
  }
}

// The activity-log line for what the parser left out of the message that
// source names.
void LogLeftOut(const MimeMessage& message, std::string_view source) {
  std::string what;
  if (message.headerLinesLeftOut > 0) what = std::to_string(message.headerLinesLeftOut) + " header lines";
  if (message.partsLeftOut > 0)
    what += (what.empty() ? "" : " and ") + std::to_string(message.partsLeftOut) + " parts";
  if (!what.empty()) LogText(std::string(source) + ": " + what + " left out, more than a message of its size can hold");
  if (message.headerLinesCut > 0)
    LogText(std::string(source) + ": " + std::to_string(message.headerLinesCut) +
            " header lines cut to their first " + std::to_string(kMaxHeaderLineBytes) + " bytes");
}

}  // namespace

void ParseMailText(std::string_view text, Mail& mail, std::string_view source) {
  mail.htmlCharset = mail.textCharset = mail.rtfCharset = kDefaultCharset;
  mail.rawMessage.assign(text);
  const MimeMessage message = ParseMimeMessage(text);
  LogLeftOut(message, source);
  for (const MimeLeaf& leaf : message.leaves) {
    if (IsAttachment(leaf)) {
      AddAttachment(leaf, mail);
    } else if (leaf.mediaType == "text") {
      TakeTextBodies(leaf, mail);
    }
  }
  if (mail.textBody.empty() && mail.htmlBody.empty()) {
    // The first text part whose text is not empty; converted only here, when
    // no body was found.
    for (const MimeLeaf& leaf : message.leaves) {
      if (IsAttachment(leaf) || leaf.mediaType != "text") continue;
      mail.textBody = CharsetToUtf8(leaf.content, leaf.charset);
      if (!mail.textBody.empty()) break;
    }
    mail.textCharset = kDefaultCharset;
  }
  mail.headerHtml = HeaderTable(message.fields);
  if (mail.textCharset == kShiftJisCharset) mail.headerHtml = Utf8ToShiftJis(mail.headerHtml);
}

std::string DecodeMailField(std::string_view fieldName, std::string_view value) {
  const DecodedHeader decoded = DecodeHeaderValue(fieldName, value);
  return std::string(Utf8Prefix(decoded.text, kMaxFieldBytes));
}
