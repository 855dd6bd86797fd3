// Facts about the computer for the system information dialog: processor,
// memory, screen, operating system, mounted volumes and the environment.
// Everything is read from files and calls that need no special rights; a
// fact that cannot be read is reported as unknown, never guessed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// One row of a fact list: the English label (translated by the caller) and
// the value, empty when it could not be read.
struct TFactRow {
  const char* label;
  std::optional<std::string> value;
};

// The picture of a volume row.
enum TVolumeKind : int { vkRemovable = 0, vkFixed = 1, vkCdRom = 2, vkRemote = 3 };

// One mounted volume. Label, file system and size are read only for fixed
// volumes (a removable, optical or network volume may be slow or gone).
struct TVolumeFact {
  std::string mountPoint;
  std::string label;
  std::string fileSystem;
  std::optional<uint64_t> totalBytes;
  TVolumeKind kind = vkFixed;
};

// Where the facts come from. The defaults read the running system; tests
// point root at a fake tree and replace the calls.
struct TSystemSources {
  // Prefix of /proc, /sys, /etc and /dev ("" for the real system).
  std::string root;
  // Total memory and total swap in bytes; false when unknown.
  std::function<bool(uint64_t& ram, uint64_t& swap)> memory;
  // Total bytes of the file system mounted at a mount point; false when
  // unknown.
  std::function<bool(const std::string& mountPoint, uint64_t& total)> volumeSize;
  // The process environment, "NAME=value" each.
  std::vector<std::string> environment;
  // The screen: width and height in pixels and bits per pixel; 0 when there
  // is none.
  int screenWidth = 0;
  int screenHeight = 0;
  int screenDepth = 0;

  // The running system: sysinfo, statvfs and the process environment.
  static TSystemSources Running();
};

// "Number of processors:", "CPU Name:", "CPU Identifier:", "Display
// resolution:", "Installed RAM:" and, when the processor's speed is known,
// "Frequency:".
std::vector<TFactRow> HardwareFacts(const TSystemSources& sources);
// "Operating system:", "Kernel version:", "Distribution:", "Swap file size:".
std::vector<TFactRow> SoftwareFacts(const TSystemSources& sources);
// The mounted volumes backed by a block device or a network share, once per
// device, sorted by mount point.
std::vector<TVolumeFact> VolumeFacts(const TSystemSources& sources);
// The environment as (variable, value) pairs, split at the first "="; the
// values of variables whose names suggest a secret are hidden.
std::vector<std::pair<std::string, std::string>> EnvironmentFacts(const TSystemSources& sources);

// The processor speed in Hz from cpuinfo's "cpu MHz", else from cpufreq's
// highest frequency; 0 when neither can be read.
uint64_t CpuSpeedHz(const std::string& root);
// A size as the volume list shows it: megabytes, or gigabytes from 1024 MB
// on, with thousands separators and two decimals ("1,234.50 GB").
std::string VolumeSizeText(uint64_t bytes);
// What a hidden environment value shows.
inline constexpr const char* kHiddenValue = "********";
