// The drive dialog over a fake main window: the lists of each view with the
// branding and option rules, the memo of a FAT drive (made by mkfs.fat) and
// of a device, OK handing the drive over, the image commands with their
// refusals and messages, rescanning, the note for a disk that cannot be
// read, and the lost-drive scans of an image whose partition table was wiped.
#include "ui/drivedialog.h"

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cerrno>
#include <QFileInfo>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "core/options.h"
#include "core/textconv.h"
#include "engine/devices/devicelist.h"
#include "engine/devices/imagefiledevice.h"
#include "engine/devices/localdevice.h"
#include "engine/fat/fatdrive.h"
#include "engine/model/drivelist.h"
#include "engine/rawscan/rawdrive.h"
#include "engine/rawscan/rawfile.h"
#include "tests/engine/detect/detectfixture.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakefs.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/scriptedprompts.h"
#include "tests/support/testsupport.h"
#include "tests/ui/modaldriver.h"
#include "ui/badsectorwindow.h"
#include "ui/forms.h"
#include "ui/mainformservices.h"

namespace {

using namespace testsupport;

// The main window's side, recorded.
class FakeHost : public IDriveDialogHost {
 public:
  void OpenChosenDrive() override { ++opened; }
  // Counts the call before running the hook, through which a test fills the device and drive lists
  // as a detection would. Success is reported whether or not a hook is set.
  bool DetectDevicesAndDrives() override {
    ++detections;
    if (onDetect) onDetect();
    return true;
  }
  void ApplyOptions() override { ++applied; }
  void ForgetDrive() override { ++forgotten; }
  void BringToFront() override { ++fronts; }

  std::function<void()> onDetect;
  int opened = 0;
  int detections = 0;
  int applied = 0;
  int forgotten = 0;
  int fronts = 0;
};

// An image device that counts every path below folder as its own disk.
class ImageOnDisk : public TImageFileDevice {
 public:
  explicit ImageOnDisk(std::string folder) : folder_(std::move(folder)) {}
  // With start position 0, rfind can match only at the very beginning, so this asks whether path
  // begins with the folder.
  bool DestinationOnSource(const std::string& path) const override { return path.rfind(folder_, 0) == 0; }

 private:
  std::string folder_;
};

// Answers the options dialog with OK and notes the page.
class OkOptionsDialog : public IOptionsDialog {
 public:
  // Puts itself in the global sink and keeps the former one, which the destructor restores. Nested
  // instances therefore have to be destroyed in reverse order of creation.
  OkOptionsDialog() : previous_(OptionsDialogSink) { OptionsDialogSink = this; }
  ~OkOptionsDialog() override { OptionsDialogSink = previous_; }
  // Leaves the options as they are; the return value alone makes the caller act as after OK.
  bool Execute(TOptions&, int page) override {
    pages.push_back(page);
    return true;
  }
  std::vector<int> pages;

 private:
  IOptionsDialog* previous_;
};

// The first column of the top-level rows in tree order, without their children; an empty tree
// gives an empty vector, which the tests use to check for an empty list.
std::vector<std::string> Texts(const QTreeWidget* tree) {
  std::vector<std::string> out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) out.push_back(tree->topLevelItem(i)->text(0).toStdString());
  return out;
}

class DriveDialogTest : public ::testing::Test {
 protected:
  // form is declared before scoped_ and so exists when its address is passed on. The main form
  // gets pointers to the fixture's own options and lists, so what a test changes in these members
  // is what the code under test sees.
  DriveDialogTest() : scoped_(&form), branding("[main]\n") {
    branding.allowImageRecovery = true;
    branding.helpsystem = true;
    form.Options = &options;
    form.DeviceList = &devices;
    form.DriveList = &drives;
  }
  ~DriveDialogTest() override {
    // The dialog goes first, then the drives, while the devices that the drives point to still
    // exist.
    dialog.reset();
    drives.Clear();
  }

  // The dialog is built at the first call, so a test can set the branding before it. After
  // dialog.reset() the next call builds a new one from the branding as it is then.
  TDriveDlg& Dialog() {
    if (!dialog) {
      dialog = std::make_unique<TDriveDlg>(nullptr, &branding);
      dialog->SetHost(&host);
    }
    return *dialog;
  }

  // A drive letter with a drive "Data", a whole disk, and an image with a
  // drive "Img".
  void AddMachine() {
    auto letter = std::make_unique<TLocalDevice>();
    letter->Kind = ldLogicalDrive;
    // Drive numbers count from 1 for A, so 3 is listed as "Windows drive C:"; further down 4
    // becomes D: and 5 becomes E:.
    letter->DriveNumber = 3;
    letter->DeviceType = dtFixed;
    // Add takes the device over and returns its index; Items turns that into a plain pointer,
    // which is good only until the list is cleared.
    localDevice = devices.Items(devices.Add(std::move(letter)));
    auto disk = std::make_unique<TLocalDevice>();
    disk->Kind = ldPhysicalDisk;
    disk->DriveNumber = 128;
    disk->DeviceType = dtFixed;
    disk->Name = u"disk0";
    devices.Add(std::move(disk));
    auto image = std::make_unique<TImageFileDevice>();
    image->Name = u"Image file: a.img";
    imageDevice = devices.Items(devices.Add(std::move(image)));
    localDrive = AddDrive(localDevice, u"Data");
    imageDrive = AddDrive(imageDevice, u"Img");
  }
  // Adds a fake drive on the device and returns a plain pointer to it; the drive list is the
  // owner. The flags mark it as found or rebuilt, which the list filters go by.
  TCustomDrive* AddDrive(TDevice* device, const char16_t* name, uint32_t flags = 0) {
    auto d = MakeFakeDrive(name);
    d->Device = device;
    d->Flags = flags;
    d->PartSectors = 100;
    return drives.Add(std::move(d));
  }
  // Makes the row current as a user's click would, so the dialog's selection handling runs. Rows
  // count from 0 in the order shown, over top-level items only.
  void Select(QTreeWidget* tree, int row) { tree->setCurrentItem(tree->topLevelItem(row)); }
  // Uses the member directly, so Dialog() must have been called before.
  std::string Memo() const { return dialog->Memo1()->toPlainText().toStdString(); }

