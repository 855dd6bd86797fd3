#include "ui/viewerdialog.h"

#include <QApplication>
#include <QBuffer>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QStringDecoder>
#include <QTextEdit>
#include <QVBoxLayout>
#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/pathutil.h"
#include "core/placeholders.h"
#include "core/statusdlg.h"
#include "core/stream.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "platform/folders.h"
#include "platform/progpath.h"
#include "ui/hexdump.h"
#include "ui/htmltorichtext.h"
#include "ui/offlinetextdocument.h"
#include "ui/picturereader.h"
#include "ui/pictureview.h"
#include "ui/rtftextbuilder.h"
#include "ui/viewertext.h"

TViewerDialog* ViewerDialog = nullptr;

namespace {

// The most text the text page loads; a larger file shows its beginning.
// The page takes about five times this in memory once it is laid out.
constexpr int64_t kMaxTextBytes = 16LL * 1024 * 1024;
// What an HTML file may give on the text page: its formats and paragraphs
// cost more than plain text, and the page lays it out at its width.
constexpr THtmlConvertLimits kHtmlPageLimits{int64_t{4} << 20, int64_t{256} << 10, kMaxViewerLineChars};
constexpr int64_t kCopyPiece = 1024 * 1024;

// Keeps the busy cursor up while a view is prepared.
class TBusyCursor {
 public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { Release(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
  // Back to the normal cursor before the dialog is shown.
  void Release() {
    if (active_) QApplication::restoreOverrideCursor();
    active_ = false;
  }

 private:
  bool active_ = true;
};

std::string Utf8Name(const std::u16string& name) { return Utf16ToUtf8(name); }

std::string AddressOf(const std::exception& e) { return StrFormat("%p", static_cast<const void*>(&e)); }

void LogStepFailure(const char* step, const std::string& message, const std::string& address) {
  DebugOutput(StrFormat("TViewerDialog.View - %s: EXCEPTION occured %s at address: %s", step, message.c_str(),
                        address.c_str()),
              1);
}

// Reads up to limit bytes of stream from its start; *partial tells whether
// the stream holds more.
std::string ReadStreamText(TStream& stream, int64_t limit, bool* partial) {
  std::string data;
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  data.resize(static_cast<size_t>(std::clamp<int64_t>(size, 0, limit)));
  int64_t got = 0;
  while (got < static_cast<int64_t>(data.size())) {
    const int64_t n = stream.Read(data.data() + got, static_cast<int64_t>(data.size()) - got);
    if (n <= 0) break;
    got += n;
  }
  data.resize(static_cast<size_t>(got));
  *partial = size > limit;
  if (size > limit)
    DebugOutput(StrFormat("TViewerDialog: only the first %lld of %lld bytes are shown as text",
                          static_cast<long long>(limit), static_cast<long long>(size)),
                1);
  return data;
}

// The note above a text of which only the first shown of size bytes is on
// the page.
QString PartialViewNote(int64_t shown, int64_t size) {
  return QString::fromStdU16String(
      FillPlaceholders(Translate("Only the first %s of %s bytes of this file are shown."),
                       {Utf8ToUtf16(std::to_string(shown)), Utf8ToUtf16(std::to_string(size))}));
}

// Copies stream into a new file (never an existing one or a link) in
// pieces of at most 1 MiB and rewinds it. False when the file cannot be
// made or written.
bool WriteStreamToDiskFile(TStream& stream, const std::string& path) {
  try {
    TFileStream file(path, TFileStream::Mode::CreateNew);
    std::vector<uint8_t> buffer(kCopyPiece);
    stream.SetPosition(0);
    int64_t left = stream.Size();
    bool ok = true;
    while (left > 0) {
      const int64_t n = stream.Read(buffer.data(), std::min(left, kCopyPiece));
      if (n <= 0) break;
      if (file.Write(buffer.data(), n) != n) {
        ok = false;
        break;
      }
      left -= n;
    }
    stream.SetPosition(0);
    return ok;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TViewerDialog.View - writeStreamToDiskFile: Error creating temporary file %s (%s)",
                          path.c_str(), e.what()),
                1);
    return false;
  }
}

// The folder that holds the program's temporary files (where the private
// folder is made), for the question before a copy is written, and where
// the converters get their work folders: their user can pass through it.
std::string TempBase() {
  const char* env = std::getenv("TMPDIR");
  return env && env[0] == '/' ? std::string(env) : std::string("/tmp");
}

}  // namespace

