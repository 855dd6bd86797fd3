// The memory a message takes to parse stays within a few times its size,
// also for messages of a great many header lines or parts. Each message is
// parsed in a child process whose peak resident size is compared before and
// after the parse; the header lines of an attached message and a very long
// header line count too. What the cap leaves out is named in the activity log.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <regex>
#include <string>

#include "postvane/mail.h"
#include "postvane/mailparser.h"
#include "postvane/mimeparser.h"
#include "tests/postvane/support/logcapture.h"

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PARSEMEMORY_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(PARSEMEMORY_UNDER_ASAN)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The growth of the peak resident size, in bytes, while a child process
// parses text; -1 when the child failed.
int64_t PeakGrowthOfParse(const std::string& text, size_t* attachments) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    close(fds[0]);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    Mail mail;
    ParseMailText(text, mail);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const int64_t report[2] = {static_cast<int64_t>(after.ru_maxrss - before.ru_maxrss) * 1024,
                               static_cast<int64_t>(mail.attachments.size())};
    const bool written = write(fds[1], report, sizeof report) == static_cast<ssize_t>(sizeof report);
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  int64_t report[2] = {-1, 0};
  const bool read_ok = read(fds[0], report, sizeof report) == static_cast<ssize_t>(sizeof report);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read_ok || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  *attachments = static_cast<size_t>(report[1]);
  return report[0];
}

struct MemoryShapeCase {
  const char* name;
  std::string (*make)();
  size_t minAttachments;  // parts that must still come through
};

void PrintTo(const MemoryShapeCase& c, std::ostream* os) { *os << c.name; }

std::string ManyHeaderLines() {
  std::string text = "From: a@example.org\r\nSubject: many header lines\r\n";
  for (int i = 0; i < 1000000; ++i) text += "X-Line: " + std::to_string(i) + "\r\n";
  return text + "\r\nbody\r\n";
}

std::string ManyParts() {
  std::string text =
      "From: a@example.org\r\nSubject: many parts\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"SEP\"\r\n\r\n";
  for (int i = 0; i < 150000; ++i)
    text += "--SEP\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
            ".bin\"\r\n\r\nx\r\n";
  return text + "--SEP--\r\n";
}

// The same header lines in a message attached to a message.
std::string ManyNestedHeaderLines() {
  std::string text =
      "From: a@example.org\r\nSubject: nested header lines\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"SEP\"\r\n\r\n"
      "--SEP\r\nContent-Type: text/plain\r\n\r\nsee attached\r\n"
      "--SEP\r\nContent-Type: message/rfc822; name=\"inner.eml\"\r\n\r\n"
      "From: b@example.org\r\nSubject: inner\r\n";
  for (int i = 0; i < 1000000; ++i) text += "X-Line: " + std::to_string(i) + "\r\n";
  return text + "\r\ninner body\r\n--SEP--\r\n";
}

// One header line of 80 MB.
std::string OneLongHeaderLine() {
  std::string text = "From: a@example.org\r\nSubject: ";
  text.append(size_t{80} << 20, 'x');
  return text + "\r\n\r\nbody\r\n";
}

// A message of a few large attachments, which must not lose any.
std::string FewLargeParts() {
  std::string text =
      "From: a@example.org\r\nSubject: large parts\r\nMIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"SEP\"\r\n\r\n";
  const std::string line(76, 'A');
  for (int i = 0; i < 8; ++i) {
    text += "--SEP\r\nContent-Type: application/octet-stream; name=\"f" + std::to_string(i) +
            ".bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    for (int k = 0; k < 20000; ++k) text += line + "\r\n";
  }
  return text + "--SEP--\r\n";
}

class ParseMemory : public testing::TestWithParam<MemoryShapeCase> {};

