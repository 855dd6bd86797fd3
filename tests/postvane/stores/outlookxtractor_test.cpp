// The Outlook reader over a fake PST backend: folder nodes, message rows,
// the numbering ReadMail shares with the list, the body it chooses and the
// log lines of files that do not open; and the libpst backend on files that
// are no PST file.
#include "postvane/stores/outlookxtractor.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "postvane/mail.h"
#include "tests/postvane/support/foldernode.h"
#include "tests/postvane/support/logcapture.h"
#include "tests/postvane/support/rowlist.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::LogCapture;
using postvane_test::RowList;

// An entry of the fake file: its item (none for an entry without
// descriptor) and the entries below it.
struct FakeEntry {
  // When false, the reader must leave the item alone; FakePstFile::ParseItem fails the test if it
  // is asked for it.
  bool hasDescriptor = true;
  bool unreadable = false;  // its item does not parse
  PstItem item;
  // Held by value, so an entry's address changes when the vector around it grows. The addresses
  // serve as handles and ids, so a tree must be complete before the reader sees it.
  std::vector<FakeEntry> children;
};

FakeEntry Folder(const std::string& name, std::vector<FakeEntry> children = {}) {
  FakeEntry e;
  e.item.isFolder = true;
  e.item.displayName = name;
  // The children are moved, not copied. Their final addresses are settled only once the finished
  // list is stored in the backend.
  e.children = std::move(children);
  return e;
}

FakeEntry Message(const std::string& subject, int type = PstItem::kNote) {
  FakeEntry e;
  e.item.isEmail = true;
  // Both isEmail and the type decide whether an entry is listed: the tests use type 8 for an entry
  // that is an email item but no message row.
  e.item.type = type;
  e.item.subject = subject;
  return e;
}

FakeEntry WithoutDescriptor() {
  FakeEntry e;
  e.hasDescriptor = false;
  // The item claims to be a folder and a message at once. If the reader overlooked the missing
  // descriptor, the entry would turn up in the tree or in a list and break the expected counts.
  e.item.isFolder = true;
  e.item.isEmail = true;
  e.item.type = PstItem::kNote;
  e.item.displayName = "no descriptor";
  return e;
}

// Serves the top folders as entries whose handles are their addresses.
class FakePstFile : public PstFile {
 public:
  // Keeps references to the lists and the counter of the backend, which must outlive it. The
  // counter therefore goes on counting across several opened files, while the allowance of calls
  // is copied and starts afresh with each file.
  FakePstFile(const std::vector<FakeEntry>& top, const std::vector<FakeEntry>& strays, int& contentParses,
              int callsBeforeFailure)
      : top_(top), strays_(strays), contentParses_(contentParses), callsLeft_(callsBeforeFailure) {}
  // Once the allowance is used up the answer is an empty list, the same as for a file without
  // folders. Only Failure tells the two apart.
  std::vector<PstEntry> TopFolderEntries() override { return Call() ? Entries(top_) : std::vector<PstEntry>{}; }
  std::vector<PstEntry> ChildEntries(const PstEntry& entry) override {
    return Call() ? Entries(Of(entry).children) : std::vector<PstEntry>{};
  }
  std::vector<PstEntry> StrayEntries() override { return Call() ? Entries(strays_) : std::vector<PstEntry>{}; }
  // The counter drops below zero only with the first refused call. A reader that makes exactly the
  // allowed number of calls sees no failure.
  std::string Failure() const override { return callsLeft_ < 0 ? "the PST library stopped with signal 11" : ""; }
  std::optional<PstItem> ParseItem(const PstEntry& entry, bool withContent) override {
    EXPECT_TRUE(entry.hasDescriptor);
    // Call comes first, so an item that does not parse uses up a call like one that does.
    if (!Call() || Of(entry).unreadable) return std::nullopt;
    PstItem item = Of(entry).item;
    if (withContent) {
      ++contentParses_;
    } else {
      // Without content the bodies and attachments are removed, so a reader that forgot to ask for
      // them would get a visibly empty mail. The other fields, hasAttachments among them, stay for
      // the list.
      item.transportHeader.reset();
      item.compressedRtf.reset();
      item.htmlBody.reset();
      item.plainBody.reset();
      item.attachments.clear();
    }
    return item;
  }
  std::optional<std::string> DecompressRtf(const std::string& compressed) override {
    // Wraps the input in a recognizable frame: "compressed" becomes "{\rtf1 compressed}", which
    // proves that the RTF went through this function. It does not count as a call.
    return "{\\rtf1 " + compressed + "}";
  }

