// The tasks that the welcome dialogs offer, and how a chosen task is carried
// out once the user has opened a drive in the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TDevice;
class TOEMIniabstract;

// The task a welcome dialog remembers.
enum TWelcomeTask : int { wtNone = 0, wtRecover = 1, wtSearch = 2, wtEmail = 3 };

// Starts program with the argument list, without a working folder; returns a
// result above 32 on success (see ExecuteFileArgs).
using TProgramStarter = std::function<int(const std::string& program, const std::vector<std::string>& args)>;

// The starter the dialogs use unless a test replaces it: ExecuteFileArgs with
// no working folder and SW_SHOW.
int StartProgramShown(const std::string& program, const std::vector<std::string>& args);

// Whether the mail-store reader starts for a drive on device: true for a
// device of this computer, false for an image file or no device. argument is
// then the drive letter and ":" ("C:" for drive number 3) of a logical
// drive, or empty for a physical disk or a number outside 1 to 26.
bool MailReaderDriveArgument(const TDevice* device, std::string& argument);

// Carries out task on the drive open in the main window: enables the
// e-mail recovery command; then, only while a drive is browsed, shows its
// Deleted folder (recover), opens the find dialog on its Searched folder
// (search) or shows its Root folder and starts the mail-store reader for a
// drive of a local device (e-mail). Steps that need the main window are left
// out while there is none.
void RunWelcomeTask(int task, TOEMIniabstract* branding, const TProgramStarter& start);
