// The main routine of `recovery` as a sequence of steps: it brings the
// process from its entry point to the message loop and back out, creating
// and freeing the process-wide objects (log, translation, branding, sector
// I/O, U3 control block, windows) in their fixed order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/splashwait.h"
#include "ui/debugboxwindow.h"
#include "ui/oempictures.h"
#include "ui/qtmessagebox.h"
#include "ui/shelltypes_qt.h"
#include "ui/startupforms.h"

class QApplication;
class TQuitOnSignal;
class TSingleInstance;

// The session log in the current folder.
inline constexpr const char* kSessionLogName = "zqv_session_log.txt";
// The name of the single-instance lock and socket.
inline constexpr const char* kInstanceName = "zqv_instance";
// The application title while the windows are made.
inline constexpr const char* kApplicationTitle = "SALVIQ";

class TStartup {
 public:
  // params: the parameters of the command line as the process got them,
  // without the program name.
  TStartup(QApplication& app, std::vector<std::string> params);
  ~TStartup();
  TStartup(const TStartup&) = delete;
  TStartup& operator=(const TStartup&) = delete;

  // Runs start-up, the message loop and shutdown. Returns the exit code:
  // the loop's, 0 for a second instance, 1 when start-up had to end.
  int Execute();

 private:
  void CreateLog();
  // False when another instance runs (it was raised or the user was told).
  bool CheckSingleInstance();
  void OpenSessionLog();
  void InitializeApplication();
  void CreateU3Control();
  void CreateTranslation();
  void ReadCommandLine();
  // False when the branding system ended the program.
  bool InitBranding();
  void CreateSectorIO();
  void ShowSplash();
  // False when a window could not be made (the user was told).
  bool CreateForms();
  void ReleaseSplash();
  int RunMessageLoop();
  // Unloads the branding library and frees the rest (FreeInstances).
  void Shutdown();
  // Frees the translation, the sector I/O objects, the windows, the U3
  // block and the private temporary folder.
  void FreeInstances();

  QApplication& app_;
  std::vector<std::string> params_;
  // The log window outlives the log, which may still write to it when it
  // closes its file.
  TDebugBoxWindow logWindow_;
  TDebugBox log_;
  TQtMessageBox messageBox_;
  TQtBitmapReader bitmapReader_;
  QtShellTypes shellTypes_;
  std::unique_ptr<TSingleInstance> instance_;
  std::unique_ptr<TQuitOnSignal> quitOnSignal_;
  TSplashWait splashWait_;
  TStartupForms forms_;
};

// The product's long name for the "already running" message: [main]
// `productnamelong` of the settings file in folder, read without binding the
// branding library; the program's name when the file or the key is missing.
std::string ProductLongName(const std::string& folder);
