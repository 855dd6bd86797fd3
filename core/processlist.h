// A text listing of the running processes for the system information.
#pragma once

#include <string>

// The process names, each as " %-20.20s", with CR LF after every fourth;
// "Error retrieving processes snapshot." when the list cannot be read,
// "Error retrieving first process." when it is empty.
std::string GetProcessList();
// The same over a given list folder (tests).
std::string GetProcessListFrom(const std::string& procRoot);
