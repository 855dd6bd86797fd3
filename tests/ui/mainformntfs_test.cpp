// The main window over an NTFS volume that mkntfs makes and ntfs-3g fills
// at test time: opening the drive with the bad-cluster option, and the MFT
// entry cells of files and folders edited in place.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <sys/stat.h>

#include "core/options.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"
#include "tests/ui/mainformenv.h"
#include "ui/treemodel.h"

namespace {

using mainformtest::MainFormEnv;

class MainFormNtfs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    volume_ = new ntfstest::NtfsVolume(4, 4096, [](const ntfstest::NtfsMount& m) {
      return ntfstest::PutFile(m.File("file.bin"), ntfstest::Pattern(5000, 1)) &&
             mkdir(m.File("folder").c_str(), 0755) == 0 &&
             ntfstest::PutFile(m.File("folder/inner.txt"), ntfstest::Pattern(10, 2));
    });
  }
  static void TearDownTestSuite() {
    delete volume_;
    volume_ = nullptr;
  }
  void SetUp() override {
    if (!volume_->Ok()) GTEST_SKIP() << volume_->Why();
    mounted = ntfstest::MountImage(volume_->Image());
    ASSERT_TRUE(mounted.mounted);
    form = &env.Make();
    form->Options->skipBadClus = true;
    env.services.chosenDrive = mounted.drive.get();
    form->OpenChosenDrive();
  }
  void TearDown() override { env.form.reset(); }

  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  TTreeModel* Model() const { return static_cast<TTreeModel*>(List()->model()); }
  // The cell of the row of that name in the given column.
  QModelIndex Cell(const std::string& name, int column) const {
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
  auto* file = dynamic_cast<TNTFSFile*>(Model()->NodeOf(fileCell)->Data());
  auto* folder = dynamic_cast<TNTFSDirectory*>(Model()->NodeOf(folderCell)->Data());
  ASSERT_NE(file, nullptr);
  ASSERT_NE(folder, nullptr);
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
  Model()->setData(folderCell, QStringLiteral("281474976710656"));
  EXPECT_EQ(file->MFTfileRef, 70);
  EXPECT_EQ(folder->MFTfileRef, 71);
  ASSERT_EQ(env.boxes.boxes.size(), 2u);
  EXPECT_EQ(env.boxes.boxes[0].kind, MsgKind::Error);
  EXPECT_EQ(env.boxes.boxes[1].kind, MsgKind::Error);
}

}  // namespace
