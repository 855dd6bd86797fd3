// Starting a program for the program tests: a process with its own
// environment, current folder and output file, polled until it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace programtest {

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::string& path);
// Polls until the file contains text; false after the timeout.
bool WaitForText(const std::string& path, const std::string& text, std::chrono::milliseconds timeout);
// The environment of this process with overrides applied.
std::map<std::string, std::string> EnvironmentWith(const std::map<std::string, std::string>& overrides);
// A fresh home, settings, data, cache and runtime folder below root (made
// here) for a started program, with the offscreen platform and no splash wait.
std::map<std::string, std::string> FreshUserEnvironment(const std::string& root);

// One started program; killed when the test leaves it running.
class Process {
 public:
  // Starts argv[0] (a path) with the environment of this process and
  // overrides, in cwd, standard input from /dev/null and standard output and
  // error appended to output. Pid() is -1 when it could not start.
  Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& overrides,
          const std::string& cwd, const std::string& output);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  pid_t Pid() const { return pid_; }
  // The wait status once the process ended; -1 when it still runs after the
  // timeout.
  int WaitExit(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
};

}  // namespace programtest