 private:
  // Turns the handle back into the entry's address, which holds only as long as the vector that
  // owns the entry is unchanged.
  static const FakeEntry& Of(const PstEntry& entry) { return *reinterpret_cast<const FakeEntry*>(entry.handle); }
  static std::vector<PstEntry> Entries(const std::vector<FakeEntry>& list) {
    std::vector<PstEntry> entries;
    // The loop variable must be a reference: the address of a copy would be the same for all
    // entries and dangle afterwards. The address serves as both handle and id, and the last field
    // says whether there are entries below.
    for (const FakeEntry& e : list)
      entries.push_back(PstEntry{reinterpret_cast<uint64_t>(&e), e.hasDescriptor, reinterpret_cast<uint64_t>(&e),
                                 !e.children.empty()});
    return entries;
  }
  // False once the library has stopped: after the number of calls the
  // backend allows.
  bool Call() { return --callsLeft_ >= 0; }
  const std::vector<FakeEntry>& top_;
  const std::vector<FakeEntry>& strays_;
  int& contentParses_;
  int callsLeft_;
};

class FakePstBackend : public PstBackend {
 public:
  PstOpenResult Open(const std::string& /*path*/, std::unique_ptr<PstFile>& file) override {
    // Counted before the result is looked at, so failed attempts are included.
    ++opens;
    // On any other result file is left as it was, without an object behind it.
    if (result == PstOpenResult::kOk)
      file = std::make_unique<FakePstFile>(top, strays, contentParses, callsBeforeFailure);
    return result;
  }
  std::vector<FakeEntry> top;
  std::vector<FakeEntry> strays;
  // Read when a file is opened, so a new value has no effect on a file that is already open.
  int callsBeforeFailure = 1 << 30;
  PstOpenResult result = PstOpenResult::kOk;
  int opens = 0;
  int contentParses = 0;
};

using postvane_test::Node;

class OutlookXtractorTest : public testing::Test {
 protected:
  // Reduces rows to their subjects, so that one comparison checks number, order and identity of
  // the messages.
  static std::vector<std::string> Subjects(const std::vector<MessageRow>& rows) {
    std::vector<std::string> subjects;
    for (const MessageRow& row : rows) subjects.push_back(row.subject);
    return subjects;
  }
  OutlookXtractorTest() {
    auto backend = std::make_unique<FakePstBackend>();
    // The plain pointer has to be taken before the move on the next line, which empties backend.
    // The reader owns the object from then on.
    backend_ = backend.get();
    reader_ = std::make_unique<OutlookXtractor>(std::move(backend));
    // The fake ignores the path, so no such file is needed; the name matters only for the expected
    // log lines.
    reader_->SetMailFile("/stores/outlook.pst");
  }
  std::vector<MessageRow> List(Node* node) {
    RowList list;
    list.rows.resize(3);  // the list is cleared first
    reader_->ListMails(node, list);
    return list.rows;
  }
  Mail Read(Node* node, int index) {
    Mail mail;
    reader_->ReadMail(mail, node, index);
    return mail;
  }

  // Not owned: points into the object that reader_ holds and is valid as long as reader_ is.
  FakePstBackend* backend_;
  std::unique_ptr<OutlookXtractor> reader_;
  LogCapture log_;
};

TEST_F(OutlookXtractorTest, AddsOneNodePerTopFolder) {
  FakeEntry nameless = Folder("");
  // The name is absent, not merely empty. Such a folder still gets a node, with an empty text.
  nameless.item.displayName.reset();
  FakeEntry notAFolder = Message("top-level message");
  backend_->top = {Folder("Inbox"), WithoutDescriptor(), notAFolder, nameless, Folder("Sent")};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  // Of five top entries the one without descriptor and the message get no node. The rest keep
  // their order, so the nameless folder is child 1.
  ASSERT_EQ(file.children.size(), 3u);
  EXPECT_EQ(file.children[0].Text(), "Inbox");
  EXPECT_EQ(file.children[1].Text(), "");
  EXPECT_EQ(file.children[2].Text(), "Sent");
  EXPECT_EQ(backend_->opens, 1);
}

