// undbx, an independent reader of the format, must find the same messages in
// the stores the builder writes as the reader does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "postvane/stores/dbxexception.h"
#include "postvane/stores/dbxfileheader.h"
#include "postvane/stores/dbxindexedinfo.h"
#include "postvane/stores/dbxmessage.h"
#include "postvane/stores/dbxtree.h"
#include "tests/postvane/support/dbxbuilder.h"
#include "tests/support/testsupport.h"

namespace {

struct Found {
  std::string senderName;
  std::string subject;
};

// The messages of the store at path as the reader lists them: text to sender
// name and subject.
std::map<std::string, Found> ReaderMessages(const std::string& path) {
  FileByteSource file(path);
  DbxFileHeader header(file);
  const uint32_t count = header.GetEntry(DbxFileHeader::kMessageCount);
  const uint32_t root = header.GetEntry(DbxFileHeader::kTreeRoot);
  std::map<std::string, Found> messages;
  if (count == 0 || root == 0) return messages;
  DbxTree tree(file, root, count);
  for (uint32_t i = 0; i < count; ++i) {
    DbxMessageInfo info(file, tree.GetValue(i));
    if (!(info.GetIndexes() & (1u << DbxMessageInfo::kMessageAddress))) continue;
    DbxMessage message(file, info.GetValue(DbxMessageInfo::kMessageAddress));
    messages[std::string(message.GetText(), message.GetLength())] =
        Found{info.GetString(DbxMessageInfo::kSenderName), info.GetString(DbxMessageInfo::kSubject)};
  }
  return messages;
}

// The ".eml" files that undbx extracts from the store: text to file name.
// Records without text give empty files, which are counted in *empty.
std::map<std::string, std::string> UndbxMessages(const std::string& path, const std::string& outDir, int* empty) {
  std::string log;
  EXPECT_EQ(testsupport::Run({"undbx", "-v", "5", path, outDir}, &log), 0) << log;
  std::map<std::string, std::string> messages;
  *empty = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outDir)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".eml") continue;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(entry.path().string());
    if (bytes.empty()) ++*empty;
    else messages[std::string(bytes.begin(), bytes.end())] = entry.path().filename().string();
  }
  return messages;
}

struct UndbxStoreCase {
  const char* name;
  int messages;
  uint32_t maxEntries;
  int withoutTextEvery;  // every n-th record lacks a text; 0: none
};

// Names the case in test listings (the default prints raw bytes).
void PrintTo(const UndbxStoreCase& c, std::ostream* os) { *os << c.name; }

class DbxUndbxTest : public testing::TestWithParam<UndbxStoreCase> {};

TEST_P(DbxUndbxTest, SameMessagesAsUndbx) {
  if (!testsupport::HaveProgram("undbx")) GTEST_SKIP() << "undbx is not installed";
  const UndbxStoreCase c = GetParam();
  std::vector<dbxtest::Message> messages;
  std::vector<std::string> texts;
  int withoutText = 0;
  for (int i = 0; i < c.messages; ++i) {
    // Some long texts over many blocks, some addresses in the data area.
    dbxtest::Message m = dbxtest::SampleMessage(i, i % 7 == 0 ? 3000 : 40);
    m.addressInData = i % 5 == 1;
    if (i % 11 == 3) m.perBlock = 100;
    if (c.withoutTextEvery && i % c.withoutTextEvery == 2) {
      m.withText = false;
      ++withoutText;
    } else {
      texts.push_back(m.text);
    }
    messages.push_back(m);
  }
  const dbxtest::Store store = dbxtest::BuildStore(messages, c.maxEntries);
  testsupport::TempDir dir;
  const std::string path = dir.File("Inbox.dbx");
  testsupport::WriteFileBytes(path, store.bytes);

  const std::map<std::string, Found> ours = ReaderMessages(path);
  ASSERT_EQ(ours.size(), texts.size());
  for (const std::string& text : texts) EXPECT_EQ(ours.count(text), 1u);

  int empty = 0;
  const std::map<std::string, std::string> theirs = UndbxMessages(path, dir.File("out"), &empty);
  EXPECT_EQ(empty, withoutText);
  ASSERT_EQ(theirs.size(), ours.size());
  for (const auto& [text, found] : ours) {
    auto it = theirs.find(text);
    ASSERT_NE(it, theirs.end()) << "undbx lacks the message of " << found.subject;
    // undbx names the file after the record's sender name and subject.
    EXPECT_EQ(it->second.rfind(found.senderName + "_", 0), 0u) << it->second;
    EXPECT_NE(it->second.find("_" + found.subject + "."), std::string::npos) << it->second;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, DbxUndbxTest,
                         testing::Values(UndbxStoreCase{"OneNode", 3, 51, 0}, UndbxStoreCase{"FullNode", 51, 51, 0},
                                         UndbxStoreCase{"TwoLevels", 52, 51, 0},
                                         UndbxStoreCase{"ThreeLevels", 120, 3, 9}),
                         [](const testing::TestParamInfo<UndbxStoreCase>& info) { return info.param.name; });

}  // namespace
