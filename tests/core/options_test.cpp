/*
 * Checks how program options get their values: built-in defaults, then defaults from the branding,
 * then the stored settings. Branding redirects the registry to reg.ini in a temporary folder, so a
 * test can prepare the stored text or search it after Save. The constructor only sets defaults;
 * stored values arrive with Load or LoadOrReset. Translation and the message box are the shared
 * state that some tests replace.
 */
#include "core/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/debugbox.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "platform/folders.h"
#include "tests/support/fakebranding.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::FakeBranding;
using testsupport::TempDir;
using testsupport::WriteFileText;

// Branding that redirects the settings to reg.ini in a temporary folder
// (written with Windows separators).
class OptionsTest : public ::testing::Test {
 protected:
  // Redirects storage to reg.ini. The path ends in "\reg.ini", and DefaultsComeFromTheBranding
  // expects it back with "/". extra is added behind these keys and so still belongs to [main].
  std::string Branding(const std::string& extra = "") const {
    return "[main]\nregkey=Software\\Maker\\Rescue\nredirectRegistryToDisk=1\nredirectionRegIniFile=" + dir.Path() +
           "\\reg.ini\n" + extra;
  }
  std::string SettingsText() const {
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(dir.File("reg.ini"));
    return std::string(bytes.begin(), bytes.end());
  }
  TempDir dir;
};

TEST_F(OptionsTest, DefaultsWithoutBranding) {
  // Set to another value first, so the 3 checked below must come from the constructor.
  DebugLevel = 0;
  TOptions o;
  EXPECT_EQ(DebugLevel, 3);
  // On by default are the numbers 0 and 1 and the 16 numbers from 128 to 143; the rest are off.
  for (int k = 0; k < kPhysDriveCount; ++k)
    EXPECT_EQ(o.PhysDriveAccess[k], k == 0 || k == 1 || (k >= 128 && k <= 143)) << k;
  EXPECT_TRUE(o.LogDriveAccess);
  EXPECT_EQ(o.DeletedChar, u'_');
  EXPECT_EQ(o.LostMinSize, 0);
  EXPECT_EQ(o.LostMaxSize, 0x800000);
  EXPECT_TRUE(o.IgnoreAllErrors);
  EXPECT_TRUE(o.MaskList.empty());
  EXPECT_EQ(o.FilesMask, "*.JPG; *.PCX; *.GIF; *.BMP; *.PNG; *.TIF");
  EXPECT_FALSE(o.RedirectToDisk);
  EXPECT_EQ(o.RedirectionFile, DocumentsFolder() + "/reg.ini");
  EXPECT_FALSE(o.Execute());  // no dialog registered
}

TEST_F(OptionsTest, DefaultsComeFromTheBranding) {
  // The branding moves defaults in both directions: switches normally on go off, UseSystemIcons
  // goes on, and the numbers are taken as given. UseINT13Ext is not mentioned and keeps its
  // built-in value.
  FakeBranding b(Branding(
      "UseINT13=0\ndefaultIgnoreAllErrors=0\nAnalyzeZipFiles=0\nUseShell32SystemIcons=1\nautoRenameDuplicates=0\n"
      "LostMinSizeDefault=0\nLostMaxSizeDefault=1000\nuseFAT=2\nFATAnalyser_removeIfDrvCountGreater=5\n"));
  TOptions o(&b);
  EXPECT_FALSE(o.UseINT13);
  EXPECT_TRUE(o.UseINT13Ext);
  EXPECT_FALSE(o.IgnoreAllErrors);
  EXPECT_FALSE(o.AnalyseZipFiles);
  EXPECT_TRUE(o.UseSystemIcons);
  EXPECT_FALSE(o.AutoRenameDuplicates);
  EXPECT_EQ(o.LostMinSize, 0);
  EXPECT_EQ(o.LostMaxSize, 1000);
  EXPECT_EQ(o.useFAT, 2);
  EXPECT_EQ(o.FATAnalyser_removeIfDrvCountGreater, 5);
  EXPECT_TRUE(o.RedirectToDisk);
  EXPECT_EQ(o.RedirectionFile, dir.File("reg.ini"));
  EXPECT_EQ(o.SettingsFile(), dir.File("reg.ini"));
}

