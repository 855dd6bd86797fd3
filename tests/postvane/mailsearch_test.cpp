// The search for mail stores on temporary folder trees: the rule of each
// client, hidden folders, links that are not followed, FIFOs that are never
// opened, the order of the results and cancelling.
#include "postvane/mailsearch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// Collects what the search reports, in the order in which it comes. It can also cancel from inside
// a callback, which makes the moment of cancelling exact without a second thread.
class Recorder : public MailSearchObserver {
 public:
  void EnterFolder(const std::string& folder) override {
    entered.push_back(folder);
    // With the default of 0 the search is never cancelled. Otherwise the flag is set during the
    // call for that folder, before the search goes on.
    if (cancelAfter > 0 && static_cast<int>(entered.size()) >= cancelAfter) cancelled = true;
  }
  bool Cancelled() const override { return cancelled; }
  void SubfolderDone() override { ++done; }
  void StoreFound(const std::string& path) override { found.push_back(path); }

  std::vector<std::string> entered, found;
  int done = 0;
  int cancelAfter = 0;
  bool cancelled = false;
};

class MailSearchTest : public testing::Test {
 protected:
  // Makes the parent folders first, as writing a file does not. The default text "x" is no mbox.
  void File(const std::string& rel, const std::string& text = "x") {
    fs::create_directories(fs::path(dir_.File(rel)).parent_path());
    testsupport::WriteFileText(dir_.File(rel), text);
  }
  // Returns the found paths relative to the test's folder and sorted, because the order of a
  // folder listing is not fixed. The recorder keeps the full paths in their real order. An empty
  // start means the test's own folder.
  std::vector<std::string> Search(MailClientType type, Recorder& recorder, const std::string& start = {}) {
    MailSearch(type).Run(start.empty() ? dir_.Path() : start, recorder);
    std::vector<std::string> rel;
    for (const std::string& p : recorder.found) rel.push_back(p.substr(dir_.Path().size() + 1));
    std::sort(rel.begin(), rel.end());
    return rel;
  }
  testsupport::TempDir dir_;
};

// All stores lie in one tree, so each client must also pass over those of the others. Most go by
// extension, in either case; Netscape/Mozilla goes by the first line, which is why just one of the
// files in "f" counts.
TEST_F(MailSearchTest, EachClientKeepsItsOwnStores) {
  File("a/Inbox.dbx");
  File("a/mailbox.DBX");
  File("b/Outlook.pst");
  File("c/In.mbx");
  File("d/x.bmf");
  File("e/m.eml");
  File("f/Inbox", "From someone@example.org Sat Jan  1 00:00:00 2005\nSubject: x\n");
  File("f/notmbox", "Return-Path: <a@b>\nFrom: x\n");
  File("f/mentions", "Mail From here on\n");
  File("f/message.txt", "From: a@example.org\nSubject: a message file\n");
  File("f/empty", "");
  struct Row {
    MailClientType type;
    std::vector<std::string> found;
  };
  const Row rows[] = {
      {MailClientType::OutlookExpress, {"a/Inbox.dbx", "a/mailbox.DBX"}},
      {MailClientType::Outlook, {"b/Outlook.pst"}},
      {MailClientType::Eudora, {"c/In.mbx"}},
      {MailClientType::NetscapeMozilla, {"f/Inbox"}},
      {MailClientType::Becky, {"d/x.bmf"}},
      {MailClientType::WindowsLiveMail, {"e/m.eml"}},
  };
  for (const Row& row : rows) {
    // A new recorder for each client, since found paths pile up.
    Recorder recorder;
    EXPECT_EQ(Search(row.type, recorder), row.found) << static_cast<int>(row.type);
  }
}

TEST_F(MailSearchTest, HiddenFoldersAreSearchedAndLinksAreNot) {
  File(".hidden/deep/.x/Inbox.dbx");
  File("outside/Linked.dbx");
  fs::create_directory_symlink(dir_.File("outside"), dir_.File("linkdir"));
  fs::create_symlink(dir_.File("outside/Linked.dbx"), dir_.File("link.dbx"));
  // A folder link back to the start would loop if it were followed.
  fs::create_directory_symlink(dir_.Path(), dir_.File("outside/up"));
  Recorder recorder;
  EXPECT_EQ(Search(MailClientType::OutlookExpress, recorder),
            (std::vector<std::string>{".hidden/deep/.x/Inbox.dbx", "outside/Linked.dbx"}));
  // "linkdir" must not even be reported as entered. "Linked.dbx" does not disturb this check, as
  // it is a file.
  for (const std::string& folder : recorder.entered) EXPECT_EQ(folder.find("link"), std::string::npos) << folder;
}

TEST_F(MailSearchTest, FifosAndLinksAreNeverOpened) {
  ASSERT_EQ(mkfifo(dir_.File("pipe").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir_.File("pipe.dbx").c_str(), 0600), 0);
  File("real", "From a\n");
  fs::create_symlink(dir_.File("real"), dir_.File("link"));
  Recorder mbox;
  // A FIFO opened for reading without a writer would block the search.
  EXPECT_EQ(Search(MailClientType::NetscapeMozilla, mbox), std::vector<std::string>{"real"});
  // "pipe.dbx" has the right extension, but a store must also be a regular file.
  Recorder dbx;
  EXPECT_TRUE(Search(MailClientType::OutlookExpress, dbx).empty());
  EXPECT_FALSE(MailSearch::IsMboxFile(dir_.File("pipe")));
  EXPECT_FALSE(MailSearch::IsMboxFile(dir_.File("link")));
}

