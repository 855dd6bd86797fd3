// The main window's item commands and its two trees with an opened drive:
// which commands the selection enables, opening a drive (detection once,
// cancel), sorting, renaming and the number edits in place, the keys of the
// file list, and the e-mail recovery's argument list.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <chrono>
#include <filesystem>
#include <thread>
#include <unistd.h>

#include "core/statusdlg.h"
#include "core/textconv.h"
#include "tests/support/fakefs.h"
#include "tests/support/memorydevice.h"
#include "tests/ui/mainformenv.h"
#include "tests/ui/modaldriver.h"
#include "tests/support/testsupport.h"
#include "core/wipereport.h"
#include "engine/devices/localdevice.h"
#include "engine/model/wipeenvironment.h"
#include "ui/wipereportwindow.h"
#include "ui/captionpanel.h"
#include "ui/treemodel.h"

namespace {

using mainformtest::MainFormEnv;
using CommandKeys = std::map<std::string, std::string>;

// A window that browses a fake drive: Root holds the folder "docs" (with
// "a.txt" and "sub/b.txt") and the files "c.jpg" (4096 bytes) and "d.jpg"
// (1024 bytes).
class OpenedDrive {
 public:
  // The window is built with the drive offered but not opened, so a test can still add paths to
  // the fake drive before calling Open. Branding keys go to the environment first because
  // env.Make() builds the window from that environment.
  explicit OpenedDrive(const CommandKeys& branding = {}, TDeviceType deviceType = dtFixed) : env(branding) {
    // Set before the window opens the drive, since the command states depend on it: the same
    // selected file can be wiped on dtFixed but not on dtCDROM.
    device.DeviceType = deviceType;
    drive = testsupport::MakeFakeDrive(u"stick");
    drive->Device = &device;
    TCustomDirectory* root = drive->TopDir(tfRoot);
    testsupport::AddFakePath(*root, u"docs/a.txt", 2048);
    testsupport::AddFakePath(*root, u"docs/sub/b.txt", 10);
    testsupport::AddFakePath(*root, u"c.jpg", 4096)->Condition = icGood;
    testsupport::AddFakePath(*root, u"d.jpg", 1024)->Condition = icGood;
    env.Make();
    // OpenChosenDrive takes its drive from here. The pointer is not owning; the unique_ptr below
    // keeps the drive alive, and a null value makes the window show no drive.
    env.services.chosenDrive = drive.get();
  }
  // Members are destroyed in reverse order, so drive, local and device would go before env and the
  // form inside it. The form still points at the drive and its device, therefore it is destroyed
  // first, while both exist.
  ~OpenedDrive() { env.form.reset(); }

  TMainForm& Form() { return *env.form; }
  // Kept apart from the constructor so that tests can check the window without a drive, or change
  // the drive's folders first.
  void Open() { Form().OpenChosenDrive(); }
  QTreeView* Tree() const { return env.form->findChild<QTreeView*>("TreeLeft"); }
  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  // An unchecked cast: it holds as long as the view works directly on a TTreeModel, with no proxy
  // model in between.
  TTreeModel* ListModel() const { return static_cast<TTreeModel*>(List()->model()); }
  TTreeModel* TreeModel() const { return static_cast<TTreeModel*>(Tree()->model()); }
  // The names of the file list's rows in order.
  std::vector<std::string> Rows() const {
    // Reads column 0 through the model, so the result is in the order currently shown, sorting
    // included. Expected lists in the tests therefore depend on the sort state.
    std::vector<std::string> names;
    for (int r = 0; r < List()->model()->rowCount(); ++r)
      names.push_back(List()->model()->index(r, 0).data().toString().toStdString());
    return names;
  }
  // Returns the row in the present order, or -1 when the name is not listed. The number goes stale
  // once the list is sorted or refilled, so callers look it up again. Upper and lower case count
  // as different.
  int RowOf(const std::string& name) const {
    const std::vector<std::string> names = Rows();
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == name) return static_cast<int>(i);
    return -1;
  }
  // Makes the rows current and selected, the first one focused.
  void SelectRows(std::initializer_list<const char*> names) {
    // The first name replaces whatever was selected and becomes the current row; further names are
    // added without moving the current row. Selecting c.jpg and d.jpg thus leaves c.jpg focused
    // with two rows selected. The names must be listed, as RowOf gives -1 otherwise.
    QItemSelectionModel* selection = List()->selectionModel();
    bool first = true;
    for (const char* name : names) {
      const QModelIndex index = List()->model()->index(RowOf(name), 0);
      if (first)
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      else
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
      first = false;
    }
  }
  // Looks at direct children only, comparing the first column exactly. Asked for "sub" below the
  // root it returns null, because that folder lies under "docs".
  ITreeNode* ChildNamed(ITreeNode* node, const std::u16string& name) const {
    for (int i = 0; i < node->ChildCount(); ++i)
      if (node->Child(i)->Cell(0) == name) return node->Child(i);
    return nullptr;
  }

  // Puts the drive on the logical drive C: of this computer.
  void OnLogicalDrive() {
    // Call this after Open. The form then already holds the memory device in currDev, so both that
    // pointer and the drive's own have to be switched; changing one would leave the window and the
    // drive disagreeing about the device.
    local.Kind = ldLogicalDrive;
    // Counted from A: as 1, so C: is 3; it has to match the name below.
    local.DriveNumber = 3;
    local.Name = u"C:";
    drive->Device = &local;
    Form().currDev = &local;
  }

  MainFormEnv env;
  // 8192 zero bytes. The files of the fake drive exist as tree entries, so their sizes need not
  // fit into this buffer.
  testsupport::MemoryDevice device{std::vector<uint8_t>(512 * 16)};
  TLocalDevice local;
  // Declared after both devices, so it is destroyed before them and its Device pointer never
  // outlives its target.
  std::unique_ptr<testsupport::FakeDrive> drive;
};

// ---------------------------------------------------------------------------
// The command states of the selection

