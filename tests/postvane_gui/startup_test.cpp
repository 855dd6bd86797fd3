// postvane's start-up in-process with its real windows: a store named on the
// command line opened in the main window, listed, read and its attachment
// saved; the chooser with a folder, the search it runs, and the language of
// the last "-lang".
#include "postvane/gui/startup.h"

#include <gtest/gtest.h>

#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "postvane/commandline.h"
#include "postvane/gui/chooseclientform.h"
#include "postvane/gui/directorylistbox.h"
#include "postvane/gui/dirselform.h"
#include "postvane/gui/drivecombobox.h"
#include "postvane/gui/findmailform.h"
#include "postvane/gui/mainform.h"
#include "postvane/gui/messagelistmodel.h"
#include "postvane/lang.h"
#include "postvane/stores/oextractor.h"
#include "tests/postvane/support/dbxbuilder.h"
#include "tests/support/scopedenv.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"

namespace {

namespace fs = std::filesystem;

// A message with a text body and one attached file.
std::string MessageWithAttachment(int n) {
  // The number n goes into the sender, subject, body and attachment name, so a test can tell which
  // message it opened: n = 1 gives "Body of report 1" and "report1.bin".
  const std::string num = std::to_string(n);
  return "From: Sender " + num + " <s" + num + "@example.org>\r\nTo: r@example.org\r\nSubject: Report " + num +
         "\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"BOUND\"\r\n\r\n"
         "--BOUND\r\nContent-Type: text/plain; charset=us-ascii\r\n\r\nBody of report " +
         num + "\r\n--BOUND\r\nContent-Type: application/octet-stream; name=\"report" + num +
         ".bin\"\r\nContent-Disposition: attachment; filename=\"report" + num +
         ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nQVRUQUNIRUQ=\r\n--BOUND--\r\n";
}

// Messages are numbered from 0. Just the text of the sample message is replaced, so the subject
// listed for message 1 is the sample's "Note 1", while the header inside its text says "Report 1".
std::vector<uint8_t> StoreBytes(int messages) {
  std::vector<dbxtest::Message> list;
  for (int i = 0; i < messages; ++i) {
    dbxtest::Message m = dbxtest::SampleMessage(i);
    m.text = MessageWithAttachment(i);
    list.push_back(m);
  }
  return dbxtest::BuildStore(list).bytes;
}

// Hooks that would end the program or show a message are replaced by ones that record the call, so
// a test can check it and go on. Both windows count into ended_, so its value does not tell which
// of them asked for the end.
class StartupTest : public testing::Test {
 protected:
  void SetUp() override {
    SetLangFolder(std::string(TEST_APP_DIR) + "/lang");
    program_.MainForm().endProgram = [this] { ++ended_; };
    program_.Chooser().endProgram = [this] { ++ended_; };
    program_.showUsage = [this](const std::string& text, const std::string&) { usage_ = text; };
    program_.showCannotOpen = [this](const std::string& text) { cannotOpen_ = text; };
  }
  // The language is shared by the whole process; without the reset, the German texts of
  // LastLanguageWins would reach later tests.
  void TearDown() override { SetLanguage("en"); }
  TMainForm& Main() { return program_.MainForm(); }
  std::string LogText() { return Main().Log()->toPlainText().toStdString(); }

