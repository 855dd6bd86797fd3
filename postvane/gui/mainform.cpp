/*
 * Shows the stores found, their folders, a folder's messages and one message at a time. Selecting
 * a tree node makes the reader in extractor_ list that folder into messages_; selecting a row
 * makes it fill a new mail_, which the pages, saving and the attachment buttons then use.
 * SetMailClientType has to come before FillFolderTree, since without a reader the tree holds just
 * the store files. The handlers that list folders, list messages or read one run inside Guarded,
 * so a standard exception from the reader ends in a message box.
 */
#include "postvane/gui/mainform.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdlib>
#include <exception>

#include "postvane/files.h"
#include "postvane/gui/dirselform.h"
#include "postvane/gui/messagelistmodel.h"
#include "postvane/gui/programend.h"
#include "postvane/gui/qtext.h"
#include "postvane/gui/safetextbrowser.h"
#include "postvane/numberedfile.h"
#include "postvane/programinfo.h"
#include "postvane/rtf.h"
#include "postvane/stores/xtractorfactory.h"

namespace {

const QColor kWindowColour(0xEE, 0xEE, 0xEE);
const QColor kBarColour(0xD0, 0xD0, 0xEE);

// A node of the folder tree as the readers see it.
// The data role of a store's tree node that holds what the reader could not
// read of its folders.
constexpr int kReadProblemRole = Qt::UserRole + 1;

// Lets a reader add and read tree folders without knowing Qt. The wrapper does not own its item,
// which belongs to the tree. Wrappers made by AddChild live as long as the wrapper they were made
// on, so a reference to one must not be kept longer than that.
class TreeItemNode : public FolderNode {
 public:
  explicit TreeItemNode(QTreeWidgetItem* item) : item_(item) {}
  std::string Text() const override { return Utf8(item_->text(0)); }
  // A top node stands for a store file: its data is the file's place in the
  // store list, not the reader's.
  int64_t Data() const override { return item_->parent() ? item_->data(0, Qt::UserRole).toLongLong() : -1; }
  FolderNode& AddChild(const std::string& text, int64_t data) override {
    auto* child = new QTreeWidgetItem(item_);
    child->setText(0, Utf8(text));
    child->setData(0, Qt::UserRole, static_cast<qlonglong>(data));
    children_.push_back(std::make_unique<TreeItemNode>(child));
    // The children are allocated one by one, so references given out earlier stay valid when the
    // vector grows.
    return *children_.back();
  }

