/*
 * Checks starting programs, opening documents and addresses, and showing the help, by running real
 * commands. Several tests let touch make a file named after its argument, so a name that appears
 * in the temporary folder proves how the parameters were split. The fixture routes log lines and
 * message boxes into recorders, where failures are looked up. Launch results above 32 mean a
 * start, lower ones an error. Started programs run on their own, so the tests poll for their
 * effects instead of expecting them at return.
 */
#include "core/execute.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "core/debugbox.h"
#include "core/help.h"
#include "core/msgbox.h"
#include "core/textconv.h"
#include "platform/launcher.h"
#include "platform/progpath.h"
#include "tests/support/testsupport.h"

namespace {

using testsupport::U16;

// Waits up to five seconds for a file that a started program makes.
bool AppearsSoon(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Stands in for the log window: keeps the lines for Has, which looks for a part within a single
// line, and ignores size, position and caption.
class Lines : public IDebugBoxWindow {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}
  bool Has(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  std::vector<std::string> lines;
};

// Records a box and answers mrOk at once, so code that shows one does not wait for a user.
class Boxes : public IMessageBox {
 public:
  int Show(const std::u16string& text, const std::u16string& caption, MsgKind kind, unsigned buttons) override {
    shown.push_back({Utf16ToUtf8(text), Utf16ToUtf8(caption), kind, buttons});
    return mrOk;
  }
  struct Box {
    std::string text, caption;
    MsgKind kind;
    unsigned buttons;
  };
  std::vector<Box> shown;
};

// The help's error box with text, or no box when text is empty.
void ExpectHelpBox(const Boxes& boxes, const std::string& text, const char* command) {
  if (text.empty()) {
    EXPECT_TRUE(boxes.shown.empty()) << command;
    return;
  }
  ASSERT_EQ(boxes.shown.size(), 1u) << command;
  EXPECT_EQ(boxes.shown[0].text, text);
  EXPECT_EQ(boxes.shown[0].caption, "Help");
  EXPECT_EQ(boxes.shown[0].kind, MsgKind::Error);
}

class ExecuteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DebugBox = &log;
    log.SetWindow(&lines);
    DebugLevel = 3;
    MessageBoxSink = &boxes;
  }
  // The recorders are members, so the globals must let go of them before they are destroyed. The
  // opener is set back because a test replaces it.
  void TearDown() override {
    DebugBox = nullptr;
    MessageBoxSink = nullptr;
    SetDesktopOpener({"xdg-open"});
  }
  TDebugBox log;
  Lines lines;
  Boxes boxes;
  testsupport::TempDir dir;
};

TEST_F(ExecuteTest, ParamsWithBlanksAndQuotesStayWhole) {
  // touch makes one file per argument it gets.
  int r = ExecuteFileW(u"touch", u"\"two words\" plain \"semi;colon $(x)\"", U16(dir.Path()), SW_SHOW);
  EXPECT_GT(r, 32);
  EXPECT_TRUE(AppearsSoon(dir.File("semi;colon $(x)")));
  EXPECT_TRUE(AppearsSoon(dir.File("two words")));
  EXPECT_TRUE(AppearsSoon(dir.File("plain")));
  EXPECT_TRUE(lines.Has("helpers.ExecuteFileW: filename=touch, params=\"two words\" plain"));
  EXPECT_TRUE(lines.Has("showcmd=5"));
}

TEST_F(ExecuteTest, ArgumentListPassesQuotesThrough) {
  const std::u16string name = U16("say \"hi\" 'there'");
  // The list holds finished arguments, so the quotes are part of the file name, whereas
  // ExecuteFileW uses them to group words.
  EXPECT_GT(ExecuteFileArgsW(u"touch", {name}, U16(dir.Path()), SW_SHOW), 32);
  EXPECT_TRUE(AppearsSoon(dir.File("say \"hi\" 'there'")));
}

TEST_F(ExecuteTest, ProgramInWorkingFolderAndErrors) {
  // A plain name is looked for in the working folder first.
  const std::string script = dir.File("maker");
  testsupport::WriteFileText(script, "#!/bin/sh\ntouch made-by-maker\n");
  // The script needs the execute bit to be started. It makes its file by a relative name, so that
  // file also shows which folder it ran in.
  chmod(script.c_str(), 0755);
  EXPECT_GT(ExecuteFileW(u"maker", u"", U16(dir.Path()), SW_SHOW), 32);
  EXPECT_TRUE(AppearsSoon(dir.File("made-by-maker")));

  struct Case {
    std::u16string file, folder;
    int want;
  } cases[] = {
      {u"no-such-program-here", u"", SE_ERR_FNF},
      {u"", u"", SE_ERR_FNF},
      {U16(dir.File("missing.txt")), u"", SE_ERR_FNF},
      {u"touch", U16(dir.File("no-such-folder")), SE_ERR_FNF},
  };
  for (const Case& c : cases) {
    lines.lines.clear();
    EXPECT_EQ(ExecuteFileW(c.file, u"x", c.folder, SW_SHOW), c.want) << Utf16ToUtf8(c.file);
    EXPECT_TRUE(lines.Has("helpers.ExecuteFile: ERROR! result=" + std::to_string(c.want)));
  }
}

