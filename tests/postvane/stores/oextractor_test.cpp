// The Outlook Express reader over built stores: rows with their columns in
// tree order, the numbering that ReadMail shares with the list, and what a
// broken store leaves behind.
#include "postvane/stores/oextractor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "postvane/mail.h"
#include "postvane/stores/dbxexception.h"
#include "tests/postvane/support/dbxbuilder.h"
#include "tests/postvane/support/logcapture.h"
#include "tests/postvane/support/rowlist.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::LogCapture;
using postvane_test::RowList;

// The date cell of SampleMessage(n): 2005-01-01 00:00 UTC plus n minutes, in
// the tests' time zone (Europe/Berlin, UTC+1 in winter).
std::string SampleDate(int n) {
  // Minutes past 59 carry into the hour: n = 75 gives "2005/01/01 02:15:00". There is no carry
  // into the day, so n has to stay below 1380, where the hour would reach 24.
  char text[32];
  std::snprintf(text, sizeof text, "2005/01/01 %02d:%02d:00", 1 + n / 60, n % 60);
  return text;
}

// The texts of the messages that have one, in order.
std::vector<std::string> Texts(const std::vector<dbxtest::Message>& messages) {
  std::vector<std::string> texts;
  for (const dbxtest::Message& m : messages)
    if (m.withText) texts.push_back(m.text);
  return texts;
}

class OEXtractorTest : public testing::Test {
 protected:
  // Writes bytes as the store the extractor reads.
  void UseStore(const std::vector<uint8_t>& bytes) {
    // The file is written before the extractor is pointed at it. The path is the same on every
    // call, so a second UseStore in one test replaces the first store.
    testsupport::WriteFileBytes(path_, bytes);
    extractor_.SetMailFile(path_);
  }
  std::vector<MessageRow> List() {
    // A DbxException passes through and takes the local list with it. Tests that look at the rows
    // left after a fault therefore call ListMails themselves with a list of their own.
    RowList list;
    extractor_.ListMails(nullptr, list);
    return list.rows;
  }
  Mail Read(int index) {
    // The mail starts out blank, so an empty rawMessage in the result means that ReadMail stored
    // no text.
    Mail mail;
    extractor_.ReadMail(mail, nullptr, index);
    return mail;
  }
  // The text of the DbxException that f throws; empty when it throws none.
  static std::string FaultOf(const std::function<void()>& f) {
    // Only DbxException is caught. Any other exception leaves this function and fails the test
    // instead of passing for "no fault".
    try {
      f();
    } catch (const DbxException& e) {
      return e.GetText();
    }
    return {};
  }

  // Must stay ahead of path_, whose initializer calls dir_.File: members are initialized in the
  // order of their declaration.
  testsupport::TempDir dir_;
  const std::string path_ = dir_.File("Inbox.dbx");
  OEXtractor extractor_;
  LogCapture log_;
};

struct OeStoreShapeCase {
  const char* name;
  int messages;
  // Handed to BuildStore as its second argument; together with the number of messages it decides
  // how deep the tree gets.
  uint32_t maxEntries;
  int withoutTextEvery;  // every n-th record lacks a text; 0: none
};

// GoogleTest finds this overload by the type of its argument and prints the case's name in
// messages; without it the struct would appear as raw bytes.
void PrintTo(const OeStoreShapeCase& c, std::ostream* os) { *os << c.name; }

class OEXtractorShapeTest : public OEXtractorTest, public testing::WithParamInterface<OeStoreShapeCase> {
 protected:
  // The list of test and store alike: the test builds the store from it and then compares the rows
  // with it, so the result must depend on the parameter alone.
  std::vector<dbxtest::Message> Messages() const {
    std::vector<dbxtest::Message> messages;
    for (int i = 0; i < GetParam().messages; ++i) {
      // Samples 0, 7, 14 and so on get the larger size, which mixes long and short texts in one
      // store. The modulus 5 on the next line sets addressInData for samples 1, 6, 11 and so on,
      // so the two traits also meet, for instance in sample 21.
      dbxtest::Message m = dbxtest::SampleMessage(i, i % 7 == 0 ? 1500 : 40);
      m.addressInData = i % 5 == 1;
      // The first test keeps a step of 0 away from the modulo. A step of 4 drops the texts of
      // samples 1, 5, 9 and so on: 15 of 60 messages, which leaves 45 rows. A step of 3 over 40
      // messages drops 13 and leaves 27. A step of 1 would drop none, as i % 1 is 0.
      if (GetParam().withoutTextEvery && i % GetParam().withoutTextEvery == 1) m.withText = false;
      messages.push_back(m);
    }
    return messages;
  }
};

