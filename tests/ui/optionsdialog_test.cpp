/*
 * Drives the options dialog and checks what it does to the TOptions it edits. Execute opens the
 * dialog registered in OptionsDialogSink and blocks while it is up, so the tests that call it
 * first queue their clicks with WhenModal and judge the options after it returns. OK copies the
 * controls into the options in memory, Cancel leaves the options alone, and Save writes them to
 * disk with the dialog still open. Other tests use the dialog without Execute, to try the size
 * edit and to see what the branding hides.
 */
#include "ui/optionsdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QToolButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "core/translate.h"
#include "tests/support/fakebranding.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"

namespace {

using testsupport::FakeBranding;
using testsupport::TempDir;
using testsupport::WhenModal;

// Options kept in reg.ini of a temporary folder, and the dialog that edits
// them, registered as the program's options dialog.
class OptionsDialogTest : public ::testing::Test {
 protected:
  // The members are built in the order they are declared, which matters here: branding needs the
  // path from dir, and options and dialog both take the address of branding. The redirect keys
  // send the settings to reg.ini in the temporary folder.
  OptionsDialogTest()
      : branding("[main]\nregkey=Software\\Maker\\Rescue\nredirectRegistryToDisk=1\nredirectionRegIniFile=" +
                 dir.File("reg.ini") + "\n"),
        options(&branding),
        dialog(nullptr, &branding) {
    OptionsDialogSink = &dialog;
  }
  // Cleared before the members go, so the global does not point at a destroyed dialog.
  ~OptionsDialogTest() override { OptionsDialogSink = nullptr; }