TEST_F(ExecuteTest, DocumentsFoldersAndAddressesGoToTheDesktopOpener) {
  // The opener copies its target into a folder, so the test can see it.
  std::filesystem::create_directory(dir.File("seen"));
  // The opener's target is added as the last argument, so -t names the destination first; -r lets
  // cp take the folder as well as the document.
  SetDesktopOpener({"cp", "-r", "-t", dir.File("seen")});
  testsupport::WriteFileText(dir.File("doc.txt"), "text");
  std::filesystem::create_directory(dir.File("folder"));
  EXPECT_GT(ExecuteFileW(U16(dir.File("doc.txt")), u"ignored", u"", SW_SHOW), 32);
  EXPECT_GT(ExecuteFileW(u"folder", u"", U16(dir.Path()), SW_SHOW), 32);
  EXPECT_TRUE(AppearsSoon(dir.File("seen/doc.txt")));
  EXPECT_TRUE(AppearsSoon(dir.File("seen/folder")));

  SetDesktopOpener({"touch"});
  EXPECT_GT(ExecuteFileW(u"https://example.invalid/a b", u"", U16(dir.Path()), SW_SHOW), 32);
}

TEST_F(ExecuteTest, RunProcessWaitsAndReportsExitCode) {
  // test gets three arguments for "a b" = "a b" and exits with 0; without the first pair of quotes
  // it gets four, a and b apart, and exits with 2.
  struct Case {
    const char* cmd;
    bool started;
    uint32_t exitCode;
  } cases[] = {
      {"true", true, 0},
      {"false", true, 1},
      {"test \"a b\" = \"a b\"", true, 0},  // one argument each side, or test fails
      {"test a b = \"a b\"", true, 2},
      {"no-such-program-here", false, 0},
  };
  for (const Case& c : cases) {
    // A start value that the call has to overwrite: a code still at 12345 would show that none was
    // stored.
    uint32_t code = 12345, pid = 0;
    errno = 0;
    EXPECT_EQ(RunProcess(c.cmd, SW_HIDE, true, &code, &pid), c.started) << c.cmd;
    if (c.started) {
      EXPECT_EQ(code, c.exitCode) << c.cmd;
      EXPECT_GT(pid, 0u);
    } else {
      EXPECT_EQ(errno, ENOENT);
    }
  }
  uint32_t code = 0, pid = 0;
  ASSERT_TRUE(RunProcess("sleep 0.2", SW_HIDE, false, &code, &pid));
  // The call does not wait, so sleep is still running and 259 comes back in place of its exit
  // code.
  EXPECT_EQ(code, 259u);
  EXPECT_GT(pid, 0u);
}

