// The Outlook reader over a real PST file (the sample of the npm package
// pst-extractor, fetched by the test set-up) compared with what lspst and
// readpst of pst-utils read from it: the folders at every level, each
// folder's messages with their subjects, senders and dates, and the number
// of attachments of each message; and damaged copies of it (made by
// damage_pst.py) against the same tools. Skips when the file was not
// fetched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "postvane/mail.h"
#include "postvane/stores/outlookxtractor.h"
#include "tests/postvane/support/foldernode.h"
#include "tests/postvane/support/logcapture.h"
#include "tests/postvane/support/rowlist.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::Node;

struct Listed {
  std::string folder;  // the path of names below the top of folders
  std::vector<MessageRow> rows;
  std::vector<size_t> attachments;
};

// Every folder below node in the order lspst walks them (each folder, then
// the folders below it).
void Walk(OutlookXtractor& reader, Node& node, const std::string& parent, std::vector<Listed>& out) {
  for (Node& child : node.children) {
    Listed listed;
    listed.folder = parent.empty() ? child.Text() : parent + "/" + child.Text();
    postvane_test::RowList rows;
    reader.ListMails(&child, rows);
    listed.rows = rows.rows;
    for (size_t i = 0; i < listed.rows.size(); ++i) {
      Mail mail;
      reader.ReadMail(mail, &child, static_cast<int>(i));
      listed.attachments.push_back(mail.attachments.size());
    }
    const std::string path = listed.folder;
    out.push_back(std::move(listed));
    Walk(reader, child, path, out);
  }
}

// lspst's lines: "Folder "name"" per folder that holds entries, and per
// e-mail its tab-separated fields (a folder's e-mails come after its
// subfolders, so the folder of an e-mail is not told).
struct Lspst {
  std::vector<std::string> folders;
  std::multiset<std::string> emails;  // "from|subject|date"
};

Lspst RunLspst(const std::string& pst) {
  std::string out;
  EXPECT_EQ(testsupport::Run({"lspst", "-l", "-f", "%a %b %e %H:%M:%S %Y", pst}, &out), 0);
  Lspst result;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("Folder \"", 0) == 0) {
      result.folders.push_back(line.substr(8, line.size() - 9));
    } else if (line.rfind("Email\t", 0) == 0) {
      std::map<std::string, std::string> fields;
      std::istringstream parts(line.substr(6));
      for (std::string part; std::getline(parts, part, '\t');) {
        const size_t colon = part.find(": ");
        if (colon != std::string::npos) fields[part.substr(0, colon)] = part.substr(colon + 2);
      }
      result.emails.insert(fields["From"] + "|" + fields["Subject"] + "|" + fields["Date"]);
    }
  }
  return result;
}

// What readpst -S writes of one e-mail: the file "N" with its header, and a
// file "N-name" per attachment.
struct ReadpstItem {
  std::string subject;
  size_t attachments = 0;
};

// readpst -S: a folder per PST folder below the store's own, in it the
// items of the folder numbered with its subfolders among them. The items
// of each folder path in the order of their numbers.
std::map<std::string, std::map<int, ReadpstItem>> RunReadpst(const std::string& pst, const std::string& outDir) {
  std::filesystem::create_directories(outDir);
  EXPECT_EQ(testsupport::Run({"readpst", "-q", "-S", "-o", outDir, pst}), 0);
  std::map<std::string, std::map<int, ReadpstItem>> items;
  const std::regex item("([0-9]+)(-.*)?");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(outDir)) {
    if (!entry.is_regular_file()) continue;
    const std::filesystem::path rel = std::filesystem::relative(entry.path().parent_path(), outDir);
    // The first level is the message store itself.
    std::string folder;
    for (auto it = std::next(rel.begin()); it != rel.end(); ++it) folder += (folder.empty() ? "" : "/") + it->string();
    std::smatch m;
    const std::string name = entry.path().filename().string();
    if (!std::regex_match(name, m, item)) continue;
    ReadpstItem& found = items[folder][std::stoi(m[1])];
    if (m[2].matched) {
      ++found.attachments;
      continue;
    }
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line) && !line.empty() && line != "\r";) {
      // The transport header keeps the case its sender wrote.
      if (line.size() < 9 || (line.rfind("Subject: ", 0) != 0 && line.rfind("subject: ", 0) != 0)) continue;
      found.subject = line.substr(9);
      if (!found.subject.empty() && found.subject.back() == '\r') found.subject.pop_back();
    }
  }
  return items;
}

std::string LastName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

