// Starting other programs, always as an argument list and never through a
// shell, so that no file name can change what is run.
#pragma once

#include <string>
#include <vector>

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts argv[0] (looked up on PATH) with the arguments argv[1..] and
  // does not wait for it. Returns false when it cannot be started.
  virtual bool Start(const std::vector<std::string>& argv) const = 0;
};

// Starts programs with posix_spawnp; a background thread reaps each one.
class SpawnLauncher : public Launcher {
 public:
  bool Start(const std::vector<std::string>& argv) const override;
};

// The launcher the program uses.
const Launcher& DefaultLauncher();
