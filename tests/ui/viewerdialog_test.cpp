// The file viewer: which page a found file ends on (pictures, converted
// documents and pictures, HTML, text, hex dump), the note over a failed
// conversion, the temporary-copy question, text encodings, long lines and
// the bounds of big files, pictures of every format ImageMagick writes,
// fitting and natural size, and Esc.
#include "ui/viewerdialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <signal.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <QScrollArea>
#include <QStringEncoder>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <filesystem>
#include <functional>

#include "core/msgbox.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "platform/folders.h"
#include "tests/support/casename.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"
#include "ui/hexdump.h"
#include "ui/pictureview.h"
#include "ui/rtftextbuilder.h"

namespace {

// The viewer with the modal show replaced: it records what each show left
// on the page.
class RecordingViewer : public TViewerDialog {
 public:
  // A copy of what one show displayed, taken at that moment because the text page is emptied
  // before View returns.
  struct Shown {
    TViewerPage page;
    QString caption;
    QString text;
    QSize picture;
    bool hexEnabled;
  };
  std::vector<Shown> shown;
  std::vector<QString> notes;  // the note at each show, empty when hidden
  // Looks at the page while it is shown, when set.
  std::function<void(RecordingViewer&)> inspect;

 protected:
  // Returns at once instead of waiting for the user, so the calling view goes straight on to its
  // cleanup. Both vectors grow by one per show, so equal indexes belong to the same show, and
  // inspect runs last, when the record is complete.
  void ShowModal() override {
    shown.push_back({CurrentPage(), windowTitle(), RichEdit()->toPlainText(), Image()->Image().size(),
                     HexDump()->isEnabled()});
    // isVisibleTo asks whether the note would appear once the viewer does; isVisible would also
    // need the viewer itself to be on the screen.
    notes.push_back(PartialNote()->isVisibleTo(this) ? PartialNote()->text() : QString());
    if (inspect) inspect(*this);
  }
};

// The length of the longest paragraph of the text page.
int LongestBlock(const QTextDocument& document) {
  int longest = 0;
  // length() counts the separator that ends a paragraph, so "short" has length 6 and one is taken
  // off.
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
    longest = std::max(longest, block.length() - 1);
  return longest;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Gives the bytes a picture file in this format would have, without touching the disk; the buffer
// grows data as save writes.
std::vector<uint8_t> Encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<uint8_t>(data.begin(), data.end());
}

QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // Red rises from left to right and green from top to bottom, with blue fixed. For w = 64 the
  // last column has red 63 * 255 / 64 = 251.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return image;
}

// A converter that answers by its first argument (see the cases).
const char kScript[] = R"(#!/bin/sh
mode=$1; in=$2; out=$3
case "$mode" in
  text)    printf 'converted '; cat "$in" ;;
  rtf)     printf '{\\rtf1 \\b bold\\b0  rich}' ;;
  nothing) exit 0 ;;
  fail)    exit 1 ;;
  picture) cp "$PICTURE" "$out" ;;
esac
)";

// One file, the converters offered for it, the answer to the question and the page it must end on.
// The content is a function, so pictures are encoded when a case runs and not while the cases are
// being listed.
struct CascadeCase {
  const char* name;
  std::string fileName;
  std::function<std::vector<uint8_t>()> content;
  std::vector<std::string> converters;  // "mode:extension:output" each
  int answer;                           // to the temporary-copy question
  // How many questions View has to ask. Each matching converter asks for itself, so two of them
  // answered with No make 2.
  int questions;
  TViewerPage page;
  std::string text;  // what the text page shows, when the page is text
};