  FakeMainForm form;
  ScopedMainForm scoped_;
  FakeBranding branding;
  TOptions options;
  TDeviceList devices;
  TDriveList drives;
  FakeHost host;
  TempDir dir;
  // These four own nothing. They are null until AddMachine sets them, and they dangle once the
  // lists are cleared.
  TDevice* localDevice = nullptr;
  TDevice* imageDevice = nullptr;
  TCustomDrive* localDrive = nullptr;
  TCustomDrive* imageDrive = nullptr;
  std::unique_ptr<TDriveDlg> dialog;
};

TEST_F(DriveDialogTest, EachViewListsItsDrivesAndDevicesAndTheMainWindowWaits) {
  AddMachine();
  Dialog().ShowDialog(true);
  EXPECT_TRUE(dialog->isVisible());
  // While the drive dialog is shown, the main window is disabled; OK, Cancel and closing enable it
  // again, as the tests below check.
  EXPECT_FALSE(form.Enabled());
  // The opened image joins the computer's drives.
  EXPECT_EQ(Texts(dialog->TreeLog()),
            (std::vector<std::string>{"Data   on Windows drive C:", "Img   on Image file: a.img"}));
  EXPECT_EQ(Texts(dialog->TreePhys()), (std::vector<std::string>{"disk0"}));
  EXPECT_FALSE(dialog->ButtonOK()->isEnabled());

  dialog->MenuItem("MenuViewImagedrives")->trigger();
  EXPECT_EQ(dialog->View(), TDriveView::Image);
  EXPECT_EQ(Texts(dialog->TreeLog()), (std::vector<std::string>{"Img   on Image file: a.img"}));
  // An image without a partition table is reached through its drive only.
  EXPECT_TRUE(Texts(dialog->TreePhys()).empty());

  dialog->MenuItem("MenuViewLocaldrives")->trigger();
  EXPECT_EQ(Texts(dialog->TreeLog()),
            (std::vector<std::string>{"Data   on Windows drive C:", "Img   on Image file: a.img"}));
}

