/*
 * Runs the main window in a test environment with fake services and checks its layout, creation,
 * first activation, commands and trees. A test passes branding keys to MainFormEnv and writes
 * language or option files, then Make creates the form, which reads them at once; anything that
 * creation needs must be in place before. Services and options for the first activation are set
 * between Make and FormActivate, which picks the language, builds the caption and opens the start
 * dialogs. Results are read back from the controls by object name, from the recorded service calls
 * and message boxes, and from the log. Several switches and objects are global, so tests that
 * change them set them back where later code would meet them.
 */
#include "ui/mainform.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <regex>

#include "core/fileattr.h"
#include "core/options.h"
#include "core/textconv.h"
#include "core/osflags.h"
#include "engine/devices/readaheadcache.h"
#include "engine/rawscan/filesigdatabase.h"
#include "tests/support/casename.h"
#include "tests/support/fakefs.h"
#include "tests/ui/mainformenv.h"
#include "ui/captionpanel.h"
#include "ui/datamodule.h"
#include "ui/treemodel.h"
#include "ui/picturelabel.h"
#include "ui/shelltypes_qt.h"

namespace {

using mainformtest::FakeOemLib;
using mainformtest::LanguageFile;
using mainformtest::MainFormEnv;

using MainFormKeys = std::map<std::string, std::string>;

// The numbers are the base id, which the options store, and the Windows language id, which is
// compared with the user's language; 0x0409 is English (United States).
const LanguageFile kEnglish{"en.lif", 1000, 0x0409, "English", {}, ""};
// 0x0407 is German (Germany). Two translations are enough for the tests: one menu text and the
// product name in the caption.
const LanguageFile kGerman{"ge.lif", 3000, 0x0407, "Deutsch", {{"&Object", "&Objekt"}, {"Rescue Pro", "Rettung Pro"}}, ""};

// ---------------------------------------------------------------------------
// Branding of the controls

struct BrandingCase {
  const char* what;
  MainFormKeys keys;
  // Object names of buttons, bars and menu entries. A control in neither list is not checked by
  // that case.
  std::vector<const char*> shown;
  std::vector<const char*> hidden;
};

// The text printed here also names the test, through PrintedCaseName, so it has to differ from
// case to case.
void PrintTo(const BrandingCase& c, std::ostream* os) { *os << c.what; }

class MainFormBranding : public ::testing::TestWithParam<BrandingCase> {};

TEST_P(MainFormBranding, ShowsAndHidesControls) {
  const BrandingCase& c = GetParam();
  MainFormEnv env(c.keys);
  env.Make();
  for (const char* name : c.shown) EXPECT_TRUE(env.Shown(name)) << c.what << ": " << name;
  for (const char* name : c.hidden) EXPECT_FALSE(env.Shown(name)) << c.what << ": " << name;
}

// Buttons and menu entries follow separate switches: with every button off, MenuLaunchWizard
// stays, while PopupWipe goes together with the wipe button. Without the left tool bar its buttons
// remain shown, except ButtonView.
INSTANTIATE_TEST_SUITE_P(
    MainFormKeys, MainFormBranding,
    ::testing::Values(
        BrandingCase{"defaults",
                     {},
                     {"ButtonOpenDrive", "ButtonHelp", "ButtonAbout", "ButtonExit", "ButtonParentDir", "ButtonView",
                      "ButtonSaveTo", "ButtonFind", "ButtonWipe", "LeftToolbar", "Seperator1", "MenuPrintFileList",
                      "MenuWebsitelink", "PopupWipe", "MenuObject", "MenuHelp"},
                     // No wizard or welcome dialog, no lost-data search, no e-mail recovery.
                     {"ButtonWizard", "MenuLaunchWizard", "ButtonFindLostData", "MenuFindLostData",
                      "MenuEmailrecovery", "MenuTools"}},
        BrandingCase{"wizard and lost data on",
                     {{"enableWizard", "1"}, {"enableFindLostData", "1"}, {"enableButtonFindLostData", "1"}},
                     {"ButtonWizard", "MenuLaunchWizard", "ButtonFindLostData", "MenuFindLostData", "MenuTools"},
                     {"MenuEmailrecovery"}},
        BrandingCase{"a welcome dialog keeps the wizard command",
                     {{"enableSTDWelcomeDialog", "1"}},
                     {"ButtonWizard", "MenuLaunchWizard"},
                     {}},
        BrandingCase{"e-mail recovery alone keeps the tools menu",
                     {{"EnableEmailRecovery", "1"}},
                     {"MenuEmailrecovery", "MenuTools"},
                     {"MenuFindLostData"}},
        BrandingCase{"every button switched off",
                     {{"enableButtonOpen", "0"}, {"enableButtonWizard", "0"}, {"enableButtonHelp", "0"},
                      {"enableButtonAbout", "0"}, {"enableButtonView", "0"}, {"enableButtonExit", "0"},
                      {"enableButtonUpFolder", "0"}, {"enableButtonFindFiles", "0"}, {"enableButtonWipe", "0"},
                      {"enableButtonSave", "0"}, {"enableWizard", "1"}},
                     {"MenuLaunchWizard", "MenuDrive"},
                     {"ButtonOpenDrive", "ButtonWizard", "ButtonHelp", "ButtonAbout", "ButtonView", "ButtonExit",
                      "ButtonParentDir", "ButtonFind", "ButtonWipe", "ButtonSaveTo", "PopupWipe"}},
        BrandingCase{"no left tool bar",
                     {{"enableLeftToolbar", "0"}},
                     {"ButtonParentDir", "ButtonFind", "ButtonWipe", "ButtonSaveTo"},
                     {"LeftToolbar", "ButtonView"}},
        BrandingCase{"no logo", {{"showLogoInGUI", "0"}}, {}, {"Seperator1", "ImageLogo"}},
        BrandingCase{"menus switched off",
                     {{"ShowPrintFileListMenu", "0"}, {"ShowMenuWebsitelink", "0"}},
                     {"MenuSaveFileList"},
                     {"MenuPrintFileList", "MenuWebsitelink"}},
        BrandingCase{"no web site", {{"website", ""}, {"ShowMenuWebsitelink", "1"}}, {}, {"MenuWebsitelink"}}),
    testsupport::PrintedCaseName());

// With the left tool bar off, its buttons are appended to the top one. The layout is walked
// instead of the positions on screen, so the window need not be shown.
TEST(MainFormLayout, MovedButtonsFollowTheTopButtonsInOrder) {
  MainFormEnv env(
      MainFormKeys{{"enableLeftToolbar", "0"}, {"enableFindLostData", "1"}, {"enableButtonFindLostData", "1"}});
  TMainForm& form = env.Make();
  auto* toolbar = form.findChild<QFrame*>("Toolbar1");
  auto* layout = static_cast<QHBoxLayout*>(toolbar->layout());
  std::vector<QString> order;
  // Spacers have no widget and separators are no tool buttons; the cast gives null for both and
  // they are passed over.
  for (int i = 0; i < layout->count(); ++i)
    if (auto* button = qobject_cast<QToolButton*>(layout->itemAt(i)->widget())) order.push_back(button->objectName());
  // ButtonWizard is listed although no key enables the wizard here: a hidden widget keeps its
  // place in the layout.
  EXPECT_EQ(order, (std::vector<QString>{"ButtonOpenDrive", "ButtonWizard", "ButtonHelp", "ButtonAbout", "ButtonExit",
                                         "ButtonParentDir", "ButtonFindLostData", "ButtonFind", "ButtonWipe",
                                         "ButtonSaveTo"}));
}

TEST(MainFormLayout, HiddenButtonsLeaveNoGap) {
  MainFormEnv env(MainFormKeys{{"enableButtonWizard", "0"}, {"enableButtonHelp", "0"}, {"enableButtonFindFiles", "0"}});
  TMainForm& form = env.Make();
  // Positions are valid only after the layout has run, which happens when the window is shown and
  // its events are processed.
  form.show();
  QApplication::processEvents();
  // Each shown button starts where the one before it ends (plus the
  // layout's spacing).
  for (const char* bar : {"Toolbar1", "LeftToolbarPanel"}) {
    auto* layout = form.findChild<QFrame*>(bar)->layout();
    QToolButton* previous = nullptr;
    for (int i = 0; i < layout->count(); ++i) {
      auto* button = qobject_cast<QToolButton*>(layout->itemAt(i)->widget());
      // previous stays at the last button shown, so the gap is measured across the hidden ones. A
      // place left empty for one of them would make it too wide.
      if (!button || button->isHidden()) continue;
      if (previous) {
        const bool across = QString(bar) == "Toolbar1";
        // QRect's right and bottom are the last pixel inside, hence the extra 1. A button at 0
        // with a width of 40 has its right at 39; with the next one at 46 the gap is 46 - 39 - 1 =
        // 6.
        const int gap = across ? button->x() - previous->geometry().right() - 1
                               : button->y() - previous->geometry().bottom() - 1;
        EXPECT_EQ(gap, layout->spacing()) << bar << ": " << button->objectName().toStdString();
      }
      previous = button;
    }
  }
}

TEST(MainFormLayout, ColoursAndSizesComeFromTheBranding) {
  // The colour keys hold blue, green and red from the highest byte down: 0x0000FF becomes
  // QColor(255, 0, 0), which is red, and 0xFF0000 becomes blue. Three different colours and a grey
  // keep a swapped key from passing.
  MainFormEnv env(MainFormKeys{{"ToolBar1Color", "0x0000FF"},
                   {"LeftToolbarColor", "0x00FF00"},
                   {"Toolbar1Height", "50"},
                   {"Seperator1Width", "7"},
                   {"maintreebackgroundcolor", "0xFF0000"},
                   {"maintreefontcolor", "0x808080"},
                   {"mainbuttonsfontcolor", "0x0000FF"},
                   {"startupwidth", "1000"},
                   {"startupheight", "700"},
                   {"MinWidth", "640"},
                   {"MinHeight", "480"}});
  TMainForm& form = env.Make();
  EXPECT_EQ(env.Widget("Toolbar1")->palette().color(QPalette::Window), QColor(255, 0, 0));
  // No key of its own: this separator takes the colour of the top tool bar.
  EXPECT_EQ(env.Widget("Seperator3")->palette().color(QPalette::Window), QColor(255, 0, 0));
  EXPECT_EQ(env.Widget("LeftToolbar")->palette().color(QPalette::Window), QColor(0, 255, 0));
  EXPECT_EQ(env.Widget("Toolbar1")->height(), 50);
  EXPECT_EQ(env.Widget("Seperator1")->maximumWidth(), 7);
  // The width key reaches Seperator1 alone; this one keeps its 15.
  EXPECT_EQ(env.Widget("Seperator3")->maximumWidth(), 15);
  for (const char* tree : {"TreeLeft", "TreeRight"}) {
    EXPECT_EQ(env.Widget(tree)->palette().color(QPalette::Base), QColor(0, 0, 255)) << tree;
    EXPECT_EQ(env.Widget(tree)->palette().color(QPalette::Text), QColor(128, 128, 128)) << tree;
  }
  EXPECT_EQ(env.Widget("ButtonExit")->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  EXPECT_EQ(form.size(), QSize(1000, 700));
  EXPECT_EQ(form.minimumSize(), QSize(640, 480));
}

// The image lists are filled in both passes, as the fixed counts show. The key decides only
// whether the menu entries get an icon from them.
TEST(MainFormLayout, MenuPicturesFollowTheBranding) {
  for (bool withImages : {true, false}) {
    MainFormEnv env(MainFormKeys{{"UseImagesInMenu", withImages ? "1" : "0"}});
    TDataModule1 module;
    // Set before Make, because the form looks for its pictures in this global while it builds the
    // menus.
    DataModule1 = &module;
    env.Make();
    EXPECT_EQ(module.ImageListMenu->Count(), 31);
    EXPECT_EQ(module.ImageListDrives->Count(), 12);
    EXPECT_EQ(module.ImageListSheets->Count(), 8);
    EXPECT_EQ(!env.Item("MenuExit")->icon().isNull(), withImages);
    EXPECT_EQ(!env.Item("PopupSaveTo")->icon().isNull(), withImages);
    // module is declared after env and would be destroyed first. Ending the form here keeps it
    // from outliving the image lists, and the global is cleared before module goes.
    env.form.reset();
    DataModule1 = nullptr;
  }
}

// ---------------------------------------------------------------------------
// Creation

TEST(MainFormCreation, RegistryResetFileRestoresTheDefaults) {
  MainFormEnv env;
  // Both values differ from the defaults, so the reset can be told from a plain load.
  const std::string stored = "[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]\nSkipWizardOnStart=1\nLanguageBaseID=3000\n";
  testsupport::WriteFileText(env.dir.File("reg.ini"), stored);
  // An empty file is enough: its presence asks for the reset.
  testsupport::WriteFileText(env.dir.File("regreset.ini"), "");
  TMainForm& form = env.Make();
  // Removed by the form, or the next start would reset the options again.
  EXPECT_FALSE(std::filesystem::exists(env.dir.File("regreset.ini")));
  EXPECT_FALSE(form.Options->SkipWizardOnStart);
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(env.dir.File("reg.ini"));
  // Looks into the file itself, to show that the default was written back and not merely held in
  // memory.
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("SkipWizardOnStart=0"), std::string::npos);
  EXPECT_TRUE(env.boxes.boxes.empty());
}

TEST(MainFormCreation, StoredOptionsLoadWithoutResetFile) {
  MainFormEnv env;
  // Written before Make, since the options are loaded while the form is created.
  testsupport::WriteFileText(env.dir.File("reg.ini"),
                             "[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]\nSkipWizardOnStart=1\n");
  EXPECT_TRUE(env.Make().Options->SkipWizardOnStart);
}

TEST(MainFormCreation, ResetFileThatCannotBeRemovedIsReported) {
  MainFormEnv env;
  // A folder with a file in it cannot be unlinked like a file.
  std::filesystem::create_directory(env.dir.File("regreset.ini"));
  // With something inside, the folder cannot be removed as an empty one either, so the removal is
  // sure to fail.
  testsupport::WriteFileText(env.dir.File("regreset.ini/keep"), "x");
  env.Make();
  // Fatal, because the box is read next. A failed removal is reported and logged, but creation
  // goes on.
  ASSERT_EQ(env.boxes.boxes.size(), 1u);
  EXPECT_EQ(env.boxes.boxes[0].caption, "Information");
  EXPECT_NE(env.boxes.boxes[0].text.find("Please remove the file " + env.dir.Path() + "/regreset.ini manually."),
            std::string::npos);
  EXPECT_EQ(env.log.Count("TMainform.Formcreate: Could not remove regResetFile=" + env.dir.Path() + "/regreset.ini"),
            1);
}

// Looks at the state after creation alone; FormActivate is not called, so no language is set yet.
TEST(MainFormCreation, BuildsListsDatabaseAndLanguageList) {
  MainFormEnv env(MainFormKeys{{"defaultMenuCondPoor", "0"}});
  env.AddLanguage(kEnglish);
  env.AddLanguage(kGerman);
  TMainForm& form = env.Make();
  ASSERT_NE(form.DeviceList, nullptr);
  ASSERT_NE(form.DriveList, nullptr);
  ASSERT_NE(form.FileSigDB, nullptr);
  EXPECT_GT(form.FileSigDB->Signatures.size(), 0u);
  EXPECT_EQ(env.translation.GetLanguageCount(), 2);
  EXPECT_EQ(form.State, 1);
  EXPECT_EQ(form.ViewStyle, 2);
  // A mask with one bit for each condition. Switching off the poor ones by key removes that bit,
  // and the menu entry must agree with it.
  EXPECT_EQ(form.ConditionFilter, uint32_t(icGood | icFair | icUnknown));
  EXPECT_FALSE(env.Item("MenuCondPoor")->isChecked());
  EXPECT_EQ(env.log.Count("Exiting TMainForm.Formcreate"), 1);
  // Beginnings or parts of lines, since the rest depends on the machine. A count of 1 also shows
  // that no step ran twice.
  for (const char* line : {"application started (", "File version", "OEM version 1.2.3.4", "Screen resolution: ",
                           "Memory (KB):   MemoryLoad: ", "Running processes: ", "Running applications: ",
                           "Loading file signature database", "reading language infos..."})
    EXPECT_EQ(env.log.Count(line), 1) << line;
}

TEST(MainFormCreation, OptionsGoToTheEngineSwitches) {
  MainFormEnv env(MainFormKeys{{"EnableCache", "0"}});
  // Set against the key, so that the false below can only come from the creation.
  ReadAheadCacheEnabled = true;
  TMainForm& form = env.Make();
  EXPECT_FALSE(ReadAheadCacheEnabled);
  form.Options->EnableCache = true;
  // Changing an option does not reach the engine by itself; this call copies it over. It also
  // leaves the global switched on for the tests that follow.
  form.ApplyOptions();
  EXPECT_TRUE(ReadAheadCacheEnabled);
}

TEST(MainFormCreation, DestructionFreesItsObjectsAndClearsTheReferences) {
  MainFormEnv env;
  env.Make();
  // Both globals are read after the form is gone, so they must have been cleared by its
  // destructor.
  env.form.reset();
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_EQ(MainWindow, nullptr);
}

// ---------------------------------------------------------------------------
// First activation

struct MainFormLanguageCase {
  const char* what;
  MainFormKeys keys;
  std::vector<LanguageFile> files;
  int32_t storedBase;  // the options' LanguageBaseID before the activation
  int chosen;          // the dialog's answer (-1 cancelled)
  int32_t langId;      // the user's language
  // 0 means that no language could be set.
  int32_t expectedBase;
  int expectedDialogs;
  // Several branches end with the same language; this line proves which one was taken.
  const char* expectedLog;
};

void PrintTo(const MainFormLanguageCase& c, std::ostream* os) { *os << c.what; }

class MainFormLanguage : public ::testing::TestWithParam<MainFormLanguageCase> {};

// One case for each way to a language. Options and services are filled after Make and before
// FormActivate, because the form loads its options in the first and asks for the language in the
// second.
TEST_P(MainFormLanguage, ChoosesTheLanguage) {
  const MainFormLanguageCase& c = GetParam();
  MainFormEnv env(c.keys);
  for (const LanguageFile& f : c.files) env.AddLanguage(f);
  TMainForm& form = env.Make();
  // Replaces what Make loaded, so no stored file is needed for it.
  form.Options->LanguageBaseID = c.storedBase;
  env.services.chosenLanguage = c.chosen;
  env.services.langId = c.langId;
  form.FormActivate();
  EXPECT_TRUE(form.Activated());
  EXPECT_EQ(env.translation.CurrentBaseID(), c.expectedBase) << c.what;
  EXPECT_EQ(env.services.languageDialogs, c.expectedDialogs) << c.what;
  EXPECT_EQ(env.log.Count(c.expectedLog), 1) << c.what;
  // On success the options take over the language in use, so the next start finds it; on failure
  // only the log line is checked.
  if (c.expectedBase != 0) {
    EXPECT_EQ(form.Options->LanguageBaseID, c.expectedBase);
    EXPECT_EQ(env.log.Count("Language setting successful"), 1);
  } else {
    EXPECT_EQ(env.log.Count("Language setting failed"), 1);
  }
  // The options are saved either way.
  EXPECT_TRUE(std::filesystem::exists(env.dir.File("reg.ini")));
}

// The logged ids are decimal: 1031 is 0x0407, 1033 is 0x0409 and 1041 is 0x0411. The low ten bits
// are the language, the rest the country: 0x0807 and 0x0407 share the 7, so German is found once
// the country is ignored. The dialog's answer 1 is the second file, German.
INSTANTIATE_TEST_SUITE_P(
    Branches, MainFormLanguage,
    ::testing::Values(
        MainFormLanguageCase{"branding base id", {{"defaultlanguagebaseid", "3000"}}, {kEnglish, kGerman}, 1000, 0,
                             0x0409, 3000, 0, "Language setting successful, selected: Deutsch, id=3000"},
        MainFormLanguageCase{"system language with its country",
                             {{"UseMSUserDefaultLangID", "1"}},
                             {kEnglish, kGerman},
                             0, 0, 0x0407, 3000, 0,
                             "Setting language via oemconfig UseMSUserDefaultLangID, system language id=1031"},
        MainFormLanguageCase{"system language of another country",
                             {{"UseMSUserDefaultLangID", "1"}},
                             {kEnglish, kGerman},
                             0, 0, 0x0807, 3000, 0, "failed.. ignoring sublanguage..."},
        MainFormLanguageCase{"stored language", {}, {kEnglish, kGerman}, 3000, 0, 0x0409, 3000, 0,
                             "Setting language via registry languagebaseid=3000"},
        MainFormLanguageCase{"one language file", {}, {kGerman}, 0, -1, 0x0409, 3000, 0,
                             "Only one language file found. Setting as default language..."},
        MainFormLanguageCase{"chosen in the dialog", {}, {kEnglish, kGerman}, 0, 1, 0x0409, 3000, 1,
                             "Setting language via user selection dialog"},
        MainFormLanguageCase{"dialog cancelled", {}, {kEnglish, kGerman}, 0, -1, 0x0409, 1000, 1,
                             "Setting language via system language id=1033"},
        MainFormLanguageCase{"dialog cancelled, no language for the system", {}, {kEnglish, kGerman}, 0, -1, 0x0411,
                             0, 1, "Setting language via system language id=1041"}),
    testsupport::PrintedCaseName());

// With a single language file it is chosen without a dialog.
TEST(MainFormActivation, TranslatesTheWindowsOnce) {
  MainFormEnv env;
  env.AddLanguage(kGerman);
  TMainForm& form = env.Make();
  form.FormActivate();
  EXPECT_EQ(env.Item("MenuObject")->text(), "&Objekt");
  // kGerman has no entry for this text, so it keeps its wording while the one above changes.
  EXPECT_EQ(env.Item("MenuWebsitelink")->text(), "Rescue web &site");
  form.FormActivate();  // later activations do nothing
  EXPECT_EQ(env.log.Count(">READY"), 1);
}

// The file list's Type column shows Qt's descriptions of the file types;
// they follow the program's language, not the system's.
TEST(MainFormActivation, FileTypeNamesFollowTheProgramsLanguage) {
  // Activation changes Qt's default locale for the whole process. It is kept here and put back at
  // the end, so that later tests do not inherit the last case.
  const QLocale before;
  // English comes last, after two other languages, so its result cannot simply be the state the
  // test started with.
  struct Case {
    LanguageFile file;
    const char* folder;
  } cases[] = {
      {kGerman, "Ordner"},
      {{"ja.lif", 7000, 0x0411, "Japanese", {}, ""}, "\u30d5\u30a9\u30eb\u30c0\u30fc"},
      {kEnglish, "folder"},
  };
  for (const Case& c : cases) {
    MainFormEnv env;
    env.AddLanguage(c.file);
    TMainForm& form = env.Make();
    form.FormActivate();
    QtShellTypes types;
    EXPECT_EQ(Utf16ToUtf8(types.TypeName(u"docs", faDirectory)), c.folder) << c.file.name;
  }
  QLocale::setDefault(before);
}

TEST(MainFormActivation, LanguageSwitchesHideWizardAndHelp) {
  MainFormEnv env(MainFormKeys{{"enableWizard", "1"}});
  // A copy of the German file with both switches off in its extra lines.
  LanguageFile plain = kGerman;
  plain.extraInfo = "enableWizard=0\nenableHelp=0\n";
  env.AddLanguage(plain);
  TMainForm& form = env.Make();
  // Shown before the activation, so that its absence afterwards is due to the language file and
  // not to the branding.
  ASSERT_TRUE(env.Shown("ButtonWizard"));
  form.FormActivate();
  for (const char* name : {"ButtonWizard", "MenuLaunchWizard", "ButtonHelp", "MenuHelpTopic"})
    EXPECT_FALSE(env.Shown(name)) << name;
  EXPECT_FALSE(env.Enabled("MenuHelpTopic"));
  // Hiding the command is not enough: the wizard that the branding enables must not start by
  // itself either.
  EXPECT_EQ(env.log.Count("Starting wizard..."), 0);
}

TEST(MainFormActivation, HelpSystemOffHidesHelp) {
  // Here the branding switches help off, while the language file allows it; one of the two is
  // enough to hide it.
  MainFormEnv env(MainFormKeys{{"helpsystem", "0"}});
  env.AddLanguage(kEnglish);
  env.Make().FormActivate();
  EXPECT_FALSE(env.Shown("ButtonHelp"));
  EXPECT_FALSE(env.Shown("MenuHelpTopic"));
}

struct AdminCase {
  bool administrator;
  OsFamily family;
  // The number of message boxes expected, 0 or 1; the test also uses it to decide whether there is
  // a text to compare.
  size_t boxes;
};

void PrintTo(const AdminCase& c, std::ostream* os) {
  *os << (c.administrator ? "administrator" : "user") << " on "
      << (c.family == OsFamily::NT ? "NT" : c.family == OsFamily::Win9x ? "Win9x" : "Win95OSR2");
}

class MainFormAdministrator : public ::testing::TestWithParam<AdminCase> {};

TEST_P(MainFormAdministrator, WarnsOnlyOnTheNtFamily) {
  MainFormEnv env;
  env.AddLanguage(kEnglish);
  TMainForm& form = env.Make();
  env.services.administrator = GetParam().administrator;
  // Set after Make, so that only the activation runs under the other family.
  SetOsFamily(GetParam().family);
  form.FormActivate();
  // Put back before the assertion, which would otherwise leave the test with the global still
  // changed.
  SetOsFamily(OsFamily::NT);
  ASSERT_EQ(env.boxes.boxes.size(), GetParam().boxes);
  if (GetParam().boxes) {
    EXPECT_EQ(env.boxes.boxes[0].caption, "");
    EXPECT_EQ(env.boxes.boxes[0].kind, MsgKind::Information);
    EXPECT_EQ(env.boxes.boxes[0].text,
              "You are not working as administrator on this computer. This program will not run properly. Please "
              "log in as administrator and restart this application or ask your local administrator!");
  }
}

// The third case has the same missing rights as the first, and only the family keeps the warning
// away.
INSTANTIATE_TEST_SUITE_P(Cases, MainFormAdministrator,
                         ::testing::Values(AdminCase{false, OsFamily::NT, 1}, AdminCase{true, OsFamily::NT, 0},
                                           AdminCase{false, OsFamily::Win9x, 0}),
                         testsupport::PrintedCaseName());

// The library is asked once after the language is set. Any answer but -1 is represented by 0 and
// lets the activation go on.
TEST(MainFormActivation, LibraryHookCanEndTheProgram) {
  for (int32_t result : {0, -1}) {
    MainFormEnv env;
    env.AddLanguage(kEnglish);
    FakeOemLib lib;
    lib.afterLanguageResult = result;
    // In place before Make, so that the form finds the library from the start.
    OEMLib = &lib;
    TMainForm& form = env.Make();
    form.FormActivate();
    EXPECT_EQ(lib.afterLanguage, 1);
    EXPECT_EQ(env.services.endProgram, result == -1 ? 1 : 0);
    // Ending skips the rest of the activation.
    EXPECT_EQ(form.CaptionText().empty(), result == -1);
  }
}

struct StartCase {
  const char* what;
  MainFormKeys keys;
  bool skip;
  // Extra lines for the language file; a language can switch off the wizard by them.
  const char* languageInfo;
  int welcomes;
  int welcomesStd;
  // Counted by its log line, whereas the welcome dialogs are counted by the services.
  int wizard;
};

void PrintTo(const StartCase& c, std::ostream* os) { *os << c.what; }

class MainFormStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(MainFormStart, OpensWizardOrWelcomeDialogs) {
  const StartCase& c = GetParam();
  MainFormEnv env(c.keys);
  LanguageFile file = kEnglish;
  file.extraInfo = c.languageInfo;
  env.AddLanguage(file);
  TMainForm& form = env.Make();
  // Set after Make, which loads the stored options and would overwrite it.
  form.Options->SkipWizardOnStart = c.skip;
  form.FormActivate();
  EXPECT_EQ(env.services.welcomes, c.welcomes) << c.what;
  EXPECT_EQ(env.services.welcomesStd, c.welcomesStd) << c.what;
  EXPECT_EQ(env.log.Count("Starting wizard..."), c.wizard) << c.what;
}

// The wizard keeps the welcome dialogs away, while the two welcome dialogs can follow each other.
// Both the skip option and a language without a wizard also suppress the standard welcome dialog.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormStart,
    ::testing::Values(
        StartCase{"nothing", {}, false, "", 0, 0, 0},
        StartCase{"both welcome dialogs",
                  {{"enablePROWelcomeDialog", "1"}, {"enableSTDWelcomeDialog", "1"}}, false, "", 1, 1, 0},
        StartCase{"standard welcome dialog", {{"enableSTDWelcomeDialog", "1"}}, false, "", 0, 1, 0},
        StartCase{"the wizard comes first", {{"enableWizard", "1"}, {"enableSTDWelcomeDialog", "1"}}, false, "", 0,
                  0, 1},
        StartCase{"skipped by the options", {{"enableSTDWelcomeDialog", "1"}}, true, "", 0, 0, 0},
        StartCase{"the language has no wizard", {{"enableSTDWelcomeDialog", "1"}}, false, "enableWizard=0\n", 0, 0,
                  0}),
    testsupport::PrintedCaseName());

