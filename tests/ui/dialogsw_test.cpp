/*
 * Drives the open, save and destination dialogs through real QFileDialog windows and checks the
 * names, files, filter and options they hand back. Each test first registers a WhenModal callback
 * and then calls Execute, which does not return until the callback has closed the dialog; results
 * are read after that. The fixture puts two files in a temporary folder, one with a name far
 * outside ASCII, so that a lossy conversion of names would show.
 */
#include "ui/dialogsw.h"

#include <QFileDialog>
#include <algorithm>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "core/prompts.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"
#include "ui/qtprompts.h"

namespace {

using testsupport::TempDir;
using testsupport::WhenModal;
using testsupport::WriteFileText;

// Types text into the dialog's name field and confirms.
void TypeAndAccept(QFileDialog* d, const QString& text) {
  // An ASSERT in a helper leaves only the helper. Without the name field the dialog would not be
  // accepted here, and the calling test would go on.
  auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(edit, nullptr);
  edit->setText(text);
  // QFileDialog declares accept() protected, while QDialog has it public. The call is virtual, so
  // the file dialog's own checks still run.
  static_cast<QDialog*>(d)->accept();
}

class DialogsWTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFileText(dir.File(kName), "x");
    WriteFileText(dir.File("b.txt"), "y");
  }
  // The escaped bytes are one four-byte UTF-8 character, which takes two UTF-16 units in a
  // QString.
  static constexpr const char* kName = "Ünïcødé 日本 \xF0\x9F\x98\x80.txt";
  TempDir dir;
};

TEST_F(DialogsWTest, OpenReturnsNamesUnchanged) {
  TOpenDialogW open;
  open.SetInitialDir(dir.Path() + "/");
  EXPECT_EQ(open.InitialDir(), dir.Path());
  int shows = 0, closes = 0;
  open.OnShow = [&] { ++shows; };
  open.OnClose = [&] { ++closes; };
  std::string whileOpen;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    EXPECT_EQ(d->directory().absolutePath(), QString::fromStdString(dir.Path()));
    testsupport::TypeFileName(d, kName);
    // Read before the dialog is accepted: the typed name must be visible through FileName()
    // already while the dialog is open.
    whileOpen = open.FileName();
    static_cast<QDialog*>(d)->accept();
  });
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FileName(), dir.File(kName));
  EXPECT_EQ(whileOpen, dir.File(kName));
  EXPECT_EQ(open.Files(), std::vector<std::string>{dir.File(kName)});
  EXPECT_EQ(shows, 1);
  EXPECT_EQ(closes, 1);
}

TEST_F(DialogsWTest, CancelLeavesNameAndFilesUnchanged) {
  TOpenDialogW open;
  open.SetFileName(dir.File("b.txt"));
  WhenModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_FALSE(open.Execute());
  EXPECT_EQ(open.FileName(), dir.File("b.txt"));
  EXPECT_TRUE(open.Files().empty());
}

TEST_F(DialogsWTest, MultiSelectGivesEveryPath) {
  TOpenDialogW open;
  open.Options |= OpenOptions({ofAllowMultiSelect});
  open.SetInitialDir(dir.Path());
  WhenModal<QFileDialog>([](QFileDialog* d) {
    // Several names are typed as one text, each in double quotes with a space between, the form in
    // which QFileDialog takes more than one file.
    TypeAndAccept(d, QStringLiteral("\"b.txt\" \"") + QString::fromUtf8(kName) + QStringLiteral("\""));
  });
  ASSERT_TRUE(open.Execute());
  std::vector<std::string> files = open.Files();
  // Sorted because the order in which the dialog returns the files does not matter here.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{dir.File("b.txt"), dir.File(kName)}));
}

TEST_F(DialogsWTest, FilterIndexSelectsAndReportsTheFilter) {
  TOpenDialogW open;
  open.SetFilter(u"Text files (*.txt)|*.txt|All files|*.*");
  // Filter numbers start at 1: 2 preselects "All files", and choosing the text filter below makes
  // FilterIndex() report 1.
  open.SetFilterIndex(2);
  open.SetInitialDir(dir.Path());
  WhenModal<QFileDialog>([](QFileDialog* d) {
    EXPECT_EQ(d->nameFilters(), (QStringList{QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(d->selectedNameFilter(), QStringLiteral("All files (*)"));
    d->selectNameFilter(QStringLiteral("Text files (*.txt)"));
    TypeAndAccept(d, QStringLiteral("b.txt"));
  });
  ASSERT_TRUE(open.Execute());
  EXPECT_EQ(open.FilterIndex(), 1);
}

TEST_F(DialogsWTest, CanCloseFalseKeepsTheDialogOpen) {
  TOpenDialogW open;
  open.SetInitialDir(dir.Path());
  int asked = 0;
  // The first call compares 1 > 1 and refuses, the second 2 > 1 and lets the dialog close.
  open.OnCanClose = [&] { return ++asked > 1; };
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    testsupport::TypeFileName(d, "b.txt");
    static_cast<QDialog*>(d)->accept();
    EXPECT_TRUE(d->isVisible());
    static_cast<QDialog*>(d)->accept();
  });
  EXPECT_TRUE(open.Execute());
  EXPECT_EQ(asked, 2);
}

TEST_F(DialogsWTest, SaveAddsDefaultExtensionAndReportsADifferentOne) {
  TSaveDialogW save;
  save.DefaultExt = u"txt";
  save.SetInitialDir(dir.Path());
  WhenModal<QFileDialog>([](QFileDialog* d) {
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    TypeAndAccept(d, QStringLiteral("report"));
  });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), dir.File("report.txt"));
  EXPECT_FALSE(HasOption(save.Options, ofExtensionDifferent));
  // The same object runs again, so the option is seen going from unset to set: "report" was
  // completed with the default extension, "report.log" keeps its own.
  WhenModal<QFileDialog>([](QFileDialog* d) { TypeAndAccept(d, QStringLiteral("report.log")); });
  ASSERT_TRUE(save.Execute());
  EXPECT_EQ(save.FileName(), dir.File("report.log"));
  EXPECT_TRUE(HasOption(save.Options, ofExtensionDifferent));
}

TEST_F(DialogsWTest, DestinationChoiceThroughThePromptWindow) {
  TQtPrompts prompts;
  PromptSink = &prompts;
  TDirSelectDialog choice;
  choice.SetDirectory(dir.Path() + "/");
  QString title, proposed;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle();
    proposed = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
    EXPECT_EQ(d->directory().absolutePath(), QString::fromStdString(dir.Path()));
    TypeAndAccept(d, QString::fromUtf8(kName));  // an existing name: no overwrite question
  });
  bool ok = choice.Execute();
  // Cleared before the assertions, since a failing ASSERT returns at once and would leave the
  // global pointing at the local prompts.
  PromptSink = nullptr;
  ASSERT_TRUE(ok);
  EXPECT_EQ(title, QStringLiteral("Select Directory..."));
  EXPECT_EQ(proposed, QStringLiteral("recovery.dat"));
  EXPECT_EQ(choice.GetDirectory(), dir.Path() + "/");
  EXPECT_EQ(choice.GetFileName(), kName);
}

}  // namespace