TEST_P(OEXtractorShapeTest, ListsAndReadsEveryMessageInTreeOrder) {
  const std::vector<dbxtest::Message> messages = Messages();
  UseStore(dbxtest::BuildStore(messages, GetParam().maxEntries).bytes);

  const std::vector<MessageRow> rows = List();
  // Maps a row number to a sample number. With a step of 4 it starts 0, 2, 3, 4, 6, so row 1 has
  // to show sample 2 and row 4 sample 6.
  std::vector<int> listed;  // sample numbers of the messages with a text
  for (int i = 0; i < static_cast<int>(messages.size()); ++i)
    if (messages[i].withText) listed.push_back(i);
  // Ends the test on a mismatch, because the loops below index listed by row number.
  ASSERT_EQ(rows.size(), listed.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string n = std::to_string(listed[r]);
    EXPECT_EQ(rows[r].subject, "Note " + n);
    EXPECT_EQ(rows[r].from, "Sender " + n);
    EXPECT_EQ(rows[r].email, "sender" + n + "@example.org");
    EXPECT_EQ(rows[r].to, "reader@example.org");
    EXPECT_EQ(rows[r].date, SampleDate(listed[r]));
    EXPECT_EQ(rows[r].icon, -1);
  }
  // Reading row r gives the message of row r.
  for (size_t r = 0; r < rows.size(); ++r) {
    const Mail mail = Read(static_cast<int>(r));
    EXPECT_EQ(mail.rawMessage, messages[listed[r]].text) << "row " << r;
  }
  // The index just behind the last row is no fault: the mail stays empty, nothing is thrown and,
  // as the next check shows, nothing is logged.
  const Mail past = Read(static_cast<int>(rows.size()));
  EXPECT_TRUE(past.rawMessage.empty());
  EXPECT_TRUE(log_.lines.empty());
}

// Five messages stay below the limit of 51, 60 exceed it, and 40 with a limit of 3 force a deeper
// tree. The lambda turns the name into part of the test's name, so names must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Stores, OEXtractorShapeTest,
                         testing::Values(OeStoreShapeCase{"OneNode", 5, 51, 0},
                                         OeStoreShapeCase{"TwoLevels", 60, 51, 4},
                                         OeStoreShapeCase{"ThreeLevels", 40, 3, 3}),
                         [](const testing::TestParamInfo<OeStoreShapeCase>& info) { return info.param.name; });