// A converter script and a picture for it to give, in a folder of the test.
class ViewerConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Converters run unprivileged when the tests run as root.
    chmod(dir.Path().c_str(), 0711);
    script = dir.File("conv.sh");
    testsupport::WriteFileText(script, kScript);
    // The converter may run as another user, so others need read and execute rights here and read
    // rights on the picture below. The folder's 0711 lets them pass through it without listing it.
    chmod(script.c_str(), 0755);
    picture = dir.File("picture.png");
    testsupport::WriteFileBytes(picture, Encoded(Gradient(30, 20), "PNG"));
    chmod(picture.c_str(), 0644);
    // The script's picture mode copies the file this variable names, as its arguments carry just
    // the mode, the input and the output.
    setenv("PICTURE", picture.c_str(), 1);
  }
  // The private temporary folder belongs to neither a viewer nor dir, so it is removed by its own
  // call.
  void TearDown() override { RemovePrivateTempFolder(); }
  // Writes the specs out as settings text and has the list parse it. "text:doc:text" becomes
  // section c0 with the script as program, "text %in %out" as arguments, doc as extension and text
  // as output.
  TConverterList Converters(const std::vector<std::string>& specs) const {
    TConverterList list;
    std::string ini;
    int n = 0;
    for (const std::string& spec : specs) {
      // A spec needs both colons. In "rtf:doc:rtf" they stand at 3 and 7, so the extension is the
      // 7 - 3 - 1 = 3 characters from position 4 and the output starts at 8.
      const size_t a = spec.find(':'), b = spec.rfind(':');
      // The script's text and rtf modes print to standard output, while its picture mode writes
      // the file given as third argument. That is why image output alone gets a result entry.
      ini += "[c" + std::to_string(n++) + "]\nprogram=" + script + "\narguments=" + spec.substr(0, a) +
             " %in %out\nextensions=" + spec.substr(a + 1, b - a - 1) + "\noutput=" + spec.substr(b + 1) +
             (spec.substr(b + 1) == "image" ? "\nresult=out.bin" : "") + "\ntimeout=5\n";
    }
    list.AddText(ini, "test");
    return list;
  }

  testsupport::TempDir dir;
  std::string script;
  std::string picture;
};

class ViewerCascade : public ViewerConverterTest, public ::testing::WithParamInterface<CascadeCase> {};

TEST_P(ViewerCascade, EndsOnTheFirstViewThatWorks) {
  const CascadeCase& c = GetParam();
  testsupport::RecordingMessageBox boxes;
  // Set before View, which gets this answer to each question it asks during the case.
  boxes.answer = c.answer;
  RecordingViewer viewer;
  viewer.SetConverters(Converters(c.converters));
  // A converter lost in parsing would change which view comes next and blur the reason for a
  // failure, so the count is checked first.
  ASSERT_EQ(viewer.Converters().Items().size(), c.converters.size());
  TMemoryStream stream(c.content());
  // Widening byte by byte gives correct UTF-16 because the file names of the cases are plain
  // ASCII.
  EXPECT_TRUE(viewer.View(stream, std::u16string(c.fileName.begin(), c.fileName.end())));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].page, c.page);
  if (c.page == TViewerPage::Text) {
    EXPECT_EQ(viewer.shown[0].text.toStdString(), c.text);
  } else if (c.page == TViewerPage::Image) {
    EXPECT_FALSE(viewer.shown[0].picture.isEmpty());
  } else {
    EXPECT_TRUE(viewer.shown[0].hexEnabled);
  }
  ASSERT_EQ(static_cast<int>(boxes.boxes.size()), c.questions);
  for (const auto& box : boxes.boxes) {
    EXPECT_EQ(box.caption, "&Info");
    EXPECT_NE(box.text.find("temporary file must be created\nand any lost"), std::string::npos);
    // The bracket and slash are the start of an absolute path, which the question has to mention.
    EXPECT_NE(box.text.find("(/"), std::string::npos) << box.text;
  }
  // Nothing of a conversion is left behind.
  const std::string temp = PrivateTempFolder();
  // rfind with start position 0 can match at the very beginning alone, so this catches entries
  // whose names start with "conv" and lets others be.
  for (const auto& entry : std::filesystem::directory_iterator(temp))
    EXPECT_EQ(entry.path().filename().string().rfind("conv", 0), std::string::npos) << entry.path();
  // After a text view the text page is empty again.
  EXPECT_TRUE(viewer.RichEdit()->toPlainText().isEmpty());
}

