// The program options: which drives detection may touch, the Windows 9x
// access paths, what the scans look for and how, how saving treats names,
// times and attributes, and the file list's font. Defaults come from the
// branding settings; the user's values live in the settings store. The main
// window owns the single instance; the options dialog edits it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TOEMIniabstract;
class TOptions;

// The font of the file list as the options keep it.
struct TOptionsFont {
  std::string Name = "Sans Serif";
  int32_t Size = 9;
  int32_t Color = 0;  // 0x00BBGGRR
  int32_t Height = -12;
  int32_t PixelsPerInch = 96;
};

// The pages of the options dialog.
enum TOptionsPage : int {
  opLastPage = -1,
  opMisc = 0,
  opFiles = 1,
  opScanOptions = 2,
  opScanFilter = 3,
  opDriveAccess = 4,
};

// The options dialog as TOptions::Execute drives it; the GUI registers one.
class IOptionsDialog {
 public:
  virtual ~IOptionsDialog() = default;
  // Shows the options on page (or the last one shown); on OK copies the
  // controls back and returns true, on Cancel returns false and changes
  // nothing.
  virtual bool Execute(TOptions& options, int page) = 0;
};

// The registered dialog; nullptr without a GUI.
extern IOptionsDialog* OptionsDialogSink;

inline constexpr int kPhysDriveCount = 256;
inline constexpr const char* kDefaultFilesMask = "*.JPG; *.PCX; *.GIF; *.BMP; *.PNG; *.TIF";

// The mask list of a mask text: split at every ";", each part trimmed; an
// empty part between two ";" is kept, the part after the last ";" only when
// it is not empty.
std::vector<std::u16string> SplitFilesMask(const std::u16string& text);

class TOptions {
 public:
  // Sets the log level to 3, then every default from the branding settings
  // (the global ones when oem is nullptr; built-in defaults without any). On
  // a U3 drive the options are kept in the U3 folder's "options.ini".
  explicit TOptions(TOEMIniabstract* oem = nullptr);

  // Reads the stored values; a value that is missing keeps its default.
  // Does nothing when the branding key `regkey` is empty or the store has no
  // values under it.
  void Load();
  // Writes the stored values. A failure shows "Could not write to
  // registry: " with its reason and returns false. Does nothing (true) when
  // `regkey` is empty.
  bool Save();
  // When the branding key `regResetFile` (default "regreset.ini") names a
  // file in programFolder: deletes it, saves the defaults and returns true.
  // Otherwise loads and returns false.
  bool LoadOrReset(const std::string& programFolder);
  // Opens the options dialog (see IOptionsDialog); false without one. It
  // does not save.
  bool Execute(int page = opLastPage);

  // The file of the settings store: the redirection file when redirected,
  // else the standard settings file of the product.
  std::string SettingsFile() const;

  int32_t LanguageBaseID = 0;
  bool PhysDriveAccess[kPhysDriveCount] = {};
  bool LogDriveAccess = true;
  bool UseINT13 = true;
  bool UseINT13Ext = true;
  bool UseINT25 = true;
  bool EnableWinErrorMsg = true;
  bool EnableCache = true;
  TOptionsFont FileListFont;
  char16_t DeletedChar = u'_';
  bool SkipWizardOnStart = false;
  bool UseSystemIcons = false;
  bool skipBadClus = false;
  bool UseClusBitmap = true;
  bool retryAllBadSec = false;
  bool ignoreAllBadSec = false;
  bool AddBadSecAutomatically = true;
  bool hasFAT = false;
  uint8_t useFAT = 0;
  uint8_t numFATs = 0;
  bool ShowLostDrives = true;
  bool ShowRebuiltDrives = true;
  bool IgnoreAllErrors = true;
  bool MountBadDrives = false;
  bool FindFATData = true;
  bool FindNTFSData = true;
  bool FindLostFiles = true;
  bool FindMPEGAudio = false;
  bool FindMPEGVideo = false;
  bool FindOfficeFiles = true;
  bool AnalyseZipFiles = true;
  int32_t LostMinSize = 0;
  int32_t LostMaxSize = 0x800000;
  bool limitLostMaxSize = true;
  bool limitLostMinSize = true;
  bool AutoRenameDuplicates = true;
  bool FindWithMask = false;
  std::string FilesMask = kDefaultFilesMask;
  std::vector<std::u16string> MaskList;
  bool RebuildFolderStruc = true;
  bool FindZeroSizeFiles = false;
  bool allowSavingOnSameDevice = false;
  bool RecoverOriginalTimeStamps = true;
  bool RecoverOriginalAttributes = false;
  int32_t FATAnalyser_removeRootDirChildrenCountLess = 32;
  int32_t FATAnalyser_removeIfDrvCountGreater = 128;
  bool tryAllWhenAddingDeletedChildren = true;
  bool tryAllWhenSaving = true;
  bool tryAllWhenCreatigStream = true;
  bool RedirectToDisk = false;
  std::string RedirectionFile;

 private:
  // Calls v.Bool, v.Int, v.Text or v.Char for each stored value after
  // `LanguageBaseID`, in the stored order, with its value name.
  template <class Visitor>
  void VisitStored(Visitor& v);

  TOEMIniabstract* oem_;
};
