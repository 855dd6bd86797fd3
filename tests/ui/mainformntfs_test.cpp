// The main window over an NTFS volume that mkntfs makes and ntfs-3g fills
// at test time: opening the drive with the bad-cluster option, the MFT
// entry cells of files and folders edited in place, and the deleted files
// shown and saved from the drive's "Deleted" folder.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <sys/stat.h>
#include <unistd.h>

#include "core/options.h"
#include "core/statusdlg.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/ui/mainformenv.h"
#include "ui/treemodel.h"

namespace {

using mainformtest::MainFormEnv;

// The volume is made once and shared by the tests, while each test mounts its image again and
// opens it in a window of its own.
class MainFormNtfs : public ::testing::Test {
 protected:
  // The && chain stops at the first step that fails. The files to be deleted are written in full
  // before they are unlinked, and old/x.txt goes before its folder because rmdir removes empty
  // folders only.
  static void SetUpTestSuite() {
    volume_ = new ntfstest::NtfsVolume(4, 4096, [](const ntfstest::NtfsMount& m) {
      // The numbers given to Pattern for gone.bin (6000, 3) and x.txt (3000, 4) are repeated where
      // the saved files are compared, so they must change together.
      return ntfstest::PutFile(m.File("file.bin"), ntfstest::Pattern(5000, 1)) &&
             mkdir(m.File("folder").c_str(), 0755) == 0 &&
             ntfstest::PutFile(m.File("folder/inner.txt"), ntfstest::Pattern(10, 2)) &&
             ntfstest::PutFile(m.File("gone.bin"), ntfstest::Pattern(6000, 3)) &&
             mkdir(m.File("old").c_str(), 0755) == 0 &&
             ntfstest::PutFile(m.File("old/x.txt"), ntfstest::Pattern(3000, 4)) &&
             unlink(m.File("gone.bin").c_str()) == 0 && unlink(m.File("old/x.txt").c_str()) == 0 &&
             rmdir(m.File("old").c_str()) == 0;
    });
  }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
  }
  void SetUp() override {
    // A skip leaves SetUp here, yet googletest still calls TearDown, which therefore has to cope
    // with a window that was never made.
    if (!volume_->Ok()) GTEST_SKIP() << volume_->Why();
    // SaveOptions and SaveContext are globals; fresh values keep one test's saving from reaching
    // the next.
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    mounted = ntfstest::MountImage(volume_->Image());
    ASSERT_TRUE(mounted.mounted);
    form = &env.Make();
    form->Options->skipBadClus = true;
    env.services.chosenDrive = mounted.drive.get();
    form->OpenChosenDrive();
  }
  // The window goes first, while the mounted drive it shows still exists.
  void TearDown() override {
    env.form.reset();
    ResetSaveEnvironment();
    SaveContext = TSaveContext();
  }

  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  TTreeModel* Model() const { return static_cast<TTreeModel*>(List()->model()); }
  // The cell of the row of that name in the given column.
  QModelIndex Cell(const std::string& name, int column) const {
    // The first row whose column 0 text matches wins. With no match the index is invalid, which
    // the tests use to tell that an item is not listed.
    for (int r = 0; r < Model()->rowCount(); ++r)
      if (Model()->index(r, 0).data().toString().toStdString() == name) return Model()->index(r, column);
    return {};
  }

  static ntfstest::NtfsVolume* volume_;
  ntfstest::MountedImage mounted;
  MainFormEnv env;
  TMainForm* form = nullptr;
};

ntfstest::NtfsVolume* MainFormNtfs::volume_ = nullptr;

// The same drive is opened twice in one window. The flag goes from 1 to 0, so each opening applies
// the option afresh.
TEST_F(MainFormNtfs, OpensTheVolumeWithTheBadClusterOption) {
  EXPECT_EQ(mounted.drive->SkipBadClusters, 1);
  form->Options->skipBadClus = false;
  form->OpenChosenDrive();
  EXPECT_EQ(mounted.drive->SkipBadClusters, 0);
  EXPECT_TRUE(Cell("file.bin", 0).isValid());
  EXPECT_TRUE(Cell("folder", 0).isValid());
}