 private:
  QTreeWidgetItem* item_;
  std::vector<std::unique_ptr<TreeItemNode>> children_;
};

// Shows the wait cursor while it lives.
class WaitCursor {
 public:
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs a handler; an exception that escapes it is shown in a message box and
// the program goes on.
template <class F>
void Guarded(QWidget* parent, F&& handler) {
  // The handler's locals are gone by the time the box opens, so a WaitCursor inside the handler
  // has already given the normal cursor back. Exceptions not derived from std::exception pass
  // through.
  try {
    handler();
  } catch (const std::exception& e) {
    QMessageBox::critical(parent, Utf8(std::string(kProgramTitle)), QString::fromUtf8(e.what()));
  }
}

// Only regular files count as store files; a FIFO or device would block
// the reader.
bool IsExistingFile(const std::string& path) {
  struct stat st;
  // stat follows symbolic links, so a link to a regular file counts as one.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileNamePart(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void Paint(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// The folder an attachment's "Save" starts in: the user's home folder.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME gives "/", so the result is an absolute path in each case.
  return home && home[0] == '/' ? home : "/";
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QWidget(parent),
      endProgram([] { QuitWhenRunning(); }),
      choosePrinter([this](QPrinter& printer) {
        QPrintDialog dialog(&printer, this);
        return dialog.exec() == QDialog::Accepted;
      }),
      confirmReplace([this](const std::string& path) {
        const QString text = "This folder already contains a file called '" + Utf8(path) +
                             "'\n\nWould you like to replace the existing file?";
        // No is the default button, so pressing Enter straight away keeps the existing file.
        return QMessageBox::question(this, Utf8(std::string(kProgramTitle)), text,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
      }) {
  setWindowTitle(Utf8(ProgramCaption()));
  resize(900, 680);
  Paint(this, kWindowColour);

  auto* topBar = new QWidget(this);
  Paint(topBar, kBarColour);
  bitBtn1_ = new QPushButton(QStringLiteral("Back"), topBar);
  bitBtnSave_ = new QPushButton(QStringLiteral("Save mail"), topBar);
  bitBtnPrint_ = new QPushButton(QStringLiteral("Print mail"), topBar);
  checkBoxHeader_ = new QCheckBox(QStringLiteral("Show header"), topBar);
  checkBox1_ = new QCheckBox(QStringLiteral("Show activity log"), topBar);
  checkBoxRaw_ = new QCheckBox(QStringLiteral("Show raw message"), topBar);
  auto* topLayout = new QHBoxLayout(topBar);
  for (QWidget* w :
       std::initializer_list<QWidget*>{bitBtn1_, bitBtnSave_, bitBtnPrint_, checkBoxHeader_, checkBox1_, checkBoxRaw_})
    topLayout->addWidget(w);
  topLayout->addStretch();

  treeViewFolders_ = new QTreeWidget(this);
  treeViewFolders_->setHeaderHidden(true);
  treeViewFolders_->setEditTriggers(QAbstractItemView::NoEditTriggers);

  auto* right = new QWidget(this);
  panelInfoTop_ = new QLabel(right);
  panelInfoTop_->setTextFormat(Qt::PlainText);
  Paint(panelInfoTop_, kBarColour);
  messages_ = new MessageListModel(this);
  listViewMessages_ = new QTreeView(right);
  // Has to come before the selectionModel() connection further down: setModel gives the view a new
  // selection model, and a connection made earlier would stay with the old one.
  listViewMessages_->setModel(messages_);
  listViewMessages_->setRootIsDecorated(false);
  listViewMessages_->setUniformRowHeights(true);
  listViewMessages_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listViewMessages_->setSelectionMode(QAbstractItemView::SingleSelection);
  listViewMessages_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One width per column, in the order of the headers that TranslateForm sets: subject, from,
  // e-mail, to, date.
  const int widths[] = {190, 120, 100, 100, 120};
  for (int i = 0; i < 5; ++i) listViewMessages_->header()->resizeSection(i, widths[i]);

  panelHeader_ = new QWidget(right);
  panelHeader_->setFixedHeight(99);
  htmlLiteHeader_ = new SafeTextBrowser(panelHeader_);
  htmlLiteHeader_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont headerFont = htmlLiteHeader_->font();
  headerFont.setPointSize(9);
  htmlLiteHeader_->setFont(headerFont);
  auto* headerLayout = new QVBoxLayout(panelHeader_);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->addWidget(htmlLiteHeader_);
  panelHeader_->hide();

  pageControl1_ = new QTabWidget(right);
  pageControl1_->setTabPosition(QTabWidget::South);
  richEditMessage_ = new QTextEdit;
  richEditMessage_->setReadOnly(true);
  richEditMessage_->setAcceptRichText(false);
  richEditMessage_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  htmlLite1_ = new SafeTextBrowser;
  auto* attachPage = new QWidget;
  listBoxAttach_ = new QListWidget(attachPage);
  speedButtonOpenAttach_ = new QPushButton(QStringLiteral("Open"), attachPage);
  speedButtonSaveAttach_ = new QPushButton(QStringLiteral("Save"), attachPage);
  auto* attachButtons = new QVBoxLayout;
  attachButtons->addWidget(speedButtonOpenAttach_);
  attachButtons->addWidget(speedButtonSaveAttach_);
  attachButtons->addStretch();
  auto* attachLayout = new QHBoxLayout(attachPage);
  attachLayout->addWidget(listBoxAttach_, 1);
  attachLayout->addLayout(attachButtons);
  // The order of the tabs has to agree with kTextPage, kHtmlPage and kAttachPage, which the other
  // methods use as tab indexes. addTab also makes the tab widget the owner of these pages, which
  // were created without a parent.
  pageControl1_->addTab(richEditMessage_, QStringLiteral("Text"));
  pageControl1_->addTab(htmlLite1_, QStringLiteral("HTML"));
  pageControl1_->addTab(attachPage, QStringLiteral("Attachments"));

  auto* listAndMessage = new QSplitter(Qt::Vertical, right);
  auto* listPart = new QWidget;
  auto* listLayout = new QVBoxLayout(listPart);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->addWidget(panelInfoTop_);
  listLayout->addWidget(listViewMessages_, 1);
  auto* messagePart = new QWidget;
  auto* messageLayout = new QVBoxLayout(messagePart);
  messageLayout->setContentsMargins(0, 0, 0, 0);
  messageLayout->addWidget(panelHeader_);
  messageLayout->addWidget(pageControl1_, 1);
  listAndMessage->addWidget(listPart);
  listAndMessage->addWidget(messagePart);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->addWidget(listAndMessage);

  auto* split = new QSplitter(Qt::Horizontal, this);
  split->addWidget(treeViewFolders_);
  split->addWidget(right);
  // Extra width goes to the right side when the window grows; the starting sizes of 200 and 700
  // add up to the initial width of 900.
  split->setStretchFactor(1, 1);
  split->setSizes({200, 700});

  memoLog_ = new QPlainTextEdit(this);
  memoLog_->setReadOnly(true);
  memoLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Beyond this many lines the oldest ones are dropped, which bounds the memory of a long session.
  memoLog_->setMaximumBlockCount(100000);
  memoLog_->setFixedHeight(120);
  memoLog_->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(topBar);
  layout->addWidget(split, 1);
  layout->addWidget(memoLog_);

  connect(treeViewFolders_, &QTreeWidget::currentItemChanged, this, [this] { TreeViewFoldersChange(); });
  connect(listViewMessages_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { ListViewMessagesChange(); });
  connect(bitBtn1_, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(bitBtnSave_, &QPushButton::clicked, this, [this] { BitBtnSaveClick(); });
  connect(bitBtnPrint_, &QPushButton::clicked, this, [this] { BitBtnPrintClick(); });
  connect(checkBox1_, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
  // Both this box and the header box run the whole selection handler again, so changing either
  // reads the selected message anew. clicked is emitted for the user's clicks, not for setChecked
  // calls from code.
  connect(checkBoxRaw_, &QCheckBox::clicked, this, [this] { ListViewMessagesChange(); });
  connect(checkBoxHeader_, &QCheckBox::clicked, this, [this] { ListViewMessagesChange(); });
  connect(speedButtonSaveAttach_, &QPushButton::clicked, this, [this] { SpeedButtonSaveAttachClick(); });
  connect(speedButtonOpenAttach_, &QPushButton::clicked, this, [this] { SpeedButtonOpenAttachClick(); });
  connect(listBoxAttach_, &QListWidget::itemDoubleClicked, this, [this] { SpeedButtonOpenAttachClick(); });

  // Comes last because an entry logged from here on arrives in AddEntry, which needs memoLog_ to
  // exist.
  SetActivityLogSink(this);
}

// Detaches the log while the object is still whole, so that no later entry is sent to a destroyed
// window.
TMainForm::~TMainForm() { SetActivityLogSink(nullptr); }

void TMainForm::AddEntry(const std::string& text) { memoLog_->appendPlainText(MailQString(text, kDefaultCharset)); }

void TMainForm::TranslateForm() {
  setWindowTitle(Utf8(ProgramCaption()));
  const char* kSection = "MainForm";
  bitBtn1_->setText(LangText(kSection, "ButtonBack"));
  bitBtnSave_->setText(LangText(kSection, "ButtonSaveMail"));
  bitBtnPrint_->setText(LangText(kSection, "ButtonPrintMail"));
  checkBoxHeader_->setText(LangText(kSection, "CheckBoxShowHeader"));
  checkBox1_->setText(LangText(kSection, "CheckBoxShowActivityLog"));
  checkBoxRaw_->setText(LangText(kSection, "CheckBoxShowRawMessage"));
  pageControl1_->setTabText(kTextPage, LangText(kSection, "TabsheetText"));
  pageControl1_->setTabText(kHtmlPage, LangText(kSection, "TabsheetHTML"));
  pageControl1_->setTabText(kAttachPage, LangText(kSection, "TabsheetAttachments"));
  messages_->SetHeaders({LangText(kSection, "ColumnSubject"), LangText(kSection, "ColumnFrom"),
                         LangText(kSection, "ColumnEMail"), LangText(kSection, "ColumnTo"),
                         LangText(kSection, "ColumnDate")});
  speedButtonOpenAttach_->setText(LangText(kSection, "ButtonOpen"));
  speedButtonSaveAttach_->setText(LangText(kSection, "ButtonSave"));
}

// Leaves mail_ null, which the save, print and attachment handlers test first, so these buttons do
// nothing until a message is read again.
void TMainForm::ClearMessage() {
  mail_.reset();
  showingRtfBody_ = false;
  richEditMessage_->clear();
  htmlLiteHeader_->clear();
  htmlLite1_->clear();
  listBoxAttach_->clear();
  // The Text page is made visible and current before the other two are hidden, so the tab widget
  // does not have to pick a new current page itself.
  pageControl1_->setTabVisible(kTextPage, true);
  pageControl1_->setCurrentIndex(kTextPage);
  pageControl1_->setTabVisible(kHtmlPage, false);
  pageControl1_->setTabVisible(kAttachPage, false);
}

void TMainForm::SetMailClientType(int type) {
  // The message goes before the reader that filled it; closeEvent keeps the same order.
  ClearMessage();
  extractor_.reset();
  mailClientType_ = type;
  LogText("Setting mail client type=" + std::to_string(type));
  // The range is checked before the cast, so a number such as -1 or 6 leaves extractor_ null. The
  // tree then shows store files without folders, and selecting a message does nothing.
  if (type >= 0 && type <= 5) extractor_ = CreateXtractor(static_cast<MailClientType>(type));
}

void TMainForm::AddMailFile(const std::string& path) {
  if (!IsExistingFile(path)) LogText("Warning: no such file: " + path);
  // The position in this vector becomes the data of the store's tree node, so entries must keep
  // their places while the tree shows them.
  mailFiles_.push_back(path);
}

void TMainForm::FillFolderTree() {
  Guarded(this, [this] {
    treeViewFolders_->clear();
    for (size_t i = 0; i < mailFiles_.size(); ++i) {
      auto* item = new QTreeWidgetItem(treeViewFolders_);
      item->setText(0, Utf8(FileNamePart(mailFiles_[i])));
      item->setData(0, Qt::UserRole, static_cast<int>(i));
      if (extractor_) {
        extractor_->SetMailFile(mailFiles_[i]);
        // The wrapper and the children made through it last for this turn of the loop only; the
        // tree items they created stay in the tree.
        TreeItemNode node(item);
        extractor_->AddFolders(node);
        // What the reader could not read of the folders is shown with the
        // store's path whenever one of its nodes is selected.
        item->setData(0, kReadProblemRole, Utf8(extractor_->ReadProblem()));
      }
    }
    messages_->Clear();
    ClearMessage();
  });
}

void TMainForm::TreeViewFoldersChange() {
  QTreeWidgetItem* node = treeViewFolders_->currentItem();
  // There is no current item when the tree is empty or has just been cleared, and the signal can
  // arrive in that state too.
  if (!node) return;
  // The store is that of the node's top-level ancestor (a PST folder's file).
  QTreeWidgetItem* top = node;
  while (top->parent()) top = top->parent();
  const int index = top->data(0, Qt::UserRole).toInt();
  if (index < 0 || static_cast<size_t>(index) >= mailFiles_.size()) return;
  const std::string& path = mailFiles_[static_cast<size_t>(index)];
  // The bare path is set first so that it already stands there if listing the mails opens an error
  // box; the problems are added after the list has been read.
  panelInfoTop_->setText(Utf8(path));
  ShowMailsOfFile(path, node);
  // The path, then what could not be read of the store's folders and of
  // the list shown.
  QString shown = Utf8(path);
  QStringList problems;
  const QString folderProblem = top->data(0, kReadProblemRole).toString();
  if (!folderProblem.isEmpty()) problems << folderProblem;
  // ReadProblem is asked again because ShowMailsOfFile has used the reader since the tree was
  // filled. A text equal to the stored folder problem is left out, so the same sentence does not
  // appear twice.
  if (extractor_ && !extractor_->ReadProblem().empty() && Utf8(extractor_->ReadProblem()) != folderProblem)
    problems << Utf8(extractor_->ReadProblem());
  if (!problems.isEmpty()) shown += "  \u2014  " + problems.join("; ");
  panelInfoTop_->setText(shown);
}

void TMainForm::ShowMailsOfFile(const std::string& path, QTreeWidgetItem* node) {
  if (path.empty()) return;
  LogText("Showing mails for file: " + path);
  // The message shown belongs to the list that is replaced.
  ClearMessage();
  if (!extractor_) return;
  Guarded(this, [&] {
    WaitCursor wait;
    // The reader may still be set to another store, for example the last one that FillFolderTree
    // went through. ReadMail later relies on the store set here.
    extractor_->SetMailFile(path);
    messages_->Clear();
    TreeItemNode folder(node);
    // The view learns of the rows once they are all there, also when the
    // reader fails half-way.
    messages_->BeginFill();
    struct EndFill {
      MessageListModel* model;
      ~EndFill() { model->EndFill(); }
    } endFill{messages_};
    // Without a node the reader gets nullptr and not a wrapper around a null item, whose methods
    // would dereference it.
    extractor_->ListMails(node ? &folder : nullptr, *messages_);
  });
}

// Reads the selected message and rebuilds every page from it. The raw and header boxes call this
// as well, so it must give the right view from any earlier state of the tabs, and each branch
// below sets the visibility of its tab both ways.
void TMainForm::ListViewMessagesChange() {
  if (!extractor_) return;
  const QModelIndexList rows = listViewMessages_->selectionModel()->selectedRows();
  // A cleared selection keeps the message on show; ClearMessage is what removes it.
  if (rows.isEmpty()) return;
  const bool raw = checkBoxRaw_->isChecked();
  if (raw) {
    pageControl1_->setTabVisible(kTextPage, true);
    pageControl1_->setCurrentIndex(kTextPage);
  }
  Guarded(this, [&] {
    WaitCursor wait;
    // A new object for each read, so no body or attachment of the previous message can linger in
    // fields the reader does not fill.
    mail_ = std::make_unique<Mail>();
    QTreeWidgetItem* item = treeViewFolders_->currentItem();
    TreeItemNode node(item);
    // The row is passed together with the current tree node, the same pair of store and folder
    // from which ShowMailsOfFile built the list.
    extractor_->ReadMail(*mail_, item ? &node : nullptr, rows.first().row());

    // A non-empty RTF body takes precedence over the plain text body. The resulting text serves
    // the Text page and also decides below whether that page would be empty.
    const bool rtf = !mail_->rtfBody.empty();
    const QString text = rtf ? Utf8(RtfToText(mail_->rtfBody)) : MailQString(mail_->textBody, mail_->textCharset);
    if (checkBoxHeader_->isChecked()) {
      panelHeader_->show();
      htmlLiteHeader_->setHtml(MailQString(mail_->headerHtml, mail_->textCharset));
    } else {
      panelHeader_->hide();
    }
    richEditMessage_->clear();
    if (rtf && !raw) {
      // The RTF body keeps its formatting.
      richEditMessage_->setHtml(Utf8(RtfToHtml(mail_->rtfBody)));
    } else {
      // The raw view wins over both bodies. Setting plain text also keeps markup in a message from
      // being interpreted.
      richEditMessage_->setPlainText(raw ? MailQString(mail_->rawMessage, 1) : text);
    }
    // Tells WriteRtf whether the page stands for the RTF body, which can then be saved as it came.
    showingRtfBody_ = rtf && !raw;

    if (!mail_->htmlBody.empty()) {
      pageControl1_->setTabVisible(kHtmlPage, true);
      htmlLite1_->setHtml(MailQString(mail_->htmlBody, mail_->htmlCharset));
      // A message with only an HTML body has an empty text, so the HTML page comes to the front
      // and the Text page is hidden. With the raw box ticked the Text page stays, as it holds the
      // raw message. When both bodies exist, the current page is left alone, so a user reading
      // HTML stays there from message to message.
      if (text.isEmpty() && !raw) {
        pageControl1_->setCurrentIndex(kHtmlPage);
        pageControl1_->setTabVisible(kTextPage, false);
      } else {
        pageControl1_->setTabVisible(kTextPage, true);
      }
    } else {
      // An earlier message with only HTML may have hidden this page, so it is made visible before
      // it is selected.
      pageControl1_->setTabVisible(kTextPage, true);
      pageControl1_->setCurrentIndex(kTextPage);
      pageControl1_->setTabVisible(kHtmlPage, false);
    }

    if (!mail_->attachments.empty()) {
      listBoxAttach_->clear();
      // One line per attachment in the same order, because the Save and Open handlers use the list
      // row as an index into attachments.
      for (const Attachment& a : mail_->attachments) listBoxAttach_->addItem(Utf8(a.fileName()));
      pageControl1_->setTabVisible(kAttachPage, true);
    } else {
      pageControl1_->setTabVisible(kAttachPage, false);
    }
  });
}

void TMainForm::BitBtn1Click() {
  // With startedWithMailbox_ set, going back ends the program; otherwise the window hides and the
  // chooser is shown again. Either callback may be empty, and that step is then left out.
  if (startedWithMailbox_) {
    if (endProgram) endProgram();
    return;
  }
  hide();
  if (showChooser) showChooser();
}

void TMainForm::ShowCannotCreate(const std::string& path) {
  QMessageBox::critical(this, Utf8(std::string(kProgramTitle)), "Cannot create file \"" + Utf8(path) + "\".");
}

bool TMainForm::WriteRtf(const std::string& path) {
  // When the page shows the message's RTF body, those bytes are written unchanged and keep all
  // their formatting. Otherwise the text on the page is converted, so in the raw view the raw
  // message is what gets saved.
  const std::string document =
      showingRtfBody_ && mail_ ? mail_->rtfBody : TextToRtf(Utf8(richEditMessage_->toPlainText()));
  return WriteWholeFile(path, document);
}

void TMainForm::BitBtnSaveClick() {
  if (!mail_ || !dirSel_) return;
  if (dirSel_->exec() != QDialog::Accepted) return;
  const std::string folder = dirSel_->Directory();
  // The page in front decides the format: the HTML page saves the HTML body, while the Text and
  // Attachments pages save RTF.
  const bool html = pageControl1_->currentIndex() == kHtmlPage;
  const std::optional<std::string> path = CreateNumberedFile(folder, "Email", html ? ".html" : ".rtf");
  bool written = false;
  if (html) {
    written = path && mail_->SaveHtmlBody(*path);
    if (!path) LogText("error writing to file: " + JoinPath(folder, "Email.html"));
  } else {
    written = path && WriteRtf(*path);
  }
  if (!written) {
    // Without a path no numbered name could be had, so the message names the plain "Email.html" or
    // "Email.rtf" in the chosen folder.
    ShowCannotCreate(path ? *path : JoinPath(folder, html ? "Email.html" : "Email.rtf"));
    // Removes the file at the numbered name, so a failed save leaves no empty or half-written mail
    // behind.
    if (path) unlink(path->c_str());
    return;
  }
  QMessageBox::information(this, LangText("Mainform", "InformationText"),
                           LangText("Mainform", "EmailSavedMsg") + " " + Utf8(*path));
}

void TMainForm::BitBtnPrintClick() {
  // Printing takes the document of the Text page, so it is refused while the HTML page is in
  // front. From the Attachments page the text is still printed.
  if (!mail_ || pageControl1_->currentIndex() == kHtmlPage) return;
  QPrinter printer;
  if (!choosePrinter || !choosePrinter(printer)) return;
  printer.setDocName(windowTitle());
  richEditMessage_->document()->print(&printer);
}

void TMainForm::CheckBox1Click() { memoLog_->setVisible(checkBox1_->isChecked()); }

void TMainForm::SpeedButtonSaveAttachClick() {
  if (!mail_ || !dirSel_) return;
  const int row = listBoxAttach_->currentRow();
  // currentRow is -1 when no line is current, and the check has to precede the cast, which would
  // turn -1 into a huge index.
  if (row < 0 || static_cast<size_t>(row) >= mail_->attachments.size()) return;
  // Each attachment save starts from the home folder, whereas BitBtnSaveClick opens the dialog
  // where it was left. If the home folder cannot be set, the dialog keeps its previous folder.
  dirSel_->SetDirectory(HomeFolder());
  if (dirSel_->exec() != QDialog::Accepted) return;
  const std::string folder = dirSel_->Directory();
  const Attachment& attachment = mail_->attachments[static_cast<size_t>(row)];
  const std::string path = JoinPath(folder, attachment.fileName());
  // The first try never replaces a file, so the write itself finds out whether the name is taken
  // and there is no separate check beforehand. Only after the user agrees is the same attachment
  // written again with replace set.
  FolderWrite result = attachment.SaveAttachment(folder);
  if (result == FolderWrite::kExists) {
    if (!confirmReplace || !confirmReplace(path)) return;
    result = attachment.SaveAttachment(folder, true);
  }
  if (result == FolderWrite::kWritten)
    QMessageBox::information(this, QStringLiteral("Information"), "File has been saved: " + Utf8(path));
  else
    ShowCannotCreate(path);
}

void TMainForm::SpeedButtonOpenAttachClick() {
  if (!mail_) return;
  const int row = listBoxAttach_->currentRow();
  if (row < 0 || static_cast<size_t>(row) >= mail_->attachments.size()) return;
  // Serves the Open button and a double click alike; a double click has already made its line the
  // current row.
  mail_->attachments[static_cast<size_t>(row)].OpenAttachment();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // The message and its reader are released before endProgram is called, so they do not depend on
  // when this window itself is destroyed.
  mail_.reset();
  extractor_.reset();
  QWidget::closeEvent(event);
  if (endProgram) endProgram();
}
