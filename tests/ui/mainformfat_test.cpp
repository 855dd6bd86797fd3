// The main window over a FAT volume that mkfs.fat and mtools make at test
// time: opening the drive, browsing its live and deleted files, the FAT
// options the drive takes, a refused cluster edit, and saving the selection
// through the window with the saved bytes compared with the originals.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "core/options.h"
#include "core/statusdlg.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "platform/folders.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/ui/mainformenv.h"
#include "tests/ui/modaldriver.h"
#include "ui/captionpanel.h"
#include "ui/optionsdialog.h"
#include "ui/treemodel.h"

namespace {

using mainformtest::MainFormEnv;

// None of the sizes is a multiple of 512, so with one 512-byte sector per cluster each file ends
// inside its last cluster: 3000 bytes take 6 clusters and use 440 bytes of the sixth. A save that
// wrote whole clusters would fail the byte comparison.
constexpr size_t kFatKeepSize = 3000, kInnerSize = 5000, kFatGoneSize = 7000;

// Each test gets its own image, mounted drive and window. SetUp leaves the drive open with the
// root listed; tests then drive the window through its actions and read results from the list, the
// recorded services and the saved files.
class MainFormFat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fattest::HaveFatTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    image = dir.File("vol.img");
    ASSERT_TRUE(fattest::MakeFat(image, 16384, {"-F", "16", "-s", "1"}));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/KEEP.TXT", kFatKeepSize, 1));
    ASSERT_EQ(fattest::Mtools("mmd", image, {"::/DIR"}), 0);
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/DIR/A.BIN", kInnerSize, 2));
    // The pattern seed, the last argument, differs for each file, so contents saved from the wrong
    // file do not compare equal.
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/GONE.TXT", kFatGoneSize, 3));
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/TOOL.EXE", 100, 4));
    // Runs before the deletion below, so files a derived fixture adds cannot take over the
    // clusters of GONE.TXT.
    AddFiles();
    // Deleting comes last among the writes, which keeps the file's data whole for the recovery
    // tests. FAT marks a deleted entry by overwriting the first byte of its name, hence the tests
    // look for _ONE.TXT.
    ASSERT_EQ(fattest::Mtools("mdel", image, {"::/GONE.TXT"}), 0);
    mounted = fattest::MountImage(image);
    ASSERT_TRUE(mounted.mounted);
    mounted.drive->Name = u"stick";
    // Both are process-wide, so values left by an earlier test are replaced before the window is
    // made.
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    std::filesystem::create_directory(dir.File("out"));
    form = &env.Make();
    // As the drive dialog leaves them for a FAT drive.
    form->Options->hasFAT = true;
    form->Options->useFAT = 2;
    form->Options->skipBadClus = true;
    // The scripted service hands over a plain pointer; the drive stays owned by mounted and must
    // outlive the window.
    env.services.chosenDrive = mounted.drive.get();
    form->OpenChosenDrive();
  }
  // Opens the drive again with other options; returns its FAT copy.
  uint8_t ReopenWith(bool hasFAT, uint8_t useFAT) {
    // Starts from 1 because SetUp left 2 here: a choice the window does not take then reads back
    // as 1, distinct from the 0 and 3 the tests ask for.
    mounted.drive->FATCopy = 1;
    form->Options->hasFAT = hasFAT;
    form->Options->useFAT = useFAT;
    form->OpenChosenDrive();
    return mounted.drive->FATCopy;
  }
  // Also runs after a skipped or failed SetUp, when there may be no window; resetting an empty
  // pointer does no harm. The window goes first, while the drive still exists. The save
  // environment must be reset because tests store lambdas in it that refer to their own local
  // variables.
  void TearDown() override {
    env.form.reset();
    ResetSaveEnvironment();
    SaveContext = TSaveContext();
  }

  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  // Compares the text of column 0 and gives the row, or -1 when the name is not listed. The answer
  // depends on the folder selected in the left tree at that moment.
  int RowOf(const std::string& name) const {
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      if (List()->model()->index(r, 0).data().toString().toStdString() == name) return r;
    return -1;
  }
  // The first name replaces the old selection and the others add to it. The last one also becomes
  // the current row, which matters to commands that act on the focused file.
  void Select(std::initializer_list<const char*> names) {
    bool first = true;
    for (const char* name : names) {
      const QModelIndex index = List()->model()->index(RowOf(name), 0);
      List()->selectionModel()->setCurrentIndex(
          index,
          (first ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Select) | QItemSelectionModel::Rows);
      first = false;
    }
  }
  static std::vector<uint8_t> Saved(const std::string& path) { return testsupport::ReadFileBytes(path); }
  // Puts further files into the image before it is opened.
  virtual void AddFiles() {}

  testsupport::TempDir dir;
  std::string image;
  // Declared before env, so it is destroyed after it: members go in reverse order, and the window
  // must not outlive its drive.
  fattest::MountedImage mounted;
  MainFormEnv env;
  // Not owned; env.form holds the window, and this pointer dangles once TearDown has reset it.
  TMainForm* form = nullptr;
};