  TempDir dir;
  FakeBranding branding;
  TOptions options;
  TOptionsDialog dialog;
};

TEST_F(OptionsDialogTest, OkCopiesTheControlsBack) {
  options.hasFAT = true;
  options.numFATs = 2;
  options.useFAT = 1;
  WhenModal<TOptionsDialog>([](TOptionsDialog* d) {
    EXPECT_EQ(d->Pages()->currentIndex(), opScanOptions);
    QComboBox* fat = d->UseFATBox();
    EXPECT_TRUE(fat->isEnabled());
    ASSERT_EQ(fat->count(), 3);
    EXPECT_EQ(fat->itemText(0), QStringLiteral("no FAT"));
    EXPECT_EQ(fat->itemText(2), QStringLiteral("FAT 2"));
    EXPECT_EQ(fat->currentIndex(), 1);
    fat->setCurrentIndex(2);
    d->CheckBox("Find MPEG audio (MP3) in Full Scan")->setChecked(true);
    d->CheckBox("Enable read-ahead caching")->setChecked(false);
    d->LostMinSizeEdit()->setValue(0);
    d->LostMaxSizeEdit()->setValue(4096);
    d->DeletedCharEdit()->setText(QStringLiteral("#"));
    // The text is split at semicolons and blanks are trimmed: the lone blank becomes an empty
    // mask, while the final semicolon adds none. That makes three masks.
    d->FilesMaskBox()->setCurrentText(QStringLiteral("*.A; ;*.B;"));
    // Item 0 is "Logical drives", so drive k sits at item k + 1: item 129 is PhysDriveAccess[128]
    // and item 3 is PhysDriveAccess[2].
    d->AccessTree()->topLevelItem(129)->setCheckState(0, Qt::Unchecked);  // HD128
    d->AccessTree()->topLevelItem(3)->setCheckState(0, Qt::Checked);      // FD2
    d->accept();
  });
  ASSERT_TRUE(options.Execute(opScanOptions));
  EXPECT_EQ(options.useFAT, 2);
  EXPECT_TRUE(options.FindMPEGAudio);
  EXPECT_FALSE(options.EnableCache);
  EXPECT_EQ(options.LostMinSize, 0);
  EXPECT_EQ(options.LostMaxSize, 4096);
  EXPECT_EQ(options.DeletedChar, u'#');
  EXPECT_EQ(options.MaskList, (std::vector<std::u16string>{u"*.A", u"", u"*.B"}));
  EXPECT_FALSE(options.PhysDriveAccess[128]);
  EXPECT_TRUE(options.PhysDriveAccess[2]);
  // OK does not save.
  EXPECT_FALSE(std::filesystem::exists(dir.File("reg.ini")));
}

TEST_F(OptionsDialogTest, CancelChangesNothing) {
  WhenModal<TOptionsDialog>([](TOptionsDialog* d) {
    d->CheckBox("Mount bad or empty drives")->setChecked(true);
    // The button is found by its caption. It ticks the drives in the tree, so PhysDriveAccess[5]
    // would turn true if Cancel copied anything back.
    for (auto* b : d->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Check all")) b->click();
    d->reject();
  });
  EXPECT_FALSE(options.Execute(opMisc));
  EXPECT_FALSE(options.MountBadDrives);
  EXPECT_FALSE(options.PhysDriveAccess[5]);
  EXPECT_TRUE(options.MaskList.empty());
}

TEST_F(OptionsDialogTest, SaveStoresWhileTheDialogStaysOpen) {
  bool visibleAfterSave = false;
  WhenModal<TOptionsDialog>([&visibleAfterSave](TOptionsDialog* d) {
    d->CheckBox("Skip wizard on program start")->setChecked(true);
    QTest::mouseClick(d->SaveButton(), Qt::LeftButton);
    // Read before reject(), which would hide the dialog and spoil the answer. The local captured
    // by reference is still alive, as Execute has not returned yet.
    visibleAfterSave = d->isVisible();
    d->reject();
  });
  options.Execute(opMisc);
  EXPECT_TRUE(visibleAfterSave);
  // A second TOptions on the same branding reads the same ini file, so the value must have come
  // from disk and not from the edited object.
  TOptions loaded(&branding);
  loaded.Load();
  EXPECT_TRUE(loaded.SkipWizardOnStart);
}

TEST_F(OptionsDialogTest, AccessTreeListsEveryDrive) {
  WhenModal<TOptionsDialog>([](TOptionsDialog* d) {
    QTreeWidget* tree = d->AccessTree();
    // One line for the logical drives and 256 for the physical ones.
    ASSERT_EQ(tree->topLevelItemCount(), 257);
    EXPECT_EQ(tree->headerItem()->text(0), QStringLiteral("Drive"));
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Description"));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("Logical drives"));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("FD0"));
    EXPECT_EQ(tree->topLevelItem(1)->text(1), QStringLiteral("Floppy disk 1"));
    EXPECT_EQ(tree->topLevelItem(256)->text(0), QStringLiteral("HD255"));
    // Hard drives are counted from HD128 as number 1, so HD255 is number 255 - 127 = 128.
    EXPECT_EQ(tree->topLevelItem(256)->text(1), QStringLiteral("Hard drive/Removable 128"));
    // The items on both sides of each border in the default access: drives 0, 1, 128 and 143 are
    // ticked, while 2, 127, 144 and 255 are not.
    for (int k : {1, 2, 129, 144}) EXPECT_EQ(tree->topLevelItem(k)->checkState(0), Qt::Checked) << k;
    for (int k : {3, 128, 145, 256}) EXPECT_EQ(tree->topLevelItem(k)->checkState(0), Qt::Unchecked) << k;
    for (auto* b : d->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Check all")) b->click();
    d->accept();
  });
  ASSERT_TRUE(options.Execute(opDriveAccess));
  EXPECT_TRUE(options.LogDriveAccess);
  for (int k = 0; k < kPhysDriveCount; ++k) EXPECT_TRUE(options.PhysDriveAccess[k]) << k;
}

TEST_F(OptionsDialogTest, SizeEditTakesZeroAndClampsLargeNumbers) {
  TSizeSpinBox* edit = dialog.LostMaxSizeEdit();
  edit->setValue(0);
  EXPECT_EQ(edit->value(), 0);
  // Selected so that the typed digits replace the 0 instead of joining it.
  edit->selectAll();
  QTest::keyClicks(edit, QStringLiteral("99999999999"));
  // Turns the typed text into a value without waiting for Enter or a loss of focus. The number is
  // beyond an int, so it ends at INT_MAX, 2147483647.
  edit->interpretText();
  EXPECT_EQ(edit->value(), INT_MAX);
}

TEST(OptionsDialogBranding, HidesWhatTheEditionLeavesOut) {
  FakeBranding branding("[main]\nenableWizard=0\nenableFindLostDrives=0\n");
  TOptionsDialog dialog(nullptr, &branding);
  dialog.show();
  EXPECT_FALSE(dialog.Pages()->isTabVisible(opScanFilter));
  EXPECT_TRUE(dialog.Pages()->isTabVisible(opScanOptions));
  // isHidden() tells whether a widget itself was hidden. isVisible() would also be false for
  // controls on a page that is not in front.
  EXPECT_TRUE(dialog.CheckBox("Show lost drives")->isHidden());
  EXPECT_TRUE(dialog.CheckBox("Find FAT drive data")->parentWidget()->isHidden());
  EXPECT_TRUE(dialog.CheckBox("Skip wizard on program start")->parentWidget()->isHidden());
  EXPECT_FALSE(dialog.CheckBox("&Ignore all errors")->isHidden());
}

// The dialog at the size it opens with, in each language of the program:
// every tab lies inside the tab row and the dialog, with no scroll arrows.
struct OptionsLanguageCase {
  const char* name;
  int32_t baseid;
};

// googletest finds this by argument lookup and prints the language name for a case instead of its
// raw bytes.
void PrintTo(const OptionsLanguageCase& c, std::ostream* os) { *os << c.name; }

class OptionsDialogLanguages : public ::testing::TestWithParam<OptionsLanguageCase> {};

TEST_P(OptionsDialogLanguages, ShowsEveryTabAtItsDefaultSize) {
  TTranslation translation;
  ASSERT_TRUE(translation.ReadLanguageInfos(std::string(TEST_APP_DIR) + "/lif"));
  ASSERT_TRUE(translation.SwitchToLanguage(GetParam().baseid));
  // Set before the dialog is built; the check of tab 1 against Translate shows that the language
  // took effect.
  Translation = &translation;
  FakeBranding branding("[main]\n");
  TOptions options(&branding);
  TOptionsDialog dialog(nullptr, &branding);
  OptionsDialogSink = &dialog;
  WhenModal<TOptionsDialog>([](TOptionsDialog* d) {
    QTabBar* bar = d->Pages()->tabBar();
    EXPECT_EQ(bar->tabText(1), QString::fromStdU16String(Translate("Files")));
    for (int i = 0; i < bar->count(); ++i) {
      if (!bar->isTabVisible(i)) continue;
      const QRect tab = bar->tabRect(i);
      EXPECT_TRUE(bar->rect().contains(tab)) << i;
      // Tab rectangles are in the tab bar's own coordinates and must be mapped before they are
      // compared with the dialog's width.
      const QPoint right = bar->mapTo(d, tab.topRight());
      EXPECT_LT(right.x(), d->width()) << i;
    }
    // The scroll arrows of a QTabBar are tool buttons among its children, shown when the tabs do
    // not fit.
    for (QToolButton* arrow : bar->findChildren<QToolButton*>()) EXPECT_FALSE(arrow->isVisible());
    d->reject();
  });
  EXPECT_FALSE(options.Execute(-1));
  // Both globals point at locals of this test and must be cleared before those go.
  OptionsDialogSink = nullptr;
  Translation = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Languages, OptionsDialogLanguages,
                         ::testing::Values(OptionsLanguageCase{"English", 1000}, OptionsLanguageCase{"German", 3000},
                                           OptionsLanguageCase{"Japanese", 7000}),
                         [](const ::testing::TestParamInfo<OptionsLanguageCase>& info) {
                           // This becomes part of the test's name, so a language name may hold
                           // only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