std::vector<uint8_t> Jpeg() { return Encoded(Gradient(64, 48), "JPEG"); }
// Opens with the JPEG marker FF D8 but holds no picture, so a look at the first bytes is not
// enough and decoding has to fail. The length 23 is the 2 marker bytes and 21 characters.
std::vector<uint8_t> Garbage() { return Bytes(std::string("\xFF\xD8 not a picture at all", 23)); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerCascade,
    ::testing::Values(
        CascadeCase{"jpeg picture", "photo.JPG", Jpeg, {}, mrYes, 0, TViewerPage::Image, ""},
        CascadeCase{"png named jpg", "photo.jpg", [] { return Encoded(Gradient(8, 8), "PNG"); }, {}, mrYes, 0,
                    TViewerPage::Image, ""},
        CascadeCase{"broken jpeg", "photo.jpg", Garbage, {}, mrYes, 0, TViewerPage::Hex, ""},
        CascadeCase{"broken camera raw", "IMG_0001.CR2", Garbage, {}, mrYes, 0, TViewerPage::Hex, ""},
        CascadeCase{"jpeg named as camera raw", "IMG_0002.NEF", Jpeg, {}, mrYes, 0, TViewerPage::Image, ""},
        CascadeCase{"document converted", "letter.doc", [] { return Bytes("DOC"); }, {"text:doc:text"}, mrYes, 1,
                    TViewerPage::Text, "converted DOC"},
        CascadeCase{"document to rich text", "letter.doc", [] { return Bytes("DOC"); }, {"rtf:doc:rtf"}, mrYes, 1,
                    TViewerPage::Text, "bold rich"},
        CascadeCase{"copy declined", "letter.doc", [] { return Bytes("DOC"); }, {"text:doc:text"}, mrNo, 1,
                    TViewerPage::Hex, ""},
        CascadeCase{"declined twice", "clip.doc", [] { return Bytes("DOC"); }, {"text:doc:text", "picture:doc:image"},
                    mrNo, 2, TViewerPage::Hex, ""},
        CascadeCase{"converter without output goes on to the next view", "letter.doc",
                    [] { return Bytes("own bytes"); }, {"nothing:doc:text"}, mrYes, 1, TViewerPage::Hex, ""},
        CascadeCase{"failed text conversion shows the text", "notes.txt", [] { return Bytes("own text"); },
                    {"fail:txt:text"}, mrYes, 1, TViewerPage::Text, "own text"},
        CascadeCase{"picture converted", "clip.wmf", [] { return Bytes("WMF"); }, {"picture:wmf:image"}, mrYes, 1,
                    TViewerPage::Image, ""},
        CascadeCase{"picture converter failing", "clip.wmf", [] { return Bytes("WMF"); }, {"fail:wmf:image"}, mrYes,
                    1, TViewerPage::Hex, ""},
        CascadeCase{"text with nul bytes", "notes.TXT", [] { return Bytes(std::string("a\0b\0c", 5)); }, {}, mrYes, 0,
                    TViewerPage::Text, "a b c"},
        CascadeCase{"rich text file", "memo.rtf", [] { return Bytes("{\\rtf1 Hello\\par World}"); }, {}, mrYes, 0,
                    TViewerPage::Text, "Hello\nWorld"},
        CascadeCase{"html never goes to the picture reader", "page.htm",
                    [] { return Bytes("<html><body><b>Hi</b> there</body></html>"); }, {}, mrYes, 0,
                    TViewerPage::Text, "Hi there"},
        CascadeCase{"anything else", "data.bin", [] { return Bytes("\x01\x02"); }, {}, mrYes, 0, TViewerPage::Hex,
                    ""}),
    [](const ::testing::TestParamInfo<CascadeCase>& info) { return testsupport::CaseName(info.param.name); });

// A conversion that fails says so, naming the program, over whatever view
// comes next; the note goes with that view.
struct FailureCase {
  const char* name;
  std::string fileName;
  std::string converter;  // "mode:extension:output"
  TViewerPage page;
};

// Prints the case by name in messages, where GoogleTest would otherwise dump the bytes of the
// struct.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class ViewerConversionFailure : public ViewerConverterTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ViewerConversionFailure, NamesTheProgramOverTheNextView) {
  const FailureCase& c = GetParam();
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  RecordingViewer viewer;
  viewer.SetConverters(Converters({c.converter}));
  // "PK" with the bytes 3 and 4 opens a zip file, the container of a docx. The script's fail and
  // nothing modes do not read their input, so the content has no part in the failure.
  TMemoryStream stream(Bytes("PK\x03\x04 truncated"));
  EXPECT_TRUE(viewer.View(stream, std::u16string(c.fileName.begin(), c.fileName.end())));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].page, c.page);
  // Read from the record made during the show, because the note is hidden again by the time View
  // returns, as the next check confirms.
  EXPECT_EQ(viewer.notes[0].toStdString(), "The file could not be converted: " + script + " failed.");
  EXPECT_FALSE(viewer.PartialNote()->isVisibleTo(&viewer));
  // The next file's view has no such note.
  TMemoryStream other(Bytes("plain"));
  // No converter handles this extension. The same viewer is used again, so a note left over from
  // the first file would turn up here.
  EXPECT_TRUE(viewer.View(other, u"other.bin"));
  ASSERT_EQ(viewer.notes.size(), 2u);
  EXPECT_TRUE(viewer.notes[1].isEmpty());
}

