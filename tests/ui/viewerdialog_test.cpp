// The file viewer: which page a found file ends on (pictures, converted
// documents and pictures, HTML, text, hex dump), the temporary-copy
// question, pictures of every format ImageMagick writes, fitting and natural
// size, and Esc.
#include "ui/viewerdialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <signal.h>
#include <atomic>
#include <chrono>
#include <fstream>
#include <QScrollArea>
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
  struct Shown {
    TViewerPage page;
    QString caption;
    QString text;
    QSize picture;
    bool hexEnabled;
  };
  std::vector<Shown> shown;
  std::vector<QString> notes;  // the partial-view note at each show, empty when hidden

 protected:
  void ShowModal() override {
    shown.push_back({CurrentPage(), windowTitle(), RichEdit()->toPlainText(), Image()->Image().size(),
                     HexDump()->isEnabled()});
    notes.push_back(PartialNote()->isVisibleTo(this) ? PartialNote()->text() : QString());
  }
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<uint8_t> Encoded(const QImage& image, const char* format) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return std::vector<uint8_t>(data.begin(), data.end());
}

QImage Gradient(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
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

struct CascadeCase {
  const char* name;
  std::string fileName;
  std::function<std::vector<uint8_t>()> content;
  std::vector<std::string> converters;  // "mode:extension:output" each
  int answer;                           // to the temporary-copy question
  int questions;
  TViewerPage page;
  std::string text;  // what the text page shows, when the page is text
};

class ViewerCascade : public ::testing::TestWithParam<CascadeCase> {
 protected:
  void SetUp() override {
    // Converters run unprivileged when the tests run as root.
    chmod(dir.Path().c_str(), 0711);
    script = dir.File("conv.sh");
    testsupport::WriteFileText(script, kScript);
    chmod(script.c_str(), 0755);
    picture = dir.File("picture.png");
    testsupport::WriteFileBytes(picture, Encoded(Gradient(30, 20), "PNG"));
    chmod(picture.c_str(), 0644);
    setenv("PICTURE", picture.c_str(), 1);
  }
  void TearDown() override { RemovePrivateTempFolder(); }
  TConverterList Converters(const std::vector<std::string>& specs) const {
    TConverterList list;
    std::string ini;
    int n = 0;
    for (const std::string& spec : specs) {
      const size_t a = spec.find(':'), b = spec.rfind(':');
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

TEST_P(ViewerCascade, EndsOnTheFirstViewThatWorks) {
  const CascadeCase& c = GetParam();
  testsupport::RecordingMessageBox boxes;
  boxes.answer = c.answer;
  RecordingViewer viewer;
  viewer.SetConverters(Converters(c.converters));
  ASSERT_EQ(viewer.Converters().Items().size(), c.converters.size());
  TMemoryStream stream(c.content());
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
    EXPECT_NE(box.text.find("(/"), std::string::npos) << box.text;
  }
  // Nothing of a conversion is left behind.
  const std::string temp = PrivateTempFolder();
  for (const auto& entry : std::filesystem::directory_iterator(temp))
    EXPECT_EQ(entry.path().filename().string().rfind("conv", 0), std::string::npos) << entry.path();
  // After a text view the text page is empty again.
  EXPECT_TRUE(viewer.RichEdit()->toPlainText().isEmpty());
}

std::vector<uint8_t> Jpeg() { return Encoded(Gradient(64, 48), "JPEG"); }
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
        CascadeCase{"converter without output shows the file", "letter.doc", [] { return Bytes("own bytes"); },
                    {"nothing:doc:text"}, mrYes, 1, TViewerPage::Text, "own bytes"},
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

TEST(RtfDocument, KeepsCharacterAndParagraphFormats) {
  QTextDocument document;
  QFont base(QStringLiteral("Courier"));
  ASSERT_TRUE(LoadRtfDocument(R"({\rtf1{\colortbl;\red255\green0\blue0;}\qc\b Title\b0\par\pard\cf1\i red\par})",
                              &document, base));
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
  EXPECT_FALSE(LoadRtfDocument("plain", &document, base));
  EXPECT_TRUE(document.isEmpty());
}

TEST(Viewer, TextAndHexCommandsSetTheirCaptions) {
  RecordingViewer viewer;
  TMemoryStream stream(Bytes("plain"));
  EXPECT_TRUE(viewer.ViewAsText(stream, u"a.bin"));
  EXPECT_TRUE(viewer.ViewAsHex(stream, u"a.bin"));
  ASSERT_EQ(viewer.shown.size(), 2u);
  EXPECT_EQ(viewer.shown[0].caption, QStringLiteral("View as text: a.bin"));
  EXPECT_EQ(viewer.shown[0].text, QStringLiteral("plain"));
  EXPECT_EQ(viewer.shown[1].caption, QStringLiteral("View as hex: a.bin"));
  EXPECT_EQ(viewer.shown[1].page, TViewerPage::Hex);
}

TEST(Viewer, TextBeyondTheLimitSaysTheViewIsPartial) {
  RecordingViewer viewer;
  viewer.SetTextLimit(8);
  TMemoryStream longer(Bytes("0123456789"));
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

bool ProcessGone(pid_t pid) {
  // A killed process may stay a zombie for a moment until it is collected.
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t paren = line.rfind(')');
    if (paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z') return true;
    QTest::qWait(20);
  }
  return false;
}

TEST(Viewer, SlowConverterLeavesTheWindowLiveAndCancelEndsIt) {
  testsupport::TempDir dir;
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
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(progressShown);
  EXPECT_FALSE(StatusDialog.Visible());
  // Cancelled: nothing more is shown, and the converter and its helper are gone.
  EXPECT_TRUE(viewer.shown.empty());
  std::ifstream in(pids);
  pid_t shell = 0, helper = 0;
  ASSERT_TRUE(in >> shell >> helper);
  EXPECT_TRUE(ProcessGone(shell));
  EXPECT_TRUE(ProcessGone(helper));
  unsetenv("PIDS");
  RemovePrivateTempFolder();
}

TEST(Viewer, ConfirmTempFileNeedsAPathAndAYes) {
  testsupport::RecordingMessageBox boxes;
  boxes.answer = mrYes;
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
  QTest::mouseClick(viewer.Image(), Qt::LeftButton);
  EXPECT_FALSE(viewer.Image()->Fit());
  EXPECT_EQ(viewer.Image()->Image().size(), QSize(2000, 1500));
  EXPECT_EQ(viewer.Image()->size(), QSize(2000, 1500));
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
  for (QWidget* page : std::initializer_list<QWidget*>{viewer.RichEdit(), viewer.HexDump(), viewer.ScrollBox()}) {
    viewer.show();
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    page->setFocus();
    QTest::keyClick(page, Qt::Key_Escape);
    EXPECT_FALSE(viewer.isVisible()) << page->objectName().toStdString();
  }
  viewer.HexDump()->SetStream(nullptr);
}

// Pictures as ImageMagick writes them, each read by the format found in it.
class ViewerPictures : public ::testing::TestWithParam<const char*> {};

TEST_P(ViewerPictures, EachFormatIsShown) {
  if (!testsupport::HaveProgram("convert")) GTEST_SKIP() << "ImageMagick is needed";
  testsupport::TempDir dir;
  const std::string ext = GetParam();
  const std::string file = dir.File("pic." + ext);
  std::vector<std::string> argv{"convert", "-size", "40x30", "gradient:red-blue"};
  argv.push_back(file);
  ASSERT_EQ(testsupport::Run(argv), 0);
  RecordingViewer viewer;
  TMemoryStream stream(testsupport::ReadFileBytes(file));
  EXPECT_TRUE(viewer.View(stream, u"pic." + std::u16string(ext.begin(), ext.end())));
  ASSERT_EQ(viewer.shown.size(), 1u);
  EXPECT_EQ(viewer.shown[0].page, TViewerPage::Image);
  EXPECT_EQ(viewer.shown[0].picture, QSize(40, 30));
}

INSTANTIATE_TEST_SUITE_P(Formats, ViewerPictures,
                         ::testing::Values("png", "jpg", "gif", "bmp", "tif", "webp", "ico", "ppm", "pgm",
                                           "xpm", "mng"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
