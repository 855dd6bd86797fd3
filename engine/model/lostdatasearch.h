// Runs a drive's lost-data search for the main window (menu command and
// wizard) and the developer tools, and tells the user when a search that ran
// to its end found nothing, whatever the file system.
#pragma once

class TCustomDrive;

// Calls drive.FindLostData with the progress dialog LostDataDialog (a dialog
// of its own for the call when none is set). When the search ran, was not
// cancelled and left the lost folders empty, shows an information box that
// says so. Returns what FindLostData returned: false when the search did
// not run.
bool RunLostDataSearch(TCustomDrive& drive);
