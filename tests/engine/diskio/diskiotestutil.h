// Helpers of the sector I/O tests: a log capture, patterned images, ISO
// fixtures made with xorriso, a fake tree with a simulated CD drive and the
// lock that tests attaching loop devices share.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/debugbox.h"
#include "core/msgbox.h"
#include "core/osflags.h"
#include "engine/diskio/simulatedcd.h"
#include "tests/support/fakesystree.h"
#include "tests/support/testsupport.h"

namespace diskiotest {

// Collects the log's lines while it lives.
class LogCapture : public IDebugBoxWindow {
 public:
  LogCapture() {
    DebugBox = &box_;
    box_.SetWindow(this);
    DebugLevel = 3;
  }
  ~LogCapture() override {
    box_.SetWindow(nullptr);
    DebugBox = nullptr;
  }
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}
  // True when a line contains text.
  bool Has(const std::string& text) const {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
  std::string All() const {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
  }
  std::vector<std::string> lines;

 private:
  TDebugBox box_;
};

// Holds an exclusive lock on a file shared by every test program while it
// lives. Tests that attach loop devices take it: some number the system's
// disks, which a loop device attached or detached at the same time by
// another test would shift, so they take turns.
class LoopDeviceLock {
 public:
  LoopDeviceLock() {
    fd_ = ::open("/tmp/recovery-loopdevice-tests.lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~LoopDeviceLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  LoopDeviceLock(const LoopDeviceLock&) = delete;
  LoopDeviceLock& operator=(const LoopDeviceLock&) = delete;

 private:
  int fd_ = -1;
};

// Records message boxes instead of showing them.
class BoxCapture : public IMessageBox {
 public:
  BoxCapture() { MessageBoxSink = this; }
  ~BoxCapture() override { MessageBoxSink = nullptr; }
  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned) override {
    texts.push_back(std::string(text.begin(), text.end()));
    captions.push_back(std::string(caption.begin(), caption.end()));
    kinds.push_back(kind);
    return mrOk;
  }
  std::vector<std::string> texts, captions;
  std::vector<MsgKind> kinds;
};

// Sets the OS family for one test and restores NT afterwards.
class OsFamilyScope {
 public:
  explicit OsFamilyScope(OsFamily f) { SetOsFamily(f); }
  ~OsFamilyScope() { SetOsFamily(OsFamily::NT); }
};

// The byte at offset of a patterned image: every 512-byte sector starts with
// its sector number, the rest varies with the offset.
inline uint8_t PatternByte(uint64_t offset) {
  const uint64_t sector = offset / 512, in = offset % 512;
  if (in < 8) return static_cast<uint8_t>(sector >> (8 * in));
  return static_cast<uint8_t>((offset * 131) >> 3);
}

inline std::vector<uint8_t> Pattern(uint64_t offset, size_t length) {
  std::vector<uint8_t> v(length);
  for (size_t i = 0; i < length; ++i) v[i] = PatternByte(offset + i);
  return v;
}

// Writes a patterned file of the given length.
inline void WritePatternFile(const std::string& path, uint64_t length) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  const size_t chunk = 1 << 20;
  for (uint64_t at = 0; at < length; at += chunk) {
    auto v = Pattern(at, static_cast<size_t>(std::min<uint64_t>(chunk, length - at)));
    f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
  }
}

// Makes an ISO 9660 image with xorriso from a folder holding a few files;
// returns its path, or an empty text when xorriso is missing or fails.
inline std::string MakeIso(const testsupport::TempDir& dir, const std::string& name, size_t fileBytes = 300000) {
  if (!testsupport::HaveProgram("xorriso")) return {};
  const std::string src = dir.File(name + ".src");
  std::filesystem::create_directories(src + "/docs");
  WritePatternFile(src + "/big.bin", fileBytes);
  testsupport::WriteFileText(src + "/docs/readme.txt", "hello from the disc\n");
  const std::string iso = dir.File(name + ".iso");
  std::string out;
  if (testsupport::Run({"xorriso", "-report_about", "SORRY", "-as", "mkisofs", "-J", "-V", "SIMDISC", "-o", iso, src}, &out) != 0) return {};
  return iso;
}

// A factory of simulated CD drives that all serve the same disc, keeping a
// pointer to the last one made so a test can inject failures.
struct SimulatedDisc {
  std::string iso;
  std::vector<uint32_t> audioTracks;
  uint32_t maxTransfer = 65536;
  SimulatedCdTransport* last = nullptr;
  int made = 0;  // drives made so far

  std::unique_ptr<SimulatedCdTransport> Make() {
    auto t = std::make_unique<SimulatedCdTransport>();
    if (!iso.empty()) t->AddDataTrack(iso);
    for (uint32_t sectors : audioTracks) t->AddAudioTrack(sectors);
    t->SetMaxTransferLength(maxTransfer);
    last = t.get();
    ++made;
    return t;
  }
};

}  // namespace diskiotest