// The script's nothing mode exits with 0 and prints nothing, which counts as a failed conversion
// with the same note as a non-zero exit. A failure does not force the hex dump: notes.txt still
// gets its text page, with the note over it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewerConversionFailure,
    ::testing::Values(FailureCase{"document to hex dump", "report.docx", "fail:docx:text", TViewerPage::Hex},
                      FailureCase{"document without output", "report.docx", "nothing:docx:rtf", TViewerPage::Hex},
                      FailureCase{"text file to text", "notes.txt", "fail:txt:text", TViewerPage::Text},
                      FailureCase{"picture to hex dump", "clip.wmf", "fail:wmf:image", TViewerPage::Hex}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return testsupport::CaseName(info.param.name); });

TEST_F(ViewerConverterTest, FirstConvertedPictureIsFittedIntoTheWholeBox) {
  // Replaces the 30 x 20 picture from SetUp. PICTURE holds the path and not the content, so the
  // script copies this larger one.
  testsupport::WriteFileBytes(picture, Encoded(Gradient(400, 200), "PNG"));
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  RecordingViewer viewer;
  viewer.SetConverters(Converters({"picture:wmf:image"}));
  TMemoryStream stream(Bytes("WMF"));
  EXPECT_TRUE(viewer.View(stream, u"clip.wmf"));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].page, TViewerPage::Image);
  // A fitted picture is decoded no larger than the box, so the full 400 x 200 shows that the box
  // had its proper size at the very first show. A box not yet laid out would have shrunk the
  // picture.
  EXPECT_EQ(viewer.shown[0].picture, QSize(400, 200));
}

