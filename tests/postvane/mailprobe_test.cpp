// The mailprobe tool: its listing of a Python-made mbox agrees with Python's
// mailbox (through the benchmark's lister), and the client comes from the
// extension unless given.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/testsupport.h"

namespace {

const std::string kMailprobe = std::string(TEST_BIN_DIR) + "/mailprobe";

// Subjects in encoded words print decoded, as the list shows them.
TEST(MailprobeTest, ListsAnMboxAsPythonsMailboxDoes) {
  testsupport::TempDir dir;
  const std::string store = dir.File("Inbox");
  ASSERT_EQ(testsupport::Run({"python3", std::string(TEST_SOURCE_DIR) + "/tests/postvane/make_mbox.py", store, "25",
                              "--attach-every", "3", "--encoded-every", "4"}),
            0);
  std::string ours, theirs;
  ASSERT_EQ(testsupport::Run({kMailprobe, "list", store, "--client", "netscape"}, &ours), 0);
  ASSERT_EQ(
      testsupport::Run({"python3", std::string(TEST_SOURCE_DIR) + "/bench/postvane/mbox_list.py", store}, &theirs), 0);
  EXPECT_EQ(ours, theirs);
}

TEST(MailprobeTest, TakesTheClientFromTheExtension) {
  testsupport::TempDir dir;
  testsupport::WriteFileText(dir.File("one.eml"), "Subject: hello\r\nFrom: Ann <ann@example.org>\r\n\r\nbody\r\n");
  testsupport::WriteFileText(dir.File("store.bmf"), "Subject: becky\r\n\r\nbody\r\n.\r\n");
  std::string out;
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("one.eml")}, &out), 0);
  EXPECT_EQ(out, "one.eml\t\tann@example.org\thello\t0\n");
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("store.bmf")}, &out), 0);
  EXPECT_EQ(out, "store.bmf\t\t\tbecky\t0\n");
  // Read as an mbox, the Becky store holds no message.
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("store.bmf"), "--client", "eudora"}, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("mailbox")}), 2);
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("one.eml"), "--client", "pine"}), 2);
}

}  // namespace
