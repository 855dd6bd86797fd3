// A file whose valid data length (initialized size) lies below its size,
// made by ntfsfallocate over clusters that still hold a deleted file's
// bytes: past the valid length the file is zeros, as icat and ntfscat read
// it, whatever the clusters hold.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/textconv.h"
#include "tests/engine/ntfs/ntfsitemsfixture.h"

namespace {

constexpr size_t kWrittenBytes = 5000;
constexpr int64_t kAllocatedBytes = 1000000;

// pre.bin holds kWrittenBytes and is then made kAllocatedBytes long by
// ntfsfallocate, on clusters a deleted file filled before.
class ValidLengthVolume {
 public:
  ValidLengthVolume()
      : volume_(16, 4096, [](const ntfstest::NtfsMount& m) {
          if (!ntfstest::PutFile(m.File("old.bin"), ntfstest::Pattern(2000000, 1))) return false;
          ::sync();
          return ::unlink(m.File("old.bin").c_str()) == 0 &&
                 ntfstest::PutFile(m.File("pre.bin"), ntfstest::Pattern(kWrittenBytes, 2));
        }) {
    if (!volume_.Ok()) {
      why_ = volume_.Why();
    } else if (!testsupport::HaveProgram("ntfsfallocate") || !testsupport::HaveProgram("ntfscat")) {
      why_ = "ntfsfallocate or ntfscat missing";
    } else if (testsupport::RunQuiet({"ntfsfallocate", "-l", std::to_string(kAllocatedBytes), volume_.Image(),
                                      "pre.bin"}) != 0) {
      why_ = "ntfsfallocate failed";
    } else {
      ok_ = true;
    }
  }
  bool Ok() const { return ok_; }
  const std::string& Why() const { return why_; }
  const std::string& Image() const { return volume_.Image(); }

 private:
  ntfstest::NtfsVolume volume_;
  std::string why_;
  bool ok_ = false;
};

TEST(NtfsValidLength, BytesPastItAreSavedAsZeros) {
  static const ValidLengthVolume volume;
  if (!volume.Ok()) GTEST_SKIP() << volume.Why();
  if (!ntfstest::HaveSleuthKit()) GTEST_SKIP() << "The Sleuth Kit is not installed";

  // The fixture shows the fault: the data attribute's clusters past the
  // valid length hold the deleted file's bytes.
  {
    ntfstest::MountedImage m = ntfstest::MountImage(volume.Image());
    ASSERT_TRUE(m.mounted);
    auto* file = dynamic_cast<TNTFSFile*>(
        ntfstest::FindListed(ntfstest::ListNtfsTree(*m.drive), "pre.bin"));
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> record;
    TNTFSAttrData data;
    ASSERT_TRUE(file->ReadOwnRecord(record));
    ASSERT_TRUE(m.drive->OpenAttribute(record, atData, u"", data));
    ASSERT_EQ(data.Attr.InitializedSize, static_cast<int64_t>(kWrittenBytes));
    ASSERT_EQ(data.DataSize(), kAllocatedBytes);
    std::vector<uint8_t> stale(static_cast<size_t>(kAllocatedBytes));
    bool readError = false;
    m.drive->BlockReadAttribute(data, false, false, kAllocatedBytes, 0, stale.data(), &readError);
    ASSERT_TRUE(std::any_of(stale.begin() + kWrittenBytes, stale.end(), [](uint8_t b) { return b != 0; }))
        << "the clusters past the valid length hold nothing to hide";
  }

  const auto entries = ntfstest::TskEntries(volume.Image());
  ASSERT_TRUE(entries.count("pre.bin"));
  const std::vector<uint8_t> theirs = ntfstest::TskBytes(volume.Image(), entries.at("pre.bin").inode);
  std::string catted;
  ASSERT_EQ(testsupport::Run({"ntfscat", volume.Image(), "pre.bin"}, &catted), 0);
  ASSERT_EQ(std::vector<uint8_t>(catted.begin(), catted.end()), theirs);
  ASSERT_EQ(theirs.size(), static_cast<size_t>(kAllocatedBytes));

  testsupport::TempDir saved;
  std::string report;
  EXPECT_EQ(testsupport::Run({testsupport::RprobeTool(), "save", volume.Image(), saved.Path()}, &report), 0)
      << report;
  const std::vector<uint8_t> ours = testsupport::ReadFileBytes(saved.File("pre.bin"));
  EXPECT_EQ(ours.size(), theirs.size());
  EXPECT_TRUE(ours == theirs) << "pre.bin differs from icat's";
  EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + std::min(ours.size(), kWrittenBytes),
                         ntfstest::Pattern(kWrittenBytes, 2).begin()));
}

}  // namespace
