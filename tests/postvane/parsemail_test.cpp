// ParseMailText against Python's email package: bodies, character sets,
// header tables and attachment bytes of MIME samples.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postvane/mail.h"
#include "postvane/mailparser.h"
#include "tests/postvane/oracle.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::OracleRecord;
using postvane_test::RunOracle;

// Feeds hand-written messages to ParseMailText and checks the Mail it fills. The broadest test
// writes each sample to its own file, runs the oracle once over all of them, splits the answer at
// its "message" records and hands each group to ExpectOracleMail, which compares field by field.
// The position of a sample ties its text, file and records together, so the order must stay the
// same throughout. The other tests state their expected values directly and cover empty input,
// file names, charsets, very large input and the field decoder DecodeMailField.
struct Sample {
  const char* name;
  std::string text;
};


// Encodes the byte values 0 to 255 once each, so an attachment that loses or alters a byte value
// in decoding shows up. 256 bytes make 85 full groups of three and one byte over, so the text ends
// in "==" padding.
std::string AllBytesBase64() {
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Packs up to three bytes into 24 bits, first byte highest; bytes past the end count as zero.
    // The casts to uint8_t keep values from 128 up from being sign-extended into the upper bits.
    const uint32_t n = (static_cast<uint8_t>(bytes[i]) << 16) |
                       (i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
    // Breaks the text after 76 characters. A full line and its newline take 77, so the remainder
    // is 76 again at sizes 76, 153, 230 and so on; groups of four hit it exactly because 76 is
    // divisible by four.
    if (out.size() % 77 == 76) out += '\n';
  }
  return out + "\n";
}

// The name of a sample appears in the failure trace, and each text singles out a rule or two.
// NestedWithAttachments, for example, has parts with both a name and a filename, with only one of
// them, and with neither, the last being passed over. Lines end in a bare newline except in
// CrLfLines.
std::vector<Sample> Samples() {
  return {
      {"MissingContentType", "From: a@example.com\nSubject: hello\n\nJust a line.\nAnd another.\n"},
      {"QuotedPrintableLatin1",
       "Subject: =?iso-8859-1?q?Cr=E8me_br=FBl=E9e?=\nMIME-Version: 1.0\n"
       "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n"
       "Caf=E9 cr=E8me, a long line that goes on and on and is broken by a soft=\n line break.\n"},
      {"AlternativeUtf8",
       "From: =?utf-8?b?R3LDvMOfZQ==?= <g@example.com>\nTo: b@example.com\nSubject: alt\n"
       "Content-Type: multipart/alternative; boundary=\"XX\"\n\npreamble\n"
       "--XX\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n\n"
       "Gr\xC3\xBC\xC3\x9F" "e aus <Berlin>\n"
       "--XX\nContent-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n"
       "PGI+R3LDvMOfZTwvYj4K\n--XX--\nepilogue\n"},
      {"NestedWithAttachments",
       "Subject: nested\nContent-Type: multipart/mixed; boundary=outer\n\n"
       "--outer\nContent-Type: multipart/alternative; boundary=inner\n\n"
       "--inner\nContent-Type: text/plain\n\nplain part\n"
       "--inner\nContent-Type: text/html\n\n<p>html part</p>\n--inner--\n"
       "--outer\nContent-Type: application/octet-stream; name=\"bytes.bin\"\n"
       "Content-Disposition: attachment; filename=\"bytes.bin\"\nContent-Transfer-Encoding: base64\n\n" +
           AllBytesBase64() +
           "--outer\nContent-Type: image/png\nContent-Disposition: attachment; filename=\"only-filename.png\"\n"
           "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n"
           "--outer\nContent-Type: application/pdf; name=\"only-name.pdf\"\n\n%PDF-1.4\n"
           "--outer\nContent-Type: application/zip\n\nno name: passed over\n--outer--\n"},
      {"EmbeddedMessageIsLeaf",
       "Subject: forward\nContent-Type: multipart/mixed; boundary=b\n\n"
       "--b\nContent-Type: text/plain\n\nSee the attached message.\n"
       "--b\nContent-Type: message/rfc822; name=\"inner.eml\"\n\n"
       "Subject: inner\nContent-Type: text/plain\n\ninner body must not become the body\n"
       "--b\nContent-Type: message/rfc822\n\nSubject: unnamed\n\nunnamed embedded message\n--b--\n"},
      {"EncodedWordsInSeveralCharsets",
       "Subject: =?koi8-r?b?8NLJ18XU?= and =?gb2312?b?1tDOxA==?=\n"
       "From: =?windows-1252?q?Fran=E7ois?= <f@example.com>\n"
       "To: =?utf-8?q?J=C3=BCrgen?= <j@example.com>, plain <p@example.com>\n"
       "X-Mixed: =?iso-8859-1?q?caf=E9?= =?utf-8?b?w6k=?=\n"
       "Comments: a <b> & c\n\nbody\n"},
      {"Iso2022JpPlainText",
       "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsJE4lRiU5JUgbKEI=?=\n"
       "From: =?ISO-2022-JP?B?GyRCJEgbKEI=?= <t@example.jp>\n"
       "Content-Type: text/plain; charset=\"ISO-2022-JP\"\nContent-Transfer-Encoding: 7bit\n\n"
       "\x1b$B$3$s$K$A$O@$3&\x1b(B\n\x1b$BF|K\\8l\x1b(B text\n"},
      {"Iso2022JpHtmlOnly",
       "Subject: =?ISO-2022-JP?B?GyRCRnxLXDhsJE4lRiU5JUgbKEI=?=\n"
       "Content-Type: text/html; charset=iso-2022-jp\n\n<p>\x1b$B$3$s$K$A$O\x1b(B</p>\n"},
      {"LowerCaseContentTypeName",
       "Subject: lower\ncontent-type: text/html; charset=utf-8\n\n<p>taken by the first-text rule</p>\n"},
      {"TextAttachmentIsNotTheBody",
       "Subject: text attachment\nContent-Type: multipart/mixed; boundary=b\n\n"
       "--b\nContent-Type: text/plain; charset=utf-8\n\nthe real body\n"
       "--b\nContent-Type: text/plain; name=notes.txt\nContent-Disposition: attachment; filename=notes.txt\n\n"
       "attached notes\n--b--\n"},
      {"LaterPartReplacesEarlier",
       "Subject: two\nContent-Type: multipart/mixed; boundary=b\n\n"
       "--b\nContent-Type: text/plain\n\nfirst\n--b\nContent-Type: text/plain\n\nsecond\n--b--\n"},
      {"CrLfLines",
       "Subject: crlf\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
       "--b\r\nContent-Type: text/plain\r\n\r\nline one\r\nline two\r\n--b--\r\n"},
      {"EncodedAttachmentNames",
       "Subject: names\nContent-Type: multipart/mixed; boundary=b\n\n"
       "--b\nContent-Type: text/plain\n\nbody\n"
       "--b\nContent-Type: application/octet-stream; name=\"x\"\n"
       "Content-Disposition: attachment; filename*=utf-8''%C3%A9t%C3%A9.pdf\n\npdf\n"
       "--b\nContent-Type: application/octet-stream; name=\"=?ISO-2022-JP?B?GyRCST08KBsoQi50eHQ=?=\"\n\n"
       "sjis name\n--b--\n"},
      {"HeaderlessText", "just some text\nwithout any header\n"},
  };
}