struct CaptionCase {
  MainFormKeys keys;
  // Picks the single language file, which is then set without a dialog.
  bool german;
  const char* caption;
};

// The branding keys and the language, e.g. "TranslateCaption=1 German".
void PrintTo(const CaptionCase& c, std::ostream* os) {
  // The map is sorted by key, so the name printed does not depend on the order in which a case
  // lists its keys.
  for (const auto& [key, value] : c.keys) *os << key << '=' << value << ' ';
  *os << (c.german ? "German" : "English");
}

class MainFormCaption : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(MainFormCaption, IsBuiltFromTheBranding) {
  MainFormEnv env(GetParam().keys);
  env.AddLanguage(GetParam().german ? kGerman : kEnglish);
  TMainForm& form = env.Make();
  form.FormActivate();
  // The form's own text and the title of the window have to agree.
  EXPECT_EQ(form.CaptionText(), Utf8ToUtf16(GetParam().caption));
  EXPECT_EQ(form.windowTitle().toStdString(), GetParam().caption);
  EXPECT_EQ(env.log.Count(std::string("translated OEM productname: ") + GetParam().caption), 1);
}

// The separators are part of the expected text: without the version the blank after the product
// name stays, and two blanks precede the build. Only the product name is translated; the version
// behind it is appended unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MainFormCaption,
    ::testing::Values(CaptionCase{{}, false, "Rescue Pro 1.2.3.4"},
                      CaptionCase{{{"showVersionInTitleBar", "0"}}, false, "Rescue Pro "},
                      CaptionCase{{{"productadditional", "Home"}, {"showBuildInTitleBar", "1"}},
                                  false,
                                  "Rescue Pro 1.2.3.4 - Home  (Build 77)"},
                      CaptionCase{{{"TranslateCaption", "1"}}, true, "Rettung Pro 1.2.3.4"},
                      CaptionCase{{{"TranslateCaption", "0"}}, true, "Rescue Pro 1.2.3.4"}),
    testsupport::PrintedCaseName());