TEST_F(DriveDialogTest, RemovableOnlyAndTheDriveKindOptionsNarrowTheLists) {
  AddMachine();
  // The two flags belong to different options: ShowLostDrives hides the drive found by its boot
  // sector, ShowRebuiltDrives the one with the rebuilt boot sector. Each case turns off one thing,
  // so a mixed-up flag would remove the wrong row.
  AddDrive(localDevice, u"Lost", dfFoundByBootSector);
  AddDrive(localDevice, u"Rebuilt", dfBootSectorRebuilt);
  auto stick = std::make_unique<TLocalDevice>();
  stick->Kind = ldLogicalDrive;
  stick->DriveNumber = 5;
  stick->DeviceType = dtRemovable;
  AddDrive(devices.Items(devices.Add(std::move(stick))), u"Stick");
  struct Case {
    const char* name;
    bool onlyRemovable;
    bool showLost;
    bool showRebuilt;
    std::vector<std::string> drives;
  } cases[] = {
      {"all", false, true, true,
       {"Data   on Windows drive C:", "Img   on Image file: a.img", "Lost   on Windows drive C:",
        "Rebuilt   on Windows drive C:", "Stick   on Windows drive E:"}},
      // An image file is a removable medium.
      {"only removable", true, true, true, {"Img   on Image file: a.img", "Stick   on Windows drive E:"}},
      {"no lost drives", false, false, true,
       {"Data   on Windows drive C:", "Img   on Image file: a.img", "Rebuilt   on Windows drive C:",
        "Stick   on Windows drive E:"}},
      {"no rebuilt drives", false, true, false,
       {"Data   on Windows drive C:", "Img   on Image file: a.img", "Lost   on Windows drive C:",
        "Stick   on Windows drive E:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    branding.onlyremovabledrives = c.onlyRemovable;
    options.ShowLostDrives = c.showLost;
    options.ShowRebuiltDrives = c.showRebuilt;
    // One dialog serves all the cases: FillTrees reads the branding and the options anew at each
    // call. The dialog need not be shown for this.
    Dialog().FillTrees();
    EXPECT_EQ(Texts(dialog->TreeLog()), c.drives);
  }
}

TEST_F(DriveDialogTest, BrandingDecidesWhichPartsExist) {
  struct Case {
    const char* name;
    bool help;
    bool images;
    bool lostDrives;
  } cases[] = {{"everything", true, true, true}, {"nothing", false, false, false}, {"images only", false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    branding.helpsystem = c.help;
    branding.allowImageRecovery = c.images;
    branding.enableFindLostDrives = c.lostDrives;
    // A fresh dialog for each case, built after the branding has been set.
    dialog.reset();
    Dialog().ShowDialog(true);
    EXPECT_EQ(dialog->findChild<QPushButton*>(QStringLiteral("ButtonHelp"))->isVisible(), c.help);
    EXPECT_EQ(dialog->MenuItem("MenuOpenImagefile")->isVisible(), c.images);
    EXPECT_EQ(dialog->MenuItem("MenuSaveImagefile")->isVisible(), c.images);
    // Tab 1 is the page with the physical devices. It exists for lost drive scans, so it goes away
    // together with their panel.
    EXPECT_EQ(dialog->PageControl1()->isTabVisible(1), c.lostDrives);
    EXPECT_EQ(dialog->ShowLostDrivePanel(), c.lostDrives);
    EXPECT_EQ(dialog->PanelFindingDrives()->isVisible(), c.lostDrives);
    // Nothing is selected: the scans are off.
    EXPECT_FALSE(dialog->findChild<QPushButton*>(QStringLiteral("ButtonQuickScan"))->isEnabled());
    EXPECT_FALSE(dialog->MenuItem("MenuFullscanfindformat")->isEnabled());
    // The session commands need no selection.
    EXPECT_TRUE(dialog->MenuItem("MenuLoadSession")->isEnabled());
    dialog->ButtonCancelClick();
  }
  branding.enableFindLostDrives = true;
  dialog.reset();
  Dialog().ShowDialog(false);
  // Same branding, first without and then with the lost drive panel: showing the panel has to
  // widen the window and not squeeze the lists.
  const int narrow = dialog->width();
  dialog->ShowDialog(true);
  EXPECT_GT(dialog->width(), narrow);
}

TEST_F(DriveDialogTest, LostDrivePanelMakesRoomForTextsThatWrap) {
  branding.enableFindLostDrives = true;
  Dialog();
  QWidget* panel = dialog->PanelFindingDrives();
  // As a translation longer than the English one: every text takes at least
  // two lines.
  for (QLabel* label : panel->findChildren<QLabel*>())
    if (label->wordWrap()) label->setText(label->text() + QStringLiteral(" and some more words to make it wrap"));
  // Shown only after the texts have grown, so the room is worked out from the long texts.
  dialog->ShowDialog(true);
  std::vector<QWidget*> texts;
  for (QWidget* w : panel->findChildren<QWidget*>())
    if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w)) texts.push_back(w);
  for (QWidget* a : texts) {
    if (auto* label = qobject_cast<QLabel*>(a); label && label->wordWrap()) {
      EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
    }
    // Compares every label and button with each of the others, so no two may overlap, whatever
    // their order on the panel.
    for (QWidget* b : texts) {
      if (a != b) {
        EXPECT_FALSE(a->geometry().intersects(b->geometry())) << a->y() << " and " << b->y();
      }
    }
    EXPECT_LE(a->geometry().bottom(), panel->height());
  }
}

TEST_F(DriveDialogTest, FatDriveMemoAndOptionsFollowTheSelection) {
  if (!HaveProgram("mkfs.fat") || !HaveProgram("fsstat")) GTEST_SKIP() << "mkfs.fat or fsstat missing";
  const std::string image = dir.File("fat16.img");
  // The size is given in blocks of 1024 bytes: 8192 of them make 8 MB, or 16384 sectors of 512
  // bytes. With -s 2 a cluster has two sectors, hence the 1024 bytes per cluster in the memo.
  ASSERT_EQ(testsupport::Run({"mkfs.fat", "-F", "16", "-s", "2", "-C", image, "8192"}), 0);
  std::string fsstat;
  ASSERT_EQ(testsupport::Run({"fsstat", image}, &fsstat), 0);
  std::smatch cluster2;
  // The first sector of the cluster area as The Sleuth Kit sees it. The memo's "Cluster 2 at
  // sector" is compared with it, so the expected value does not come from the engine under test.
  ASSERT_TRUE(std::regex_search(fsstat, cluster2, std::regex(R"(\*\* Cluster Area: (\d+) - )")));
  {
    ScriptedPrompts prompts;
    // The answers are queued before OpenImageFile asks for them, and the block keeps the scripted
    // prompts in place only while the image is opened.
    prompts.AnswerNumber(u"512");
    prompts.AnswerMessageBox(mrNo);
    auto device = std::make_unique<TImageFileDevice>();
    ASSERT_TRUE(device->OpenImageFile(image));
    imageDevice = devices.Items(devices.Add(std::move(device)));
  }
  auto fat = std::make_unique<TFATdrive>();
  fat->Device = imageDevice;
  fat->Name = u"FAT16";
  ASSERT_TRUE(fat->MountDrive(true, false));
  drives.Add(std::move(fat));

  Dialog().ShowDialog(true);
  dialog->MenuViewImagedrivesClick();
  Select(dialog->TreeLog(), 0);
  EXPECT_TRUE(dialog->ButtonOK()->isEnabled());
  EXPECT_TRUE(dialog->MenuItem("MenuSaveImagefile")->isEnabled());
  const std::string expected = "File system: FAT16\nSize: 8.00 MB\n16384/ 16384\nStart: 0.00 MB\nSector: 0\n"
                               "Root Cluster: 0\nCluster 2 at sector: " + cluster2[1].str() +
                               "\nBytesPerCluster: 1024\nOn device: \nStart:  0 \nSize: 0 ";
  EXPECT_EQ(Memo(), expected);
  // Selecting a FAT drive also writes to the shared options: that there is a FAT, and how many
  // copies. mkfs.fat makes two unless told otherwise.
  EXPECT_TRUE(options.hasFAT);
  EXPECT_EQ(options.numFATs, 2);

  // Nothing is selected on the other page, so changing to it has to withdraw both the FAT option
  // and the memo of the drive.
  dialog->PageControl1()->setCurrentIndex(1);
  EXPECT_FALSE(options.hasFAT);
  EXPECT_EQ(Memo(), "");
}

TEST_F(DriveDialogTest, DeviceMemoShowsGigabytesFrom1000MegabytesAndOkStaysOff) {
  auto disk = std::make_unique<TLocalDevice>();
  disk->Kind = ldPhysicalDisk;
  disk->DeviceType = dtFixed;
  disk->Name = u"fixed disk #1";
  // 2048000 sectors of 512 bytes are exactly 1000 MB, the first size shown in GB: 1000 / 1024
  // gives 0.98. The last sector is one less than the count, 2047999.
  disk->TotalSec = 2048000;
  devices.Add(std::move(disk));
  Dialog().ShowDialog(true);
  dialog->PageControl1()->setCurrentIndex(1);
  Select(dialog->TreePhys(), 0);
  EXPECT_EQ(Memo(), "fixed disk #1\nSize: 0.98 GB\nStart sector 0\nEnd sector 2047999\nBytes in a sector: 512");
  EXPECT_FALSE(dialog->ButtonOK()->isEnabled());
  EXPECT_TRUE(dialog->MenuItem("MenuSaveImagefile")->isEnabled());
}

TEST_F(DriveDialogTest, OkHandsTheSelectedDriveToTheMainWindow) {
  AddMachine();
  Dialog().ShowDialog(true);
  // Calls the handler directly, as the button is disabled without a selection. The handler has to
  // cope by itself: nothing is opened and the dialog stays.
  dialog->ButtonOKClick();
  EXPECT_EQ(host.opened, 0);
  EXPECT_TRUE(dialog->isVisible());

  Select(dialog->TreeLog(), 0);
  dialog->ButtonOK()->click();
  EXPECT_EQ(dialog->ChosenDrive(), localDrive);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  // The drive is handed over in two parts: ChosenDrive() holds it, and the host is told once to
  // open it, after which the dialog is hidden.
  EXPECT_EQ(host.opened, 1);
}

TEST_F(DriveDialogTest, CancelAndClosingHideAndBringTheMainWindowBack) {
  AddMachine();
  Dialog().ShowDialog(true);
  dialog->reject();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(host.fronts, 1);
  dialog->ShowDialog(true);
  EXPECT_FALSE(form.Enabled());
  // The window's close button must do the same as Cancel: hide the dialog, enable the main window
  // and bring it to the front. The dialog object lives on and can be shown again.
  dialog->close();
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(form.Enabled());
  EXPECT_EQ(host.fronts, 2);
  EXPECT_EQ(dialog->ChosenDrive(), nullptr);
}

TEST_F(DriveDialogTest, ProgramServicesShowTheDialogAndHandOnItsChoice) {
  TProgramServices services;
  // Without a drive dialog in the global DriveDlg the service returns false and has no chosen
  // drive, instead of failing on the null pointer.
  EXPECT_FALSE(services.ShowDriveDialog(true));
  EXPECT_EQ(services.ChosenDrive(), nullptr);
  AddMachine();
  DriveDlg = &Dialog();
  EXPECT_TRUE(services.ShowDriveDialog(false));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->ShowLostDrivePanel());
  Select(dialog->TreeLog(), 0);
  dialog->ButtonOKClick();
  EXPECT_EQ(services.ChosenDrive(), localDrive);
  // The fixture destroys its dialog later, so the global must not keep pointing at it.
  DriveDlg = nullptr;
}

