/*
 * Fills the options in layers: the constructor takes defaults from the branding settings, Load
 * overlays the values found in the settings store, and Save writes the members back. Load and Save
 * both walk VisitStored, which hands the listed members with their value names to a Loader or a
 * Saver, so one list defines the stored format. The constructor also settles RedirectToDisk and
 * RedirectionFile, from which SettingsFile picks the store. LoadOrReset belongs right after
 * construction, because its reset saves whatever the members hold at that moment.
 */
#include "core/options.h"

#include <unistd.h>

#include <exception>

#include "core/cmdline.h"
#include "core/debugbox.h"
#include "core/iniregistryfile.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/u3.h"

IOptionsDialog* OptionsDialogSink = nullptr;

namespace {

constexpr const char* kMain = "main";

// Control characters such as tab and line feed count as blank too, since they lie below the space
// at 0x20.
bool IsBlank(char16_t c) { return c <= 0x20; }

std::u16string TrimW(const std::u16string& text) {
  // The second loop stops at b, so a text of blanks alone gives an empty result.
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  return text.substr(b, e - b);
}

// Reads the stored values that the store holds; missing ones stay.
struct Loader {
  // Held by reference, so a Loader must not outlive the store it reads from.
  TIniRegistryFile& store;
  void Bool(const std::string& name, bool& value) {
    if (store.ValueExists(name)) value = store.ReadBool(name, value);
  }
  void Int(const std::string& name, int32_t& value) {
    if (store.ValueExists(name)) value = store.ReadInteger(name, value);
  }
  void Text(const std::string& name, std::string& value) {
    if (store.ValueExists(name)) value = store.ReadString(name, value);
  }
  void Char(const std::string& name, char16_t& value) {
    uint8_t bytes[2] = {};
    // The character is kept as two bytes, low byte first: 5F 00 is "_". Any other result than 2
    // from the read leaves the value as it was.
    if (store.ReadBinaryData(name, bytes, sizeof bytes) == 2) value = static_cast<char16_t>(bytes[0] | bytes[1] << 8);
  }
};

// Has the same method names and parameters as Loader so that VisitStored can take either. The
// references are non-const only to match; nothing here changes a value.
struct Saver {
  TIniRegistryFile& store;
  void Bool(const std::string& name, bool& value) { store.WriteBool(name, value); }
  void Int(const std::string& name, int32_t& value) { store.WriteInteger(name, value); }
  void Text(const std::string& name, std::string& value) { store.WriteString(name, value); }
  void Char(const std::string& name, char16_t& value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    store.WriteBinaryData(name, bytes, sizeof bytes);
  }
};

}  // namespace

std::vector<std::u16string> SplitFilesMask(const std::u16string& text) {
  std::vector<std::u16string> list;
  size_t start = 0;
  // "*.JPG; ;*.GIF;" gives "*.JPG", an empty mask and "*.GIF"; the empty rest after the last ";"
  // is dropped below.
  for (size_t semicolon = text.find(u';'); semicolon != std::u16string::npos; semicolon = text.find(u';', start)) {
    list.push_back(TrimW(text.substr(start, semicolon - start)));
    start = semicolon + 1;
  }
  std::u16string last = TrimW(text.substr(start));
  if (!last.empty()) list.push_back(last);
  return list;
}