TViewerDialog::TViewerDialog(QWidget* parent) : QDialog(parent), textLimit_(kMaxTextBytes) {
  setObjectName(QStringLiteral("ViewerDialog"));
  resize(680, 499);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  partialNote_ = new QLabel(this);
  partialNote_->setObjectName(QStringLiteral("PartialNote"));
  partialNote_->setContentsMargins(4, 2, 4, 2);
  partialNote_->setWordWrap(true);
  partialNote_->hide();
  layout->addWidget(partialNote_);
  notebook1_ = new QStackedWidget(this);
  notebook1_->setObjectName(QStringLiteral("Notebook1"));
  layout->addWidget(notebook1_);

  richEdit1_ = new QTextEdit(notebook1_);
  richEdit1_->setObjectName(QStringLiteral("RichEdit1"));
  // What the page shows loads nothing: no pictures, no local or remote files.
  richEdit1_->setDocument(new TOfflineTextDocument(richEdit1_));
  richEdit1_->setReadOnly(true);
  richEdit1_->setAcceptRichText(false);
  richEdit1_->setLineWrapMode(QTextEdit::NoWrap);
  richEdit1_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  richEdit1_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  notebook1_->addWidget(richEdit1_);

  hexDump1_ = new THexDump(notebook1_);
  hexDump1_->setObjectName(QStringLiteral("HexDump1"));
  QFont hexFont(QStringLiteral("Courier"));
  hexFont.setStyleHint(QFont::Monospace);
  hexFont.setPixelSize(12);
  hexDump1_->setFont(hexFont);
  notebook1_->addWidget(hexDump1_);

  scrollBox1_ = new QScrollArea(notebook1_);
  scrollBox1_->setObjectName(QStringLiteral("ScrollBox1"));
  scrollBox1_->setAlignment(Qt::AlignCenter);
  image1_ = new TPictureView;
  image1_->SetClickAction([this] { Image1Click(); });
  scrollBox1_->setWidget(image1_);
  scrollBox1_->setWidgetResizable(true);
  notebook1_->addWidget(scrollBox1_);

  // Esc closes the viewer whichever control has the focus.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &QDialog::reject);

  const std::string product = OEMIni ? Utf16ToUtf8(OEMIni->productname) : std::string();
  for (const std::string& file : ConverterFiles(product, ProgramFolder())) converters_.AddFile(file);
  DebugOutput(StrFormat("TViewerDialog: %zu converters", converters_.Items().size()), 2);
}

TViewerDialog::~TViewerDialog() {
  if (ViewerDialog == this) ViewerDialog = nullptr;
}

TViewerPage TViewerDialog::CurrentPage() const {
  const QWidget* page = notebook1_->currentWidget();
  if (page == hexDump1_) return TViewerPage::Hex;
  if (page == scrollBox1_) return TViewerPage::Image;
  return TViewerPage::Text;
}

std::string TViewerDialog::ReadTextPage(TStream& stream) {
  bool partial = false;
  std::string data = ReadStreamText(stream, textLimit_, &partial);
  partialText_ = partial ? PartialViewNote(static_cast<int64_t>(data.size()), stream.Size()) : QString();
  ShowNotes();
  return data;
}

void TViewerDialog::ShowNotes() {
  QStringList notes;
  if (!failureText_.isEmpty()) notes << failureText_;
  if (!partialText_.isEmpty()) notes << partialText_;
  partialNote_->setText(notes.join(u'\n'));
  partialNote_->setVisible(!notes.isEmpty());
}

void TViewerDialog::ReleaseText() {
  // A new document rather than a cleared one: the old one's text, blocks
  // and layouts go at once, and the heap gives the pages back.
  QTextDocument* old = richEdit1_->document();
  richEdit1_->setDocument(new TOfflineTextDocument(richEdit1_));
  delete old;
  partialText_.clear();
  ShowNotes();
  malloc_trim(0);
}

QSize TViewerDialog::PictureBox() const {
  if (scrollBox1_->isVisible()) return scrollBox1_->viewport()->size();
  // Before the dialog was first shown the box has no size of its own yet:
  // it gets the dialog's (less the frame of the box).
  const int frame = 2 * scrollBox1_->frameWidth();
  return (size() - QSize(frame, frame)).expandedTo(QSize(1, 1));
}

