// The main window offscreen with a scripted reader: which pages a message
// shows, RTF bodies formatted, an emptied reading pane after the mailbox or
// client changes, folder nodes at every level, the names "Save mail" gives,
// printing to PDF and the activity log.
#include "postvane/gui/mainform.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "postvane/gui/dirselform.h"
#include "postvane/gui/messagelistmodel.h"
#include "postvane/gui/safetextbrowser.h"
#include "postvane/mailparser.h"
#include "postvane/rtf.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"

namespace {

// A reader that lists one row per prepared Mail and reads them back.
class ScriptedReader : public MailXtractor {
 public:
  explicit ScriptedReader(std::vector<Mail> mails) : mails_(std::move(mails)) {}
  void ListMails(FolderNode*, MessageList& list) override {
    // The list may still hold the rows of an earlier listing; without this they would pile up.
    list.Clear();
    for (size_t i = 0; i < mails_.size(); ++i) {
      MessageRow row;
      row.subject = "Subject " + std::to_string(i);
      list.AddRow(row);
    }
  }
  // The row number is the position in mails_, the same order ListMails adds them in. An index out
  // of range makes at() throw instead of reading past the end.
  void ReadMail(Mail& mail, FolderNode*, int index) override { mail = mails_.at(static_cast<size_t>(index)); }