TEST_F(OutlookXtractorTest, FoldersAtEveryLevelListTheirOwnMessages) {
  // The folders hold messages both before and after a subfolder, so a reader that stopped at the
  // first folder, or descended into it while listing, would show the wrong subjects.
  backend_->top = {Folder("Top", {Message("in top"),
                                  Folder("Middle", {Folder("Deep", {Message("in deep"), Message("also deep")}),
                                                    Message("in middle")})}),
                   Folder("Empty")};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 2u);
  Node& top = file.children[0];
  ASSERT_EQ(top.children.size(), 1u);
  Node& middle = top.children[0];
  ASSERT_EQ(middle.children.size(), 1u);
  Node& deep = middle.children[0];
  EXPECT_EQ(deep.Text(), "Deep");
  EXPECT_TRUE(deep.children.empty());
  EXPECT_EQ(Subjects(List(&top)), (std::vector<std::string>{"in top"}));
  EXPECT_EQ(Subjects(List(&middle)), (std::vector<std::string>{"in middle"}));
  EXPECT_EQ(Subjects(List(&deep)), (std::vector<std::string>{"in deep", "also deep"}));
  EXPECT_TRUE(List(&file.children[1]).empty());
  // Row 1 is "also deep", which has no transport header, hence the empty text. The single content
  // parse shows that neither the four listings nor the step over row 0 loaded any content.
  EXPECT_EQ(Read(&deep, 1).rawMessage, "");
  EXPECT_EQ(backend_->contentParses, 1);
}

TEST_F(OutlookXtractorTest, ListsTheMessagesOfTheNamedFolder) {
  FakeEntry full = Message("Hello");
  full.item.senderName = "Ann";
  full.item.senderAddress = "SMTP:ANN@EXAMPLE.ORG";
  full.item.sentTo = "bob@example.org";
  // 2009-07-23 08:11:12 UTC.
  full.item.arrivalTime = (uint64_t{1248336672} + 11644473600) * 10000000;
  full.item.hasAttachments = true;
  FakeEntry lowerPrefix = Message("prefix");
  lowerPrefix.item.senderAddress = "smtp:ANN@EXAMPLE.ORG";
  FakeEntry shortPrefix = Message("short");
  shortPrefix.item.senderAddress = "SMTP:";
  FakeEntry noSubject = Message("", PstItem::kReport);
  noSubject.item.subject.reset();
  FakeEntry appointment = Message("meeting", 8);
  FakeEntry contact = Message("contact");
  // The type still says note, so this entry is left out for isEmail alone, just as the appointment
  // is left out for its type alone.
  contact.item.isEmail = false;
  backend_->top = {
      Folder("Inbox", {full, WithoutDescriptor(), appointment, lowerPrefix, contact, shortPrefix, noSubject})};

  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 1u);
  const std::vector<MessageRow> rows = List(&file.children[0]);
  // Seven entries less the one without descriptor, the appointment and the contact. The report
  // stays, as its type is accepted beside notes, and its missing subject becomes an empty cell.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].subject, "Hello");
  EXPECT_EQ(rows[0].from, "Ann");
  EXPECT_EQ(rows[0].email, "ann@example.org");
  EXPECT_EQ(rows[0].to, "bob@example.org");
  EXPECT_EQ(rows[0].date, "Thu Jul 23 10:11:12 2009");  // Europe/Berlin, summer time
  EXPECT_EQ(rows[0].icon, 0);
  EXPECT_EQ(rows[1].email, "smtp:ANN@EXAMPLE.ORG");
  // Without an arrival time the cell is empty; a time of zero would otherwise show as a date in
  // 1601.
  EXPECT_EQ(rows[1].date, "");
  EXPECT_EQ(rows[1].icon, -1);
  EXPECT_EQ(rows[2].email, "SMTP:");
  EXPECT_EQ(rows[3].subject, "");

  // The file node, a node of no folder's id and a node of a message's id
  // list nothing.
  EXPECT_TRUE(List(&file).empty());
  // The name fits a folder but the id does not, so the id alone decides.
  Node unknown("Inbox", 12345);
  EXPECT_TRUE(List(&unknown).empty());
  // This id does belong to an entry of the file, only not to a folder. Finding the entry is not
  // enough; it has to be checked for being one.
  Node message("Hello", static_cast<int64_t>(reinterpret_cast<uint64_t>(&backend_->top[0].children[0])));
  EXPECT_TRUE(List(&message).empty());
  EXPECT_TRUE(List(nullptr).empty());
}