// The branding pointer is kept for Load, Save and LoadOrReset, so the object behind it must
// outlive the options.
TOptions::TOptions(TOEMIniabstract* oem) : oem_(oem ? oem : OEMIni) {
  // This is a global, so a level set before the options are constructed is lost; apply one from
  // the command line afterwards.
  DebugLevel = 3;
  // Drives 0, 1 and 128 to 143 start as allowed, 18 of the 256; stored values may change each of
  // them later.
  for (int k = 0; k < kPhysDriveCount; ++k) PhysDriveAccess[k] = k == 0 || k == 1 || (k >= 128 && k <= 143);
  std::string redirection = "%homedir%/reg.ini";
  if (TOEMIniabstract* o = oem_) {
    // The fallbacks passed to flag and number repeat the member initializers in the header. Change
    // both together, or the defaults will differ between running with and without branding
    // settings.
    auto flag = [o](const char* key, bool def) { return o->ReadBool(kMain, key, def); };
    auto number = [o](const char* key, int32_t def) { return o->ReadInteger(kMain, key, def); };
    UseINT13 = flag("UseINT13", true);
    UseINT13Ext = flag("UseINT13Ext", true);
    UseINT25 = flag("UseINT25", true);
    EnableWinErrorMsg = flag("EnableWinErrorMsg", true);
    EnableCache = flag("EnableCache", true);
    SkipWizardOnStart = flag("SkipWizardOnStart", false);
    // Branding keys and stored value names are separate sets: this key is "UseShell32SystemIcons",
    // while VisitStored uses "UseSystemIcons".
    UseSystemIcons = flag("UseShell32SystemIcons", false);
    skipBadClus = flag("skipBadClus", false);
    UseClusBitmap = flag("UseClusBitmap", true);
    retryAllBadSec = flag("retryAllBadSec", false);
    ignoreAllBadSec = flag("ignoreAllBadSec", false);
    AddBadSecAutomatically = flag("AddBadSecAutomatically", true);
    hasFAT = flag("hasFAT", false);
    // The cast keeps the low 8 bits, so a branding value of 256 would turn into 0.
    useFAT = static_cast<uint8_t>(number("useFAT", 0));
    numFATs = static_cast<uint8_t>(number("numFATs", 0));
    ShowLostDrives = flag("ShowLostDrives", true);
    ShowRebuiltDrives = flag("ShowRebuiltDrives", true);
    IgnoreAllErrors = flag("defaultIgnoreAllErrors", true);
    MountBadDrives = flag("MountBadDrives", false);
    FindFATData = flag("FindFATData", true);
    FindNTFSData = flag("FindNTFSData", true);
    FindLostFiles = flag("FindLostFiles", true);
    FindMPEGAudio = flag("FindMPEGAudio", false);
    FindMPEGVideo = flag("FindMPEGVideo", false);
    FindOfficeFiles = flag("FindOfficeFiles", true);
    AnalyseZipFiles = flag("AnalyzeZipFiles", true);
    LostMinSize = number("LostMinSizeDefault", 0);
    LostMaxSize = number("LostMaxSizeDefault", 0x800000);
    limitLostMaxSize = flag("limitLostMaxSize", true);
    limitLostMinSize = flag("limitLostMinSize", true);
    AutoRenameDuplicates = flag("autoRenameDuplicates", true);
    RebuildFolderStruc = flag("RebuildFolderStruc", true);
    FindZeroSizeFiles = flag("FindZeroSizeFiles", false);
    allowSavingOnSameDevice = flag("allowSavingOnSameDevice", false);
    RecoverOriginalTimeStamps = flag("RecoverOriginalTimeStamps", true);
    RecoverOriginalAttributes = flag("RecoverOriginalAttributes", false);
    FATAnalyser_removeRootDirChildrenCountLess = number("FATAnalyser_removeRootDirChildrenCountLess", 32);
    FATAnalyser_removeIfDrvCountGreater = number("FATAnalyser_removeIfDrvCountGreater", 128);
    tryAllWhenAddingDeletedChildren = flag("tryAllWhenAddingDeletedChildren", true);
    tryAllWhenSaving = flag("tryAllWhenSaving", true);
    tryAllWhenCreatigStream = flag("tryAllWhenCreatigStream", true);
    RedirectToDisk = flag("redirectRegistryToDisk", false);
    redirection = o->ReadString(kMain, "redirectionRegIniFile", "%homedir%\\reg.ini");
  }
  // Branding files write Windows paths; "/" is the separator here.
  for (char& c : redirection)
    if (c == '\\') c = '/';
  // Variables are expanded after the separators are changed, so the loop above touches the
  // branding text but not the inserted values.
  RedirectionFile = ReplaceCmdLineVariables(redirection);
  // Comes last because a U3 drive overrides whatever the branding settings chose.
  if (IsU3DeviceAvailable()) {
    RedirectToDisk = true;
    RedirectionFile = GetU3OptionsFile();
  }
}

