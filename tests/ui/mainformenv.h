// A program folder and the process-wide objects a main window needs, for
// the main window's tests: branding settings written (scrambled) into a
// temporary program folder with the built pictures and signature database,
// language files as a test writes them, the user settings redirected into
// the folder, the log and the message boxes recorded, and scripted dialogs
// and system answers in place of the real ones.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QPrinter>
#include <QWidget>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/cryptedfilestream.h"
#include "core/stream.h"
#include "core/oeminterfaces.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/translate.h"
#include "tests/support/fakemainform.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/logcapture.h"
#include "tests/support/testsupport.h"
#include "ui/forms.h"
#include "ui/itemproperties.h"
#include "ui/mainform.h"
#include "ui/mainformservices.h"
#include "ui/oempictures.h"

namespace mainformtest {

// Dialogs and system answers as a test sets them; every call is counted.
class ScriptedServices : public IMainFormServices {
 public:
  bool ChooseLanguage(int& index) override {
    ++languageDialogs;
    if (chosenLanguage < 0) return false;
    index = chosenLanguage;
    return true;
  }
  void ShowWelcome() override { ++welcomes; }
  void ShowWelcomeStd() override { ++welcomesStd; }
  bool ShowFind(TCustomDrive* drive) override {
    findDrives.push_back(drive);
    return true;
  }
  bool ShowDriveDialog(bool showLostDrivePanel) override {
    driveDialogs.push_back(showLostDrivePanel);
    return true;
  }
  TCustomDrive* ChosenDrive() override { return chosenDrive; }
  bool IsAdministrator() override { return administrator; }
  int32_t UserDefaultLangID() override { return langId; }
  void EndProgram() override { ++endProgram; }
  bool ViewFile(TViewMode mode, TStream& stream, const std::u16string& name) override {
    views.push_back({mode, name, stream.Size()});
    return viewShows;
  }
  void ShowAbout() override { ++abouts; }
  void ShowSystemInfo() override { ++systemInfos; }
  void ShowDeviceInfo(TDevice* device) override { deviceInfos.push_back(device); }
  bool EditProperties(TItemProperties& values) override {
    propertyDialogs.push_back(values);
    if (!editedProperties) return false;
    values = *editedProperties;
    return true;
  }
  // The print dialog prints into the PDF file printTo; cancelled when it is
  // empty.
  bool ChoosePrinter(QPrinter& printer) override {
    ++printDialogs;
    printLandscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    if (printTo.empty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(printTo));
    return true;
  }
  std::string ChooseSaveFile(const std::u16string& title, const std::u16string& filter,
                             const std::u16string& defaultExt, const std::string& fileName) override {
    saveDialogs.push_back({title, filter, defaultExt, fileName});
    return savePath;
  }