// ---------------------------------------------------------------------------
// The update picture

TEST(MainFormUpdatePicture, WithoutUpdateShowsTheLogoWithoutAction) {
  // Both update switches are off, so the logo must take the picture's place and the menu entry
  // must go.
  MainFormEnv env(MainFormKeys{{"enableBtnUpdate", "0"}, {"enableMenuUpdate", "0"}});
  env.AddLanguage(kEnglish);
  FakeOemLib lib;
  OEMLib = &lib;
  TMainForm& form = env.Make();
  // Wide enough that the picture is not hidden for lack of room.
  form.resize(1600, 700);
  form.FormActivate();
  auto* picture = form.findChild<TPictureLabel*>("ImageUpdateBuy");
  ASSERT_TRUE(picture->HasPicture());
  // logobuttonbar.bmp has a white background, btnupdate.bmp a blue one.
  EXPECT_EQ(picture->pixmap().toImage().pixelColor(0, 0), QColor(Qt::white));
  EXPECT_FALSE(picture->HasAction());
  EXPECT_EQ(picture->cursor().shape(), Qt::ArrowCursor);
  // The library would count an update; the cursor and the missing action above must match what a
  // click really does.
  QTest::mouseClick(picture, Qt::LeftButton);
  EXPECT_EQ(lib.updates, 0);
  EXPECT_FALSE(env.Shown("MenuRunUpdate"));
}