TEST_F(OutlookXtractorTest, FoldersOfTheSameNameListTheirOwnMessages) {
  // Two folders share the name "Mail", so a search by name would give the first one's message for
  // both nodes.
  backend_->top = {Folder("Mail", {Message("first")}), Folder("Other"), Folder("Mail", {Message("second")})};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 3u);
  EXPECT_EQ(List(&file.children[0])[0].subject, "first");
  EXPECT_EQ(List(&file.children[2])[0].subject, "second");
  EXPECT_EQ(Read(&file.children[2], 0).textBody, "");
  // A node found by its name alone names no folder.
  Node named("Mail");
  EXPECT_TRUE(List(&named).empty());
}

// The entry of type 8 in front takes no row, so row 0 is the RTF message although it is the second
// entry. A mail gets one body only, chosen in the order RTF, HTML, plain text, whatever else the
// item offers.
TEST_F(OutlookXtractorTest, ReadsTheMessageOfTheRowWithOneBody) {
  FakeEntry rtfAndHtml = Message("rtf");
  rtfAndHtml.item.transportHeader = "Received: somewhere\r\n";
  rtfAndHtml.item.compressedRtf = "compressed";
  rtfAndHtml.item.htmlBody = "<p>html</p>";
  rtfAndHtml.item.plainBody = "plain";
  FakeEntry html = Message("html");
  html.item.htmlBody = "<p>html</p>";
  html.item.plainBody = "plain";
  FakeEntry plain = Message("plain");
  plain.item.plainBody = "plain";
  // The three attachments try the choice of name: the long name wins over the short one, the short
  // one serves when the long one is empty, and of a name with folders only the last part,
  // "boot.ini", remains.
  plain.item.attachments = {PstAttachment{"long name.txt", "LONGNA~1.TXT", {1, 2, 3}, nullptr},
                            PstAttachment{"", "SHORT.TXT", {}, nullptr}, PstAttachment{"..\\..\\boot.ini", "", {4}, nullptr}};
  backend_->top = {Folder("Inbox", {Message("other", 8), rtfAndHtml, html, plain})};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 1u);
  Node& inbox = file.children[0];

  const Mail first = Read(&inbox, 0);
  EXPECT_EQ(first.rawMessage, "Received: somewhere\r\n");
  EXPECT_EQ(first.rtfBody, "{\\rtf1 compressed}");
  EXPECT_EQ(first.htmlBody, "");
  EXPECT_EQ(first.textBody, "");
  EXPECT_EQ(first.headerHtml, "");
  const Mail second = Read(&inbox, 1);
  EXPECT_EQ(second.htmlBody, "<p>html</p>");
  EXPECT_EQ(second.textBody, "");
  const Mail third = Read(&inbox, 2);
  EXPECT_EQ(third.textBody, "plain");
  ASSERT_EQ(third.attachments.size(), 3u);
  EXPECT_EQ(third.attachments[0].fileName(), "long name.txt");
  EXPECT_EQ(third.attachments[0].data(), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(third.attachments[1].fileName(), "SHORT.TXT");
  EXPECT_EQ(third.attachments[2].fileName(), "boot.ini");
  // One line for each mail read, naming the body that was chosen, in the order of the three reads.
  EXPECT_EQ(log_.lines, (std::vector<std::string>{"RTF compressed: ", "HTML: ", "Plain text: "}));
  // Only the message read is parsed with its content.
  EXPECT_EQ(backend_->contentParses, 3);

  // The rows are 0 to 2. An index on either side of that range yields a blank mail and no
  // exception.
  const Mail beyond = Read(&inbox, 3);
  EXPECT_EQ(beyond.rawMessage + beyond.textBody, "");
  EXPECT_EQ(Read(&inbox, -1).textBody, "");
}

struct OpenFailureCase {
  const char* name;
  PstOpenResult result;
  // The whole line as logged; two of the cases end in a line break that belongs to the text.
  std::string logLine;
};

void PrintTo(const OpenFailureCase& c, std::ostream* os) { *os << c.name; }

class OutlookOpenFailureTest : public OutlookXtractorTest, public testing::WithParamInterface<OpenFailureCase> {};