TEST_F(DriveDialogTest, SavingAnImageOntoTheSourceDiskIsRefused) {
  auto device = std::make_unique<ImageOnDisk>(dir.Path());
  device->Name = u"Image file: source.img";
  device->TotalSec = 128;
  device->BytesPerSector = 512;
  AddDrive(devices.Items(devices.Add(std::move(device))), u"Src");
  Dialog().ShowDialog(true);
  dialog->MenuViewImagedrivesClick();
  Select(dialog->TreeLog(), 0);

  // The target lies below the folder that ImageOnDisk counts as its own disk, which makes the save
  // a write onto the source.
  const std::string target = dir.File("copy.img");
  ScriptedPrompts prompts;
  prompts.AnswerSectorRange(u"", u"");
  prompts.AnswerMessageBox(mrOk);
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    TypeFileName(d, target);
    static_cast<QDialog*>(d)->accept();
  });
  dialog->MenuSaveImagefileClick();
  // The range is asked for first and the refusal comes second, before any output file has been
  // created.
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(Utf16ToUtf8(prompts.asked()[0].text), "Select sector range for your file image");
  EXPECT_EQ(Utf16ToUtf8(prompts.asked()[1].text), "Cannot save on the same drive!");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_TRUE(dialog->isVisible());
}

TEST_F(DriveDialogTest, SavedImageHoldsTheChosenSectors) {
  std::vector<uint8_t> bytes(512 * 32);
  // i * 7 alone repeats every 256 bytes and would make all sectors alike. Adding the sector number
  // tells them apart: sector 4 begins with the byte 4, sector 5 with 5, so a copy from the wrong
  // place is noticed.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 512);
  const std::string source = dir.File("source.img");
  WriteFileBytes(source, bytes);
  ScriptedPrompts prompts;
  prompts.AnswerNumber(u"512");
  prompts.AnswerMessageBox(mrNo);
  auto device = std::make_unique<TImageFileDevice>();
  ASSERT_TRUE(device->OpenImageFile(source));
  const std::string target = dir.File("part.img");
  // Both bounds are included: sectors 4 to 11 are eight sectors, the bytes 2048 to 6143 of the
  // source. The vector's end is therefore at 12 * 512.
  ASSERT_TRUE(Dialog().SaveImage(*device, target, 4, 11));
  EXPECT_EQ(ReadFileBytes(target), std::vector<uint8_t>(bytes.begin() + 4 * 512, bytes.begin() + 12 * 512));
  // The image itself is its own source.
  prompts.AnswerMessageBox(mrOk);
  EXPECT_FALSE(dialog->SaveImage(*device, source, 0, 1));
  EXPECT_EQ(Utf16ToUtf8(prompts.asked().back().text), "Cannot save on the same drive!");
}