// ImageUpdateBuyNoAction stops the click on the picture, not the menu entry. With "0" the count
// goes to 1 and then 2, with "1" it stays at 0 and then becomes 1.
TEST(MainFormUpdatePicture, UpdatePictureRunsTheUpdate) {
  for (const char* noAction : {"0", "1"}) {
    MainFormEnv env(
        MainFormKeys{{"enableBtnUpdate", "1"}, {"enableMenuUpdate", "1"}, {"ImageUpdateBuyNoAction", noAction}});
    env.AddLanguage(kEnglish);
    FakeOemLib lib;
    OEMLib = &lib;
    TMainForm& form = env.Make();
    form.FormActivate();
    auto* picture = form.findChild<TPictureLabel*>("ImageUpdateBuy");
    ASSERT_TRUE(picture->HasPicture());
    EXPECT_NE(picture->pixmap().toImage().pixelColor(0, 0), QColor(Qt::white));
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_EQ(lib.updates, noAction[0] == '0' ? 1 : 0);
    EXPECT_TRUE(env.Shown("MenuRunUpdate"));
    env.Item("MenuRunUpdate")->trigger();
    EXPECT_EQ(lib.updates, noAction[0] == '0' ? 2 : 1);
    // lib is destroyed at the end of this pass, before the form inside env, so the global must not
    // keep its address.
    OEMLib = nullptr;
  }
}