 private:
  std::vector<Mail> mails_;
};

// An empty text or html stands for a body the message lacks, which is what decides the tabs. The
// raw message has wording of its own, so a test can tell the source view from the text body.
// Attachments are named file0.txt, file1.txt and so on, with four bytes each.
Mail MakeMail(const std::string& text, const std::string& html, int attachments = 0) {
  Mail m;
  m.textBody = text;
  m.htmlBody = html;
  m.rawMessage = "Subject: raw\r\n\r\nRAW BODY";
  m.headerHtml = "<table><tr><td>From</td><td>a@example.org</td></tr></table>";
  for (int i = 0; i < attachments; ++i)
    m.attachments.emplace_back("file" + std::to_string(i) + ".txt", std::vector<uint8_t>{'d', 'a', 't', 'a'});
  return m;
}

// Holds an offscreen window with its folder dialog and a temporary folder. A test calls Load, then
// Select, and arms the answers to modal dialogs before it triggers the action that opens them.
class MainFormTest : public testing::Test {
 protected:
  void SetUp() override {
    // Counting in place of ending lets a test see the request while the process runs on.
    form_.endProgram = [this] { ++ended_; };
    form_.SetDirSelForm(&dirSel_);
  }
  // Gives the window a reader over mails and one store, lists it.
  void Load(std::vector<Mail> mails) {
    // The file only has to exist, because AddMailFile warns about a missing one; ScriptedReader
    // never opens it.
    testsupport::WriteFileText(dir_.File("store.dbx"), "x");
    form_.UseReader(std::make_unique<ScriptedReader>(std::move(mails)));
    form_.AddMailFile(dir_.File("store.dbx"));
    form_.FillFolderTree();
    // Making the store's node current is what fills the message list, so the tree has to be built
    // first.
    form_.FolderTree()->setCurrentItem(form_.FolderTree()->topLevelItem(0));
  }
  // Goes through the selection model, so the window reacts to a change of selection.
  // ClearAndSelect drops the row chosen before, and Rows takes in all columns.
  void Select(int row) {
    form_.MessageView()->selectionModel()->select(form_.Messages()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  // Answers the folder dialog with folder (OK) or cancels it, then closes
  // the confirmation box when one comes.
  void AnswerSave(const std::string& folder, bool ok = true) {
    // The handler is set up ahead of the click, since the click does not return while the modal
    // dialog is open.
    testsupport::WhenModal<TDirSelForm>([folder, ok](TDirSelForm* d) {
      d->SetDirectory(folder);
      ok ? d->accept() : d->reject();
    });
    // A cancelled dialog is followed by no box, so no handler is left waiting for one.
    if (ok)
      testsupport::WhenModal<QMessageBox>([this](QMessageBox* box) {
        confirmation_ = box->text().toStdString();
        box->accept();
      });
  }
  bool TabVisible(int page) const { return form_.Pages()->isTabVisible(page); }

  testsupport::TempDir dir_;
  TMainForm form_;
  TDirSelForm dirSel_;
  int ended_ = 0;
  // Text of the last message box AnswerSave closed. An error box ends up here as well as a
  // confirmation.
  std::string confirmation_;
};

// One message, the state of the window before it is selected, and the tabs and page expected
// afterwards. The page numbers are tab indexes: 0 is the text page and 1 the HTML page.
struct PageCase {
  const char* name;
  bool text, html, raw;
  int attachments;
  int pageBefore;
  bool textTab, htmlTab, attachTab;
  // With both bodies the page stays as it was (1 to 1, 0 to 0). When the page's body is missing,
  // the window moves to the other one: TextOnly goes from 1 to 0, HtmlOnly from 0 to 1.
  // HtmlOnlyRaw goes from 1 to 0 although its HTML tab stays visible, because the source is shown
  // on the text page.
  int pageAfter;
};

class MainFormPages : public MainFormTest, public testing::WithParamInterface<PageCase> {};

TEST_P(MainFormPages, ShowTheBodiesTheMessageHas) {
  const PageCase& c = GetParam();
  Load({MakeMail(c.text ? "plain body" : "", c.html ? "<p>html body</p>" : "", c.attachments),
        MakeMail("other", "<p>other</p>")});
  // The page before: shown through the second message, which has both bodies.
  Select(1);
  form_.Pages()->setCurrentIndex(c.pageBefore);
  form_.RawCheck()->setChecked(c.raw);
  // Selected last, so the earlier page and the raw setting are in place when this message is laid
  // out.
  Select(0);
  EXPECT_EQ(TabVisible(TMainForm::kTextPage), c.textTab);
  EXPECT_EQ(TabVisible(TMainForm::kHtmlPage), c.htmlTab);
  EXPECT_EQ(TabVisible(TMainForm::kAttachPage), c.attachTab);
  EXPECT_EQ(form_.Pages()->currentIndex(), c.pageAfter);
  const std::string shown = form_.RichEdit()->toPlainText().toStdString();
  // The raw setting wins over the text body. The CRLF pairs of the source come back from the
  // editor as single newlines, and a message with HTML alone leaves the text empty.
  EXPECT_EQ(shown, c.raw ? "Subject: raw\n\nRAW BODY" : c.text ? "plain body" : "");
  if (c.attachTab) {
    EXPECT_EQ(form_.AttachList()->count(), c.attachments);
  }
}

// The last argument turns the name of each case into the test's suffix, so names have to be unique
// and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Messages, MainFormPages,
                         testing::Values(PageCase{"TextOnly", true, false, false, 0, 1, true, false, false, 0},
                                         PageCase{"HtmlOnly", false, true, false, 0, 0, false, true, false, 1},
                                         PageCase{"HtmlOnlyRaw", false, true, true, 0, 1, true, true, false, 0},
                                         PageCase{"BothKeepHtmlPage", true, true, false, 0, 1, true, true, false, 1},
                                         PageCase{"BothKeepTextPage", true, true, false, 0, 0, true, true, false, 0},
                                         PageCase{"WithAttachments", true, false, false, 2, 0, true, false, true, 0}),
                         [](const testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST_F(MainFormTest, EmptyStoreShowsNothing) {
  Load({});
  EXPECT_EQ(form_.Messages()->rowCount(), 0);
  // Opens the header panel with no message selected, which must leave the current mail null.
  form_.HeaderCheck()->click();
  EXPECT_EQ(form_.CurrentMail(), nullptr);
  EXPECT_TRUE(form_.InfoTop()->text().toStdString().find("store.dbx") != std::string::npos);
}

TEST_F(MainFormTest, HeaderPanelFollowsTheCheckBox) {
  Load({MakeMail("body", "")});
  Select(0);
  form_.HeaderCheck()->click();
  // The window is never shown in this test, so isVisible would be false throughout; isVisibleTo
  // tells whether the panel would show along with the window.
  EXPECT_TRUE(form_.HeaderView()->parentWidget()->isVisibleTo(&form_));
  EXPECT_NE(form_.HeaderView()->toPlainText().toStdString().find("a@example.org"), std::string::npos);
  form_.HeaderCheck()->click();
  EXPECT_FALSE(form_.HeaderView()->parentWidget()->isVisibleTo(&form_));
}

TEST_F(MainFormTest, SaveMailNumbersTheFilesAndNeverReplacesOne) {
  Load({MakeMail("saved text", "<p>saved html</p>")});
  Select(0);
  testsupport::WriteFileText(dir_.File("Email001.rtf"), "first");
  testsupport::WriteFileText(dir_.File("Email002.rtf"), "second");
  form_.Pages()->setCurrentIndex(TMainForm::kTextPage);
  AnswerSave(dir_.Path());
  form_.SaveButton()->click();
  // 001 and 002 are taken, so the first free number is 003.
  const std::vector<uint8_t> rtf = testsupport::ReadFileBytes(dir_.File("Email003.rtf"));
  EXPECT_EQ(RtfToText(std::string(rtf.begin(), rtf.end())), "saved text");
  EXPECT_NE(confirmation_.find(dir_.File("Email003.rtf")), std::string::npos);
  // Five bytes are the length of "first", so the file that was there has not been written over.
  EXPECT_EQ(testsupport::ReadFileBytes(dir_.File("Email001.rtf")).size(), 5u);

  form_.Pages()->setCurrentIndex(TMainForm::kHtmlPage);
  AnswerSave(dir_.Path());
  form_.SaveButton()->click();
  // Numbers are counted per extension: three RTF files exist by now, yet the HTML file starts at
  // 001.
  const std::vector<uint8_t> html = testsupport::ReadFileBytes(dir_.File("Email001.html"));
  EXPECT_EQ(std::string(html.begin(), html.end()), "<p>saved html</p>");

  // The Attachments page saves the text as RTF too.
  form_.Pages()->setTabVisible(TMainForm::kAttachPage, true);
  // The message has no attachments, so its tab is hidden until the line above shows it.
  form_.Pages()->setCurrentIndex(TMainForm::kAttachPage);
  AnswerSave(dir_.Path());
  form_.SaveButton()->click();
  EXPECT_TRUE(std::filesystem::exists(dir_.File("Email004.rtf")));
}

TEST_F(MainFormTest, CancelledSaveWritesNothing) {
  Load({MakeMail("text", "")});
  Select(0);
  AnswerSave(dir_.Path(), false);
  form_.SaveButton()->click();
  EXPECT_FALSE(std::filesystem::exists(dir_.File("Email001.rtf")));
}

TEST_F(MainFormTest, PrintsTheTextToPdf) {
  if (!testsupport::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is missing";
  Load({MakeMail("Printed message body", "<p>web</p>")});
  Select(0);
  const std::string pdf = dir_.File("out.pdf");
  int asked = 0;
  // Takes the place of the printer dialog: it directs the output to a PDF file, and returning true
  // lets the printing go ahead. The counter shows whether the window asked at all.
  form_.choosePrinter = [&](QPrinter& printer) {
    ++asked;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    return true;
  };
  form_.Pages()->setCurrentIndex(TMainForm::kHtmlPage);
  form_.PrintButton()->click();
  EXPECT_EQ(asked, 0) << "nothing is printed from the HTML page";
  form_.Pages()->setCurrentIndex(TMainForm::kTextPage);
  form_.PrintButton()->click();
  ASSERT_EQ(asked, 1);
  std::string text;
  // The "-" makes pdftotext write to standard output, which Run collects in text.
  ASSERT_EQ(testsupport::Run({"pdftotext", pdf, "-"}, &text), 0);
  EXPECT_NE(text.find("Printed message body"), std::string::npos) << text;
}

TEST_F(MainFormTest, ActivityLogAndClientType) {
  form_.SetMailClientType(0);
  form_.AddMailFile(dir_.File("missing.dbx"));
  const std::string log = form_.Log()->toPlainText().toStdString();
  EXPECT_NE(log.find("Setting mail client type=0"), std::string::npos);
  EXPECT_NE(log.find("Warning: no such file: " + dir_.File("missing.dbx")), std::string::npos);
  EXPECT_NE(form_.CurrentReader(), nullptr);
  form_.SetMailClientType(9);
  // Type 0 gave a reader; 9 matches no client and leaves none behind.
  EXPECT_EQ(form_.CurrentReader(), nullptr);
  // The log starts out hidden, yet the lines checked above were gathered in it all the same.
  EXPECT_FALSE(form_.Log()->isVisibleTo(&form_));
  form_.LogCheck()->click();
  EXPECT_TRUE(form_.Log()->isVisibleTo(&form_));
}

TEST_F(MainFormTest, RtfBodyShowsFormatted) {
  // Text and HTML are both empty, so what the editor shows can come from the RTF body alone.
  Mail mail = MakeMail("", "");
  mail.rtfBody = "{\\rtf1\\ansi plain {\\b bold} and {\\i italic}\\par next}";
  Load({mail});
  Select(0);
  QTextDocument* document = form_.RichEdit()->document();
  EXPECT_EQ(document->toPlainText().toStdString(), "plain bold and italic\nnext");
  // Maps each run of text to its format. A run ends where the format changes, so the first line
  // splits into "plain ", "bold", " and " and "italic". The key "plain " keeps its trailing space,
  // because that space stands before the bold group opens.
  std::map<std::string, QTextCharFormat> formats;
  for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it)
      formats[it.fragment().text().toStdString()] = it.fragment().charFormat();
  ASSERT_TRUE(formats.count("bold"));
  EXPECT_EQ(formats["bold"].fontWeight(), QFont::Bold);
  EXPECT_FALSE(formats["bold"].fontItalic());
  ASSERT_TRUE(formats.count("italic"));
  EXPECT_TRUE(formats["italic"].fontItalic());
  ASSERT_TRUE(formats.count("plain "));
  // The bold setting belongs to its group and must not spread to the text around it.
  EXPECT_NE(formats["plain "].fontWeight(), QFont::Bold);
}

TEST_F(MainFormTest, ReadingPaneEmptiesWhenTheMailboxOrTheClientChanges) {
  testsupport::WriteFileText(dir_.File("other.dbx"), "x");
  Load({MakeMail("first body", "<p>html</p>", 1)});
  // Load built the tree for one store, so it is filled again after the second is added, and the
  // first store is made current once more.
  form_.AddMailFile(dir_.File("other.dbx"));
  form_.FillFolderTree();
  form_.FolderTree()->setCurrentItem(form_.FolderTree()->topLevelItem(0));
  // Proves the pane is filled before each change; otherwise the checks for emptiness could pass on
  // a pane that never showed anything.
  const auto shown = [this] {
    Select(0);
    ASSERT_NE(form_.CurrentMail(), nullptr);
    EXPECT_EQ(form_.RichEdit()->toPlainText().toStdString(), "first body");
  };
  const auto empty = [this](const char* after) {
    SCOPED_TRACE(after);
    EXPECT_EQ(form_.CurrentMail(), nullptr);
    EXPECT_EQ(form_.RichEdit()->toPlainText().toStdString(), "");
    EXPECT_EQ(form_.HtmlView()->toPlainText().toStdString(), "");
    EXPECT_EQ(form_.AttachList()->count(), 0);
    EXPECT_FALSE(TabVisible(TMainForm::kHtmlPage));
    EXPECT_FALSE(TabVisible(TMainForm::kAttachPage));
  };
  shown();
  // ScriptedReader lists the same mail for either store, so the pane empties because the mailbox
  // changed, not because the new list has no rows.
  form_.FolderTree()->setCurrentItem(form_.FolderTree()->topLevelItem(1));
  empty("another mailbox");
  form_.FolderTree()->setCurrentItem(form_.FolderTree()->topLevelItem(0));
  shown();
  form_.SetMailClientType(1);
  empty("another client");
}

// A reader with folders: two of one name and one below the second; a
// folder's rows name the data of the node they were listed for.
class FolderReader : public MailXtractor {
 public:
  void AddFolders(FolderNode& file) override {
    file.AddChild("Mail", 11);
    // The reference AddChild returns is what lets "Deep" hang below the second folder instead of
    // the file.
    FolderNode& second = file.AddChild("Mail", 22);
    second.AddChild("Deep", 33);
  }
  void ListMails(FolderNode* node, MessageList& list) override {
    list.Clear();
    MessageRow row;
    // Tells a missing node from one without data: a null node gives -2, while the file's own node
    // gives -1.
    row.subject = std::to_string(node ? node->Data() : -2);
    list.AddRow(row);
  }
  void ReadMail(Mail&, FolderNode*, int) override {}
};

TEST_F(MainFormTest, EveryFolderNodeListsItsOwnFolder) {
  testsupport::WriteFileText(dir_.File("store.pst"), "x");
  form_.UseReader(std::make_unique<FolderReader>());
  form_.AddMailFile(dir_.File("store.pst"));
  form_.FillFolderTree();
  QTreeWidgetItem* file = form_.FolderTree()->topLevelItem(0);
  ASSERT_EQ(file->childCount(), 2);
  ASSERT_EQ(file->child(1)->childCount(), 1);
  // Makes the node current, which lists it, and returns the subject in the first row: the data of
  // the node the reader was handed.
  const auto listed = [this](QTreeWidgetItem* item) {
    form_.FolderTree()->setCurrentItem(item);
    return form_.Messages()->data(form_.Messages()->index(0, 0)).toString().toStdString();
  };
  EXPECT_EQ(listed(file->child(0)), "11");
  // Both folders are called "Mail", so a lookup by name would give 11 here too.
  EXPECT_EQ(listed(file->child(1)), "22");
  EXPECT_EQ(listed(file->child(1)->child(0)), "33");
  EXPECT_EQ(file->child(1)->child(0)->text(0).toStdString(), "Deep");
  // The file's own node carries no folder.
  EXPECT_EQ(listed(file), "-1");
}

TEST_F(MainFormTest, BackEndsOnlyAWindowThatAMailboxOpened) {
  int chooser = 0;
  form_.showChooser = [&] { ++chooser; };
  form_.BackButton()->click();
  // A window not started with a mailbox goes back to the chooser and keeps the program running.
  EXPECT_EQ(chooser, 1);
  EXPECT_EQ(ended_, 0);
  form_.SetStartedWithMailbox(true);
  form_.BackButton()->click();
  EXPECT_EQ(ended_, 1);
}

// Takes name and content pairs in order; names may repeat, as the tests for replacing files need.
Mail MailWithAttachments(const std::vector<std::pair<std::string, std::string>>& files) {
  Mail m = MakeMail("body", "");
  for (const auto& [name, data] : files) m.attachments.emplace_back(name, std::vector<uint8_t>(data.begin(), data.end()));
  return m;
}

std::string FileText(const std::string& path) {
  const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Saving an attachment over a file of its name asks first, No being the
// default; only Yes replaces the file.
TEST_F(MainFormTest, AttachmentSaveAsksBeforeReplacingAFile) {
  // Both attachments share a name, so the content of the saved file shows that the chosen row, not
  // the name, picks the attachment.
  Load({MailWithAttachments({{"report.pdf", "first"}, {"report.pdf", "second"}})});
  Select(0);
  testsupport::WriteFileText(dir_.File("report.pdf"), "older");
  form_.AttachList()->setCurrentRow(0);
  std::string question;
  bool defaultIsNo = false;
  // AnswerSave would accept the message box; here the question has to be read and answered with
  // No, so the handlers are set up one by one.
  testsupport::WhenModal<TDirSelForm>([this](TDirSelForm* d) {
    d->SetDirectory(dir_.Path());
    d->accept();
  });
  testsupport::WhenModal<QMessageBox>([&](QMessageBox* box) {
    question = box->text().toStdString();
    defaultIsNo = box->defaultButton() == box->button(QMessageBox::No);
    box->button(QMessageBox::No)->click();
  });
  form_.SpeedButtonSaveAttachClick();
  EXPECT_NE(question.find(dir_.File("report.pdf")), std::string::npos) << question;
  EXPECT_TRUE(defaultIsNo);
  EXPECT_EQ(FileText(dir_.File("report.pdf")), "older");

  std::vector<std::string> asked;
  // Replaces the question box, so the next message box to appear is the confirmation that
  // AnswerSave closes.
  form_.confirmReplace = [&](const std::string& path) {
    asked.push_back(path);
    return true;
  };
  AnswerSave(dir_.Path());
  form_.SpeedButtonSaveAttachClick();
  EXPECT_EQ(FileText(dir_.File("report.pdf")), "first");
  EXPECT_EQ(confirmation_, "File has been saved: " + dir_.File("report.pdf"));
  // The second attachment of the same name asks too.
  form_.AttachList()->setCurrentRow(1);
  AnswerSave(dir_.Path());
  form_.SpeedButtonSaveAttachClick();
  EXPECT_EQ(FileText(dir_.File("report.pdf")), "second");
  // Two saves, two questions: a Yes given once does not carry over to the next file of that name.
  EXPECT_EQ(asked, (std::vector<std::string>{dir_.File("report.pdf"), dir_.File("report.pdf")}));
}

// A save that fails says so in a box, not only in the activity log.
TEST_F(MainFormTest, FailedAttachmentSaveIsShown) {
  Load({MailWithAttachments({{"notes.txt", "x"}})});
  Select(0);
  form_.AttachList()->setCurrentRow(0);
  // A folder of that name stands where the file would go.
  std::filesystem::create_directory(dir_.File("notes.txt"));
  // Agrees to any replacement, so that the failure comes from the writing and not from a refusal.
  form_.confirmReplace = [](const std::string&) { return true; };
  std::string shown;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  testsupport::WhenModal<TDirSelForm>([this](TDirSelForm* d) {
    d->SetDirectory(dir_.Path());
    d->accept();
  });
  // Caught here and not through AnswerSave, because the icon is checked as well as the text.
  testsupport::WhenModal<QMessageBox>([&](QMessageBox* box) {
    shown = box->text().toStdString();
    icon = box->icon();
    box->accept();
  });
  form_.SpeedButtonSaveAttachClick();
  EXPECT_EQ(shown, "Cannot create file \"" + dir_.File("notes.txt") + "\".");
  EXPECT_EQ(icon, QMessageBox::Critical);
  EXPECT_NE(form_.Log()->toPlainText().toStdString().find("error writing to file: " + dir_.File("notes.txt")),
            std::string::npos);
}

// "Save mail" into a folder that takes no file says so, for HTML as for RTF.
TEST_F(MainFormTest, FailedSaveMailIsShown) {
  Load({MakeMail("text", "<p>html</p>")});
  Select(0);
  for (const int page : {TMainForm::kTextPage, TMainForm::kHtmlPage}) {
    form_.Pages()->setCurrentIndex(page);
    // /proc takes no new files whatever the user's rights, which makes the failure dependable. The
    // error box is closed by the handler meant for the confirmation, so its text lands in
    // confirmation_.
    AnswerSave("/proc");
    form_.SaveButton()->click();
    // The message gives the base name without a number, such as /proc/Email.rtf for the text page.
    EXPECT_EQ(confirmation_,
              std::string("Cannot create file \"/proc/Email.") + (page == TMainForm::kHtmlPage ? "html" : "rtf") + "\".");
  }
}

// Header values show as the text they are, markup and entities included.
TEST_F(MainFormTest, HeaderPanelShowsTextNotMarkup) {
  Mail mail;
  // The mail comes from the real parser, not MakeMail, so its header table is built from these
  // header lines.
  ParseMailText(
      "Subject: Fish &amp; Chips\r\nFrom: \"<b>Evil</b> Name\" <evil@example.com>\r\n\r\nbody\r\n", mail);
  Load({mail});
  // Ticked before the message is selected, the reverse of HeaderPanelFollowsTheCheckBox, so the
  // panel has to fill on selection too.
  form_.HeaderCheck()->click();
  Select(0);
  const std::string shown = form_.HeaderView()->toPlainText().toStdString();
  // Rendered as markup, the entity would show as "&" and the <b> tags would vanish; both have to
  // survive as typed.
  EXPECT_NE(shown.find("Fish &amp; Chips"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\"<b>Evil</b> Name\" <evil@example.com>"), std::string::npos) << shown;
}

// Closing the window ends the message loop, also when the close comes before
// the loop runs (while a store given on the command line is still read).
TEST(MainFormClose, ClosingEndsTheMessageLoop) {
  for (const bool beforeTheLoop : {true, false}) {
    SCOPED_TRACE(beforeTheLoop ? "closed before the loop runs" : "closed while it runs");
    // The fixture is not used, since its endProgram only counts; here the window's own way of
    // ending the loop is under test.
    TMainForm form;
    form.show();
    if (beforeTheLoop)
      form.close();
    else
      QTimer::singleShot(0, &form, [&form] { form.close(); });
    bool stuck = false;
    // Bounds the wait: if closing does not end the loop, the timer ends it after 20 seconds with
    // exit code 1, so a hang becomes a failure.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&stuck] {
      stuck = true;
      QCoreApplication::exit(1);
    });
    guard.start(20000);
    // Code 0 comes from the window's close, 1 from the guard.
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(stuck);
    EXPECT_FALSE(form.isVisible());
  }
}

// A reader that could not read part of its store: one folder when the tree
// is built, items when a list is made.
class PartlyReadReader : public ScriptedReader {
 public:
  PartlyReadReader() : ScriptedReader({MakeMail("body", "")}) {}
  // Adds no folders, so the store's own node is the one to select.
  void AddFolders(FolderNode& /*fileNode*/) override { readProblem_ = "1 folder could not be read"; }
  void ListMails(FolderNode* node, MessageList& list) override {
    ScriptedReader::ListMails(node, list);
    // Set after the base class has listed its row. It overwrites the text left by AddFolders, so
    // the window has to pick up each problem after the call that caused it.
    readProblem_ = "2 items could not be read";
  }
};

TEST_F(MainFormTest, WhatCouldNotBeReadIsShownBesideThePath) {
  testsupport::WriteFileText(dir_.File("store.pst"), "x");
  form_.UseReader(std::make_unique<PartlyReadReader>());
  form_.AddMailFile(dir_.File("store.pst"));
  form_.FillFolderTree();
  form_.FolderTree()->setCurrentItem(form_.FolderTree()->topLevelItem(0));
  // The row that could be read is listed in spite of the problem.
  EXPECT_EQ(form_.Messages()->rowCount(), 1);
  // Both problems follow the path in the order they arose: the one from building the tree, then
  // the one from listing, joined by "; ".
  EXPECT_EQ(form_.InfoTop()->text().toStdString(),
            dir_.File("store.pst") + "  \u2014  1 folder could not be read; 2 items could not be read");
}

}  // namespace