TEST_F(DriveDialogTest, ImageThatCannotBeOpenedIsReportedAndDiscarded) {
  RecordingMessageBox boxes;
  Dialog().ShowDialog(true);
  // A folder stands in for an image that cannot be opened. The device made for it must not stay in
  // the list, so the count is 0 afterwards.
  EXPECT_FALSE(dialog->OpenImage(dir.Path()));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Cannot open image file " + dir.Path());
  EXPECT_EQ(boxes.boxes[0].kind, MsgKind::Error);
  EXPECT_EQ(devices.Count(), 0);
}

TEST_F(DriveDialogTest, OpenedImageJoinsTheListsOfTheComputersDrives) {
  AddMachine();
  const std::string image = dir.File("blank.img");
  // Eight sectors of zeros hold neither a partition table nor a file system, so opening the image
  // adds a device but no drive.
  WriteFileBytes(image, std::vector<uint8_t>(512 * 8));
  Dialog().ShowDialog(true);
  ScriptedPrompts prompts;
  prompts.AnswerNumber(u"512");
  prompts.AnswerMessageBox(mrYes);
  // done() rather than accept(): accept() looks the file up in the dialog's
  // file model, which a busy machine may not have filled yet.
  QStringList filters;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    filters = d->nameFilters();
    TypeFileName(d, image);
    // done() is protected in QFileDialog, so it is called through QDialog, where it is public.
    static_cast<QDialog*>(d)->done(QDialog::Accepted);
  });
  dialog->MenuOpenImagefileClick();
  // Any file may be chosen; disc images are offered by their name too.
  ASSERT_EQ(filters.size(), 2);
  EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Drive images ("))) << filters[0].toStdString();
  EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Disc images (*.iso)"))) << filters[1].toStdString();
  // Three devices come from AddMachine and the opened image is the fourth; opening adds to the
  // list and does not replace it.
  ASSERT_EQ(devices.Count(), 4);
  EXPECT_EQ(dialog->View(), TDriveView::Local);
  EXPECT_TRUE(dialog->MenuItem("MenuViewLocaldrives")->isChecked());
  // No volume on it: the device is shown on the physical tab, with the
  // computer's disk; the computer's drives stay listed.
  EXPECT_EQ(dialog->PageControl1()->currentIndex(), 1);
  EXPECT_EQ(Texts(dialog->TreePhys()), (std::vector<std::string>{"disk0", "Image file: blank.img"}));
  EXPECT_EQ(Texts(dialog->TreeLog()),
            (std::vector<std::string>{"Data   on Windows drive C:", "Img   on Image file: a.img"}));
  EXPECT_TRUE(dialog->isVisible());
  dialog->MenuViewImagedrivesClick();
  EXPECT_EQ(Texts(dialog->TreePhys()), (std::vector<std::string>{"Image file: blank.img"}));
}

TEST_F(DriveDialogTest, RescanRefillsBothListsOnlyOnYes) {
  for (int answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    // Drives before devices, because the drives point to their devices.
    drives.Clear();
    devices.Clear();
    AddMachine();
    // Sets the counters back to 0 but also drops the hook, so onDetect has to be assigned after
    // this.
    host = FakeHost();
    host.onDetect = [this] {
      auto letter = std::make_unique<TLocalDevice>();
      letter->Kind = ldLogicalDrive;
      letter->DriveNumber = 4;
      AddDrive(devices.Items(devices.Add(std::move(letter))), u"New");
    };
    Dialog().ShowDialog(true);
    // Looking at the images: a rescan shows the computer's drives found anew.
    dialog->MenuViewImagedrivesClick();
    RecordingMessageBox boxes;
    boxes.answer = answer;
    dialog->MenuRescanClick();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Rescan for drives");
    const bool yes = answer == mrYes;
    EXPECT_EQ(host.forgotten, yes ? 1 : 0);
    EXPECT_EQ(host.detections, yes ? 1 : 0);
    EXPECT_EQ(Texts(dialog->TreeLog()),
              (std::vector<std::string>{yes ? "New   on Windows drive D:" : "Img   on Image file: a.img"}));
    EXPECT_EQ(dialog->View(), yes ? TDriveView::Local : TDriveView::Image);
    // On yes the three old devices are dropped and the hook adds one; on no all three remain, and
    // so does the view of the images.
    EXPECT_EQ(devices.Count(), yes ? 1 : 3);
  }
}

TEST_F(DriveDialogTest, ScanOptionsOpenTheScanPageAndApplyOnOk) {
  // This local hides the fixture's member of the same name; it is the fake options dialog, not the
  // TOptions.
  OkOptionsDialog options;
  Dialog().ShowDialog(true);
  dialog->findChild<QPushButton*>(QStringLiteral("ButtonScanOptions"))->click();
  EXPECT_EQ(options.pages, std::vector<int>{opScanOptions});
  // The options are applied through the host because the fake dialog answers OK, and just once.
  EXPECT_EQ(host.applied, 1);
}

