/*
 * Checks the conversion of HTML into formatted text, the parser that splits it into items, and the
 * document class that receives it. Convert runs HTML bytes through a memory stream into an empty
 * document, and Describe turns the result back into one marked-up string, so a test compares text,
 * formats and line breaks in a single step. The table holds documents that must convert
 * completely; the tests after it take the parser alone, the limits, a failing stream, insertion
 * into an edit and the refusal to load resources.
 */
#include "ui/htmltorichtext.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QUrl>
#include <gtest/gtest.h>

#include <string>

#include "core/stream.h"
#include "tests/support/patternstream.h"
#include "ui/hyperparse.h"
#include "ui/offlinetextdocument.h"

namespace {

// The document as text with its formats: blocks on lines of their own, "(c)"
// before a centred block, and each formatted run as "<formats>text</>".
std::string Describe(const QTextDocument& document) {
  QString out;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // The break goes before every block but the first, so an empty block shows as an empty line: a
    // paragraph after "a" reads "a\n\nb".
    if (block != document.begin()) out += u'\n';
    if (block.blockFormat().alignment() & Qt::AlignHCenter) out += QStringLiteral("(c)");
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      QStringList formats;
      if (format.fontWeight() == QFont::Bold) formats << QStringLiteral("b");
      if (format.fontItalic()) formats << QStringLiteral("i");
      if (format.fontUnderline()) formats << QStringLiteral("u");
      // No brush means that no colour was set. Black set on purpose is a brush, so it shows as
      // "#000000" and differs from text left in the default colour.
      if (format.foreground().style() != Qt::NoBrush)
        formats << (format.foreground().color() == QColor(0, 0, 255) ? QStringLiteral("blue") : format.foreground().color().name());
      if (formats.isEmpty())
        out += fragment.text();
      else
        out += u'<' + formats.join(u',') + u'>' + fragment.text() + QStringLiteral("</>");
    }
  }
  return out.toStdString();
}

// Converts html in a fresh document and describes it; complete, where given, receives the result
// of HTML2Rtf, which is false when the text was cut short or the stream failed.
std::string Convert(const std::string& html, bool* complete = nullptr, const THtmlConvertLimits& limits = {}) {
  TMemoryStream stream(std::vector<uint8_t>(html.begin(), html.end()));
  TOfflineTextDocument document;
  QTextCursor cursor(&document);
  const bool done = HTML2Rtf(stream, cursor, limits);
  if (complete) *complete = done;
  return Describe(document);
}

struct ConversionCase {
  const char* name;
  // A std::string with its own length, since some cases hold NUL bytes at which a C string would
  // end.
  std::string html;
  std::string expected;  // as Describe gives it, UTF-8
};

// Makes GoogleTest print a failing case by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) { return os << c.name; }

class HtmlConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(HtmlConversionTest, GivesTheFormattedText) {
  // Starts as the opposite of what is expected, so a result that is never set fails the test.
  bool complete = false;
  EXPECT_EQ(Convert(GetParam().html, &complete), GetParam().expected);
  EXPECT_TRUE(complete);
}

// Needs the round brackets: with braces the two values would be taken as characters and give "G-".
const std::string kRule(71, '-');

