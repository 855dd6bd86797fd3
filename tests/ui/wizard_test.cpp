// The wizard with the real main window and drive dialog, offscreen: on a FAT
// volume that mkfs.fat and mtools make at test time it chooses the image,
// saves a live file, runs the lost-data search (without a range question)
// and saves a deleted file, the saved bytes compared with the originals; on
// a disk image whose partition table was wiped its quick and full scans find
// the volume without asking for a sector range. Closing gives the main window
// and the drive dialog back their own state.
#include "ui/wizarddialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/options.h"
#include "engine/model/drivelist.h"
#include "engine/model/savecontext.h"
#include "engine/model/saveenvironment.h"
#include "engine/model/saveoptions.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/engine/fat/fatfixture.h"
#include "tests/support/scriptedprompts.h"
#include "tests/ui/mainformenv.h"
#include "ui/drivedialog.h"
#include "ui/forms.h"

namespace {

using mainformtest::MainFormEnv;
using testsupport::PromptKind;

constexpr size_t kWizardKeepSize = 3000, kWizardGoneSize = 7000;

// The drive dialog is the program's own; the rest stays scripted.
class RealDriveDialog : public mainformtest::ScriptedServices {
 public:
  bool ShowDriveDialog(bool showLostDrivePanel) override {
    driveDialogs.push_back(showLostDrivePanel);
    DriveDlg->ShowDialog(showLostDrivePanel);
    return true;
  }
  TCustomDrive* ChosenDrive() override { return DriveDlg->ChosenDrive(); }
};

class WizardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveOptions = TSaveOptions();
    SaveContext = TSaveContext();
    form = &env.Make();
    form->SetServices(&services);
    // The image is the only device.
    form->DevicesDetected = true;
    form->setGeometry(100, 40, 700, 500);
    DriveDlg = new TDriveDlg();
    WizardDialog = new TWizardDialog();
    std::filesystem::create_directory(dir.File("out"));
  }
  void TearDown() override {
    delete WizardDialog;
    WizardDialog = nullptr;
    delete DriveDlg;
    DriveDlg = nullptr;
    env.form.reset();
    ResetSaveEnvironment();
    SaveContext = TSaveContext();
  }

  QAbstractButton* Button(TWizardButton b) const { return WizardDialog->Button(b); }
  // Clicks a wizard button that must be enabled.
  void Click(TWizardButton b) {
    ASSERT_TRUE(Button(b)->isEnabled()) << Button(b)->objectName().toStdString();
    Button(b)->click();
  }
  TWizardPage Page() const { return WizardDialog->Flow().Page(); }
  QWidget* ShownSheet() const { return WizardDialog->PageControl1()->currentWidget(); }
  static void Select(QTreeWidget* tree, int row) { tree->setCurrentItem(tree->topLevelItem(row)); }
  QAbstractItemView* List() const { return form->findChild<QAbstractItemView*>("TreeRight"); }
  void SelectRow(const std::string& name) {
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      if (List()->model()->index(r, 0).data().toString().toStdString() == name) {
        List()->selectionModel()->setCurrentIndex(List()->model()->index(r, 0),
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
      }
    ADD_FAILURE() << name << " not listed";
  }
  bool Listed(const std::string& name) const {
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      if (List()->model()->index(r, 0).data().toString().toStdString() == name) return true;
    return false;
  }
  static bool AskedFor(const testsupport::ScriptedPrompts& prompts, PromptKind kind) {
    return std::any_of(prompts.asked().begin(), prompts.asked().end(),
                       [kind](const testsupport::ScriptedPrompts::Asked& a) { return a.kind == kind; });
  }
  // Launches the wizard from the Help menu and presses Start.
  void StartWizard() {
    env.Item("MenuLaunchWizard")->trigger();
    ASSERT_TRUE(WizardDialog->isVisible());
    ASSERT_TRUE(WizardDialog->wizardactive());
    EXPECT_EQ(ShownSheet()->objectName(), "TabSheet_step1_welcome");
    EXPECT_FALSE(env.Shown("MenuDrive"));
    EXPECT_FALSE(env.Enabled("ButtonWizard"));
    EXPECT_FALSE(DriveDlg->isVisible());
    Click(TWizardButton::Start);
    ASSERT_EQ(Page(), TWizardPage::SelectDrive);
    EXPECT_TRUE(DriveDlg->isVisible());
    ASSERT_FALSE(services.driveDialogs.empty());
    EXPECT_FALSE(services.driveDialogs.back());
  }

  testsupport::TempDir dir;
  MainFormEnv env{{{"enableWizard", "1"},
                   {"enableFindLostData", "1"},
                   {"enableButtonFindLostData", "1"},
                   {"enableFindLostDrives", "1"},
                   {"allowImageRecovery", "1"}}};
  RealDriveDialog services;
  TMainForm* form = nullptr;
};