TEST_F(DriveDialogTest, UnreadableDiskIsListedWithHowToReadIt) {
  AddMachine();
  // The device list keeps disks that could not be opened together with the error number. They are
  // no devices with drives, yet the dialog shows them as rows after the drives.
  devices.AddUnreadable({"/dev/sdz", EACCES});
  Dialog().ShowDialog(true);
  EXPECT_EQ(Texts(dialog->TreeLog()), (std::vector<std::string>{"Data   on Windows drive C:",
                                                                 "Img   on Image file: a.img",
                                                                 "/dev/sdz   (cannot be read)"}));
  Select(dialog->TreeLog(), 2);
  EXPECT_FALSE(dialog->ButtonOK()->isEnabled());
  EXPECT_FALSE(dialog->MenuItem("MenuSaveImagefile")->isEnabled());
  const std::string memo = Memo();
  // The memo is searched for its essential parts and not compared as a whole: the device, a way to
  // start with more rights, and the group that may read disks.
  EXPECT_NE(memo.find("You may not read the device /dev/sdz"), std::string::npos) << memo;
  EXPECT_NE(memo.find("sudo -E "), std::string::npos) << memo;
  EXPECT_NE(memo.find("\"disk\""), std::string::npos) << memo;

  // The note concerns a disk of the computer, so the view of the images leaves it out.
  dialog->MenuViewImagedrivesClick();
  EXPECT_EQ(Texts(dialog->TreeLog()), (std::vector<std::string>{"Img   on Image file: a.img"}));
}

// A disk image with one FAT16 volume (holding HELLO.TXT) at sector 2048 and
// its partition table wiped; empty when the tools are missing.
std::string WipedDisk(const TempDir& dir) {
  const std::string image = dir.File("wiped.img");
  // An empty path tells the caller to skip the test; the same is returned when making the disk or
  // wiping it fails.
  if (!detecttest::HaveDiskTools()) return {};
  if (!detecttest::MakeDisk(image, 40960, {{2048, 32768, 0x06, detecttest::Content::Fat16, "FOUNDME"}})) return {};
  WriteFileBytes(image + ".zero", std::vector<uint8_t>(512));
  // Writes one sector of zeros over sector 0. conv=notrunc keeps the rest of the image; without it
  // dd would cut the file down to these 512 bytes and the volume would be lost too.
  if (Run({"dd", "if=" + image + ".zero", "of=" + image, "bs=512", "count=1", "conv=notrunc", "status=none"}) != 0)
    return {};
  return image;
}