TEST_F(ExecuteTest, BrowserCommandArguments) {
  // The address replaces %s whole, blanks and quotes included, and is not scanned again: a %s
  // inside it stays. %d, %n and %% are passed on as they are, and a command without %s gets no
  // address.
  struct Case {
    const char* cmd;
    const char* address;
    std::vector<std::string> args;
  } cases[] = {
      {"firefox %s", "file:///a b/c", {"firefox", "file:///a b/c"}},
      {"\"/opt/my browser\" --url=%s --x", "u", {"/opt/my browser", "--url=u", "--x"}},
      {"b %s %d %n %%", "\"q\" %s", {"b", "\"q\" %s", "%d", "%n", "%%"}},
      {"nothing-to-fill", "u", {"nothing-to-fill"}},
      {"", "u", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(BrowserCommandArgs(c.cmd, c.address), c.args) << c.cmd;
}

TEST_F(ExecuteTest, BrowserCommandAddressStaysOneArgument) {
  // The name holds quotes, blanks, $( ) and a semicolon, so a shell or a second split would turn
  // it into other names and the file would not appear.
  const std::string address = dir.File("web \"site\" $(id) %d; x");
  EXPECT_GT(LaunchBrowserCommand("touch %s", address, "TMainForm.MenuWebsiteLinkClick"), 32);
  EXPECT_TRUE(AppearsSoon(address));
  EXPECT_TRUE(lines.Has("TMainForm.MenuWebsiteLinkClick: executing touch " + address));
  EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ExecuteTest, BrowserCommandFailureShowsBox) {
  EXPECT_LE(LaunchBrowserCommand("no-such-browser %s", "http://x", "Help.OpenHelp"), 32);
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "Cannot launch: no-such-browser http://x");
  EXPECT_EQ(boxes.shown[0].kind, MsgKind::Error);
  EXPECT_EQ(boxes.shown[0].buttons, static_cast<unsigned>(mbOK));
  EXPECT_TRUE(lines.Has("Error 2 executing no-such-browser http://x"));
}

// The help is opened through a program that may be missing or find no
// browser (xdg-open ends at once with an error then); either way the user is
// told which program it was, and a program that runs on is left alone.
TEST_F(ExecuteTest, HelpSaysWhichProgramCannotShowIt) {
  const std::string address = HelpPageAddress("english/recovery.htm");
  // true ends well and sleep 5 outlasts the wait, so neither shows a box; the missing program and
  // false, which exits with 1, get different texts.
  struct Case {
    const char* command;
    std::string text;
  } cases[] = {
      {"true %s", ""},
      {"sleep 5", ""},
      {"no-such-opener %s", "Cannot show the help: the program \"no-such-opener\" is not installed."},
      {"false %s", "Cannot show the help: \"false\" found no program to open " + address + ". Install a web browser."},
  };
  for (const Case& c : cases) {
    boxes.shown.clear();
    const auto start = std::chrono::steady_clock::now();
    OpenHelp("english/recovery.htm", c.command);
    // 4 seconds is less than sleep 5 runs, so passing proves that the call does not wait for the
    // program to end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4)) << c.command;
    ExpectHelpBox(boxes, c.text, c.command);
  }
}

// An opener that takes longer than the help call waits (xdg-open trying
// every browser it knows on a busy machine) and then fails is reported the
// same way, through the delivery to the windows' thread; one that fails
// without a delivery set, or ends well, shows nothing later.
TEST_F(ExecuteTest, HelpReportsAnOpenerThatFailsLate) {
  const std::string address = HelpPageAddress("english/recovery.htm");
  // In sh -c the word after the script becomes $0, so the second sh takes that place and the
  // address becomes $1, which the script does not use.
  struct Case {
    const char* command;
    bool delivery;
    std::string text;
  } cases[] = {
      {"sh -c \"sleep 2.5; exit 3\" sh %s", true,
       "Cannot show the help: \"sh\" found no program to open " + address + ". Install a web browser."},
      {"sh -c \"sleep 2.5; exit 0\" sh %s", true, ""},
      {"sh -c \"sleep 2.5; exit 3\" sh %s", false, ""},
  };
  for (const Case& c : cases) {
    // Outlives the test when an opener ends late.
    struct Delivered {
      std::mutex mutex;
      std::vector<std::function<void()>> shows;
    };
    auto delivered = std::make_shared<Delivered>();
    if (c.delivery)
      SetHelpFailureDelivery([delivered](std::function<void()> show) {
        std::lock_guard<std::mutex> lock(delivered->mutex);
        delivered->shows.push_back(std::move(show));
      });
    boxes.shown.clear();
    OpenHelp("english/recovery.htm", c.command);
    EXPECT_TRUE(boxes.shown.empty()) << c.command;
    // Cleared before the opener ends, yet the first case still expects its box: the failure has to
    // go to the delivery that was set when OpenHelp was called.
    SetHelpFailureDelivery({});
    // The opener ends about half a second after the call returned.
    std::vector<std::function<void()>> shows;
    // A box that should come may take up to 20 seconds on a busy machine; where none should, the
    // loop watches for 2 seconds, well past the half second the opener still needs.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(c.text.empty() ? 2 : 20);
    while (shows.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      // Locked after the sleep, so a delivery is not held up for the 50 ms; swap then moves the
      // functions out, and they run later without the lock.
      std::lock_guard<std::mutex> lock(delivered->mutex);
      shows.swap(delivered->shows);
    }
    for (auto& show : shows) show();
    ExpectHelpBox(boxes, c.text, c.command);
  }
}

TEST(HelpPage, AddressInProgramFolder) {
  std::string folder = ProgramFolder();
  std::string addr = HelpPageAddress("index.htm#drive");
  EXPECT_EQ(addr.rfind("file:///", 0), 0u);
  EXPECT_TRUE(addr.ends_with("/help/index.htm#drive")) << addr;
  if (folder.find_first_of(" #?%") == std::string::npos) {
    EXPECT_EQ(addr, "file://" + folder + "help/index.htm#drive");
  }
}

}  // namespace