TEST_F(OptionsTest, EveryStoredValueSurvivesARoundTrip) {
  FakeBranding b(Branding());
  TOptions saved(&b);
  // Values such as LogDriveAccess, true by default and saved as false, show whether saving and
  // loading really carry them: one lost on the way would come back as its default. The pattern k %
  // 3 switches 0, 3, 6 and so on, which differs from the default ranges.
  for (int k = 0; k < kPhysDriveCount; ++k) saved.PhysDriveAccess[k] = k % 3 == 0;
  saved.LogDriveAccess = saved.UseINT13 = saved.UseINT13Ext = saved.UseINT25 = false;
  saved.EnableWinErrorMsg = saved.EnableCache = false;
  saved.FileListFont = {"DejaVu Sans Mono", 11, 0x123456, -15, 120};
  saved.DeletedChar = u'ß';
  saved.FindLostFiles = saved.FindFATData = saved.FindNTFSData = saved.FindOfficeFiles = false;
  saved.AnalyseZipFiles = saved.limitLostMaxSize = saved.limitLostMinSize = saved.AutoRenameDuplicates = false;
  saved.RebuildFolderStruc = saved.IgnoreAllErrors = saved.RecoverOriginalTimeStamps = false;
  saved.SkipWizardOnStart = saved.FindMPEGAudio = saved.FindMPEGVideo = saved.FindZeroSizeFiles = true;
  saved.allowSavingOnSameDevice = saved.UseSystemIcons = saved.MountBadDrives = true;
  saved.RecoverOriginalAttributes = true;
  saved.LostMaxSize = 2147483647;
  saved.LostMinSize = 0;
  // Not stored: stays at its default.
  saved.skipBadClus = true;
  ASSERT_TRUE(saved.Save());

  // A new object starts from the defaults, so what it holds after Load came from the file and not
  // from saved.
  TOptions loaded(&b);
  loaded.Load();
  for (int k = 0; k < kPhysDriveCount; ++k) EXPECT_EQ(loaded.PhysDriveAccess[k], k % 3 == 0) << k;
  EXPECT_FALSE(loaded.LogDriveAccess || loaded.UseINT13 || loaded.UseINT13Ext || loaded.UseINT25);
  EXPECT_FALSE(loaded.EnableWinErrorMsg || loaded.EnableCache);
  EXPECT_EQ(loaded.FileListFont.Name, "DejaVu Sans Mono");
  EXPECT_EQ(loaded.FileListFont.Size, 11);
  EXPECT_EQ(loaded.FileListFont.Color, 0x123456);
  EXPECT_EQ(loaded.FileListFont.Height, -15);
  EXPECT_EQ(loaded.FileListFont.PixelsPerInch, 120);
  EXPECT_EQ(loaded.DeletedChar, u'ß');
  EXPECT_FALSE(loaded.FindLostFiles || loaded.FindFATData || loaded.FindNTFSData || loaded.FindOfficeFiles);
  EXPECT_FALSE(loaded.AnalyseZipFiles || loaded.limitLostMaxSize || loaded.limitLostMinSize ||
               loaded.AutoRenameDuplicates);
  EXPECT_FALSE(loaded.RebuildFolderStruc || loaded.IgnoreAllErrors || loaded.RecoverOriginalTimeStamps);
  EXPECT_TRUE(loaded.SkipWizardOnStart && loaded.FindMPEGAudio && loaded.FindMPEGVideo && loaded.FindZeroSizeFiles);
  EXPECT_TRUE(loaded.allowSavingOnSameDevice && loaded.UseSystemIcons && loaded.MountBadDrives);
  EXPECT_TRUE(loaded.RecoverOriginalAttributes);
  EXPECT_EQ(loaded.LostMaxSize, 2147483647);
  EXPECT_EQ(loaded.LostMinSize, 0);
  EXPECT_FALSE(loaded.skipBadClus);
  // Without an active language no language id is written.
  EXPECT_EQ(SettingsText().find("LanguageBaseID"), std::string::npos);
  // The registry path, root included, becomes the section name of the ini file.
  EXPECT_NE(SettingsText().find("[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]"), std::string::npos);
  EXPECT_NE(SettingsText().find("UseINT13EXT=0"), std::string::npos);
  // The character is stored as the hex of its two bytes, low byte first: ß is U+00DF, so the bytes
  // are DF and 00.
  EXPECT_NE(SettingsText().find("DeletedChar=DF00"), std::string::npos);
}