TEST_F(WizardTest, ChoosesAFatImageFindsLostDataAndSavesFilesIntact) {
  if (!fattest::HaveFatTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
  const std::string image = dir.File("vol.img");
  ASSERT_TRUE(fattest::MakeFat(image, 16384, {"-F", "16", "-s", "1"}));
  ASSERT_TRUE(fattest::PutFile(dir, image, "::/KEEP.TXT", kWizardKeepSize, 1));
  ASSERT_TRUE(fattest::PutFile(dir, image, "::/GONE.TXT", kWizardGoneSize, 3));
  ASSERT_EQ(fattest::Mtools("mdel", image, {"::/GONE.TXT"}), 0);
  // The image lies beside the destination folder, on the same disk.
  SaveEnvironment().OnSourceDisk = [](const TCustomDrive&, const std::string&) { return false; };
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerNumber(u"512");
  prompts.AnswerMessageBox(mrNo);  // a volume, without a partition table
  ASSERT_TRUE(DriveDlg->OpenImage(image));
  ASSERT_NO_FATAL_FAILURE(StartWizard());

  // Step 1: only the logical tab, with OK and without Cancel.
  QTabWidget* tabs = DriveDlg->PageControl1();
  EXPECT_TRUE(tabs->isTabVisible(0));
  EXPECT_FALSE(tabs->isTabVisible(1));
  EXPECT_FALSE(DriveDlg->findChild<QPushButton*>("ButtonCancel")->isVisible());
  EXPECT_TRUE(DriveDlg->ButtonOK()->isVisible());
  EXPECT_FALSE(DriveDlg->PanelFindingDrives()->isVisible());
  ASSERT_EQ(DriveDlg->TreeLog()->topLevelItemCount(), 1);
  // Launching it again keeps the step (and the window's bounds before it).
  env.Item("MenuLaunchWizard")->trigger();
  EXPECT_EQ(Page(), TWizardPage::SelectDrive);
  Select(DriveDlg->TreeLog(), 0);
  EXPECT_TRUE(Button(TWizardButton::WrongFormat)->isEnabled());
  DriveDlg->ButtonOK()->click();
  ASSERT_EQ(form->State, 2);
  EXPECT_FALSE(DriveDlg->isVisible());

  // Step 2: saving waits for a selection.
  ASSERT_EQ(ShownSheet()->objectName(), "TabSheet_step2_findyourfiles");
  EXPECT_FALSE(Button(TWizardButton::SaveFiles)->isEnabled());
  SelectRow("KEEP.TXT");
  prompts.AnswerDestination(dir.File("out/") + "KEEP.TXT");
  Click(TWizardButton::SaveFiles);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out/KEEP.TXT")), fattest::Pattern(kWizardKeepSize, 1));
  ASSERT_EQ(Page(), TWizardPage::SelectSave);
  Click(TWizardButton::Back);
  ASSERT_EQ(Page(), TWizardPage::FindYourFiles);
  EXPECT_FALSE(Button(TWizardButton::Back)->isEnabled());

  // The lost-data search asks for no cluster range; on this healthy volume
  // it finds nothing and says so.
  prompts.AnswerMessageBox(mrOk);
  Click(TWizardButton::FindLostData);
  ASSERT_EQ(ShownSheet()->objectName(), "TabSheet_step2_afterfindlostdata");
  EXPECT_FALSE(AskedFor(prompts, PromptKind::ClusterRange));
  EXPECT_TRUE(form->isEnabled());

  // Step 3: a deleted file from the Deleted folder.
  ASSERT_NE(form->NodeDeleted, nullptr);
  form->SelectTreeLeftNode(form->NodeDeleted);
  SelectRow("_ONE.TXT");
  prompts.AnswerDestination(dir.File("out/") + "_ONE.TXT");
  Click(TWizardButton::SaveFiles3);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("out/_ONE.TXT")), fattest::Pattern(kWizardGoneSize, 3));
  ASSERT_EQ(ShownSheet()->objectName(), "TabSheet_step3_selectsave");
  EXPECT_EQ(prompts.pending(), 0u);

  Click(TWizardButton::ExitWizard);
  EXPECT_FALSE(WizardDialog->isVisible());
  EXPECT_FALSE(WizardDialog->wizardactive());
  EXPECT_EQ(env.log.Count("Wizard closed"), 1);
  EXPECT_TRUE(env.Shown("MenuDrive"));
  EXPECT_TRUE(env.Enabled("ButtonWizard"));
  EXPECT_TRUE(form->isEnabled());
  EXPECT_EQ(form->geometry().x(), 100);
  EXPECT_EQ(form->geometry().width(), 700);
  // The drive dialog is whole again: "Open drive" shows it with both tabs,
  // Cancel and the lost-drive panel.
  env.Item("MenuDrive")->trigger();
  EXPECT_TRUE(services.driveDialogs.back());
  EXPECT_TRUE(tabs->isTabVisible(0));
  EXPECT_TRUE(tabs->isTabVisible(1));
  EXPECT_TRUE(DriveDlg->findChild<QPushButton*>("ButtonCancel")->isVisible());
  EXPECT_TRUE(DriveDlg->PanelFindingDrives()->isVisible());
}

