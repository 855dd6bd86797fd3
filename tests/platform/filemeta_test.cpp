// The extended attribute that keeps DOS attributes and the creation time.
#include <gtest/gtest.h>

#include <string>

#include "platform/filemeta.h"

namespace {

TEST(FileMeta, DosAttribValueIsTheVersion4Record) {
  const std::string v = DosAttribXattrValue(0x21, 86400);
  ASSERT_EQ(v.size(), 36u);
  // The text ends at a zero byte, where c_str() stops, while the whole value runs on to 36 bytes
  // of binary fields.
  EXPECT_EQ(std::string(v.c_str()), "0x21");
  EXPECT_EQ(v[6], 4) << "version";
  EXPECT_EQ(v[8], 4) << "union level";
  EXPECT_EQ(static_cast<uint8_t>(v[12]), 0x11) << "attributes and creation time are valid";
  EXPECT_EQ(static_cast<uint8_t>(v[16]), 0x21);
  uint64_t created = 0;
  // Assembles a little-endian 64-bit number from its top byte down. It counts 100 ns units since
  // 1601, and 11644473600 seconds lie between 1601 and 1970.
  for (int i = 7; i >= 0; --i) created = (created << 8) | static_cast<uint8_t>(v[28 + i]);
  EXPECT_EQ(created, (86400ULL + 11644473600ULL) * 10000000ULL);
  EXPECT_EQ(static_cast<uint8_t>(DosAttribXattrValue(0x20, 0)[12]), 0x01) << "no creation time";
}

}  // namespace
