/*
 * Collects facts about the computer by parsing small text files below a root directory and by
 * calling the functions held in TSystemSources. The readers at the top turn processor, release and
 * mount files into strings and small structures, and the public functions shape these into rows
 * for display. A value that cannot be read travels upwards as an empty optional, so its row
 * usually remains without a value. Since the root and the calls come from the caller, the same
 * code runs on a real system or on a prepared directory tree.
 */
#include "core/systemfacts.h"

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "core/strformat.h"
#include "core/textconv.h"
#include "core/translate.h"

// The C library's array of "NAME=value" strings, ended by a null pointer.
extern char** environ;

namespace {

// The system files read here are small; anything larger is not what it
// should be and is cut.
constexpr std::streamsize kMaxFileBytes = 1 << 20;
// At most this many mount-table lines are looked at.
constexpr size_t kMaxMounts = 4096;

// The buffer has a fixed size because files under /proc commonly report a length of 0; it is then
// cut to the bytes that really arrived.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<size_t>(kMaxFileBytes), '\0');
  in.read(text.data(), kMaxFileBytes);
  text.resize(static_cast<size_t>(in.gcount()));
  // Reaching the end early sets the eof and fail bits but not bad, so a short file still counts as
  // read.
  if (in.bad()) return std::nullopt;
  return text;
}

std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

// The first line of a file, trimmed; nothing when the file cannot be read
// or the line is empty.
std::optional<std::string> FirstLine(const std::string& path) {
  std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  // Without a newline, find gives npos and substr takes the whole text.
  std::string line = Trim(text->substr(0, text->find('\n')));
  if (line.empty()) return std::nullopt;
  return line;
}

// The "key : value" pairs of the first processor block of cpuinfo, and the
// number of blocks that carry a "processor" key.
struct TCpuInfo {
  // Kept in file order with duplicates, so Value returns the first non-empty match.
  std::vector<std::pair<std::string, std::string>> first;
  int processors = 0;
  bool read = false;

  // Keys must match exactly, including case: "model" does not find "model name". An empty value
  // counts as missing.
  std::optional<std::string> Value(const char* key) const {
    for (const auto& [k, v] : first)
      if (k == key && !v.empty()) return v;
    return std::nullopt;
  }
};

TCpuInfo ReadCpuInfo(const std::string& root) {
  TCpuInfo info;
  std::optional<std::string> text = ReadSmallFile(root + "/proc/cpuinfo");
  if (!text) return info;
  info.read = true;
  std::istringstream in(*text);
  std::string line;
  bool inFirst = true;
  bool sawBlock = false;
  while (std::getline(in, line)) {
    const size_t colon = line.find(':');
    if (Trim(line).empty()) {
      // Blank lines before the first pair do not end the first block; a blank line after it does.
      if (sawBlock) inFirst = false;
      continue;
    }
    if (colon == std::string::npos) continue;
    const std::string key = Trim(line.substr(0, colon));
    const std::string value = Trim(line.substr(colon + 1));
    sawBlock = true;
    // Counted in every block, not just the first: blocks for processors 0 to 3 give 4.
    if (key == "processor") ++info.processors;
    if (inFirst) info.first.emplace_back(key, value);
  }
  return info;
}

// "Family 6 Model 158 Stepping 10" with the vendor in front, as x86
// processors name themselves; other processors by implementer and part.
std::optional<std::string> CpuIdentifier(const TCpuInfo& cpu) {
  const auto vendor = cpu.Value("vendor_id");
  const auto family = cpu.Value("cpu family");
  const auto model = cpu.Value("model");
  const auto stepping = cpu.Value("stepping");
  // All four fields are needed; if one is missing, the implementer and part pair is tried instead.
  if (vendor && family && model && stepping)
    return *vendor + " Family " + *family + " Model " + *model + " Stepping " + *stepping;
  const auto implementer = cpu.Value("CPU implementer");
  const auto part = cpu.Value("CPU part");
  if (implementer && part) return "Implementer " + *implementer + " Part " + *part;
  return std::nullopt;
}