struct CommandStateCase {
  // Becomes part of the test's name, so it must be unique within the suite and free of blanks and
  // punctuation.
  const char* name;
  // When false the drive stays offered but unopened, and select must be empty, since there are no
  // rows or nodes to choose.
  bool open;
  TDeviceType deviceType;
  // "" nothing selected in either tree; "docs/" the folder node; else the
  // file list's rows to select.
  std::vector<const char*> select;
  // Neither list has to be complete: a command missing from both is simply not checked in that
  // case. The full picture is in kCommandTable.
  std::vector<const char*> enabled;
  std::vector<const char*> disabled;
};

// GoogleTest finds this by argument-dependent lookup and prints the case name on failure; without
// it the raw bytes of the struct would be printed.
void PrintTo(const CommandStateCase& c, std::ostream* os) { *os << c.name; }

class MainFormCommandStates : public ::testing::TestWithParam<CommandStateCase> {};

TEST_P(MainFormCommandStates, FollowTheSelection) {
  const CommandStateCase& c = GetParam();
  OpenedDrive window({}, c.deviceType);
  if (c.open) window.Open();
  if (c.select.empty()) {
    // Opening a drive selects its root node, so "nothing selected" has to be produced by clearing
    // the folder tree. Without a drive this changes nothing.
    window.Tree()->selectionModel()->clearSelection();
  } else if (std::string(c.select[0]) == "docs/") {
    // The node is chosen through the form, then the folder tree gets the focus, so that the
    // commands are judged by the folder and not by a row of the file list.
    window.Form().SelectTreeLeftNode(window.ChildNamed(window.Form().NodeRoot, u"docs"));
    window.Tree()->setFocus();
    window.Tree()->selectionModel()->setCurrentIndex(window.Tree()->currentIndex(), QItemSelectionModel::NoUpdate);
  } else {
    // A missing row would give index -1 and a selection other than the one meant, so the test
    // stops here with the row's name.
    for (const char* row : c.select) ASSERT_GE(window.RowOf(row), 0) << row;
    // SelectRows takes an initializer list, which cannot be made from a vector at run time. Hence
    // one or two rows are spelled out; a third entry in a case would not be selected.
    if (c.select.size() == 1)
      window.SelectRows({c.select[0]});
    else
      window.SelectRows({c.select[0], c.select[1]});
  }
  // The test body runs no event loop at this point, so the states are recomputed by a direct call
  // before they are read.
  window.Form().UpdateCommandStates();
  for (const char* name : c.enabled) EXPECT_TRUE(window.env.Enabled(name)) << name;
  for (const char* name : c.disabled) EXPECT_FALSE(window.env.Enabled(name)) << name;
}