TEST_F(MailSearchTest, DepthFirstInListingOrderWithProgressPerTopFolder) {
  File("one/two/a.dbx");
  File("one/b.dbx");
  File("three/c.dbx");
  File("d.dbx");
  Recorder recorder;
  Search(MailClientType::OutlookExpress, recorder);
  EXPECT_EQ(recorder.entered.front(), dir_.Path());
  // The start folder, "one", "one/two" and "three".
  EXPECT_EQ(recorder.entered.size(), 4u);
  // Progress counts just the folders directly below the start: "one" and "three", not "one/two".
  // CountSubfolders gives the same number, so it can serve as the total.
  EXPECT_EQ(recorder.done, 2);
  EXPECT_EQ(MailSearch::CountSubfolders(dir_.Path()), 2);
  // A folder's whole subtree is searched before the next entry of its parent,
  // so the two stores below "one" stand together.
  auto at = [&](const std::string& rel) {
    return std::find(recorder.found.begin(), recorder.found.end(), dir_.File(rel)) - recorder.found.begin();
  };
  ASSERT_EQ(recorder.found.size(), 4u);
  // Which of the two comes first depends on the listing, so only their distance is checked.
  EXPECT_EQ(std::abs(at("one/two/a.dbx") - at("one/b.dbx")), 1);
}

TEST_F(MailSearchTest, StartFolderWithoutSubfolders) {
  File("only.dbx");
  Recorder recorder;
  EXPECT_EQ(MailSearch::CountSubfolders(dir_.Path()), 0);
  // The slash at the end of the start must not show up as a double slash in the reported paths.
  EXPECT_EQ(Search(MailClientType::OutlookExpress, recorder, dir_.Path() + "/"), std::vector<std::string>{"only.dbx"});
  EXPECT_EQ(recorder.entered, std::vector<std::string>{dir_.Path()});
}

TEST_F(MailSearchTest, CancelStopsEnteringFolders) {
  File("a/1.dbx");
  File("b/2.dbx");
  File("c/3.dbx");
  File("top.dbx");
  Recorder recorder;
  recorder.cancelAfter = 2;  // set while the first subfolder is entered
  const std::vector<std::string> found = Search(MailClientType::OutlookExpress, recorder);
  // The start folder is still listed to its end, its files included; no
  // subfolder after the cancel is searched.
  EXPECT_EQ(found, std::vector<std::string>{"top.dbx"});
  // Entering is still reported for all three subfolders, 1 + 3 = 4, though their contents are not
  // searched.
  EXPECT_EQ(recorder.entered.size(), 4u);
}

TEST_F(MailSearchTest, FolderThatCannotBeListed) {
  // Root may list a folder whatever its permissions, so the case cannot be set up.
  if (geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  File("locked/x.dbx");
  File("open/y.dbx");
  fs::permissions(dir_.File("locked"), fs::perms::none);
  Recorder recorder;
  EXPECT_EQ(Search(MailClientType::OutlookExpress, recorder), std::vector<std::string>{"open/y.dbx"});
  // Gives the rights back, so that the temporary folder can be removed.
  fs::permissions(dir_.File("locked"), fs::perms::owner_all);
}

TEST_F(MailSearchTest, MissingStartFolderFindsNothing) {
  Recorder recorder;
  MailSearch(MailClientType::OutlookExpress).Run(dir_.File("gone"), recorder);
  EXPECT_TRUE(recorder.found.empty());
  // -1 tells a folder that cannot be listed from one without subfolders, which gives 0.
  EXPECT_EQ(MailSearch::CountSubfolders(dir_.File("gone")), -1);
}

TEST(MailSearchFolder, DropsOneTrailingSlash) {
  EXPECT_EQ(MailSearch::SearchFolder("/home/x/"), "/home/x");
  EXPECT_EQ(MailSearch::SearchFolder("/home/x"), "/home/x");
  // The root keeps its slash; without it the path would be empty.
  EXPECT_EQ(MailSearch::SearchFolder("/"), "/");
}

TEST(MailSearchMbox, FirstLineOnly) {
  testsupport::TempDir dir;
  // The file must begin with "From" and a blank, in this case. "From\n" lacks the blank and
  // "From:" is a header. A line end is not needed, and a match later in the line or on the second
  // line does not count.
  struct Row {
    const char* name;
    std::string text;
    bool mbox;
  } rows[] = {
      {"from", "From x\n", true},
      {"crlf", "From x\r\nrest", true},
      {"inside", "Mail From\n", false},
      {"lower", "from x\n", false},
      {"messageFile", "From: a@example.org\nSubject: x\n", false},
      {"fromWithoutBlank", "From\n", false},
      {"second", "Return-Path: <a>\nFrom x\n", false},
      {"empty", "", false},
      {"late", std::string(3000, 'a') + "From\n", false},
      {"noNewline", "From x", true},
  };
  for (const Row& row : rows) {
    testsupport::WriteFileText(dir.File(row.name), row.text);
    EXPECT_EQ(MailSearch::IsMboxFile(dir.File(row.name)), row.mbox) << row.name;
  }
  EXPECT_FALSE(MailSearch::IsMboxFile(dir.File("missing")));
}

}  // namespace
