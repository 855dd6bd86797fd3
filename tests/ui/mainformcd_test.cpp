// The main window over an ISO image that xorriso makes at test time with a
// Joliet tree: the image opened through the drive dialog is listed as a CD
// drive, opens in the window, its nested Joliet folders are browsed through
// the folder tree, and a file saved from the deepest one is intact. Wipe
// stays off on a CD.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/statusdlg.h"
#include "engine/devices/devicelist.h"
#include "engine/model/drivelist.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "tests/support/scriptedprompts.h"
#include "tests/ui/mainformenv.h"
#include "ui/drivedialog.h"

namespace {

namespace fs = std::filesystem;
using mainformtest::MainFormEnv;

// Not a multiple of the 2048-byte sector, so the last sector is partial.
constexpr size_t kReportSize = 70000;

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class MainFormCd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::HaveProgram("xorriso")) GTEST_SKIP() << "xorriso is not installed";
    const std::string src = dir.File("src");
    fs::create_directories(src + "/Projekte/Übersicht/2024 Berichte");
    testsupport::WriteFileBytes(src + "/Projekte/Übersicht/2024 Berichte/Jahresbericht März.dat", Pattern(kReportSize));
    testsupport::WriteFileBytes(src + "/top.txt", std::vector<uint8_t>(10, 'x'));
    image = dir.File("disc.iso");
    std::string out;
    ASSERT_EQ(testsupport::Run({"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-o", image, src}, &out),
              0)
        << out;
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    fs::create_directory(dir.File("out"));
    form = &env.Make();
    // The image and the destination share the test's folder.
    form->Options->allowSavingOnSameDevice = true;
  }
  void TearDown() override {
    dialog.reset();
    env.form.reset();
    ResetSaveEnvironment();
    SaveContext = TSaveContext();
  }

  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  int RowOf(const std::string& name) const {
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      if (List()->model()->index(r, 0).data().toString().toStdString() == name) return r;
    return -1;
  }
  // Opens the folder below node that is shown with that caption; nullptr
  // when there is none.
  ITreeNode* Open(ITreeNode* node, const std::string& caption) {
    form->ExpandTreeLeftNode(node);
    for (int i = 0; i < node->ChildCount(); ++i) {
      ITreeNode* child = node->Child(i);
      if (Utf16ToUtf8(child->Cell(0)) == caption) {
        form->SelectTreeLeftNode(child);
        return child;
      }
    }
    return nullptr;
  }

  testsupport::TempDir dir;
  std::string image;
  MainFormEnv env;
  TMainForm* form = nullptr;
  std::unique_ptr<TDriveDlg> dialog;
};

TEST_F(MainFormCd, IsoImageOpensAsCdAndSavesAFileFromANestedJolietFolderIntact) {
  dialog = std::make_unique<TDriveDlg>();
  ASSERT_TRUE(dialog->OpenImage(image));
  ASSERT_EQ(form->DriveList->Count(), 1);
  TCustomDrive* drive = form->DriveList->Items(0);
  EXPECT_EQ(drive->Device->DeviceType, dtCDROM);
  ASSERT_EQ(dialog->TreeLog()->topLevelItemCount(), 1);
  EXPECT_NE(dialog->TreeLog()->topLevelItem(0)->text(0).toStdString().find("on Image file: disc.iso"),
            std::string::npos);

  env.services.chosenDrive = drive;
  form->OpenChosenDrive();
  EXPECT_EQ(form->State, 2);
  ASSERT_NE(form->NodeRoot, nullptr);
  ITreeNode* node = form->NodeRoot;
  for (const char* caption :
       {"Session 1", "Track 1 (Data)", "ISO9660-Supplementary", "Projekte", "Übersicht", "2024 Berichte"}) {
    node = Open(node, caption);
    ASSERT_NE(node, nullptr) << caption;
  }
  const int row = RowOf("Jahresbericht März.dat");
  ASSERT_GE(row, 0);
  List()->selectionModel()->setCurrentIndex(List()->model()->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(env.Enabled("ButtonSaveTo"));
  EXPECT_FALSE(env.Enabled("ButtonWipe"));
  EXPECT_FALSE(env.Enabled("PopupWipe"));

  testsupport::ScriptedPrompts prompts;
  prompts.AnswerDestination(dir.File("out/") + "Jahresbericht März.dat");
  env.Item("MenuSaveTo")->trigger();
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out/Jahresbericht März.dat")), Pattern(kReportSize));
  EXPECT_EQ(prompts.pending(), 0u);
  EXPECT_TRUE(form->Enabled());
  EXPECT_FALSE(StatusDialog.Visible());
}

}  // namespace
