// The facts of the system information dialog, read from a fake tree of
// /proc, /sys, /etc and /dev: what each reader finds, and "unknown" (no
// value) where a file is missing.
#include "core/systemfacts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// A fake system root; files are written with their folders.
class FakeRoot {
 public:
  // The path starts with a slash and is appended to the root as text; joining it with the /
  // operator of fs::path would drop the root, because the right side is absolute.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(dir_.Path() + path).parent_path());
    testsupport::WriteFileText(dir_.Path() + path, text);
  }
  // The target is stored as written and need not exist. The device nodes the tests point to are
  // never created, so a reader has to work from the link's text or tolerate a dangling link.
  void Link(const std::string& path, const std::string& target) {
    fs::create_directories(fs::path(dir_.Path() + path).parent_path());
    fs::create_symlink(target, dir_.Path() + path);
  }
  // Sets the root only; a test that needs memory, screen or volume sizes fills in those members
  // itself.
  TSystemSources Sources() const {
    TSystemSources s;
    s.root = dir_.Path();
    return s;
  }

 private:
  TempDir dir_;
};

// Looking up an absent label with [] yields an empty value, just like a row whose fact is unknown.
// A test that must tell the two apart uses count().
std::map<std::string, std::optional<std::string>> AsMap(const std::vector<TFactRow>& rows) {
  std::map<std::string, std::optional<std::string>> m;
  for (const TFactRow& r : rows) m[r.label] = r.value;
  return m;
}

// The second processor has another name and speed, so a reader that lets later blocks overwrite
// the first one gives wrong rows.
constexpr const char* kIntelCpuInfo =
    "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
    "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 2999.999\n\n"
    "processor\t: 1\nvendor_id\t: GenuineIntel\nmodel name\t: other\ncpu MHz\t\t: 800.000\n\n";

TEST(SystemFacts, HardwareFromCpuInfoMemoryAndScreen) {
  FakeRoot root;
  root.Write("/proc/cpuinfo", kIntelCpuInfo);
  TSystemSources s = root.Sources();
  // Both amounts are in bytes: 16 << 30 is shown as 16777216 KB of RAM and 2 << 30 as 2048 MB of
  // swap.
  s.memory = [](uint64_t& ram, uint64_t& swap) {
    ram = uint64_t{16} << 30;
    swap = uint64_t{2} << 30;
    return true;
  };
  s.screenWidth = 1920;
  s.screenHeight = 1080;
  s.screenDepth = 32;
  auto rows = AsMap(HardwareFacts(s));
  EXPECT_EQ(rows["Number of processors:"], "2");
  EXPECT_EQ(rows["CPU Name:"], "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  EXPECT_EQ(rows["CPU Identifier:"], "GenuineIntel Family 6 Model 158 Stepping 10");
  // 2 to the 32nd colours do not fit 32 bits.
  EXPECT_EQ(rows["Display resolution:"], "1920x1080, 32-bits(4294967296 colors)");
  EXPECT_EQ(rows["Installed RAM:"], "16777216 KB");
  // The first processor's speed, rounded; above what 32 bits of Hz hold.
  EXPECT_EQ(rows["Frequency:"], "3000 MHz");
  // The function keeps the full 2999.999 MHz in Hz; only the row is rounded to 3000.
  EXPECT_EQ(CpuSpeedHz(s.root), 2999999000u);
  EXPECT_EQ(AsMap(SoftwareFacts(s))["Swap file size:"], "2048 MB");
}

TEST(SystemFacts, FrequencyFallsBackToCpufreqAndIsLeftOutWhenUnknown) {
  FakeRoot root;
  // ARM processors report no vendor_id and no speed here, so the identifier is built from
  // implementer and part.
  root.Write("/proc/cpuinfo", "processor\t: 0\nCPU implementer\t: 0x41\nCPU part\t: 0xd08\n\n");
  EXPECT_EQ(AsMap(HardwareFacts(root.Sources())).count("Frequency:"), 0u);
  EXPECT_EQ(AsMap(HardwareFacts(root.Sources()))["CPU Identifier:"], "Implementer 0x41 Part 0xd08");
  // cpufreq counts in kHz, so 1800000 becomes 1800 MHz.
  root.Write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "1800000\n");
  EXPECT_EQ(AsMap(HardwareFacts(root.Sources()))["Frequency:"], "1800 MHz");
}

