// The mailprobe tool: its listing of a Python-made mbox agrees with Python's
// mailbox (through the benchmark's lister), and the client comes from the
// extension unless given; a store it cannot read is said and fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  // Read as an mbox, the Becky store holds no message: a failure.
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("store.bmf"), "--client", "eudora"}, &out), 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("mailbox")}), 2);
  EXPECT_EQ(testsupport::Run({kMailprobe, "list", dir.File("one.eml"), "--client", "pine"}), 2);
}

// A store that is missing, no file, empty or no store of its client: the
// tool says so on standard error, lists nothing and exits 1.
struct ProbeFailureCase {
  const char* name;
  const char* file;      // the store's name in the folder
  std::vector<uint8_t> bytes;
  bool create = true;    // false: the store is missing
  bool folder = false;   // the store is a folder
};

void PrintTo(const ProbeFailureCase& c, std::ostream* os) { *os << c.name; }

class MailprobeFailureTest : public testing::TestWithParam<ProbeFailureCase> {};

TEST_P(MailprobeFailureTest, SaysWhatFailedAndExitsNonZero) {
  const ProbeFailureCase& c = GetParam();
  testsupport::TempDir dir;
  const std::string store = dir.File(c.file);
  if (c.folder) {
    ASSERT_EQ(testsupport::Run({"mkdir", store}), 0);
  } else if (c.create) {
    testsupport::WriteFileBytes(store, c.bytes);
  }
  const std::string errors = dir.File("errors");
  std::string out;
  EXPECT_EQ(testsupport::Run({"sh", "-c", "\"$0\" list \"$1\" 2>\"$2\"", kMailprobe, store, errors}, &out), 1);
  EXPECT_EQ(out, "");
  const std::vector<uint8_t> said = testsupport::ReadFileBytes(errors);
  EXPECT_NE(std::string(said.begin(), said.end()).find("mailprobe: " + store + ":"), std::string::npos);
}

const std::vector<uint8_t> kGarbage = {'\x7f', 'E', 'L', 'F', 0, 1, 2, 3, 0xff, 0xfe, '\n', 'x', 'y', '\n'};

INSTANTIATE_TEST_SUITE_P(
    Stores, MailprobeFailureTest,
    testing::Values(ProbeFailureCase{"MissingMbx", "gone.mbx", {}, false},
                    ProbeFailureCase{"MissingPst", "gone.pst", {}, false},
                    ProbeFailureCase{"Folder", "folder.mbx", {}, true, true},
                    ProbeFailureCase{"EmptyMbx", "empty.mbx", {}},
                    ProbeFailureCase{"GarbageMbx", "garbage.mbx", kGarbage},
                    ProbeFailureCase{"EmptyEml", "empty.eml", {}},
                    ProbeFailureCase{"EmptyBecky", "empty.bmf", {}},
                    ProbeFailureCase{"GarbageBecky", "garbage.bmf", kGarbage},
                    ProbeFailureCase{"EmptyPst", "empty.pst", {}},
                    ProbeFailureCase{"GarbagePst", "garbage.pst", kGarbage}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