// The cases work in pairs: "File" and "FileOnCdDevice" select the same row and differ in the
// device, which turns off the wipe commands; "SeveralFiles" adds a second row, which keeps saving
// but turns off renaming, viewing after saving, and the properties.
INSTANTIATE_TEST_SUITE_P(
    Selections, MainFormCommandStates,
    ::testing::Values(CommandStateCase{"NoDrive",
                                false,
                                dtFixed,
                                {},
                                {"MenuDrive", "ButtonOpenDrive", "MenuOptions"},
                                {"MenuSaveTo", "PopupSaveTo", "ButtonSaveTo", "MenuRename", "MenuSaveAndView",
                                 "MenuSelectAll", "MenuInvertselection", "ButtonParentDir", "MenuFind"}},
                      CommandStateCase{"DriveWithoutSelection",
                                true,
                                dtFixed,
                                {},
                                {"MenuDrive", "MenuSelectAll", "MenuInvertselection", "MenuFind", "ButtonFind"},
                                {"MenuSaveTo", "PopupSaveTo", "ButtonSaveTo", "MenuRename", "PopupRename",
                                 "MenuSaveAndView", "ButtonView", "ButtonWipe", "PopupWipe"}},
                      CommandStateCase{
                          "Folder",
                          true,
                          dtFixed,
                          {"docs/"},
                          {"MenuSaveTo", "PopupSaveTo", "ButtonSaveTo", "MenuRename", "PopupRename", "ButtonParentDir",
                           "ButtonView", "MenuProperties", "PopupProperties"},
                          {"MenuSaveAndView", "PopupSaveAndView", "MenuViewAsFile"}},
                      CommandStateCase{"File",
                                true,
                                dtFixed,
                                {"c.jpg"},
                                {"MenuSaveTo", "PopupSaveTo", "ButtonSaveTo", "MenuRename", "PopupRename",
                                 "MenuSaveAndView", "PopupSaveAndView", "MenuViewAsFile", "MenuViewAsText",
                                 "MenuViewAsHex", "PopupView", "ButtonView", "MenuProperties", "PopupProperties",
                                 "ButtonWipe", "PopupWipe"},
                                {"ButtonParentDir"}},
                      CommandStateCase{"SeveralFiles",
                                true,
                                dtFixed,
                                {"c.jpg", "d.jpg"},
                                {"MenuSaveTo", "PopupSaveTo", "ButtonSaveTo"},
                                {"MenuRename", "PopupRename", "MenuSaveAndView", "PopupSaveAndView", "MenuProperties"}},
                      CommandStateCase{"FileOnCdDevice",
                                true,
                                dtCDROM,
                                {"c.jpg"},
                                {"MenuSaveTo", "ButtonSaveTo", "MenuRename", "MenuSaveAndView"},
                                {"ButtonWipe", "PopupWipe"}}),
    [](const ::testing::TestParamInfo<CommandStateCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The whole command table: every menu item, popup item and button of the
// window with its state in six situations, with the lost-data search
// enabled by the branding. The properties, information, about, wizard and
// wipe commands and e-mail recovery are left to their own tests.

struct Situation {
  // Shown through SCOPED_TRACE and not used as a test name, so blanks and commas are fine here.
  const char* name;
  bool open;
  TDeviceType deviceType;
  std::vector<const char*> select;  // as CommandStateCase::select
};

// The position in this array is the column in the strings of kCommandTable. A new situation needs
// a further character in every string there. Reading "001101" for MenuRename: off without a drive
// and without a selection, on for a folder and for one file, off for two files, on for one file on
// a CD.
const Situation kSituations[] = {
    {"no drive", false, dtFixed, {}},
    {"disk drive, nothing selected", true, dtFixed, {}},
    {"disk drive, folder node", true, dtFixed, {"docs/"}},
    {"disk drive, one file", true, dtFixed, {"c.jpg"}},
    {"disk drive, two files", true, dtFixed, {"c.jpg", "d.jpg"}},
    {"CD drive, one file", true, dtCDROM, {"c.jpg"}},
};

// One character per situation, in the order of kSituations: 1 enabled.
const std::pair<const char*, const char*> kCommandTable[] = {
    {"MenuDrive", "111111"},          {"MenuRename", "001101"},          {"MenuViewAs", "111111"},
    {"MenuViewAsFile", "000101"},     {"MenuViewAsText", "000101"},      {"MenuViewAsHex", "000101"},
    {"MenuSaveTo", "001111"},         {"MenuSaveAndView", "000101"},     {"MenuPrintFileList", "011111"},
    {"MenuSaveFileList", "011111"},   {"MenuFind", "011111"},            {"MenuOptions", "111111"},
    {"MenuExit", "111111"},           {"MenuSelectAll", "011111"},       {"MenuInvertselection", "011111"},
    {"MenuToolbar", "111111"},        {"MenuStatusbar", "111111"},       {"MenuCondGood", "111111"},
    {"MenuCondFair", "111111"},       {"MenuCondPoor", "111111"},        {"MenuCondUnknown", "111111"},
    {"MenuLargeIcons", "111111"},     {"MenuSmallIcons", "111111"},      {"MenuArrange", "111111"},
    {"MenuArrangebyName", "111111"},  {"MenuArangebydate", "111111"},    {"MenuArrangebySize", "111111"},
    {"MenuArrangebytype", "111111"},  {"MenuArrangeAscendingOrder", "111111"},
    {"MenuArrangeDescendingOrder", "111111"},                            {"MenuFindLostData", "011111"},
    {"MenuHelpTopic", "111111"},      {"MenuRunUpdate", "111111"},
    {"PopupSaveTo", "001111"},        {"PopupSaveAndView", "000101"},    {"PopupRename", "001101"},
    {"PopupView", "000101"},          {"PopupViewAsText", "000101"},     {"PopupViewAsHex", "000101"},
    {"ButtonOpenDrive", "111111"},    {"ButtonHelp", "111111"},
    {"ButtonExit", "111111"},         {"ButtonParentDir", "001000"},     {"ButtonView", "001111"},
    {"ButtonSaveTo", "001111"},       {"ButtonFindLostData", "011111"},  {"ButtonFind", "011111"},
};

TEST(MainFormCommandTable, EveryCommandInEverySituation) {
  // A new window is made per situation, so no selection or command state carries over from the
  // column before.
  for (size_t column = 0; column < std::size(kSituations); ++column) {
    const Situation& s = kSituations[column];
    SCOPED_TRACE(s.name);
    // The branding key switches the lost-data search on, which the rows for MenuFindLostData and
    // ButtonFindLostData ("011111") rely on: off without a drive, on in the other five situations.
    OpenedDrive window({{"enableFindLostData", "1"}}, s.deviceType);
    if (s.open) window.Open();
    // Clears the root node that opening the drive selected. The situation without a drive takes
    // this path too.
    if (s.select.empty()) {
      window.Tree()->selectionModel()->clearSelection();
    } else if (std::string(s.select[0]) == "docs/") {
      window.Form().SelectTreeLeftNode(window.ChildNamed(window.Form().NodeRoot, u"docs"));
      window.Tree()->setFocus();
    } else if (s.select.size() == 1) {
      window.SelectRows({s.select[0]});
    } else {
      window.SelectRows({s.select[0], s.select[1]});
    }
    window.Form().UpdateCommandStates();
    for (const auto& [name, states] : kCommandTable) {
      // A table name may belong to a menu action or to a widget. A name that is neither stops the
      // test, so a misspelt entry cannot pass as a disabled command.
      ASSERT_TRUE(window.env.Item(name) || window.env.Widget(name)) << name;
      // ADD_FAILURE does not end the test, so one run lists all wrong commands of all situations.
      // The message gives the state found, which is the opposite of the one in the table.
      if (window.env.Enabled(name) != (states[column] == '1'))
        ADD_FAILURE() << name << " is " << (window.env.Enabled(name) ? "enabled" : "disabled");
    }
  }
}

TEST(MainFormCommandTable, DisabledButtonsShowTheirLabelsDimmed) {
  MainFormEnv env;
  env.Make();
  const auto buttons = env.form->findChildren<QToolButton*>();
  // Without a button the loop below would check nothing and the test would pass.
  ASSERT_FALSE(buttons.isEmpty());
  for (QToolButton* button : buttons) {
    const QPalette palette = button->palette();
    // Compares text colours in the palette, so no button has to be painted. If a style or palette
    // change gave both groups one colour, disabled labels would look like usable ones.
    EXPECT_NE(palette.color(QPalette::Disabled, QPalette::ButtonText),
              palette.color(QPalette::Active, QPalette::ButtonText))
        << button->objectName().toStdString();
  }
}

// ---------------------------------------------------------------------------
// Opening a drive

TEST(MainFormOpenDrive, DetectsOnceAndShowsTheDriveDialog) {
  MainFormEnv env;
  TMainForm& form = env.Make();
  form.MenuDriveClick();
  EXPECT_TRUE(form.DevicesDetected);
  ASSERT_EQ(env.services.driveDialogs.size(), 1u);
  // The recorded entry is the flag the dialog was asked for with, not a result of the dialog.
  EXPECT_TRUE(env.services.driveDialogs[0]);  // with the lost-drive panel
  EXPECT_FALSE(form.Enabled());               // the drive dialog enables it again
  // Qt ignores click() on a disabled button, and the button is disabled along with its window.
  // Without this line the second click would do nothing and the count below would stay at one.
  form.SetEnabled(true);
  static_cast<QToolButton*>(env.Widget("ButtonOpenDrive"))->click();
  EXPECT_EQ(env.services.driveDialogs.size(), 2u);
  // Two openings, one detection: the menu item ran it, and the button found DevicesDetected
  // already set. The next line shows that both ways in were logged as the same command.
  EXPECT_EQ(env.log.Count("TDeviceList.DetectDevices: entered"), 1);
  EXPECT_EQ(env.log.Count("User selected: Open Drive"), 2);
}

TEST(MainFormOpenDrive, CancelledDetectionLeavesTheDialogClosedAndIsNotRepeated) {
  MainFormEnv env;
  // A window whose devices have not been detected yet, so the first click has to run the
  // detection.
  TMainForm& form = env.Make();
  // The Cancel button is pressed while detection pumps its first messages.
  QTimer::singleShot(0, [] { StatusDialog.CancelBtnClick(); });
  // Does not return before detection has ended, so the cancel had to be queued beforehand. The
  // zero timer fires as soon as detection lets Qt process events.
  form.MenuDriveClick();
  EXPECT_TRUE(env.services.driveDialogs.empty());
  EXPECT_TRUE(form.Enabled());
  EXPECT_FALSE(StatusDialog.Visible());
  // The list of drives is not dumped to the log after a cancel, so the work following detection
  // was skipped.
  EXPECT_EQ(env.log.Count("TDriveList.dump"), 0);
  // The second click goes straight to the dialog. A cancelled detection counts as done: the log
  // still holds a single entry for it.
  form.MenuDriveClick();
  EXPECT_EQ(env.services.driveDialogs.size(), 1u);
  EXPECT_EQ(env.log.Count("TDeviceList.DetectDevices: entered"), 1);
}

TEST(MainFormOpenDrive, OpensTheChosenDriveAtItsRoot) {
  OpenedDrive window;
  window.Open();
  TMainForm& form = window.Form();
  EXPECT_EQ(form.currDrv, window.drive.get());
  // The form takes the device from the drive it opens; OnLogicalDrive has to replace this same
  // pointer later.
  EXPECT_EQ(form.currDev, &window.device);
  EXPECT_EQ(form.State, 2);
  EXPECT_EQ(form.windowTitle(), QString::fromStdU16String(form.CaptionText() + u" - stick"));
  EXPECT_EQ(window.Tree()->model()->headerData(0, Qt::Horizontal).toString(), "Folders");
  // The root node is selected by opening alone, and the file list shows the contents of the
  // selected node, hence the root's three entries below.
  ASSERT_EQ(form.TreeLeft->SelectedCount(), 1);
  EXPECT_EQ(form.TreeLeft->Selected(0), form.NodeRoot);
  // Sorted by name with files and folders mixed: "docs" comes last for its name, not for being a
  // folder.
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"c.jpg", "d.jpg", "docs"}));
  EXPECT_TRUE(form.Enabled());
  EXPECT_FALSE(StatusDialog.Visible());
  // The log line is counted rather than searched for, so opening the drive twice by mistake would
  // fail as well.
  EXPECT_EQ(window.env.log.Count("==> drive selected: stick, PartOfs: 0, PartSectors: 0, device: "), 1);
  for (const char* line :
       {"Building tree", "Activating wizard", "TMainForm.AddDriveToTreeLeft: currDrv.AddDriveToTreeLeft"})
    EXPECT_EQ(window.env.log.Count(line), 1) << line;
  // Without a chosen drive nothing is shown.
  window.env.services.chosenDrive = nullptr;
  // Opening with no drive chosen also gives up the one shown before: the current drive becomes
  // null and the folder tree is emptied.
  form.OpenChosenDrive();
  EXPECT_EQ(form.currDrv, nullptr);
  EXPECT_EQ(form.TreeLeft->TopCount(), 0);
}

