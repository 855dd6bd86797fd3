// The RTF subset: text written as RTF reads back as the same text, and the
// text of RTF documents as mail programs write them.
#include "postvane/rtf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One text and what it reads back as. The two differ where the round trip normalizes: CR LF, LF
// and a lone CR all come back as LF, a lone E9 byte, which is not valid UTF-8, is taken as cp1252
// and comes back as C3 A9, and the control character 01 is dropped.
struct RoundTrip {
  const char* name;
  std::string text;
  std::string back;  // what RtfToText gives for TextToRtf(text)
};

class RtfRoundTrip : public testing::TestWithParam<RoundTrip> {};

TEST_P(RtfRoundTrip, ReadsBackTheText) {
  const std::string rtf = TextToRtf(GetParam().text);
  // Searching backwards from position 0 can match at the very start and nowhere else, so this is a
  // prefix test that does not scan the whole text.
  EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  // The cast matters where char is signed: a byte such as C3 would be negative there, and so pass
  // a plain comparison with 0x80.
  for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit";
  EXPECT_EQ(RtfToText(rtf), GetParam().back);
}

// Some literals are split after a hex escape because \x takes every hex digit that follows;
// "\x9Fe" would be one escape, not a byte and the letter e. The control text gives its length, 3,
// which counts a, 01 and b. The four bytes of BeyondBmp are U+1F600, above FFFF, so the character
// does not fit one 16-bit unit.
INSTANTIATE_TEST_SUITE_P(Texts, RtfRoundTrip,
                         testing::Values(RoundTrip{"Plain", "Hello", "Hello"},
                                         RoundTrip{"LineEnds", "a\r\nb\nc\rd", "a\nb\nc\nd"},
                                         RoundTrip{"Specials", "{x}\\y\tz", "{x}\\y\tz"},
                                         RoundTrip{"Latin",
                                                   "Gr\xC3\xBC\xC3\x9F"
                                                   "e",
                                                   "Gr\xC3\xBC\xC3\x9F"
                                                   "e"},
                                         RoundTrip{"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
                                         RoundTrip{"BeyondBmp", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                                         RoundTrip{"Cp1252Bytes", "caf\xE9", "caf\xC3\xA9"},
                                         RoundTrip{"ControlsDropped",
                                                   std::string("a\x01"
                                                               "b",
                                                               3),
                                                   "ab"}),
                         [](const testing::TestParamInfo<RoundTrip>& info) { return std::string(info.param.name); });

// Shared by two suites: RtfReading takes text as the plain text expected, RtfFormatting as the
// HTML expected inside the body element.
struct Reading {
  const char* name;
  std::string rtf;
  std::string text;
};

class RtfReading : public testing::TestWithParam<Reading> {};

TEST_P(RtfReading, GivesTheText) { EXPECT_EQ(RtfToText(GetParam().rtf), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfReading,
    testing::Values(
        Reading{"TablesLeftOut",
                "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}{\\*\\generator x;}"
                "\\f0 Hi\\par there}",
                "Hi\nthere"},
        Reading{"HexInCodePage", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9}", "caf\xC3\xA9"},
        Reading{"ShiftJisPairs", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa}", "\xE6\x97\xA5"},
        Reading{"UnicodeSkipsReplacement", "{\\rtf1\\uc1 a\\u8364?b}",
                "a\xE2\x82\xAC"
                "b"},
        Reading{"UnicodeTwoReplacements", "{\\rtf1\\uc2 \\u8364\\'80\\'80x}", "\xE2\x82\xACx"},
        Reading{"NegativeUnicode", "{\\rtf1 \\u-201?}", "\xEF\xBC\xB7"},
        Reading{"Symbols", "{\\rtf1 \\{\\}\\\\\\tab\\line}", "{}\\\t\n"},
        Reading{"BinarySkipped", "{\\rtf1 a{\\pict\\bin3 xyz}b}", "ab"}, Reading{"NotRtf", "plain text", "plain text"},
        Reading{"Unterminated", "{\\rtf1 abc\\", "abc"},
        Reading{"HugeBinCount", "{\\rtf1 a\\bin999999999999 zzz}", "a"},
        Reading{"DeepNesting", "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}') + "y}", "y"}),
    [](const testing::TestParamInfo<Reading>& info) { return std::string(info.param.name); });

// What the rich-text view gets of an RTF body: the HTML between <body ...>
// and </body>.
class RtfFormatting : public testing::TestWithParam<Reading> {};

TEST_P(RtfFormatting, GivesTheFormattedText) {
  const std::string html = RtfToHtml(GetParam().rtf);
  const size_t open = html.find("<body");
  // The search starts at the body tag, because tags before it have a '>' of their own. With no
  // body tag, open is npos, this search fails too and adding 1 wraps start to 0; the assertions
  // below end the test before start is used.
  const size_t start = html.find('>', open) + 1;
  const size_t end = html.rfind("</body>");
  ASSERT_NE(open, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(html.substr(start, end - start), GetParam().text);
}

// The first space after a control word ends it and is not text, so a visible space after \i0 needs
// two. Styles close in reverse order of opening, as in <b><i>both</i></b>. The & of the link
// address must come out as &amp; inside the attribute. A field that is not a link gives its
// result, 3, and not its instruction, PAGE. Input without an RTF header is plain text, escaped for
// HTML.
INSTANTIATE_TEST_SUITE_P(
    Documents, RtfFormatting,
    testing::Values(
        Reading{"BoldGroup", "{\\rtf1\\ansi plain {\\b bold} text}", "plain <b>bold</b> text"},
        Reading{"SwitchedOnAndOff", "{\\rtf1 \\i it\\i0  \\ul un\\ulnone  \\b\\i both\\plain  none}",
                "<i>it</i> <u>un</u> <b><i>both</i></b> none"},
        Reading{"LinesAndEscapes", "{\\rtf1 a<b>&\\par c}", "a&lt;b&gt;&amp;<br>c"},
        Reading{"Table",
                "{\\rtf1 before\\par\\trowd\\cellx100\\cellx200\\intbl A\\cell B\\cell\\row\\pard after}",
                "before<br><table border=\"1\" cellspacing=\"0\" cellpadding=\"2\"><tr><td>A</td><td>B</td></tr>"
                "</table>after"},
        Reading{"Hyperlink",
                "{\\rtf1 see {\\field{\\*\\fldinst{HYPERLINK \"http://example.org/?a=1&b\"}}"
                "{\\fldrslt{\\ul example}}} now}",
                "see <a href=\"http://example.org/?a=1&amp;b\"><u>example</u></a> now"},
        Reading{"OtherFieldIsText", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}", "3"},
        Reading{"NotRtf", "a <b> c", "a &lt;b&gt; c"}),
    [](const testing::TestParamInfo<Reading>& info) { return std::string(info.param.name); });

}  // namespace
