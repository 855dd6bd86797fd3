// The command line of postvane: each switch, the values after "-lang" and
// "-mailbox", and which window comes first, against a recording surface.
#include "postvane/commandline.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/postvane/support/logcapture.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::LogCapture;

// Turns each call into one line of text, so a single comparison checks which calls came, with what
// values and in what order.
class RecordingSurface : public StartupSurface {
 public:
  void ShowUsage() override { calls.push_back("usage"); }
  void SetLanguage(const std::string& language) override { calls.push_back("lang " + language); }
  void ShowRemovableOnly() override { calls.push_back("removable only"); }
  void AddMailFile(const std::string& path) override { calls.push_back("add " + path); }
  // Writes the client as its enum number, which ties the "open" lines of the table to the order of
  // MailClientType: 0 for .dbx, 1 for .pst, 2 for .mbx, 3 for an mbox, 4 for .bmf and 5 for .eml.
  void OpenStores(MailClientType type) override { calls.push_back("open " + std::to_string(static_cast<int>(type))); }
  void ShowChooserLockedAt(const std::string& folder) override { calls.push_back("chooser at " + folder); }
  void ShowCannotOpen(const std::string& text) override { calls.push_back("cannot open: " + text); }
  std::vector<std::string> calls;
};

// One command line and what it must cause. The name becomes part of the test's name, so it has to
// be unique and made of letters, digits or underscores. The two flags default to false, and rows
// leave them out where that is expected.
struct CommandLineCase {
  const char* name;
  std::vector<std::string> args;  // "@" stands for the test's folder
  std::vector<std::string> calls;
  bool quit = false;
  bool mailboxRead = false;
};

class CommandLineTest : public testing::TestWithParam<CommandLineCase> {
 protected:
  void SetUp() override {
    for (const char* name : {"inbox.dbx", "box.pst", "notes.txt", "mail.MBX", "a.bmf", "m.eml", "noext"})
      testsupport::WriteFileText(dir_.File(name), "x");
    // Has no extension, so its first line decides: "From " with a blank marks an mbox. The file
    // "message" below begins with "From:", a mail header, and must be refused.
    testsupport::WriteFileText(dir_.File("Inbox"), "From a@example.org Sat Jan  1 00:00:00 2005\nSubject: x\n\nbody\n");
    testsupport::WriteFileText(dir_.File("message"), "From: a@example.org\nSubject: x\n\nbody\n");
    // A FIFO with a mail store's extension; opening it to read would block, as nothing writes to
    // it.
    ASSERT_EQ(mkfifo(dir_.File("pipe.dbx").c_str(), 0600), 0);
  }
  std::string Expand(const std::string& s) const {
    std::string out = s;
    // Searches from the start again after each replacement, so it ends only if the folder's path
    // holds no "@" itself.
    for (size_t at; (at = out.find('@')) != std::string::npos;) out.replace(at, 1, dir_.Path());
    return out;
  }
  testsupport::TempDir dir_;
};

TEST_P(CommandLineTest, ActsOnTheWindows) {
  const CommandLineCase& c = GetParam();
  std::vector<std::string> args;
  for (const std::string& a : c.args) args.push_back(Expand(a));
  std::vector<std::string> expected;
  // The expected calls are expanded too. This includes the texts from CannotOpenText, which the
  // table builds while the path still has its "@".
  for (const std::string& call : c.calls) expected.push_back(Expand(call));
  LogCapture log;
  RecordingSurface surface;
  const CommandLineResult result = ReadCommandLine(args, surface);
  EXPECT_EQ(surface.calls, expected);
  EXPECT_EQ(result.quit, c.quit);
  EXPECT_EQ(result.mailboxRead, c.mailboxRead);
}

