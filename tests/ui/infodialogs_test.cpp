// The about box, the system and drive information dialogs and the item
// properties dialog, offscreen: which fields show for which kind of item,
// what the edits give back, the lists filled from a fake system tree with
// "unknown" for what is missing, the about box's version text and web-site
// link, and the main window's commands that open them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <filesystem>
#include <memory>

#include "core/version.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsfile.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/fat/fatdirectory.h"
#include "engine/fat/fatfile.h"
#include "engine/ntfs/ntfsdirectory.h"
#include "engine/ntfs/ntfsfile.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawfile.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakefs.h"
#include "tests/support/logcapture.h"
#include "tests/support/memorydevice.h"
#include "tests/support/testsupport.h"
#include "tests/ui/mainformenv.h"
#include "tests/ui/modaldriver.h"
#include "ui/aboutdialog.h"
#include "ui/driveinfodialog.h"
#include "ui/itemproperties.h"
#include "ui/itempropertiesdialog.h"
#include "ui/picturelabel.h"
#include "ui/systeminfodialog.h"
#include "ui/treemodel.h"

namespace {

using testsupport::LogCapture;

// ---------------------------------------------------------------------------
// Item properties: the fields of each kind of item

struct ClassCase {
  const char* name;
  // A factory rather than an item: gtest copies its parameters, which an owned pointer would not
  // allow, and each run gets a fresh item to change.
  std::function<std::unique_ptr<TCustomItem>()> make;
  bool dialog;  // whether the class has a properties dialog
  // The three field flags count only when dialog is true; the test returns before it reads them
  // otherwise.
  bool cluster;
  bool mft;
  bool rawSector;
};

// Found by gtest through the argument's namespace, so that a failure names the class instead of
// dumping the bytes of the struct.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

// Hides the concrete class behind the base pointer, so that the test depends on ReadItemProperties
// to tell the classes apart. T needs a default constructor.
template <class T>
std::unique_ptr<TCustomItem> Make() {
  auto item = std::make_unique<T>();
  item->Name = u"item";
  return item;
}

// Holds no state; it binds the parameter type for the suite instantiated below.
class ItemPropertiesFields : public ::testing::TestWithParam<ClassCase> {};

// Takes one class along the whole way: item to values, values to dialog, dialog to visible fields
// and texts. The Show flags that ReadItemProperties sets are passed on to Prepare, so a wrong flag
// appears as a wrong field.
TEST_P(ItemPropertiesFields, ShowWhatTheClassHolds) {
  const ClassCase& c = GetParam();
  std::unique_ptr<TCustomItem> item = c.make();
  // AsFile gives null for a folder, which therefore keeps no size and is expected to read as 0
  // further down.
  if (TCustomFile* file = item->AsFile()) file->Size = 1234;
  TItemProperties values;
  // Fatal on a mismatch, because the values compared below mean nothing if the class was judged
  // wrongly.
  ASSERT_EQ(ReadItemProperties(*item, values), c.dialog);
  if (!c.dialog) return;
  EXPECT_EQ(values.Name, u"item");
  EXPECT_EQ(values.Size, item->AsFile() ? 1234 : 0);
  TItemPropertiesDialog dialog;
  dialog.Values = values;
  // Values has to be assigned before this call, since the edits are checked for its texts right
  // after it.
  dialog.Prepare(values.ShowCluster, values.ShowMFT, values.ShowRawSector);
  // The dialog is never shown, so isVisible would be false for every field. isHidden tells whether
  // the field itself was hidden.
  EXPECT_FALSE(dialog.EditName()->isHidden());
  EXPECT_FALSE(dialog.EditSize()->isHidden());
  EXPECT_EQ(!dialog.EditCluster()->isHidden(), c.cluster);
  EXPECT_EQ(!dialog.EditMFTindex()->isHidden(), c.mft);
  EXPECT_EQ(!dialog.EditMFTsector()->isHidden(), c.mft);
  EXPECT_EQ(!dialog.EditRawSec()->isHidden(), c.rawSector);
  // The labels follow their edits.
  for (QLabel* label : dialog.findChildren<QLabel*>()) {
    // Labels without a buddy belong to no edit and are left out.
    if (label->buddy()) {
      EXPECT_EQ(label->isHidden(), label->buddy()->isHidden()) << label->text().toStdString();
    }
  }
  EXPECT_EQ(dialog.EditName()->text(), QStringLiteral("item"));
  EXPECT_EQ(dialog.EditSize()->text(), item->AsFile() ? QStringLiteral("1234") : QStringLiteral("0"));
}

// Each row gives the name, the factory, then dialog, cluster, mft and rawSector. The lambda turns
// the name into the end of the test's name, as in
// ByClass/ItemPropertiesFields.ShowWhatTheClassHolds/FatFile, so names must be unique and without
// blanks.
INSTANTIATE_TEST_SUITE_P(
    ByClass, ItemPropertiesFields,
    ::testing::Values(ClassCase{"FatFile", Make<TFATFile>, true, true, false, false},
                      ClassCase{"FatFolder", Make<TFATDirectory>, true, true, false, false},
                      ClassCase{"NtfsFile", Make<TNTFSFile>, true, true, true, false},
                      ClassCase{"NtfsFolder", Make<TNTFSDirectory>, true, true, true, false},
                      ClassCase{"RawFoundFile", Make<TRawFile>, true, false, false, true},
                      ClassCase{"CdFile", Make<TCDFSFile>, false, false, false, false},
                      ClassCase{"CdFolder", Make<TCDFSDirectory>, false, false, false, false},
                      ClassCase{"RawFolder", Make<TRawDirectory>, false, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The shown edits are taken together or not at all. One bad cluster number holds back the name and
// the size too, although both are valid by themselves.
TEST(ItemPropertiesDialog, OkTakesTheShownNumbersOnlyWhenTheyFit) {
  TItemPropertiesDialog dialog;
  dialog.Values.Name = u"a.txt";
  dialog.Values.Size = 10;
  dialog.Values.Cluster = 5;
  dialog.Values.RawSector = 99;
  // Only the cluster is shown besides name and size; the raw sector is hidden and must keep its
  // 99.
  dialog.Prepare(true, false, false);
  dialog.EditName()->setText(QStringLiteral("b.txt"));
  // Above 4294967295, so a size cut to 32 bits would not come back as 5000000000 at the end.
  dialog.EditSize()->setText(QStringLiteral("5000000000"));
  // Out of a FAT cluster's 32 bits: the dialog stays open, nothing is taken.
  dialog.EditCluster()->setText(QStringLiteral("4294967296"));
  // This would fail to parse. That the last accept succeeds proves that a hidden edit is not
  // checked.
  dialog.EditRawSec()->setText(QStringLiteral("not shown, not read"));
  dialog.accept();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values.Size, 10);
  EXPECT_EQ(dialog.Values.Name, u"a.txt");
  // Empty text, trailing letters and a negative number must be refused just like the number that
  // is too large; the cluster stays at 5 each time.
  for (const char* bad : {"", "12x", "-1"}) {
    dialog.EditCluster()->setText(QString::fromUtf8(bad));
    dialog.accept();
    EXPECT_EQ(dialog.Values.Cluster, 5) << bad;
  }
  // The largest number that fits 32 bits, one below the one refused above. The blanks around it do
  // no harm.
  dialog.EditCluster()->setText(QStringLiteral(" 4294967295 "));
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Values.Name, u"b.txt");
  EXPECT_EQ(dialog.Values.Size, 5000000000);
  EXPECT_EQ(dialog.Values.Cluster, 4294967295);
  EXPECT_EQ(dialog.Values.RawSector, 99);
}

// EditProperties blocks until the dialog closes, so the callback that types and rejects has to be
// registered before the call. The texts are changed first, to show that cancelling drops them.
TEST(ItemPropertiesDialog, CancelKeepsTheValues) {
  TItemPropertiesDialog dialog;
  dialog.Values.Name = u"keep";
  dialog.Values.RawSector = 7;
  testsupport::WhenModal<TItemPropertiesDialog>([](TItemPropertiesDialog* d) {
    d->EditName()->setText(QStringLiteral("changed"));
    d->EditRawSec()->setText(QStringLiteral("8"));
    d->reject();
  });
  EXPECT_FALSE(dialog.EditProperties(false, false, true));
  EXPECT_EQ(dialog.Values.Name, u"keep");
  EXPECT_EQ(dialog.Values.RawSector, 7);
}

// Reads an item, changes the values and writes them back, for one class after the other. v is
// reused, so each item is read before it is written, or it would receive the numbers of the item
// before.
TEST(ItemProperties, WrittenBackByClass) {
  TNTFSFile ntfs;
  ntfs.Name = u"old";
  ntfs.MFTfileRef = 40;
  ntfs.MFTsec = 1000;
  TItemProperties v;
  ASSERT_TRUE(ReadItemProperties(ntfs, v));
  v.Name = u"new";
  v.Size = 77;
  v.Cluster = int64_t{1} << 40;  // an NTFS cluster field is 64 bits wide
  v.MFTIndex = 41;
  // 8589934597, which needs more than 32 bits; cut to 32 bits it would come back as 5.
  v.MFTSector = (int64_t{1} << 33) + 5;
  WriteItemProperties(ntfs, v);
  EXPECT_EQ(ntfs.Name, u"new");
  EXPECT_EQ(ntfs.Size, 77);
  EXPECT_EQ(ntfs.RawClus, int64_t{1} << 40);
  EXPECT_EQ(ntfs.MFTfileRef, 41);
  EXPECT_EQ(ntfs.MFTsec, (int64_t{1} << 33) + 5);

  TNTFSDirectory folder;
  ASSERT_TRUE(ReadItemProperties(folder, v));
  v.Cluster = 12;  // shown as 0 and not taken
  // The index must still arrive although the cluster beside it is ignored: a field that the class
  // does not take does not stop the rest.
  v.MFTIndex = 99;
  WriteItemProperties(folder, v);
  EXPECT_EQ(folder.MFTfileRef, 99);

  TFATDirectory fatFolder;
  ASSERT_TRUE(ReadItemProperties(fatFolder, v));
  v.Cluster = 321;
  WriteItemProperties(fatFolder, v);
  EXPECT_EQ(fatFolder.Cluster, 321u);

  // A value beyond the field is refused as a whole.
  TFATFile fat;
  fat.Cluster = 3;
  ASSERT_TRUE(ReadItemProperties(fat, v));
  v.Name = u"x";
  // One above the largest 32-bit number. Cut to 32 bits it would be 0 and overwrite the 3, so the
  // check has to come before the narrowing.
  v.Cluster = int64_t{1} << 32;
  WriteItemProperties(fat, v);
  EXPECT_EQ(fat.Cluster, 3u);
  EXPECT_EQ(fat.Name, u"");
}

// ---------------------------------------------------------------------------
// Drive information

TEST(DriveInfoDialog, ShowsTheGeometryInDecimal) {
  // One sector of memory is enough, as the dialog shows the fields set below and they need not
  // agree with the buffer.
  testsupport::MemoryDevice device{std::vector<uint8_t>(512)};
  device.Name = u"Disk 1";
  device.Cylinders = 60801;
  device.Heads = 255;
  device.SectorsPerTrack = 63;
  // 2 to the power of 33, expected below as 8589934592, so a count held in 32 bits would be
  // noticed.
  device.TotalSec = int64_t{1} << 33;
  device.BytesPerSector = 4096;
  TDriveInfoDialog dialog;
  // Registered first, because ShowDeviceInfo does not return until somebody closes the dialog.
  testsupport::WhenModal<TDriveInfoDialog>([](TDriveInfoDialog* d) { d->accept(); });
  EXPECT_TRUE(dialog.ShowDeviceInfo(&device));
  // One text per row, in row order. The loop runs to kRows, so this array must grow with it or the
  // loop reads past its end.
  const char* want[] = {"Disk 1", "60801", "255", "63", "8589934592", "4096"};
  for (int row = 0; row < TDriveInfoDialog::kRows; ++row) {
    EXPECT_EQ(dialog.Edit(row)->text().toStdString(), want[row]);
    EXPECT_TRUE(dialog.Edit(row)->isReadOnly());
  }
  // Without a device the call must return by itself; no callback is registered here that would
  // close a dialog.
  EXPECT_FALSE(dialog.ShowDeviceInfo(nullptr));
}

// ---------------------------------------------------------------------------
// System information

std::vector<std::vector<std::string>> Rows(QStandardItemModel* model) {
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    std::vector<std::string> row;
    // item returns null for a cell that was never set, so this helper needs models whose rows are
    // filled in every column.
    for (int c = 0; c < model->columnCount(); ++c) row.push_back(model->item(r, c)->text().toStdString());
    rows.push_back(row);
  }
  return rows;
}

// The fake root holds nothing but a mount table, and the sources add memory and environment. What
// neither supplies has to appear as "unknown" instead of being left out.
TEST(DialogSystemInfo, FillsTheFourListsAndShowsUnknown) {
  testsupport::TempDir root;
  std::filesystem::create_directories(root.File("proc/self"));
  // In this format the mount point is the fifth field, and the file system type and source follow
  // the single dash. The first line is a disk volume with ext4, the second an optical drive with
  // iso9660.
  testsupport::WriteFileText(root.File("proc/self/mountinfo"),
                             "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n26 22 11:0 / /media/cd ro - iso9660 /dev/sr0 ro\n");
  TDialogSystemInfo dialog;
  // root is captured by reference. It is declared before the dialog and so outlives it, which
  // matters because the function may run on every fill.
  dialog.SetSources([&root] {
    TSystemSources s;
    s.root = root.Path();
    s.memory = [](uint64_t& ram, uint64_t& swap) {
      // 8589934592 bytes; divided by 1024 this is the 8388608 KB expected below.
      ram = uint64_t{8} << 30;
      // A known amount of zero, which must show as "0 MB" and not as "unknown".
      swap = 0;
      return true;
    };
    // The first entry starts with an equals sign. Splitting at the first one gives an empty name
    // and the value "C:=C:\", and the entry must still get its row.
    s.environment = {"=C:=C:\\", "LANG=C"};
    return s;
  });
  dialog.FillSystemInfo();
  // The lists are emptied first: filling twice gives the same rows.
  dialog.FillSystemInfo();
  EXPECT_EQ(dialog.Pages()->count(), 4);
  EXPECT_EQ(dialog.Pages()->tabText(2).toStdString(), "Drives");
  const std::vector<std::vector<std::string>> hardware = {{"Number of processors:", "unknown"},
                                                          {"CPU Name:", "unknown"},
                                                          {"CPU Identifier:", "unknown"},
                                                          {"Display resolution:", "unknown"},
                                                          {"Installed RAM:", "8388608 KB"}};
  EXPECT_EQ(Rows(dialog.List(0)), hardware);
  // Only the two ends of this list are compared, so rows may be added between them without
  // touching the test.
  EXPECT_EQ(Rows(dialog.List(1)).back(), (std::vector<std::string>{"Swap file size:", "0 MB"}));
  EXPECT_EQ(Rows(dialog.List(1)).front(), (std::vector<std::string>{"Operating system:", "unknown"}));
  // A fixed volume whose size cannot be read shows "unknown"; an optical
  // one only its mount point.
  const std::vector<std::vector<std::string>> drives = {{"/", "ext4", "unknown"}, {"/media/cd", "", ""}};
  EXPECT_EQ(Rows(dialog.List(2)), drives);
  const std::vector<std::vector<std::string>> environment = {{"", "C:=C:\\"}, {"LANG", "C"}};
  EXPECT_EQ(Rows(dialog.List(3)), environment);
  EXPECT_EQ(dialog.List(2)->horizontalHeaderItem(2)->text().toStdString(), "Total size");
}

// No sources are set, so the real machine is read. The checks are therefore loose: the memory size
// must be known and the environment must not be empty, but no value is fixed.
TEST(DialogSystemInfo, ShowingFillsFromTheRunningSystem) {
  TDialogSystemInfo dialog;
  testsupport::WhenModal<TDialogSystemInfo>([](TDialogSystemInfo* d) { d->accept(); });
  EXPECT_TRUE(dialog.ShowSystemInfo());
  // Fatal, because item(4, 0) would be null with fewer rows and the next line would dereference
  // it.
  ASSERT_GE(dialog.List(0)->rowCount(), 5);
  EXPECT_EQ(dialog.List(0)->item(4, 0)->text().toStdString(), "Installed RAM:");
  EXPECT_NE(dialog.List(0)->item(4, 1)->text().toStdString(), "unknown");
  EXPECT_GT(dialog.List(3)->rowCount(), 0);
}

// ---------------------------------------------------------------------------
// About box

TEST(AboutDialog, VersionText) {
  // The build part brings its own leading blank, so the text starts with a blank when the version
  // is switched off. With both off, nothing is left.
  struct Case {
    bool version, build;
    const char16_t* want;
  } cases[] = {{true, true, u"2.1.0.5 (build 512)"},
               {false, true, u" (build 512)"},
               {true, false, u"2.1.0.5"},
               {false, false, u""}};
  testsupport::FakeBranding branding("[main]\n");
  branding.version = "2.1.0.5";
  branding.build = "512";
  for (const Case& c : cases) {
    branding.showVersionInAboutDlg = c.version;
    branding.showBuildInAboutDlg = c.build;
    EXPECT_EQ(TAboutDialog::VersionText(branding), c.want) << c.version << c.build;
  }
}

// For the tests that need the about box with its icon off and its update picture on. The
// environment is a member, so it outlives a dialog created in a test body.
class AboutDialogTest : public ::testing::Test {
 protected:
  AboutDialogTest() : env({{"showIconInAbout", "0"}, {"enableAboutBtnUpdate", "1"}}) {}
  mainformtest::MainFormEnv env;
};

// Checks the initial state first, then uses the update picture, the web-site label and the copy
// command in turn.
TEST_F(AboutDialogTest, PicturesLabelsAndWebsite) {
  mainformtest::FakeOemLib lib;
  OEMLib = &lib;
  TAboutDialog dialog;
  EXPECT_TRUE(dialog.Image1()->isHidden());
  EXPECT_TRUE(dialog.Image2()->isEnabled());
  EXPECT_TRUE(dialog.Image2()->HasAction());
  EXPECT_TRUE(dialog.Image3()->HasAction());
  EXPECT_EQ(dialog.LabelWebsite()->text().toStdString(), "https://rescue.example.org/");
  EXPECT_TRUE(dialog.LabelWebsite()->isEnabled());
  EXPECT_EQ(dialog.LabelFileVer()->text().toStdString(), ProgramFileVersion().VersionText());
  // Calls the handler directly; the fake library counts the update that it starts.
  dialog.Image2Click();
  EXPECT_EQ(lib.updates, 1);

  // Created just before the click, so that the counts below cover this click and nothing from the
  // construction.
  LogCapture log;
  QTest::mouseClick(dialog.LabelWebsite(), Qt::LeftButton);
  // The click writes two lines: the choice with the address and the switch, then the command that
  // is run. Here browser command "true" receives the address as its argument.
  EXPECT_EQ(log.Count("User selected: TAboutDialog.LabelWebsiteClick: web site https://rescue.example.org/; "
                      "oem.AboutDialogWebsiteNoAction=0"),
            1);
  EXPECT_EQ(log.Count("TAboutDialog.LabelWebsiteClick: executing true https://rescue.example.org/"), 1);

  // The copy command has no argument that names its label, so the dialog must be told first which
  // one the popup belongs to.
  dialog.SetPopupComponent(dialog.LabelWebsite());
  dialog.CopyHTMLaddress1Click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "https://rescue.example.org/");
}

