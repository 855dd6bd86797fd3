// The real branding library build/app/liboem.so, loaded by the dynamic
// loader, driven through its exports with a settings object of the test.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/debugbox.h"
#include "core/oeminterfaces.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "core/strformat.h"
#include "core/textconv.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

// The closing slash lets file names be appended directly. kLibrary is built from this string, so
// it must stay below it: constants in one file are initialised from top to bottom.
const std::string kAppDir = std::string(TEST_APP_DIR) + "/";
const std::string kLibrary = kAppDir + "liboem.so";

// Settings kept in a map, keys compared without regard to case.
class MapSettings : public TOEMIniabstract {
 public:
  // Both parts of the key are put in upper case here and again in ReadString; the two must fold
  // alike or lookups would miss. Setting a key again replaces its value, which lets a test change
  // a setting between calls.
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    values_[{AsciiUpper(section), AsciiUpper(key)}] = value;
  }
  // The returned pointer leads into buffer_, which the next read overwrites, including ReadInteger
  // and ReadBool since they come through here. A caller that needs the text longer has to copy it
  // first.
  const char* ReadString(const char* section, const char* key, const char* def) noexcept override {
    auto it = values_.find({AsciiUpper(section), AsciiUpper(key)});
    buffer_ = it == values_.end() ? def : it->second;
    return buffer_.c_str();
  }
  int32_t ReadInteger(const char* section, const char* key, int32_t def) noexcept override {
    std::string v = ReadString(section, key, "");
    try {
      // A missing key and an empty value both give the default. stoi throws on text without a
      // number and on values out of range; the catch is needed because an exception leaving a
      // noexcept method would end the program.
      return v.empty() ? def : std::stoi(v);
    } catch (...) {
      return def;
    }
  }
  // Booleans are kept as numbers: "1" is true, "0" is false, and text such as "yes" falls back to
  // the default.
  bool ReadBool(const char* section, const char* key, bool def) noexcept override {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
  }
  // Writes are counted and not stored, so a test can show that the library leaves the settings
  // alone.
  void WriteString(const char*, const char*, const char*) noexcept override { ++writes; }
  void WriteBool(const char*, const char*, bool) noexcept override { ++writes; }
  void WriteInteger(const char*, const char*, int32_t) noexcept override { ++writes; }
  void* GetApplication() noexcept override { return nullptr; }
  // The library reaches the log through this pointer, so with null, or with no settings lent,
  // there is no window to write to.
  TDebugBox* GetDebugBox() noexcept override { return box; }
  TTranslation* GetTranslation() noexcept override { return nullptr; }
  TEncryptedIniFile* GetIniFile() noexcept override { return nullptr; }
  void UpdateFile() noexcept override { ++writes; }

  TDebugBox* box = nullptr;
  int writes = 0;

 private:
  std::map<std::pair<std::string, std::string>, std::string> values_;
  std::string buffer_;
};

// Keeps the log lines in order and ignores everything that concerns the look of the window.
class RecordingWindow : public IDebugBoxWindow {
 public:
  void AddLine(const std::string& line) override { lines.push_back(line); }
  void SetCaption(const std::string&) override {}
  void SetSize(int, int) override {}
  void MoveToCorner(TPositions) override {}
  void SetShown(bool) override {}
  std::vector<std::string> lines;
};

// The library loaded afresh for each test.
class OemLibTest : public ::testing::Test {
 protected:
  // A failed assertion here skips the test body but still runs TearDown, which is why TearDown
  // checks both pointers before using them.
  void SetUp() override {
    handle = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    setIni = reinterpret_cast<TSetOemIniClassFunc>(dlsym(handle, kSetOemIniClassName));
    getLib = reinterpret_cast<TGetOemLibFunc>(dlsym(handle, kGetOemLibName));
    getVersion = reinterpret_cast<TGetOemLibVersionFunc>(dlsym(handle, kGetOemLibVersionName));
    ASSERT_TRUE(setIni && getLib && getVersion);
    // The library stays loaded between tests: start from no settings.
    setIni(nullptr);
    box.SetWindow(&window);
    settings.box = &box;
    settings.Set("main", "oemlibname", "liboem.so");
  }
  void TearDown() override {
    // The library must let go of the settings before they are destroyed with the fixture. The call
    // also has to come before dlclose, after which setIni may point to unmapped code.
    if (setIni) setIni(nullptr);
    if (handle) dlclose(handle);
    // DebugLevel is a global of the test program, so a test that changes it would otherwise affect
    // those that follow.
    DebugLevel = 3;
  }
  std::string Version() {
    // The buffer starts with a marker so that an empty result proves the library wrote an empty
    // string and did not just leave the buffer alone.
    char text[256] = "untouched";
    getVersion(text, sizeof text);
    return text;
  }
  // Lends the settings and runs the after-load hook.
  TOEMLibAbstract& Bind() {
    // The export hands back the pointer it was given, which shows that the settings were taken.
    // The returned library object is not deleted by the tests and is used only while the handle is
    // open.
    EXPECT_EQ(setIni(&settings), &settings);
    TOEMLibAbstract* lib = getLib();
    EXPECT_NE(lib, nullptr);
    EXPECT_EQ(lib->RunAfterLibIsLoaded(), 0);
    return *lib;
  }