// ---------------------------------------------------------------------------
// Sorting

TEST(MainFormSorting, SameHeaderTwiceTurnsTheOrderAndAnotherStartsAscending) {
  OpenedDrive window;
  window.Open();
  // The cast relies on the file list being a table view, as it is in a newly made window. Emitting
  // the header's signal has the effect of a click without needing a visible header.
  QHeaderView* header = static_cast<QTableView*>(window.List())->horizontalHeader();
  // The first click on column 1 starts ascending: the folder, then d.jpg with 1024 bytes, then
  // c.jpg with 4096. The second click on the same column reverses this to c.jpg, d.jpg, docs.
  emit header->sectionClicked(1);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"docs", "d.jpg", "c.jpg"}));
  emit header->sectionClicked(1);
  EXPECT_FALSE(window.Form().SortAscending);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"c.jpg", "d.jpg", "docs"}));
  // The direction was descending from the second click. Changing the column sets it back to
  // ascending instead of carrying it over.
  emit header->sectionClicked(0);
  EXPECT_TRUE(window.Form().SortAscending);
  EXPECT_EQ(window.Form().SortColumn, 0);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"c.jpg", "d.jpg", "docs"}));
  // The arrange items set only their own value: the direction keeps the
  // column a header click chose.
  emit header->sectionClicked(1);
  // The click just before moved from column 0 to column 1 and so sorted ascending; this item turns
  // the direction while column 1 stays, which gives 4096, 1024, folder.
  window.env.Item("MenuArrangeDescendingOrder")->trigger();
  EXPECT_EQ(window.Form().SortColumn, 1);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"c.jpg", "d.jpg", "docs"}));
  // Now the column changes and the descending direction stays, so the names run backwards: docs,
  // d.jpg, c.jpg. A header click on the name column would have started ascending.
  window.env.Item("MenuArrangebyName")->trigger();
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"docs", "d.jpg", "c.jpg"}));
}