void TViewerDialog::SetPage(TViewerPage page) {
  // The partial note belongs to the text that ReadTextPage loaded last.
  if (page != TViewerPage::Text) {
    partialText_.clear();
    ShowNotes();
  }
  switch (page) {
    case TViewerPage::Text: notebook1_->setCurrentWidget(richEdit1_); break;
    case TViewerPage::Hex: notebook1_->setCurrentWidget(hexDump1_); break;
    case TViewerPage::Image: notebook1_->setCurrentWidget(scrollBox1_); break;
  }
}

void TViewerDialog::SetCaption(const char* english, const std::u16string& name) {
  setWindowTitle(QString::fromStdU16String(FillPlaceholders(Translate(english), {name})));
}

void TViewerDialog::ShowModal() {
  if (QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  exec();
}

void TViewerDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (CurrentPage() == TViewerPage::Text) richEdit1_->setFocus();
  if (CurrentPage() == TViewerPage::Hex) hexDump1_->setFocus();
}

void TViewerDialog::PrepareText() {
  richEdit1_->clear();
  QFont font(QStringLiteral("Courier"));
  font.setStyleHint(QFont::Monospace);
  font.setPointSize(8);
  richEdit1_->document()->setDefaultFont(font);
  richEdit1_->setCurrentFont(font);
  richEdit1_->setTextColor(palette().color(QPalette::WindowText));
}

