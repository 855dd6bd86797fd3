// Helpers shared by the test programs: private temporary folders, running
// outside tools, reading and writing whole files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A private temporary folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs argv without a shell; returns the exit status (-1 when it could not
// start) and stores standard output in *out when given.
int Run(const std::vector<std::string>& argv, std::string* out = nullptr);
// Runs argv with standard input, output and error on /dev/null and waits for
// it; the exit status, -1 when it could not start. A daemon it leaves behind
// (a FUSE mount) holds no pipe of the caller's.
int RunQuiet(const std::vector<std::string>& argv);
// True when the program is on PATH.
bool HaveProgram(const std::string& name);
// The Python interpreter the fixture scripts run in.
inline const char* const kPython = "/usr/bin/python3";
// The path of the rprobe tool of the build.
std::string RprobeTool();

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The UTF-8 text as UTF-16.
std::u16string U16(const std::string& utf8);
// The whole file as a string of its bytes.
std::string ReadFileText(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);
void WriteFileText(const std::string& path, const std::string& text);

}  // namespace testsupport
