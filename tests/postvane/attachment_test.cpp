// Attachments: their safe names, saving them and the HTML body, and opening
// them through the launcher in a private temporary folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "postvane/filenames.h"
#include "postvane/files.h"
#include "postvane/launcher.h"
#include "postvane/mail.h"
#include "tests/postvane/support/logcapture.h"
#include "tests/support/testsupport.h"

namespace {

using postvane_test::LogCapture;

struct NameCase {
  std::string in;
  std::string out;
};

// The last component is what follows the last slash, backslash or drive colon; if nothing usable
// is left, the name becomes "attachment". Leading dots turn into underscores, one for one:
// "../../.bashrc" gives ".bashrc", then "_bashrc". Control and direction characters are dropped,
// not replaced.
TEST(SafeAttachmentName, KeepsOnlyASafeLastComponent) {
  // Some literals are split in two because a hex escape takes in every hex digit that follows:
  // "\x7Fd" would be one escape, not a byte and a letter.
  const NameCase cases[] = {
      {"report.pdf", "report.pdf"},
      {"..\\..\\boot.ini", "boot.ini"},
      {"../../.bashrc", "_bashrc"},
      {"/etc/passwd", "passwd"},
      {"C:evil.exe", "evil.exe"},
      {"dir/", "attachment"},
      {"", "attachment"},
      {".", "attachment"},
      {"..", "attachment"},
      {"...x", "___x"},
      {"a\tb\nc\x7F" "d", "abcd"},
      {"\xC2\x85" "x", "x"},                                        // C1 control NEL
      {"invoice\xE2\x80\xAE" "fdp.exe", "invoicefdp.exe"},          // right-to-left override
      {"\xE8\xA1\xA8\xE7\xA4\xBA.txt", "\xE8\xA1\xA8\xE7\xA4\xBA.txt"},  // 表示.txt stays whole
      {"caf\xE9.txt", "caf\xC3\xA9.txt"},                           // not UTF-8: Windows-1252
  };
  for (const NameCase& c : cases) EXPECT_EQ(SafeAttachmentName(c.in), c.out) << c.in;
}

TEST(SafeAttachmentName, CutsLongNamesKeepingTheExtension) {
  std::string stem;
  for (int i = 0; i < 200; ++i) stem += "\xC3\xA9";  // 400 bytes
  const std::string safe = SafeAttachmentName(stem + ".pdf");
  EXPECT_LE(safe.size(), 255u);
  EXPECT_EQ(safe.substr(safe.size() - 4), ".pdf");
  // 255 bytes less 4 for ".pdf" leave 251, but each character here takes two bytes. The cut falls
  // back to 250, or 125 whole characters, so that none is split.
  EXPECT_EQ(safe, stem.substr(0, 250) + ".pdf");
}

// Stands in for a real launcher: it notes the argument list and starts nothing. A call is recorded
// even when ok is false, the value that makes Start report failure.
class RecordingLauncher : public Launcher {
 public:
  bool Start(const std::vector<std::string>& argv) const override {
    started.push_back(argv);
    return ok;
  }
  // Mutable because Start is const in the interface and still has to record.
  mutable std::vector<std::vector<std::string>> started;
  bool ok = true;
};

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Uses lstat, so a link would show its own mode and not that of its target. The mask drops the
// file type bits and keeps the permissions.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A save makes a new file; an existing one is rewritten only when asked to.
TEST(Attachment, SavesANewFileAndReplacesOnlyWhenAsked) {
  testsupport::TempDir dir;
  // The length is given because the data begins with a NUL byte, at which a plain C string would
  // end.
  const Attachment a("x.bin", Bytes(std::string("\0\1\2zz", 5)));
  EXPECT_EQ(a.size(), 5u);
  EXPECT_EQ(a.SaveAttachment(dir.Path()), FolderWrite::kWritten);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("x.bin")), a.data());
  // Longer than the five bytes of the attachment, so a replace that left the old tail in place
  // would fail the last comparison.
  testsupport::WriteFileText(dir.File("x.bin"), "an older and longer content");
  EXPECT_EQ(a.SaveAttachment(dir.Path()), FolderWrite::kExists);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("x.bin")), Bytes("an older and longer content"));
  EXPECT_EQ(a.SaveAttachment(dir.Path(), true), FolderWrite::kWritten);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("x.bin")), a.data());
}

TEST(Attachment, WritingFailsOnALinkOrMissingFolder) {
  testsupport::TempDir dir;
  // Has to exist before the saves, since it collects the lines they log.
  LogCapture log;
  const Attachment a("link", Bytes("data"));
  const std::string target = dir.File("target");
  testsupport::WriteFileText(target, "keep");
  const std::string link = dir.File("link");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  // A link of the name exists: it is not followed, not even to replace.
  EXPECT_EQ(a.SaveAttachment(dir.Path()), FolderWrite::kExists);
  EXPECT_EQ(a.SaveAttachment(dir.Path(), true), FolderWrite::kFailed);
  EXPECT_EQ(testsupport::ReadFileBytes(target), Bytes("keep"));
  EXPECT_EQ(a.SaveAttachment(dir.File("none")), FolderWrite::kFailed);
  // Just the two kFailed results log a line; finding an existing name is an ordinary answer and
  // logs nothing.
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_EQ(log.lines[0], "error writing to file: " + link);
  EXPECT_EQ(log.lines[1], "error writing to file: " + dir.File("none/link"));
}