// Compares the Mail of one sample with the oracle's records for it.
void ExpectOracleMail(const Sample& sample, const std::vector<OracleRecord>& expected) {
  Mail mail;
  ParseMailText(sample.text, mail);
  // The stored message must equal the input byte for byte, whatever was decoded from it.
  EXPECT_EQ(mail.rawMessage, sample.text);
  EXPECT_TRUE(mail.rtfBody.empty());
  // Counts the attachment records seen so far. The nth record is compared with the nth attachment,
  // so the order of the attachments is checked as well.
  size_t attachment = 0;
  for (const OracleRecord& r : expected) {
    SCOPED_TRACE(r.name);
    if (r.name == "headerHtml") {
      EXPECT_EQ(mail.headerHtml, r.values.at(0));
    } else if (r.name == "textBody") {
      EXPECT_EQ(mail.textBody, r.values.at(0));
    } else if (r.name == "htmlBody") {
      EXPECT_EQ(mail.htmlBody, r.values.at(0));
    } else if (r.name == "textCharset") {
      // The oracle sends a charset as one byte, so the first character of the decoded value is the
      // number itself. at() throws on an empty value, which fails the test instead of reading past
      // the end.
      EXPECT_EQ(mail.textCharset, static_cast<uint8_t>(r.values.at(0).at(0)));
    } else if (r.name == "htmlCharset") {
      EXPECT_EQ(mail.htmlCharset, static_cast<uint8_t>(r.values.at(0).at(0)));
    } else if (r.name == "attachment") {
      // Guards the index below. A failed ASSERT leaves only this helper, so the caller goes on
      // with the next sample.
      ASSERT_LT(attachment, mail.attachments.size());
      const Attachment& a = mail.attachments[attachment++];
      // An attachment for which the oracle reports no name is expected under the fixed name
      // "attachment".
      EXPECT_EQ(a.fileName(), r.values.at(0).empty() ? "attachment" : r.values.at(0));
      EXPECT_EQ(std::string(a.data().begin(), a.data().end()), r.values.at(1));
    }
  }
  // Catches attachments that the parser found but the oracle did not list; the loop alone would
  // miss them.
  EXPECT_EQ(attachment, mail.attachments.size());
}