// Goes from wide to narrow and back, to show that the picture returns when there is room again.
// Events are processed after each step, since the change is seen only once the resize has been
// handled.
TEST(MainFormUpdatePicture, NarrowWindowHidesIt) {
  MainFormEnv env(MainFormKeys{{"enableBtnUpdate", "1"}});
  env.AddLanguage(kEnglish);
  TMainForm& form = env.Make();
  form.resize(1600, 700);
  form.show();
  QApplication::processEvents();
  form.FormActivate();
  QApplication::processEvents();
  QWidget* picture = env.Widget("ImageUpdateBuy");
  EXPECT_TRUE(picture->isVisible());
  form.resize(form.minimumSizeHint().width(), 700);
  QApplication::processEvents();
  // Fatal: if the window did not really become narrow, the next check would prove nothing.
  ASSERT_LT(form.width(), 700);
  EXPECT_FALSE(picture->isVisible());
  form.resize(1600, 700);
  QApplication::processEvents();
  EXPECT_TRUE(picture->isVisible());
}

// ---------------------------------------------------------------------------
// States and commands

struct MainFormStateCase {
  int state;
  std::vector<const char*> enabled;
  std::vector<const char*> disabled;
  // Object name of the notebook page that must be in front in this state.
  const char* page;
};

void PrintTo(const MainFormStateCase& c, std::ostream* os) { *os << "state " << c.state; }