TEST_F(WizardTest, FindsALostDriveByItsScansWithoutAskingForASectorRange) {
  if (!detecttest::HaveDiskTools()) GTEST_SKIP() << "sfdisk, mkfs.fat and mtools are needed";
  const std::string image = dir.File("wiped.img");
  ASSERT_TRUE(detecttest::MakeDisk(image, 40960, {{2048, 32768, 0x06, detecttest::Content::Fat16, "FOUNDME"}}));
  // The partition table goes.
  {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(image);
    std::fill(bytes.begin(), bytes.begin() + 512, 0);
    testsupport::WriteFileBytes(image, bytes);
  }
  form->Options->FindLostFiles = false;
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerNumber(u"512");
  prompts.AnswerMessageBox(mrYes);
  ASSERT_TRUE(DriveDlg->OpenImage(image));
  ASSERT_NO_FATAL_FAILURE(StartWizard());
  EXPECT_EQ(DriveDlg->TreeLog()->topLevelItemCount(), 0);

  // Not listed: the physical tab alone, without OK.
  Click(TWizardButton::DriveNotListed);
  ASSERT_EQ(Page(), TWizardPage::FindLostDrivesQuick);
  QTabWidget* tabs = DriveDlg->PageControl1();
  EXPECT_FALSE(tabs->isTabVisible(0));
  EXPECT_TRUE(tabs->isTabVisible(1));
  EXPECT_FALSE(DriveDlg->ButtonOK()->isVisible());
  EXPECT_FALSE(Button(TWizardButton::FindLogDrvsQuick)->isEnabled());
  Select(DriveDlg->TreePhys(), 0);
  Click(TWizardButton::FindLogDrvsQuick);
  ASSERT_EQ(Page(), TWizardPage::FindLostDrivesNormal);
  EXPECT_TRUE(tabs->isTabVisible(0));
  EXPECT_TRUE(tabs->isTabVisible(1));
  ASSERT_EQ(DriveDlg->TreeLog()->topLevelItemCount(), 1);
  // The found drive has the wrong format, say: its full scan.
  Select(DriveDlg->TreeLog(), 0);
  Click(TWizardButton::FindLogDrvsNormal);
  ASSERT_EQ(Page(), TWizardPage::SelectScannedDrive);
  ASSERT_GE(DriveDlg->TreeLog()->topLevelItemCount(), 1);
  Select(DriveDlg->TreeLog(), 0);
  Click(TWizardButton::DriveSelected);
  ASSERT_EQ(Page(), TWizardPage::FindYourFiles);
  EXPECT_TRUE(Listed("HELLO.TXT"));
  EXPECT_FALSE(AskedFor(prompts, PromptKind::SectorRange));
  EXPECT_EQ(prompts.pending(), 0u);

  Click(TWizardButton::Close);
  EXPECT_FALSE(WizardDialog->wizardactive());
}

TEST(WizardBranding, StepsTheBrandingLeavesOutAreNotOffered) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> keys;
    bool lostData, lostDrives;
  } cases[] = {
      {"none", {}, false, false},
      {"lost data", {{"enableFindLostData", "1"}}, true, false},
      {"lost drives", {{"enableFindLostDrives", "1"}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainFormEnv env(c.keys);
    TWizardDialog wizard;
    EXPECT_EQ(!wizard.Button(TWizardButton::FindLostData)->isHidden(), c.lostData);
    EXPECT_EQ(!wizard.Button(TWizardButton::DriveNotListed)->isHidden(), c.lostDrives);
    EXPECT_EQ(!wizard.Button(TWizardButton::WrongFormat)->isHidden(), c.lostDrives);
    EXPECT_FALSE(wizard.Button(TWizardButton::SaveFiles)->isHidden());
  }
}

}  // namespace