TEST_F(MainFormNtfs, MftEntryCellsOfFilesAndFolders) {
  const QModelIndex fileCell = Cell("file.bin", 3), folderCell = Cell("folder", 3);
  ASSERT_TRUE(fileCell.isValid() && folderCell.isValid());
  // dynamic_cast gives null if the row holds another kind of item, so these lines also check that
  // file and folder rows carry their NTFS classes.
  auto* file = dynamic_cast<TNTFSFile*>(Model()->NodeOf(fileCell)->Data());
  auto* folder = dynamic_cast<TNTFSDirectory*>(Model()->NodeOf(folderCell)->Data());
  ASSERT_NE(file, nullptr);
  ASSERT_NE(folder, nullptr);
  // A value other than 0 is needed, or the later check for 0 would pass even if the edit left the
  // field alone.
  file->MFTsec = 12345;  // as if found by its sector
  Model()->setData(fileCell, QStringLiteral("70"));
  EXPECT_EQ(file->MFTfileRef, 70);
  EXPECT_EQ(file->MFTsec, 0) << "the record is read by the new number";
  Model()->setData(folderCell, QStringLiteral("71"));
  EXPECT_EQ(folder->MFTfileRef, 71);
  EXPECT_TRUE(env.boxes.boxes.empty());

  // Not a number, and beyond the 48 bits of an MFT reference: refused, the
  // items keep their entries.
  Model()->setData(fileCell, QStringLiteral("seventy"));
  // 281474976710656 is 2^48, the first number that needs a 49th bit; the largest that fits is one
  // less.
  Model()->setData(folderCell, QStringLiteral("281474976710656"));
  EXPECT_EQ(file->MFTfileRef, 70);
  EXPECT_EQ(folder->MFTfileRef, 71);
  ASSERT_EQ(env.boxes.boxes.size(), 2u);
  EXPECT_EQ(env.boxes.boxes[0].kind, MsgKind::Error);
  EXPECT_EQ(env.boxes.boxes[1].kind, MsgKind::Error);
}

TEST_F(MainFormNtfs, ShowsAndSavesDeletedFiles) {
  ASSERT_NE(form->NodeDeleted, nullptr);
  EXPECT_FALSE(Cell("gone.bin", 0).isValid()) << "the root shows live files only";
  form->SelectTreeLeftNode(form->NodeDeleted);
  ASSERT_TRUE(Cell("gone.bin", 0).isValid());
  EXPECT_TRUE(Cell("old", 0).isValid());
  EXPECT_FALSE(Cell("file.bin", 0).isValid());
  EXPECT_EQ(Cell("gone.bin", 4).data().toString().toStdString(), "good");
  // One child only: old is a folder, while gone.bin is a file and appears in the list alone.
  EXPECT_EQ(form->NodeDeleted->ChildCount(), 1) << "the deleted folder is in the folder tree";
  EXPECT_FALSE(StatusDialog.Visible());

  testsupport::TempDir out;
  testsupport::ScriptedPrompts prompts;
  List()->selectionModel()->setCurrentIndex(Cell("gone.bin", 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // The answer is queued first because the destination is asked for while trigger() is running.
  prompts.AnswerDestination(out.File("gone.bin"));
  env.Item("MenuSaveTo")->trigger();
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("gone.bin")), ntfstest::Pattern(6000, 3));
  // The deleted folder with its deleted file.
  form->SelectTreeLeftNode(form->NodeDeleted->Child(0));
  ASSERT_TRUE(Cell("x.txt", 0).isValid());
  List()->selectionModel()->setCurrentIndex(Cell("x.txt", 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  prompts.AnswerDestination(out.File("x.txt"));
  env.Item("MenuSaveTo")->trigger();
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("x.txt")), ntfstest::Pattern(3000, 4));
  EXPECT_EQ(prompts.pending(), 0u);
}

}  // namespace