class MainFormBrowseState : public ::testing::TestWithParam<MainFormStateCase> {};

TEST_P(MainFormBrowseState, EnablesTheCommandsOfTheState) {
  // Both keys make controls that the default keys hide available, so their state can be tested
  // too.
  MainFormEnv env(MainFormKeys{{"EnableEmailRecovery", "1"}, {"enableWizard", "1"}});
  TMainForm& form = env.Make();
  // Called directly, without a drive, so what is checked depends on the state number alone.
  form.SetBrowseState(GetParam().state);
  EXPECT_EQ(form.State, GetParam().state);
  for (const char* name : GetParam().enabled) EXPECT_TRUE(env.Enabled(name)) << name;
  for (const char* name : GetParam().disabled) EXPECT_FALSE(env.Enabled(name)) << name;
  EXPECT_EQ(form.findChild<QStackedWidget*>("Notebook1")->currentWidget()->objectName(), GetParam().page);
}

// State 1 is the window without a drive, state 2 the browser. Enabled and shown are separate:
// ButtonFindLostData is enabled in state 2 although the keys used here do not show it.
INSTANTIATE_TEST_SUITE_P(
    States, MainFormBrowseState,
    ::testing::Values(
        MainFormStateCase{1,
                  // Always: exit, options, the view and help menus, the built buttons.
                  {"MenuExit", "MenuOptions", "MenuViewAs", "MenuToolbar", "MenuCondGood", "MenuArrange",
                   "MenuArrangebyName", "MenuHelpTopic", "MenuLaunchWizard", "ButtonHelp", "ButtonExit",
                   "ButtonWizard", "MenuDrive", "ButtonOpenDrive", "MenuSysInfo", "MenuAbout", "ButtonAbout"},
                  // Drive commands, e-mail recovery (set again by the welcome dialogs) and the commands that a
                  // later build carries out.
                  {"MenuFind", "ButtonFind", "MenuSelectAll", "MenuFindLostData", "MenuDrvInfo", "MenuPrintFileList",
                   "MenuSaveFileList", "MenuEmailrecovery",
                   "MenuSaveTo", "PopupWipe", "ButtonSaveTo", "ButtonView", "ButtonParentDir", "ButtonWipe",
                   "ButtonFindLostData"},
                  "DummyPage"},
        MainFormStateCase{2,
                  {"MenuExit", "MenuOptions", "MenuFind", "ButtonFind", "MenuToolbar", "MenuHelpTopic", "MenuDrive",
                   "MenuSelectAll", "ButtonFindLostData", "MenuDrvInfo", "MenuSysInfo"},
                  {"MenuEmailrecovery", "ButtonSaveTo", "ButtonView", "PopupWipe"},
                  "BrowserPage"}),
    testsupport::PrintedCaseName());

// Creation enables the entry, a later change of state disables it, and only the explicit request
// brings it back. A caller that wants it enabled must therefore ask after SetBrowseState.
TEST(MainFormCommands, EmailRecoveryIsEnabledOnRequest) {
  MainFormEnv env(MainFormKeys{{"EnableEmailRecovery", "1"}});
  TMainForm& form = env.Make();
  EXPECT_TRUE(env.Enabled("MenuEmailrecovery"));
  form.SetBrowseState(1);
  EXPECT_FALSE(env.Enabled("MenuEmailrecovery"));
  form.SetEmailRecoveryEnabled(true);
  EXPECT_TRUE(env.Enabled("MenuEmailrecovery"));
}