TEST_P(OutlookOpenFailureTest, LogsWhyAndShowsNothing) {
  // The backend does hold a folder with a message, so the empty results come from the failed open
  // and not from an empty store.
  backend_->top = {Folder("Inbox", {Message("hello")})};
  backend_->result = GetParam().result;
  Node file("outlook.pst");
  reader_->AddFolders(file);
  // Made by hand because AddFolders has added no node that could be passed on.
  Node inbox("Inbox", 0);
  EXPECT_TRUE(file.children.empty());
  EXPECT_TRUE(List(&inbox).empty());
  EXPECT_EQ(Read(&inbox, 0).textBody, "");
  // AddFolders, ListMails and ReadMail each try to open the file and each log the reason, so the
  // same line appears three times.
  EXPECT_EQ(log_.lines, std::vector<std::string>(3, GetParam().logLine));
}

INSTANTIATE_TEST_SUITE_P(Failures, OutlookOpenFailureTest,
                         testing::Values(OpenFailureCase{"CannotOpen", PstOpenResult::kCannotOpen,
                                                         "error opening /stores/outlook.pst"},
                                         OpenFailureCase{"Index", PstOpenResult::kIndexError, "index error"},
                                         OpenFailureCase{"Root", PstOpenResult::kNoRoot, "Could not get root record\n"},
                                         OpenFailureCase{"TopOfFolders", PstOpenResult::kNoTopOfFolders,
                                                         "Top of folders record not found. Cannot continue\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutlookXtractorTest, TheFileNodeListsTheMessagesAtTheTopOfTheFolders) {
  // Messages beside the top folders get no node of their own, so the file node is the place where
  // they are listed and read. The folder between them takes no row: "also at the top" is row 1.
  FakeEntry top = Message("at the top");
  top.item.plainBody = "top body";
  backend_->top = {top, Folder("Inbox", {Message("in inbox")}), Message("also at the top")};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 1u);
  EXPECT_EQ(Subjects(List(&file)), (std::vector<std::string>{"at the top", "also at the top"}));
  EXPECT_EQ(Subjects(List(&file.children[0])), (std::vector<std::string>{"in inbox"}));
  EXPECT_EQ(Read(&file, 0).textBody, "top body");
  EXPECT_EQ(reader_->ReadProblem(), "");
}

TEST_F(OutlookXtractorTest, UnreadableItemsAndFoldersAreCountedAndWhatReadsIsListed) {
  FakeEntry broken = Message("broken");
  broken.unreadable = true;
  // The folder's own item does not parse, but its children do. They must stay reachable, the
  // direct message as well as the subfolder.
  FakeEntry lostFolder = Folder("lost", {Message("below the lost folder"), Folder("Kept", {Message("kept")})});
  lostFolder.unreadable = true;
  backend_->top = {Folder("Inbox", {Message("first"), broken, WithoutDescriptor(), Message("second")}), lostFolder};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  // Only the lost folder counts here. The broken message and the entry without descriptor, which
  // have nothing below them, are not reported as folders.
  EXPECT_EQ(reader_->ReadProblem(), "1 folder could not be read");
  ASSERT_EQ(file.children.size(), 2u);
  Node& lost = file.children[1];
  EXPECT_EQ(lost.Text(), OutlookXtractor::kUnreadableFolderName);
  ASSERT_EQ(lost.children.size(), 1u);
  EXPECT_EQ(lost.children[0].Text(), "Kept");
  EXPECT_EQ(Subjects(List(&lost)), (std::vector<std::string>{"below the lost folder"}));
  EXPECT_EQ(Subjects(List(&lost.children[0])), (std::vector<std::string>{"kept"}));

  // Drops what AddFolders may have logged, so that the comparison further down sees the lines of
  // the listing alone.
  log_.lines.clear();
  EXPECT_EQ(Subjects(List(&file.children[0])), (std::vector<std::string>{"first", "second"}));
  // The two are the broken message and the entry without descriptor. They take no row, so "second"
  // is row 1 for the list and for ReadMail.
  EXPECT_EQ(reader_->ReadProblem(), "2 items could not be read");
  EXPECT_EQ(log_.lines,
            std::vector<std::string>{"2 items could not be read (folder \"Inbox\" of /stores/outlook.pst)"});
  EXPECT_EQ(Read(&file.children[0], 1).rawMessage, "");
  // ReadProblem speaks of the latest call: the two items of the listing are no longer mentioned
  // once a message has been read without trouble.
  EXPECT_EQ(reader_->ReadProblem(), "");
}

TEST_F(OutlookXtractorTest, FoldersOutsideTheTreeAreShownAtTheTop) {
  backend_->top = {Folder("Inbox")};
  FakeEntry notAFolder = Message("stray message");
  // The stray message gets no node and is not counted. The folder "Below" is not counted either,
  // since it is reached through "Cycle", so the report speaks of one folder.
  backend_->strays = {Folder("Cycle", {Message("in the cycle"), Folder("Below", {Message("below")})}), notAFolder};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  EXPECT_EQ(reader_->ReadProblem(),
            "1 folder lies outside the folder tree (its parent is missing or lies below it); shown at the top");
  // Strays come after the regular top folders, which puts "Cycle" at index 1.
  ASSERT_EQ(file.children.size(), 2u);
  EXPECT_EQ(file.children[1].Text(), "Cycle");
  ASSERT_EQ(file.children[1].children.size(), 1u);
  EXPECT_EQ(Subjects(List(&file.children[1])), (std::vector<std::string>{"in the cycle"}));
  EXPECT_EQ(Subjects(List(&file.children[1].children[0])), (std::vector<std::string>{"below"}));

}

TEST_F(OutlookXtractorTest, AStoreOnWhichTheLibraryStopsIsReportedDamaged) {
  std::vector<FakeEntry> messages;
  for (int i = 0; i < 10; ++i) messages.push_back(Message("m" + std::to_string(i)));
  backend_->top = {Folder("Inbox", messages)};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 1u);
  // The folder is found in four calls; the library stops after two of its
  // messages.
  backend_->callsBeforeFailure = 6;
  log_.lines.clear();
  // The rows read before the stop are kept. With ten messages in the folder a short list alone
  // would not reveal the damage, so ReadProblem has to report it.
  EXPECT_EQ(Subjects(List(&file.children[0])), (std::vector<std::string>{"m0", "m1"}));
  EXPECT_EQ(reader_->ReadProblem(),
            "the store is damaged (the PST library stopped with signal 11); only what was read before is shown");
  EXPECT_EQ(log_.lines, std::vector<std::string>{"error reading /stores/outlook.pst: the store is damaged: the PST "
                                                 "library stopped with signal 11"});
}