TEST(SystemFacts, MissingFilesGiveUnknown) {
  FakeRoot root;
  TSystemSources s = root.Sources();
  // A failing memory query must give rows without a value, not rows that say 0 KB.
  s.memory = [](uint64_t&, uint64_t&) { return false; };
  for (const TFactRow& r : HardwareFacts(s)) EXPECT_FALSE(r.value) << r.label;
  EXPECT_EQ(HardwareFacts(s).size(), 5u) << "no frequency row without a frequency";
  for (const TFactRow& r : SoftwareFacts(s)) EXPECT_FALSE(r.value) << r.label;
  EXPECT_TRUE(VolumeFacts(s).empty());
}

TEST(SystemFacts, SoftwareFromKernelAndOsRelease) {
  FakeRoot root;
  root.Write("/proc/sys/kernel/ostype", "Linux\n");
  root.Write("/proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
  // With no /etc/os-release yet, the copy under /usr/lib is the one read.
  root.Write("/usr/lib/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
  auto rows = AsMap(SoftwareFacts(root.Sources()));
  EXPECT_EQ(rows["Operating system:"], "Linux");
  EXPECT_EQ(rows["Kernel version:"], "6.1.0-13-amd64");
  EXPECT_EQ(rows["Distribution:"], "Debian GNU/Linux 12 (bookworm)");
  // /etc/os-release comes first; NAME stands in for a missing PRETTY_NAME.
  root.Write("/etc/os-release", "ID=custom\nNAME='Custom OS'\n");
  EXPECT_EQ(AsMap(SoftwareFacts(root.Sources()))["Distribution:"], "Custom OS");
}

// Nine mount lines give six volumes: proc, the malformed line and the second mount of sda2, which
// shows only its /home folder, are left out. The result is in mount point order, so /data comes
// third although its line is last, and \040 in a mount point is read as a blank.
TEST(SystemFacts, VolumesByKind) {
  FakeRoot root;
  root.Write("/proc/self/mountinfo",
             "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
             "23 22 0:21 / /proc rw - proc proc rw\n"
             "24 22 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
             "25 22 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
             "26 22 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
             "27 22 0:50 / /mnt/share rw - nfs4 server:/export rw\n"
             "28 22 8:2 /home /srv/bind rw - ext4 /dev/sda2 rw\n"
             "malformed line\n"
             "29 22 8:3 / /data rw - xfs /dev/mapper/vg-data rw\n");
  // The removable flag belongs to the whole disk, so the reader must get from the partition sdb1
  // to sdb to find it.
  root.Write("/sys/class/block/sdb/removable", "1\n");
  root.Write("/sys/class/block/sda/removable", "0\n");
  // Label links write a blank as \x20, which has to be decoded to give "ROOT FS".
  root.Link("/dev/disk/by-label/ROOT\\x20FS", "../../sda2");
  root.Link("/dev/disk/by-label/STICK", "../../sdb1");
  // The mount names the mapper device while the label points to dm-0. The label DATA is found only
  // when both links are followed to the same device.
  root.Link("/dev/mapper/vg-data", "../dm-0");
  root.Link("/dev/disk/by-label/DATA", "../../dm-0");
  TSystemSources s = root.Sources();
  // A failed size query leaves /data in the list without a total. For the other mount points a
  // size is on offer, so the missing totals of the optical, removable and network volumes below
  // are the reader's own choice.
  s.volumeSize = [](const std::string& mountPoint, uint64_t& total) {
    if (mountPoint == "/data") return false;
    total = mountPoint == "/" ? uint64_t{500} << 30 : uint64_t{512} << 20;
    return true;
  };
  const std::vector<TVolumeFact> v = VolumeFacts(s);
  ASSERT_EQ(v.size(), 6u);
  struct Want {
    const char* mountPoint;
    TVolumeKind kind;
    const char* label;
    const char* fileSystem;
    std::optional<uint64_t> total;
  };
  const Want want[] = {
      {"/", vkFixed, "ROOT FS", "ext4", uint64_t{500} << 30},
      {"/boot/efi", vkFixed, "", "vfat", uint64_t{512} << 20},
      {"/data", vkFixed, "DATA", "xfs", std::nullopt},
      // Removable, optical and network volumes are not examined.
      {"/media/cdrom", vkCdRom, "", "", std::nullopt},
      {"/media/usb stick", vkRemovable, "", "", std::nullopt},
      {"/mnt/share", vkRemote, "", "", std::nullopt},
  };
  for (size_t i = 0; i < v.size(); ++i) {
    SCOPED_TRACE(want[i].mountPoint);
    EXPECT_EQ(v[i].mountPoint, want[i].mountPoint);
    EXPECT_EQ(v[i].kind, want[i].kind);
    EXPECT_EQ(v[i].label, want[i].label);
    EXPECT_EQ(v[i].fileSystem, want[i].fileSystem);
    EXPECT_EQ(v[i].totalBytes, want[i].total);
  }
}

// The unit changes at exactly 1 << 30 bytes: 1023.5 MB stays in MB. Larger sizes stay in GB, so
// 1500 GB gets a thousands comma.
TEST(SystemFacts, VolumeSizeText) {
  EXPECT_EQ(VolumeSizeText(uint64_t{512} << 20), "512.00 MB");
  EXPECT_EQ(VolumeSizeText((uint64_t{1023} << 20) + (uint64_t{1} << 19)), "1,023.50 MB");
  EXPECT_EQ(VolumeSizeText(uint64_t{1} << 30), "1.00 GB");
  EXPECT_EQ(VolumeSizeText(uint64_t{1500} << 30), "1,500.00 GB");
  EXPECT_EQ(VolumeSizeText(0), "0.00 MB");
}

// "=C:=C:\work" starts with its first equals sign, so its name is empty and the rest is the value.
// A secret without a value is shown empty and not as hidden, which tells the user that it is
// unset.
TEST(SystemFacts, EnvironmentSplitsAtFirstEqualsAndHidesSecrets) {
  TSystemSources s;
  s.environment = {"HOME=/home/u", "=C:=C:\\work", "OPTS=a=b", "NOVALUE", "GITHUB_TOKEN=abc", "DB_PASSWORD=",
                   "XDG_SESSION_TYPE=x11"};
  const std::vector<std::pair<std::string, std::string>> want = {
      {"HOME", "/home/u"}, {"", "C:=C:\\work"}, {"OPTS", "a=b"},         {"NOVALUE", ""},
      {"GITHUB_TOKEN", kHiddenValue}, {"DB_PASSWORD", ""}, {"XDG_SESSION_TYPE", "x11"}};
  EXPECT_EQ(EnvironmentFacts(s), want);
}

// Reads the real machine, so it checks only what holds on any host with /proc and not particular
// values.
TEST(SystemFacts, RunningSystemReadsWithoutRoot) {
  TSystemSources s = TSystemSources::Running();
  uint64_t ram = 0, swap = 0;
  ASSERT_TRUE(s.memory(ram, swap));
  EXPECT_GT(ram, 0u);
  EXPECT_FALSE(s.environment.empty());
  auto rows = AsMap(HardwareFacts(s));
  EXPECT_TRUE(rows["Installed RAM:"].has_value());
  EXPECT_FALSE(rows["Display resolution:"].has_value()) << "no screen was given";
}

}  // namespace