// The window is shown first, so that the isVisible check after the command means something.
TEST(MainFormCommands, ExitClosesTheWindow) {
  MainFormEnv env(MainFormKeys{{"ShowShutdownDialog", "1"}});
  TMainForm& form = env.Make();
  form.show();
  env.Item("MenuExit")->trigger();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(env.log.Count("User selected: Exit"), 1);
  EXPECT_EQ(env.log.Count("application closed ("), 1);
}

// Takes the place of the options dialog. It writes to the options whatever the answer is, so a
// test can tell whether the form acts on the writing or on the answer.
class AcceptingOptionsDialog : public IOptionsDialog {
 public:
  bool Execute(TOptions& options, int) override {
    ++shown;
    options.EnableCache = false;
    options.UseSystemIcons = answer;
    return answer;
  }
  bool answer = true;
  int shown = 0;
};

TEST(MainFormCommands, OptionsAreAppliedAfterOk) {
  MainFormEnv env;
  TMainForm& form = env.Make();
  AcceptingOptionsDialog dialog;
  OptionsDialogSink = &dialog;
  // The engine's switch starts out on. The refused dialog has already set EnableCache to false,
  // yet the switch must stay on; only the accepted one may turn it off.
  ReadAheadCacheEnabled = true;
  dialog.answer = false;
  env.Item("MenuOptions")->trigger();
  EXPECT_TRUE(ReadAheadCacheEnabled);
  dialog.answer = true;
  env.Item("MenuOptions")->trigger();
  // dialog lives on this test's stack, so the global is cleared before it goes away.
  OptionsDialogSink = nullptr;
  EXPECT_EQ(dialog.shown, 2);
  EXPECT_FALSE(ReadAheadCacheEnabled);
  EXPECT_FALSE(form.Options->hasFAT);
}

TEST(MainFormCommands, FindNeedsADrive) {
  MainFormEnv env;
  TMainForm& form = env.Make();
  // Called directly, because the menu entry is disabled without a drive and triggering it would
  // not reach the handler's own check.
  form.MenuFindClick();
  EXPECT_TRUE(env.services.findDrives.empty());
  // Opening the find dialog disables the form; with nothing opened it must stay usable.
  EXPECT_TRUE(form.Enabled());
}

TEST(MainFormCommands, ViewMenuSwitchesBarsStyleAndConditions) {
  MainFormEnv env;
  TMainForm& form = env.Make();
  // The bars are tested with isVisible, which is false for everything in a window that was never
  // shown.
  form.show();
  env.Item("MenuToolbar")->trigger();
  EXPECT_FALSE(env.Widget("Toolbar1")->isVisible());
  env.Item("MenuStatusbar")->trigger();
  EXPECT_FALSE(env.Widget("StatusBar1")->isVisible());
  env.Item("MenuLargeIcons")->trigger();
  EXPECT_EQ(form.ViewStyle, 1);
  EXPECT_EQ(form.findChild<QAbstractItemView*>("TreeRight")->iconSize(), QSize(32, 32));
  env.Item("MenuSmallIcons")->trigger();
  EXPECT_EQ(form.ViewStyle, 2);
  // The entries start out checked, so one click takes the bit for good files out of the mask and
  // leaves the other three.
  env.Item("MenuCondGood")->trigger();
  EXPECT_EQ(form.ConditionFilter, uint32_t(icPoor | icFair | icUnknown));
  // Column 1 is the size. The order is a separate command and must not change the column.
  env.Item("MenuArrangebySize")->trigger();
  env.Item("MenuArrangeDescendingOrder")->trigger();
  EXPECT_EQ(form.SortColumn, 1);
  EXPECT_FALSE(form.SortAscending);
}

TEST(MainFormCommands, MemoryDisplay) {
  MainFormEnv env;
  TMainForm& form = env.Make();
  // Calls the timer's handler directly instead of waiting for it to fire.
  form.Timer1Timer();
  const std::string text = form.findChild<TCaptionPanel*>("StatusPanel2")->Text().toStdString();
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, std::regex(R"(Memory usage: (\d+) Bytes / (\d+) MB)"))) << text;
  // Both numbers must come from one reading. Shifting by 20 divides by 1048576 and rounds down, so
  // 52428800 bytes are 50 MB.
  EXPECT_EQ(std::stoull(m[2]), std::stoull(m[1]) >> 20);
}

// ---------------------------------------------------------------------------
// A file list of a million rows

TEST(MainFormFileList, ShowsAMillionRowsAndScrollsToTheLast) {
  // The rows go in through the same interface that the program uses for its lists, and the view is
  // then asked for the last one.
  MainFormEnv env;
  TMainForm& form = env.Make();
  ITreeSink& list = *form.TreeRight;
  list.AddColumn({u"Name", 150, TColumnKind::Text, true, true});
  list.AddColumn({u"Size", 60, TColumnKind::Number, true, true});
  constexpr int kRows = 1000000;
  {
    // Holds the list in update mode for the million insertions. The braces end it before the list
    // is shown.
    TTreeUpdate update(list);
    std::u16string name = u"f0000000.jpg";
    for (int i = 0; i < kRows; ++i) {
      // Writes the digits of i from the right, so 123 gives f0000123.jpg. All seven places are
      // written each time, so nothing is left over from the row before, and no string is built
      // anew.
      for (int d = 7, v = i; d >= 1; --d, v /= 10) name[static_cast<size_t>(d)] = static_cast<char16_t>(u'0' + v % 10);
      ITreeNode* row = list.AddNode(nullptr);
      row->SetCell(0, name);
      row->SetCell(1, u"4096");
    }
  }
  form.SetBrowseState(2);
  form.show();
  auto* view = form.findChild<QAbstractItemView*>("TreeRight");
  // Lets the view lay out its rows first; the scroll range depends on it.
  QApplication::processEvents();
  ASSERT_EQ(view->model()->rowCount(), kRows);
  view->scrollToBottom();
  QApplication::processEvents();
  const QModelIndex last = view->model()->index(kRows - 1, 0);
  // The last row must really lie in the visible part, and a hit in its middle must lead back to
  // the same row. A wrong offset over so many rows would fail one of the two.
  EXPECT_TRUE(view->viewport()->rect().intersects(view->visualRect(last)));
  EXPECT_EQ(view->indexAt(view->visualRect(last).center()).row(), kRows - 1);
  EXPECT_EQ(last.data().toString(), "f0999999.jpg");
  EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
}

}  // namespace

// ---------------------------------------------------------------------------
// The folder tree and the file list with a drive

