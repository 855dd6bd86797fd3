// The message lists of the text stores show subjects and senders with their
// encoded words decoded, as Python's email.header decodes them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "postvane/stores/beckyxtractor.h"
#include "postvane/stores/netscapextractor.h"
#include "tests/postvane/oracle.h"
#include "tests/postvane/support/rowlist.h"
#include "tests/support/testsupport.h"

namespace {

// Header values in the forms real clients write them; a "\n " is a fold.
const std::vector<std::string> kSubjects = {
    "=?utf-8?b?R3LDtsOfZW4gYXVzIEvDtmxu?=",
    "=?koi8-r?b?8NLJ18XUIMnaIO3P08vX2Q==?=",
    "=?iso-8859-1?q?Caf=E9_cr=E8me?=",
    "Re: =?utf-8?q?Caf=C3=A9?= ok",
    "=?UTF-8?B?0J/RgNC40LLQtdGCINC40Lcg0JzQvtGB0LrQstGLLCDRjdGC0L4g0LTQu9C4?=\n"
    " =?UTF-8?B?0L3QvdCw0Y8g0YLQtdC80LA=?=",
    "=?ISO-2022-JP?B?GyRCRnxLXDhsGyhC?=",
    "=?windows-1251?q?=CF=F0=E8=E2=E5=F2?=",
    "=?utf-8?q?split_=C3?= =?utf-8?q?=A9_across_words?=",
    "=?gb2312?b?1tDOxA==?=",
    "plain text subject",
    "=?utf-8?x?not a word?=",
};
// Every entry has an address in angle brackets; the Becky branch of the test cuts the address out
// between them and relies on that.
const std::vector<std::string> kSenders = {
    "=?utf-8?q?J=C3=BCrgen_M=C3=BCller?= <jm@example.org>",
    "=?koi8-r?b?7snLz8zByg==?= <n@example.org>",
    "Plain Name <plain@example.org>",
    "=?iso-8859-1?q?Andr=E9?= <andre@example.org>",
};

// Removes the line feed of a fold but keeps the blank after it, so "a\n b" becomes "a b". The
// oracle's input needs this, since a value that spanned two lines would count as two.
std::string Unfolded(std::string value) {
  for (size_t p; (p = value.find('\n')) != std::string::npos;) value.erase(p, 1);
  return value;
}

// The values the oracle decodes, one per line of a file.
std::vector<std::string> Decoded(const testsupport::TempDir& dir, const std::vector<std::string>& values) {
  // Both calls in the test write the same file name, so the second replaces the first; the first
  // results have been copied into strings by then.
  std::string lines;
  for (const std::string& v : values) lines += Unfolded(v) + "\n";
  const std::string path = dir.File("values");
  testsupport::WriteFileText(path, lines);
  std::vector<std::string> decoded;
  for (const postvane_test::OracleRecord& r : postvane_test::RunOracle("header", {path}))
    decoded.push_back(r.values.at(0));
  return decoded;
}

// Ties a reader to the function that writes its store format. Both are plain function pointers, so
// the lambdas given for make must not capture anything.
struct StoreKind {
  const char* name;
  std::unique_ptr<MailXtractor> (*make)();
  // The store text of messages with the given header block.
  std::string (*store)(const std::vector<std::string>& headers);
};

void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

std::string MboxStore(const std::vector<std::string>& headers) {
  std::string text;
  // Each header block ends in a line feed already, so the "\n" after it makes the blank line that
  // ends the header. The empty line after the body stands before the next separator.
  for (const std::string& h : headers) text += "From someone Thu Jul 23 10:11:12 2009\n" + h + "\nbody\n\n";
  return text;
}

std::string BeckyStore(const std::vector<std::string>& headers) {
  std::string text;
  // A line with a single dot ends each message. The "\r\n" after the block forms the blank line,
  // while the header lines keep bare line feeds, so the store mixes both line ends.
  for (const std::string& h : headers) text += h + "\r\nbody\r\n.\r\n";
  return text;
}

class ListDecodingTest : public testing::TestWithParam<StoreKind> {};

TEST_P(ListDecodingTest, SubjectsAndSendersAreDecodedAsPythonDecodesThem) {
  // The longer list sets the number of messages and the shorter one wraps around: with 11 subjects
  // and 4 senders, message 10 gets sender 10 % 4 = 2 and recipient 11 % 4 = 3.
  const size_t count = std::max(kSubjects.size(), kSenders.size());
  std::vector<std::string> headers;
  for (size_t i = 0; i < count; ++i) {
    std::string h = "Subject: " + kSubjects[i % kSubjects.size()] + "\n";
    h += "From: " + kSenders[i % kSenders.size()] + "\n";
    h += "To: " + kSenders[(i + 1) % kSenders.size()] + "\n";
    headers.push_back(h);
  }
  testsupport::TempDir dir;
  const std::string path = dir.File("store");
  testsupport::WriteFileText(path, GetParam().store(headers));
  std::unique_ptr<MailXtractor> reader = GetParam().make();
  reader->SetMailFile(path);
  postvane_test::RowList list;
  reader->ListMails(nullptr, list);

  const std::vector<std::string> subjects = Decoded(dir, kSubjects);
  const std::vector<std::string> senders = Decoded(dir, kSenders);
  // These sizes must hold before the loop: the expected values are picked by index modulo size, so
  // a lost or extra oracle line would shift them, and an empty list would divide by zero.
  ASSERT_EQ(subjects.size(), kSubjects.size());
  ASSERT_EQ(senders.size(), kSenders.size());
  ASSERT_EQ(list.rows.size(), count);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE("message " + std::to_string(i));
    const MessageRow& row = list.rows[i];
    EXPECT_EQ(row.subject, subjects[i % subjects.size()]);
    // The name cell keeps the blank before the bracket, so joining "Plain Name " and the address
    // gives back the whole decoded value.
    EXPECT_EQ(row.from + "<" + row.email + ">", senders[i % senders.size()]);
    const std::string& to = senders[(i + 1) % senders.size()];
    // Converted to std::string because comparing two const char* would compare addresses, not
    // text.
    if (std::string(GetParam().name) == "Mbox") {
      EXPECT_EQ(row.to, to);
    } else {
      EXPECT_EQ(row.to, to.substr(to.find('<') + 1, to.find('>') - to.find('<') - 1));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stores, ListDecodingTest,
    testing::Values(StoreKind{"Mbox", [] { return std::unique_ptr<MailXtractor>(new NetscapeXtractor); }, MboxStore},
                    StoreKind{"Becky", [] { return std::unique_ptr<MailXtractor>(new BeckyXtractor); }, BeckyStore}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