// Builds its own environment instead of using the fixture, whose keys are fixed in its
// constructor.
TEST(AboutDialog, NoActionLogsAndOpensNothingAndAnEmptySiteDisablesTheLabel) {
  mainformtest::MainFormEnv env({{"AboutDialogWebsiteNoAction", "1"}, {"website", ""}});
  TAboutDialog dialog;
  EXPECT_FALSE(dialog.LabelWebsite()->isEnabled());
  EXPECT_FALSE(dialog.Image2()->isEnabled());
  LogCapture log;
  dialog.Image3Click();
  EXPECT_EQ(log.Count("oem.AboutDialogWebsiteNoAction=1"), 1);
  // The choice is still logged, as the line before shows, but no command may follow it.
  EXPECT_EQ(log.Count("executing"), 0);
}

// The default keys leave the icon on. Its corner pixel must have become fully transparent, and no
// opaque pixel may still carry the transparent colour.
TEST(AboutDialog, IconShowsWithoutItsTransparentColour) {
  mainformtest::MainFormEnv env;
  TAboutDialog dialog;
  ASSERT_TRUE(dialog.Image1()->HasPicture());
  const QImage icon = dialog.Image1()->pixmap().toImage();
  EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
  // Alpha is tested first, since a pixel that was made transparent may keep its old colour values,
  // and QColor drops the alpha of a pixel value.
  bool magenta = false;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      magenta = magenta || (qAlpha(icon.pixel(x, y)) != 0 && QColor(icon.pixel(x, y)) == kBrandingTransparentColor);
  EXPECT_FALSE(magenta);
}

