// The find dialog: the registered file types it lists (stepping the splash
// bar), its option controls, the letter jump of the type list, and searches
// over a fake drive with a fake main window, also cancelled from the message
// pump.
#include "ui/finddialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/textconv.h"
#include "engine/devices/device.h"
#include "engine/model/modelswitches.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakemainform.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "ui/forms.h"
#include "ui/splashdialog.h"

namespace {

using namespace testsupport;

class FakeShellTypes : public IShellTypes {
 public:
  std::u16string TypeName(const std::u16string&, uint32_t) override { return {}; }
  int IconIndex(const std::u16string&, uint32_t, bool) override { return 0; }
  std::vector<std::pair<std::string, std::string>> RegisteredExtensions() override {
    return {{".txt", "Text document"}, {".pdf", "PDF document"}, {".jpg", "JPEG image"}, {".log", "Text document"},
            {".png", "PNG image"},     {".jpeg", "JPEG image"},  {".json", "JSON document"}};
  }
};

// A main window whose message pump can run test code.
class PumpingMainForm : public FakeMainForm {
 public:
  void ProcessMessages() override {
    FakeMainForm::ProcessMessages();
    // The test is empty-checked because calling an empty std::function throws, and most tests set
    // no hook.
    if (onPump) onPump();
  }
  std::function<void()> onPump;
};

// Builds a dialog over a fake drive, fake branding and fake shell types. The dialog is never run
// modally: tests call its handlers directly and read the child widgets by object name.
class FindDialogTest : public ::testing::Test {
 protected:
  // The branding flag and both global pointers are set before the dialog is created, since its
  // constructor lists the file types and steps the splash bar.
  FindDialogTest()
      : branding("[main]\n"), splash(nullptr, &branding, empty.Path() + "/"), scopedForm(&form),
        switches{DirReadIncludeDeleted, DirReadOnlyDeleted, ForEachRecursive} {
    branding.enableFindLostData = true;
    ShellTypes = &shellTypes;
    SplashDialog = &splash;
    dialog = std::make_unique<TFindDialog>(nullptr, &branding);
    drive = MakeFakeDrive(u"C");
    drive->Device = &device;
    form.currDrv = drive.get();
    form.State = 2;
  }
  // The dialog goes first, while the globals, the drive and the branding it was built with still
  // exist. The globals are then cleared so that no later test sees pointers into this fixture.
  ~FindDialogTest() override {
    dialog.reset();
    SplashDialog = nullptr;
    ShellTypes = nullptr;
  }