TEST_F(OEXtractorTest, ARecordWithoutTextIsNotAMessage) {
  std::vector<dbxtest::Message> messages;
  // Sample 1 loses its text afterwards, so samples 0, 2, 3 and 4 become rows 0 to 3 and row 1 is
  // "Note 2".
  for (int i = 0; i < 5; ++i) messages.push_back(dbxtest::SampleMessage(i));
  messages[1].withText = false;
  UseStore(dbxtest::BuildStore(messages).bytes);

  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1].subject, "Note 2");
  // ReadMail has to skip the same record as the list did. Counting plain records would bring it to
  // sample 1, which has no text.
  const Mail mail = Read(1);
  EXPECT_EQ(mail.rawMessage, messages[2].text);
  // The text goes through the MIME parser.
  EXPECT_NE(mail.headerHtml.find("<tr><td><b>Subject:</b></td><td>Note 2</td></tr>"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, so a result of 0 means
  // that the body begins with this line.
  EXPECT_EQ(mail.textBody.rfind("Line 0 of message 2.", 0), 0u) << mail.textBody;
}

TEST_F(OEXtractorTest, ListsAndReadsNothingWithoutATree) {
  // The three headers have neither count nor root, a count without a root, and a root without a
  // count. One zero is enough to make the store an empty one, without an exception or a log line.
  for (const auto& [count, root] : {std::pair{0u, 0u}, std::pair{3u, 0u}, std::pair{0u, 0x24BCu}}) {
    dbxtest::Image image;
    image.SetHeader(count, root);
    UseStore(image.Finish());
    EXPECT_TRUE(List().empty());
    EXPECT_TRUE(Read(0).rawMessage.empty());
  }
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(OEXtractorTest, ListingReplacesTheRowsOfTheList) {
  UseStore(dbxtest::BuildStore({dbxtest::SampleMessage(7)}).bytes);
  RowList list;
  // Three blank rows stand in for an earlier listing. If ListMails appended, four rows would
  // remain instead of one.
  list.rows.resize(3);
  extractor_.ListMails(nullptr, list);
  ASSERT_EQ(list.rows.size(), 1u);
  EXPECT_EQ(list.rows[0].subject, "Note 7");
}

TEST_F(OEXtractorTest, NegativeIndexReadsNothing) {
  UseStore(dbxtest::BuildStore({dbxtest::SampleMessage(0)}).bytes);
  // An exception would leave Read and fail the test, so this also shows that a negative index is
  // not treated as a fault.
  EXPECT_TRUE(Read(-1).rawMessage.empty());
}

// Cells of records whose values are missing, short, unterminated or not UTF-8.
TEST_F(OEXtractorTest, CellsAreBoundedByTheirValues) {
  using dbxtest::Data;
  using dbxtest::Direct;
  using dbxtest::Text;
  // Copies the characters without a closing zero, which is what makes the values built with it
  // unterminated.
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  struct CellCase {
    const char* name;
    std::vector<dbxtest::Value> values;
    // The expected cells. Only the five texts are compared, not the icon.
    MessageRow row;
  };
  // A lone E9 is not valid UTF-8, so it is taken as Windows-1252 and becomes C3 A9, while valid
  // UTF-8 stays as it is. The literal is split before "e" because the hex escape would otherwise
  // take that letter as a further digit. A time counts only with eight bytes; the shorter ones
  // leave the date empty. 127490112000000000 is 12749011200 seconds since 1601 in units of 100 ns,
  // that is 2005-01-01 00:00 UTC.
  const std::vector<CellCase> cases = {
      {"Absent", {}, {}},
      // The subject runs into the sender name's value; the last value runs
      // to the end of the record's body, which has no padding here.
      {"Unterminated",
       {Data(dbxtest::kIdSubject, bytes("Hi")), Text(dbxtest::kIdSenderName, "Ann"),
        Data(dbxtest::kIdReceiverAddress, bytes("to@xyz.org"))},
       {"Hi", "Ann", "", "to@xyz.org", "", -1}},
      {"Windows1252", {Text(dbxtest::kIdSubject, "Caf\xE9")}, {"Caf\xC3\xA9", "", "", "", "", -1}},
      {"Utf8Kept", {Text(dbxtest::kIdSubject, "Gr\xC3\xBC\xC3\x9F" "e")}, {"Gr\xC3\xBC\xC3\x9F" "e", "", "", "", "", -1}},
      {"ShortTime", {dbxtest::Integer(dbxtest::kIdReceived, 0x12345678)}, {}},
      {"DirectTime", {Direct(dbxtest::kIdReceived, 0x123456)}, {}},
      // A later value ends the time's seven bytes (the body's padding would
      // make an eighth).
      {"SevenByteTime",
       {Data(dbxtest::kIdReceived, std::vector<uint8_t>(7, 0x11)), Text(dbxtest::kIdReceiverAddress, "r")},
       {"", "", "", "r", "", -1}},
      {"TimeOfEightBytes", {dbxtest::FileTime(dbxtest::kIdReceived, 127490112000000000ULL)},
       {"", "", "", "", SampleDate(0), -1}},
  };
  std::vector<dbxtest::Message> messages;
  for (const CellCase& c : cases) {
    // The sample keeps its text and only its values are replaced. Without a text the record would
    // not be listed, and row i would no longer belong to case i.
    dbxtest::Message m = dbxtest::SampleMessage(0);
    m.values = c.values;
    messages.push_back(m);
  }
  UseStore(dbxtest::BuildStore(messages).bytes);
  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(rows[i].subject, cases[i].row.subject);
    EXPECT_EQ(rows[i].from, cases[i].row.from);
    EXPECT_EQ(rows[i].email, cases[i].row.email);
    EXPECT_EQ(rows[i].to, cases[i].row.to);
    EXPECT_EQ(rows[i].date, cases[i].row.date);
  }
}

struct CorruptCase {
  const char* name;
  // Breaks the built store of five sample messages (or replaces its bytes).
  std::function<void(std::vector<uint8_t>& bytes, const dbxtest::Store& store)> breakIt;
  // Text of the exception, which also ends the log line.
  const char* fault;
  // Also the first index at which ReadMail must fail.
  size_t rowsLeft;  // rows listed before the fault
};

void PrintTo(const CorruptCase& c, std::ostream* os) { *os << c.name; }

void Put32(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t v) {
  // Writes the lowest byte first: 6 becomes 06 00 00 00. at() throws when an offset lies outside
  // the store, so a wrong offset shows up as a failed test.
  for (int i = 0; i < 4; ++i) bytes.at(offset + i) = uint8_t(v >> (8 * i));
}

class OEXtractorCorruptTest : public OEXtractorTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(OEXtractorCorruptTest, ListingKeepsTheRowsBeforeTheFaultAndLogsIt) {
  std::vector<dbxtest::Message> messages;
  for (int i = 0; i < 5; ++i) messages.push_back(dbxtest::SampleMessage(i));
  const dbxtest::Store store = dbxtest::BuildStore(messages);
  // The case breaks a copy; store keeps the offsets of the tree and the records that the case
  // needs to find its target.
  std::vector<uint8_t> bytes = store.bytes;
  GetParam().breakIt(bytes, store);
  UseStore(bytes);

  RowList list;
  EXPECT_EQ(FaultOf([&] { extractor_.ListMails(nullptr, list); }), GetParam().fault);
  ASSERT_EQ(list.rows.size(), GetParam().rowsLeft);
  for (size_t r = 0; r < list.rows.size(); ++r) EXPECT_EQ(list.rows[r].subject, "Note " + std::to_string(r));
  // Checked before ReadMail runs, since that call fails too and can log again.
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "Error reading mail file " + path_ + ": " + GetParam().fault);

  // Reading a message at or past the fault fails the same way and leaves
  // the mail as it was; one before it is read.
  Mail mail;
  // A marker text: it would be gone if ReadMail cleared or filled the mail before it met the
  // fault.
  mail.textBody = "shown before";
  EXPECT_EQ(FaultOf([&] { extractor_.ReadMail(mail, nullptr, static_cast<int>(GetParam().rowsLeft)); }),
            GetParam().fault);
  EXPECT_EQ(mail.textBody, "shown before");
  EXPECT_TRUE(mail.rawMessage.empty());
  // With no rows left the fault comes ahead of message 0, so nothing is readable. Otherwise
  // message 0 must still be read although the store is broken further on.
  if (GetParam().rowsLeft > 0) {
    EXPECT_EQ(Read(0).rawMessage, messages[0].text);
  }
}

