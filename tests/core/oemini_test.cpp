/*
 * Checks the branding settings in oemconfig.ini, from the scrambled file on disk to the fields
 * that Load fills, the typed reads and writes, and the pictures in the resources folder. The
 * fixture writes the file through the crypted stream and then opens it with TOEMIni. Picture tests
 * add a fake reader, fake controls and a message box recorder, so that both the result and the
 * message shown can be compared. The reader and the log are reached through global pointers, which
 * the tests set and clear again.
 */
#include "core/oemini.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/cryptedfilestream.h"
#include "core/debugbox.h"
#include "core/encryptedinifile.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

// The stream lives only inside this function, so it is closed before a caller opens the file for
// reading.
void WriteScrambled(const std::string& path, const std::string& text) {
  TCryptedFileStream out(path, TFileStream::Mode::Create);
  out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Owns a temporary folder and the ini opened in it. A second Open replaces the object, so a
// reference returned by an earlier Open must not be used afterwards.
class OEMIniTest : public ::testing::Test {
 protected:
  // Writes oemconfig.ini with text and opens it.
  TOEMIni& Open(const std::string& text) {
    // The file has to exist before the object is made: without it GetIniFile gives null, as
    // MissingFileLeavesNoFileAndDefaults shows. The folder is passed with its trailing slash.
    WriteScrambled(dir.File("oemconfig.ini"), text);
    ini = std::make_unique<TOEMIni>(dir.Path() + "/");
    return *ini;
  }
  // Declared before ini, so it is destroyed after it and the folder outlives the object that works
  // in it.
  testsupport::TempDir dir;
  std::unique_ptr<TOEMIni> ini;
};

TEST_F(OEMIniTest, EmptyFileGivesEveryDefault) {
  // An empty [main] section is enough to open the file, so each value checked below is a default
  // set by Load and not a sign of a failed open.
  TOEMIni& o = Open("[main]\n");
  ASSERT_NE(o.GetIniFile(), nullptr);
  o.Load();
  EXPECT_EQ(o.build, "");
  EXPECT_EQ(o.company, u"");
  EXPECT_EQ(o.regkeyroot, TRootKey::CurrentUser);
  EXPECT_EQ(o.defaultLanguage, "English");
  EXPECT_EQ(o.startupwidth, 800);
  EXPECT_EQ(o.startupheight, 600);
  EXPECT_EQ(o.LeftToolbarColor, 0xFF8080);
  EXPECT_EQ(o.LostMaxSizeDefault, 0x800000);
  EXPECT_EQ(o.ToolBar1Color, 0xFFFFFF);
  EXPECT_EQ(o.Seperator1Width, 15);
  EXPECT_EQ(o.Seperator3Width, 15);
  EXPECT_EQ(o.Toolbar1Height, 76);
  EXPECT_EQ(o.MinWidth, 0);
  EXPECT_EQ(o.LostMinSizeDefault, 0);
  // Switches that are on unless the file says otherwise.
  for (bool on : {o.UseImagesInMenu, o.showBuildInAboutDlg, o.showVersionInTitleBar, o.showVersionInAboutDlg,
                  o.showIconInAbout, o.showLogoInGUI, o.helpsystem, o.allowImageRecovery, o.enableLeftToolbar,
                  o.enableButtonOpen, o.enableButtonWizard, o.enableButtonHelp, o.enableButtonAbout,
                  o.enableButtonView, o.enableButtonExit, o.enableButtonUpFolder, o.enableButtonFindFiles,
                  o.enableButtonWipe, o.enableButtonSave, o.defaultMenuCondGood, o.defaultMenuCondFair,
                  o.defaultMenuCondPoor, o.defaultMenuCondUnknown, o.u3onlyremovabledrives})
    EXPECT_TRUE(on);
  for (bool off : {o.UseMSUserDefaultLangID, o.TranslateCaption, o.ListViewGridLinesEnabled,
                   o.showNativeLanguagesNames, o.showBuildInTitleBar, o.enableWizard, o.enableFindLostData,
                   o.enablePROWelcomeDialog, o.enableFindLostDrives, o.enableButtonFindLostData, o.enableBtnUpdate,
                   o.enableMenuUpdate, o.enableAboutBtnUpdate, o.aboutDlgLogoTransparent, o.mainMenuLogoTransparent,
                   o.onlyremovabledrives, o.enableSTDWelcomeDialog})
    EXPECT_FALSE(off);
}

TEST_F(OEMIniTest, LoadReadsTextsAndConvertsWideOnes) {
  TOEMIni& o = Open(
      "[main]\n"
      "company=Soci\xC3\xA9t\xC3\xA9 Exemple\n"
      "productname=Example\n"
      "productnamelong=Example Data Recovery\n"
      "website=https://example.org/\n"
      "productadditional=Pro\n"
      "version=2.1.0.0\n"
      "build=B7\n"
      "regkey=Software\\Example\n"
      "browsercmd=xdg-open %s\n"
      "filesigdb=filesig.db\n"
      "defaultLanguage=Deutsch\n");
  o.Load();
  // The file holds UTF-8, where é is the two bytes C3 A9. Fields such as company become UTF-16,
  // whereas version, regkey and the file names stay 8-bit.
  EXPECT_EQ(o.company, u"Soci\u00e9t\u00e9 Exemple");
  EXPECT_EQ(o.productname, u"Example");
  EXPECT_EQ(o.productnamelong, u"Example Data Recovery");
  EXPECT_EQ(o.website, u"https://example.org/");
  EXPECT_EQ(o.productadditional, u"Pro");
  EXPECT_EQ(o.version, "2.1.0.0");
  EXPECT_EQ(o.build, "B7");
  EXPECT_EQ(o.regkey, "Software\\Example");
  EXPECT_EQ(o.browsercmd, "xdg-open %s");
  EXPECT_EQ(o.filesigdb, "filesig.db");
  EXPECT_EQ(o.defaultLanguage, "Deutsch");
}

TEST_F(OEMIniTest, RegistryRootNeedsExactName) {
  // Keys and sections ignore case, but this value does not: the lower-case name falls back to the
  // current user, just as an empty value does.
  struct Case { const char* text; TRootKey want; } cases[] = {
      {"HKEY_LOCAL_MACHINE", TRootKey::LocalMachine},
      {"hkey_local_machine", TRootKey::CurrentUser},
      {"HKEY_CURRENT_USER", TRootKey::CurrentUser},
      {"", TRootKey::CurrentUser},
  };
  for (const auto& c : cases) {
    TOEMIni& o = Open(std::string("[main]\nregkeyroot=") + c.text + "\n");
    o.Load();
    EXPECT_EQ(o.regkeyroot, c.want) << c.text;
  }
}

TEST_F(OEMIniTest, BrokenValueFallsBackForThatKeyOnly) {
  // Each key fails alone. "wide" gives the default 800 while 480 beside it is taken, hex 0x280 is
  // 2*256 + 8*16 = 640, and an empty value counts as broken, so the height stays 76.
  TOEMIni& o = Open("[main]\nstartupwidth=wide\nstartupheight=480\nMinWidth=0x280\nToolbar1Height=\n");
  o.Load();
  EXPECT_EQ(o.startupwidth, 800);
  EXPECT_EQ(o.startupheight, 480);
  EXPECT_EQ(o.MinWidth, 640);
  EXPECT_EQ(o.Toolbar1Height, 76);
}

TEST_F(OEMIniTest, TypedReads) {
  TOEMIni& o = Open(
      "[Main]\n"
      "dec=42\n"
      "neg=-7\n"
      "hex=0x1F\n"
      "HexUpper=0X1f\n"
      "syscolor=0x8000000F\n"
      "word=abc\n"
      "mixed=12abc\n"
      "prefix=0x\n"
      "empty=\n"
      "huge=99999999999\n"
      "two=2\n"
      "zero=0\n");
  // -99 occurs nowhere in the file, so getting it back proves the default was used. 0x8000000F
  // keeps its 32 bits and becomes a negative number, while 99999999999 does not fit and is
  // refused. A number with letters behind it, such as 12abc, is refused as a whole.
  struct Case { const char* key; int32_t want; } ints[] = {
      {"dec", 42}, {"neg", -7}, {"hex", 31}, {"hexupper", 31},
      {"syscolor", static_cast<int32_t>(0x8000000Fu)},
      {"word", -99}, {"mixed", -99}, {"prefix", -99}, {"empty", -99}, {"huge", -99}, {"missing", -99},
  };
  for (const auto& c : ints) EXPECT_EQ(o.ReadInteger("main", c.key, -99), c.want) << c.key;
  EXPECT_EQ(o.ReadInteger("MAIN", "DEC", 0), 42);
  EXPECT_EQ(o.ReadInteger("other", "dec", 5), 5);

  // Nonzero numbers are true, so 2 and 42 both count. For "word" and "missing" the answer follows
  // the default passed in.
  EXPECT_TRUE(o.ReadBool("main", "two", false));
  EXPECT_TRUE(o.ReadBool("main", "dec", false));
  EXPECT_FALSE(o.ReadBool("main", "zero", true));
  EXPECT_TRUE(o.ReadBool("main", "word", true));
  EXPECT_FALSE(o.ReadBool("main", "word", false));
  EXPECT_TRUE(o.ReadBool("main", "missing", true));
}

TEST_F(OEMIniTest, ReadStringUsesOneBuffer) {
  TOEMIni& o = Open("[main]\na=first\nb=second\n");
  // The returned pointer belongs to the ini and holds only until the next ReadString. Both calls
  // give the same address, so after the second one the first pointer also reads "second". A caller
  // that needs the text longer has to copy it.
  const char* first = o.ReadString("main", "a", "");
  EXPECT_STREQ(first, "first");
  const char* second = o.ReadString("MAIN", "B", "");
  EXPECT_EQ(first, second);
  EXPECT_STREQ(second, "second");
  EXPECT_STREQ(o.ReadString("main", "missing", "fallback"), "fallback");
}

TEST_F(OEMIniTest, ReadStringCutsAt255Bytes) {
  std::string longValue(300, 'x');
  // A two-byte character straddling the cut is dropped whole.
  std::string straddling = std::string(254, 'y') + "\xC3\xA9" + "z";
  // In the straddling value é takes bytes 255 and 256. A plain cut at 255 would leave half a
  // character, so the result ends after the 254 y's; the 300 x's are cut to exactly 255.
  TOEMIni& o = Open("[main]\nlong=" + longValue + "\nstraddle=" + straddling + "\n");
  EXPECT_EQ(std::string(o.ReadString("main", "long", "")), std::string(255, 'x'));
  EXPECT_EQ(std::string(o.ReadString("main", "straddle", "")), std::string(254, 'y'));
}

TEST_F(OEMIniTest, WritesAreStoredScrambled) {
  TOEMIni& o = Open("[main]\nproductname=Old\n");
  o.WriteString("main", "productname", "NewName");
  o.WriteInteger("main", "startupwidth", 1024);
  o.WriteBool("libspecific", "runUpdateURLAsHiddenProcess", true);
  // Writes the changes out to the file. The raw bytes are searched first, because reading back
  // through TOEMIni would not show whether the text is scrambled on disk.
  o.UpdateFile();
  auto raw = testsupport::ReadFileBytes(dir.File("oemconfig.ini"));
  EXPECT_EQ(std::string(raw.begin(), raw.end()).find("NewName"), std::string::npos);

  // A second object reads the file afresh, so these values come from disk and not from the memory
  // of the first one. The libspecific section did not exist before the write.
  TOEMIni reopened(dir.Path() + "/");
  EXPECT_STREQ(reopened.ReadString("main", "productname", ""), "NewName");
  EXPECT_EQ(reopened.ReadInteger("main", "startupwidth", 0), 1024);
  EXPECT_TRUE(reopened.ReadBool("libspecific", "runUpdateURLAsHiddenProcess", false));
}

TEST_F(OEMIniTest, MissingFileLeavesNoFileAndDefaults) {
  // Made directly rather than through Open, since Open would create the file. The object stays
  // usable: reads return their defaults, OpenError holds a text, and UpdateFile does nothing
  // instead of creating a file.
  TOEMIni o(dir.Path() + "/");
  EXPECT_EQ(o.GetIniFile(), nullptr);
  EXPECT_FALSE(o.OpenError().empty());
  EXPECT_EQ(o.FileName(), dir.Path() + "/oemconfig.ini");
  EXPECT_STREQ(o.ReadString("main", "productname", "dflt"), "dflt");
  EXPECT_EQ(o.ReadInteger("main", "startupwidth", 3), 3);
  o.UpdateFile();
  EXPECT_FALSE(std::ifstream(dir.File("oemconfig.ini")).good());
}

TEST_F(OEMIniTest, LendsTheProgramLog) {
  TOEMIni& o = Open("[main]\n");
  TDebugBox box;
  DebugBox = &box;
  EXPECT_EQ(o.GetDebugBox(), &box);
  // The getter follows the global at each call, so it returns null from here on. Clearing it also
  // keeps it from pointing at box after the test ends.
  DebugBox = nullptr;
  EXPECT_EQ(o.GetDebugBox(), nullptr);
  EXPECT_EQ(o.GetTranslation(), nullptr);
  EXPECT_EQ(o.GetIniFile(), o.GetIniFile());
  int app = 0;
  // The ini hands back the pointer it was given; any address will do here.
  o.SetApplication(&app);
  EXPECT_EQ(o.GetApplication(), &app);
}

// Pictures through fakes of the GUI side.
class FakeBitmap : public TOEMBitmap {
 public:
  int Width() const override { return 3; }
  int Height() const override { return 2; }
};

class FakeReader : public IOEMBitmapReader {
 public:
  // The path selects the outcome: "missing" gives null as for an absent file, "broken" throws as
  // for an unreadable one, and other names give a 3 by 2 picture. Each path asked for is kept for
  // the tests.
  std::unique_ptr<TOEMBitmap> ReadBitmap(const std::string& path) override {
    paths.push_back(path);
    if (path.find("missing") != std::string::npos) return nullptr;
    if (path.find("broken") != std::string::npos) throw std::runtime_error("bad header");
    return std::make_unique<FakeBitmap>();
  }
  std::vector<std::string> paths;
};

class FakeControl : public TOEMControl {
 public:
  // takes decides whether the control accepts pictures at all, fails whether accepting one throws.
  // A width still at 0 afterwards means no picture arrived.
  FakeControl(bool takes, bool fails) : takes_(takes), fails_(fails) {}
  std::string ClassName() const override { return "TFakeControl"; }
  bool TakesPicture() const override { return takes_; }
  void SetPicture(const TOEMBitmap& b) override {
    if (fails_) throw std::runtime_error("no room");
    width = b.Width();
  }
  int width = 0;

 private:
  bool takes_, fails_;
};

class OEMIniPictureTest : public OEMIniTest {
 protected:
  void SetUp() override {
    // The loader finds the reader through this global. TearDown clears it before the member reader
    // is destroyed, so later tests do not see a dead object.
    OEMBitmapReader = &reader;
    Open("[main]\n");
  }
  void TearDown() override { OEMBitmapReader = nullptr; }
  FakeReader reader;
  testsupport::RecordingMessageBox boxes;
};

TEST_F(OEMIniPictureTest, LoadsFromResourcesFolder) {
  auto bitmap = ini->LoadBitmap("logo.bmp");
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(reader.paths.back(), dir.Path() + "/resources/logo.bmp");
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OEMIniPictureTest, MissingPictureIsSilent) {
  EXPECT_EQ(ini->LoadBitmap("missing.bmp"), nullptr);
  FakeControl control(true, false);
  // A picture that is not there is no error: the control keeps its state and no box appears,
  // unlike a picture that exists but cannot be read.
  ini->AssignResource("missing.bmp", control);
  EXPECT_EQ(control.width, 0);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OEMIniPictureTest, FailuresShowTheirBoxes) {
  // One row per stage of failure: reading the picture, a control class that takes none, and the
  // assignment itself. The exception's text ends up in the message, and AssignResource does not
  // let the exception out.
  struct Case { const char* name; bool takes, fails; const char* text; } cases[] = {
      {"broken.bmp", true, false, "Error loading resource file broken.bmp: bad header"},
      {"logo.bmp", false, false, "Cannot assign resource logo.bmp to unknown class: TFakeControl"},
      {"logo.bmp", true, true, "Cannot assign resource logo.bmp to class TFakeControl - reason: no room"},
  };
  for (const auto& c : cases) {
    // The recorder is shared by the rows, so it is emptied first; otherwise the count of one box
    // would fail from the second row on.
    boxes.boxes.clear();
    FakeControl control(c.takes, c.fails);
    ini->AssignResource(c.name, control);
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
    EXPECT_EQ(boxes.boxes[0].text, c.text);
    EXPECT_EQ(boxes.boxes[0].kind, MsgKind::Error);
    EXPECT_EQ(control.width, 0);
  }
}

TEST_F(OEMIniPictureTest, AssignsLoadedPicture) {
  FakeControl control(true, false);
  ini->AssignResource("logo.bmp", control);
  // 3 is the width of FakeBitmap, so the control did receive the loaded picture.
  EXPECT_EQ(control.width, 3);
  EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