  template <class W>
  W* Control(const char* name) const {
    // A wrong name records a failure that shows the name, and the null pointer is still returned.
    // ASSERT_NE can't be used here, because it needs a function that returns void.
    W* w = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  QComboBox* TypeBox() const { return Control<QComboBox>("ComboBoxType"); }
  bool SwitchesUnchanged() const {
    return DirReadIncludeDeleted == switches[0] && DirReadOnlyDeleted == switches[1] && ForEachRecursive == switches[2];
  }

  // Opens the dialog for the drive and searches for name.
  void Search(const QString& name) {
    // Opening comes first because it clears the hits of an earlier search and enables the start
    // button again. The search has ended when ButtonStartClick returns, so callers can check
    // results at once.
    dialog->ShowForDrive(drive.get());
    dialog->FormActivate();
    Control<QLineEdit>("EditName")->setText(name);
    dialog->ButtonStartClick();
  }

  // Declared before splash, which takes its path in the constructor. In the same way branding
  // precedes splash, and form precedes scopedForm.
  TempDir empty;
  FakeBranding branding;
  TSplashDialog splash;
  FakeShellTypes shellTypes;
  PumpingMainForm form;
  ScopedMainForm scopedForm;
  TDevice device;
  std::unique_ptr<FakeDrive> drive;
  std::unique_ptr<TFindDialog> dialog;
  // The global directory switches as they were before the dialog existed; SwitchesUnchanged
  // compares against them after a search.
  bool switches[3];
};

TEST_F(FindDialogTest, ListsEachFileTypeOnceSortedAndStepsTheSplashPerType) {
  const std::vector<TFileTypeEntry>& types = dialog->FileTypes();
  ASSERT_EQ(types.size(), 5u);
  std::vector<std::string> descriptions;
  for (const TFileTypeEntry& t : types) descriptions.push_back(t.description);
  EXPECT_EQ(descriptions, (std::vector<std::string>{"JPEG image", "JSON document", "PDF document", "PNG image",
                                                    "Text document"}));
  // Types are sorted by description, but extensions within a type keep their registration order:
  // sorted, .jpeg would come before .jpg.
  EXPECT_EQ(types[0].extensions, (std::vector<std::string>{".jpg", ".jpeg"}));
  EXPECT_EQ(types[4].extensions, (std::vector<std::string>{".txt", ".log"}));
  EXPECT_EQ(TypeBox()->count(), 5);
  EXPECT_EQ(TypeBox()->currentIndex(), 0);
  // The maximum is the last index, 5 - 1 = 4, while the counter moves once per type and ends at 5,
  // not at the 7 extensions.
  EXPECT_EQ(splash.Maximum(), 4);
  EXPECT_EQ(splash.Counter(), 5);
}

TEST_F(FindDialogTest, SearchOptionsButtonOpensAndClosesTheOptions) {
  auto* button = Control<QPushButton>("ButtonSearchOptions");
  auto* box = Control<QGroupBox>("GroupBox1");
  EXPECT_EQ(dialog->width(), 308);
  // isHidden is used rather than isVisible, because the dialog itself is not shown here and
  // isVisible would be false for every child.
  EXPECT_TRUE(box->isHidden());
  dialog->FormActivate();
  EXPECT_EQ(button->text(), "Search options >>");
  auto* dateKinds = Control<QComboBox>("ComboBoxDateType");
  ASSERT_EQ(dateKinds->count(), 3);
  EXPECT_EQ(dateKinds->itemText(2), "last access");
  EXPECT_EQ(Control<QComboBox>("ComboBoxSizeType")->itemText(1), "maximum");
  button->click();
  EXPECT_TRUE(dialog->OptionsOpen());
  EXPECT_EQ(dialog->width(), 643);
  EXPECT_FALSE(box->isHidden());
  EXPECT_EQ(button->text(), "Search options <<");
  button->click();
  EXPECT_EQ(dialog->width(), 308);
  EXPECT_TRUE(box->isHidden());
  EXPECT_EQ(button->text(), "Search options >>");
}

TEST_F(FindDialogTest, ShowsOnlyTheControlsOfCheckedFilters) {
  // setChecked does not emit clicked, so the controls are updated by hand on the next line. The
  // date box below uses click() and so also checks that the signal is connected.
  Control<QCheckBox>("CheckBoxSize")->setChecked(true);
  dialog->UpdateOptionControls();
  EXPECT_TRUE(TypeBox()->isHidden());
  EXPECT_FALSE(Control<QSpinBox>("SpinEditSize")->isHidden());
  EXPECT_FALSE(Control<QLabel>("LabelKB")->isHidden());
  EXPECT_TRUE(Control<QRadioButton>("RadioButtonDateBetween")->isHidden());
  Control<QCheckBox>("CheckBoxDate")->click();
  EXPECT_FALSE(Control<QRadioButton>("RadioButtonDateBetween")->isHidden());
  EXPECT_FALSE(Control<QDateEdit>("DateTimePickerDateBetweenTo")->isHidden());
}

TEST_F(FindDialogTest, TypeListJumpsByFirstLetter) {
  QComboBox* box = TypeBox();
  // With the rows JPEG, JSON, PDF, PNG, Text, a small letter goes to the first match and a capital
  // to the second: p gives 2, P gives 3. A letter without a match, like z, leaves the row at 1.
  const std::pair<QChar, int> steps[] = {{'p', 2}, {'P', 3}, {'p', 2}, {'j', 0}, {'J', 1}, {'z', 1}, {'t', 4}};
  for (const auto& [key, row] : steps) {
    dialog->ComboBoxTypeKeyPress(key);
    EXPECT_EQ(box->currentIndex(), row) << key.toLatin1();
  }
  // Sends a real key event to the box, which stands at row 4, whereas the loop called the handler
  // directly.
  QTest::keyClick(box, Qt::Key_P);
  EXPECT_EQ(box->currentIndex(), 2);
}

TEST_F(FindDialogTest, CdDrivesHideTheDeletedFolderAndNoDriveCancels) {
  auto* deleted = Control<QCheckBox>("CheckBoxSearchDeleted");
  device.DeviceType = dtCDROM;
  dialog->ShowForDrive(drive.get());
  // The box is cleared as well as hidden, so a hidden option can't stay on. Opening the same
  // dialog for a fixed disk sets it again.
  EXPECT_FALSE(deleted->isChecked());
  EXPECT_TRUE(deleted->isHidden());
  device.DeviceType = dtFixed;
  dialog->ShowForDrive(drive.get());
  EXPECT_TRUE(deleted->isChecked());
  EXPECT_FALSE(deleted->isHidden());
  EXPECT_FALSE(dialog->CancelRequested());
  // Hidden first, so that the last check proves that opening without a drive does not show the
  // dialog.
  dialog->hide();
  dialog->ShowForDrive(nullptr);
  EXPECT_TRUE(dialog->CancelRequested());
  EXPECT_FALSE(dialog->isVisible());
}

TEST_F(FindDialogTest, SearchCopiesHitsAndListsTheLastNine) {
  // Makes note101.txt to note112.txt. With deletednote.txt that is 13 hits for "NOTE", which
  // matches regardless of case and anywhere in the name.
  for (int i = 1; i <= 12; ++i) AddFakePath(*drive->RootDir, Utf8ToUtf16("note" + std::to_string(100 + i) + ".txt"));
  AddFakePath(*drive->RootDir, u"other.doc");
  AddFakePath(*drive->DeletedDir, u"deletednote.txt", 1, ifDeleted);
  // A leftover of an earlier search; the child count of 13 below shows that it is removed first.
  AddFakePath(*drive->SearchedDir, u"stale.txt");
  Search("NOTE");
  EXPECT_EQ(dialog->HitCount(), 13);
  auto* list = Control<QListWidget>("ListBoxFound");
  ASSERT_EQ(list->count(), 9);
  // The deleted folder is searched before the root, so the hits are deletednote, then note101 to
  // note112. The last nine start at note104.
  EXPECT_EQ(list->item(0)->text(), "note104.txt");
  EXPECT_EQ(list->item(8)->text(), "note112.txt");
  EXPECT_EQ(Control<QLabel>("LabelHits")->text(), "13");
  ASSERT_EQ(drive->SearchedDir->ChildCount(), 13u);
  EXPECT_EQ(drive->SearchedDir->Child(0)->GetName(), u"deletednote.txt");
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  EXPECT_TRUE(Control<QPushButton>("ButtonSearchOptions")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>("ButtonStart")->isEnabled());
  EXPECT_TRUE(SwitchesUnchanged());
  // Opening it again makes it ready for the next search.
  dialog->ShowForDrive(drive.get());
  EXPECT_TRUE(Control<QPushButton>("ButtonStart")->isEnabled());
  EXPECT_EQ(list->count(), 0);
  EXPECT_EQ(dialog->HitCount(), 0);
}

TEST_F(FindDialogTest, FiltersApplyOnlyWithTheOptionsOpen) {
  AddFakePath(*drive->RootDir, u"a.txt");
  AddFakePath(*drive->RootDir, u"b.pdf");
  AddFakePath(*drive->RootDir, u"folder/");
  Control<QCheckBox>("CheckBoxType")->setChecked(true);
  TypeBox()->setCurrentIndex(2);  // PDF document
  // An empty name matches everything, the folder included. The type filter is checked but the
  // options are closed, so all three entries are hits.
  Search("");
  EXPECT_EQ(dialog->HitCount(), 3);
  dialog->ButtonSearchOptionsClick();
  Search("");
  EXPECT_EQ(dialog->HitCount(), 1);
  ASSERT_EQ(drive->SearchedDir->ChildCount(), 1u);
  EXPECT_EQ(drive->SearchedDir->Child(0)->GetName(), u"b.pdf");
}

TEST_F(FindDialogTest, CancelFromTheMessagePumpStopsTheSearch) {
  LogCapture log;
  for (int i = 0; i < 5; ++i) AddFakePath(*drive->RootDir, Utf8ToUtf16("file" + std::to_string(i)));
  bool enabledWhileWalking = false;
  form.onPump = [this, &enabledWhileWalking] {
    // Cancels at the second of five hits. The CancelRequested test keeps later pump calls from
    // pressing the button again, as the log must hold the message once.
    if (dialog->HitCount() == 2 && !dialog->CancelRequested()) dialog->ButtonCancelClick();
    // The drive being walked must stay: the main window is enabled only
    // when the search has ended.
    if (dialog->CancelRequested()) enabledWhileWalking = enabledWhileWalking || form.Enabled();
  };
  Search("");
  EXPECT_EQ(dialog->HitCount(), 2);
  EXPECT_EQ(drive->SearchedDir->ChildCount(), 2u);
  EXPECT_EQ(log.Count("user canceled finding files"), 1);
  EXPECT_TRUE(SwitchesUnchanged());
  // The hook looks at the main window in the same pump call that cancels, so this would fail if
  // the cancel button itself enabled the window.
  EXPECT_FALSE(enabledWhileWalking);
  EXPECT_TRUE(form.Enabled());
}

TEST_F(FindDialogTest, DateRangesEndTodayAtMidnight) {
  const QDate today(2024, 3, 31);
  Control<QCheckBox>("CheckBoxDate")->setChecked(true);
  Control<QRadioButton>("RadioButtonDateDays")->setChecked(true);
  Control<QSpinBox>("SpinEditDateDays")->setValue(1);
  TFindCriteria c = dialog->CriteriaFromControls(today);
  // The options were never opened, yet the filter is set: CriteriaFromControls goes by the check
  // box alone.
  EXPECT_TRUE(c.dateFilter);
  EXPECT_EQ(c.dateFrom, EncodeDateTime(2024, 3, 30, 0, 0, 0));
  EXPECT_EQ(c.dateTo, EncodeDateTime(2024, 3, 31, 0, 0, 0));
  Control<QRadioButton>("RadioButtonDateMonths")->setChecked(true);
  Control<QSpinBox>("SpinEditDateMonths")->setValue(1);
  c = dialog->CriteriaFromControls(today);
  // One month before 31 March is 29 February, as the day is cut to the last one of the shorter
  // month in a leap year.
  EXPECT_EQ(c.dateFrom, EncodeDateTime(2024, 2, 29, 0, 0, 0));
  Control<QRadioButton>("RadioButtonDateBetween")->setChecked(true);
  Control<QDateEdit>("DateTimePickerDateBetweenFrom")->setDate(QDate(2023, 1, 2));
  Control<QDateEdit>("DateTimePickerDateBetweenTo")->setDate(QDate(2023, 5, 6));
  c = dialog->CriteriaFromControls(today);
  EXPECT_EQ(c.dateFrom, EncodeDateTime(2023, 1, 2, 0, 0, 0));
  EXPECT_EQ(c.dateTo, EncodeDateTime(2023, 5, 6, 0, 0, 0));
  // The "Between" range starts as the last month up to today.
  TFindDialog fresh(nullptr, &branding);
  // Needs a new dialog because the dates of the first were changed above. On 31 March 2024, for
  // example, the range would start on 1 March: back to 29 February, then one day on.
  EXPECT_EQ(fresh.findChild<QDateEdit*>("DateTimePickerDateBetweenTo")->date(), QDate::currentDate());
  EXPECT_EQ(fresh.findChild<QDateEdit*>("DateTimePickerDateBetweenFrom")->date(),
            QDate::currentDate().addMonths(-1).addDays(1));
}

TEST_F(FindDialogTest, SizeBoundsOfFourGigabytesAndMoreAreKept) {
  dialog->ButtonSearchOptionsClick();
  Control<QCheckBox>("CheckBoxSize")->setChecked(true);
  // The largest int, in KB. Times 1024 it is 2199023254528 bytes, which only fits if the product
  // is computed in 64 bits.
  Control<QSpinBox>("SpinEditSize")->setValue(2147483647);
  const TFindCriteria c = dialog->CriteriaFromControls(QDate::currentDate());
  EXPECT_TRUE(c.sizeFilter);
  EXPECT_EQ(c.sizeBound, uint64_t(2147483647) * 1024);
  EXPECT_EQ(c.sizeKind, fsMinimum);
}

TEST_F(FindDialogTest, LostIsHiddenWhenTheBrandingHasNoLostDataSearch) {
  // Set before a second dialog is built, since the one of the fixture was created with the flag
  // on. The box is hidden but stays checked.
  branding.enableFindLostData = false;
  TFindDialog plain(nullptr, &branding);
  auto* lost = plain.findChild<QCheckBox*>("CheckBoxSearchLost");
  EXPECT_TRUE(lost->isHidden());
  EXPECT_TRUE(lost->isChecked());
}

}  // namespace