TEST(RtfDocument, KeepsCharacterAndParagraphFormats) {
  QTextDocument document;
  QFont base(QStringLiteral("Courier"));
  // \qc centres the first paragraph and \b to \b0 makes it bold. \pard resets the paragraph
  // format, so the second is left aligned again. Colour 0 is the empty entry before the first
  // semicolon of the table, which makes \cf1 the red one.
  ASSERT_TRUE(LoadRtfDocument(R"({\rtf1{\colortbl;\red255\green0\blue0;}\qc\b Title\b0\par\pard\cf1\i red\par})",
                              &document, base));
  // The closing \par ends the second paragraph without leaving an empty third one behind.
  ASSERT_EQ(document.blockCount(), 2);
  const QTextBlock title = document.firstBlock();
  EXPECT_EQ(title.text(), QStringLiteral("Title"));
  EXPECT_EQ(title.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_TRUE(title.begin().fragment().charFormat().font().bold());
  const QTextBlock red = title.next();
  EXPECT_EQ(red.text(), QStringLiteral("red"));
  EXPECT_EQ(red.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
  const QTextCharFormat f = red.begin().fragment().charFormat();
  EXPECT_TRUE(f.font().italic());
  EXPECT_FALSE(f.font().bold());
  EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
  // Input that does not open as rich text is refused, and the document is emptied, so nothing of
  // the earlier load stays in it.
  EXPECT_FALSE(LoadRtfDocument("plain", &document, base));
  EXPECT_TRUE(document.isEmpty());
}

TEST(Viewer, TextAndHexCommandsSetTheirCaptions) {
  RecordingViewer viewer;
  TMemoryStream stream(Bytes("plain"));
  // View sends unknown content named .bin to the hex dump; these two commands fix the page
  // themselves, whatever the name.
  EXPECT_TRUE(viewer.ViewAsText(stream, u"a.bin"));
  EXPECT_TRUE(viewer.ViewAsHex(stream, u"a.bin"));
  ASSERT_EQ(viewer.shown.size(), 2u);
  EXPECT_EQ(viewer.shown[0].caption, QStringLiteral("View as text: a.bin"));
  EXPECT_EQ(viewer.shown[0].text, QStringLiteral("plain"));
  EXPECT_EQ(viewer.shown[1].caption, QStringLiteral("View as hex: a.bin"));
  EXPECT_EQ(viewer.shown[1].page, TViewerPage::Hex);
}

// Text files with a byte-order mark are shown decoded.
struct EncodingCase {
  const char* name;
  std::string bom;
  const char* encoding;  // of QStringEncoder
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }

class ViewerTextEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(ViewerTextEncoding, IsDecodedByItsByteOrderMark) {
  // The last character lies beyond U+FFFF, so it takes two UTF-16 units, and being last it is the
  // one the shorter limit cuts into.
  const QString text = QStringLiteral("UTF-16 \u65E5\u672C\u8A9E text\r\nline two \U0001F600");
  QStringEncoder encoder(GetParam().encoding);
  // The encoder writes no byte-order mark by default, so the mark of the case is put in front by
  // hand.
  const QByteArray body = encoder.encode(text);
  std::string bytes = GetParam().bom + body.toStdString();
  RecordingViewer viewer;
  TMemoryStream stream(Bytes(bytes));
  EXPECT_TRUE(viewer.ViewAsText(stream, u"unicode.txt"));
  // A character cut off by the text limit is left out.
  viewer.SetTextLimit(static_cast<int64_t>(bytes.size()) - 1);
  TMemoryStream cut(Bytes(bytes));
  EXPECT_TRUE(viewer.ViewAsText(cut, u"unicode.txt"));
  ASSERT_EQ(viewer.shown.size(), 2u);
  QString expected = text;
  // The text page gives a line end back as a single newline.
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_EQ(viewer.shown[0].text, expected);
  // The last character takes 4 bytes in each of the three encodings. With one byte missing the
  // whole character goes, which is two units of the QString.
  expected.chop(2);
  EXPECT_EQ(viewer.shown[1].text, expected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, ViewerTextEncoding,
                         ::testing::Values(EncodingCase{"Utf16LittleEndian", "\xFF\xFE", "UTF-16LE"},
                                           EncodingCase{"Utf16BigEndian", "\xFE\xFF", "UTF-16BE"},
                                           EncodingCase{"Utf8", "\xEF\xBB\xBF", "UTF-8"}),
                         [](const ::testing::TestParamInfo<EncodingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Viewer, LongLinesAreCutAndWrapped) {
  // One line of 20,000 characters, and a short one after it.
  const std::string line(20000, 'x');
  RecordingViewer viewer;
  // Starts with the opposite of the expected value, so WidgetWidth below can only have come from
  // the page.
  QTextEdit::LineWrapMode wrap = QTextEdit::NoWrap;
  int longest = 0;
  viewer.inspect = [&](RecordingViewer& v) {
    wrap = v.RichEdit()->lineWrapMode();
    longest = LongestBlock(*v.RichEdit()->document());
  };
  TMemoryStream stream(Bytes(line + "\nshort"));
  EXPECT_TRUE(viewer.ViewAsText(stream, u"one.txt"));
  EXPECT_EQ(wrap, QTextEdit::WidgetWidth);
  // The 20000 characters are cut into paragraphs of at most 4096: four full ones hold 16384 and
  // leave 3616.
  EXPECT_EQ(longest, 4096);
  ASSERT_EQ(viewer.shown.size(), 1u);
  QString joined = viewer.shown[0].text;
  // Cuts appear as newlines in the plain text, so they are removed along with the real one. What
  // remains must match the file exactly, which shows that no character is lost at a cut.
  joined.remove(u'\n');
  EXPECT_EQ(joined.toStdString(), line + "short");
  // Short lines keep the page unwrapped.
  TMemoryStream shortLines(Bytes("a\nb"));
  EXPECT_TRUE(viewer.ViewAsText(shortLines, u"two.txt"));
  // wrap still held WidgetWidth from the first file, so a page that kept its old mode would fail
  // here.
  EXPECT_EQ(wrap, QTextEdit::NoWrap);
}

TEST_F(ViewerConverterTest, LongConvertedLinesAreCutAndTheOutputLimited) {
  // The converter gives "converted " and the file, on one line.
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  RecordingViewer viewer;
  viewer.SetConverters(Converters({"text:doc:text"}));
  viewer.SetTextLimit(10000);
  int longest = 0;
  viewer.inspect = [&](RecordingViewer& v) { longest = LongestBlock(*v.RichEdit()->document()); };
  TMemoryStream stream(Bytes(std::string(20000, 'y')));
  EXPECT_TRUE(viewer.View(stream, u"long.doc"));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(longest, 4096);
  QString joined = viewer.shown[0].text;
  joined.remove(u'\n');
  // The limit applies to what the converter prints and not to the file: "converted " has 10
  // characters, so the output is 20010 bytes, of which 10000 are shown.
  EXPECT_EQ(joined.size(), 10000);
  EXPECT_EQ(viewer.notes[0], QStringLiteral("Only the first 10000 of 20010 bytes of this file are shown."));
}

TEST(Viewer, LargeHtmlIsShownUpToTheLimitWithANote) {
  std::string html = "<html><body><p>";
  for (int i = 0; i < 2000; ++i) html += "word" + std::to_string(i) + " ";
  html += "</p><p>end</p></body></html>";
  RecordingViewer viewer;
  int longest = 0;
  viewer.inspect = [&](RecordingViewer& v) { longest = LongestBlock(*v.RichEdit()->document()); };
  TMemoryStream whole(Bytes(html));
  EXPECT_TRUE(viewer.View(whole, u"page.html"));
  viewer.SetTextLimit(5000);
  TMemoryStream cut(Bytes(html));
  EXPECT_TRUE(viewer.View(cut, u"page.html"));
  ASSERT_EQ(viewer.shown.size(), 2u);
  // One paragraph of some 15,000 characters, laid out in pieces.
  EXPECT_LE(longest, 4096);
  EXPECT_TRUE(viewer.notes[0].isEmpty());
  // The closing paragraph is on a line of its own, so with the default limit the page reaches the
  // end of the file.
  EXPECT_TRUE(viewer.shown[0].text.endsWith(QStringLiteral("\nend")));
  EXPECT_EQ(viewer.notes[1].toStdString(),
            "Only the beginning of this file is shown: the rest is too long to show as formatted text.");
  QString joined = viewer.shown[1].text;
  joined.remove(u'\n');
  EXPECT_LE(joined.size(), 5000);
  // The opening tags alone take 15 bytes, so the first 5000 bytes of the source could give at most
  // 4985 characters. Reaching 4990 means the limit counts the text shown and not the markup.
  EXPECT_GE(joined.size(), 4990);
}

TEST(Viewer, ShortLinesShareParagraphs) {
  // 10,000 lines of 10 characters: a paragraph each would cost far more
  // memory than their text.
  std::string text;
  // Counting from 10000 keeps all numbers at five digits, so each line has 5 + 5 = 10 characters
  // before its line end.
  for (int i = 0; i < 10000; ++i) text += "line " + std::to_string(10000 + i) + "\r\n";
  RecordingViewer viewer;
  int blocks = 0;
  viewer.inspect = [&](RecordingViewer& v) { blocks = v.RichEdit()->document()->blockCount(); };
  TMemoryStream stream(Bytes(text));
  EXPECT_TRUE(viewer.ViewAsText(stream, u"lines.txt"));
  // With one newline each the lines make 110000 characters, and at most 4096 of them fit a
  // paragraph, which takes at least 27 paragraphs. The bound of 30 leaves a little room for cuts
  // that fall at line ends.
  EXPECT_LE(blocks, 30);
  ASSERT_EQ(viewer.shown.size(), 1u);
  // Line by line as in the file.
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  // Lines sharing a paragraph must still read as separate lines, and the newline after the last
  // one has to be there as well.
  EXPECT_EQ(viewer.shown[0].text.toStdString(), text);
}

TEST(Viewer, TextPageHoldsAtMostSixteenMebibytes) {
  // A file of 17 MiB shows its first 16 MiB, and the page is empty again
  // once the viewer is closed.
  const int64_t size = int64_t{17} << 20;
  std::string text;
  text.reserve(static_cast<size_t>(size));
  while (static_cast<int64_t>(text.size()) < size) text += "a line of a large text file\n";
  // The loop may overshoot by part of a line; the exact size matters because the note quotes it.
  text.resize(static_cast<size_t>(size));
  RecordingViewer viewer;
  int64_t characters = 0;
  viewer.inspect = [&](RecordingViewer& v) { characters = v.RichEdit()->document()->characterCount(); };
  TMemoryStream stream(Bytes(text));
  // Bytes has already made its own copy, so these 17 MiB can go before the page is filled. clear
  // alone would keep the memory, hence shrink_to_fit.
  text.clear();
  text.shrink_to_fit();
  EXPECT_TRUE(viewer.ViewAsText(stream, u"big.txt"));
  // characterCount includes the separator of the last paragraph, so an empty document counts 1.
  // That explains the extra one here and the exact 1 for the emptied page below.
  EXPECT_LE(characters, (int64_t{16} << 20) + 1);
  ASSERT_EQ(viewer.notes.size(), 1u);
  EXPECT_EQ(viewer.notes[0].toStdString(),
            "Only the first 16777216 of " + std::to_string(size) + " bytes of this file are shown.");
  EXPECT_EQ(viewer.RichEdit()->document()->characterCount(), 1);
}

TEST(Viewer, TextBeyondTheLimitSaysTheViewIsPartial) {
  RecordingViewer viewer;
  viewer.SetTextLimit(8);
  TMemoryStream longer(Bytes("0123456789"));
  // Exactly as long as the limit: all 8 bytes are shown, so there must be no note.
  TMemoryStream fits(Bytes("01234567"));
  EXPECT_TRUE(viewer.ViewAsText(longer, u"long.txt"));
  EXPECT_TRUE(viewer.ViewAsText(fits, u"short.txt"));
  ASSERT_EQ(viewer.shown.size(), 2u);
  EXPECT_EQ(viewer.shown[0].text, QStringLiteral("01234567"));
  EXPECT_EQ(viewer.notes[0], QStringLiteral("Only the first 8 of 10 bytes of this file are shown."));
  EXPECT_TRUE(viewer.notes[1].isEmpty());
}

// A converter that runs until it is stopped: it notes its process and that
// of a helper it starts.
const char kSlowScript[] = R"(#!/bin/sh
sleep 60 &
echo "$$ $!" > "$PIDS"
wait
)";

// Looks at the process up to 100 times, 20 ms apart, so it gives up after about two seconds. A
// stat file that cannot be read or the state Z counts as gone, and qWait keeps the event loop
// running between the looks.
bool ProcessGone(pid_t pid) {
  // A killed process may stay a zombie for a moment until it is collected.
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    // The state letter follows the program name in brackets, and the name may itself hold
    // brackets, so the last closing one is taken. In "12 (sh) Z 1" it stands at 6 and the letter
    // at 8.
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
    QTest::qWait(20);
  }
  return false;
}

TEST(Viewer, SlowConverterLeavesTheWindowLiveAndCancelEndsIt) {
  testsupport::TempDir dir;
  // The script creates the pids file in this folder and may run as another user, so everyone gets
  // write access.
  chmod(dir.Path().c_str(), 0777);
  const std::string script = dir.File("slow.sh"), pids = dir.File("pids");
  testsupport::WriteFileText(script, kSlowScript);
  chmod(script.c_str(), 0755);
  setenv("PIDS", pids.c_str(), 1);
  TConverterList list;
  list.AddText("[Slow]\nprogram=" + script + "\narguments=%in\nextensions=doc\noutput=text\ntimeout=120\n", "test");
  ASSERT_EQ(list.Items().size(), 1u);
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  RecordingViewer viewer;
  viewer.SetConverters(list);
  // The event loop goes on while the converter runs: a timer ticks, and the
  // progress window's Cancel is pressed once the converter has started.
  int ticks = 0;
  bool progressShown = false;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    // The script writes the pids file after starting its helper, so both processes exist when
    // Cancel is pressed. Testing StatusDialog.Cancel keeps later ticks from pressing again and
    // overwriting progressShown.
    if (ticks >= 5 && std::filesystem::exists(pids) && !StatusDialog.Cancel) {
      progressShown = StatusDialog.Visible();
      StatusDialog.CancelBtnClick();
    }
  });
  ticker.start(20);
  TMemoryStream stream(Bytes("DOC"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(viewer.View(stream, u"letter.doc"));
  ticker.stop();
  // The helper sleeps 60 seconds and the converter's own timeout is 120, so ending within 30 can
  // only be the work of Cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(StatusDialog.Visible());
  // Cancelled: nothing more is shown, and the converter and its helper are gone.
  EXPECT_TRUE(viewer.shown.empty());
  std::ifstream in(pids);
  pid_t shell = 0, helper = 0;
  // The script prints its own process id first and that of the sleep second.
  ASSERT_TRUE(in >> shell >> helper);
  EXPECT_TRUE(ProcessGone(shell));
  EXPECT_TRUE(ProcessGone(helper));
  unsetenv("PIDS");
  RemovePrivateTempFolder();
}

TEST(Viewer, ConfirmTempFileNeedsAPathAndAYes) {
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
  // Without a path there is nothing to ask about: the answer is No and no box appears, even though
  // the recorder would say Yes.
  EXPECT_FALSE(TViewerDialog::ConfirmTempFile(""));
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_TRUE(TViewerDialog::ConfirmTempFile("/tmp"));
  boxes.answer = mrNo;
  EXPECT_FALSE(TViewerDialog::ConfirmTempFile("/tmp"));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].kind, MsgKind::Warning);
}

