/*
 * Carries out a welcome dialog's task once a drive is open, by driving the main window's folder
 * tree and commands. RunWelcomeTask selects the tree node for the task and then expands it, runs
 * the find command or starts the mail reader. The reader is launched through a replaceable starter
 * function.
 */
#include "ui/welcometasks.h"

#include "core/debugbox.h"
#include "core/execute.h"
#include "core/mainsurface.h"
#include "core/oemkeys.h"
#include "core/strformat.h"
#include "engine/devices/localdevice.h"
#include "engine/model/customdrive.h"
#include "platform/progpath.h"
#include "ui/forms.h"
#include "ui/mainform.h"

namespace {

// Focuses the folder tree and selects node there.
void ShowNode(ITreeNode* node) {
  // The tree gets the focus even when node is null; only the selection is then left out.
  if (!MainWindow) return;
  MainWindow->FocusTreeLeft();
  if (node) MainWindow->SelectTreeLeftNode(node);
}

void ExpandNode(ITreeNode* node) {
  if (MainWindow && node) MainWindow->ExpandTreeLeftNode(node);
}

void StartMailReader(TOEMIniabstract* branding, const TProgramStarter& start) {
  const TCustomDrive* drive = MainForm ? MainForm->currDrv : nullptr;
  std::string argument;
  if (!drive || !MailReaderDriveArgument(drive->Device, argument)) return;
  // Without branding settings the key's built-in default names the program.
  const std::string name = branding ? ReadOEMKey(*branding, oemkeys::postvanepath) : oemkeys::postvanepath.def;
  const std::string program = ProgramFolder() + name;
  DebugOutput(StrFormat("TCustomDrive.SaveAndExecute: File has email extension, trying to execute with postvane at %s",
                        program.c_str()),
              1);
  std::vector<std::string> args;
  // A physical disk has no drive letter; the reader then starts without arguments.
  if (!argument.empty()) args.push_back(argument);
  // Calling an empty std::function would throw.
  if (start) start(program, args);
}

}  // namespace

int StartProgramShown(const std::string& program, const std::vector<std::string>& args) {
  return ExecuteFileArgs(program, args, "", SW_SHOW);
}

bool MailReaderDriveArgument(const TDevice* device, std::string& argument) {
  // Clearing first means a false result never leaves an old argument behind.
  argument.clear();
  // The cast gives null for a null device too, so both cases return false.
  const auto* local = dynamic_cast<const TLocalDevice*>(device);
  if (!local) return false;
  if (local->Kind == ldLogicalDrive && local->DriveNumber >= 1 && local->DriveNumber <= 26) {
    // '@' is the character just before 'A', so 1 gives "A:" and 26 gives "Z:".
    argument += static_cast<char>('@' + local->DriveNumber);
    argument += ':';
  }
  return true;
}

void RunWelcomeTask(int task, TOEMIniabstract* branding, const TProgramStarter& start) {
  // This happens for every task, even wtNone, and before the check for an open drive.
  if (MainWindow) MainWindow->SetEmailRecoveryEnabled(true);
  if (!MainForm || MainForm->State != 2) return;
  switch (task) {
    case wtRecover:
      ShowNode(MainForm->NodeDeleted);
      ExpandNode(MainForm->NodeDeleted);
      break;
    case wtSearch:
      ShowNode(MainForm->NodeSearched);
      if (MainWindow) MainWindow->MenuFindClick();
      ExpandNode(MainForm->NodeSearched);
      break;
    case wtEmail:
      ShowNode(MainForm->NodeRoot);
      MainForm->SetEnabled(true);
      StartMailReader(branding, start);
      break;
    default:
      break;
  }
}