// A count of 6 over a tree of five records is noticed before the first row is added, hence 0 rows.
// Faults inside a record appear only when the listing gets there: breaking records[3] leaves rows
// 0 to 2. A record begins with its own offset as marker, so offset + 4 cannot match, and the
// length 0x7FFFFFF0 reaches far beyond the end of the file.
INSTANTIATE_TEST_SUITE_P(
    Stores, OEXtractorCorruptTest,
    testing::Values(
        CorruptCase{"ShorterThanItsHeader", [](auto& bytes, auto&) { bytes.resize(0x24BB); },
                    "Error reading object from input stream !", 0},
        CorruptCase{"RootWithWrongMarker", [](auto& bytes, auto& store) { Put32(bytes, store.tree.root, 4); },
                    "Wrong object marker !", 0},
        CorruptCase{"MoreRecordsAnnounced", [](auto& bytes, auto&) { Put32(bytes, dbxtest::kCountField, 6); },
                    "Wrong number of values found!", 0},
        CorruptCase{"RecordWithWrongMarker",
                    [](auto& bytes, auto& store) { Put32(bytes, store.records[3], store.records[3] + 4); },
                    "Wrong object marker !", 3},
        CorruptCase{"RecordCutOff",
                    [](auto& bytes, auto& store) { Put32(bytes, store.records[2] + 4, 0x7FFFFFF0); },
                    "Error reading from input stream !", 2},
        CorruptCase{"RecordWithIdTooBig",
                    [](auto& bytes, auto& store) { bytes.at(store.records[1] + dbxtest::kRecordHeader) = 32; },
                    "Index to big !", 1}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

TEST_F(OEXtractorTest, AStoreThatCannotBeOpenedFails) {
  extractor_.SetMailFile(dir_.File("missing.dbx"));
  RowList list;
  // The old rows must go even when the file cannot be read, so that they are not taken for the
  // contents of the new file.
  list.rows.resize(2);
  EXPECT_EQ(FaultOf([&] { extractor_.ListMails(nullptr, list); }), "Error reading object from input stream !");
  EXPECT_TRUE(list.rows.empty());
  extractor_.SetMailFile(dir_.Path());  // a folder
  EXPECT_EQ(FaultOf([&] { Read(0); }), "Error reading object from input stream !");
  EXPECT_EQ(log_.lines.size(), 2u);
}

TEST_F(OEXtractorTest, AnEmptyTextFailsOnlyWhenItsMessageIsRead) {
  std::vector<dbxtest::Message> messages;
  for (int i = 0; i < 3; ++i) messages.push_back(dbxtest::SampleMessage(i));
  // The record still has a text, only an empty one, so it is listed and counted, unlike a record
  // with withText false. Reading row 2 passes over it without touching its text; only reading row
  // 1 fails.
  messages[1].text.clear();
  UseStore(dbxtest::BuildStore(messages).bytes);

  EXPECT_EQ(List().size(), 3u);
  EXPECT_EQ(Read(2).rawMessage, messages[2].text);
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(FaultOf([&] { Read(1); }), "No text found !");
  ASSERT_EQ(log_.lines.size(), 1u);
  EXPECT_EQ(log_.lines[0], "Error reading mail file " + path_ + ": No text found !");
}

TEST_F(OEXtractorTest, AMessageTextThatLoopsFails) {
  std::vector<dbxtest::Message> messages = {dbxtest::SampleMessage(0, 2000)};
  const dbxtest::Store store = dbxtest::BuildStore(messages);
  std::vector<uint8_t> bytes = store.bytes;
  // The field at offset 12 of a text block leads to the next block. Pointing the last block back
  // at the first closes a circle that a reader without a check would follow forever. Listing does
  // not follow the text, so the row still appears.
  Put32(bytes, store.blocks[0].back() + 12, store.blocks[0].front());
  UseStore(bytes);
  EXPECT_EQ(List().size(), 1u);
  EXPECT_EQ(FaultOf([&] { Read(0); }), "Loop in message text !");
}

// undbx, an independent reader of the format, writes each message into a
// file named after the record's sender name and subject: the file named
// after row r must hold the text that ReadMail gives for row r.
TEST_F(OEXtractorTest, EachRowReadsTheMessageUndbxFindsForIt) {
  if (!testsupport::HaveProgram("undbx")) GTEST_SKIP() << "undbx is not installed";
  std::vector<dbxtest::Message> messages;
  for (int i = 0; i < 30; ++i) {
    dbxtest::Message m = dbxtest::SampleMessage(i, i % 6 == 0 ? 2500 : 60);
    // Samples 5, 13, 21 and 29 lack a text, which leaves 26 rows out of 30 records.
    m.withText = i % 8 != 5;
    messages.push_back(m);
  }
  UseStore(dbxtest::BuildStore(messages, 4).bytes);
  const std::string out = dir_.File("out");
  std::string undbxLog;
  ASSERT_EQ(testsupport::Run({"undbx", "-v", "5", path_, out}, &undbxLog), 0) << undbxLog;
  std::map<std::string, std::string> files;  // file name to contents, messages with a text only
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".eml") continue;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(entry.path().string());
    // Files without contents are left out so that the number of files can equal the number of
    // rows. The key is the bare file name: two files of one name would merge and show up as a
    // wrong count.
    if (!bytes.empty()) files[entry.path().filename().string()] = std::string(bytes.begin(), bytes.end());
  }

  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), files.size());
  ASSERT_EQ(rows.size(), Texts(messages).size());
  for (size_t r = 0; r < rows.size(); ++r) {
    const std::string raw = Read(static_cast<int>(r)).rawMessage;
    // The separators are part of the match: "Sender 2_" does not fit "Sender 21_", and "_Note 2."
    // does not fit "_Note 21.". Exactly one file must match, so a row without a file fails as well
    // as an ambiguous one.
    int named = 0;
    for (const auto& [name, text] : files) {
      if (name.rfind(rows[r].from + "_", 0) != 0 || name.find("_" + rows[r].subject + ".") == std::string::npos)
        continue;
      ++named;
      EXPECT_EQ(text, raw) << name;
    }
    EXPECT_EQ(named, 1) << rows[r].subject;
  }
}

}  // namespace