TEST(Viewer, ClickTogglesBetweenFittedAndNaturalSize) {
  TViewerDialog viewer;
  TMemoryStream stream(Encoded(Gradient(2000, 1500), "JPEG"));
  ASSERT_TRUE(viewer.LoadPicture(stream, u"big.jpg"));
  // Fitted into the box, decoded no larger than it.
  EXPECT_LE(viewer.Image()->Image().width(), 680);
  EXPECT_TRUE(viewer.Image()->Fit());
  // The way to natural size is a real mouse event on the picture, while the way back below calls
  // the handler directly.
  QTest::mouseClick(viewer.Image(), Qt::LeftButton);
  EXPECT_FALSE(viewer.Image()->Fit());
  // The fitted picture was decoded at the size of the box, so the full size has to come from
  // decoding the file again and not from enlarging what was there.
  EXPECT_EQ(viewer.Image()->Image().size(), QSize(2000, 1500));
  EXPECT_EQ(viewer.Image()->size(), QSize(2000, 1500));
  // A resizable scroll area would squeeze the picture to its viewport, so this must be off for
  // scrolling at natural size and on again when fitted.
  EXPECT_FALSE(viewer.ScrollBox()->widgetResizable());
  viewer.Image1Click();
  EXPECT_TRUE(viewer.Image()->Fit());
  EXPECT_TRUE(viewer.ScrollBox()->widgetResizable());
}