// The copies that were opened go with the temporary folder.
TEST(Attachment, OpenedCopiesAreRemovedWithTheTemporaryFolder) {
  testsupport::TempDir dir;
  RecordingLauncher launcher;
  {
    // The inner block ends the folder's life while the launcher, declared outside, still holds the
    // paths to check.
    PrivateTempFolder temp(dir.Path());
    ASSERT_TRUE(Attachment("a.txt", Bytes("a")).OpenAttachment(launcher, temp));
    ASSERT_TRUE(Attachment("b.txt", Bytes("b")).OpenAttachment(launcher, temp));
  }
  ASSERT_EQ(launcher.started.size(), 2u);
  for (const auto& argv : launcher.started) EXPECT_FALSE(std::filesystem::exists(argv[1])) << argv[1];
  // Not just the copies but the folders made for them must be gone.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

TEST(Attachment, OpensAPrivateCopyThroughTheLauncher) {
  testsupport::TempDir dir;
  PrivateTempFolder temp(dir.Path());
  RecordingLauncher launcher;
  const Attachment a("..\\report.pdf", Bytes("%PDF"));
  ASSERT_TRUE(a.OpenAttachment(launcher, temp));
  ASSERT_TRUE(a.OpenAttachment(launcher, temp));  // the same name again
  ASSERT_EQ(launcher.started.size(), 2u);
  // The layout is the given folder, a private folder, one more folder, then the file. The extra
  // level lets both copies keep the name "report.pdf" without colliding. Folders are 0700 and
  // files 0600, so other users can neither list nor read them.
  for (const auto& argv : launcher.started) {
    ASSERT_EQ(argv.size(), 2u);
    EXPECT_EQ(argv[0], "xdg-open");
    const std::filesystem::path file(argv[1]);
    EXPECT_EQ(file.filename(), "report.pdf");
    EXPECT_EQ(testsupport::ReadFileBytes(file), a.data());
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(file.parent_path()), 0700u);
    EXPECT_EQ(ModeOf(file.parent_path().parent_path()), 0700u);
    EXPECT_EQ(file.parent_path().parent_path().parent_path(), dir.Path());
  }
  EXPECT_NE(launcher.started[0][1], launcher.started[1][1]);
}

TEST(Attachment, OpenFailsWithoutATemporaryFolder) {
  LogCapture log;
  // Construction does not report the bad path; the failure comes out of OpenAttachment, which then
  // must not reach the launcher.
  PrivateTempFolder temp("/nonexistent/folder");
  RecordingLauncher launcher;
  const Attachment a("x.txt", Bytes("x"));
  EXPECT_FALSE(a.OpenAttachment(launcher, temp));
  EXPECT_TRUE(launcher.started.empty());
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "cannot get temp path");
}

TEST(Attachment, OpenFailsWhenTheLauncherCannotStart) {
  testsupport::TempDir dir;
  LogCapture log;
  PrivateTempFolder temp(dir.Path());
  RecordingLauncher launcher;
  launcher.ok = false;
  EXPECT_FALSE(Attachment("x.txt", Bytes("x")).OpenAttachment(launcher, temp));
  // The launcher itself logs nothing here, so the one line comes from the attachment code.
  EXPECT_EQ(log.lines.size(), 1u);
}

TEST(SpawnLauncher, RunsAnArgumentListWithoutShell) {
  testsupport::TempDir dir;
  // A shell would split this name and run the command in it.
  const std::string made = dir.File("a file; echo $HOME `id` >x");
  ASSERT_TRUE(SpawnLauncher().Start({"touch", made}));
  // Start returns once the program is running, not when it has ended, so the test polls for the
  // file: at most 500 waits of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(made); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(made));
  // A program that cannot be executed must be reported by Start itself, and an empty list has no
  // program to run.
  EXPECT_FALSE(SpawnLauncher().Start({"/nonexistent/program"}));
  EXPECT_FALSE(SpawnLauncher().Start({}));
}

// The saved bytes depend on text and charset. Plain ASCII is written as it is, other text in the
// default charset gets the UTF-8 mark EF BB BF in front, and a Shift_JIS body keeps its bytes
// without a mark.
TEST(Mail, SavesTheHtmlBody) {
  testsupport::TempDir dir;
  Mail mail;
  mail.htmlBody = "<p>plain ascii</p>";
  ASSERT_TRUE(mail.SaveHtmlBody(dir.File("a.html")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("a.html")), Bytes(mail.htmlBody));
  mail.htmlBody = "<p>caf\xC3\xA9</p>";
  ASSERT_TRUE(mail.SaveHtmlBody(dir.File("b.html")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("b.html")), Bytes("\xEF\xBB\xBF" + mail.htmlBody));
  // One two-byte Shift_JIS character; these bytes are not valid UTF-8, so a conversion or a mark
  // would show in the comparison.
  mail.htmlBody = "<p>\x82\xC6</p>";
  mail.htmlCharset = kShiftJisCharset;
  ASSERT_TRUE(mail.SaveHtmlBody(dir.File("c.html")));
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("c.html")), Bytes(mail.htmlBody));
  LogCapture log;
  EXPECT_FALSE(mail.SaveHtmlBody(dir.File("none/d.html")));
  EXPECT_EQ(log.lines.size(), 1u);
}

}  // namespace