// ---------------------------------------------------------------------------
// Renaming and the number edits in place

struct RenameCase {
  const char* name;
  const char* row;
  std::u16string newName;
  // Means accepted without a message. It is also true for the unchanged name, where the item ends
  // up with newName simply because it had it before.
  bool renamed;
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class MainFormRename : public ::testing::TestWithParam<RenameCase> {};

TEST_P(MainFormRename, RefusesNamesOfTheFolder) {
  const RenameCase& c = GetParam();
  OpenedDrive window;
  window.Open();
  // The row is found by name because its number depends on the sort order.
  const int row = window.RowOf(c.row);
  ASSERT_GE(row, 0);
  const QModelIndex index = window.ListModel()->index(row, 0);
  ASSERT_TRUE(window.ListModel()->flags(index) & Qt::ItemIsEditable);
  // The item is fetched before the edit, so that afterwards the stored name and the text in the
  // list can be compared with each other.
  TCustomItem* item = window.ListModel()->NodeOf(index)->Data();
  const std::u16string oldName = item->GetName();
  // setData is what the in-place editor calls when it commits, so the rename rules are reached
  // without opening an editor.
  window.ListModel()->setData(index, QString::fromStdU16String(c.newName));
  EXPECT_EQ(item->GetName(), c.renamed ? c.newName : oldName);
  // Holds after a refusal too: the cell must show the old name again and not the rejected text.
  EXPECT_EQ(window.ListModel()->NodeOf(index)->Cell(0), item->GetName());
  if (c.renamed) {
    EXPECT_TRUE(window.env.boxes.boxes.empty());
  } else {
    // Exactly one box, built from the old name; the rejected name does not appear in it.
    ASSERT_EQ(window.env.boxes.boxes.size(), 1u);
    EXPECT_EQ(window.env.boxes.boxes[0].text, Utf16ToUtf8(oldName) +
                                                  " cannot be renamed: an item with this name already exists. Please "
                                                  "choose another name.");
    EXPECT_EQ(window.env.boxes.boxes[0].caption, "");
    EXPECT_EQ(window.env.boxes.boxes[0].kind, MsgKind::Information);
  }
}

// Files and folders share one set of names: c.jpg may not become "docs", nor docs "d.jpg". "C.jpg"
// is accepted for c.jpg, since the item itself is the only one that name could match.
INSTANTIATE_TEST_SUITE_P(Names, MainFormRename,
                         // An unchanged name is no rename and shows nothing.
                         ::testing::Values(RenameCase{"OwnName", "c.jpg", u"c.jpg", true},
                                           RenameCase{"OtherFile", "c.jpg", u"d.jpg", false},
                                           RenameCase{"FolderName", "c.jpg", u"docs", false},
                                           RenameCase{"FolderToFileName", "docs", u"d.jpg", false},
                                           RenameCase{"NewName", "c.jpg", u"e.jpg", true},
                                           RenameCase{"OtherCase", "c.jpg", u"C.jpg", true},
                                           RenameCase{"Folder", "docs", u"papers", true}),
                         [](const ::testing::TestParamInfo<RenameCase>& info) { return std::string(info.param.name); });

TEST(MainFormRenameCommand, EditsTheFocusedNameAndTheFolderTreeRenamesToo) {
  OpenedDrive window;
  window.Open();
  window.Form().show();
  // The command edits the focused row, and SelectRows makes d.jpg both current and selected.
  window.SelectRows({"d.jpg"});
  ASSERT_TRUE(window.env.Enabled("MenuRename"));
  window.env.Item("MenuRename")->trigger();
  EXPECT_TRUE(window.Form().Editing);
  EXPECT_EQ(window.env.log.Count("TMainForm.MenuRenameClick: Renaming d.jpg"), 1);
  // Backspace goes to the editor, not up a folder.
  QTest::keyClick(window.List(), Qt::Key_Backspace);
  EXPECT_EQ(window.Form().TreeLeft->Selected(0), window.Form().NodeRoot);
  // The editor is a child of the list while the edit is open, so finding one shows that the edit
  // takes place in the list itself.
  auto* editor = window.List()->findChild<QLineEdit*>();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "d.jpg");
  // Escape ends the edit without committing. Editing has to be reset on this way out as well, or
  // the list's keys would stay tied to an editor that is gone.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_FALSE(window.Form().Editing);
  // The folder tree's names are edited in place as well.
  ITreeNode* docs = window.ChildNamed(window.Form().NodeRoot, u"docs");
  // Both the node's text and the name of the item behind it are checked afterwards: the rename
  // must reach the drive's data, not only the tree.
  window.TreeModel()->setData(window.TreeModel()->IndexOf(docs), QStringLiteral("letters"));
  EXPECT_EQ(docs->Cell(0), u"letters");
  EXPECT_EQ(docs->Data()->GetName(), u"letters");
  // The list row of that folder shows the new name; renamed there, the node
  // follows.
  ASSERT_GE(window.RowOf("letters"), 0);
  window.ListModel()->setData(window.ListModel()->index(window.RowOf("letters"), 0), QStringLiteral("mail"));
  EXPECT_EQ(docs->Cell(0), u"mail");
}

struct NumberCase {
  const char* name;
  std::u16string text;
  // 4096, the size c.jpg starts with, wherever the text is refused.
  int64_t size;  // the size afterwards
  bool refused;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.name; }

class MainFormSizeEdit : public ::testing::TestWithParam<NumberCase> {};