TEST_F(MainFormFat, OpensTheVolumeWithTheFatOptions) {
  // The second copy, as SetUp's useFAT of 2 asked for.
  EXPECT_EQ(mounted.drive->FATCopy, 2);
  EXPECT_EQ(mounted.drive->SkipBadClusters, 1);
  EXPECT_EQ(form->State, 2);
  ASSERT_NE(form->NodeRoot, nullptr);
  ASSERT_NE(form->NodeDeleted, nullptr);
  EXPECT_EQ(form->TreeLeft->Selected(0), form->NodeRoot);
  EXPECT_GE(RowOf("KEEP.TXT"), 0);
  EXPECT_GE(RowOf("DIR"), 0);
  // A deleted file is listed under the Deleted node only, and the live file in turn is absent
  // there.
  EXPECT_LT(RowOf("_ONE.TXT"), 0);
  form->SelectTreeLeftNode(form->NodeDeleted);
  EXPECT_GE(RowOf("_ONE.TXT"), 0);
  EXPECT_LT(RowOf("KEEP.TXT"), 0);
  // A first cluster beyond 32 bits is refused; the file keeps its cluster.
  auto* model = static_cast<TTreeModel*>(List()->model());
  // The row is looked up while the Deleted folder is listed; column 3 holds the first cluster.
  const QModelIndex cluster = model->index(RowOf("_ONE.TXT"), 3);
  auto* file = dynamic_cast<TFATFile*>(model->NodeOf(cluster)->Data());
  ASSERT_NE(file, nullptr);
  const uint32_t before = file->Cluster;
  // The number is 2 to the power of 32, one more than a uint32_t holds. Cut to 32 bits it would
  // become 0, so the edit has to be judged before it is narrowed.
  model->setData(cluster, QStringLiteral("4294967296"));
  EXPECT_EQ(file->Cluster, before);
  ASSERT_EQ(env.boxes.boxes.size(), 1u);
  EXPECT_EQ(env.boxes.boxes[0].kind, MsgKind::Error);
}

TEST_F(MainFormFat, TakesOnlyAFatChoiceMadeForAFatDriveAndWithinItsCopies) {
  // 0 is a choice of its own and is taken, unlike the two cases below, which leave the 1 set by
  // ReopenWith.
  EXPECT_EQ(ReopenWith(true, 0), 0);
  EXPECT_EQ(ReopenWith(false, 0), 1);
  // mkfs.fat writes two FAT copies by default, so 3 names a copy the volume does not have.
  EXPECT_EQ(ReopenWith(true, 3), 1);
}

TEST_F(MainFormFat, SavesLiveAndDeletedFilesAndFoldersIntact) {
  testsupport::ScriptedPrompts prompts;
  // The root: a file and a folder. The save dialog proposes the first
  // selected row's name.
  Select({"KEEP.TXT", "DIR"});
  // Answers are queued before the command is triggered, since the prompts come up while trigger()
  // runs. Only the folder part decides here: both items land in out under their own names.
  prompts.AnswerDestination(dir.File("out/") + "DIR");
  env.Item("MenuSaveTo")->trigger();
  EXPECT_EQ(Saved(dir.File("out/KEEP.TXT")), fattest::Pattern(kFatKeepSize, 1));
  EXPECT_EQ(Saved(dir.File("out/DIR/A.BIN")), fattest::Pattern(kInnerSize, 2));
  // The deleted file, through the left toolbar's button.
  form->SelectTreeLeftNode(form->NodeDeleted);
  Select({"_ONE.TXT"});
  prompts.AnswerDestination(dir.File("out/") + "_ONE.TXT");
  env.form->findChild<QAbstractButton*>("ButtonSaveTo")->click();
  EXPECT_EQ(Saved(dir.File("out/_ONE.TXT")), fattest::Pattern(kFatGoneSize, 3));
  // No answer is left over, so each save asked for its destination exactly once.
  EXPECT_EQ(prompts.pending(), 0u);
  EXPECT_TRUE(form->Enabled());
  EXPECT_FALSE(StatusDialog.Visible());
  // One entry from the menu item and one from the toolbar button: both routes log the same text.
  EXPECT_EQ(env.log.Count("User selected: Save to"), 2);
}

