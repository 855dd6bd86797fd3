/*
 * Creates the control object's shared memory block and named semaphore, then opens both by name as
 * another process would. ReadObject and ObjectExists go through their own descriptors, so they see
 * what the system holds and not the object's own state. The names contain the process id, which
 * keeps parallel runs apart, and the tests rely on each control object removing its names when it
 * goes out of scope.
 */
#include "core/u3control.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/fakemsgbox.h"

namespace {

// A name no other test run uses.
std::string TestId() { return "QZT_TEST_" + std::to_string(getpid()); }

// The bytes of the shared memory object, read through a fresh mapping.
std::vector<uint8_t> ReadObject(const std::string& name, mode_t* mode = nullptr) {
  // A missing object gives an empty vector, which never equals a 264-byte block, so callers need
  // no extra check.
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd < 0) return {};
  struct stat st = {};
  fstat(fd, &st);
  if (mode) *mode = st.st_mode & 0777;
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  if (!bytes.empty()) {
    void* p = mmap(nullptr, bytes.size(), PROT_READ, MAP_SHARED, fd, 0);
    std::memcpy(bytes.data(), p, bytes.size());
    munmap(p, bytes.size());
  }
  close(fd);
  return bytes;
}

bool ObjectExists(const std::string& name) {
  int fd = shm_open(name.c_str(), O_RDONLY, 0);
  if (fd >= 0) close(fd);
  return fd >= 0;
}

// The id starts at 0 in a zeroed block, the flag is at 128, the process id at 132 with its low
// byte first, and the marker at 136.
std::vector<uint8_t> ExpectedBlock(const std::string& id) {
  std::vector<uint8_t> b(264, 0);
  std::memcpy(b.data(), id.data(), id.size());
  b[128] = 1;
  uint32_t pid = static_cast<uint32_t>(getpid());
  for (int i = 0; i < 4; ++i) b[132 + i] = static_cast<uint8_t>(pid >> (8 * i));
  // Six bytes: the five letters and their terminating zero.
  std::memcpy(b.data() + 136, "zqvub", 6);
  return b;
}

TEST(U3AppControl, BlockHoldsIdFlagProcessIdAndMarker) {
  testsupport::RecordingMessageBox boxes;
  const std::string id = TestId();
  TU3AppControl control;
  ASSERT_TRUE(control.Create(id, true));
  mode_t mode = 0;
  EXPECT_EQ(ReadObject("/" + id + "_MEM", &mode), ExpectedBlock(id));
  EXPECT_EQ(mode, 0600u);
  // Without O_CREAT this opens an existing semaphore only, so success proves that Create made it.
  sem_t* event = sem_open(("/" + id + "_EVENT").c_str(), 0);
  ASSERT_NE(event, SEM_FAILED);
  int value = -1;
  sem_getvalue(event, &value);
  EXPECT_EQ(value, 0);  // not signalled
  sem_close(event);
  EXPECT_TRUE(boxes.boxes.empty());
}

TEST(U3AppControl, WithoutFillTheBlockStaysZero) {
  const std::string id = TestId();
  TU3AppControl control;
  ASSERT_TRUE(control.Create(id, false));
  EXPECT_EQ(ReadObject("/" + id + "_MEM"), std::vector<uint8_t>(264, 0));
}

TEST(U3AppControl, ReleaseRemovesBothNames) {
  const std::string id = TestId();
  {
    TU3AppControl control;
    ASSERT_TRUE(control.Create(id, true));
  }
  EXPECT_FALSE(ObjectExists("/" + id + "_MEM"));
  sem_t* event = sem_open(("/" + id + "_EVENT").c_str(), 0);
  // Saved at once, because the checks that follow may change errno.
  const int err = errno;
  EXPECT_EQ(event, SEM_FAILED);
  EXPECT_EQ(err, ENOENT);
}

// The leftovers differ in size, mode and count from what Create makes. Reopening them would show
// up as 4096 bytes, mode 0644 or a count of 5.
TEST(U3AppControl, LeftoverObjectsOfAnEndedRunAreReplaced) {
  const std::string id = TestId();
  int fd = shm_open(("/" + id + "_MEM").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 4096), 0);
  std::vector<uint8_t> junk(4096, 0xAA);
  ASSERT_EQ(write(fd, junk.data(), junk.size()), 4096);
  close(fd);
  sem_t* stale = sem_open(("/" + id + "_EVENT").c_str(), O_CREAT, 0644, 5);
  ASSERT_NE(stale, SEM_FAILED);
  sem_close(stale);

  TU3AppControl control;
  ASSERT_TRUE(control.Create(id, true));
  mode_t mode = 0;
  EXPECT_EQ(ReadObject("/" + id + "_MEM", &mode), ExpectedBlock(id));
  EXPECT_EQ(mode, 0600u);
  int value = -1;
  sem_getvalue(control.Event().Handle(), &value);
  EXPECT_EQ(value, 0);
}

TEST(U3ControlBlock, LongIdIsCutAndTerminated) {
  // Filled with 0xFF so that the terminator must really be written: the 128-byte field holds 127
  // letters and a zero.
  std::vector<uint8_t> block(264, 0xFF);
  FillU3ControlBlock(block.data(), std::string(300, 'A'), 0x04030201);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.data())), std::string(127, 'A'));
  EXPECT_EQ(block[128], 1);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 132, block.begin() + 136), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_STREQ(reinterpret_cast<char*>(block.data() + 136), "zqvub");
}

}  // namespace