// One run of the oracle over every sample keeps the test fast.
TEST(ParseMail, MatchesPythonEmailOnSamples) {
  if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<Sample> samples = Samples();
  testsupport::TempDir dir;
  std::vector<std::string> files;
  for (size_t i = 0; i < samples.size(); ++i) {
    files.push_back(dir.File(std::to_string(i) + ".eml"));
    testsupport::WriteFileText(files.back(), samples[i].text);
  }
  const std::vector<OracleRecord> records = RunOracle("mail", files);
  std::vector<std::vector<OracleRecord>> perSample;
  for (const OracleRecord& r : records) {
    // A "message" record opens the group of the next file, and the records after it belong to that
    // group. Anything before the first one is dropped, since there is no group to hold it.
    if (r.name == "message") {
      perSample.emplace_back();
    } else if (!perSample.empty()) {
      perSample.back().push_back(r);
    }
  }
  // RunOracle returns no records when python3 fails, which gives zero groups here. The check must
  // stop the test, because the loop below indexes perSample by sample number.
  ASSERT_EQ(perSample.size(), samples.size()) << "the oracle failed";
  for (size_t i = 0; i < samples.size(); ++i) {
    SCOPED_TRACE(samples[i].name);
    ExpectOracleMail(samples[i], perSample[i]);
  }
}

// Cases whose answer does not need the oracle.
TEST(ParseMail, MessageWithoutFieldsHasAnEmptyTable) {
  Mail mail;
  ParseMailText("\nbody only\n", mail);
  // The leading empty line ends the header block at once. The table is still written, only without
  // rows.
  EXPECT_EQ(mail.headerHtml, "<html><body><table></table></body></html>");
  EXPECT_EQ(mail.textBody, "body only\n");
}

TEST(ParseMail, EmptyTextGivesAnEmptyMail) {
  Mail mail;
  ParseMailText("", mail);
  EXPECT_EQ(mail.headerHtml, "<html><body><table></table></body></html>");
  EXPECT_TRUE(mail.textBody.empty());
  EXPECT_TRUE(mail.attachments.empty());
}

TEST(ParseMail, MboxSeparatorLineIsNoField) {
  Mail mail;
  ParseMailText("From someone@example.com Thu Jul 23 10:11:12 2009\r\nSubject: s\r\n\r\nbody\r\n", mail);
  // The separator line gets no row of its own and does not end the header block either: the
  // Subject after it is still read.
  EXPECT_EQ(mail.headerHtml, "<html><body><table><tr><td><b>Subject:</b></td><td>s</td></tr></table></body></html>");
  EXPECT_EQ(mail.textBody, "body\r\n");
}

TEST(ParseMail, AttachmentNameIsReducedToItsLastComponent) {
  Mail mail;
  ParseMailText(
      "Content-Type: application/octet-stream; name=\"x\"\n"
      "Content-Disposition: attachment; filename=\"..\\\\..\\\\boot.ini\"\n\ndata\n",
      mail);
  ASSERT_EQ(mail.attachments.size(), 1u);
  // The C++ escapes leave doubled backslashes in the message, and the quoted string halves them
  // again to ..\..\boot.ini. Only the part after the last backslash remains. The result also shows
  // that filename wins over the name "x".
  EXPECT_EQ(mail.attachments[0].fileName(), "boot.ini");
}

// 表 is 0x95 0x5C in Shift_JIS: the name is cut on its Unicode form, never
// at that byte.
TEST(ParseMail, RawIso2022JpNameIsDecodedBeforeItIsCut) {
  Mail mail;
  ParseMailText(
      "Content-Type: application/octet-stream; name=\"x\"\n"
      "Content-Disposition: attachment; filename=\"\x1b$BI=\x1b(B.txt\"\n\ndata\n",
      mail);
  ASSERT_EQ(mail.attachments.size(), 1u);
  // The JIS pair 0x49 0x3D is U+8868, which is E8 A1 A8 in UTF-8.
  EXPECT_EQ(mail.attachments[0].fileName(), "\xE8\xA1\xA8.txt");
}

TEST(ParseMail, NameWithoutFilenameBecomesTheFileName) {
  Mail mail;
  ParseMailText("Content-Type: application/pdf; name=\"report.pdf\"\n\n%PDF\n", mail);
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].fileName(), "report.pdf");
}