// The fields of an Internet message as Python's email package reads them:
// one line per field, part and attachment.
std::string PythonReadsMessage(const std::string& path) {
  // The default policy decodes encoded header words, so accented subjects come out readable. walk
  // also enters an attached message, so the loop breaks after show has printed that message one
  // level deeper; otherwise its parts would appear twice. Attachments are printed as hex to make
  // binary data comparable, and line ends are unified.
  const std::string script = R"(
import email, email.policy, sys
def show(m, depth):
    pad = '  ' * depth
    for f in ('From', 'To', 'Cc', 'Subject'):
        if m[f] is not None: print(pad + f + ': ' + str(m[f]))
    for part in m.walk():
        if part.get_content_type() == 'message/rfc822':
            print(pad + 'message ' + part.get_filename(''))
            show(part.get_payload(0), depth + 1)
            break
        if part.is_multipart(): continue
        if part.get_filename():
            print(pad + 'file ' + part.get_filename() + ' ' + part.get_payload(decode=True).hex())
        else:
            print(pad + part.get_content_type() + ' ' + part.get_content().replace('\r\n', '\n').strip())
show(email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.default), 0)
)";
  std::string out;
  // Only an expectation: after a failed run the output is still returned, and the caller's
  // comparison then shows what Python printed.
  EXPECT_EQ(testsupport::Run({testsupport::kPython, "-c", script, path}, &out), 0);
  return out;
}

