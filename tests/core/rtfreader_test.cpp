// The rich text reader: what a document shows, with its formatting written
// as marks (<b>, <i>, <u>, <color> around runs, "|" for each paragraph end,
// "|c" and "|r" for centred and right-aligned ones).
#include "core/rtfreader.h"

#include <gtest/gtest.h>

#include <string>

#include "core/textconv.h"
#include "tests/support/casename.h"

namespace {

// Turns each run into text with marks, so that one string comparison covers both content and
// formatting. Opening marks are appended and closing marks put in front, which nests them: bold
// italic gives <b><i>x</i></b>.
class MarkingSink : public IRtfSink {
 public:
  void Text(const std::u16string& text, const TRtfCharFormat& f) override {
    std::string open, close;
    if (f.bold) open += "<b>", close = "</b>" + close;
    if (f.italic) open += "<i>", close = "</i>" + close;
    if (f.underline) open += "<u>", close = "</u>" + close;
    // Tested through the flag and not the value, since a colour of 0 is also a real colour, black.
    if (f.hasColor) {
      char buf[16];
      snprintf(buf, sizeof buf, "<%06X>", f.color);
      open += buf;
      close = "</>" + close;
    }
    // 24 half points, or 12 point, is the size without any \fs word and stays unmarked. After
    // \fs40 a run is wrapped in <40>.
    if (f.halfPoints != 24) open += "<" + std::to_string(f.halfPoints) + ">", close = "</>" + close;
    if (!f.fontName.empty()) open += "<" + f.fontName + ">", close = "</>" + close;
    out += open + Utf16ToUtf8(text) + close;
  }
  // An alignment other than centre or right falls through to the plain "|".
  void Paragraph(TRtfAlign align) override {
    out += align == TRtfAlign::Center ? "|c" : align == TRtfAlign::Right ? "|r" : "|";
  }
  std::string out;
};

// rtf is a std::string, not a literal pointer, because the deep nesting case is built by joining
// strings at run time.
struct RtfCase {
  const char* name;
  std::string rtf;
  std::string shown;
};

class RtfReading : public ::testing::TestWithParam<RtfCase> {};

TEST_P(RtfReading, ShowsTheTextWithItsFormatting) {
  MarkingSink sink;
  ASSERT_TRUE(ReadRtf(GetParam().rtf, sink));
  EXPECT_EQ(sink.out, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfReading,
    ::testing::Values(
        RtfCase{"paragraphs", R"({\rtf1 Hello\par World})", "Hello|World|"},
        RtfCase{"groups keep their formatting", R"({\rtf1 a{\b b{\i c}}\ul d\ulnone e})",
                "a<b>b</b><b><i>c</i></b><u>d</u>e|"},
        RtfCase{"plain and parameters", R"({\rtf1\b x\b0 y\b1 z\plain w})", "<b>x</b>y<b>z</b>w|"},
        RtfCase{"escapes and hex bytes", R"({\rtf1 \\ \{ \} caf\'e9 \'80})", "\\ { } caf\xC3\xA9 \xE2\x82\xAC|"},
        RtfCase{"unicode with stand-ins", R"({\rtf1 \u8364?\uc2\u-3913??x\uc0\u233 y})",
                "\xE2\x82\xAC\xEF\x82\xB7x\xC3\xA9y|"},
        RtfCase{"font code page", R"({\rtf1{\fonttbl{\f0\fcharset0 Arial;}{\f1\fcharset128 Gothic;}}\f1\'93\'fa\f0 a})",
                "<Gothic>\xE6\x97\xA5</><Arial>a</>|"},
        RtfCase{"hidden destinations", R"({\rtf1{\info{\title T}}{\*\generator G;}{\*\unknown U}A{\pict\bin3 }}}}B})",
                "AB|"},
        RtfCase{"fields show their result", R"({\rtf1{\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})", "link|"},
        RtfCase{"colours and sizes",
                R"({\rtf1{\colortbl;\red255\green0\blue0;\red0\green0\blue255;}\cf1 r\cf2\fs40 b\cf0 n})",
                "<FF0000>r</><0000FF><40>b</></><40>n</>|"},
        RtfCase{"alignment", R"({\rtf1\qc C\par\pard\qr R\par\pard L})", "C|cR|rL|"},
        RtfCase{"line tab and specials", R"({\rtf1 a\line b\tab c\emdash\~d})",
                "a\xE2\x80\xA8" "b\tc\xE2\x80\x94\xC2\xA0" "d|"},
        RtfCase{"line breaks in the source are not text", "{\\rtf1 a\r\nb\\\nc}", "ab|c|"},
        RtfCase{"unbalanced groups", R"({\rtf1 a}}}b{{c)", "abc|"},
        RtfCase{"deep nesting", "{\\rtf1" + std::string(5000, '{') + "deep" + std::string(5000, '}') + "x}", "deepx|"},
        RtfCase{"huge parameters", R"({\rtf1\fs99999999999999 a\uc99999\u65 B\cf-5 c})", "<3276>aAc</>|"}),
    [](const ::testing::TestParamInfo<RtfCase>& info) { return testsupport::CaseName(info.param.name); });

// Both refused inputs share one sink, so the empty output shows that nothing was sent before the
// refusal. The signature must be at the very start: one leading space is enough to fail.
TEST(RtfReading, OnlyRichTextIsRead) {
  MarkingSink sink;
  EXPECT_FALSE(ReadRtf("plain text", sink));
  EXPECT_FALSE(ReadRtf("", sink));
  EXPECT_TRUE(sink.out.empty());
  EXPECT_TRUE(LooksLikeRtf("{\\rtf1"));
  EXPECT_FALSE(LooksLikeRtf(" {\\rtf1"));
}

// The space after \fs-12 ends the control word and is not text, so the next token is "x" alone. A
// hex escape comes as a symbol with its byte in param. Next may be called again after the end and
// keeps returning End.
TEST(RtfTokenizer, WordsParametersAndSymbols) {
  TRtfTokenizer t(R"(\fs-12 x\'4a\*{})");
  TRtfToken k = t.Next();
  EXPECT_EQ(k.kind, TRtfToken::ControlWord);
  EXPECT_EQ(k.word, "fs");
  EXPECT_TRUE(k.hasParam);
  EXPECT_EQ(k.param, -12);
  k = t.Next();
  EXPECT_EQ(k.kind, TRtfToken::Text);
  EXPECT_EQ(k.word, "x");
  k = t.Next();
  EXPECT_EQ(k.kind, TRtfToken::ControlSymbol);
  EXPECT_EQ(k.param, 0x4a);
  EXPECT_EQ(t.Next().word, "*");
  EXPECT_EQ(t.Next().kind, TRtfToken::GroupStart);
  EXPECT_EQ(t.Next().kind, TRtfToken::GroupEnd);
  EXPECT_EQ(t.Next().kind, TRtfToken::End);
  EXPECT_EQ(t.Next().kind, TRtfToken::End);
}

}  // namespace