  void* handle = nullptr;
  TSetOemIniClassFunc setIni = nullptr;
  TGetOemLibFunc getLib = nullptr;
  TGetOemLibVersionFunc getVersion = nullptr;
  TDebugBox box;
  RecordingWindow window;
  MapSettings settings;
};

TEST_F(OemLibTest, VersionComesFromTheNamedLibraryFile) {
  EXPECT_EQ(Version(), "") << "no settings lent yet";
  setIni(&settings);
  EXPECT_EQ(Version(), OEM_PROJECT_VERSION);
  // The name is looked up anew on every call, so the change takes effect without lending the
  // settings again.
  settings.Set("main", "oemlibname", "nothere.so");
  EXPECT_EQ(Version(), "");
  MapSettings noName;
  setIni(&noName);
  EXPECT_EQ(Version(), "") << "the default oem.dll does not exist";
  char small[4];
  // noName dies at the end of this body, before TearDown runs, so the library is pointed back at
  // the fixture's settings first.
  setIni(&settings);
  settings.Set("main", "oemlibname", "liboem.so");
  getVersion(small, sizeof small);
  EXPECT_STREQ(small, std::string(OEM_PROJECT_VERSION).substr(0, 3).c_str());
}

TEST_F(OemLibTest, LogsIntoTheProgramLogWithItsOwnLevel) {
  DebugLevel = 0;  // the program's own filter does not apply to the library
  setIni(&settings);
  // Settings and log window are already in place here, so the missing line is due to the hook not
  // having run.
  Version();
  EXPECT_TRUE(window.lines.empty()) << "lines before the after-load hook are not recorded";
  TOEMLibAbstract* lib = getLib();
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->RunAfterLibIsLoaded(), 0);
  ASSERT_EQ(window.lines.size(), 1u);
  // rfind with position 0 tests whether the line starts with the text. What follows the three
  // blanks is left open.
  EXPECT_EQ(window.lines[0].rfind("TOEMLib.RunAfterLibIsLoaded: successful loaded   ", 0), 0u) << window.lines[0];
  Version();
  ASSERT_EQ(window.lines.size(), 2u);
  EXPECT_EQ(window.lines[1].rfind(std::string("TOEMLib.GetOemLibVersion: ") + OEM_PROJECT_VERSION + "   ", 0), 0u)
      << window.lines[1];
  EXPECT_EQ(lib->RunAfterLanguageIsSet(), 0);
  EXPECT_EQ(settings.writes, 0);
}

