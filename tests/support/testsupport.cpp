/*
 * Gives tests a temporary folder that removes itself, child processes, a program lookup and
 * whole-file reading and writing. Both process helpers wait for the child and return its exit
 * code, or -1 if it could not be started or did not exit normally; they differ in that Run
 * collects standard output while RunQuiet discards all output.
 */
#include "tests/support/testsupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/textconv.h"

extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/rectest.XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed removal there instead of throwing out of the
  // destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// The argument list must hold at least the program name. Standard error is not redirected, and out
// is left alone when the child could not be started.
int Run(const std::vector<std::string>& argv, std::string* out) {
  int pipefd[2];
  if (pipe(pipefd) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", 0, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent must drop its write end, or the read loop would never see the end of the output.
  close(pipefd[1]);
  if (rc != 0) {
    close(pipefd[0]);
    return -1;
  }
  std::string data;
  char buf[65536];
  ssize_t n;
  while ((n = read(pipefd[0], buf, sizeof buf)) > 0) data.append(buf, static_cast<size_t>(n));
  close(pipefd[0]);
  int status = 0;
  // Waits only after the pipe is drained; a child with more output than the pipe holds would
  // otherwise block forever.
  waitpid(pid, &status, 0);
  if (out) *out = std::move(data);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunQuiet(const std::vector<std::string>& argv) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  for (int fd = 0; fd <= 2; ++fd) posix_spawn_file_actions_addopen(&fa, fd, "/dev/null", O_RDWR, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid;
  const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool HaveProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string p = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string cand = p.substr(start, end - start) + "/" + name;
    if (access(cand.c_str(), X_OK) == 0) return true;
    // Steps past the colon. For "/bin:/usr/bin" start goes 0, 5, 14, and 14 exceeds the length of
    // 13, which ends the loop.
    start = end + 1;
  }
  // Many admin tools live in sbin, which a plain user's PATH may lack.
  for (const char* dir : {"/usr/sbin/", "/sbin/"})
    if (access((std::string(dir) + name).c_str(), X_OK) == 0) return true;
  return false;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  // Read in blocks straight into the vector: the test code is built
  // without optimisation, where a byte-wise stream copy of an image of
  // a few megabytes takes seconds.
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> bytes;
  constexpr size_t kBlock = 1 << 20;
  // A missing file fails the test at once and gives an empty vector. Otherwise each block is
  // trimmed to what was read: 1.5 MiB takes one full block and one of 524288 bytes, whose short
  // read ends the loop.
  while (f) {
    const size_t had = bytes.size();
    bytes.resize(had + kBlock);
    f.read(reinterpret_cast<char*>(bytes.data() + had), kBlock);
    bytes.resize(had + static_cast<size_t>(f.gcount()));
  }
  return bytes;
}

std::string RprobeTool() { return std::string(TEST_BIN_DIR) + "/rprobe"; }

std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8); }

std::string ReadFileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
  // Replaces an existing file whole; empty data leaves an empty file.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

void WriteFileText(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

}  // namespace testsupport
