// The RFC 2047 decoder against Python's email.header.decode_header, and the
// choice of decoder by field name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "postvane/rfc2047.h"
#include "tests/postvane/oracle.h"
#include "tests/support/testsupport.h"

namespace {

// Checks the decoder in two layers. DecodeEncodedWords turns a raw value into UTF-8 text and a
// charset name, and is compared with the oracle on well-formed words and with fixed answers on
// malformed or undeclared input. DecodeHeaderValue takes the field name as well and decodes only
// for certain fields; both return a DecodedHeader.
TEST(DecodeEncodedWords, MatchesPythonInSeveralCharsets) {
  if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::vector<std::string> values = {
      "plain text only",
      "Hello =?utf-8?q?caf=C3=A9?= world",
      "=?UTF-8?B?R3LDvMOfZQ==?=",
      "=?utf-8?q?a?= =?utf-8?q?b?=",
      "=?utf-8?b?ww==?= =?utf-8?b?qQ==?=",  // one character split across two words
      "=?iso-8859-1?q?caf=E9?= =?utf-8?b?w6k=?=",
      "=?ISO-8859-15?Q?=A4uro?=",
      "=?windows-1252?q?=80_and_=93quotes=94?=",
      "=?koi8-r?b?8NLJ18XU?=",
      "=?gb2312?b?1tDOxA==?=",
      "=?big5?b?pKSk5Q==?=",
      "=?euc-kr?b?x9GxuQ==?=",
      "=?shift_jis?b?lVw=?=",
      "=?ISO-2022-JP?B?GyRCRnxLXDhsJE4lRiU5JUgbKEI=?=",
      "Re: =?utf-8?q?x?= <a@example.com>",
      "=?iso-8859-1?q?a?=\t=?iso-8859-1?q?b?= tail",
  };
  testsupport::TempDir dir;
  const std::string file = dir.File("values.txt");
  std::string text;
  // The file carries one value per line, so a value must not contain a line break or the records
  // would no longer match the values by index.
  for (const std::string& v : values) text += v + "\n";
  testsupport::WriteFileText(file, text);
  const std::vector<postvane_test::OracleRecord> expected = postvane_test::RunOracle("header", {file});
  // Also stops the test when the oracle fails and returns no records, before expected is indexed.
  ASSERT_EQ(expected.size(), values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    const DecodedHeader got = DecodeEncodedWords(values[i]);
    EXPECT_EQ(got.text, expected[i].values.at(0)) << values[i];
    // The second value of a record is the charset; it is empty for plain text.
    EXPECT_EQ(got.charset, expected[i].values.at(1)) << values[i];
  }
}

// Covers an unknown encoding letter, invalid base64, a missing end, a space inside a word and bare
// delimiters. Each comes back byte for byte, with no charset reported.
TEST(DecodeEncodedWords, LeavesMalformedWordsAlone) {
  const char* values[] = {"=?utf-8?x?abc?=", "=?utf-8?b?!!!?=", "=?utf-8?q?no end", "=?utf-8?q?a b?=", "=?", "=?="};
  for (const char* v : values) {
    const DecodedHeader got = DecodeEncodedWords(v);
    EXPECT_EQ(got.text, v);
    EXPECT_EQ(got.charset, "");
  }
}

TEST(DecodeEncodedWords, DropsTheLanguageOfACharset) {
  const DecodedHeader got = DecodeEncodedWords("=?UTF-8*en?q?with_language?=");
  // In the q encoding an underscore stands for a space. The charset is reported in lower case,
  // without the "*en".
  EXPECT_EQ(got.text, "with language");
  EXPECT_EQ(got.charset, "utf-8");
}

TEST(DecodeEncodedWords, ReadsUndeclaredEightBitTextAsWindows1252) {
  // A lone 0xE9 is not valid UTF-8 and is read as Windows-1252; the valid pair C3 A9 on the next
  // line stays as it is.
  EXPECT_EQ(DecodeEncodedWords("caf\xE9").text, "caf\xC3\xA9");
  EXPECT_EQ(DecodeEncodedWords("caf\xC3\xA9").text, "caf\xC3\xA9");
  // A word in an unknown charset is read the same way.
  EXPECT_EQ(DecodeEncodedWords("=?x-unknown?q?caf=E9?=").text, "caf\xC3\xA9");
}

TEST(DecodeHeaderValue, DecodesOnlyTextAddressAndParameterFields) {
  const std::string word = "=?utf-8?q?caf=C3=A9?=";
  // Field names match regardless of case, as the two spellings of Subject show.
  for (const char* name : {"Subject", "subject", "Sender", "From", "To", "CC", "Reply-To", "Content-Type",
                           "Content-Disposition", "Comments"}) {
    EXPECT_EQ(DecodeHeaderValue(name, word).text, "caf\xC3\xA9") << name;
    EXPECT_EQ(DecodeHeaderValue(name, word).charset, "utf-8") << name;
  }
  // For these names, the empty one included, the word stays encoded and the charset empty.
  for (const char* name : {"Date", "Message-ID", "Received", "X-Mailer", ""}) {
    EXPECT_EQ(DecodeHeaderValue(name, word).text, word) << name;
    EXPECT_EQ(DecodeHeaderValue(name, word).charset, "") << name;
  }
}

}  // namespace