TEST_F(DriveDialogTest, ScansOfAnImageWithAWipedTableFindItsVolume) {
  const std::string image = WipedDisk(dir);
  if (image.empty()) GTEST_SKIP() << "sfdisk, mkfs.fat, mtools or The Sleuth Kit missing";
  branding.enableFindLostDrives = true;
  options.FindLostFiles = false;
  struct Case {
    const char* name;
    const char* command;  // a button or a menu item
    bool button;
  } cases[] = {{"quick scan button", "ButtonQuickScan", true}, {"full scan menu item", "MenuFullscanfindformat", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case starts with a new dialog and empty lists, so the second scan cannot succeed through
    // the drive that the first one found.
    dialog.reset();
    drives.Clear();
    devices.Clear();
    Dialog().ShowDialog(true);
    ScriptedPrompts prompts;
    prompts.AnswerNumber(u"512");
    prompts.AnswerMessageBox(mrYes);
    ASSERT_TRUE(dialog->OpenImage(image));
    // With the table wiped, opening finds no volume. The dialog turns to the physical page, where
    // the device can be selected for a scan.
    EXPECT_TRUE(Texts(dialog->TreeLog()).empty());
    ASSERT_EQ(dialog->PageControl1()->currentIndex(), 1);
    Select(dialog->TreePhys(), 0);
    prompts.AnswerSectorRange(u"", u"");  // the whole device
    if (c.button)
      dialog->findChild<QPushButton*>(QString::fromLatin1(c.command))->click();
    else
      dialog->MenuItem(c.command)->trigger();
    // Every scripted answer has been used, so the scan did ask for its sector range.
    EXPECT_EQ(prompts.pending(), 0u);
    EXPECT_TRUE(dialog->isVisible());
    // After a scan that found something the dialog goes back to the page of drives, where the
    // result is listed with its origin in brackets.
    EXPECT_EQ(dialog->PageControl1()->currentIndex(), 0);
    const std::vector<std::string> listed = Texts(dialog->TreeLog());
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_NE(listed[0].find("(bootsector found)"), std::string::npos) << listed[0];
    EXPECT_NE(listed[0].find("wiped.img"), std::string::npos) << listed[0];

    Select(dialog->TreeLog(), 0);
    EXPECT_EQ(dialog->Labelstatus()->text().toStdString(),
              "A lost drive which is not listed in partition table of your drive");
    dialog->ButtonOK()->click();
    ASSERT_EQ(host.opened, 1);
    // The host is shared by both cases and the count must be 1 in each.
    host.opened = 0;
    TCustomDrive* found = dialog->ChosenDrive();
    ASSERT_NE(found, nullptr);
    // The volume was created at sector 2048, so the scan must report that same start. Reading its
    // root folder below then shows that the drive found is usable and not merely listed.
    EXPECT_EQ(found->PartOfs, 2048);
    ASSERT_TRUE(found->RootDir->TryReadChildren());
    bool hello = false;
    for (size_t i = 0; i < found->RootDir->ChildCount(); ++i)
      hello = hello || found->RootDir->Child(i)->GetName() == u"HELLO.TXT";
    EXPECT_TRUE(hello);
  }
}

TEST_F(DriveDialogTest, OkOnADeviceOffersToRemoveEarlierLostDrivesThenRunsTheQuickScan) {
  const std::string image = WipedDisk(dir);
  if (image.empty()) GTEST_SKIP() << "sfdisk, mkfs.fat, mtools or The Sleuth Kit missing";
  branding.enableFindLostDrives = true;
  Dialog().ShowDialog(true);
  ScriptedPrompts prompts;
  prompts.AnswerNumber(u"512");
  prompts.AnswerMessageBox(mrYes);
  ASSERT_TRUE(dialog->OpenImage(image));
  // Plants a lost drive as if an earlier scan had left it on the image; the question about
  // removing old ones depends on there being one.
  AddDrive(devices.Items(0), u"Earlier", dfFoundByBootSector);
  dialog->FillTrees();
  dialog->PageControl1()->setCurrentIndex(1);
  Select(dialog->TreePhys(), 0);
  // OK itself is offered for CD-ROM devices only; the wizard presses it.
  EXPECT_FALSE(dialog->ButtonOK()->isEnabled());
  // Queued in the order in which they are asked: first the removal of earlier lost drives, then
  // the sector range, where two empty texts mean the whole device.
  prompts.AnswerMessageBox(mrYes);
  prompts.AnswerSectorRange(u"", u"");
  dialog->ButtonOKClick();
  EXPECT_EQ(prompts.pending(), 0u);
  // The main window may still use a drive that is about to be removed, so it is told to forget it.
  EXPECT_EQ(host.forgotten, 1);
  // One drive is left: the planted one is gone and the scan has added the real volume.
  ASSERT_EQ(drives.Count(), 1);
  EXPECT_EQ(drives.Items(0)->PartOfs, 2048);
  // Questions 0 and 1 were asked while the image was opened, so the removal is number 2.
  EXPECT_EQ(prompts.asked()[2].text,
            u"Remove previously found lost drives from list for clear displaying?");
}

TEST_F(DriveDialogTest, ScansNeedTheLostDriveBrandingAndSkipCdromDevices) {
  auto disk = std::make_unique<TLocalDevice>();
  disk->Kind = ldPhysicalDisk;
  disk->DeviceType = dtCDROM;
  disk->Name = u"cd";
  disk->TotalSec = 1000;
  devices.Add(std::move(disk));
  // The branding allows the scans, so it is the CD-ROM type alone that keeps them off here.
  branding.enableFindLostDrives = true;
  Dialog().ShowDialog(true);
  dialog->PageControl1()->setCurrentIndex(1);
  Select(dialog->TreePhys(), 0);
  EXPECT_FALSE(dialog->MenuItem("MenuQuickscan")->isEnabled());
  EXPECT_TRUE(dialog->ButtonOK()->isEnabled());
  // No answers are queued.
  ScriptedPrompts prompts;  // nothing may be asked
  // Called directly, past the disabled menu item: for a CD-ROM device both calls must return
  // without a question and without adding a drive.
  dialog->ScanForLostDrives(true, true);
  dialog->ScanForLostDrives(true, false);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(drives.Count(), 0);
}

TEST_F(DriveDialogTest, CdDriveWithoutDiscOrAccessSaysSoInPlainWords) {
  struct Case {
    // The caption is the whole row in the list, while the memo text is just a part that has to
    // occur in it.
    int error;
    const char* caption;
    const char* memo;
  } cases[] = {
      {ENOMEDIUM, "/dev/sr0   (no disc)", "There is no disc in the CD/DVD drive /dev/sr0."},
      {EACCES, "/dev/sr0   (cannot be read)", "membership of the group \"cdrom\""},
  };
  for (const Case& c : cases) {
    devices.Clear();
    // The same EACCES that names the group "disk" for /dev/sdz has to name "cdrom" here, where the
    // entry has a third value set.
    devices.AddUnreadable({"/dev/sr0", c.error, true});
    Dialog().ShowDialog(true);
    EXPECT_EQ(Texts(dialog->TreeLog()), (std::vector<std::string>{c.caption}));
    Select(dialog->TreeLog(), 0);
    EXPECT_FALSE(dialog->ButtonOK()->isEnabled());
    EXPECT_NE(Memo().find(c.memo), std::string::npos) << Memo();
    dialog->ButtonCancelClick();
  }
}

TEST_F(DriveDialogTest, BadSectorManagementEditsTheSelectedDrivesDevice) {
  AddMachine();
  localDevice->Name = u"C: Data";
  TBadSecDialog badSectors;
  BadSecDialog = &badSectors;
  Dialog().ShowDialog(true);
  // No modal callback is registered yet, so a dialog opened by mistake would have nobody to close
  // it.
  dialog->MenuBadSecClick();  // nothing selected: no dialog
  Select(dialog->TreeLog(), 0);
  WhenModal<TBadSecDialog>([](TBadSecDialog* d) {
    EXPECT_EQ(d->findChild<QLabel*>("LabelDrive")->text(), QStringLiteral("C: Data"));
    d->findChild<QLineEdit*>("EditFrom")->setText(QStringLiteral("7"));
    d->findChild<QLineEdit*>("EditTo")->setText(QStringLiteral("9"));
    // Takes the range from the two fields into the list; accept() then closes the dialog, and the
    // range is found in the BadSectors of the selected drive's device.
    d->Button1Click();
    d->accept();
  });
  dialog->MenuBadSecClick();
  // Cleared ahead of the ASSERT, which may leave the test early while badSectors is a local
  // object.
  BadSecDialog = nullptr;
  ASSERT_EQ(localDevice->BadSectors.size(), 1u);
  EXPECT_EQ(localDevice->BadSectors[0].First, 7);
  EXPECT_EQ(localDevice->BadSectors[0].Last, 9);
  // After closing, the dialog must not hold on to the device, which the device list may delete
  // later.
  EXPECT_EQ(badSectors.Device(), nullptr);
}

}  // namespace