namespace {

// A form with a fake drive already in its trees. The root holds the folder docs and the files
// c.jpg and d.jpg; docs holds a.txt and sub, and sub holds deeper.
class MainFormTrees : public ::testing::Test {
 protected:
  void SetUp() override {
    drive = testsupport::MakeFakeDrive(u"stick");
    TCustomDirectory* root = drive->TopDir(tfRoot);
    // AddFakePath creates the folders along the path and returns the file, whose condition is set
    // for the filter test.
    testsupport::AddFakePath(*root, u"docs/a.txt", 2048)->Condition = icGood;
    testsupport::AddFakePath(*root, u"docs/sub/deeper/b.txt", 10);
    testsupport::AddFakePath(*root, u"c.jpg", 4096)->Condition = icPoor;
    testsupport::AddFakePath(*root, u"d.jpg", 1024)->Condition = icGood;
    TMainForm& form = env.Make();
    // The drive is made known to the form first, then the columns are added and then the nodes, so
    // that the nodes find their columns.
    form.currDrv = drive.get();
    drive->AddTreeHeaderSections();
    drive->AddDriveToTreeLeft();
    form.SetBrowseState(2);
  }
  // The form goes first, while the drive whose items its trees show still exists.
  void TearDown() override { env.form.reset(); }

  QTreeView* View(const char* name) const { return env.form->findChild<QTreeView*>(name); }
  QAbstractItemView* List() const { return env.form->findChild<QAbstractItemView*>("TreeRight"); }
  QString Panel(const char* name) const { return env.form->findChild<TCaptionPanel*>(name)->Text(); }
  // Compares the first column and looks one level deep; null if there is no such child.
  ITreeNode* ChildNamed(ITreeNode* node, const std::u16string& name) const {
    for (int i = 0; i < node->ChildCount(); ++i)
      if (node->Child(i)->Cell(0) == name) return node->Child(i);
    return nullptr;
  }

  std::unique_ptr<testsupport::FakeDrive> drive;
  MainFormEnv env;
};

// Goes from the selected folder to the list, the status bar and the heading, then hides files by
// condition.
TEST_F(MainFormTrees, SelectingAFolderShowsItsItems) {
  TMainForm& form = *env.form;
  form.SelectTreeLeftNode(form.NodeRoot);
  // docs, c.jpg and d.jpg; the files inside docs do not count.
  ASSERT_EQ(form.TreeRight->TopCount(), 3);
  EXPECT_EQ(List()->model()->rowCount(), 3);
  // Sorted by name; rows are filled by their items when shown.
  EXPECT_EQ(List()->model()->index(0, 0).data().toString(), "c.jpg");
  EXPECT_EQ(List()->model()->index(2, 0).data().toString(), "docs");
  EXPECT_EQ(Panel("StatusPanel0"), "3 Object(s)");
  // 4096 + 1024 = 5120 bytes. The 2048 bytes of a.txt inside docs are not included.
  EXPECT_EQ(Panel("StatusPanel1"), "5 KB");
  EXPECT_TRUE(Panel("ElHeader2").startsWith("Content of '")) << Panel("ElHeader2").toStdString();
  // Unchecking a condition hides its files but no folder.
  env.Item("MenuCondPoor")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 2);
  // The filter hides the node and does not remove it, so the node positions in the list differ
  // from the rows of the view.
  EXPECT_TRUE(form.TreeRight->Top(0)->Hidden());
  env.Item("MenuCondGood")->trigger();
  EXPECT_EQ(List()->model()->rowCount(), 1);
  EXPECT_EQ(List()->model()->index(0, 0).data().toString(), "docs");
}

TEST_F(MainFormTrees, SelectedRowsCountInTheStatusBar) {
  TMainForm& form = *env.form;
  form.SelectTreeLeftNode(form.NodeRoot);
  QAbstractItemView* list = List();
  // c.jpg and d.jpg.
  list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(Panel("StatusPanel0"), "2 Object(s) selected");
  // The sum is now that of the selected rows, 4096 + 1024 bytes.
  EXPECT_EQ(Panel("StatusPanel1"), "5 KB");
}

TEST_F(MainFormTrees, ExpandingAddsTheNextLevel) {
  TMainForm& form = *env.form;
  ITreeNode* docs = ChildNamed(form.NodeRoot, u"docs");
  ASSERT_NE(docs, nullptr);
  ITreeNode* sub = ChildNamed(docs, u"sub");
  ASSERT_NE(sub, nullptr);
  // sub has the subfolder deeper, but its node has no child until the level above is expanded.
  EXPECT_EQ(sub->ChildCount(), 0);
  form.ExpandTreeLeftNode(docs);
  // The view and the node keep their own state; both must say expanded.
  EXPECT_TRUE(View("TreeLeft")->isExpanded(qobject_cast<const TTreeModel*>(View("TreeLeft")->model())->IndexOf(docs)));
  EXPECT_TRUE(docs->Expanded());
  // One level ahead: "sub" now shows that it has a subfolder.
  ASSERT_EQ(sub->ChildCount(), 1);
  EXPECT_EQ(sub->Child(0)->Cell(0), u"deeper");
}

TEST_F(MainFormTrees, SearchResultsAreShownAndExpanded) {
  TMainForm& form = *env.form;
  // Added after the trees were set up, so these items can only appear through ShowSearchResults.
  testsupport::AddFakePath(*drive->TopDir(tfSearched), u"found/x.txt", 1);
  testsupport::AddFakePath(*drive->TopDir(tfSearched), u"y.txt", 1);
  // The state in which a running search leaves the form; showing the results must lift it.
  form.SetEnabled(false);
  form.ShowSearchResults();
  EXPECT_TRUE(form.Enabled());
  ASSERT_EQ(form.TreeLeft->SelectedCount(), 1);
  EXPECT_EQ(form.TreeLeft->Selected(0), form.NodeSearched);
  // The list has the folder found and the file y.txt, while the tree on the left gets only the
  // folder.
  EXPECT_EQ(form.TreeRight->TopCount(), 2);
  ASSERT_EQ(form.NodeSearched->ChildCount(), 1);
  EXPECT_EQ(form.NodeSearched->Child(0)->Cell(0), u"found");
  EXPECT_TRUE(form.NodeSearched->Expanded());
}

TEST_F(MainFormTrees, FindOpensTheDialogForTheDrive) {
  TMainForm& form = *env.form;
  // Fatal, because click does nothing on a disabled button and the test would then fail for
  // another reason.
  ASSERT_TRUE(env.Enabled("ButtonFind"));
  static_cast<QToolButton*>(env.Widget("ButtonFind"))->click();
  ASSERT_EQ(env.services.findDrives.size(), 1u);
  // The form hands over its current drive, not a copy.
  EXPECT_EQ(env.services.findDrives[0], drive.get());
  EXPECT_FALSE(form.Enabled());  // the find dialog enables it again
}

}  // namespace