void TViewerDialog::LoadTextData(const std::string& data) {
  // Documents wrap at the page's width, so that their alignment shows;
  // plain text keeps its lines.
  if (LooksLikeRtf(data)) {
    richEdit1_->setLineWrapMode(QTextEdit::WidgetWidth);
    LoadRtfDocument(data, richEdit1_->document(), richEdit1_->document()->defaultFont());
  } else {
    QString text = DecodeViewerText(data);
    // Lines too long to scroll through are cut into pieces and the page
    // wraps them at its width, so that they read as one.
    const bool cut = GroupViewerLines(text);
    richEdit1_->setLineWrapMode(cut ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
    richEdit1_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    richEdit1_->setPlainText(text);
  }
  richEdit1_->moveCursor(QTextCursor::Start);
}

std::string TViewerDialog::LimitText(std::vector<uint8_t>&& data) {
  const int64_t size = static_cast<int64_t>(data.size());
  partialText_.clear();
  if (size > textLimit_) {
    data.resize(static_cast<size_t>(textLimit_));
    partialText_ = PartialViewNote(textLimit_, size);
  }
  ShowNotes();
  std::string text(data.begin(), data.end());
  std::vector<uint8_t>().swap(data);
  return text;
}

void TViewerDialog::LoadHtmlData(TStream& stream) {
  richEdit1_->clear();
  richEdit1_->setLineWrapMode(QTextEdit::WidgetWidth);
  stream.SetPosition(0);
  QTextCursor cursor = richEdit1_->textCursor();
  const THtmlConvertLimits limits{std::min<int64_t>(textLimit_, kHtmlPageLimits.MaxChars),
                                  kHtmlPageLimits.MaxLineBreaks, kHtmlPageLimits.MaxBlockChars};
  partialText_.clear();
  if (!HTML2Rtf(stream, cursor, limits))
    partialText_ = QString::fromStdU16String(
        Translate("Only the beginning of this file is shown: the rest is too long to show as formatted text."));
  ShowNotes();
  richEdit1_->moveCursor(QTextCursor::Start);
}

bool TViewerDialog::ViewAsText(TStream& stream, const std::u16string& name) {
  try {
    DebugOutput(StrFormat("Viewing file as text: %s, size: %lld", Utf8Name(name).c_str(),
                          static_cast<long long>(stream.Size())),
                1);
    SetCaption("View as text: %s", name);
    PrepareText();
    {
      TBusyCursor busy;
      LoadTextData(ReadTextPage(stream));
    }
    SetPage(TViewerPage::Text);
    ShowModal();
    ReleaseText();
    return true;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TViewerDialog.ViewAsText: EXCEPTION occured %s", e.what()), 1);
    ReleaseText();
    return false;
  }
}

bool TViewerDialog::ViewAsHex(TStream& stream, const std::u16string& name) {
  try {
    DebugOutput(StrFormat("Viewing file as hex: %s, size: %lld", Utf8Name(name).c_str(),
                          static_cast<long long>(stream.Size())),
                1);
    hexDump1_->setEnabled(false);
    SetCaption("View as hex: %s", name);
    hexDump1_->SetStream(&stream);
    hexDump1_->setEnabled(true);
    SetPage(TViewerPage::Hex);
    ShowModal();
    // The caller frees the stream next; the control lets go of it first.
    hexDump1_->SetStream(nullptr);
    return true;
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TViewerDialog.ViewAsHex: EXCEPTION occured %s", e.what()), 1);
    hexDump1_->SetStream(nullptr);
    return false;
  }
}

bool TViewerDialog::ConfirmTempFile(const std::string& path) {
  if (path.empty()) return false;
  const std::u16string drive = GetDriveRoot(Utf8ToUtf16(path));
  const std::u16string text = FillPlaceholders(
      Translate("In order to view the selected file a temporary file must be created\nand any lost or deleted data "
                "on the system drive (%s) may be overwritten!\n\nAre you sure to proceed?"),
      {drive});
  return ShowMessageBox(text, Translate("&Info"), MsgKind::Warning, mbYes | mbNo) == mrYes;
}

bool TViewerDialog::LoadPicture(TStream& stream, const std::u16string& name) {
  QString error;
  const std::string utf8 = Utf8Name(name);
  QImage image = ReadPicture(stream, utf8, PictureBox(), &error);
  if (image.isNull()) {
    LogStepFailure("ImageEn.", error.toStdString(), "0");
    return false;
  }
  pictureStream_ = &stream;
  pictureName_ = utf8;
  pictureScaled_ = true;
  ShowImage(image);
  return true;
}

void TViewerDialog::ShowImage(const QImage& image) {
  image1_->SetImage(image);
  image1_->SetFit(true);
  scrollBox1_->setWidgetResizable(true);
}

void TViewerDialog::Image1Click() {
  if (image1_->Fit()) {
    // The natural size needs the whole picture, which a fitted view may not
    // have decoded.
    if (pictureScaled_ && pictureStream_) {
      TBusyCursor busy;
      QString error;
      try {
        QImage full = ReadPicture(*pictureStream_, pictureName_, QSize(), &error);
        if (!full.isNull()) image1_->SetImage(full);
      } catch (const std::exception& e) {
        LogStepFailure("ImageEn.", e.what(), AddressOf(e));
      }
      pictureScaled_ = false;
    }
    scrollBox1_->setWidgetResizable(false);
    image1_->SetFit(false);
    image1_->resize(image1_->Image().size());
  } else {
    image1_->SetFit(true);
    scrollBox1_->setWidgetResizable(true);
  }
}

bool TViewerDialog::ShowPicture(TStream& stream, const std::u16string& name) {
  if (!HasPictureReader(Utf8Name(name))) return false;
  try {
    TBusyCursor busy;
    SetPage(TViewerPage::Image);
    if (!LoadPicture(stream, name)) return false;
    busy.Release();
    ShowModal();
  } catch (const std::exception& e) {
    LogStepFailure("ImageEn.", e.what(), AddressOf(e));
    return false;
  }
  image1_->SetImage(QImage());
  pictureStream_ = nullptr;
  return true;
}

TConversionResult TViewerDialog::ConvertCopy(TStream& stream, const std::u16string& name, bool pictures) {
  const std::string root = PrivateTempFolder();
  if (root.empty()) return {};
  TConversionFolder folder(root);
  if (folder.Path().empty()) return {};
  // The copy is named by the converter's own work, not by the found name;
  // only a plain extension is kept, which the converters go by.
  const std::string ext = SafeExtension(Utf8Name(name));
  const std::string copy = folder.Path() + "/in" + (ext.empty() ? "" : "." + ext);
  if (!WriteStreamToDiskFile(stream, copy)) return {};
  // A converter may run for minutes: it runs on a thread of its own while
  // the window stays live, and Cancel ends it.
  std::atomic<bool> cancel{false};
  std::vector<std::string> log;
  const TConversionControl control{&cancel, &log};
  const std::string work = TempBase();
  std::future<TConversionResult> job = std::async(std::launch::async, [&] {
    return pictures ? converters_.ImportGraphic(copy, work, control) : converters_.ConvertToRtf(copy, work, control);
  });
  StatusDialog.Init(Translate("Converting file"), u"", name, Translate("Please wait..."), u"", false, false, true);
  StatusDialog.Show();
  // The progress window's Cancel button is there to be pressed.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    StatusDialog.TimeToUpdate();
    if (StatusDialog.Cancel) cancel = true;
  }
  QApplication::restoreOverrideCursor();
  StatusDialog.Hide();
  TConversionResult result = job.get();
  for (const std::string& line : log) DebugOutput(line, 1);
  return result;
}