TEST_P(MainFormSizeEdit, TakesOnlyWholeNumbersThatFit) {
  const NumberCase& c = GetParam();
  OpenedDrive window;
  window.Open();
  // The size column of this drive is editable.
  ITreeSink& list = *window.Form().TreeRight;
  list.ClearColumns();
  list.AddColumn({u"Name", 200, TColumnKind::Text, true, true});
  list.AddColumn({u"Size", 80, TColumnKind::Number, true, true});
  const QModelIndex index = window.ListModel()->index(window.RowOf("c.jpg"), 1);
  window.ListModel()->setData(index, QString::fromStdU16String(c.text));
  auto* file = window.ListModel()->NodeOf(index)->Data()->AsFile();
  EXPECT_EQ(file->Size, c.size);
  // The cell must show the stored number in its formatted form. After a refusal this is the old
  // size, so the rejected text does not stay visible.
  EXPECT_EQ(index.data().toString().toStdU16String(), testsupport::FakeNumber(c.size));
  ASSERT_EQ(window.env.boxes.boxes.size(), c.refused ? 1u : 0u);
  if (c.refused) {
    EXPECT_EQ(window.env.boxes.boxes[0].kind, MsgKind::Error);
    // The message quotes the text as typed; for the empty input the search is for two quotes with
    // nothing between them.
    EXPECT_NE(window.env.boxes.boxes[0].text.find("'" + Utf16ToUtf8(c.text) + "'"), std::string::npos);
  }
}

// The accepted range runs from zero or above to the largest signed 64-bit value:
// 9223372036854775807 is stored, one more is refused instead of wrapping round. Blanks around the
// digits are ignored, while "12x" is refused as a whole and not read as 12.
INSTANTIATE_TEST_SUITE_P(Texts, MainFormSizeEdit,
                         ::testing::Values(NumberCase{"Number", u"123", 123, false},
                                           NumberCase{"Blanks", u" 77 ", 77, false},
                                           NumberCase{"Largest", u"9223372036854775807", INT64_MAX, false},
                                           NumberCase{"NotANumber", u"12x", 4096, true},
                                           NumberCase{"Empty", u"", 4096, true},
                                           NumberCase{"Negative", u"-1", 4096, true},
                                           NumberCase{"TooWide", u"9223372036854775808", 4096, true}),
                         [](const ::testing::TestParamInfo<NumberCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// CommandKeys, opening folders, going up, icons and the selection commands

TEST(MainFormNavigation, EnterOpensAFolderAndBackspaceGoesUp) {
  OpenedDrive window;
  window.Open();
  TMainForm& form = window.Form();
  // The list row stands for the folder; pressing Enter on it must select the matching node in the
  // folder tree, which then refills the list.
  window.SelectRows({"docs"});
  QTest::keyClick(window.List(), Qt::Key_Return);
  ITreeNode* docs = window.ChildNamed(form.NodeRoot, u"docs");
  ASSERT_EQ(form.TreeLeft->SelectedCount(), 1);
  EXPECT_EQ(form.TreeLeft->Selected(0), docs);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"a.txt", "sub"}));
  // The first row is selected after a folder is opened, so the keyboard can go on from there.
  EXPECT_EQ(form.TreeRight->SelectedCount(), 1);
  EXPECT_EQ(form.TreeRight->Selected(0)->Cell(0), u"a.txt");
  // The folder was opened below its expanded parent, which shows the
  // open-folder picture; collapsed, the folder picture again.
  EXPECT_EQ(form.NodeRoot->ImageIndex(), 6);
  // From docs one level up is the root, and the list shows the root's entries again.
  QTest::keyClick(window.List(), Qt::Key_Backspace);
  EXPECT_EQ(form.TreeLeft->Selected(0), form.NodeRoot);
  EXPECT_EQ(window.Rows(), (std::vector<std::string>{"c.jpg", "d.jpg", "docs"}));
  // Collapsed through the view, as a user would do it, so the picture change has to come from the
  // view's own notification.
  window.Tree()->collapse(window.TreeModel()->IndexOf(form.NodeRoot));
  EXPECT_EQ(form.NodeRoot->ImageIndex(), 3);
  // A top node has no parent to go to; a file opens nothing.
  form.ButtonParentDirClick();
  EXPECT_EQ(form.TreeLeft->Selected(0), form.NodeRoot);
  // Return and Enter are separate keys in Qt, the latter on the number pad. Return was used for
  // the folder above, Enter is used here on a file.
  window.SelectRows({"c.jpg"});
  QTest::keyClick(window.List(), Qt::Key_Enter);
  EXPECT_EQ(form.TreeLeft->Selected(0), form.NodeRoot);
}

TEST(MainFormNavigation, TopFoldersOtherThanRootKeepTheirPictures) {
  OpenedDrive window;
  window.Open();
  TMainForm& form = window.Form();
  // Added after the drive was opened, so the trees do not know the path until RefreshTrees is
  // called.
  testsupport::AddFakePath(*window.drive->TopDir(tfDeleted), u"gone/x.txt", 1);
  form.RefreshTrees();
  // A picture number different from the 3 and 6 that the root changes between, so that a swap on
  // expanding would be noticed.
  form.NodeDeleted->SetImageIndex(8);
  form.ExpandTreeLeftNode(form.NodeDeleted);
  EXPECT_EQ(form.NodeDeleted->ImageIndex(), 8);
  // The counterpart: the same call does change the root's picture, so the check above does not
  // pass merely because expanding has no effect.
  form.ExpandTreeLeftNode(form.NodeRoot);
  EXPECT_EQ(form.NodeRoot->ImageIndex(), 6);
}

TEST(MainFormSelection, SelectAllAndInvert) {
  OpenedDrive window;
  window.Open();
  window.SelectRows({"c.jpg"});
  window.env.Item("MenuSelectAll")->trigger();
  // Folders count as well: c.jpg, d.jpg and docs.
  EXPECT_EQ(window.Form().TreeRight->SelectedCount(), 3);
  EXPECT_EQ(window.env.form->findChild<TCaptionPanel*>("StatusPanel0")->Text(), "3 Object(s) selected");
  // Brings the selection back from three rows to one; inverting then yields the other two in list
  // order.
  window.SelectRows({"c.jpg"});
  window.env.Item("MenuInvertselection")->trigger();
  ASSERT_EQ(window.Form().TreeRight->SelectedCount(), 2);
  EXPECT_EQ(window.Form().TreeRight->Selected(0)->Cell(0), u"d.jpg");
  EXPECT_EQ(window.Form().TreeRight->Selected(1)->Cell(0), u"docs");
  EXPECT_EQ(window.env.log.Count("User selected: Invert selection"), 1);
}