namespace {

// A raw drive "Found files" over an open image of 16 sectors of 'r' in
// devices; the image's path in image.
std::unique_ptr<TRawDrive> RawDriveOnImage(const testsupport::TempDir& dir, TDeviceList& devices,
                                           std::string& image) {
  // The path is set even when opening fails and null is returned. The device goes to the caller's
  // list, while the raw drive belongs to the caller; it points to that device, so the list has to
  // outlive it.
  image = dir.File("raw.img");
  WriteFileBytes(image, std::vector<uint8_t>(512 * 16, 'r'));
  auto device = std::make_unique<TImageFileDevice>();
  device->BytesPerSector = 512;
  if (!device->OpenImageFile(image)) return nullptr;
  TDevice* opened = devices.Items(devices.Add(std::move(device)));
  auto raw = std::make_unique<TRawDrive>(opened);
  raw->Name = u"Found files";
  return raw;
}

// The offered name gets the session extension, so that the Load dialog
// shows the file; a session is never written onto the image being
// recovered.
TEST_F(DriveDialogTest, SessionUnderTheOfferedNameGetsItsExtensionAndNeverOverwritesTheImage) {
  std::string image;
  auto raw = RawDriveOnImage(dir, devices, image);
  ASSERT_NE(raw, nullptr);
  drives.Add(std::move(raw));
  Dialog().ShowDialog(true);
  RecordingMessageBox boxes;

  std::string offered;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    // value(0) gives an empty text when nothing is selected, where an index would fail; the ASSERT
    // further down catches that case.
    offered = QFileInfo(d->selectedFiles().value(0)).fileName().toStdString();
    // The offered name is typed back without an extension but in the test's own folder, so the
    // file with ".zqp" added can only come from the saving code.
    TypeFileName(d, dir.File(offered));
    static_cast<QDialog*>(d)->accept();
  });
  dialog->MenuItem("MenuSaveSession")->trigger();
  ASSERT_FALSE(offered.empty());
  EXPECT_TRUE(std::filesystem::is_regular_file(dir.File(offered + ".zqp"))) << offered;
  EXPECT_FALSE(std::filesystem::exists(dir.File(offered)));

  boxes.boxes.clear();
  // Goes past the file dialog, straight to the saving step, so the refusal does not depend on what
  // the dialog lets through. The image must keep its bytes, as a file opened for writing first
  // would already be emptied.
  EXPECT_FALSE(dialog->SaveSessionTo(image));
  EXPECT_EQ(ReadFileBytes(image), std::vector<uint8_t>(512 * 16, 'r'));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find("Do NOT save"), std::string::npos) << boxes.boxes[0].text;
  // The dialog must be usable again after a refused save too.
  EXPECT_TRUE(dialog->isEnabled());
}

TEST_F(DriveDialogTest, SessionIsSavedAndLoadedThroughTheDriveMenu) {
  std::string image;
  auto raw = RawDriveOnImage(dir, devices, image);
  ASSERT_NE(raw, nullptr);
  // Kept to compare with the loaded drive's device; raw itself is moved into the list below and is
  // empty after that.
  TDevice* opened = raw->Device;
  auto file = std::make_unique<TRawFile>();
  file->Name = u"one.jpg";
  file->Extension = "jpg";
  file->Size = 100;
  file->Drive = raw.get();
  // Gives the root folder its list of children by hand, with one file in it, so there is a found
  // file to save without running a scan.
  raw->RootDir->Children = std::make_unique<TItemList>();
  raw->RootDir->AddChild(std::move(file));
  drives.Add(std::move(raw));
  Dialog().ShowDialog(true);
  RecordingMessageBox boxes;

  const std::string session = dir.File("kept.zqp");
  std::string title, offered;
  WhenModal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle().toStdString();
    offered = d->selectedFiles().value(0).toStdString();
    TypeFileName(d, session);
    static_cast<QDialog*>(d)->accept();
  });
  dialog->MenuItem("MenuSaveSession")->trigger();
  EXPECT_EQ(title, "NOTICE: Do NOT save to a drive you wish to recover data from!");
  EXPECT_NE(offered.find("SALVIQ session "), std::string::npos) << offered;
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "SALVIQ session sucessfully saved.");
  EXPECT_EQ(boxes.boxes[0].kind, MsgKind::Information);
  EXPECT_TRUE(dialog->isEnabled());

  // A file that cannot be opened keeps the drives.
  boxes.boxes.clear();
  // The file is opened before anything is dropped: on failure the old drive stays, the host is not
  // told to forget it, and no message box appears.
  EXPECT_FALSE(dialog->LoadSessionFrom(dir.File("missing.zqp")));
  EXPECT_EQ(drives.Count(), 1);
  EXPECT_EQ(host.forgotten, 0);
  EXPECT_TRUE(boxes.boxes.empty());

  WhenModal<QFileDialog>([&](QFileDialog* d) {
    title = d->windowTitle().toStdString();
    TypeFileName(d, session);
    static_cast<QDialog*>(d)->accept();
  });
  dialog->MenuItem("MenuLoadSession")->trigger();
  EXPECT_EQ(title, "Load SALVIQ session");
  // A session that loads replaces the drives, so the main window has to let go of its drive; the
  // count is 1 because the old drive is gone, not joined.
  EXPECT_EQ(host.forgotten, 1);
  ASSERT_EQ(drives.Count(), 1);
  TCustomDrive* loaded = drives.Items(0);
  EXPECT_EQ(loaded->Name, u"Found files");
  // The mask looks at two flags at once: the drive must be marked as coming from a session and
  // must not be marked as having no system device.
  EXPECT_EQ(loaded->Flags & (dfFromSession | dfNoSystemDevice), dfFromSession);
  ASSERT_EQ(loaded->RootDir->ChildCount(), 1u);
  EXPECT_EQ(loaded->RootDir->Child(0)->Name, u"one.jpg");
  // The session's image is open already: its drive reads through that device.
  EXPECT_EQ(devices.Count(), 1);
  EXPECT_EQ(loaded->Device, opened);
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "SALVIQ session sucessfully loaded.");
  EXPECT_TRUE(dialog->isEnabled());
}

}  // namespace