TEST_F(AboutDialogTest, AnyKeyCloses) {
  TAboutDialog dialog;
  // A plain letter without a meaning in the dialog. ShowAbout then returns false, the same as for
  // a dialog that was not accepted.
  testsupport::WhenModal<TAboutDialog>([](TAboutDialog* d) { QTest::keyClick(d, Qt::Key_A); });
  EXPECT_FALSE(dialog.ShowAbout());
  EXPECT_FALSE(dialog.isVisible());
}

// ---------------------------------------------------------------------------
// The main window's commands

TEST(MainFormInfoCommands, OpenTheirDialogs) {
  // The environment's services record each request instead of opening a dialog, so the commands
  // can be triggered without anything to close.
  mainformtest::MainFormEnv env;
  TMainForm& form = env.Make();
  LogCapture log;
  testsupport::MemoryDevice device{std::vector<uint8_t>(512)};
  // Disabled without a drive; enabled, it shows nothing without a device.
  EXPECT_FALSE(env.Item("MenuDrvInfo")->isEnabled());
  // Enabled by hand, because trigger does nothing on a disabled action and the handler's own check
  // for a device would not be reached.
  env.Item("MenuDrvInfo")->setEnabled(true);
  env.Item("MenuDrvInfo")->trigger();
  EXPECT_TRUE(env.services.deviceInfos.empty());
  form.currDev = &device;
  env.Item("MenuDrvInfo")->trigger();
  EXPECT_EQ(env.services.deviceInfos, std::vector<TDevice*>{&device});
  // device is declared after env and destroyed before it; cleared here, the form is not left with
  // a pointer to a dead device.
  form.currDev = nullptr;
  env.Item("MenuSysInfo")->trigger();
  EXPECT_EQ(env.services.systemInfos, 1);
  env.Item("MenuAbout")->trigger();
  EXPECT_EQ(env.services.abouts, 1);
  // The button leads to the same command as the menu entry, so the count goes from 1 to 2.
  static_cast<QAbstractButton*>(env.Widget("ButtonAbout"))->click();
  EXPECT_EQ(env.services.abouts, 2);
  // Two, although just one dialog was requested: the choice is logged even when there is no device
  // to show.
  EXPECT_EQ(log.Count("User selected: Drive Info"), 2);
  EXPECT_EQ(log.Count("User selected: System Info"), 1);
  EXPECT_EQ(log.Count("User selected: About"), 2);
}