TEST(ParseMail, ReparsingReplacesTheCharsets) {
  Mail mail;
  ParseMailText("Content-Type: text/plain; charset=iso-2022-jp\n\n\x1b$B$H\x1b(B\n", mail);
  EXPECT_EQ(mail.textCharset, kShiftJisCharset);
  // The body is converted from JIS to Shift_JIS to agree with textCharset: the pair 0x24 0x48
  // becomes 0x82 0xC6.
  EXPECT_EQ(mail.textBody, "\x82\xC6\n");
  Mail second;
  // Sets a value left over from an earlier message. The text parsed next declares no charset, so
  // the parser has to write the default itself rather than leave the field alone.
  second.textCharset = kShiftJisCharset;
  ParseMailText("Subject: x\n\nplain\n", second);
  EXPECT_EQ(second.textCharset, kDefaultCharset);
}

// GMime's search for the end of every "=?" would take minutes on such a
// value; the parser breaks the starts up instead.
TEST(ParseMail, ManyUnterminatedEncodedWordsAreDefused) {
  std::string words;
  // Each piece opens an encoded word and none closes it. The 30000 pieces of 7 bytes make 210000
  // bytes, used once in the Subject and once in the name parameter.
  for (int i = 0; i < 30000; ++i) words += "=?a?q?x";
  Mail mail;
  ParseMailText("Subject: =?utf-8?q?ok?= " + words + "\nContent-Type: text/plain; name=\"" + words +
                    "\"\n\nbody\n",
                mail);
  // The complete word in front is still decoded to "ok"; only the starts without an end have their
  // "=?" turned into "=_".
  EXPECT_NE(mail.headerHtml.find("<td>ok =_a?q?x=_a?q?x"), std::string::npos);
  EXPECT_EQ(mail.textBody, "body\n");
}

// An attached message in base64 is a part of its own, not a header block:
// however many lines it has, they all stay.
TEST(ParseMail, EncodedAttachedMessageKeepsAllItsLines) {
  std::string base64;
  for (int i = 0; i < 40000; ++i) base64 += std::string(76, 'Q') + "\r\n";
  const std::string text =
      "Subject: forward\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
      "--b\r\nContent-Type: message/rfc822; name=\"inner.eml\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      base64 + "--b--\r\n";
  Mail mail;
  ParseMailText(text, mail);
  ASSERT_EQ(mail.attachments.size(), 1u);
  // 76 base64 characters decode to 76 / 4 * 3 = 57 bytes and the line breaks add nothing, so a
  // single dropped line would make the size differ.
  EXPECT_EQ(mail.attachments[0].size(), 40000u * 57);
}

// Builds one encoded word of 2200 bytes, which is 1100 two-byte characters. The limit of 2048
// bytes holds exactly 1024 of them, so the result must be a plain prefix of the text.
TEST(DecodeMailField, CutsAtTwoKilobytesOnACharacterBoundary) {
  std::string value = "=?utf-8?b?";
  std::string text;
  for (int i = 0; i < 1100; ++i) text += "\xC3\xA9";  // 2200 bytes of é
  static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (size_t i = 0; i < text.size(); i += 3) {
    uint32_t n = static_cast<uint8_t>(text[i]) << 16;
    if (i + 1 < text.size()) n |= static_cast<uint8_t>(text[i + 1]) << 8;
    if (i + 2 < text.size()) n |= static_cast<uint8_t>(text[i + 2]);
    value += kAlphabet[(n >> 18) & 63];
    value += kAlphabet[(n >> 12) & 63];
    value += i + 1 < text.size() ? kAlphabet[(n >> 6) & 63] : '=';
    value += i + 2 < text.size() ? kAlphabet[n & 63] : '=';
  }
  value += "?=";
  const std::string decoded = DecodeMailField("Subject", value);
  EXPECT_EQ(decoded.size(), 2048u);
  EXPECT_EQ(decoded, text.substr(0, 2048));
  // A value below the limit that holds no encoded word comes back unchanged.
  EXPECT_EQ(DecodeMailField("Subject", "short"), "short");
}

TEST(DecodeMailField, JisSubjectBecomesUtf8) {
  EXPECT_EQ(DecodeMailField("Subject", "=?ISO-2022-JP?B?GyRCJEgbKEI=?="), "\xE3\x81\xA8");  // と
  // The same word under Date stays as written: the field name decides whether a value is decoded.
  EXPECT_EQ(DecodeMailField("Date", "=?ISO-2022-JP?B?GyRCJEgbKEI=?="), "=?ISO-2022-JP?B?GyRCJEgbKEI=?=");
}

}  // namespace
