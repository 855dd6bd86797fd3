/*
 * Runs the program from the first log line to the last cleanup. Execute calls the steps in an
 * order they depend on: the log and message box first, then the instance check, branding, sector
 * I/O, the splash window and the forms. Many steps publish an object through a global pointer, and
 * some of these point at members of TStartup, so the destructor clears them. A step that returns
 * false ends the run early. Once the message loop is over, Shutdown and FreeInstances take
 * everything down again.
 */
#include "ui/startup.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <utility>

#include "core/debugbox.h"
#include "core/help.h"
#include "core/msgbox.h"
#include "core/oemini.h"
#include "core/oemkeys.h"
#include "core/oemmain.h"
#include "core/placeholders.h"
#include "core/programparams.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"
#include "core/u3control.h"
#include "engine/devices/sectorio.h"
#include "engine/diskio/ldiskio.h"
#include "engine/diskio/pdiskio.h"
#include "platform/folders.h"
#include "platform/progpath.h"
#include "ui/forms.h"
#include "ui/mainform.h"
#include "ui/quitonsignal.h"
#include "ui/singleinstance.h"
#include "ui/splashdialog.h"

namespace {

// How long a second start waits for the running instance's answer.
constexpr int kRaiseTimeoutMs = 3000;
// How long the splash window may take to appear on the screen.
constexpr int kSplashExposeTimeoutMs = 1000;

// Ends the message loop once the main window has closed (a close that the
// window refused leaves it visible).
class TMainWindowCloseWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Close) {
      // The filter sees the close event before the window does. The zero timer runs after the
      // window has handled it, when isVisible tells whether the close was accepted.
      QTimer::singleShot(0, this, [] {
        if (!MainWindow || !MainWindow->isVisible()) QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

// Processes window messages until the window is on the screen, at most
// timeoutMs, so that it is painted before the thread blocks.
void WaitUntilExposed(QWidget& widget, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  QWindow* window = widget.windowHandle();
  // Ends early when the window is exposed. A widget without a native window has nothing to wait
  // for.
  while (window && !window->isExposed() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(deadline.remainingTime()));
}

}  // namespace

std::string ProductLongName(const std::string& folder) {
  // The instance check needs this name before InitBranding has run, so the settings are read
  // through a separate local object.
  TOEMIni ini(folder);
  if (ini.GetIniFile()) {
    ini.Load();
    if (!ini.productnamelong.empty()) return Utf16ToUtf8(ini.productnamelong);
  }
  return "recovery";
}

TStartup::TStartup(QApplication& app, std::vector<std::string> params) : app_(app), params_(std::move(params)) {}

TStartup::~TStartup() {
  // These globals refer to members of this object or to code it set up, and must not outlive it.
  // The forms are destroyed while the pointers are still set. A second instance leaves Execute
  // without Shutdown, so this cannot be left to FreeInstances.
  SetHelpFailureDelivery({});
  forms_.Destroy();
  OEMBitmapReader = nullptr;
  ShellTypes = nullptr;
  MessageBoxSink = nullptr;
  DebugBox = nullptr;
}

int TStartup::Execute() {
  // Comes first because the following steps write to DebugBox, and the instance check may show a
  // message through MessageBoxSink.
  CreateLog();
  if (!CheckSingleInstance()) return 0;
  OpenSessionLog();
  DebugOutput("Recovery: checking multiples instances of program", 1);
  InitializeApplication();
  CreateU3Control();
  CreateTranslation();
  ReadCommandLine();
  if (!InitBranding()) {
    // Frees the same things as Shutdown, without its log lines. No windows exist yet, and Destroy
    // copes with that.
    DoneOEMSystem();
    FreeInstances();
    return 1;
  }
  CreateSectorIO();
  ShowSplash();
  if (!CreateForms()) {
    Shutdown();
    return 1;
  }
  int rc = RunMessageLoop();
  Shutdown();
  return rc;
}

void TStartup::CreateLog() {
  log_.SetWindow(&logWindow_);
  // The log window never keeps the program running on its own.
  logWindow_.setAttribute(Qt::WA_QuitOnClose, false);
  DebugBox = &log_;
  DebugLevel = 3;
  MessageBoxSink = &messageBox_;
}

bool TStartup::CheckSingleInstance() {
  instance_ = std::make_unique<TSingleInstance>(TSingleInstance::RuntimeFolder(), QString::fromLatin1(kInstanceName));
  switch (instance_->Acquire(kRaiseTimeoutMs)) {
    case TSingleInstance::TResult::First: return true;
    // The user already sees the other instance's window, so this one ends without a message.
    case TSingleInstance::TResult::OtherRaised: return false;
    case TSingleInstance::TResult::OtherWithoutWindow: break;
  }
  ShowMessageBox(FillPlaceholders(Translate("%s is already running!"), {Utf8ToUtf16(ProductLongName(ProgramFolder()))}), u"",
                 MsgKind::Information, mbOK);
  return false;
}

void TStartup::OpenSessionLog() {
  // Opened only now: a second instance must not empty the running one's log.
  log_.CreateDebugFile(kSessionLogName);
  DebugOutputTimed("Recovery: Debug file created", 1);
}

void TStartup::InitializeApplication() {
  DebugOutput("Recovery: Application.Initialize", 1);
  // Hiding the splash window or closing a dialog must not end the program. TMainWindowCloseWatch
  // ends the loop when the main window closes.
  app_.setQuitOnLastWindowClosed(false);
  quitOnSignal_ = std::make_unique<TQuitOnSignal>();
  OEMBitmapReader = &bitmapReader_;
  ShellTypes = &shellTypes_;
  // An opener that fails after the help call returned tells it through the
  // event loop.
  SetHelpFailureDelivery([](std::function<void()> show) {
    // The queued call runs in the application object's thread, once control is back in its event
    // loop. With no application object left, the report is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
      QMetaObject::invokeMethod(app, std::move(show), Qt::QueuedConnection);
  });
}

void TStartup::CreateU3Control() {
  DebugOutput("Recovery: Creating U3 application control", 1);
  CreateU3AppControl(kU3ApplicationId, true);
}

void TStartup::CreateTranslation() {
  DebugOutput("Recovery: Creating ttranslation instance", 1);
  try {
    Translation = new TTranslation();
  } catch (const std::exception&) {
    // The program goes on without translation.
  }
}

void TStartup::ReadCommandLine() {
  DebugOutput(StrFormat("Recovery: Checking command line parameters (%d params)", static_cast<int>(params_.size())), 1);
  TProgramParamActions actions;
  ProcessProgramParams(params_, actions);
}

bool TStartup::InitBranding() {
  DebugOutput("Recovery: InitOEMSystem", 1);
  try {
    // Only a false result ends start-up. An exception from here on is swallowed and the step still
    // returns true.
    if (!InitOEMSystem(ProgramFolder())) return false;
    OEMIni->SetApplication(&app_);
    if (ReadOEMKey(*OEMIni, oemkeys::enableDebugBox)) log_.SetVisible(true);
  } catch (const std::exception&) {
    // Start-up goes on with what the branding system could set up.
  }
  return true;
}

void TStartup::CreateSectorIO() {
  // Cleared first so that a failure leaves a known state: if TPDiskIO throws, LDiskIO is set and
  // PDiskIO stays null. The failure is logged and start-up goes on.
  LDiskIO = nullptr;
  PDiskIO = nullptr;
  try {
    LDiskIO = new TLDiskIO();
    PDiskIO = new TPDiskIO();
  } catch (const std::exception& e) {
    DebugException("Recovery", e);
  }
}

void TStartup::ShowSplash() {
  DebugOutput("Recovery: creating/showing splash screen", 1);
  try {
    // When the constructor throws, SplashDialog is not assigned. CreateForms and ReleaseSplash
    // test the pointer, so the program goes on without a splash window.
    SplashDialog = new TSplashDialog();
  } catch (const std::exception& e) {
    DebugException("Recovery", e);
    return;
  }
  // Started before the window is shown, so the wait for exposure counts towards the minimum time
  // that CreateForms keeps to.
  splashWait_.Start();
  SplashDialog->show();
  WaitUntilExposed(*SplashDialog, kSplashExposeTimeoutMs);
  // Handles what is still queued after the window is exposed, such as its painting, before
  // creating the forms blocks the thread.
  QCoreApplication::processEvents();
}

bool TStartup::CreateForms() {
  DebugOutputTimed("Recovery: creating all forms", 1);
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  try {
    forms_.Create();
  } catch (const std::exception& e) {
    // The splash window goes first so that it does not cover the error message.
    ReleaseSplash();
    DebugException("Recovery", e);
    ShowMessageBox(Utf8ToUtf16(e.what()), u"Error", MsgKind::Error, mbOK);
    return false;
  }
  // When the forms are made quickly, this holds the splash window until its minimum time has
  // passed. The failure path above does not wait.
  if (SplashDialog) splashWait_.WaitUntilElapsed(SplashMinimumMs());
  ReleaseSplash();
  return true;
}

void TStartup::ReleaseSplash() {
  if (!SplashDialog) return;
  SplashDialog->hide();
  // Deletion is left to the event loop, so events still under way for the window find it alive.
  // Clearing the pointer makes a second call do nothing.
  SplashDialog->deleteLater();
  SplashDialog = nullptr;
}

int TStartup::RunMessageLoop() {
  DebugOutput("Recovery: Application.Run", 1);
  // A quit asked for during start-up cannot stop a loop that has not started, so it is checked
  // here before exec.
  if (quitOnSignal_->Requested()) return 0;
  TMainWindowCloseWatch closeWatch;
  MainWindow->installEventFilter(&closeWatch);
  MainWindow->show();
  int rc = app_.exec();
  // The main window may be gone by now, hence the test. closeWatch lives on the stack and ends
  // with this method.
  if (MainWindow) MainWindow->removeEventFilter(&closeWatch);
  return rc;
}

void TStartup::Shutdown() {
  DebugOutput("Recovery: DoneOEMSystem", 1);
  DoneOEMSystem();
  DebugOutput("Recovery: free remaining instances", 1);
  FreeInstances();
}

void TStartup::FreeInstances() {
  // Deleting a null pointer does nothing, so objects that an early end never created need no test.
  // Each global is cleared so that later code does not find a freed object.
  delete Translation;
  Translation = nullptr;
  delete LDiskIO;
  LDiskIO = nullptr;
  delete PDiskIO;
  PDiskIO = nullptr;
  // The windows go last; the main window frees its lists with them.
  forms_.Destroy();
  FreeU3AppControl();
  quitOnSignal_.reset();
  // Gives up the lock and the socket. Until this point a new start still finds this instance
  // running, even while its windows are being freed.
  instance_.reset();
  RemovePrivateTempFolder();
}
