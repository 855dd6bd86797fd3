// What the main window asks of the rest of the program: the language and
// welcome dialogs, the find and drive dialogs, the administrator test, the user's
// language and the end of the program. TProgramServices uses the program's
// windows (ui/forms.h) and the system; tests put a scripted fake in its
// place.
#pragma once

#include <cstdint>
#include <string>

class QPrinter;
class TCustomDrive;
class TDevice;
class TStream;
struct TItemProperties;

// How the file viewer is asked to show a file: by its type, as text or as
// a hex dump.
enum class TViewMode { File, Text, Hex };

class IMainFormServices {
 public:
  virtual ~IMainFormServices() = default;
  // Shows the language dialog modally. True when the user chose a language;
  // index is then its position among the language files.
  virtual bool ChooseLanguage(int& index) = 0;
  // The welcome dialog and the standard welcome dialog.
  virtual void ShowWelcome() = 0;
  virtual void ShowWelcomeStd() = 0;
  // Opens the find dialog for drive; false when there is no find dialog.
  virtual bool ShowFind(TCustomDrive* drive) = 0;
  // Shows the drive dialog modeless, with its lost-drive panel when asked;
  // false when there is no drive dialog.
  virtual bool ShowDriveDialog(bool showLostDrivePanel) = 0;
  // The drive the drive dialog's OK handed over; nullptr when none.
  virtual TCustomDrive* ChosenDrive() = 0;
  // Whether the user may read whole disks.
  virtual bool IsAdministrator() = 0;
  // The user's language as a Windows language id (primary language in the
  // low 10 bits, sub-language above).
  virtual int32_t UserDefaultLangID() = 0;
  // Ends the program without a message (the branding library asked for it).
  virtual void EndProgram() = 0;
  // Shows a found file in the file viewer, modally. False when no view
  // could be shown (also when there is no viewer).
  virtual bool ViewFile(TViewMode mode, TStream& stream, const std::u16string& name) = 0;
  // The about box, the system information dialog and the drive information
  // dialog for device, each modally (nothing when there is none).
  virtual void ShowAbout() = 0;
  virtual void ShowSystemInfo() = 0;
  virtual void ShowDeviceInfo(TDevice* device) = 0;
  // The item properties dialog with values and the fields they name; true
  // after OK with the edited values, false after Cancel (or without the
  // dialog) with values unchanged.
  virtual bool EditProperties(TItemProperties& values) = 0;
  // Shows the print dialog for printer; true when the user confirmed. The
  // default prints nothing.
  virtual bool ChoosePrinter(QPrinter& /*printer*/) { return false; }
  // Shows the save dialog with title, filter ("description|pattern|..."),
  // default extension and file name; the chosen path, or an empty text when
  // cancelled. The default chooses nothing.
  virtual std::string ChooseSaveFile(const std::u16string& /*title*/, const std::u16string& /*filter*/,
                                     const std::u16string& /*defaultExt*/, const std::string& /*fileName*/) {
    return {};
  }
};

class TProgramServices : public IMainFormServices {
 public:
  // A missing language dialog counts as cancelled; missing welcome and find
  // dialogs do nothing; without a drive dialog nothing is shown or chosen.
  bool ChooseLanguage(int& index) override;
  void ShowWelcome() override;
  void ShowWelcomeStd() override;
  bool ShowFind(TCustomDrive* drive) override;
  bool ShowDriveDialog(bool showLostDrivePanel) override;
  TCustomDrive* ChosenDrive() override;
  bool IsAdministrator() override;
  int32_t UserDefaultLangID() override;
  // Leaves the event loop as soon as it runs.
  void EndProgram() override;
  bool ViewFile(TViewMode mode, TStream& stream, const std::u16string& name) override;
  void ShowAbout() override;
  void ShowSystemInfo() override;
  void ShowDeviceInfo(TDevice* device) override;
  bool EditProperties(TItemProperties& values) override;
  bool ChoosePrinter(QPrinter& printer) override;
  std::string ChooseSaveFile(const std::u16string& title, const std::u16string& filter,
                             const std::u16string& defaultExt, const std::string& fileName) override;
};