std::optional<std::string> CpuName(const TCpuInfo& cpu) {
  // Architectures use different keys for the name, so these are tried in order and the first
  // non-empty one wins.
  for (const char* key : {"model name", "Model", "Processor", "cpu model", "cpu"})
    if (auto v = cpu.Value(key)) return v;
  return std::nullopt;
}

// The value of a KEY=value line of an os-release file, without quotes.
std::optional<std::string> OsReleaseValue(const std::string& root, const char* key) {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::optional<std::string> text = ReadSmallFile(root + path);
    if (!text) continue;
    std::istringstream in(*text);
    std::string line;
    // With the "=" included and the match tied to the line's start, "NAME" finds neither
    // "PRETTY_NAME=" nor "NAME_X=".
    const std::string prefix = std::string(key) + "=";
    while (std::getline(in, line)) {
      if (line.compare(0, prefix.size(), prefix) != 0) continue;
      std::string value = Trim(line.substr(prefix.size()));
      // The length test keeps a lone quote character from being taken as both the opening and the
      // closing one.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (value.empty()) return std::nullopt;
      return value;
    }
    // The first file that can be read decides, even when it lacks the key; the second path serves
    // only when the first cannot be opened.
    return std::nullopt;
  }
  return std::nullopt;
}

// Mount-table fields escape blanks, tabs, new lines and backslashes as
// three octal digits.
std::string DecodeOctal(const std::string& s) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // A backslash without three octal digits after it is copied as it stands.
    if (s[i] == '\\' && i + 3 < s.size() && octal(s[i + 1]) && octal(s[i + 2]) &&
        octal(s[i + 3])) {
      // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
      out += static_cast<char>(((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')) & 0xFF);
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// Names in /dev/disk/by-label escape unsafe bytes as "\xHH".
std::string DecodeHexEscapes(const std::string& s) {
  auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // Both digits are checked before std::stoi sees them, so it cannot throw here; "\x20" becomes
    // a blank.
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3])) {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
      continue;
    }
    out += s[i];
  }
  return out;
}

// One line of the mount table, with the escapes of its text fields already decoded.
struct TMount {
  std::string device;  // major:minor
  std::string mountPoint;
  std::string fileSystem;
  std::string source;
};

std::vector<TMount> ReadMounts(const std::string& root) {
  std::vector<TMount> mounts;
  std::optional<std::string> text = ReadSmallFile(root + "/proc/self/mountinfo");
  if (!text) return mounts;
  std::istringstream in(*text);
  std::string line;
  size_t lines = 0;
  while (std::getline(in, line) && lines++ < kMaxMounts) {
    std::istringstream fields(line);
    std::vector<std::string> f;
    std::string field;
    while (fields >> field && f.size() < 64) f.push_back(field);
    // id parent major:minor root mount-point options [optional...] - type source super-options
    const auto dash = std::find(f.begin(), f.end(), "-");
    // The number of optional fields varies, so type and source are found relative to the "-". In
    // "36 35 8:1 / /home rw shared:1 - ext4 /dev/sda1 rw" it has index 7, and the line gives 8:1,
    // /home, ext4 and /dev/sda1. Lines with too few fields on either side are skipped, which keeps
    // the indexes below in range.
    if (f.size() < 6 || dash == f.end() || dash - f.begin() < 6 || f.end() - dash < 3) continue;
    mounts.push_back({f[2], DecodeOctal(f[4]), DecodeOctal(*(dash + 1)), DecodeOctal(*(dash + 2))});
  }
  return mounts;
}

bool IsRemoteFileSystem(const std::string& type) {
  static const std::set<std::string> kRemote = {"nfs",  "nfs4", "cifs", "smb3",      "smbfs",      "ncpfs",
                                                "afs",  "coda", "ceph", "9p",        "glusterfs",  "fuse.sshfs",
                                                "davfs", "fuse.glusterfs"};
  return kRemote.count(type) != 0;
}