TEST_F(MainFormFat, SaveAndViewOpensDocumentsButNeverRunsPrograms) {
  std::vector<std::string> opened;
  int started = 0;
  TSaveEnvironment& saving = SaveEnvironment();
  // Stands in for the desktop's opener: it records the path and returns 0, so no outside
  // application starts during the test.
  saving.OpenDocument = [&](const std::string& document, const std::string&) {
    opened.push_back(document);
    return 0;
  };
  saving.StartProgram = [&](const std::string&, const std::vector<std::string>&, const std::string&) {
    ++started;
    return 42;
  };
  // The folder of the image counts as the disk being recovered.
  const std::string source = dir.File("src/");
  std::filesystem::create_directory(source);
  // A prefix test: rfind with position 0 matches only at the start of the folder's path. The
  // source path is captured by value, so the lambda keeps its own copy.
  saving.OnSourceDisk = [source](const TCustomDrive&, const std::string& folder) {
    return folder.rfind(source, 0) == 0;
  };
  testsupport::ScriptedPrompts prompts;
  Select({"KEEP.TXT"});
  // Three answers for one command, used in this order: a destination on the source disk, OK to the
  // message refusing it, then a destination elsewhere.
  prompts.AnswerDestination(source + "KEEP.TXT");
  prompts.AnswerMessageBox(mrOk);
  prompts.AnswerDestination(dir.File("out/") + "KEEP.TXT");
  env.Item("MenuSaveAndView")->trigger();
  EXPECT_FALSE(std::filesystem::exists(source + "KEEP.TXT"));
  EXPECT_EQ(Saved(dir.File("out/KEEP.TXT")), fattest::Pattern(kFatKeepSize, 1));
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], dir.File("out/KEEP.TXT"));
  Select({"TOOL.EXE"});
  prompts.AnswerDestination(dir.File("out/") + "TOOL.EXE");
  env.Item("PopupSaveAndView")->trigger();
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/TOOL.EXE")));
  // Still the one document from before: the program was saved, but neither opened nor started.
  EXPECT_EQ(opened.size(), 1u);
  EXPECT_EQ(started, 0);
  EXPECT_EQ(prompts.pending(), 0u);
}

TEST_F(MainFormFat, ViewCommandsHandTheFocusedFileToTheViewer) {
  using View = mainformtest::ScriptedServices::View;
  auto& views = env.services.views;
  Select({"KEEP.TXT"});
  env.Item("MenuViewAsFile")->trigger();
  env.Item("PopupViewAsText")->trigger();
  env.Item("MenuViewAsHex")->trigger();
  // Enter on a file in the list views it as a file.
  QTest::keyClick(List(), Qt::Key_Return);
  // Asserted rather than expected, because the indexed checks below would read past the end if a
  // command had shown nothing.
  ASSERT_EQ(views.size(), 4u);
  for (const View& v : views) {
    EXPECT_EQ(v.name, u"KEEP.TXT");
    EXPECT_EQ(v.size, static_cast<int64_t>(kFatKeepSize));
  }
  EXPECT_EQ(views[0].mode, TViewMode::File);
  EXPECT_EQ(views[1].mode, TViewMode::Text);
  EXPECT_EQ(views[2].mode, TViewMode::Hex);
  EXPECT_EQ(views[3].mode, TViewMode::File);
  // 3000 bytes is far below the size at which the viewer asks first.
  EXPECT_TRUE(env.boxes.boxes.empty());
}

// The volume with a file just over the size the viewer asks about.
class MainFormFatLarge : public MainFormFat {
 protected:
  void AddFiles() override {
    // 10 * 1024 * 1024 + 1, a single byte past the limit of 10485760 named in the question.
    ASSERT_TRUE(fattest::PutFile(dir, image, "::/BIG.BIN", 10485761, 5));
  }
};

TEST_F(MainFormFatLarge, FilesOverTenMebibytesAreShownOnlyWhenTheUserAgrees) {
  auto& views = env.services.views;
  Select({"BIG.BIN"});
  // This answer holds for each box until it is changed, so both commands below are refused.
  env.boxes.answer = mrNo;
  env.Item("MenuViewAsFile")->trigger();
  env.Item("MenuViewAsText")->trigger();
  EXPECT_TRUE(views.empty());
  ASSERT_EQ(env.boxes.boxes.size(), 2u);
  EXPECT_EQ(env.boxes.boxes[0].text, "File size exceeds 10485760 Bytes. Continue anyway?");
  EXPECT_EQ(env.boxes.boxes[0].caption, "");
  env.boxes.answer = mrYes;
  env.Item("MenuViewAsText")->trigger();
  // The hex dump shows any size without asking.
  env.Item("MenuViewAsHex")->trigger();
  // The two refused questions plus one for the text view; the hex view adds none.
  EXPECT_EQ(env.boxes.boxes.size(), 3u);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].size, 10485761);
}