  int chosenLanguage = -1;  // -1: the dialog is cancelled
  bool administrator = true;
  int32_t langId = 0x0409;
  int languageDialogs = 0;
  int welcomes = 0;
  int welcomesStd = 0;
  int endProgram = 0;
  std::vector<TCustomDrive*> findDrives;
  std::vector<bool> driveDialogs;   // the lost-drive panel switch of each drive dialog shown
  TCustomDrive* chosenDrive = nullptr;  // what the drive dialog's OK hands over
  struct View {
    TViewMode mode;
    std::u16string name;
    int64_t size;
  };
  std::vector<View> views;  // every file handed to the viewer
  bool viewShows = true;    // what the viewer answers
  int abouts = 0;
  int systemInfos = 0;
  std::vector<TDevice*> deviceInfos;              // the device of each drive information dialog
  std::vector<TItemProperties> propertyDialogs;   // what each item properties dialog was given
  std::optional<TItemProperties> editedProperties;  // what its OK hands back; none: Cancel
  std::string printTo;      // the PDF file the print dialog chooses
  int printDialogs = 0;
  bool printLandscape = false;  // how the last print dialog found the printer
  struct SaveDialog {
    std::u16string title, filter, defaultExt;
    std::string fileName;
  };
  std::vector<SaveDialog> saveDialogs;
  std::string savePath;  // what the save dialog chooses; empty: cancelled
};

// The branding library's object with scripted hooks.
class FakeOemLib : public TOEMLibAbstract {
 public:
  int32_t RunUpdate() override {
    ++updates;
    return 33;
  }
  int32_t RunAfterLibIsLoaded() override { return 0; }
  int32_t RunAfterLanguageIsSet() override {
    ++afterLanguage;
    return afterLanguageResult;
  }
  int32_t afterLanguageResult = 0;
  int updates = 0;
  int afterLanguage = 0;
};

// A language file with its [languageinfo] and [content] entries.
struct LanguageFile {
  std::string name;  // file name in the "lif" folder
  int32_t baseid;
  int32_t mslangid;
  std::string dname;
  std::map<std::string, std::string> texts;  // English -> translation
  std::string extraInfo;                     // further [languageinfo] lines
};

class MainFormEnv {
 public:
  // branding: [main] keys that replace or add to the test's defaults.
  explicit MainFormEnv(const std::map<std::string, std::string>& branding = {}) {
    namespace fs = std::filesystem;
    fs::create_directory_symlink(std::string(TEST_APP_DIR) + "/resources", dir.File("resources"));
    fs::create_symlink(std::string(TEST_APP_DIR) + "/filesig.db", dir.File("filesig.db"));
    fs::create_directory(dir.File("lif"));
    std::map<std::string, std::string> keys = {
        {"productname", "Rescue"},
        {"productnamelong", "Rescue Pro"},
        {"version", "1.2.3.4"},
        {"build", "Build 77"},
        {"regkey", "Software\\Maker\\Rescue"},
        {"redirectRegistryToDisk", "1"},
        {"redirectionRegIniFile", dir.Path() + "\\reg.ini"},
        {"filesigdb", "filesig.db"},
        {"website", "https://rescue.example.org/"},
        {"browsercmd", "true %s"},
    };
    for (const auto& [key, value] : branding) keys[key] = value;
    std::string text = "[main]\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\n";
    {
      TCryptedFileStream out(dir.File("oemconfig.ini"), TFileStream::Mode::Create);
      out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    }
    oem = std::make_unique<TOEMIni>(dir.Path() + "/");
    oem->Load();
    OEMIni = oem.get();
    OEMBitmapReader = &reader;
    translation.SetBranding(oem.get());
    Translation = &translation;
  }
  ~MainFormEnv() {
    form.reset();
    MainForm = nullptr;
    MainWindow = nullptr;
    OEMLib = nullptr;
    OEMIni = nullptr;
    OEMBitmapReader = nullptr;
    Translation = nullptr;
  }
  MainFormEnv(const MainFormEnv&) = delete;
  MainFormEnv& operator=(const MainFormEnv&) = delete;

  void AddLanguage(const LanguageFile& file) {
    std::string text = "[languageinfo]\nbaseid=" + std::to_string(file.baseid) +
                       "\nmslangid=" + std::to_string(file.mslangid) + "\ndname=" + file.dname +
                       "\nsname=" + file.dname + "\nappendstringid=" + std::to_string(file.texts.size()) + "\n" +
                       file.extraInfo + "[content]\n";
    int i = 0;
    for (const auto& [english, translated] : file.texts) {
      text += "s" + std::to_string(i) + "=" + english + "\nd" + std::to_string(i) + "=" + translated + "\n";
      ++i;
    }
    testsupport::WriteFileText(dir.File("lif/" + file.name), text);
  }

  // The window over the program folder, with the scripted services.
  TMainForm& Make() {
    form = std::make_unique<TMainForm>(dir.Path() + "/");
    form->SetServices(&services);
    MainWindow = form.get();
    MainForm = form.get();
    return *form;
  }

  QWidget* Widget(const char* name) const { return form->findChild<QWidget*>(QString::fromUtf8(name)); }
  QAction* Item(const char* name) const { return form->findChild<QAction*>(QString::fromUtf8(name)); }
  // Shown as far as the window's own settings go (the window itself need not
  // be on screen). Menus are asked through their menu items.
  bool Shown(const char* name) const {
    if (QAction* a = Item(name)) return a->isVisible();
    QWidget* w = Widget(name);
    return w && w->isVisibleTo(form.get());
  }
  bool Enabled(const char* name) const {
    if (QAction* a = Item(name)) return a->isEnabled();
    QWidget* w = Widget(name);
    return w && w->isEnabled();
  }

  testsupport::TempDir dir;
  testsupport::LogCapture log;
  testsupport::RecordingMessageBox boxes;
  TQtBitmapReader reader;
  std::unique_ptr<TOEMIni> oem;
  TTranslation translation;
  ScriptedServices services;
  std::unique_ptr<TMainForm> form;
};

}  // namespace mainformtest