TEST(Viewer, EscapeClosesEveryPage) {
  TViewerDialog viewer;
  TMemoryStream stream(Encoded(Gradient(20, 20), "PNG"));
  ASSERT_TRUE(viewer.LoadPicture(stream, u"a.png"));
  viewer.HexDump()->SetStream(&stream);
  // The focused page gets the key before the dialog does, so each of the three has to let Escape
  // through. Closing hides the viewer, which is why every round shows it anew.
  for (QWidget* page : std::initializer_list<QWidget*>{viewer.RichEdit(), viewer.HexDump(), viewer.ScrollBox()}) {
    viewer.show();
    viewer.activateWindow();
    // Setting the focus takes effect once the window is active, so the test waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible()) << page->objectName().toStdString();
  }
  // stream is declared after viewer and is destroyed first, so the hex page must let go of it
  // here.
  viewer.HexDump()->SetStream(nullptr);
}

// Pictures as ImageMagick writes them, each read by the format found in it.
class ViewerPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewerPictures, EachFormatIsShown) {
  if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is needed";
  testsupport::TempDir dir;
  const std::string ext = GetParam();
  const std::string file = dir.File("pic." + ext);
  // convert picks the format to write from the extension of the last argument, so the parameter
  // sets both the file name and the format.
  std::vector<std::string> argv{"convert", "-size", "40x30", "gradient:red-blue"};
  argv.push_back(file);
  ASSERT_EQ(testsupport::Run(argv), 0);
  RecordingViewer viewer;
  TMemoryStream stream(testsupport::ReadFileBytes(file));
  EXPECT_TRUE(viewer.View(stream, u"pic." + std::u16string(ext.begin(), ext.end())));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].page, TViewerPage::Image);
  // 40 x 30 is smaller than the box, so the recorded size is that of the file, neither shrunk nor
  // enlarged.
  EXPECT_EQ(viewer.shown[0].picture, QSize(40, 30));
}

INSTANTIATE_TEST_SUITE_P(Formats, ViewerPictures,
                         ::testing::Values("png", "jpg", "gif", "bmp", "tif", "webp", "ico", "ppm", "pgm",
                                           "xpm", "mng"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
