/*
 * Checks how names are made fit for POSIX shared objects, and that a shared memory block goes
 * through create, map and release in that order.
 */
#include "platform/namedobjects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

TEST(PosixIpcName, LeadingSlashAndNoOtherSlash) {
  EXPECT_EQ(PosixIpcName("QZT_ZQV_MEM"), "/QZT_ZQV_MEM");
  EXPECT_EQ(PosixIpcName("a/b/../c"), "/a_b_.._c");
  EXPECT_EQ(PosixIpcName(std::string("x\0y", 3)), "/x_y");
  EXPECT_EQ(PosixIpcName(""), "/");
  // 201 is the leading slash plus at most 200 further characters.
  EXPECT_LE(PosixIpcName(std::string(1000, 'n')).size(), 201u);
}

TEST(SharedMemoryBlock, MapBeforeCreateFails) {
  SharedMemoryBlock block;
  EXPECT_NE(block.Map(), 0);
  EXPECT_EQ(block.Data(), nullptr);
}

TEST(SharedMemoryBlock, SizeAndZeroFill) {
  SharedMemoryBlock block;
  // The process number keeps test runs at the same time from sharing one block.
  ASSERT_EQ(block.Create("recovery_test_block_" + std::to_string(getpid()), 100), 0);
  ASSERT_EQ(block.Map(), 0);
  ASSERT_NE(block.Data(), nullptr);
  EXPECT_EQ(block.Size(), 100u);
  for (size_t i = 0; i < block.Size(); ++i) ASSERT_EQ(block.Data()[i], 0) << i;
  block.Release();
  EXPECT_TRUE(block.Name().empty());
  // A second release must do no harm.
  block.Release();
}

}  // namespace