TEST_F(OptionsTest, MissingValuesKeepTheirDefaults) {
  // Only a few values are present. Load replaces those and leaves the other fields as the
  // constructor set them, so a settings file with fewer keys still gives complete options.
  WriteFileText(dir.File("reg.ini"),
                "[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]\nLanguageBaseID=3000\nLogDriveAccess=0\n"
                "EnableCache=0\nDeletedChar=5F00AB\n");
  FakeBranding b(Branding());
  TOptions o(&b);
  o.Load();
  EXPECT_EQ(o.LanguageBaseID, 3000);
  EXPECT_FALSE(o.LogDriveAccess);
  EXPECT_FALSE(o.EnableCache);
  EXPECT_TRUE(o.PhysDriveAccess[0]);
  EXPECT_TRUE(o.UseINT13);
  EXPECT_TRUE(o.IgnoreAllErrors);
  EXPECT_EQ(o.LostMaxSize, 0x800000);
  EXPECT_EQ(o.DeletedChar, u'_');  // a value too long for two bytes is not taken
}

TEST_F(OptionsTest, ResetFileWritesTheDefaultsBack) {
  // The reset file lies in the program folder, apart from the folder with the settings, so the two
  // cannot be mixed up.
  TempDir program;
  WriteFileText(program.File("regreset.ini"), "");
  WriteFileText(dir.File("reg.ini"), "[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]\nEnableCache=0\n");
  FakeBranding b(Branding());
  TOptions o(&b);
  // True means a reset took place: regreset.ini is removed, so it acts once, and the defaults
  // overwrite the stored values, here turning EnableCache=0 into 1.
  EXPECT_TRUE(o.LoadOrReset(program.Path()));
  EXPECT_FALSE(std::filesystem::exists(program.File("regreset.ini")));
  EXPECT_TRUE(o.EnableCache);
  EXPECT_NE(SettingsText().find("EnableCache=1"), std::string::npos);

  // Without the reset file the stored values are loaded.
  WriteFileText(dir.File("reg.ini"), "[HKEY_CURRENT_USER\\Software\\Maker\\Rescue]\nEnableCache=0\n");
  TOptions again(&b);
  // The first call removed the reset file, so this one takes the ordinary path and returns false.
  EXPECT_FALSE(again.LoadOrReset(program.Path()));
  EXPECT_FALSE(again.EnableCache);
}

TEST_F(OptionsTest, LanguageIdIsWrittenWhenALanguageIsActive) {
  WriteFileText(dir.File("ge.lif"), "[languageinfo]\ndname=Deutsch\nbaseid=3000\n");
  TTranslation tr;
  ASSERT_TRUE(tr.ReadLanguageInfos(dir.Path()));
  ASSERT_TRUE(tr.SwitchToLanguage(3000));
  // Save finds the active language through this global and stores its id. It is set back to null
  // before tr goes out of scope.
  Translation = &tr;
  FakeBranding b(Branding());
  TOptions o(&b);
  EXPECT_TRUE(o.Save());
  Translation = nullptr;
  EXPECT_EQ(o.LanguageBaseID, 3000);
  EXPECT_NE(SettingsText().find("LanguageBaseID=3000"), std::string::npos);
}

TEST_F(OptionsTest, EmptyRegkeyStoresNothingAndAFailureIsShown) {
  FakeBranding none("[main]\nredirectRegistryToDisk=1\nredirectionRegIniFile=" + dir.File("reg.ini") + "\n");
  TOptions o(&none);
  // Without a regkey there is no place to store to. Save counts that as success and creates no
  // file.
  EXPECT_TRUE(o.Save());
  EXPECT_FALSE(std::filesystem::exists(dir.File("reg.ini")));

  // A folder with the name of the settings file makes the write fail on any account, without
  // changing permissions.
  std::filesystem::create_directory(dir.File("reg.ini"));
  testsupport::RecordingMessageBox boxes;
  FakeBranding b(Branding());
  TOptions failing(&b);
  EXPECT_FALSE(failing.Save());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  // rfind from position 0 tests for a prefix only; the reason behind it comes from the failure and
  // is not fixed here.
  EXPECT_EQ(boxes.boxes[0].text.rfind("Could not write to registry: ", 0), 0u) << boxes.boxes[0].text;
}

TEST(FilesMask, SplitsAtSemicolons) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> want;
  } cases[] = {
      {u"*.A; ;*.B;", {u"*.A", u"", u"*.B"}},
      {u"*.JPG; *.PCX", {u"*.JPG", u"*.PCX"}},
      {u" *.AVI ", {u"*.AVI"}},
      {u"", {}},
      {u";", {u""}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitFilesMask(c.text), c.want) << Utf16ToUtf8(c.text);
}

}  // namespace