// SetUp has cleared the settings and Bind is not called. Hook and update must still return 0, and
// nothing can be logged because the log is reached through the settings.
TEST_F(OemLibTest, HookWithoutSettingsStillSucceeds) {
  TOEMLibAbstract* lib = getLib();
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->RunAfterLibIsLoaded(), 0);
  EXPECT_EQ(lib->RunUpdate(), 0);
  EXPECT_TRUE(window.lines.empty());
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // A null value removes the variable. The old text is copied at once, as setenv may invalidate
  // the pointer from getenv. The name is kept as a plain pointer and must outlive the object,
  // which string literals do.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    // An empty old_ means the variable did not exist before, so it is removed and not set to an
    // empty text.
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  // A copy would restore the variable a second time, at the wrong moment.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A script that writes its arguments, one per line, to <script>.out.
void WriteRecordingScript(const std::string& path) {
  // The list is built in a temporary file and then renamed, so a waiting test cannot see half of
  // it. The file is created before the loop, so a run without arguments still leaves an empty
  // record.
  testsupport::WriteFileText(path,
                             "#!/bin/sh\n"
                             "out=\"$0.out\"\n"
                             ": > \"$out.tmp\"\n"
                             "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out.tmp\"; done\n"
                             "mv \"$out.tmp\" \"$out\"\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// The arguments the script recorded; waits up to five seconds for them.
std::optional<std::vector<std::string>> RecordedArgs(const std::string& script) {
  const std::string out = script + ".out";
  for (int i = 0; i < 500 && !std::filesystem::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(out);
  if (!in) return std::nullopt;
  std::vector<std::string> args;
  for (std::string line; std::getline(in, line);) args.push_back(line);
  return args;
}

class RunUpdateTest : public OemLibTest {
 protected:
  // The base part comes first because Bind needs the loaded library. The blank in "my tools"
  // forces commands to quote the updater's path.
  void SetUp() override {
    OemLibTest::SetUp();
    std::filesystem::create_directories(dir.File("my tools"));
    std::filesystem::create_directories(dir.File("bin"));
    updater = dir.File("my tools/update.sh");
    WriteRecordingScript(updater);
    // Named like the desktop's opener and placed in the first PATH folder, it is found before the
    // real one, so no browser starts.
    opener = dir.File("bin/xdg-open");
    WriteRecordingScript(opener);
    lib = &Bind();
  }
  // The library reads both values during RunUpdate, so one bound library can serve several runs
  // with different settings.
  int32_t Run(const std::string& url, bool hidden) {
    settings.Set("libspecific", "updateurl", url);
    settings.Set("libspecific", "runUpdateURLAsHiddenProcess", hidden ? "1" : "0");
    return lib->RunUpdate();
  }

  // Must stay above the environment members, whose initialisers use it. They take effect before
  // SetUp and are undone in reverse order after TearDown.
  testsupport::TempDir dir;
  std::string updater;
  std::string opener;
  // The opener is found on PATH; the documents folder is HOME.
  ScopedEnv path{"PATH", dir.File("bin") + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin")};
  ScopedEnv home{"HOME", dir.File("home with blanks")};
  ScopedEnv config{"XDG_CONFIG_HOME", dir.File("config")};
  // Removed so that a run through sudo behaves like a plain one.
  ScopedEnv sudo{"SUDO_USER", std::nullopt};
  TOEMLibAbstract* lib = nullptr;
};

// Mixed case in the scheme, a placeholder and a blank would each reveal changes or splitting: the
// whole address must arrive as a single argument.
TEST_F(RunUpdateTest, AddressGoesUnchangedToTheOpener) {
  const std::string url = "hTTps://update.example.invalid/check?dir=%apppath% now";
  for (bool hidden : {false, true}) {
    // Without this the second pass could read the record left by the first.
    std::filesystem::remove(opener + ".out");
    int32_t result = Run(url, hidden);
    // Results above 32 mean success, as with ShellExecute. The hidden way gives exactly 33 and
    // returns after the process has ended; for the other, RecordedArgs has to wait.
    EXPECT_GT(result, 32) << "hidden " << hidden;
    if (hidden) {
      EXPECT_EQ(result, 33);
      EXPECT_TRUE(std::filesystem::exists(opener + ".out")) << "the hidden process is waited for";
    }
    EXPECT_EQ(RecordedArgs(opener), std::vector<std::string>{url}) << "hidden " << hidden;
  }
}

TEST_F(RunUpdateTest, CommandIsSplitBeforePlaceholdersAreReplaced) {
  const std::string url = "\"" + updater + "\" --dir=%homedir% %langcode% \"two words\"";
  // The home folder contains blanks but stays within one argument, which would fail if
  // placeholders were replaced before splitting. The unknown %langcode% passes through as it is,
  // and the quotes around "two words" are dropped.
  const std::vector<std::string> want = {"--dir=" + dir.File("home with blanks"), "%langcode%", "two words"};
  for (bool hidden : {false, true}) {
    std::filesystem::remove(updater + ".out");
    int32_t result = Run(url, hidden);
    EXPECT_GT(result, 32) << "hidden " << hidden;
    if (hidden) {
      EXPECT_EQ(result, 33);
    }
    EXPECT_EQ(RecordedArgs(updater), want) << "hidden " << hidden;
  }
}

TEST_F(RunUpdateTest, ProgramWithoutBlanksGetsNoArguments) {
  // The script derives its record's name from its own path, so the copy writes bin/plainupdate.out
  // and cannot be confused with the updater's record.
  std::filesystem::copy_file(updater, dir.File("bin/plainupdate"));
  EXPECT_EQ(Run("plainupdate", true), 33);
  EXPECT_EQ(RecordedArgs(dir.File("bin/plainupdate")), std::vector<std::string>{});
}

TEST_F(RunUpdateTest, FailuresAreLoggedAndGiveZero) {
  // Bind has already logged a line, which must not count as the failure message.
  window.lines.clear();
  EXPECT_EQ(Run("", false), 0);
  ASSERT_FALSE(window.lines.empty());
  EXPECT_EQ(window.lines.back().rfind("TOemLib.RunUpdate: Error launching  param=   ", 0), 0u) << window.lines.back();

  // A program that cannot be found gives 0, and the log names the system error, so ENOENT appears
  // as "error in runprocess: 2, ".
  EXPECT_EQ(Run(dir.File("nothere") + " -x", true), 0);
  ASSERT_FALSE(window.lines.empty());
  EXPECT_EQ(window.lines.back().rfind(StrFormat("TOemLib.RunUpdate: error in runprocess: %d, ", ENOENT), 0), 0u)
      << window.lines.back();
}

TEST(OemLibFile, CarriesNoCopyOfTheProgramLogState) {
  if (!testsupport::HaveProgram("nm")) GTEST_SKIP() << "nm is not installed";
  std::string symbols;
  ASSERT_EQ(testsupport::Run({"nm", "-C", kLibrary}, &symbols), 0);
  // nm ends each line with the symbol, so the leading blank and the line break match the whole
  // name and not a longer one that contains it.
  EXPECT_EQ(symbols.find(" DebugLevel\n"), std::string::npos);
  EXPECT_EQ(symbols.find(" DebugBox\n"), std::string::npos);
}

TEST(OemLibFile, BindsWithTheEditionSettings) {
  testsupport::RecordingMessageBox boxes;
  // Uses the built program folder with its own settings file and library, in contrast to the map
  // used by the tests above.
  ASSERT_TRUE(InitOEMSystem(kAppDir));
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_NE(OEMLib, nullptr);
  EXPECT_EQ(OEMLib->Version, OEM_PROJECT_VERSION);
  EXPECT_EQ(OEMIni->productname, u"SALVIQ");
  EXPECT_EQ(OEMIni->version, OEM_PROJECT_VERSION);
  std::string cmd = OEMIni->browsercmd;
  size_t first = cmd.find("%s");
  ASSERT_NE(first, std::string::npos);
  // Not even a doubled percent sign is allowed, as the search looks for any further one after the
  // first.
  EXPECT_EQ(cmd.find('%', first + 1), std::string::npos) << "browsercmd holds exactly one %s";
  // This test has no fixture to unbind the library, so it does so itself.
  DoneOEMSystem();
}

TEST(OemScrambleTool, RoundTripsTheEditionFile) {
  testsupport::TempDir dir;
  const std::string tool = std::string(TEST_BIN_DIR) + "/oemscramble";
  const std::string source = std::string(TEST_SOURCE_DIR) + "/data/branding/oemconfig.source.ini";
  // First direction: the built settings file must turn back into the source text byte for byte.
  ASSERT_EQ(testsupport::Run({tool, "unscramble", kAppDir + "oemconfig.ini", dir.File("plain.ini")}), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("plain.ini")), testsupport::ReadFileBytes(source));

  testsupport::WriteFileText(dir.File("in.ini"), "[main]\nproductname=X\n");
  ASSERT_EQ(testsupport::Run({tool, "scramble", dir.File("in.ini"), dir.File("oemconfig.ini")}), 0);
  auto scrambled = testsupport::ReadFileBytes(dir.File("oemconfig.ini"));
  EXPECT_NE(scrambled, testsupport::ReadFileBytes(dir.File("in.ini")));
  ASSERT_EQ(testsupport::Run({tool, "unscramble", dir.File("oemconfig.ini"), dir.File("back.ini")}), 0);
  EXPECT_EQ(testsupport::ReadFileBytes(dir.File("back.ini")), testsupport::ReadFileBytes(dir.File("in.ini")));
  // TOEMIni is given just the folder, so the scrambled file has to be called oemconfig.ini.
  // Reading the value back shows that tool and program agree on the format.
  TOEMIni ini(dir.Path() + "/");
  EXPECT_STREQ(ini.ReadString("main", "productname", ""), "X");

  // A missing input file and an unknown command must both be reported through the exit status,
  // which build steps can check.
  EXPECT_NE(testsupport::Run({tool, "scramble", dir.File("none.ini"), dir.File("out.ini")}), 0);
  EXPECT_NE(testsupport::Run({tool, "shuffle", dir.File("in.ini"), dir.File("out.ini")}), 0);
}

}  // namespace
