// Binding of the branding library against stand-in libraries built by the
// test build (tests/oem/fixtures), loaded by the real dynamic loader.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "core/cryptedfilestream.h"
#include "core/oemini.h"
#include "core/oemmain.h"
#include "tests/oem/fixtures/fixtureprobe.h"
#include "tests/support/fakemsgbox.h"
#include "tests/support/testsupport.h"

namespace {

// Every fixture goes by a short name, so "v2013" stands for liboemfix_v2013.so in the folder given
// by the build as OEM_FIXTURE_DIR.
std::string FixturePath(const std::string& name) { return std::string(OEM_FIXTURE_DIR) + "/liboemfix_" + name + ".so"; }

// googletest builds a new object of this class for each test, so each one starts with an empty
// folder acting as the program folder and with no recorded message boxes.
class BindingTest : public ::testing::Test {
 protected:
  // OEMLib and OEMIni are globals that would carry over into the next test. This also runs after a
  // failed Init and after a test that has already called DoneOEMSystem, so a repeated call has to
  // be harmless.
  void TearDown() override { DoneOEMSystem(); }

  // Writes oemconfig.ini naming libName into the folder.
  void WriteSettings(const std::string& libName) {
    // The number is written in hexadecimal on purpose: GoodLibraryIsBoundInOrder expects 0x10 to
    // arrive in the library as 16.
    std::string text = "[main]\noemlibname=" + libName + "\nprobe=hello\nProbeNumber=0x10\n";
    TCryptedFileStream out(dir.File("oemconfig.ini"), TFileStream::Mode::Create);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
  // Puts the fixture library into the program folder and names it in the
  // settings; returns its file name there.
  std::string Install(const std::string& fixture) {
    std::string name = "liboemfix_" + fixture + ".so";
    // A link is enough for the loader and leaves the built fixture in place. create_symlink throws
    // if the name exists, so a test can install a given fixture once.
    std::filesystem::create_symlink(FixturePath(fixture), dir.File(name));
    WriteSettings(name);
    return name;
  }
  bool Init() { return InitOEMSystem(dir.Path() + "/"); }
  // The probe of the loaded fixture library.
  FixtureProbeData Probe(const std::string& name) {
    // RTLD_NOLOAD gives a handle only if the library is already in memory, so looking at it cannot
    // load it by accident.
    void* h = dlopen(dir.File(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) return {};
    auto fn = reinterpret_cast<FixtureProbeFunc>(dlsym(h, "FixtureProbe"));
    // The data is copied out before the handle is given back, because the pointer leads into the
    // library. A library that is not loaded or has no probe yields an empty record.
    FixtureProbeData copy = fn ? *fn() : FixtureProbeData{};
    // A successful dlopen adds a reference even with RTLD_NOLOAD. Keeping it would hold the
    // library in memory and make the later IsLoaded checks fail.
    dlclose(h);
    return copy;
  }
  bool IsLoaded(const std::string& name) {
    void* h = dlopen(dir.File(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
  }

  testsupport::TempDir dir;
  testsupport::RecordingMessageBox boxes;
};

TEST_F(BindingTest, GoodLibraryIsBoundInOrder) {
  std::string name = Install("v2013");
  ASSERT_TRUE(Init());
  EXPECT_TRUE(boxes.boxes.empty());
  ASSERT_NE(OEMLib, nullptr);
  EXPECT_EQ(OEMLib->Version, "2.0.1.3");
  FixtureProbeData probe = Probe(name);
  // Comparing the whole string checks the order and also that no call is missing or repeated: the
  // settings go in first, then come the object, its version and the hook.
  EXPECT_EQ(probe.calls, "SetOemIniClass GetOemLib GetOemLibVersion RunAfterLibIsLoaded ");
  // The cast matters because the library receives the interface pointer, which may differ in
  // address from the TOEMIni object.
  EXPECT_EQ(probe.ini, static_cast<TOEMIniabstract*>(OEMIni));
  EXPECT_EQ(probe.versionInHook, "2.0.1.3");
  // The library reads the settings through the interface's slots.
  EXPECT_EQ(probe.probeValue, "hello");
  EXPECT_EQ(probe.probeNumber, 16);

  EXPECT_EQ(OEMLib->RunUpdate(), 42);
  EXPECT_EQ(OEMLib->RunAfterLanguageIsSet(), 0);
  EXPECT_EQ(Probe(name).calls,
            "SetOemIniClass GetOemLib GetOemLibVersion RunAfterLibIsLoaded RunUpdate RunAfterLanguageIsSet ");

  // Unloading is checked here in the test body; TearDown then calls it a second time with nothing
  // bound.
  DoneOEMSystem();
  EXPECT_EQ(OEMLib, nullptr);
  EXPECT_EQ(OEMIni, nullptr);
  EXPECT_FALSE(IsLoaded(name));
}

struct VersionCase {
  const char* fixture;
  bool accepted;
};

// googletest finds this by argument lookup and prints the fixture name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.fixture; }

class BindingVersionTest : public BindingTest, public ::testing::WithParamInterface<VersionCase> {};

// A refused version must leave nothing behind: one box with the required version, no OEMLib and no
// library in memory.
TEST_P(BindingVersionTest, VersionDecides) {
  std::string name = Install(GetParam().fixture);
  EXPECT_EQ(Init(), GetParam().accepted);
  if (GetParam().accepted) {
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_NE(OEMLib, nullptr);
  } else {
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "Please use oem.dll fileversion >= 2.0.1.3.");
    EXPECT_EQ(OEMLib, nullptr);
    EXPECT_FALSE(IsLoaded(name));
  }
}

INSTANTIATE_TEST_SUITE_P(Versions, BindingVersionTest,
                         ::testing::Values(VersionCase{"v2012", false}, VersionCase{"v2013", true},
                                           VersionCase{"v2020", true}, VersionCase{"v10", true},
                                           VersionCase{"vempty", true}, VersionCase{"noversion", false}),
                         [](const auto& info) { return std::string(info.param.fixture); });

struct FailureCase {
  const char* fixture;
  // Part of the first box's text when the binding shows one before
  // "Error loading"; nullptr for none.
  const char* firstText;
  int code;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.fixture; }

class BindingFailureTest : public BindingTest, public ::testing::WithParamInterface<FailureCase> {};

// The closing box carries the file name in its text and the code in its caption. With nogetlib it
// is the only box; with nullobject it is the second, after the one about the missing object.
TEST_P(BindingFailureTest, EndsWithDllError) {
  const FailureCase& c = GetParam();
  std::string name = Install(c.fixture);
  EXPECT_FALSE(Init());
  // The number of boxes before the closing one is also the index of the closing one, so 0 or 1
  // serves for both the count and the lookup below.
  size_t first = c.firstText ? 1 : 0;
  ASSERT_EQ(boxes.boxes.size(), first + 1);
  if (first) {
    EXPECT_NE(boxes.boxes[0].text.find(c.firstText), std::string::npos) << boxes.boxes[0].text;
  }
  EXPECT_EQ(boxes.boxes[first].text, "Error loading " + name + ".");
  EXPECT_EQ(boxes.boxes[first].caption, "DLL Error " + std::to_string(c.code));
  EXPECT_EQ(OEMLib, nullptr);
  EXPECT_FALSE(IsLoaded(name));
}

// Codes and boxes go together here: ENOSYS comes with a single box, 255 with an explaining box in
// front.
INSTANTIATE_TEST_SUITE_P(Libraries, BindingFailureTest,
                         ::testing::Values(FailureCase{"nogetlib", nullptr, ENOSYS},
                                           FailureCase{"nosetini", nullptr, ENOSYS},
                                           FailureCase{"nullobject", "no library object", 255},
                                           FailureCase{"throws", "fixture library failed", 255},
                                           FailureCase{"hookthrows", "Unknown exception", 255},
                                           FailureCase{"vbad", "", 255}),
                         [](const auto& info) { return std::string(info.param.fixture); });

// Unlike a hook that throws, one that asks to end stops the start without any box, yet the library
// must still be unloaded.
TEST_F(BindingTest, HookAskingToEndEndsSilently) {
  std::string name = Install("hookend");
  EXPECT_FALSE(Init());
  EXPECT_TRUE(boxes.boxes.empty());
  EXPECT_FALSE(IsLoaded(name));
}

// Both names with a slash lead to a working library, one of them by way of the parent folder, so
// EINVAL shows that the name itself is refused and not the file behind it.
TEST_F(BindingTest, BadLibraryNamesAreRefused) {
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::create_symlink(FixturePath("v2013"), dir.File("sub/liboemfix_v2013.so"));
  testsupport::WriteFileText(dir.File("notalib.so"), "plain text");
  struct Case { std::string name; int code; } cases[] = {
      {"", ENOENT},
      {"nothere.so", ENOENT},
      {"sub/liboemfix_v2013.so", EINVAL},
      {"../" + std::filesystem::path(dir.Path()).filename().string() + "/sub/liboemfix_v2013.so", EINVAL},
      {"notalib.so", ELIBBAD},
  };
  for (const auto& c : cases) {
    // The recorder keeps adding boxes, so it is emptied for each case to let the count of one
    // hold.
    boxes.boxes.clear();
    // Create mode replaces the settings of the previous case, and no library is installed
    // alongside.
    WriteSettings(c.name);
    EXPECT_FALSE(Init()) << c.name;
    ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes.boxes[0].text, "Error loading " + c.name + ".");
    EXPECT_EQ(boxes.boxes[0].caption, "DLL Error " + std::to_string(c.code)) << c.name;
  }
}

TEST_F(BindingTest, MissingSettingsFileStopsWithItsName) {
  EXPECT_FALSE(Init());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(dir.File("oemconfig.ini")), std::string::npos) << boxes.boxes[0].text;
}

TEST_F(BindingTest, UnreadableSettingsFileStopsWithItsName) {
  if (geteuid() == 0) {
    // root reads any file: make it a folder instead.
    std::filesystem::create_directory(dir.File("oemconfig.ini"));
  } else {
    WriteSettings("x");
    // Taking all rights from the file does not hinder the later cleanup, since removing a file
    // depends on the rights of its folder.
    std::filesystem::permissions(dir.File("oemconfig.ini"), std::filesystem::perms::none);
  }
  EXPECT_FALSE(Init());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_NE(boxes.boxes[0].text.find(dir.File("oemconfig.ini")), std::string::npos) << boxes.boxes[0].text;
}

}  // namespace