TEST_F(OutlookXtractorTest, AnAttachedMessageSavesAsAnInternetMessage) {
  // Shared because it is attached twice: inside the forwarded message and directly to the outer
  // one.
  auto inner = std::make_shared<PstItem>();
  inner->isEmail = true;
  inner->type = PstItem::kNote;
  inner->subject = "Inner note";
  inner->plainBody = "deepest text";
  // The bytes 00 and ff are no text, so they would not survive if the attachment were saved
  // without a proper encoding.
  inner->attachments = {PstAttachment{"data.bin", "", {0, 1, 2, 0xff}, nullptr}};
  auto forwarded = std::make_shared<PstItem>();
  forwarded->isEmail = true;
  forwarded->type = PstItem::kNote;
  forwarded->subject = "Quarterly r\xc3\xa9sum\xc3\xa9";
  forwarded->senderName = "Ann Lee";
  forwarded->senderAddress = "ann@example.org";
  forwarded->sentTo = "Bob";
  forwarded->ccTo = "Carol";
  forwarded->plainBody = "Hello Bob,\r\nsee below.";
  forwarded->htmlBody = "<p>Hello Bob</p>";
  forwarded->attachments = {PstAttachment{"notes.txt", "", {'n', 'o'}, nullptr},
                            PstAttachment{"", "", {}, inner}};
  FakeEntry outer = Message("outer");
  outer.item.plainBody = "see attached";
  outer.item.attachments = {PstAttachment{"", "", {}, forwarded}, PstAttachment{"Named.msg", "", {}, inner}};
  backend_->top = {Folder("Inbox", {outer})};
  Node file("outlook.pst");
  reader_->AddFolders(file);
  ASSERT_EQ(file.children.size(), 1u);
  const Mail mail = Read(&file.children[0], 0);
  ASSERT_EQ(mail.attachments.size(), 2u);
  // An attached message without a name is called after its subject, and ".eml" is appended. A name
  // that is given is kept whole, so "Named.msg" becomes "Named.msg.eml".
  EXPECT_EQ(mail.attachments[0].fileName(), "Quarterly r\xc3\xa9sum\xc3\xa9.eml");
  EXPECT_EQ(mail.attachments[1].fileName(), "Named.msg.eml");

  testsupport::TempDir dir;
  ASSERT_EQ(mail.attachments[0].SaveAttachment(dir.Path()), FolderWrite::kWritten);
  // Both bodies are expected, plain text first: a saved message keeps them all, whereas reading a
  // mail picks one. 6e6f are the two letters of notes.txt, and the lines of the inner message are
  // indented by two blanks.
  EXPECT_EQ(PythonReadsMessage(dir.File(mail.attachments[0].fileName())),
            "From: Ann Lee <ann@example.org>\n"
            "To: Bob\n"
            "Cc: Carol\n"
            "Subject: Quarterly r\xc3\xa9sum\xc3\xa9\n"
            "text/plain Hello Bob,\n"
            "see below.\n"
            "text/html <p>Hello Bob</p>\n"
            "file notes.txt 6e6f\n"
            "message Inner note.eml\n"
            "  Subject: Inner note\n"
            "  text/plain deepest text\n"
            "  file data.bin 000102ff\n");
}

// The reader is built without a backend argument here, so the files go through libpst itself
// instead of the fake.
TEST(OutlookLibPstTest, AFileThatIsNoPstFailsToOpen) {
  testsupport::TempDir dir;
  std::vector<uint8_t> junk(4096);
  // The product is shifted first and then cut to its low byte: i = 1 gives 7919 >> 3 = 989, stored
  // as 221. The bytes look random but are the same on every run.
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 7919 >> 3);
  // The third file starts with the right signature "!BDN" and ends after eight bytes, so the
  // signature alone must not be enough to open it.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {"empty.pst", {}}, {"junk.pst", junk}, {"signature.pst", {'!', 'B', 'D', 'N', 0, 0, 0, 0}}};
  for (const auto& [name, bytes] : files) {
    testsupport::WriteFileBytes(dir.File(name), bytes);
    // Created anew for each file, so that exactly one line is expected every time.
    LogCapture log;
    OutlookXtractor reader;
    reader.SetMailFile(dir.File(name));
    Node file(name);
    reader.AddFolders(file);
    EXPECT_TRUE(file.children.empty());
    EXPECT_EQ(log.lines, std::vector<std::string>{"error opening " + dir.File(name)}) << name;
  }
}

TEST(OutlookLibPstTest, CtimeTextHasTheFormOfCtime) {
  // 1104537600 is 2005-01-01 00:00 UTC, one hour later in the tests' time zone. As with ctime, a
  // one-digit day is padded with a blank, but the line break that ctime appends is absent.
  EXPECT_EQ(CtimeText((uint64_t{1104537600} + 11644473600) * 10000000), "Sat Jan  1 01:00:00 2005");
}

}  // namespace
