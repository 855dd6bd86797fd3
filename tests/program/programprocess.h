// Starting a program for the program tests: a process with its own
// environment, current folder and output file, polled until it ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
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
  // Starts argv[0] (a path, or a program on PATH) with the environment of this process and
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

// A /dev/shm of the tests' own: a process holds a mount namespace with an
// empty tmpfs on /dev/shm, and the programs the tests start run inside it,
// so that the program's machine-wide shared memory and semaphore names
// (the U3 control block) meet neither a `recovery` the user runs nor the
// programs of other tests. Where no mount namespace can be made (without
// root), the programs use the machine's /dev/shm.
class PrivateShm {
 public:
  // Starts the holder; output receives its messages.
  explicit PrivateShm(const std::string& output);
  ~PrivateShm();
  PrivateShm(const PrivateShm&) = delete;
  PrivateShm& operator=(const PrivateShm&) = delete;

  // False when the programs share the machine's /dev/shm.
  bool Private() const { return holder_ != nullptr; }
  // argv with what runs it inside the namespace put before it.
  std::vector<std::string> Inside(const std::vector<std::string>& argv) const;
  // The folder of the POSIX shared memory objects and semaphores
  // ("sem." + name) that the programs see, as this process reaches it.
  std::string Folder() const;

 private:
  std::unique_ptr<Process> holder_;
};

}  // namespace programtest