  testsupport::TempDir dir_;
  // Members are built in this order: the folder exists before HOME points to it, and HOME is set
  // before the program object is built. Destruction runs in reverse, so the folder goes after the
  // program that uses it.
  testsupport::ScopedEnv home_{"HOME", dir_.Path()};
  PostvaneProgram program_;
  int ended_ = 0;
  std::string usage_;
  std::string cannotOpen_;
};

TEST_F(StartupTest, MailboxStoreIsListedReadAndItsAttachmentSaved) {
  testsupport::WriteFileBytes(dir_.File("Inbox.DBX"), StoreBytes(3));
  ASSERT_TRUE(program_.Start({"-mailbox", dir_.File("Inbox.DBX")}));
  EXPECT_TRUE(Main().isVisible());
  EXPECT_FALSE(program_.Chooser().isVisible());
  EXPECT_TRUE(Main().StartedWithMailbox());
  EXPECT_NE(dynamic_cast<OEXtractor*>(Main().CurrentReader()), nullptr);
  ASSERT_EQ(Main().FolderTree()->topLevelItemCount(), 1);
  EXPECT_EQ(Main().FolderTree()->topLevelItem(0)->text(0).toStdString(), "Inbox.DBX");

  Main().FolderTree()->setCurrentItem(Main().FolderTree()->topLevelItem(0));
  ASSERT_EQ(Main().Messages()->rowCount(), 3);
  EXPECT_EQ(Main().Messages()->Row(1).subject, "Note 1");

  // Row 1 is the message numbered 1, since the store was filled from 0; the body and the
  // attachment name below must carry the same number.
  Main().MessageView()->selectionModel()->select(Main().Messages()->index(1, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_NE(Main().CurrentMail(), nullptr);
  EXPECT_NE(Main().CurrentMail()->textBody.find("Body of report 1"), std::string::npos);
  ASSERT_TRUE(Main().Pages()->isTabVisible(TMainForm::kAttachPage));
  ASSERT_EQ(Main().AttachList()->count(), 1);
  EXPECT_EQ(Main().AttachList()->item(0)->text().toStdString(), "report1.bin");

  // "Save" starts in the home folder.
  fs::create_directory(dir_.File("out"));
  Main().AttachList()->setCurrentRow(0);
  std::string startedIn, confirmation;
  // Both handlers are set up before the click because the dialogs are modal, and the checks right
  // after it read startedIn and confirmation, which the handlers fill by reference. The first
  // sends the file to "out", the second takes the text that names the saved path.
  testsupport::WhenModal<TDirSelForm>([&](TDirSelForm* d) {
    startedIn = d->Directory();
    d->SetDirectory(dir_.File("out"));
    d->accept();
  });
  testsupport::WhenModal<QMessageBox>([&](QMessageBox* box) {
    confirmation = box->text().toStdString();
    box->accept();
  });
  Main().SpeedButtonSaveAttachClick();
  EXPECT_EQ(startedIn, dir_.Path());
  const std::vector<uint8_t> saved = testsupport::ReadFileBytes(dir_.File("out/report1.bin"));
  EXPECT_EQ(std::string(saved.begin(), saved.end()), "ATTACHED");
  EXPECT_EQ(confirmation, "File has been saved: " + dir_.File("out/report1.bin"));

  // With a store named on the command line, "Back" ends the program; after a search from the
  // chooser it returns there and ended_ stays 0.
  Main().BackButton()->click();
  EXPECT_EQ(ended_, 1);
}

TEST_F(StartupTest, MailboxEmlStoreUsesTheLiveMailReader) {
  // The reader made here is a temporary that lives until the condition is evaluated, long enough
  // for the cast to look at its type. Getting an OEXtractor for this client type skips the test.
  if (dynamic_cast<OEXtractor*>(CreateXtractor(MailClientType::WindowsLiveMail).get()))
    GTEST_SKIP() << "the Windows Live Mail reader is not built yet";
  testsupport::WriteFileText(dir_.File("message.eml"),
                             "From: a@example.org\r\nSubject: Single\r\n\r\nThe only message.\r\n");
  ASSERT_TRUE(program_.Start({"-mailbox", dir_.File("message.eml")}));
  Main().FolderTree()->setCurrentItem(Main().FolderTree()->topLevelItem(0));
  ASSERT_GE(Main().Messages()->rowCount(), 1);
  Main().MessageView()->selectionModel()->select(Main().Messages()->index(0, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ASSERT_NE(Main().CurrentMail(), nullptr);
  EXPECT_NE(Main().CurrentMail()->textBody.find("The only message."), std::string::npos);
}

// A folder given as mailbox does not open the main window: the chooser appears at that folder with
// its folder list and drive box disabled. Start still returns true, since a window is left to work
// with.
TEST_F(StartupTest, MailboxFolderLocksTheChooserThere) {
  ASSERT_TRUE(program_.Start({"-mailbox", dir_.Path()}));
  EXPECT_TRUE(program_.Chooser().isVisible());
  EXPECT_FALSE(Main().isVisible());
  EXPECT_EQ(program_.Chooser().DirList()->Directory(), dir_.Path());
  EXPECT_FALSE(program_.Chooser().DirList()->isEnabled());
  EXPECT_FALSE(program_.Chooser().DriveBox()->isEnabled());
  EXPECT_NE(LogText().find("Warning: no such file: " + dir_.Path()), std::string::npos);
}

// A Netscape/Thunderbird mailbox has no extension: its "From " line tells.
TEST_F(StartupTest, MailboxWithoutExtensionIsReadAsMbox) {
  testsupport::WriteFileText(dir_.File("Inbox"),
                             "From a@example.org Sat Jan  1 00:00:00 2005\nSubject: First\n\none\n"
                             "From b@example.org Sat Jan  1 00:00:00 2005\nSubject: Second\n\ntwo\n");
  ASSERT_TRUE(program_.Start({"-mailbox", dir_.File("Inbox")}));
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().MailClientTypeValue(), static_cast<int>(MailClientType::NetscapeMozilla));
  Main().FolderTree()->setCurrentItem(Main().FolderTree()->topLevelItem(0));
  // Each "From " line starts a message, so the two in the file give two rows, and row 1 is the
  // later one.
  ASSERT_EQ(Main().Messages()->rowCount(), 2);
  EXPECT_EQ(Main().Messages()->Row(1).subject, "Second");
  EXPECT_EQ(cannotOpen_, "");
}

TEST_F(StartupTest, OtherKindOfFileSaysWhyAndUsageEndAtOnce) {
  testsupport::WriteFileText(dir_.File("notes.txt"), "x");
  EXPECT_FALSE(program_.Start({"-mailbox", dir_.File("notes.txt")}));
  EXPECT_FALSE(Main().isVisible());
  EXPECT_FALSE(program_.Chooser().isVisible());
  EXPECT_EQ(cannotOpen_, CannotOpenText(dir_.File("notes.txt")));
  // The second program object has none of the fixture's hooks, so showUsage must be set before
  // Start. Caption and text are joined so that one comparison covers both.
  PostvaneProgram second;
  std::string usage;
  second.showUsage = [&](const std::string& text, const std::string& caption) { usage = caption + ": " + text; };
  EXPECT_FALSE(second.Start({"/?"}));
  EXPECT_EQ(usage, "Usage: postvane.exe -showremovableonly -lang en -mailbox mailbox/folder");
}

TEST_F(StartupTest, NoArgumentsShowTheChooserAtHome) {
  ASSERT_TRUE(program_.Start({}));
  EXPECT_TRUE(program_.Chooser().isVisible());
  EXPECT_EQ(program_.Chooser().DirList()->Directory(), dir_.Path());
  EXPECT_TRUE(program_.Chooser().DriveBox()->ShowDriveTypeFixed);
  EXPECT_EQ(program_.Chooser().windowTitle().toStdString(), "Postvane v1.4.0.11");
  EXPECT_EQ(program_.Chooser().Button(MailClientType::Becky)->text().toStdString(), "Becky");
}

// Without fixed drives the chooser gets no start folder, even though HOME is set: the directory is
// an empty string and the list has no entries.
TEST_F(StartupTest, RemovableOnlyLeavesTheFolderListEmpty) {
  ASSERT_TRUE(program_.Start({"-showremovableonly"}));
  EXPECT_FALSE(program_.Chooser().DriveBox()->ShowDriveTypeFixed);
  EXPECT_EQ(program_.Chooser().DirList()->Directory(), "");
  EXPECT_EQ(program_.Chooser().DirList()->count(), 0);
}

TEST_F(StartupTest, LastLanguageWins) {
  ASSERT_TRUE(program_.Start({"-lang", "ja", "-lang", "ge"}));
  // The literal is split after \xBC because a hex escape takes in all hex digits that follow, and
  // the "c" of "ck" is one; unsplit, it would read as \xBCc.
  EXPECT_EQ(Main().BackButton()->text().toStdString(),
            "Zur\xC3\xBC"
            "ck");
}

TEST_F(StartupTest, ClientButtonSearchesAndOpensTheStoresFound) {
  testsupport::WriteFileBytes(dir_.File(".mail/a/Inbox.dbx"), {});
  fs::create_directories(dir_.File(".mail/a"));
  testsupport::WriteFileBytes(dir_.File(".mail/a/Inbox.dbx"), StoreBytes(1));
  fs::create_directories(dir_.File("b"));
  testsupport::WriteFileBytes(dir_.File("b/Sent.dbx"), StoreBytes(2));
  testsupport::WriteFileText(dir_.File("b/other.txt"), "x");
  ASSERT_TRUE(program_.Start({}));
  program_.Chooser().Button(MailClientType::OutlookExpress)->click();
  EXPECT_FALSE(program_.Chooser().isVisible());
  EXPECT_FALSE(program_.FindForm().isVisible());
  EXPECT_TRUE(Main().isVisible());
  std::vector<std::string> files = Main().MailFiles();
  // The test does not depend on the order in which stores are found, so the list is sorted first;
  // ".mail" comes before "b" because a dot sorts below letters.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{dir_.File(".mail/a/Inbox.dbx"), dir_.File("b/Sent.dbx")}));
  EXPECT_EQ(Main().FolderTree()->topLevelItemCount(), 2);
  EXPECT_EQ(program_.FindForm().ProgressBar()->maximum(), 2);
  EXPECT_NE(LogText().find("Setting mail client type=0"), std::string::npos);

  // "Back" goes to the chooser; a new search replaces the store list.
  Main().BackButton()->click();
  EXPECT_EQ(ended_, 0);
  EXPECT_TRUE(program_.Chooser().isVisible());
  // No store of this client was written, so an empty list shows that the results of the first
  // search were dropped and not added to.
  program_.Chooser().Button(MailClientType::Outlook)->click();
  EXPECT_TRUE(Main().MailFiles().empty());
  EXPECT_EQ(Main().FolderTree()->topLevelItemCount(), 0);
}

TEST_F(StartupTest, ClientButtonSearchesTheHighlightedFolder) {
  fs::create_directories(dir_.File("chosen"));
  fs::create_directories(dir_.File("zother"));
  testsupport::WriteFileBytes(dir_.File("chosen/Inbox.dbx"), StoreBytes(1));
  testsupport::WriteFileBytes(dir_.File("zother/Sent.dbx"), StoreBytes(1));
  ASSERT_TRUE(program_.Start({}));
  TDirectoryListBoxEx& list = *program_.Chooser().DirList();
  ASSERT_EQ(list.Directory(), dir_.Path());
  // The entry is highlighted but not opened. A search of the whole home folder would also find the
  // store in "zother", so a single result shows that the highlighted folder was used.
  for (int i = 0; i < list.count(); ++i)
    if (list.item(i)->text().trimmed() == "chosen") list.setCurrentRow(i);
  program_.Chooser().Button(MailClientType::OutlookExpress)->click();
  EXPECT_EQ(program_.FindForm().SearchFolder(), dir_.File("chosen"));
  EXPECT_EQ(Main().MailFiles(), std::vector<std::string>{dir_.File("chosen/Inbox.dbx")});
}

TEST_F(StartupTest, ClosingTheSearchWindowCancelsTheSearch) {
  for (const char* sub : {"a", "b", "c"}) {
    fs::create_directories(dir_.File(sub));
    testsupport::WriteFileBytes(dir_.File(std::string(sub) + "/x.dbx"), StoreBytes(1));
  }
  testsupport::WriteFileBytes(dir_.File("top.dbx"), StoreBytes(1));
  ASSERT_TRUE(program_.Start({}));
  int entered = 0;
  // The first folder entered is the search folder itself, where top.dbx is found. The second is
  // one of a, b and c, and closing there must keep its x.dbx out of the list, whichever it is.
  // Comparing with == makes the hook call close() once. What was found before the cancel is kept,
  // and the main window opens with it.
  program_.FindForm().onEnterFolder = [&](const std::string&) {
    if (++entered == 2) program_.FindForm().close();
  };
  program_.Chooser().Button(MailClientType::OutlookExpress)->click();
  EXPECT_TRUE(program_.FindForm().Cancelled());
  EXPECT_TRUE(Main().isVisible());
  EXPECT_EQ(Main().MailFiles(), std::vector<std::string>{dir_.File("top.dbx")});
  EXPECT_EQ(ended_, 0);
}

TEST_F(StartupTest, ClosingTheChooserEndsTheProgram) {
  ASSERT_TRUE(program_.Start({}));
  // The end is asked for through the hook from SetUp, so the test process itself lives on.
  program_.Chooser().close();
  EXPECT_EQ(ended_, 1);
}

}  // namespace