TEST_F(MainFormFat, AFileTheViewerCannotShowIsOpenedOutside) {
  std::vector<std::string> opened;
  TSaveEnvironment& saving = SaveEnvironment();
  saving.OpenDocument = [&](const std::string& document, const std::string&) {
    opened.push_back(document);
    return 0;
  };
  // Lets the temporary folder pass as lying on another disk, so the copy can be written without a
  // question.
  saving.OnSourceDisk = [](const TCustomDrive&, const std::string&) { return false; };
  // The viewer is still called but reports that it showed nothing, which makes the window save a
  // copy and open that instead.
  env.services.viewShows = false;
  Select({"KEEP.TXT"});
  env.Item("MenuViewAsFile")->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], PrivateTempFolder() + "/KEEP.TXT");
  EXPECT_EQ(Saved(opened[0]), fattest::Pattern(kFatKeepSize, 1));
  // Comes after the comparison above, which reads the copy from this folder.
  RemovePrivateTempFolder();
}

// The file list shows the folder selected in the tree, with the tree's name
// for it in its header: after the options are taken and after the Deleted
// folder was saved under a name of its own.
TEST_F(MainFormFat, ListShowsTheSelectedFolderAfterOptionsAndASaveUnderANewName) {
  // Counts rows that are neither hidden nor blank in column 0; the model's row count alone would
  // miss a list that holds rows but displays none.
  auto shownRows = [&] {
    int shown = 0;
    auto* view = static_cast<QTableView*>(List());
    for (int r = 0; r < view->model()->rowCount(); ++r)
      if (!view->isRowHidden(r) && !view->model()->index(r, 0).data().toString().isEmpty()) ++shown;
    return shown;
  };
  auto header = [&] { return env.form->findChild<TCaptionPanel*>("ElHeader2")->Text().toStdString(); };
  const int rootRows = shownRows();
  // Without this, an empty list would satisfy the later comparison with rootRows.
  ASSERT_GT(rootRows, 0);
  // Leaves the root first, so the check after the options dialog can tell that the window went
  // back to it.
  form->SelectTreeLeftNode(form->NodeDeleted);
  ASSERT_GT(shownRows(), 0);
  TOptionsDialog options;
  OptionsDialogSink = &options;
  // Has to be set up before the trigger, because the options dialog is accepted while trigger() is
  // still running.
  testsupport::WhenModal<TOptionsDialog>([](TOptionsDialog* d) { d->accept(); });
  env.Item("MenuOptions")->trigger();
  // The sink points at a local object, so it is cleared as soon as the command is done.
  OptionsDialogSink = nullptr;
  EXPECT_EQ(form->TreeLeft->Selected(0), form->NodeRoot);
  EXPECT_EQ(shownRows(), rootRows);
  EXPECT_FALSE(static_cast<QTableView*>(List())->isColumnHidden(0));
  EXPECT_GT(static_cast<QTableView*>(List())->columnWidth(0), 0);
  EXPECT_EQ(form->TreeRight->TopCount(), rootRows);
  EXPECT_EQ(header(), "Content of '/Root'");

  testsupport::ScriptedPrompts prompts;
  form->SelectTreeLeftNode(form->NodeDeleted);
  // The folder is written as Rescued, while the tree and the list header must go on calling it
  // Deleted.
  prompts.AnswerDestination(dir.File("out/") + "Rescued");
  env.Item("MenuSaveTo")->trigger();
  EXPECT_EQ(Saved(dir.File("out/Rescued/_ONE.TXT")), fattest::Pattern(kFatGoneSize, 3));
  EXPECT_EQ(header(), "Content of '/Deleted'");
  EXPECT_GT(shownRows(), 0);
  // The dates and numbers show whole.
  auto* view = static_cast<QTableView*>(List());
  for (int c = 1; c <= 3; ++c) {
    // The cast is needed to call this: QTableView declares sizeHintForColumn protected, while
    // QAbstractItemView has it public. The streamed number names the column when a check fails.
    EXPECT_GE(view->columnWidth(c), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c)) << c;
    EXPECT_GE(view->columnWidth(c), view->horizontalHeader()->sectionSizeHint(c)) << c;
  }
}

}  // namespace