// The address takes the place of %s in the configured command. "true" exits successfully without
// opening anything; the other program does not exist, so its launch fails and a message box must
// say so.
TEST(MainFormWebsite, RunsTheBrowserCommandAndSaysWhenItCannot) {
  struct Case {
    const char* browsercmd;
    bool launches;
  } cases[] = {{"true %s", true}, {"/nonexistent/browser --new \"%s\"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.browsercmd);
    mainformtest::MainFormEnv env(std::map<std::string, std::string>{{"browsercmd", c.browsercmd}});
    env.Make();
    LogCapture log;
    env.Item("MenuWebsitelink")->trigger();
    EXPECT_EQ(log.Count("User selected: TMainForm.MenuWebsiteLinkClick: product web site https://rescue.example.org/"),
              1);
    EXPECT_EQ(log.Count("TMainForm.MenuWebsiteLinkClick: executing "), 1);
    if (c.launches) {
      EXPECT_TRUE(env.boxes.boxes.empty());
    } else {
      // Fatal, because the next line reads the first box.
      ASSERT_EQ(env.boxes.boxes.size(), 1u);
      EXPECT_EQ(env.boxes.boxes[0].text,
                "Cannot launch: /nonexistent/browser --new \"https://rescue.example.org/\"");
      // One of the two lines is the handler's own, counted above by its prefix; the other reports
      // the launch without that prefix.
      EXPECT_EQ(log.Count("executing /nonexistent/browser"), 2);
    }
  }
}

// A window browsing a fake drive whose root holds a raw found file.
class PropertiesCommand : public ::testing::Test {
 protected:
  // The drive and its items are complete before the form opens it, so the file list is built from
  // them. The chosen drive comes from the services instead of a selection dialog.
  PropertiesCommand() {
    drive = testsupport::MakeFakeDrive(u"stick");
    drive->Device = &device;
    auto file = std::make_unique<TRawFile>();
    file->Name = u"found.jpg";
    file->Drive = drive.get();
    file->Size = 4096;
    file->StartSector = 64;
    // Taken before the move below, which leaves file empty. The root folder owns the item from
    // then on, and raw is valid as long as the drive lives.
    raw = file.get();
    drive->TopDir(tfRoot)->AddChild(std::move(file));
    // A plain fake file, which ReadItemProperties does not know; the last test relies on that.
    testsupport::AddFakePath(*drive->TopDir(tfRoot), u"other.txt", 10);
    env.Make();
    env.services.chosenDrive = drive.get();
    env.form->OpenChosenDrive();
  }
  // Members die in reverse order, so drive would go before env and the form inside it. Ending the
  // form first keeps it from showing items that no longer exist.
  ~PropertiesCommand() override { env.form.reset(); }

  // Makes the file list's row of name current and focused.
  void Focus(const char* name) {
    auto* list = env.form->findChild<QAbstractItemView*>("TreeRight");
    for (int r = 0; r < list->model()->rowCount(); ++r) {
      const QModelIndex index = list->model()->index(r, 0);
      if (index.data().toString() == QString::fromUtf8(name)) {
        list->setFocus();
        // Clearing the old selection and selecting the whole row makes this the one selected item,
        // whatever was focused before.
        list->selectionModel()->setCurrentIndex(index,
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return;
      }
    }
    // Leaves only this function; the calling test goes on, which is why the first test asserts
    // FocusedItem afterwards.
    FAIL() << name;
  }
  // Reads the current row instead of a fixed one, so it needs an earlier Focus and still finds the
  // item if a new name moves its row.
  QString Cell(int column) const {
    auto* list = env.form->findChild<QAbstractItemView*>("TreeRight");
    return list->currentIndex().siblingAtColumn(column).data().toString();
  }

  mainformtest::MainFormEnv env;
  testsupport::MemoryDevice device{std::vector<uint8_t>(512 * 16)};
  std::unique_ptr<testsupport::FakeDrive> drive;
  TRawFile* raw = nullptr;
};

TEST_F(PropertiesCommand, EditsTheFocusedRawFileAndRefreshesItsRow) {
  Focus("found.jpg");
  ASSERT_NE(env.form->FocusedItem, nullptr);
  EXPECT_TRUE(env.Item("MenuProperties")->isEnabled());
  // The answer that the services give in place of the user; the form must write exactly this into
  // the item.
  TItemProperties edited;
  edited.Name = u"renamed.jpg";
  edited.Size = 8192;
  edited.RawSector = 128;
  env.services.editedProperties = edited;
  LogCapture log;
  // Opened from the popup menu this time, but the logged handler is that of the main menu entry.
  env.Item("PopupProperties")->trigger();
  EXPECT_EQ(log.Count("TMainForm.MenuPropertiesClick - User selected: Properties"), 1);
  ASSERT_EQ(env.services.propertyDialogs.size(), 1u);
  // What the form handed to the dialog: the item's values before the edit, with only the raw
  // sector among the optional fields.
  const TItemProperties& given = env.services.propertyDialogs[0];
  EXPECT_EQ(given.Name, u"found.jpg");
  EXPECT_EQ(given.Size, 4096);
  EXPECT_EQ(given.RawSector, 64);
  EXPECT_TRUE(given.ShowRawSector);
  EXPECT_FALSE(given.ShowCluster || given.ShowMFT);
  EXPECT_EQ(raw->Name, u"renamed.jpg");
  EXPECT_EQ(raw->Size, 8192);
  EXPECT_EQ(raw->StartSector, 128);
  EXPECT_EQ(Cell(0).toStdString(), "renamed.jpg");
}

TEST_F(PropertiesCommand, CancelAndOtherClassesChangeNothing) {
  Focus("found.jpg");
  // Without an answer the services report the dialog as cancelled. It is still counted as opened.
  env.services.editedProperties.reset();
  env.Item("MenuProperties")->trigger();
  EXPECT_EQ(env.services.propertyDialogs.size(), 1u);
  EXPECT_EQ(raw->StartSector, 64);
  Focus("other.txt");
  env.Item("MenuProperties")->trigger();
  EXPECT_EQ(env.services.propertyDialogs.size(), 1u) << "a file of no known class gets no dialog";
}

}  // namespace
