// The Becky reader over hand-written stores: messages ended by "."-lines,
// decoded cells, and what each message's text holds.
#include "postvane/stores/beckyxtractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/postvane/support/storefixture.h"

namespace {

using BeckyXtractorTest = postvane_test::StoreFixture<BeckyXtractor>;

// "Test" in an ISO-2022-JP encoded word is plain ASCII; the Japanese word
// "nihongo" in ISO-2022-JP, base64.
const std::string kJapaneseSubject = "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=";
// Three characters of three UTF-8 bytes each.
const std::string kJapaneseUtf8 = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";

// The first message has a To: line in its body, which must not replace the recipient from the
// header. The second has a folded subject, a body line that starts with two dots, and an end line
// with blanks after its dot. The third has no end line.
TEST_F(BeckyXtractorTest, ListsOneRowPerEndedMessageWithDecodedCells) {
  UseStore(
      "From: Ann <ann@example.org>\r\n"
      "To: Bob Example <bob@example.org>\r\n"
      "Subject: " +
      kJapaneseSubject +
      "\r\n"
      "Date: Thu, 23 Jul 2009 10:11:12 +0900\r\n"
      "\r\n"
      "To: not@the.recipient\r\n"
      "first body\r\n"
      ".\r\n"
      "\r\n"
      "Subject: =?UTF-8?Q?caf=C3=A9?=\r\n"
      " and more\r\n"
      "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
      "\r\n"
      "..not an end\r\n"
      ".  \t\r\n"
      "Subject: never ended\r\n"
      "\r\n"
      "tail\r\n");
  const std::vector<MessageRow> rows = List();
  // Three headers but two rows: a message counts once its end line is found.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].subject, kJapaneseUtf8);
  // The name is what stands before the '<', with its space kept; the address goes to its own cell.
  EXPECT_EQ(rows[0].from, "Ann ");
  EXPECT_EQ(rows[0].email, "ann@example.org");
  EXPECT_EQ(rows[0].to, "bob@example.org");
  EXPECT_EQ(rows[0].date, "Thu, 23 Jul 2009 10:11:12 +0900");
  EXPECT_EQ(rows[0].icon, -1);
  // Values do not carry over from the message before.
  EXPECT_EQ(rows[1].subject, "caf\xc3\xa9 and more");
  EXPECT_EQ(rows[1].from, "J\xc3\xbcrgen ");
  EXPECT_EQ(rows[1].email, "j@example.org");
  EXPECT_EQ(rows[1].to, "");
  EXPECT_EQ(rows[1].date, "");

  const Mail first = Read(0);
  EXPECT_EQ(first.textBody, "To: not@the.recipient\r\nfirst body\r\n");
  // No line of this message ends in a dot, so a match here could come just from the end line.
  EXPECT_EQ(first.rawMessage.find(".\r\n"), std::string::npos);
  // The doubled dot stays as stored; it is not reduced to one.
  EXPECT_EQ(Read(1).textBody, "..not an end\r\n");
  // Index 2 is one past the last row, where the unended message would be, and gives an empty
  // message.
  EXPECT_EQ(Read(2).rawMessage, "");
}

struct BeckyCase {
  const char* name;
  std::string store;
  std::vector<std::string> subjects;
};

void PrintTo(const BeckyCase& c, std::ostream* os) { *os << c.name; }

// The fixture already brings the gtest test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring that class in a second time.
class BeckyStoreTest : public BeckyXtractorTest, public testing::WithParamInterface<BeckyCase> {};

TEST_P(BeckyStoreTest, ListsTheEndedMessages) {
  UseStore(GetParam().store);
  EXPECT_EQ(Subjects(List()), GetParam().subjects);
}

// A last dot ends its message even without a line end after it. BinaryJunk gives its length, 8,
// because it starts with a zero byte; neither of its lines is an end line, as one has bytes before
// the dot and the other an x after it. A subject of 70000 characters is cut to 2047.
INSTANTIATE_TEST_SUITE_P(
    Stores, BeckyStoreTest,
    testing::Values(BeckyCase{"Empty", "", {}}, BeckyCase{"LastMessageWithoutEndLine", "Subject: a\n\nb\n", {}},
                    BeckyCase{"EndLineWithoutLineEnd", "Subject: a\n\nb\n.", {"a"}},
                    BeckyCase{"LineFeedsOnly", "Subject: a\n\nb\n.\nSubject: b\n\n.\n", {"a", "b"}},
                    BeckyCase{"EmptyLinesBeforeTheHeader", "\n\nSubject: a\n\n.\n", {"a"}},
                    BeckyCase{"BinaryJunk", std::string("\0\xff\x01.\n.x\n", 8), {}},
                    BeckyCase{
                        "LongSubject", "Subject: " + std::string(70000, 's') + "\n.\n", {std::string(2047, 's')}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