// The kernel's name of a device node path ("/dev/sdb1" -> "sdb1"), following
// one level of links such as /dev/mapper or /dev/disk/by-*.
std::string KernelName(const std::string& root, const std::string& source) {
  // The error_code overloads report a missing node without throwing; the path's own last part then
  // serves as the name.
  std::error_code ec;
  const std::filesystem::path node(root + source);
  std::filesystem::path target = node;
  if (std::filesystem::is_symlink(node, ec)) {
    // Only the last part of the link's text matters: a link to "../dm-0" gives "dm-0".
    target = std::filesystem::read_symlink(node, ec);
    if (ec) target = node;
  }
  return target.filename().string();
}

// The whole disk a partition's kernel name belongs to: "sdb1" -> "sdb",
// "nvme0n1p2" -> "nvme0n1", "mmcblk0p1" -> "mmcblk0".
std::string DiskOfPartition(const std::string& name) {
  size_t end = name.size();
  while (end > 0 && std::isdigit(static_cast<unsigned char>(name[end - 1]))) --end;
  // A name without trailing digits is already a whole disk, and one made only of digits has
  // nothing to cut.
  if (end == name.size() || end == 0) return name;
  // A "p" is a separator only after a digit: "nvme0n1p2" loses "p2", while "sdp1" loses just its
  // "1" and gives "sdp".
  if (name[end - 1] == 'p' && end >= 2 && std::isdigit(static_cast<unsigned char>(name[end - 2]))) return name.substr(0, end - 1);
  if (std::isdigit(static_cast<unsigned char>(name[end - 1]))) return name;
  return name.substr(0, end);
}

bool IsRemovable(const std::string& root, const std::string& name) {
  // The name's own flag is asked first, then that of its disk, because partitions normally have no
  // such file. The first flag found decides, even when it is 0; with none, the volume counts as
  // not removable.
  for (const std::string& n : {name, DiskOfPartition(name)}) {
    if (auto flag = FirstLine(root + "/sys/class/block/" + n + "/removable")) return *flag == "1";
  }
  return false;
}

// The label of the device at source, from the links of /dev/disk/by-label.
std::string VolumeLabel(const std::string& root, const std::string& kernelName) {
  std::error_code ec;
  std::filesystem::directory_iterator it(root + "/dev/disk/by-label", ec);
  if (ec) return {};
  size_t seen = 0;
  for (const auto& entry : it) {
    // Bounds the walk through the directory to 4096 entries.
    if (++seen > kMaxMounts) break;
    std::error_code linkError;
    const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), linkError);
    // The links are relative, such as "../../sdb1", so only the last part is compared. The link's
    // own file name is the escaped label.
    if (!linkError && target.filename().string() == kernelName) return DecodeHexEscapes(entry.path().filename().string());
  }
  return {};
}