// Expected texts are in the notation of Describe. A link end sets black even where no link was
// open, so "<a name=top>t</a>u" gives "t<#000000>u</>". Centring belongs to the block: in
// "<center>mid<p>x</center>" the end tag comes while the caret is in the block of "x", so that
// block loses it while the two before keep it. Entities that cannot be resolved stay as written,
// and numbers 128 to 159 are read as Windows-1252, so 150 gives an en dash. Cases with NUL bytes
// pass their length explicitly.
INSTANTIATE_TEST_SUITE_P(
    Documents, HtmlConversionTest,
    ::testing::Values(
        // Tags
        ConversionCase{"BlankAfterBoldStays", "<b>bold</b> and", "<b>bold</> and"},
        ConversionCase{"BlankAfterItalicStays", "<i>italic</i> text", "<i>italic</> text"},
        ConversionCase{"BlankBeforeATagStays", "one <b>two</b>", "one <b>two</>"},
        ConversionCase{"BlanksBetweenTagsBecomeOne", "<b>a</b>  \n <i>b</i>", "<b>a</> <i>b</>"},
        ConversionCase{"ListItemsStartNewLines", "<p>A link.</p>\n<ul>\n <li>one</li>\n <li>two\n</ul>",
                       "\n\nA link.\none\ntwo"},
        ConversionCase{"TableRowsStartNewLinesAndCellsAreSeparated",
                       "<table>\n<tr>\n  <td>A</td>\n  <th>B </th>\n</tr><tr><td>C<td>D</table>", "\nA\tB\nC\tD"},
        ConversionCase{"LineBreakTagsAndDivisions", "a<br>b<br><br>c<div>d</div><div>e</div>", "a\nb\n\nc\nd\ne"},
        ConversionCase{"SelfClosingLineBreaks", "break<br/>again<BR />x", "break\nagain\nx"},
        ConversionCase{"PreformattedTextKeepsBlanksAndLines", "before<pre>\r\n  a  <b>b</b>\r\n\tc\rd\n</pre>after",
                       "before\n  a  <b>b</>\n\tc\nd\nafter"},
        ConversionCase{"PreformattedTextAfterAnEmptyLine", "<p><pre>x  y</pre> z", "\n\nx  y\nz"},
        ConversionCase{"LineBreakInsideATagSeparatesItsWords", "<a\nhref=x>l</a>", "<blue>l</>"},
        ConversionCase{"ItalicAndUnderline", "<i>a</i><U>b</U>c", "<i>a</><u>b</>c"},
        ConversionCase{"ParagraphAndTableRow", "a<p>b</p><tr>c</tr>", "a\n\nb\nc"},
        ConversionCase{"HeadingGivesARule", "<h2>Title</h2>x", "\n\n" + kRule + "\n\nTitle\nx"},
        ConversionCase{"CentreHoldsUntilItsEnd", "<center>mid<p>x</center>", "(c)mid\n(c)\nx"},
        ConversionCase{"LinkIsBlueUntilItsEnd", "<a href=\"http://example.com/x\">link</a> after", "<blue>link</> after"},
        ConversionCase{"AnchorWithoutHrefKeepsTheColour", "<a name=top>t</a>u", "t<#000000>u</>"},
        ConversionCase{"LinkEndWithoutLinkGivesBlack", "</a>black", "<#000000>black</>"},
        ConversionCase{"ScriptOnlyGivesNothing", "<script>alert('x<p>')</script>", ""},
        ConversionCase{"StyleIsHidden", "<style>p { color: red }</style>text", "text"},
        ConversionCase{"OtherTagsAreDropped", "<table><font face=x><img src=\"file:///etc/passwd\">t</font>", "t"},
        ConversionCase{"GreaterThanEndsAComment", "<!-- a > b -->c", "b --c"},
        ConversionCase{"LineBreaksAndTabsSeparateWords", "one\r\ntwo\tthree  four", "one two three four"},
        // Entities
        ConversionCase{"NamedEntities", "x&amp;&lt;&gt;&quot;&eacute;&Eacute;", "x&<>\"\xC3\xA9\xC3\x89"},
        ConversionCase{"NumericEntities", "x&#65;&#x41;&#X42;&#150;", "xAAB\xE2\x80\x93"},
        ConversionCase{"NumericEntityEndedByABlank", "x&#65 y", "xAy"},
        ConversionCase{"ThreeDigitsAboveTheTable", "x&#937;", "x\xCE\xA9"},
        ConversionCase{"FourAndMoreDigits", "x&#8217;&#x100;&#8364;&#x263A;&#128512;&#x1F600;",
                       "x\xE2\x80\x99\xC4\x80\xE2\x82\xAC\xE2\x98\xBA\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
        ConversionCase{"BeyondTheLastCodePointStays", "x&#1114112;&#x110000;&#99999999999;",
                       "x&#1114112;&#x110000;&#99999999999;"},
        ConversionCase{"SurrogateCodeIsReplaced", "x&#xD800;", "x\xEF\xBF\xBD"},
        ConversionCase{"UpperCaseNameStays", "x&AMP;", "x&AMP;"},
        ConversionCase{"NonBreakingSpaceAndLowCodesAreBlanks", "a&nbsp;b&#9;c", "a b c"},
        ConversionCase{"NewAmpersandRestartsTheEntity", "a&b&amp;c", "a&b&c"},
        ConversionCase{"UnterminatedEntityStays", "a&amp", "a&amp"},
        ConversionCase{"BadNumbersStay", "x&#;&#x;&#-1;&#1a;", "x&#;&#x;&#-1;&#1a;"},
        // Character sets
        ConversionCase{"UndeclaredUtf8", "caf\xC3\xA9", "caf\xC3\xA9"},
        ConversionCase{"UndeclaredWindows1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},
        ConversionCase{"DeclaredLatin1ReadsAsWindows1252",
                       "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=ISO-8859-1\">\x80",
                       "\xE2\x82\xAC"},
        ConversionCase{"DeclaredShiftJis", "<meta charset=\"Shift_JIS\">\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
        ConversionCase{"Utf8ByteOrderMark", "\xEF\xBB\xBFx\xC3\xA9", "x\xC3\xA9"},
        ConversionCase{"Utf16ByteOrderMark", std::string("\xFF\xFE<\0b\0>\0x\0", 10), "<b>x</>"},
        ConversionCase{"InvalidUtf8WhereDeclared", "<meta charset=utf-8>a\xFF", "a\xEF\xBF\xBD"},
        ConversionCase{"UnknownCharsetReadsAsWindows1252", "<meta charset=no-such-set>\xE9", "\xC3\xA9"},
        // Malformed HTML
        ConversionCase{"UnterminatedTag", "text<b unterminated", "text"},
        ConversionCase{"LessThanInsideATagIsDropped", "<b<i>x", "x"},
        ConversionCase{"StrayGreaterThanSplitsText", "a>b", "ab"},
        ConversionCase{"EmptyAndNestedBrackets", "<<<>>><></>", ""},
        ConversionCase{"NulBytes", std::string("a\0b", 3), "ab"},
        ConversionCase{"HugeQuotedAttribute",
                       "<a href=\"" + std::string(1 << 20, 'x') + "\">L</a>", "<blue>L</>"},
        ConversionCase{"HugeUnterminatedQuote", "<p title=\"" + std::string(1 << 20, 'x') + ">after",
                       "\n\nafter"},
        ConversionCase{"EmptyDocument", "", ""}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(HyperParse, SplitsTagsIntoParameters) {
  THyperParse parser;
  parser.Execute(u"<a HREF=\"x y\" target=_blank checked>t<!--  note --->");
  ASSERT_EQ(parser.GetCount(), 3);
  const THtmlInfo& tag = parser.GetIndex(0);
  EXPECT_EQ(tag.Kind, THtmlKind::Tag);
  // The tag name comes in capitals, while parameter names keep the case they were written in, as
  // HREF and checked show below.
  EXPECT_EQ(tag.TagName, u"A");
  ASSERT_EQ(tag.GetParamCount(), 3);
  EXPECT_EQ(tag.GetParams(0).Raw, u"HREF=\"x y\"");
  EXPECT_EQ(tag.GetParams(0).Name, u"HREF");
  EXPECT_EQ(tag.GetParams(0).Value, u"x y");
  EXPECT_EQ(tag.GetParams(1).Value, u"_blank");
  EXPECT_EQ(tag.GetParams(2).Name, u"checked");
  // A parameter without "=" has an empty value, so only its name tells that it is there.
  EXPECT_EQ(tag.GetParams(2).Value, u"");
  EXPECT_EQ(parser.GetIndex(1).Kind, THtmlKind::Text);
  EXPECT_EQ(parser.GetIndex(1).RawText, u"t");
  const THtmlInfo& comment = parser.GetIndex(2);
  ASSERT_EQ(comment.GetParamCount(), 1);
  // A comment has its whole text as one parameter, without the blanks and dashes around it, even
  // the extra dash before the ">".
  EXPECT_EQ(comment.GetParams(0).Raw, u"note");
}

// The cuts fall inside a tag and inside an entity, so the parser has to carry both over from one
// Feed to the next.
TEST(HyperParse, ItemsMayGoOnAcrossPieces) {
  THyperParse parser;
  parser.Feed(u"ab<b");
  parser.Feed(u" x=\"1 2\">c&am");
  parser.Feed(u"p;d");
  // No tag follows the last text, so Finish has to close it; the three items are "ab", the tag and
  // "c&d".
  parser.Finish();
  ASSERT_EQ(parser.GetCount(), 3);
  EXPECT_EQ(parser.GetIndex(1).GetParams(0).Value, u"1 2");
  EXPECT_EQ(parser.GetIndex(2).RawText, u"c&d");
}

// The limits are, in order, the characters in all, the line breaks in all and the characters in
// one paragraph. Here 8 characters leave room for "abcdef" and two more.
TEST(HtmlConversionLimits, CutTheTextShortAndSaySo) {
  bool complete = true;
  EXPECT_EQ(Convert("<b>abcdef</b>ghij", &complete, {8, 10}), "<b>abcdef</>gh");
  EXPECT_FALSE(complete);
  // A paragraph tag costs two line breaks, so the third break is the first one of the second tag;
  // the conversion stops there and "c" is not reached.
  EXPECT_EQ(Convert("a<p>b<p>c<p>d", &complete, {100, 3}), "a\n\nb\n");
  EXPECT_FALSE(complete);
}

TEST(HtmlConversionLimits, LongParagraphsGoOnInNewOnes) {
  bool complete = false;
  // At a blank near the end of the room, else where the room ends.
  EXPECT_EQ(Convert("aaaa bbbb cccc", &complete, {100, 10, 10}), "aaaa bbbb \ncccc");
  // Breaking a long paragraph loses no text, so the conversion still counts as complete.
  EXPECT_TRUE(complete);
  // Without a blank the 23 bold letters break after 10 and 20. The bold format goes on in each new
  // paragraph and ends before "x".
  EXPECT_EQ(Convert("<b>abcdefghijklmnopqrstuvw</b>x", &complete, {100, 10, 10}),
            "<b>abcdefghij</>\n<b>klmnopqrst</>\n<b>uvw</>x");
  EXPECT_TRUE(complete);
  // Such breaks count as line breaks.
  EXPECT_EQ(Convert(std::string(100, 'z'), &complete, {1000, 2, 10}), std::string(10, 'z') + "\n" +
            std::string(10, 'z') + "\n" + std::string(10, 'z'));
  // Two breaks allow three paragraphs of 10 characters, and the other 70 are dropped.
  EXPECT_FALSE(complete);
  // A surrogate pair stays whole.
  const std::string smile = "\xF0\x9F\x98\x80";
  // The pair takes two UTF-16 units, and after "abcd" there is room for one, so the break comes
  // early and both units move to the next paragraph.
  EXPECT_EQ(Convert("abcd" + smile, &complete, {100, 10, 5}), "abcd\n" + smile);
}

TEST(HtmlConversion, StreamFailureKeepsWhatWasConverted) {
  // Pattern bytes hold no "<"; the read after the first 64 KiB fails.
  testsupport::PatternStream stream(1 << 20, 64 * 1024);
  TOfflineTextDocument document;
  QTextCursor cursor(&document);
  EXPECT_FALSE(HTML2Rtf(stream, cursor));
  // An empty document already counts one character, its closing paragraph separator, so more than
  // 1 means that text arrived.
  EXPECT_GT(document.characterCount(), 1);
}

TEST(HtmlConversion, InsertsTheWholeStreamAtTheCaretOfAnEdit) {
  QTextEdit edit;
  // The edit is the parent of the document and deletes it with itself.
  edit.setDocument(new TOfflineTextDocument(&edit));
  edit.setPlainText(QStringLiteral("before"));
  // setPlainText leaves the caret at the start; without this move the text would be inserted
  // before "before".
  edit.moveCursor(QTextCursor::End);
  TMemoryStream stream(std::vector<uint8_t>{'<', 'b', '>', 'x'});
  // With the stream at its end, only a conversion that goes back to the start can find the "x".
  stream.Seek(0, SeekOrigin::End);
  EXPECT_TRUE(HTML2Rtf(stream, edit));
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("beforex"));
  // setPlainText clears the undo history, so an undo step here could only come from the insertion.
  EXPECT_FALSE(edit.document()->isUndoAvailable());
}

TEST(OfflineTextDocument, LoadsNoResource) {
  TOfflineTextDocument document;
  const QString existing = QStringLiteral(TEST_SOURCE_DIR "/CMakeLists.txt");
  // A local file, a web address and a relative name are the ways in which HTML can name a
  // resource. An invalid variant means that nothing was loaded, and an image and a style sheet are
  // both asked for because QTextDocument tells resources apart by type.
  for (const QUrl& url : {QUrl::fromLocalFile(existing), QUrl(QStringLiteral("http://127.0.0.1/x.png")),
                          QUrl(QStringLiteral("CMakeLists.txt"))}) {
    EXPECT_FALSE(document.resource(QTextDocument::ImageResource, url).isValid()) << url.toString().toStdString();
    EXPECT_FALSE(document.resource(QTextDocument::StyleSheetResource, url).isValid()) << url.toString().toStdString();
  }
  // With this base the relative name leads to the source folder, so the refusal below does not
  // come from a name that could not be resolved.
  document.setBaseUrl(QUrl::fromLocalFile(QStringLiteral(TEST_SOURCE_DIR "/")));
  document.setHtml(QStringLiteral("<img src=\"CMakeLists.txt\"><link rel=stylesheet href=\"CMakeLists.txt\">"));
  // Asked again after setHtml, since parsing the image and the style sheet link could have put a
  // resource into the document's cache.
  EXPECT_FALSE(document.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("CMakeLists.txt"))).isValid());
}

}  // namespace
