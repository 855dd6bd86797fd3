// JisToShiftJis (against glibc's iconv over every JIS X 0208 code),
// HtmlEscape and RemoveChars.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "postvane/encoding.h"
#include "postvane/stringutils.h"

namespace {

const std::string kToJis = "\x1b$B";
const std::string kToAscii = "\x1b(B";

struct JisCase {
  std::string in;
  std::string out;
};

TEST(JisToShiftJis, ConvertsPairsAndDropsEscapesAndCutOffs) {
  const JisCase cases[] = {
      {kToJis + "\x30\x21" + kToAscii, "\x88\x9F"},
      {kToJis + "\x5F\x21" + kToAscii, "\xE0\x40"},
      {kToJis + "\x60\x21" + kToAscii, "\xE0\x9F"},
      {kToJis + "\x5E\x7E" + kToAscii, "\x9F\xFC"},
      {"plain text, no escape\r\n", "plain text, no escape\r\n"},
      {"a" + kToJis + "$H" + "\x1b(J" + "b", "a\x82\xC6" "b"},
      // Another set: the state is "other", bytes pass unconverted; only the
      // escape byte and the two after it are dropped.
      {"\x1b$(D\x30\x21\x1b(B", "D\x30\x21"},
      {"\x1b(I\x31\x32", "\x31\x32"},
      // A pair cut off, an escape cut off.
      {kToJis + "\x30\x21\x30", "\x88\x9F"},
      {"ab\x1b$", "ab"},
      {"", ""},
  };
  for (const JisCase& c : cases) EXPECT_EQ(JisToShiftJis(c.in), c.out) << c.in;
}

// Every two-byte JIS X 0208 code that iconv converts gives the bytes iconv gives.
TEST(JisToShiftJis, AgreesWithIconvOverJisX0208) {
  iconv_t cd = iconv_open("SHIFT_JIS", "ISO-2022-JP");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  int compared = 0;
  for (int c1 = 0x21; c1 <= 0x7E; ++c1) {
    for (int c2 = 0x21; c2 <= 0x7E; ++c2) {
      std::string in = kToJis;
      in += static_cast<char>(c1);
      in += static_cast<char>(c2);
      in += kToAscii;
      char out[16];
      char* inp = in.data();
      size_t inLeft = in.size();
      char* outp = out;
      size_t outLeft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1)) continue;
      ASSERT_EQ(JisToShiftJis(in), std::string(out, static_cast<size_t>(outp - out)))
          << std::hex << c1 << " " << c2;
      ++compared;
    }
  }
  iconv_close(cd);
  EXPECT_GT(compared, 6000);  // JIS X 0208 has 6879 characters
}

TEST(HtmlEscape, EscapesAmpersandAndAngleBrackets) {
  EXPECT_EQ(HtmlEscape("a<b>&c"), "a&lt;b&gt;&amp;c");
  EXPECT_EQ(HtmlEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(HtmlEscape("\"q\" '\x95\x5c'"), "\"q\" '\x95\x5c'");
  EXPECT_EQ(HtmlEscape(""), "");
}

TEST(RemoveChars, RemovesEveryCharacterOfTheSet) {
  char line[] = "Subject: x\r\n";
  EXPECT_STREQ(RemoveChars(line, "\r\n"), "Subject: x");
  char mixed[] = "\ra\nb\r\nc";
  EXPECT_STREQ(RemoveChars(mixed, "\r\n"), "abc");
  char keep[] = "abc";
  EXPECT_STREQ(RemoveChars(keep, ""), "abc");
  EXPECT_STREQ(RemoveChars(keep, nullptr), "abc");
  EXPECT_EQ(RemoveChars(nullptr, "\r\n"), nullptr);

  std::string s = "line\r\n";
  EXPECT_EQ(RemoveChars(s, "\r\n"), "line");
  std::string t = "abc";
  EXPECT_EQ(RemoveChars(t, ""), "abc");
}

}  // namespace
