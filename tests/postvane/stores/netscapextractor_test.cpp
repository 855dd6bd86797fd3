// The mbox reader: stores written by Python's mailbox module compared with
// what Python's mailbox and formail read from them, and hand-made stores for
// the separator, header-block, line-end and size rules.
#include "postvane/stores/netscapextractor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/postvane/oracle.h"
#include "tests/postvane/support/storefixture.h"

namespace {

using NetscapeXtractorTest = postvane_test::StoreFixture<NetscapeXtractor>;

std::string MakeMboxScript() { return std::string(TEST_SOURCE_DIR) + "/tests/postvane/make_mbox.py"; }

struct PythonStoreCase {
  const char* name;
  bool crlf;
};

void PrintTo(const PythonStoreCase& c, std::ostream* os) { *os << c.name; }

// Runs each test on a store made by Python, once with line feeds and once with CRLF. The first
// test that needs a variant creates it under the case's name in the shared directory; later tests
// find it there, so they must not change it.
class NetscapePythonStoreTest : public NetscapeXtractorTest, public testing::WithParamInterface<PythonStoreCase> {
 protected:
  // The stores are made once for all tests (python3 is slow to start).
  static void SetUpTestSuite() { storeDir_ = new testsupport::TempDir; }
  static void TearDownTestSuite() {
    delete storeDir_;
    storeDir_ = nullptr;
  }
  void SetUp() override {
    const std::string store = storeDir_->File(GetParam().name);
    if (!std::filesystem::exists(store)) {
      // Asks for 30 messages, the number the row test expects from the oracle.
      std::vector<std::string> argv = {"python3", MakeMboxScript(), store, "30", "--attach-every",
                                       "4",       "--size",         "800"};
      if (GetParam().crlf) argv.push_back("--crlf");
      // A fatal failure in SetUp keeps the test body from running on a store that was not made.
      ASSERT_EQ(testsupport::Run(argv), 0);
    }
    storePath_ = store;
    reader_.SetMailFile(store);
  }

  // Static because googletest builds a new fixture object for each test, and a pointer so that
  // TearDownTestSuite decides when the directory goes.
  static testsupport::TempDir* storeDir_;
  std::string storePath_;
};

testsupport::TempDir* NetscapePythonStoreTest::storeDir_ = nullptr;

TEST_P(NetscapePythonStoreTest, RowsAndMessagesAgreeWithPythonsMailbox) {
  const std::vector<MessageRow> rows = List();
  const std::vector<postvane_test::OracleRecord> expected = postvane_test::RunOracle("mbox", {storePath_});
  ASSERT_EQ(expected.size(), 30u);
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    const std::vector<std::string>& v = expected[i].values;
    // The oracle gives subject, sender, recipient, date and number of attachments, in this order;
    // the size is checked before they are indexed.
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(rows[i].subject, v[0]);
    // The list splits the sender into name and address, so they are joined again to compare with
    // the undivided value.
    EXPECT_EQ(rows[i].from + "<" + rows[i].email + ">", v[1]);
    EXPECT_EQ(rows[i].to, v[2]);
    EXPECT_EQ(rows[i].date, v[3]);
    const Mail mail = Read(static_cast<int>(i));
    EXPECT_EQ(std::to_string(mail.attachments.size()), v[4]);
    // Quoted "From " lines of the body stay in their message.
    EXPECT_NE(mail.textBody.find(">From the desk of sender " + std::to_string(i)), std::string::npos);
    // The first line feed must directly follow a carriage return, even for the store with bare
    // line feeds. Were the first "\n" at 5 and the first "\r\n" at 20, 5 would not equal 21; with
    // no line end at all, npos + 1 wraps to 0 and the check fails as well.
    EXPECT_EQ(mail.rawMessage.find('\n'), mail.rawMessage.find("\r\n") + 1);
  }
}