// ---------------------------------------------------------------------------
// E-mail recovery

TEST(MainFormEmailRecovery, PassesTheArgumentsAsAList) {
  // The program's file name contains a blank on purpose of the check: a command line split at
  // blanks would look for "mail" and fail to start.
  MainFormEnv env(
      CommandKeys{{"EnableEmailRecovery", "1"}, {"onlyremovabledrives", "1"}, {"postvanepath", "mail tool"}});
  env.Make();
  const std::string record = env.dir.File("args.txt");
  // The script prints its arguments one per line, so their boundaries can be seen. It writes to a
  // ".part" file and renames it afterwards; since a rename within a directory happens in one step,
  // the file the test waits for is complete once it exists.
  testsupport::WriteFileText(env.dir.File("mail tool"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record +
                                                            ".part'\nmv '" + record + ".part' '" + record + "'\n");
  // A newly written text file is not executable, and the program could not be started without
  // this.
  std::filesystem::permissions(env.dir.File("mail tool"), std::filesystem::perms::owner_all);
  env.Item("MenuEmailrecovery")->trigger();
  // The program runs beside the test, so its output is awaited: at most 200 rounds of 10 ms, about
  // two seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::vector<uint8_t> args = testsupport::ReadFileBytes(record);
  // Three lines mean three arguments: "-lang" and its value arrive separately.
  // "-showremovableonly" goes with the onlyremovabledrives key set above.
  EXPECT_EQ(std::string(args.begin(), args.end()), "-showremovableonly\n-lang\nen\n");
  EXPECT_EQ(env.log.Count("Executing postvane at " + env.dir.File("mail tool") + " -showremovableonly -lang en"), 1);
}

// The wipe command: only on a logical drive; there, after the question, the
// report is filled around the drive's wipe and the trees are rebuilt.
TEST(MainFormRenameCommand, AClickOnTheSelectedRowThenEnterKeepsTheNameSilently) {
  OpenedDrive window;
  window.Open();
  window.Form().show();
  // The row is selected first because the edit starts from a click on a row that already is.
  window.SelectRows({"c.jpg"});
  const QModelIndex index = window.ListModel()->index(window.RowOf("c.jpg"), 0);
  // Item views receive mouse events through their viewport, and visualRect is given in the
  // viewport's coordinates.
  QTest::mouseClick(window.List()->viewport(), Qt::LeftButton, {}, window.List()->visualRect(index).center());
  QLineEdit* editor = nullptr;
  // Qt opens the editor with a delay, to tell a click from a double click, so the check is
  // repeated while events are processed.
  QTRY_VERIFY((editor = window.List()->findChild<QLineEdit*>()) != nullptr);
  EXPECT_EQ(editor->text(), "c.jpg");
  QTest::keyClick(editor, Qt::Key_Return);  // the edit ends on the next turn of the event loop
  QTRY_VERIFY(!window.Form().Editing);
  EXPECT_EQ(window.ListModel()->NodeOf(index)->Data()->GetName(), u"c.jpg");
  // Committing the unchanged text must not be taken for a clash of the item with its own name.
  EXPECT_TRUE(window.env.boxes.boxes.empty());
}

TEST(MainFormRenameCommand, TheTopFoldersCannotBeEdited) {
  OpenedDrive window;
  window.Open();
  window.Form().show();
  TMainForm& form = window.Form();
  // Counts the nodes really checked, as a drive need not have all of these folders, and one may
  // lack a valid index in the tree.
  int checked = 0;
  for (ITreeNode* node : {form.NodeRoot, form.NodeDeleted, form.NodeLost, form.NodeOtherLost, form.NodeSearched}) {
    if (!node) continue;
    const QModelIndex index = window.TreeModel()->IndexOf(node);
    if (!index.isValid()) continue;
    ++checked;
    SCOPED_TRACE(Utf16ToUtf8(node->Cell(0)));
    EXPECT_FALSE(window.TreeModel()->flags(index) & Qt::ItemIsEditable);
    // The flag alone keeps the view from opening an editor; setData is tried directly as well,
    // because other code can call it without looking at the flag.
    EXPECT_FALSE(window.TreeModel()->setData(index, QStringLiteral("renamed")));
    EXPECT_NE(node->Cell(0), u"renamed");
  }
  // Keeps the test from passing when the loop skipped nearly all nodes.
  EXPECT_GE(checked, 2);
  // A folder below them still can.
  ITreeNode* docs = window.ChildNamed(form.NodeRoot, u"docs");
  ASSERT_NE(docs, nullptr);
  EXPECT_TRUE(window.TreeModel()->flags(window.TreeModel()->IndexOf(docs)) & Qt::ItemIsEditable);
}

TEST(MainFormWipe, RefusesOtherDevicesAndWipesOnALogicalDrive) {
  OpenedDrive window;
  window.Open();
  window.SelectRows({"c.jpg"});
  window.Form().UpdateCommandStates();
  // The device is still the memory device, so the command ends with a message and no question.
  window.Form().Wipe();
  ASSERT_EQ(window.env.boxes.boxes.size(), 1u);
  EXPECT_EQ(window.env.boxes.boxes[0].text,
            "Files/ folders on this device cannot be wiped. Please choose a logical drive in the drive selection.");

  // A temporary directory with a real file plays the part of the volume. Its c.jpg has the name
  // and the 4096 bytes of the entry in the fake drive, so the wipe finds the selected file there.
  testsupport::TempDir volume;
  testsupport::WriteFileText(volume.File("c.jpg"), std::string(4096, 'c'));
  window.OnLogicalDrive();
  // The hook is global and captures volume by reference, so it must be reset before volume goes
  // out of scope. The reset below comes before the next ASSERT, which could leave the test early.
  WipeEnvironment().VolumeRoot = [&volume](const TCustomDrive&) { return volume.Path(); };
  TWipeform report;
  // A global pointer to a local window: it is cleared right after the wipe, before report is
  // destroyed.
  WipeReport = &report;
  window.env.boxes.answer = mrYes;
  // Registered before the call because Wipe does not return while the report window is open; the
  // handler closes it from within.
  testsupport::WhenModal<TWipeform>([](TWipeform* w) { w->accept(); });
  window.Form().Wipe();
  WipeReport = nullptr;
  ResetWipeEnvironment();
  // access gives -1 when the file no longer exists, so the real file was removed and not just its
  // entry in the list.
  EXPECT_EQ(::access(volume.File("c.jpg").c_str(), F_OK), -1);
  const std::vector<std::u16string> lines = report.Lines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_NE(Utf16ToUtf8(lines[0]).find(" - Wipe report of drive: \"stick\" "), std::string::npos);
  // The device is named C:, which comes from the logical drive set by OnLogicalDrive.
  EXPECT_EQ(Utf16ToUtf8(lines[2]), "( Drive partition offset: 0, Partition sectors: 0, File system: FAKE, Device: C: )");
  EXPECT_NE(std::find(lines.begin(), lines.end(), u"Wipe successfully finished"), lines.end());
  // rfind with position 0 can match at the start only, so this tests the prefix and leaves the
  // rest of the file name open.
  EXPECT_EQ(report.ReportFileName().rfind(u"Wipe report ", 0), 0u);
  // The rebuilt list has lost the wiped file, while d.jpg, which was not selected, is still there.
  EXPECT_EQ(window.RowOf("c.jpg"), -1);
  EXPECT_GE(window.RowOf("d.jpg"), 0);
}

TEST(MainFormWipe, RefusesBeforeAskingAndAsksWithNoAsTheDefault) {
  OpenedDrive window;
  window.Open();
  // Gets past the check of the device, so that the refusal below comes from the volume.
  window.OnLogicalDrive();
  window.SelectRows({"c.jpg"});
  // A volume mounted only through FUSE: the reason comes at once, no question.
  WipeEnvironment().VolumeRoot = [](const TCustomDrive&) { return std::string(); };
  // An empty volume root together with a FUSE mount point is the unreachable case; the message has
  // to name that mount point.
  WipeEnvironment().FuseMount = [](const TCustomDrive&) { return std::string("/media/fat"); };
  // Yes would let the wipe go on if it asked. The single box below shows that it did not.
  window.env.boxes.answer = mrYes;
  window.Form().Wipe();
  ASSERT_EQ(window.env.boxes.boxes.size(), 1u);
  EXPECT_EQ(window.env.boxes.boxes[0].text,
            "Files/ folders of drive stick cannot be wiped: its volume is mounted through FUSE at /media/fat, which "
            "the wipe cannot reach.");
  EXPECT_EQ(window.env.boxes.boxes[0].kind, MsgKind::Error);
  // A reachable volume: the question comes with No as its default, and No
  // wipes nothing.
  testsupport::TempDir volume;
  testsupport::WriteFileText(volume.File("c.jpg"), std::string(4096, 'c'));
  // The FUSE hook is still set; with a volume root available the command reaches the question all
  // the same.
  WipeEnvironment().VolumeRoot = [&volume](const TCustomDrive&) { return volume.Path(); };
  // Drops the refusal, so the count below covers the second attempt only.
  window.env.boxes.boxes.clear();
  window.env.boxes.answer = mrNo;
  window.Form().Wipe();
  ResetWipeEnvironment();
  ASSERT_EQ(window.env.boxes.boxes.size(), 1u);
  EXPECT_EQ(window.env.boxes.boxes[0].text,
            "WARNING: Selected files/folders will be irrecoverable erased. Do you wish to continue?");
  EXPECT_EQ(window.env.boxes.boxes[0].buttons, unsigned{mbYes | mbNo | mbDefaultNo});
  // 0 means that the file still exists after the answer No.
  EXPECT_EQ(::access(volume.File("c.jpg").c_str(), F_OK), 0);
  // The window has to be usable again after the wipe was declined.
  EXPECT_TRUE(window.Form().isEnabled());
}

TEST(MainFormWipe, ASelectionOfTheDeletedFolderIsRefusedWithoutTheQuestion) {
  OpenedDrive window;
  // Added before Open, so the Deleted folder has content when the trees are built and its node can
  // be selected.
  testsupport::AddFakePath(*window.drive->DeletedDir, u"gone.txt", 10, ifDeleted);
  window.Open();
  window.OnLogicalDrive();
  ASSERT_NE(window.Form().NodeDeleted, nullptr);
  window.Form().SelectTreeLeftNode(window.Form().NodeDeleted);
  // With the focus in the folder tree the command applies to the folder, and the expected message
  // names that folder.
  window.Tree()->setFocus();
  window.Tree()->selectionModel()->setCurrentIndex(window.Tree()->currentIndex(), QItemSelectionModel::NoUpdate);
  testsupport::TempDir volume;
  testsupport::WriteFileText(volume.File("c.jpg"), std::string(4096, 'c'));
  // The volume is reachable, so the refusal can come only from the selected folder and not from
  // the volume.
  WipeEnvironment().VolumeRoot = [&volume](const TCustomDrive&) { return volume.Path(); };
  window.env.boxes.answer = mrYes;
  window.Form().Wipe();
  ResetWipeEnvironment();
  ASSERT_EQ(window.env.boxes.boxes.size(), 1u);
  EXPECT_EQ(window.env.boxes.boxes[0].text,
            "Cannot wipe deleted or lost folder: " + Utf16ToUtf8(window.drive->DeletedDir->GetName()));
  EXPECT_EQ(window.env.boxes.boxes[0].kind, MsgKind::Error);
  // c.jpg on the volume was not part of the selection and has to survive the refused command.
  EXPECT_EQ(::access(volume.File("c.jpg").c_str(), F_OK), 0);
  EXPECT_TRUE(window.Form().isEnabled());
}

}  // namespace
