// The Windows Live Mail reader: one file is one message.
#include "postvane/stores/livemailxtractor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/postvane/support/storefixture.h"

namespace {

using LiveMailXtractorTest = postvane_test::StoreFixture<LiveMailXtractor>;

TEST_F(LiveMailXtractorTest, ListsTheFileAsOneMessage) {
  // The body holds what could pass for a message border or a second header: a reply banner, From
  // and Subject lines and a line with a single dot. None of them may split the file or replace a
  // value of the real header.
  const std::string message =
      "From: =?UTF-8?Q?J=C3=BCrgen?= <j@example.org>\r\n"
      "To: <bob@example.org>\r\n"
      "Subject: Hello\r\n"
      "Date: Thu, 23 Jul 2009 10:11:12 +0000\r\n"
      "\r\n"
      "-----Original Message-----\r\n"
      "From: Someone Else <else@example.org>\r\n"
      "Subject: older\r\n"
      ".\r\n"
      "last line";
  UseStore(message);
  const std::vector<MessageRow> rows = List();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].subject, "Hello");
  EXPECT_EQ(rows[0].from, "J\xc3\xbcrgen ");
  EXPECT_EQ(rows[0].email, "j@example.org");
  EXPECT_EQ(rows[0].to, "<bob@example.org>");
  EXPECT_EQ(rows[0].date, "Thu, 23 Jul 2009 10:11:12 +0000");
  const Mail mail = Read(0);
  // The last line of the file has no line end; the reader completes it with "\r\n" and changes
  // nothing else.
  EXPECT_EQ(mail.rawMessage, message + "\r\n");
  EXPECT_EQ(mail.textBody,
            "-----Original Message-----\r\nFrom: Someone Else <else@example.org>\r\nSubject: older\r\n.\r\n"
            "last line\r\n");
}

TEST_F(LiveMailXtractorTest, AFileWithoutHeaderLinesListsOneRowOfEmptyCells) {
  // An empty file, text without a colon, and raw bytes. The explicit length 3 keeps the leading
  // zero byte, at which a plain literal would end.
  for (const std::string& store : {std::string(), std::string("just text\n"), std::string("\0\xff\n", 3)}) {
    UseStore(store);
    const std::vector<MessageRow> rows = List();
    ASSERT_EQ(rows.size(), 1u);
    // The joined text is empty only if each of the five cells is.
    EXPECT_EQ(rows[0].subject + rows[0].from + rows[0].email + rows[0].to + rows[0].date, "");
  }
}

TEST_F(LiveMailXtractorTest, AMissingFileListsAndReadsNothing) {
  // Nothing creates this file. Listing must give no row at all, unlike an empty file, which gives
  // one.
  reader_.SetMailFile(dir_.File("missing.eml"));
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(Read(0).rawMessage, "");
}

}  // namespace
