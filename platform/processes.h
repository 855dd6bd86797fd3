// The names of the running processes, read from /proc.
#pragma once

#include <string>
#include <vector>

// The command names (/proc/<pid>/comm) of the processes in procRoot, in
// ascending process-id order. False when procRoot cannot be read.
bool ListProcessNames(std::vector<std::string>* names, const std::string& procRoot = "/proc");