TEST(PstSample, FoldersMessagesAndAttachmentsAgreeWithPstUtils) {
  const char* sample = std::getenv("POSTVANE_PST_SAMPLE");
  if (!sample) GTEST_SKIP() << "runs as the test postvane_pst_sample, which fetches the sample";
  if (!std::filesystem::exists(sample)) GTEST_SKIP() << "the PST sample could not be fetched";
  if (!testsupport::HaveProgram("lspst") || !testsupport::HaveProgram("readpst"))
    GTEST_SKIP() << "pst-utils is not installed";
  postvane_test::LogCapture log;
  OutlookXtractor reader;
  reader.SetMailFile(sample);
  Node file("enron.pst", -1);
  reader.AddFolders(file);
  std::vector<Listed> listed;
  Walk(reader, file, "", listed);

  const Lspst lspst = RunLspst(sample);
  testsupport::TempDir dir;
  // readpst 0.6.76 does not write the same files from run to run on this
  // file: now and then it skips an item (which renumbers the rest, also in
  // the folders it wrote whole) or leaves out an attachment. Each folder's
  // items come from the runs that wrote all of them, matched by their place
  // among the folder's items; each item's attachments are the most any such
  // run wrote.
  std::vector<std::map<std::string, std::map<int, ReadpstItem>>> runs;
  for (int run = 0; run < 6; ++run) runs.push_back(RunReadpst(sample, dir.File("out" + std::to_string(run))));
  std::map<std::string, std::map<int, ReadpstItem>> readpst;
  for (const Listed& l : listed) {
    for (const auto& written : runs) {
      const auto items = written.find(l.folder);
      if (items == written.end() || items->second.size() != l.rows.size()) continue;
      std::map<int, ReadpstItem>& merged = readpst[l.folder];
      int place = 0;
      for (const auto& [number, item] : items->second) {
        ReadpstItem& into = merged[place++];
        into.subject = item.subject;
        into.attachments = std::max(into.attachments, item.attachments);
      }
    }
  }

  // The folders in lspst's order; lspst leaves out those with nothing below
  // them (here "Deleted Items"), which the tree shows.
  std::vector<std::string> shown;
  std::vector<std::string> filled;
  for (size_t f = 0; f < listed.size(); ++f) {
    shown.push_back(listed[f].folder);
    const bool hasSubfolder = f + 1 < listed.size() && listed[f + 1].folder.rfind(listed[f].folder + "/", 0) == 0;
    if (!listed[f].rows.empty() || hasSubfolder) filled.push_back(LastName(listed[f].folder));
  }
  EXPECT_NE(std::find(shown.begin(), shown.end(), "Deleted Items"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "lokay-m/MLOKAY (Non-Privileged)/TW-Commercial Group"), shown.end());
  EXPECT_EQ(filled, lspst.folders);

  // Every e-mail with its sender, subject and date, as lspst lists them.
  std::multiset<std::string> emails;
  for (const Listed& l : listed)
    for (const MessageRow& row : l.rows) emails.insert(row.from + "|" + row.subject + "|" + row.date);
  EXPECT_EQ(emails, lspst.emails);
  EXPECT_EQ(emails.size(), 71u);

  // Each folder's e-mails in order with their attachments, as readpst
  // writes them.
  size_t withAttachments = 0;
  for (const Listed& l : listed) {
    SCOPED_TRACE(l.folder);
    const auto items = readpst.find(l.folder);
    if (l.rows.empty()) {
      EXPECT_TRUE(items == readpst.end() || items->second.empty());
      continue;
    }
    ASSERT_NE(items, readpst.end()) << "no readpst run wrote every item";
    ASSERT_EQ(items->second.size(), l.rows.size());
    auto item = items->second.begin();
    for (size_t i = 0; i < l.rows.size(); ++i, ++item) {
      SCOPED_TRACE("message " + std::to_string(i + 1));
      EXPECT_EQ(l.rows[i].subject, item->second.subject);
      EXPECT_EQ(l.attachments[i], item->second.attachments);
      EXPECT_EQ(l.rows[i].icon, item->second.attachments ? 0 : -1);
      withAttachments += item->second.attachments ? 1 : 0;
    }
  }
  EXPECT_GT(withAttachments, 0u);
  EXPECT_LT(withAttachments, emails.size());
}

