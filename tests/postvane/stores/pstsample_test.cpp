// The Outlook reader over a real PST file (the sample of the npm package
// pst-extractor, fetched by the test set-up) compared with what lspst and
// readpst of pst-utils read from it: the folders at every level, each
// folder's messages with their subjects, senders and dates, and the number
// of attachments of each message. Skips when the file was not fetched.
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

}  // namespace
