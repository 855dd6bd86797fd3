/*
 * Offers a reboot or a shutdown in a modal dialog and tells the caller whether the program may
 * close. Execute runs the dialog, takes the chosen command text from Branding or, without one,
 * from the key's default, splits it into words and passes them to StartCommand. F10 rejects the
 * dialog as Cancel does, but leaves a flag that Execute looks at afterwards.
 */
#include "ui/exitdialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <sstream>

#include "core/debugbox.h"
#include "core/execute.h"
#include "core/oemkeys.h"
#include "core/translate.h"
#include "ui/captionpanel.h"
#include "ui/qstringconv.h"

TFormExitApp* FormExitApp = nullptr;

// Quotes do not group words: the text run "a b" gives the three words run, "a and b". An empty or
// blank command gives an empty list.
std::vector<std::string> SplitCommandWords(const std::string& command) {
  std::vector<std::string> words;
  std::istringstream in(command);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

TFormExitApp::TFormExitApp(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormExitApp"));
  setWindowTitle(ToQString(Translate("Exit the application...")));
  resize(458, 186);
  auto* caption = new TCaptionPanel(this);
  caption->SetText(ToQString(Translate("Exit the application...")));
  auto* label = new QLabel(ToQString(Translate("Exit the application...")), this);
  label->setAlignment(Qt::AlignCenter);
  auto* group = new QGroupBox(this);
  reboot_ = new QRadioButton(ToQString(Translate("Reboot")), group);
  reboot_->setObjectName(QStringLiteral("RadioButtonReboot"));
  shutdown_ = new QRadioButton(ToQString(Translate("Shutdown")), group);
  shutdown_->setObjectName(QStringLiteral("RadioButtonShutdown"));
  shutdown_->setChecked(true);
  auto* groupLayout = new QHBoxLayout(group);
  groupLayout->addWidget(reboot_);
  groupLayout->addWidget(shutdown_);
  auto* ok = new QPushButton(ToQString(Translate("&Ok")), this);
  ok->setObjectName(QStringLiteral("ButtonOk"));
  // Taking the focus does not turn OK into the default button, so that role stays with Cancel.
  ok->setAutoDefault(false);
  auto* cancel = new QPushButton(ToQString(Translate("&Cancel")), this);
  cancel->setObjectName(QStringLiteral("ButtonCancel"));
  cancel->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(caption);
  layout->addWidget(label);
  layout->addWidget(group);
  layout->addLayout(buttons);
  StartCommand = [](const std::vector<std::string>& argv) {
    // A blank command arrives here as an empty list and counts as not started, without reaching
    // the launcher.
    return !argv.empty() && RunProcessArgs(argv, SW_HIDE, false);
  };
}

bool TFormExitApp::FormShortCut(int key) {
  if (key != Qt::Key_F10) return false;
  f10Pressed_ = true;
  reject();
  return true;
}

void TFormExitApp::keyPressEvent(QKeyEvent* event) {
  if (FormShortCut(event->key())) return;
  QDialog::keyPressEvent(event);
}

bool TFormExitApp::Execute() {
  // The dialog object can be run again, and an F10 left over from an earlier run would turn a
  // later Cancel into permission to close.
  f10Pressed_ = false;
  bool started = false;
  if (exec() == QDialog::Accepted) {
    const bool reboot = reboot_->isChecked();
    const TOEMStringKey& key = reboot ? oemkeys::RebootCommand : oemkeys::ShutdownCommand;
    const std::string command = Branding ? std::string(ReadOEMKey(*Branding, key)) : std::string(key.def);
    const std::vector<std::string> argv = SplitCommandWords(command);
    // Calling an empty std::function throws, so it is tested first. When nothing starts, Execute
    // returns false and the program stays open.
    started = StartCommand && StartCommand(argv);
    DebugOutput(std::string("TFormExitApp.Execute: ") + (reboot ? "reboot" : "shutdown") + " command \"" + command +
                    (started ? "\" started" : "\" could not be started"),
                1);
  }
  return f10Pressed_ || started;
}