void TViewerDialog::NoteConversionFailure(const TConversionResult& result) {
  if (result.complete || result.failedProgram.empty()) return;
  failureText_ = QString::fromStdU16String(FillPlaceholders(
      Translate("The file could not be converted: %s failed."), {Utf8ToUtf16(result.failedProgram)}));
  ShowNotes();
}

bool TViewerDialog::ShowConvertedDocument(TStream& stream, const std::u16string& name) {
  if (!converters_.HasTextConverter(Utf8Name(name)) || !ConfirmTempFile(TempBase())) return false;
  try {
    TBusyCursor busy;
    TConversionResult result = ConvertCopy(stream, name, false);
    // The user ended the conversion: nothing more is shown.
    if (result.cancelled) return true;
    NoteConversionFailure(result);
    // Without a result the next view shows the file, under the note.
    if (result.data.empty()) return false;
    SetPage(TViewerPage::Text);
    PrepareText();
    if (result.output == TConverterOutput::Html) {
      TMemoryStream html(result.data);
      std::vector<uint8_t>().swap(result.data);
      LoadHtmlData(html);
    } else {
      LoadTextData(LimitText(std::move(result.data)));
    }
    busy.Release();
    ShowModal();
    ReleaseText();
    return true;
  } catch (const std::exception& e) {
    LogStepFailure("TeRichConv.", e.what(), AddressOf(e));
    ReleaseText();
    return false;
  }
}

bool TViewerDialog::ShowConvertedPicture(TStream& stream, const std::u16string& name) {
  if (!converters_.HasGraphicsFilter(Utf8Name(name)) || !ConfirmTempFile(TempBase())) return false;
  try {
    TBusyCursor busy;
    const TConversionResult result = ConvertCopy(stream, name, true);
    if (result.cancelled) return true;
    NoteConversionFailure(result);
    if (result.data.empty()) return false;
    TMemoryStream picture(result.data);
    QString error;
    const QImage image = ReadPicture(picture, std::string(), PictureBox(), &error);
    // A filter that gave no picture shows nothing: the next step is tried.
    if (image.isNull()) {
      LogStepFailure("aldus.ImportToMetaFile", error.toStdString(), "0");
      return false;
    }
    pictureStream_ = nullptr;
    pictureScaled_ = false;
    SetPage(TViewerPage::Image);
    ShowImage(image);
    busy.Release();
    ShowModal();
    image1_->SetImage(QImage());
    return true;
  } catch (const std::exception& e) {
    LogStepFailure("aldus.ImportToMetaFile", e.what(), AddressOf(e));
    return false;
  }
}

bool TViewerDialog::ShowHtml(TStream& stream) {
  try {
    {
      TBusyCursor busy;
      PrepareText();
      LoadHtmlData(stream);
    }
    SetPage(TViewerPage::Text);
    ShowModal();
    ReleaseText();
    return true;
  } catch (const std::exception& e) {
    LogStepFailure("TeRichConv.", e.what(), AddressOf(e));
    ReleaseText();
    return false;
  }
}

bool TViewerDialog::View(TStream& stream, const std::u16string& name) {
  // The note of a failed conversion stays for this file's view only.
  struct TFailureNoteReset {
    TViewerDialog* viewer;
    ~TFailureNoteReset() {
      viewer->failureText_.clear();
      viewer->ShowNotes();
    }
  } reset{this};
  try {
    DebugOutput(StrFormat("Viewing file: %s, size: %lld", Utf8Name(name).c_str(),
                          static_cast<long long>(stream.Size())),
                1);
    const std::string ext = AsciiUpper(Utf16ToUtf8(ExtractFileExtW(name)));
    hexDump1_->setEnabled(false);
    SetCaption("View as file: %s", name);
    if (ShowPicture(stream, name)) return true;
    if (ShowConvertedDocument(stream, name)) return true;
    if (ShowConvertedPicture(stream, name)) return true;
    if ((ext == ".HTML" || ext == ".HTM") && ShowHtml(stream)) return true;
    if (ext == ".RTF" || ext == ".TXT") return ViewAsText(stream, name);
    return ViewAsHex(stream, name);
  } catch (const std::exception& e) {
    DebugOutput(StrFormat("TViewerDialog.View: EXCEPTION occured %s at address: %s", e.what(), AddressOf(e).c_str()),
                1);
    return ViewAsHex(stream, name);
  }
}
