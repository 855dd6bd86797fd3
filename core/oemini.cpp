/*
 * Serves product settings from oemconfig.ini in a given folder, and bitmaps from the resources
 * folder beside it. The constructor opens the file; when that fails, file_ stays null, reads
 * return the caller's defaults and writes do nothing. Load is a separate step that fills the
 * public fields through the short helpers, which use the same noexcept readers offered to callers.
 * Each text read passes through the one buffer_, so texts are cut to its size.
 */
#include "core/oemini.h"

#include <exception>

#include "core/debugbox.h"
#include "core/encryptedinifile.h"
#include "core/msgbox.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"

IOEMBitmapReader* OEMBitmapReader = nullptr;

namespace {

constexpr const char* kMain = "main";

void ShowError(const std::string& text) { ShowMessageBox(Utf8ToUtf16(text), u"Error", MsgKind::Error, mbOK); }

// The length of text cut to at most max bytes without splitting a UTF-8
// sequence.
size_t CutLength(const std::string& text, size_t max) {
  if (text.size() <= max) return text.size();
  // With max 2, the bytes 61 C3 A9 are cut to length 1: the byte at 2 continues a sequence, so the
  // cut moves back to the lead byte C3 and drops the whole letter.
  size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

}  // namespace

// folder must end with its path separator, since file names are appended to it directly.
TOEMIni::TOEMIni(const std::string& folder) : folder_(folder), fileName_(folder + "oemconfig.ini") {
  try {
    file_ = std::make_unique<TEncryptedIniFile>(fileName_);
  } catch (const std::exception& e) {
    // The reason is kept and logged but construction still succeeds, leaving an object that works
    // on defaults alone.
    openError_ = e.what();
    DebugOutputTimed(StrFormat("TOEMIni: cannot read %s: %s", fileName_.c_str(), e.what()), 1);
  }
}

// Defined here because unique_ptr needs the complete TEncryptedIniFile type to delete it.
TOEMIni::~TOEMIni() = default;

// Returns a copy, made before the next ReadString overwrites buffer_.
std::string TOEMIni::Text(const char* key, const char* def) { return ReadString(kMain, key, def); }
std::u16string TOEMIni::WideText(const char* key, const char* def) { return Utf8ToUtf16(Text(key, def)); }
int32_t TOEMIni::Integer(const char* key, int32_t def) { return ReadInteger(kMain, key, def); }
bool TOEMIni::Boolean(const char* key, bool def) { return ReadBool(kMain, key, def); }

// Needs no open file: each field then takes the default given as the second argument, the same one
// used for a missing key. A second call overwrites the fields set here.
void TOEMIni::Load() {
  build = Text("build", "");
  company = WideText("company", "");
  version = Text("version", "");
  regkey = Text("regkey", "");
  // The comparison is exact, case included; a missing key or any other text selects CurrentUser.
  regkeyroot = Text("regkeyroot", "") == "HKEY_LOCAL_MACHINE" ? TRootKey::LocalMachine : TRootKey::CurrentUser;
  productname = WideText("productname", "");
  productnamelong = WideText("productnamelong", "");
  website = WideText("website", "");
  browsercmd = Text("browsercmd", "");
  UseMSUserDefaultLangID = Boolean("UseMSUserDefaultLangID", false);
  TranslateCaption = Boolean("TranslateCaption", false);
  startupwidth = Integer("startupwidth", 800);
  startupheight = Integer("startupheight", 600);
  filesigdb = Text("filesigdb", "");
  ListViewGridLinesEnabled = Boolean("ListViewGridLinesEnabled", false);
  UseImagesInMenu = Boolean("UseImagesInMenu", true);
  showNativeLanguagesNames = Boolean("showNativeLanguagesNames", false);
  showBuildInTitleBar = Boolean("showBuildInTitleBar", false);
  showBuildInAboutDlg = Boolean("showBuildInAboutDlg", true);
  showVersionInTitleBar = Boolean("showVersionInTitleBar", true);
  showVersionInAboutDlg = Boolean("showVersionInAboutDlg", true);
  showIconInAbout = Boolean("showIconInAbout", true);
  showLogoInGUI = Boolean("showLogoInGUI", true);
  productadditional = WideText("productadditional", "");
  defaultLanguage = Text("defaultLanguage", "English");
  helpsystem = Boolean("helpsystem", true);
  enableWizard = Boolean("enableWizard", false);
  enableFindLostData = Boolean("enableFindLostData", false);
  enablePROWelcomeDialog = Boolean("enablePROWelcomeDialog", false);
  enableFindLostDrives = Boolean("enableFindLostDrives", false);
  allowImageRecovery = Boolean("allowImageRecovery", true);
  enableLeftToolbar = Boolean("enableLeftToolbar", true);
  enableButtonOpen = Boolean("enableButtonOpen", true);
  enableButtonWizard = Boolean("enableButtonWizard", true);
  enableButtonHelp = Boolean("enableButtonHelp", true);
  enableButtonAbout = Boolean("enableButtonAbout", true);
  enableButtonView = Boolean("enableButtonView", true);
  enableButtonExit = Boolean("enableButtonExit", true);
  enableButtonUpFolder = Boolean("enableButtonUpFolder", true);
  enableButtonFindLostData = Boolean("enableButtonFindLostData", false);
  enableButtonFindFiles = Boolean("enableButtonFindFiles", true);
  enableButtonWipe = Boolean("enableButtonWipe", true);
  enableBtnUpdate = Boolean("enableBtnUpdate", false);
  enableMenuUpdate = Boolean("enableMenuUpdate", false);
  enableAboutBtnUpdate = Boolean("enableAboutBtnUpdate", false);
  enableButtonSave = Boolean("enableButtonSave", true);
  LeftToolbarColor = Integer("LeftToolbarColor", 0xFF8080);
  MinWidth = Integer("MinWidth", 0);
  MinHeight = Integer("MinHeight", 0);
  defaultMenuCondGood = Boolean("defaultMenuCondGood", true);
  defaultMenuCondFair = Boolean("defaultMenuCondFair", true);
  defaultMenuCondPoor = Boolean("defaultMenuCondPoor", true);
  defaultMenuCondUnknown = Boolean("defaultMenuCondUnknown", true);
  aboutDlgLogoTransparent = Boolean("aboutDlgLogoTransparent", false);
  mainMenuLogoTransparent = Boolean("mainMenuLogoTransparent", false);
  u3onlyremovabledrives = Boolean("u3onlyremovabledrives", true);
  LostMinSizeDefault = Integer("LostMinSizeDefault", 0);
  LostMaxSizeDefault = Integer("LostMaxSizeDefault", 0x800000);
  onlyremovabledrives = Boolean("onlyremovabledrives", false);
  enableSTDWelcomeDialog = Boolean("enableSTDWelcomeDialog", false);
  ToolBar1Color = Integer("ToolBar1Color", 0xFFFFFF);
  Seperator1Width = Integer("Seperator1Width", 15);
  Seperator3Width = Integer("Seperator3Width", 15);
  Toolbar1Height = Integer("Toolbar1Height", 76);
}

// The result points into buffer_ and holds only until the next text read through this object; a
// caller that needs two values must copy the first.
const char* TOEMIni::ReadString(const char* section, const char* key, const char* def) noexcept {
  try {
    std::string value = file_ ? file_->ReadString(section, key, def) : std::string(def ? def : "");
    // One byte stays free for the terminator, which copy does not add.
    size_t n = CutLength(value, sizeof buffer_ - 1);
    value.copy(buffer_, n);
    buffer_[n] = '\0';
  } catch (...) {
    // An exception gives empty text, not def; storing one byte cannot throw again.
    buffer_[0] = '\0';
  }
  return buffer_;
}

int32_t TOEMIni::ReadInteger(const char* section, const char* key, int32_t def) noexcept {
  try {
    return file_ ? file_->ReadInteger(section, key, def) : def;
  } catch (...) {
    return def;
  }
}

bool TOEMIni::ReadBool(const char* section, const char* key, bool def) noexcept {
  try {
    return file_ ? file_->ReadBool(section, key, def) : def;
  } catch (...) {
    return def;
  }
}

// The caller gets no sign of a failed write or a missing file; the exception has to stop here
// because the method is noexcept.
void TOEMIni::WriteString(const char* section, const char* key, const char* value) noexcept {
  try {
    if (file_) file_->WriteString(section, key, value);
  } catch (...) {
  }
}

void TOEMIni::WriteBool(const char* section, const char* key, bool value) noexcept {
  try {
    if (file_) file_->WriteBool(section, key, value);
  } catch (...) {
  }
}

void TOEMIni::WriteInteger(const char* section, const char* key, int32_t value) noexcept {
  try {
    if (file_) file_->WriteInteger(section, key, value);
  } catch (...) {
  }
}

void* TOEMIni::GetApplication() noexcept { return application_; }
TDebugBox* TOEMIni::GetDebugBox() noexcept { return DebugBox; }
TTranslation* TOEMIni::GetTranslation() noexcept { return Translation; }
// Borrowed: the object stays owned by this TOEMIni and dies with it. Null when the constructor
// could not read the file.
TEncryptedIniFile* TOEMIni::GetIniFile() noexcept { return file_.get(); }

void TOEMIni::UpdateFile() noexcept {
  if (!file_) return;
  try {
    file_->UpdateFile();
  } catch (const std::exception& e) {
    // Unlike in the write methods, a failure here is logged.
    DebugException("TOEMIni.UpdateFile", e);
  }
}

std::unique_ptr<TOEMBitmap> TOEMIni::LoadBitmap(const std::string& name) {
  // Without a registered reader the result is null and no message appears; a failed read also
  // gives null, but after an error box.
  if (!OEMBitmapReader) return nullptr;
  try {
    return OEMBitmapReader->ReadBitmap(folder_ + "resources/" + name);
  } catch (const std::exception& e) {
    ShowError(StrFormat("Error loading resource file %s: %s", name.c_str(), e.what()));
    return nullptr;
  }
}

void TOEMIni::AssignResource(const std::string& name, TOEMControl& control) {
  // Declared outside the try so that the handler can name the class; still empty when ClassName
  // itself threw.
  std::string className;
  try {
    className = control.ClassName();
    if (!control.TakesPicture()) {
      ShowError(StrFormat("Cannot assign resource %s to unknown class: %s", name.c_str(), className.c_str()));
      return;
    }
    // Null is passed over quietly, as LoadBitmap has already shown any read error. The bitmap is
    // freed at the end of this statement, so SetPicture must take what it needs during the call.
    if (std::unique_ptr<TOEMBitmap> bitmap = LoadBitmap(name)) control.SetPicture(*bitmap);
  } catch (const std::exception& e) {
    ShowError(StrFormat("Cannot assign resource %s to class %s - reason: %s", name.c_str(), className.c_str(),
                        e.what()));
  }
}