TEST_P(ParseMemory, StaysWithinAFewTimesTheMessageSize) {
  // AddressSanitizer's red zones and its quarantine of freed blocks are part
  // of the peak resident size, so the parse's own memory cannot be told.
  if (kUnderAddressSanitizer) GTEST_SKIP() << "peak memory is not the parse's own under AddressSanitizer";
  const std::string text = GetParam().make();
  size_t attachments = 0;
  const int64_t growth = PeakGrowthOfParse(text, &attachments);
  ASSERT_GE(growth, 0);
  // The parse keeps the message as it was stored, its bodies and its
  // attachments: a few copies of the text, and no more.
  const int64_t limit = 8 * static_cast<int64_t>(text.size()) + (int64_t{32} << 20);
  EXPECT_LE(growth, limit) << "message of " << text.size() << " bytes";
  EXPECT_GE(attachments, GetParam().minAttachments);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ParseMemory,
                         testing::Values(MemoryShapeCase{"ManyHeaderLines", ManyHeaderLines, 0},
                                         MemoryShapeCase{"ManyNestedHeaderLines", ManyNestedHeaderLines, 1},
                                         MemoryShapeCase{"OneLongHeaderLine", OneLongHeaderLine, 0},
                                         MemoryShapeCase{"ManyParts", ManyParts, 1000},
                                         MemoryShapeCase{"FewLargeParts", FewLargeParts, 8}),
                         [](const testing::TestParamInfo<MemoryShapeCase>& info) {
                           return std::string(info.param.name);
                         });

struct LeftOutCase {
  const char* name;
  std::string (*make)();
  const char* leftOut;  // what the log line counts
  size_t atLeast;       // and at least how many
};

void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class ParseLeftOut : public testing::TestWithParam<LeftOutCase> {};

// One log line names the message and counts what was left out of it.
TEST_P(ParseLeftOut, OneLogLineSaysWhatWasLeftOut) {
  const std::string text = GetParam().make();
  postvane_test::LogCapture log;
  Mail mail;
  ParseMailText(text, mail, "message 7 of inbox.mbx");
  ASSERT_EQ(log.lines.size(), 1u);
  std::smatch match;
  const std::regex pattern(std::string("message 7 of inbox\\.mbx: ([0-9]+) ") + GetParam().leftOut + " left out.*");
  ASSERT_TRUE(std::regex_match(log.lines[0], match, pattern)) << log.lines[0];
  EXPECT_GE(std::stoull(match[1].str()), GetParam().atLeast);
}

// A message within its budget leaves no line.
TEST(ParseWithinBudget, NothingLeftOutLogsNothing) {
  postvane_test::LogCapture log;
  Mail mail;
  ParseMailText(FewLargeParts(), mail, "message 1 of inbox.mbx");
  EXPECT_TRUE(log.lines.empty());
}

// Of the million header lines and the 150000 parts, most are past the budget.
INSTANTIATE_TEST_SUITE_P(Shapes, ParseLeftOut,
                         testing::Values(LeftOutCase{"ManyHeaderLines", ManyHeaderLines, "header lines", 900000},
                                         LeftOutCase{"ManyNestedHeaderLines", ManyNestedHeaderLines, "header lines",
                                                     900000},
                                         LeftOutCase{"ManyParts", ManyParts, "parts", 100000}),
                         [](const testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });

// A header line longer than the parser takes keeps its start, and the log
// says so.
TEST(ParseLongHeaderLine, KeepsItsStartAndLogsTheCut) {
  const std::string subject(3 * kMaxHeaderLineBytes, 'x');
  postvane_test::LogCapture log;
  Mail mail;
  ParseMailText("Subject: " + subject + "\r\nTo: b@example.org\r\n\r\nbody\r\n", mail, "message 2 of inbox.mbx");
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "message 2 of inbox.mbx: 1 header lines cut to their first " + std::to_string(kMaxHeaderLineBytes) + " bytes");
  const std::string kept = "<td>" + subject.substr(0, kMaxHeaderLineBytes - 9) + "</td>";
  EXPECT_NE(mail.headerHtml.find(kept), std::string::npos);
  EXPECT_EQ(mail.headerHtml.find(kept.substr(0, kept.size() - 5) + "x"), std::string::npos);
  EXPECT_NE(mail.headerHtml.find("b@example.org"), std::string::npos);
  EXPECT_EQ(mail.textBody, "body\r\n");
}

}  // namespace
