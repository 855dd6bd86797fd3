// The two object interfaces that cross between `recovery` and the branding
// library `oem`: the branding settings that the program lends to the library
// (TOEMIniabstract) and the library object that the library lends to the
// program (TOEMLibAbstract), with the signatures of the library's three
// exports. Both sides are built from this header. Each side calls the other's
// virtual functions by their position, so their order is fixed: add nothing
// in between. No exception may leave a function of either interface.
#pragma once

#include <cstdint>
#include <string>

#include "core/rootkey.h"

class TDebugBox;
class TTranslation;
class TEncryptedIniFile;

// A colour as the settings file stores it: 0x00BBGGRR, or 0x80000000 plus the
// index of a system colour.
using TColor = int32_t;

// The branding settings: the values read once at start-up, in the order of
// the settings file's documentation, and reads of further keys on demand.
class TOEMIniabstract {
 public:
  std::string build;
  std::u16string company;
  std::string version;
  std::string regkey;
  TRootKey regkeyroot = TRootKey::CurrentUser;
  std::u16string productname;
  std::u16string productnamelong;
  std::u16string website;
  std::string browsercmd;
  bool UseMSUserDefaultLangID = false;
  bool TranslateCaption = false;
  int32_t startupwidth = 0;
  int32_t startupheight = 0;
  std::string filesigdb;
  bool ListViewGridLinesEnabled = false;
  bool UseImagesInMenu = false;
  bool showNativeLanguagesNames = false;
  bool showBuildInTitleBar = false;
  bool showBuildInAboutDlg = false;
  bool showVersionInTitleBar = false;
  bool showVersionInAboutDlg = false;
  bool showIconInAbout = false;
  bool showLogoInGUI = false;
  std::u16string productadditional;
  std::string defaultLanguage;
  bool helpsystem = false;
  bool enableWizard = false;
  bool enableFindLostData = false;
  bool enablePROWelcomeDialog = false;
  bool enableFindLostDrives = false;
  bool allowImageRecovery = false;
  bool enableLeftToolbar = false;
  bool enableButtonOpen = false;
  bool enableButtonWizard = false;
  bool enableButtonHelp = false;
  bool enableButtonAbout = false;
  bool enableButtonView = false;
  bool enableButtonExit = false;
  bool enableButtonUpFolder = false;
  bool enableButtonFindLostData = false;
  bool enableButtonFindFiles = false;
  bool enableButtonWipe = false;
  bool enableBtnUpdate = false;
  bool enableMenuUpdate = false;
  bool enableAboutBtnUpdate = false;
  bool enableButtonSave = false;
  TColor LeftToolbarColor = 0;
  int32_t MinWidth = 0;
  int32_t MinHeight = 0;
  bool defaultMenuCondGood = false;
  bool defaultMenuCondFair = false;
  bool defaultMenuCondPoor = false;
  bool defaultMenuCondUnknown = false;
  bool aboutDlgLogoTransparent = false;
  bool mainMenuLogoTransparent = false;
  bool u3onlyremovabledrives = false;
  int32_t LostMinSizeDefault = 0;
  int32_t LostMaxSizeDefault = 0;
  bool onlyremovabledrives = false;
  bool enableSTDWelcomeDialog = false;
  TColor ToolBar1Color = 0;
  int32_t Seperator1Width = 0;
  int32_t Seperator3Width = 0;
  int32_t Toolbar1Height = 0;

  TOEMIniabstract() = default;
  TOEMIniabstract(const TOEMIniabstract&) = delete;
  TOEMIniabstract& operator=(const TOEMIniabstract&) = delete;

  virtual ~TOEMIniabstract() = default;
  // The value of key in section, or def when it is missing. The text stays
  // valid until the next ReadString on this object; it holds at most 255
  // bytes (a longer value is cut).
  virtual const char* ReadString(const char* section, const char* key, const char* def) noexcept = 0;
  // The value as a decimal or 0x-prefixed hex integer; def when it is missing
  // or not a number.
  virtual int32_t ReadInteger(const char* section, const char* key, int32_t def) noexcept = 0;
  // The integer value, true when it is not 0; def when missing or not a number.
  virtual bool ReadBool(const char* section, const char* key, bool def) noexcept = 0;
  // Change the settings in memory; UpdateFile stores them.
  virtual void WriteString(const char* section, const char* key, const char* value) noexcept = 0;
  virtual void WriteBool(const char* section, const char* key, bool value) noexcept = 0;
  virtual void WriteInteger(const char* section, const char* key, int32_t value) noexcept = 0;
  // The GUI's application object (opaque here); nullptr without a GUI.
  virtual void* GetApplication() noexcept = 0;
  // The program's log; nullptr before it exists.
  virtual TDebugBox* GetDebugBox() noexcept = 0;
  // The program's translation object; nullptr while there is none.
  virtual TTranslation* GetTranslation() noexcept = 0;
  // The settings file object; nullptr when the file could not be read.
  virtual TEncryptedIniFile* GetIniFile() noexcept = 0;
  // Writes the settings back to their file, scrambled, when there is a file.
  virtual void UpdateFile() noexcept = 0;
};

// The library object of `oem`. The library creates and owns it; the program
// borrows it, stores the library's version text in Version after binding
// and calls the hooks. Implementations must not throw.
class TOEMLibAbstract {
 public:
  // The library's version text, written by the program after binding.
  std::string Version;

  // Runs the update command; a result above 32 means it started.
  virtual int32_t RunUpdate() = 0;
  // Runs once after binding; -1 asks the program to end, 0 to go on.
  virtual int32_t RunAfterLibIsLoaded() = 0;
  // Runs once after the user-interface language is set; -1 asks the program
  // to end, 0 to go on.
  virtual int32_t RunAfterLanguageIsSet() = 0;

 protected:
  // The program never frees the object.
  ~TOEMLibAbstract() = default;
};

// The library's exports, bound by name.
extern "C" {
// Lends the settings object to the library; returns it.
using TSetOemIniClassFunc = TOEMIniabstract* (*)(TOEMIniabstract* ini);
// The library object; nullptr when the library could not create it.
using TGetOemLibFunc = TOEMLibAbstract* (*)();
// Fills text (capacity bytes, zero-terminated, cut when longer) with the
// library file's version "major.minor.release.build"; an empty text when
// the version cannot be read.
using TGetOemLibVersionFunc = void (*)(char* text, uint32_t capacity);
}

// The names under which the program looks the exports up.
inline constexpr const char* kSetOemIniClassName = "SetOemIniClass";
inline constexpr const char* kGetOemLibName = "GetOemLib";
inline constexpr const char* kGetOemLibVersionName = "GetOemLibVersion";