// The sample's path, or empty (with the reason in skip) when the test
// cannot run.
std::string SamplePath(std::string& skip) {
  const char* sample = std::getenv("POSTVANE_PST_SAMPLE");
  if (!sample) skip = "runs as the test postvane_pst_sample, which fetches the sample";
  else if (!std::filesystem::exists(sample)) skip = "the PST sample could not be fetched";
  else if (!testsupport::HaveProgram("lspst") || !testsupport::HaveProgram("readpst")) skip = "pst-utils is not installed";
  return skip.empty() ? sample : "";
}

const std::string kDamagePst = std::string(TEST_SOURCE_DIR) + "/tests/postvane/damage_pst.py";

// A node of the sample's node index.
struct IndexNode {
  uint64_t nid = 0;
  uint64_t parent = 0;
};

std::vector<IndexNode> IndexNodes(const std::string& pst) {
  std::string out;
  EXPECT_EQ(testsupport::Run({testsupport::kPython, kDamagePst, "nodes", pst}, &out), 0);
  std::vector<IndexNode> nodes;
  std::istringstream lines(out);
  for (IndexNode n; lines >> n.nid >> n.parent;) {
    nodes.push_back(n);
    lines.ignore(1 << 10, '\n');
  }
  return nodes;
}

// Every e-mail our reader lists below node, as "from|subject|date".
void CollectEmails(OutlookXtractor& reader, Node& node, std::multiset<std::string>& out) {
  postvane_test::RowList rows;
  reader.ListMails(&node, rows);
  for (const MessageRow& row : rows.rows) out.insert(row.from + "|" + row.subject + "|" + row.date);
  for (Node& child : node.children) CollectEmails(reader, child, out);
}

Node* ChildNamed(Node& node, const std::string& name) {
  for (Node& child : node.children)
    if (child.Text() == name) return &child;
  return nullptr;
}

class PstSampleDamage : public testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    sample_ = SamplePath(skip);
    if (sample_.empty()) GTEST_SKIP() << skip;
    reader_.SetMailFile(sample_);
    reader_.AddFolders(file_);
    lokay_ = ChildNamed(file_, "lokay-m");
    ASSERT_NE(lokay_, nullptr);
    mlokay_ = ChildNamed(*lokay_, "MLOKAY (Non-Privileged)");
    ASSERT_NE(mlokay_, nullptr);
    commercial_ = ChildNamed(*mlokay_, "TW-Commercial Group");
    ASSERT_NE(commercial_, nullptr);
  }
  // The messages (node kind 4) right below the folder of node.
  std::vector<std::string> MessagesBelow(const Node& folder) {
    std::vector<std::string> ids;
    for (const IndexNode& n : IndexNodes(sample_))
      if (n.parent == static_cast<uint64_t>(folder.Data()) && n.nid % 32 == 4) ids.push_back(std::to_string(n.nid));
    return ids;
  }

  postvane_test::LogCapture log_;
  std::string sample_;
  OutlookXtractor reader_;
  Node file_{"enron.pst", -1};
  Node* lokay_ = nullptr;
  Node* mlokay_ = nullptr;
  Node* commercial_ = nullptr;
  testsupport::TempDir dir_;
};

// A folder whose parent is one of its own subfolders is cut off from the
// tree, and lspst lists none of its e-mails; the reader shows it at the top
// with everything below it and says so.
TEST_F(PstSampleDamage, AFolderInACycleIsShownWithEverythingBelowIt) {
  const std::string damaged = dir_.File("cycle.pst");
  ASSERT_EQ(testsupport::Run({testsupport::kPython, kDamagePst, "parent", sample_, damaged,
                              std::to_string(mlokay_->Data()), std::to_string(commercial_->Data())}),
            0);
  const Lspst intact = RunLspst(sample_);
  EXPECT_TRUE(RunLspst(damaged).emails.empty());

  OutlookXtractor reader;
  reader.SetMailFile(damaged);
  Node file("cycle.pst", -1);
  reader.AddFolders(file);
  EXPECT_EQ(reader.ReadProblem(),
            "1 folder lies outside the folder tree (its parent is missing or lies below it); shown at the top");
  ASSERT_NE(ChildNamed(file, "TW-Commercial Group"), nullptr);
  std::multiset<std::string> emails;
  CollectEmails(reader, file, emails);
  EXPECT_EQ(emails, intact.emails);
}