TEST_P(NetscapePythonStoreTest, SubjectsAgreeWithFormail) {
  if (!testsupport::HaveProgram("formail")) GTEST_SKIP() << "formail is not installed";
  if (GetParam().crlf) GTEST_SKIP() << "formail reads only stores with line feeds";
  std::string out;
  // The outer formail splits the store and starts the inner one per message, which joins folded
  // lines (-c) and prints the subject (-x). The path is passed as the shell's $0, so it needs no
  // quoting inside the command text.
  ASSERT_EQ(testsupport::Run({"sh", "-c", "formail -s formail -c -xSubject: <\"$0\"", storePath_}, &out), 0);
  std::vector<std::string> subjects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // formail keeps the blank after the colon and the blanks of a fold.
    std::string s = line.substr(line.find_first_not_of(' '));
    // Erases one blank of a pair until no pair is left, so "a   b" becomes "a  b" and then "a b".
    for (size_t p; (p = s.find("  ")) != std::string::npos;) s.erase(p, 1);
    subjects.push_back(s);
  }
  EXPECT_EQ(Subjects(List()), subjects);
}

INSTANTIATE_TEST_SUITE_P(Stores, NetscapePythonStoreTest,
                         testing::Values(PythonStoreCase{"LineFeeds", false}, PythonStoreCase{"CrLf", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hand-made store and what the list and one message show of it.
struct NetscapeStoreCase {
  const char* name;
  std::string store;
  std::vector<std::string> subjects;
  int readIndex;             // -1: read nothing
  std::string expectedBody;  // textBody of that message
};

void PrintTo(const NetscapeStoreCase& c, std::ostream* os) { *os << c.name; }

class NetscapeStoreTest : public NetscapeXtractorTest, public testing::WithParamInterface<NetscapeStoreCase> {};

TEST_P(NetscapeStoreTest, ListsAndReadsTheStore) {
  UseStore(GetParam().store);
  EXPECT_EQ(Subjects(List()), GetParam().subjects);
  // Index 0 is also used on stores without messages, where the read must give an empty body; only
  // a negative index leaves the read out.
  if (GetParam().readIndex >= 0) {
    EXPECT_EQ(Read(GetParam().readIndex).textBody, GetParam().expectedBody);
  }
}

// 70000 characters exceed 64 KiB (65536), and 2 << 20 is 2097152, so neither line fits a buffer of
// 64 KiB. Both must come back in one piece.
const std::string kLine70k(70000, 'x');
const std::string kLine2M(2 << 20, 'y');

// Any line starting with "From " opens a message, even "From here on" without a date, while
// ">From" does not. A header cut off at "Subj" still gives a row, with an empty subject. A
// carriage return inside a line is dropped, so "a\rb" reads as "ab", and a subject of 3000
// characters is cut to 2047. A "Subject:" after the blank line leaves the listed subject alone.
INSTANTIATE_TEST_SUITE_P(
    Stores, NetscapeStoreTest,
    testing::Values(
        NetscapeStoreCase{"Empty", "", {}, 0, ""},
        NetscapeStoreCase{"NoSeparator", "Subject: alone\n\nbody\n", {}, 0, ""},
        NetscapeStoreCase{"TextBeforeTheFirstSeparatorBelongsToNoMessage",
                  "Subject: stray\n\nFrom a Sat Jan  1 00:00:00 2005\nSubject: one\n\nbody\n",
                  {"one"},
                  0,
                  "body\r\n"},
        NetscapeStoreCase{"ThreeMessagesTheLastAtTheEnd",
                  "From a x\nSubject: 1\n\nb1\nFrom b x\nSubject: 2\n\nb2\nFrom c x\nSubject: 3\n\nb3\n",
                  {"1", "2", "3"},
                  2,
                  "b3\r\n"},
        NetscapeStoreCase{"QuotedFromLineStaysInTheBody",
                  "From a x\nSubject: 1\n\n>From here\nFrom b x\nSubject: 2\n\nb2\n",
                  {"1", "2"},
                  0,
                  ">From here\r\n"},
        NetscapeStoreCase{
            "UnquotedFromLineStartsAMessage", "From a x\nSubject: 1\n\nbody\nFrom here on\n", {"1", ""}, 0, "body\r\n"},
        NetscapeStoreCase{"LastMessageWithoutLineEnd", "From a x\nSubject: 1\n\nno end", {"1"}, 0, "no end\r\n"},
        NetscapeStoreCase{"CrLfAndLoneCr", "From a x\r\nSubject: 1\r\n\r\na\rb\r\n", {"1"}, 0, "ab\r\n"},
        NetscapeStoreCase{"TruncatedInTheHeader", "From a x\nSubject: 1\n\nb1\nFrom b x\nSubj", {"1", ""}, 0, "b1\r\n"},
        NetscapeStoreCase{"BinaryJunk", std::string("\x00\x01\xff\xfe junk\x00 no separator", 23), {}, 0, ""},
        NetscapeStoreCase{"BodyLinesAreNoHeaders", "From a x\nSubject: 1\n\nSubject: 2\n", {"1"}, -1, ""},
        NetscapeStoreCase{"FoldedSubjectIsJoined", "From a x\nSubject: one\n two\n\nb\n", {"one two"}, -1, ""},
        NetscapeStoreCase{"LongerThan2047",
                  "From a x\nSubject: " + std::string(3000, 's') + "\n\nb\n",
                  {std::string(2047, 's')},
                  -1,
                  ""},
        NetscapeStoreCase{"BodyLineLongerThan64KiB",
                  "From a x\nSubject: 1\n\n" + kLine70k + "\nend\n",
                  {"1"},
                  0,
                  kLine70k + "\r\nend\r\n"},
        NetscapeStoreCase{"LineLongerThanTheReadersBuffer",
                  "From a x\nSubject: 1\n\n" + kLine2M + "\nFrom b x\nSubject: 2\n\nb2\n",
                  {"1", "2"},
                  0,
                  kLine2M + "\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NetscapeXtractorTest, RowHoldsTheHeaderValues) {
  // Three messages in one store. The first has no Date header and a body line that looks like a
  // recipient; the second starts without a blank line before its separator and has an overlong
  // date; the third has a time both in its separator and in a Date header.
  UseStore(
      "From sender@example.org Thu Jul 23 10:11:12 2009\n"
      "From: Ann Example <ann@example.org>\n"
      "To: Bob <bob@example.org>\n"
      "Subject: Hello\n"
      "\n"
      "To: not@the.recipient\n"
      "From nobody\n"
      "From: plain@example.org\n"
      "Date: " +
      std::string(300, 'd') +
      "\n"
      "\n"
      "From x Thu Jul 23 10:11:12 2009\n"
      "Date: Fri, 24 Jul 2009 00:00:00 +0000\n"
      "\n");
  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].subject, "Hello");
  EXPECT_EQ(rows[0].from, "Ann Example ");
  EXPECT_EQ(rows[0].email, "ann@example.org");
  // The "To:" line after the blank line belongs to the body and must not replace this value.
  EXPECT_EQ(rows[0].to, "Bob <bob@example.org>");
  // Without a Date header the row takes its date from the separator line, from the weekday on.
  EXPECT_EQ(rows[0].date, "Thu Jul 23 10:11:12 2009");
  EXPECT_EQ(rows[0].icon, -1);
  // A separator without a time of day sets no date; a value without angle
  // brackets is both name and address; values do not carry over.
  EXPECT_EQ(rows[1].subject, "");
  EXPECT_EQ(rows[1].from, "plain@example.org");
  EXPECT_EQ(rows[1].email, "plain@example.org");
  EXPECT_EQ(rows[1].to, "");
  // Dates have a shorter limit than subjects: of the 300 characters 199 are kept.
  EXPECT_EQ(rows[1].date, std::string(199, 'd'));
  // The separator of this message also has a time, so this shows that the Date header takes
  // precedence over it.
  EXPECT_EQ(rows[2].date, "Fri, 24 Jul 2009 00:00:00 +0000");
}

TEST_F(NetscapeXtractorTest, CellsAreUtf8) {
  // The lone byte e9 is not valid UTF-8 and must be converted to the two bytes c3 a9. The sender
  // is valid UTF-8 already and must pass unchanged; converting it again would garble the name.
  UseStore("From a x\nSubject: caf\xe9\nFrom: J\xc3\xbcrgen <j@example.org>\n\n");
  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].subject, "caf\xc3\xa9");
  EXPECT_EQ(rows[0].from, "J\xc3\xbcrgen ");
}

TEST_F(NetscapeXtractorTest, ReadsTheMessageOfTheFileAsItIsNow) {
  UseStore("From a x\nSubject: 1\n\nold one\nFrom b x\nSubject: 2\n\nold two\n");
  ASSERT_EQ(List().size(), 2u);
  EXPECT_EQ(Read(1).textBody, "old two\r\n");
  // Another file under the same name: the spans of the listing no longer hold.
  const std::string other = dir_.File("other");
  testsupport::WriteFileText(other, "From b x\nSubject: 2\n\nnew two, longer\nFrom c x\n\nthird\n");
  // The rename puts a different file at the path without telling the reader: neither SetMailFile
  // nor List is called again. Message 0 is now longer than before, so an old offset for message 1
  // would land inside the wrong text.
  ASSERT_EQ(::rename(other.c_str(), path_.c_str()), 0);
  // The later message is asked for first, so the reader has to find it without an earlier read of
  // message 0 in the new file.
  EXPECT_EQ(Read(1).textBody, "third\r\n");
  EXPECT_EQ(Read(0).textBody, "new two, longer\r\n");
  // The new file has two messages, so 2 is just past the end and -1 just before the start; both
  // give an empty mail.
  EXPECT_EQ(Read(2).textBody, "");
  EXPECT_EQ(Read(-1).textBody, "");
}

TEST_F(NetscapeXtractorTest, AMissingStoreListsAndReadsNothing) {
  reader_.SetMailFile(dir_.File("missing"));
  // The list is empty and a read by index still returns, with an empty message, so a caller need
  // not check the list first.
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(Read(0).rawMessage, "");
}

TEST_F(NetscapeXtractorTest, AMessageTooLargeToShowIsSkippedWithALogLine) {
  testsupport::WriteFileText(path_, "From a x\nSubject: huge\n\n");
  // truncate lengthens the file here: the added bytes read as zeros and all belong to the one
  // message. This takes the file one byte over the limit without building that much text in
  // memory.
  ASSERT_EQ(::truncate(path_.c_str(), static_cast<off_t>(TextStoreXtractor::kMaxMessageBytes + 1)), 0);
  reader_.SetMailFile(path_);
  // The size limit applies to reading, not to listing, so the row is still there.
  EXPECT_EQ(Subjects(List()), std::vector<std::string>{"huge"});
  const Mail mail = Read(0);
  EXPECT_EQ(mail.rawMessage, "");
  // One line in total for listing and reading together; the check also guards the index below.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_NE(log_.lines[0].find("too large"), std::string::npos);
}

// Quoted display names: a "<" inside the quotes opens no address, and the
// quotes are not part of the name.
TEST_F(NetscapeXtractorTest, QuotedDisplayNamesAreNamesOnly) {
  UseStore(
      "From a x\nFrom: \"<b>Evil</b> Name\" <evil@example.com>\n\n"
      "From b x\nFrom: \"Miller, Bob\" <bob@example.com>\n\n");
  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), 2u);
  // Unlike an unquoted name, which keeps the blank before the bracket ("Ann Example "), a quoted
  // name ends at its closing quote.
  EXPECT_EQ(rows[0].from, "<b>Evil</b> Name");
  EXPECT_EQ(rows[0].email, "evil@example.com");
  // The comma inside the quotes does not end the name or start a second address.
  EXPECT_EQ(rows[1].from, "Miller, Bob");
  EXPECT_EQ(rows[1].email, "bob@example.com");
}

// An attached message saves as the bytes the store holds, line ends and all.
TEST_F(NetscapeXtractorTest, EmbeddedMessageKeepsItsStoredBytes) {
  const std::string inner =
      "From: inner@example.org\r\nSubject: inner\r\nContent-Type: text/plain\r\n\r\nline one\r\n\r\nline two\r\n";
  UseStore(
      "From a@example.org Mon Jan  1 00:00:00 2024\r\nFrom: a@example.org\r\nSubject: fwd\r\n"
      "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
      "--B\r\nContent-Type: text/plain\r\n\r\nsee the attached message\r\n"
      "--B\r\nContent-Type: message/rfc822; name=\"inner.eml\"\r\n\r\n" +
      inner + "\r\n--B--\r\n");
  ASSERT_EQ(List().size(), 1u);
  const Mail mail = Read(0);
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].fileName(), "inner.eml");
  const std::vector<uint8_t>& bytes = mail.attachments[0].data();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), inner);
}

}  // namespace
