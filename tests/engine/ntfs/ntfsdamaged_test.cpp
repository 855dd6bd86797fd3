// Damaged copies of a volume made by mkntfs and filled by ntfscp, read by
// rprobe: a file whose data attribute is damaged is never saved as an empty
// file, and a root folder whose index cannot be read is told, not listed as
// empty; rprobe tells each by its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/ntfs/ntfslayout.h"
#include "tests/engine/ntfs/ntfsfixture.h"

namespace {

// A volume with one non-resident file (big.bin) and one resident file
// (small.txt), made once for every case.
class DamagedVolume {
 public:
  DamagedVolume() {
    if (!testsupport::HaveProgram("mkntfs") || !testsupport::HaveProgram("ntfscp")) return;
    const std::string big = dir_.File("big.bin"), small = dir_.File("small.txt");
    testsupport::WriteFileBytes(big, ntfstest::Pattern(20000, 1));
    testsupport::WriteFileText(small, "hi\n");
    ok_ = ntfstest::MakeNtfs(Image(), 8) &&
          testsupport::RunQuiet({"ntfscp", "-q", Image(), big, "big.bin"}) == 0 &&
          testsupport::RunQuiet({"ntfscp", "-q", Image(), small, "small.txt"}) == 0;
  }
  bool Ok() const { return ok_; }
  std::string Image() const { return dir_.File("volume.img"); }

 private:
  testsupport::TempDir dir_;
  bool ok_ = false;
};

DamagedVolume& SharedVolume() {
  static DamagedVolume volume;
  return volume;
}

using Bytes = ntfstest::ImageBytes;

struct NtfsDamageCase {
  const char* label;
  std::function<bool(Bytes&)> damage;
  // The file that must not be saved (empty: the root folder cannot be read,
  // which the listing already tells by its exit status).
  std::string file;
};
void PrintTo(const NtfsDamageCase& c, std::ostream* os) { *os << c.label; }

class NtfsDamage : public ::testing::TestWithParam<NtfsDamageCase> {};

TEST_P(NtfsDamage, IsToldNotSavedOrListedAsGood) {
  DamagedVolume& volume = SharedVolume();
  if (!volume.Ok()) GTEST_SKIP() << "mkntfs and ntfscp are needed";
  const NtfsDamageCase& c = GetParam();
  testsupport::TempDir dir;
  Bytes bytes(volume.Image());
  ASSERT_TRUE(c.damage(bytes));
  const std::string image = dir.File("damaged.img");
  testsupport::WriteFileBytes(image, bytes.data);

  std::string listed, saved;
  const int listStatus = testsupport::Run({testsupport::RprobeTool(), "list", image}, &listed);
  const std::string out = dir.File("out");
  ASSERT_EQ(testsupport::Run({"mkdir", out}), 0);
  const int saveStatus = testsupport::Run({testsupport::RprobeTool(), "save", image, out}, &saved);
  EXPECT_NE(saveStatus, 0) << saved;
  if (c.file.empty()) {
    EXPECT_NE(listStatus, 0) << listed;
    // A session of a volume whose root cannot be read is no success either.
    std::string told;
    EXPECT_NE(ntfstest::RprobeJoined({"session", "save", image, dir.File("s.rps")}, told), 0) << told;
    EXPECT_NE(told.find("could not be read"), std::string::npos) << told;
    return;
  }
  // The file is listed, rated poor, and fails to save; the other one saves.
  EXPECT_EQ(listStatus, 0) << listed;
  EXPECT_NE(listed.find(c.file + "\tfile\t"), std::string::npos) << listed;
  const size_t line = listed.find(c.file + "\t");
  EXPECT_NE(listed.substr(line, listed.find('\n', line) - line).find("\tpoor\t"), std::string::npos) << listed;
  EXPECT_NE(saved.find(c.file + "\tfailed"), std::string::npos) << saved;
  EXPECT_NE(::access((out + "/" + c.file).c_str(), F_OK), 0)
      << c.file << " was left in the destination";
  const std::string other = c.file == "big.bin" ? "small.txt" : "big.bin";
  EXPECT_NE(saved.find(other + "\tsaved"), std::string::npos) << saved;
}

// The data attribute of the named file, or 0.
size_t DataOf(Bytes& b, const std::u16string& name) {
  const size_t record = b.RecordNamed(name);
  return record ? b.Attribute(record, atData) : 0;
}

INSTANTIATE_TEST_SUITE_P(
    Damaged, NtfsDamage,
    ::testing::Values(
        NtfsDamageCase{"DataSizesNegative",
                   [](Bytes& b) {
                     const size_t data = DataOf(b, u"big.bin");
                     if (data == 0 || b.data[data + 8] == 0) return false;
                     for (size_t field : {40, 48, 56}) b.Put64(data + field, uint64_t{1} << 63);
                     return true;
                   },
                   "big.bin"},
        NtfsDamageCase{"ResidentDataLengthWild",
                   [](Bytes& b) {
                     const size_t data = DataOf(b, u"small.txt");
                     if (data == 0 || b.data[data + 8] != 0) return false;
                     b.Put32(data + 4, 0x7FFFFFF0);
                     return true;
                   },
                   "small.txt"},
        NtfsDamageCase{"RootFirstAttributeLengthZero",
                   [](Bytes& b) {
                     const size_t root = b.Record(5);
                     b.Put32(root + GetLE16(&b.data[root + 20]) + 4, 0);
                     return true;
                   },
                   ""},
        NtfsDamageCase{"RootIndexRootPastRecord",
                   [](Bytes& b) {
                     const size_t indexRoot = b.Attribute(b.Record(5), atIndexRoot);
                     if (indexRoot == 0) return false;
                     b.Put32(indexRoot + 16, 0x10000);
                     return true;
                   },
                   ""}),
    [](const ::testing::TestParamInfo<NtfsDamageCase>& info) { return std::string(info.param.label); });

}  // namespace