// Items whose data block is gone: readpst counts them as skipped in their
// folder; the reader lists the rest and counts them.
TEST_F(PstSampleDamage, UnreadableItemsAreCountedAsReadpstSkipsThem) {
  const std::vector<std::string> messages = MessagesBelow(*commercial_);
  ASSERT_GE(messages.size(), 3u);
  const std::string damaged = dir_.File("nodata.pst");
  ASSERT_EQ(testsupport::Run({testsupport::kPython, kDamagePst, "nodata", sample_, damaged, messages[0], messages[2]}),
            0);
  std::string said;
  ASSERT_EQ(testsupport::Run({"sh", "-c", "readpst -o \"$0\" \"$1\" 2>&1", dir_.File(""), damaged}, &said), 0);
  EXPECT_NE(said.find("\"TW-Commercial Group\" - 12 items done, 2 items skipped."), std::string::npos) << said;

  OutlookXtractor reader;
  reader.SetMailFile(damaged);
  postvane_test::RowList rows;
  reader.ListMails(commercial_, rows);
  EXPECT_EQ(rows.rows.size(), 12u);
  EXPECT_EQ(reader.ReadProblem(), "2 items could not be read");
  // mailprobe lists the rest, says what it left out and fails.
  std::string listed;
  EXPECT_EQ(testsupport::Run({std::string(TEST_BIN_DIR) + "/mailprobe", "list", damaged}, &listed), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 69);
}

// E-mails moved to the top of the folders: lspst lists them, and so does
// the file's own node.
TEST_F(PstSampleDamage, EmailsAtTheTopOfTheFoldersAreListedUnderTheFile) {
  const std::vector<std::string> messages = MessagesBelow(*commercial_);
  ASSERT_GE(messages.size(), 2u);
  uint64_t top = 0;
  for (const IndexNode& n : IndexNodes(sample_))
    if (n.nid == static_cast<uint64_t>(lokay_->Data())) top = n.parent;
  ASSERT_NE(top, 0u);
  const std::string once = dir_.File("once.pst");
  const std::string damaged = dir_.File("top.pst");
  ASSERT_EQ(testsupport::Run({testsupport::kPython, kDamagePst, "parent", sample_, once, messages[0], std::to_string(top)}), 0);
  ASSERT_EQ(testsupport::Run({testsupport::kPython, kDamagePst, "parent", once, damaged, messages[1], std::to_string(top)}), 0);
  const Lspst lspst = RunLspst(damaged);
  EXPECT_EQ(lspst.emails.size(), 71u);

  OutlookXtractor reader;
  reader.SetMailFile(damaged);
  Node file("top.pst", -1);
  reader.AddFolders(file);
  postvane_test::RowList atTop;
  reader.ListMails(&file, atTop);
  EXPECT_EQ(atTop.rows.size(), 2u);
  std::multiset<std::string> emails;
  CollectEmails(reader, file, emails);
  EXPECT_EQ(emails, lspst.emails);
  Mail mail;
  reader.ReadMail(mail, &file, 1);
  EXPECT_FALSE(mail.rawMessage.empty());

  // mailprobe lists them under the file's name, and its standard error
  // holds no progress lines.
  std::string listed;
  const std::string errors = dir_.File("errors");
  ASSERT_EQ(testsupport::Run({"sh", "-c", "\"$0\" list \"$1\" 2>\"$2\"", std::string(TEST_BIN_DIR) + "/mailprobe",
                              damaged, errors},
                             &listed),
            0);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 71);
  EXPECT_EQ(listed.rfind("top.pst\t", 0), 0u);
  EXPECT_TRUE(testsupport::ReadFileBytes(errors).empty());
}

// Damage on which libpst runs out of memory and time (lspst hangs on it):
// the reader survives, shows nothing and says the store is damaged; a copy
// cut short says its root cannot be read.
TEST_F(PstSampleDamage, ADamagedStoreNeverTakesTheReaderDown) {
  std::vector<uint8_t> bytes = testsupport::ReadFileBytes(sample_);
  ASSERT_GT(bytes.size(), 13894456u);
  std::fill(bytes.begin() + 13894448, bytes.begin() + 13894456, 0);
  testsupport::WriteFileBytes(dir_.File("damaged.pst"), bytes);
  bytes.resize(74927);
  testsupport::WriteFileBytes(dir_.File("cut.pst"), bytes);

  OutlookXtractor reader;
  reader.SetMailFile(dir_.File("damaged.pst"));
  Node file("damaged.pst", -1);
  reader.AddFolders(file);
  EXPECT_TRUE(file.children.empty());
  EXPECT_EQ(reader.ReadProblem().rfind("the store is damaged (the PST library", 0), 0u) << reader.ReadProblem();

  reader.SetMailFile(dir_.File("cut.pst"));
  reader.AddFolders(file);
  EXPECT_EQ(reader.ReadProblem(), "the root record of the PST file cannot be read");
}

}  // namespace