// The name part of an environment entry that suggests its value is a
// secret.
bool LooksSecret(const std::string& name) {
  // Upper-casing first makes the search ignore ASCII case, and a word may stand anywhere in the
  // name: "my_token_file" matches TOKEN.
  const std::string upper = AsciiUpper(name);
  for (const char* word : {"PASSWORD", "PASSWD", "SECRET", "TOKEN", "CREDENTIAL", "API_KEY", "APIKEY", "PRIVATE_KEY",
                           "ACCESS_KEY", "AUTH"})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

std::string WithThousands(uint64_t whole) {
  std::string digits = std::to_string(whole);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the count of digits still to come is a multiple of three: 1234567 gets
    // one before index 1 and one before index 4. The test for i > 0 stops "123" from starting with
    // a comma.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

// The two functions ask the system at each call, while the environment is copied once, here. The
// screen fields stay 0, so the caller must fill them in for the resolution to be shown.
TSystemSources TSystemSources::Running() {
  TSystemSources s;
  s.memory = [](uint64_t& ram, uint64_t& swap) {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) return false;
    // sysinfo counts in units of mem_unit bytes; widening before the multiplication avoids
    // overflow where unsigned long has 32 bits.
    ram = static_cast<uint64_t>(info.totalram) * info.mem_unit;
    swap = static_cast<uint64_t>(info.totalswap) * info.mem_unit;
    return true;
  };
  s.volumeSize = [](const std::string& mountPoint, uint64_t& total) {
    struct statvfs st {};
    if (statvfs(mountPoint.c_str(), &st) != 0) return false;
    // f_blocks is counted in f_frsize units, not in f_bsize.
    total = static_cast<uint64_t>(st.f_blocks) * st.f_frsize;
    return true;
  };
  for (char** e = environ; e && *e; ++e) s.environment.emplace_back(*e);
  return s;
}

uint64_t CpuSpeedHz(const std::string& root) {
  const TCpuInfo cpu = ReadCpuInfo(root);
  if (auto mhz = cpu.Value("cpu MHz")) {
    char* end = nullptr;
    const double value = std::strtod(mhz->c_str(), &end);
    // An unmoved end pointer means that no number was found. The upper bound keeps the result
    // below 10^13, well within 64 bits; 2400.5 MHz gives 2400500000.
    if (end != mhz->c_str() && std::isfinite(value) && value > 0 && value < 1e7)
      return static_cast<uint64_t>(std::llround(value * 1e6));
  }
  if (auto khz = FirstLine(root + "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq")) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(khz->c_str(), &end, 10);
    // This file holds kHz, hence the factor 1000; the bound keeps the product from overflowing.
    if (end != khz->c_str() && value > 0 && value < 10'000'000'000ULL) return value * 1000;
  }
  return 0;
}

std::vector<TFactRow> HardwareFacts(const TSystemSources& sources) {
  std::vector<TFactRow> rows;
  const TCpuInfo cpu = ReadCpuInfo(sources.root);
  std::optional<std::string> count;
  if (cpu.processors > 0) count = std::to_string(cpu.processors);
  rows.push_back({TranslateLater("Number of processors:"), count});
  rows.push_back({TranslateLater("CPU Name:"), CpuName(cpu)});
  rows.push_back({TranslateLater("CPU Identifier:"), CpuIdentifier(cpu)});
  std::optional<std::string> screen;
  // A depth below 64 keeps the shift defined; 24 bits give 16777216 colours.
  if (sources.screenWidth > 0 && sources.screenHeight > 0 && sources.screenDepth > 0 && sources.screenDepth < 64) {
    const uint64_t colours = uint64_t{1} << sources.screenDepth;
    screen = StrFormat("%dx%d, %d-bits(%llu colors)", sources.screenWidth, sources.screenHeight, sources.screenDepth,
                       static_cast<unsigned long long>(colours));
  }
  rows.push_back({TranslateLater("Display resolution:"), screen});
  uint64_t ram = 0, swap = 0;
  std::optional<std::string> ramText;
  if (sources.memory && sources.memory(ram, swap))
    ramText = StrFormat("%llu KB", static_cast<unsigned long long>(ram / 1024));
  rows.push_back({TranslateLater("Installed RAM:"), ramText});
  // Unlike the rows above, this one is left out when its value is unknown. Adding half a MHz
  // rounds to the nearest: 2399600000 Hz shows as 2400 MHz.
  if (const uint64_t hz = CpuSpeedHz(sources.root); hz > 0)
    rows.push_back({TranslateLater("Frequency:"),
                    StrFormat("%llu MHz", static_cast<unsigned long long>((hz + 500'000) / 1'000'000))});
  return rows;
}

std::vector<TFactRow> SoftwareFacts(const TSystemSources& sources) {
  std::vector<TFactRow> rows;
  rows.push_back({TranslateLater("Operating system:"), FirstLine(sources.root + "/proc/sys/kernel/ostype")});
  rows.push_back({TranslateLater("Kernel version:"), FirstLine(sources.root + "/proc/sys/kernel/osrelease")});
  std::optional<std::string> distribution = OsReleaseValue(sources.root, "PRETTY_NAME");
  if (!distribution) distribution = OsReleaseValue(sources.root, "NAME");
  rows.push_back({TranslateLater("Distribution:"), distribution});
  uint64_t ram = 0, swap = 0;
  std::optional<std::string> swapText;
  // An unset function is tested before the call, since calling an empty std::function throws.
  if (sources.memory && sources.memory(ram, swap))
    swapText = StrFormat("%llu MB", static_cast<unsigned long long>(swap / (1024 * 1024)));
  rows.push_back({TranslateLater("Swap file size:"), swapText});
  return rows;
}

std::vector<TVolumeFact> VolumeFacts(const TSystemSources& sources) {
  std::vector<TVolumeFact> volumes;
  std::set<std::string> devices;
  for (const TMount& m : ReadMounts(sources.root)) {
    const bool remote = IsRemoteFileSystem(m.fileSystem);
    // Drops pseudo file systems such as proc and tmpfs, whose source is no device path. Network
    // shares pass by their type.
    if (!remote && m.source.compare(0, 5, "/dev/") != 0) continue;
    // A device mounted twice (bind mounts) is listed once, at its first
    // mount point.
    if (!devices.insert(m.device).second) continue;
    TVolumeFact v;
    v.mountPoint = m.mountPoint;
    if (remote) {
      v.kind = vkRemote;
    } else {
      const std::string name = KernelName(sources.root, m.source);
      // Optical media are recognised before the removable flag is asked, because such drives may
      // carry that flag as well.
      if (m.fileSystem == "iso9660" || m.fileSystem == "udf" || name.compare(0, 2, "sr") == 0)
        v.kind = vkCdRom;
      else if (IsRemovable(sources.root, name))
        v.kind = vkRemovable;
      // vkFixed is the default, so this holds only when neither test above changed the kind.
      if (v.kind == vkFixed) {
        v.label = VolumeLabel(sources.root, name);
        v.fileSystem = m.fileSystem;
        uint64_t total = 0;
        if (sources.volumeSize && sources.volumeSize(m.mountPoint, total)) v.totalBytes = total;
      }
    }
    volumes.push_back(std::move(v));
  }
  std::sort(volumes.begin(), volumes.end(),
            [](const TVolumeFact& a, const TVolumeFact& b) { return a.mountPoint < b.mountPoint; });
  return volumes;
}

std::vector<std::pair<std::string, std::string>> EnvironmentFacts(const TSystemSources& sources) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& entry : sources.environment) {
    // An entry that starts with "=" has an empty name.
    const size_t eq = entry.find('=', 0);
    // An entry without "=" becomes a name with an empty value.
    std::string name = eq == std::string::npos ? entry : entry.substr(0, eq);
    std::string value = eq == std::string::npos ? std::string() : entry.substr(eq + 1);
    // An empty value is left as it is. The name must be tested before it is moved into the row
    // below.
    if (LooksSecret(name) && !value.empty()) value = kHiddenValue;
    rows.emplace_back(std::move(name), std::move(value));
  }
  return rows;
}

std::string VolumeSizeText(uint64_t bytes) {
  constexpr uint64_t kMB = 1048576;
  constexpr uint64_t kGB = 1024 * kMB;
  const bool gb = bytes >= kGB;
  const uint64_t unit = gb ? kGB : kMB;
  // Hundredths of the unit, rounded half up, without overflow.
  const uint64_t hundredths = bytes / unit * 100 + ((bytes % unit) * 100 + unit / 2) / unit;
  // Two digits with a leading zero, so 105 hundredths show as 1.05 and not 1.5.
  return StrFormat("%s.%02llu %s", WithThousands(hundredths / 100).c_str(),
                   static_cast<unsigned long long>(hundredths % 100), gb ? "GB" : "MB");
}