// A member left out of this list, such as skipBadClus or useFAT, is not stored and starts from its
// branding default in every run. Renaming a value here makes existing stores lose that setting,
// since Load looks it up by name.
template <class Visitor>
void TOptions::VisitStored(Visitor& v) {
  v.Bool("LogDriveAccess", LogDriveAccess);
  // Gives 256 separate values, "PhysDriveAccess0" to "PhysDriveAccess255".
  for (int k = 0; k < kPhysDriveCount; ++k) v.Bool(StrFormat("PhysDriveAccess%d", k), PhysDriveAccess[k]);
  v.Bool("UseINT13", UseINT13);
  // The spelling differs from the branding key "UseINT13Ext"; keep it, as it is the name in
  // existing stores.
  v.Bool("UseINT13EXT", UseINT13Ext);
  v.Bool("UseINT25", UseINT25);
  v.Bool("EnableWinErrorMsg", EnableWinErrorMsg);
  v.Bool("EnableCache", EnableCache);
  v.Text("FileListFontName", FileListFont.Name);
  v.Int("FileListFontSize", FileListFont.Size);
  v.Int("FileListFontColor", FileListFont.Color);
  v.Int("FileListFontHeight", FileListFont.Height);
  v.Int("FileListFontPixelsPerInch", FileListFont.PixelsPerInch);
  v.Char("DeletedChar", DeletedChar);
  v.Bool("FindLostFiles", FindLostFiles);
  v.Bool("SkipWizardOnStart", SkipWizardOnStart);
  v.Bool("FindFATData", FindFATData);
  v.Bool("FindNTFSData", FindNTFSData);
  v.Bool("FindMPEGAudio", FindMPEGAudio);
  v.Bool("FindMPEGVideo", FindMPEGVideo);
  v.Bool("FindOfficeFiles", FindOfficeFiles);
  v.Bool("AnalyseZipFiles", AnalyseZipFiles);
  v.Bool("limitLostMaxSize", limitLostMaxSize);
  v.Bool("limitLostMinSize", limitLostMinSize);
  v.Int("LostMaxSize", LostMaxSize);
  v.Int("LostMinSize", LostMinSize);
  v.Bool("AutoRenameDuplicates", AutoRenameDuplicates);
  v.Bool("findZeroSizeFiles", FindZeroSizeFiles);
  v.Bool("rebuildFolderStruc", RebuildFolderStruc);
  v.Bool("allowSavingOnSameDevice", allowSavingOnSameDevice);
  v.Bool("UseSystemIcons", UseSystemIcons);
  v.Bool("IgnoreAllErrors", IgnoreAllErrors);
  v.Bool("MountBadDrives", MountBadDrives);
  v.Bool("RecoverOriginalTimeStamps", RecoverOriginalTimeStamps);
  v.Bool("RecoverOriginalAttributes", RecoverOriginalAttributes);
}

std::string TOptions::SettingsFile() const {
  // Both Load and Save ask here, so changing RedirectToDisk between them moves the settings to
  // another file.
  if (RedirectToDisk) return RedirectionFile;
  return DefaultSettingsFile(oem_ ? Utf16ToUtf8(oem_->productname) : std::string());
}

void TOptions::Load() {
  if (!oem_ || oem_->regkey.empty()) return;
  try {
    TIniRegistryFile store(SettingsFile(), RedirectToDisk);
    store.SetRootKey(oem_->regkeyroot);
    // Without the key there is nothing stored, and the members keep their defaults.
    if (!store.OpenKey(oem_->regkey, false)) return;
    Loader loader{store};
    // Handled outside VisitStored because Save takes this value from the active translation
    // instead of the member.
    loader.Int("LanguageBaseID", LanguageBaseID);
    VisitStored(loader);
    store.CloseKey();
  } catch (const std::exception& e) {
    // Values read before the exception stay in place; the others keep their defaults, and the
    // program goes on.
    DebugException("TOptions.Load", e);
  }
}

bool TOptions::Save() {
  if (!oem_ || oem_->regkey.empty()) return true;
  try {
    TIniRegistryFile store(SettingsFile(), RedirectToDisk);
    store.SetRootKey(oem_->regkeyroot);
    store.OpenKey(oem_->regkey, true);
    // Without a translation that has a positive ID, the stored language is left untouched.
    if (Translation && Translation->CurrentBaseID() > 0) {
      LanguageBaseID = Translation->CurrentBaseID();
      store.WriteInteger("LanguageBaseID", LanguageBaseID);
    }
    Saver saver{store};
    VisitStored(saver);
    store.CloseKey();
    // Closing inside the try block means that an exception from it is also shown to the user and
    // returned as false.
    store.Close();
    return true;
  } catch (const std::exception& e) {
    ShowMessageBox(Utf8ToUtf16(std::string("Could not write to registry: ") + e.what()), u"Error", MsgKind::Error);
    return false;
  }
}

bool TOptions::LoadOrReset(const std::string& programFolder) {
  std::string name = oem_ ? std::string(oem_->ReadString(kMain, "regResetFile", "regreset.ini")) : "regreset.ini";
  // The name must be a plain file name, which keeps the deletion below inside programFolder. An
  // empty name turns the reset off.
  if (!name.empty() && name.find('/') == std::string::npos && name != "." && name != "..") {
    std::string folder = programFolder;
    // An empty folder stays empty, so the file is then looked up in the current directory.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    std::string path = folder + name;
    if (::access(path.c_str(), F_OK) == 0) {
      // The file is a one-time request: once it is gone, the next start loads normally. A failed
      // deletion is logged and the reset still goes ahead.
      if (::unlink(path.c_str()) != 0) DebugOutput(StrFormat("TOptions: cannot delete %s", path.c_str()), 1);
      Save();
      return true;
    }
  }
  Load();
  return false;
}

bool TOptions::Execute(int page) { return OptionsDialogSink ? OptionsDialogSink->Execute(*this, page) : false; }