// Usage asks to quit, yet later arguments are still read. A mailbox of an unknown kind ends the
// reading: in MailboxOtherKindSaysWhyAndEnds the "-lang ja" after it causes no call. A path that
// is missing, a folder or a FIFO is no error but leads to the chooser. In each row with a mailbox
// path the file is added before anything is opened or shown.
const CommandLineCase kCases[] = {
    {"NoArguments", {}, {}},
    {"Usage", {"/?"}, {"usage"}, true},
    {"UsageStillReadsTheRest", {"/?", "-lang", "ja"}, {"usage", "lang ja"}, true},
    {"RemovableOnly", {"-showremovableonly"}, {"removable only"}},
    {"LastLanguageWins", {"-lang", "ja", "-lang", "ge"}, {"lang ja", "lang ge"}},
    {"SwitchesCompareWithCase", {"-LANG", "ja", "-Mailbox", "@/inbox.dbx"}, {}},
    {"DriveLetterIsSkipped", {"C:"}, {}},
    {"LangWithoutValue", {"-lang"}, {}},
    {"LangValueMayBeginWithDash", {"-lang", "-x"}, {"lang -x"}},
    {"LangOutsideTheFolderIsIgnored", {"-lang", "../../etc/passwd"}, {}},
    {"LangWithSlashIsIgnored", {"-lang", "sub/en"}, {}},
    {"MailboxWithoutPath", {"-mailbox"}, {}},
    {"MailboxDbx", {"-mailbox", "@/inbox.dbx"}, {"add @/inbox.dbx", "open 0"}, false, true},
    {"MailboxLowerCasePst", {"-mailbox", "@/box.pst"}, {"add @/box.pst", "open 1"}, false, true},
    {"MailboxUpperCaseMbx", {"-mailbox", "@/mail.MBX"}, {"add @/mail.MBX", "open 2"}, false, true},
    {"MailboxBecky", {"-mailbox", "@/a.bmf"}, {"add @/a.bmf", "open 4"}, false, true},
    {"MailboxEml", {"-mailbox", "@/m.eml"}, {"add @/m.eml", "open 5"}, false, true},
    {"MailboxOtherKindSaysWhyAndEnds",
     {"-mailbox", "@/notes.txt", "-lang", "ja"},
     {"add @/notes.txt", "cannot open: " + CannotOpenText("@/notes.txt")},
     true,
     true},
    {"MailboxWithoutExtensionSaysWhyAndEnds",
     {"-mailbox", "@/noext"},
     {"add @/noext", "cannot open: " + CannotOpenText("@/noext")},
     true,
     true},
    {"MailboxMessageFileIsNoMbox",
     {"-mailbox", "@/message"},
     {"add @/message", "cannot open: " + CannotOpenText("@/message")},
     true,
     true},
    {"MailboxNetscapeMboxWithoutExtension", {"-mailbox", "@/Inbox"}, {"add @/Inbox", "open 3"}, false, true},
    {"MailboxFolder", {"-mailbox", "@"}, {"add @", "chooser at @"}, false, true},
    {"MailboxFifoIsNoFile", {"-mailbox", "@/pipe.dbx"}, {"add @/pipe.dbx", "chooser at @/pipe.dbx"}, false, true},
    {"MailboxMissing", {"-mailbox", "@/gone.dbx"}, {"add @/gone.dbx", "chooser at @/gone.dbx"}, false, true},
    {"EveryArgumentInOrder",
     {"-showremovableonly", "-lang", "ja", "-mailbox", "@/inbox.dbx"},
     {"removable only", "lang ja", "add @/inbox.dbx", "open 0"},
     false,
     true},
};

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CommandLineCase>& info) {
                           return std::string(info.param.name);
                         });

// The table shows just that a refused language makes no call; here the log must also name the
// refused value.
TEST(CommandLine, IgnoredLanguageIsLogged) {
  LogCapture log;
  RecordingSurface surface;
  ReadCommandLine({"-lang", "../x"}, surface);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("../x"), std::string::npos);
}

// Letters, digits, "_" and "-" are accepted. Dots and slashes are not, so a name cannot lead out
// of the language folder; empty names, blanks and non-ASCII bytes are refused as well.
TEST(CommandLine, LanguageNames) {
  EXPECT_TRUE(IsLanguageName("en"));
  EXPECT_TRUE(IsLanguageName("pt_BR-x1"));
  for (const char* bad : {"", ".", "..", "a/b", "a.b", "en ", "\xC3\xA9"}) EXPECT_FALSE(IsLanguageName(bad)) << bad;
}

}  // namespace
