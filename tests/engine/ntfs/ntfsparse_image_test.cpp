// The parsers on a volume that mkntfs made and ntfs-3g filled: records read
// straight from the image, decoded run lists against ntfsinfo, and
// compression units of compressed files decompressed against ntfscat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ntfs/lznt1.h"
#include "engine/ntfs/ntfslayout.h"
#include "engine/ntfs/ntfsrunlist.h"
#include "ntfsfixture.h"

using namespace ntfstest;

namespace {

// Records of a volume image held in memory, found through the MFT's own
// run list.
class RawVolume {
 public:
  // Bootstraps from the boot sector: it gives the cluster size, the record size and the MFT's
  // first cluster. Record 0 read there describes the MFT itself, and its data runs let Record find
  // the others. On an early return mftRuns_ stays empty.
  explicit RawVolume(std::vector<uint8_t> image) : image_(std::move(image)) {
    if (image_.size() < 512) return;
    const uint8_t* boot = image_.data();
    const size_t sectorSize = GetLE16(boot + 11);
    clusterSize_ = sectorSize * boot[13];
    const auto perRecord = static_cast<int8_t>(boot[64]);
    // A positive byte counts clusters per record; a negative one is a power of two in bytes, so
    // 0xF6 is -10 and gives 1 << 10 = 1024.
    recordSize_ = perRecord > 0 ? clusterSize_ * static_cast<size_t>(perRecord) : size_t{1} << -perRecord;
    const auto mftLcn = static_cast<int64_t>(GetLE64(boot + 48));
    // Record looks up one cluster and reads the whole record from there in one piece, so a record
    // larger than a cluster is refused.
    if (clusterSize_ == 0 || recordSize_ > clusterSize_) return;
    std::vector<uint8_t> mft = Read(mftLcn * static_cast<int64_t>(clusterSize_), recordSize_);
    // The fixup must come before any attribute is parsed, because on disk the last two bytes of
    // each 512-byte stride hold the sequence number instead of data.
    ApplyFixup(mft.data(), mft.size());
    auto data = FindAttributeSimple(mft, atData, 0);
    if (data && data->NonResident)
      mftRuns_.Append(data->RunList(mft), data->FirstVcn, static_cast<int64_t>(image_.size() / clusterSize_));
  }

  size_t ClusterSize() const { return clusterSize_; }
  int64_t Clusters() const { return static_cast<int64_t>(image_.size() / clusterSize_); }

  // Record n, fixed up; empty when the MFT does not map it.
  std::vector<uint8_t> Record(uint64_t n) const {
    // With 1024-byte records and 4096-byte clusters, record 6 starts at byte 6144 of the MFT,
    // which is VCN 1 and 2048 bytes into that cluster.
    const uint64_t at = n * recordSize_;
    const TNTFSExtent* e = mftRuns_.Find(static_cast<int64_t>(at / clusterSize_));
    if (e == nullptr || e->IsSparse()) return {};
    const int64_t lcn = e->Lcn + static_cast<int64_t>(at / clusterSize_) - e->Vcn;
    std::vector<uint8_t> r =
        Read(lcn * static_cast<int64_t>(clusterSize_) + static_cast<int64_t>(at % clusterSize_), recordSize_);
    ApplyFixup(r.data(), r.size());
    // Anything that is not a file record also comes back empty, so callers need to test only for
    // that.
    return IsFileRecord(r) ? r : std::vector<uint8_t>();
  }

  // Takes a byte offset into the image. A range that leaves the image gives an empty vector, not a
  // shortened one.
  std::vector<uint8_t> Read(int64_t offset, size_t size) const {
    if (offset < 0 || static_cast<uint64_t>(offset) + size > image_.size()) return {};
    return {image_.begin() + offset, image_.begin() + offset + static_cast<int64_t>(size)};
  }

 private:
  std::vector<uint8_t> image_;
  size_t clusterSize_ = 0;
  size_t recordSize_ = 0;
  TNTFSRunList mftRuns_;
};

// The decoded run list of the unnamed data attribute of a record.
struct DataRuns {
  // Stays empty when the attribute is missing or resident, so check attr before relying on it.
  TNTFSRunList runs;
  std::optional<TNTFSAttr> attr;
};
DataRuns DecodeData(const RawVolume& volume, const std::vector<uint8_t>& record) {
  DataRuns d;
  d.attr = FindAttributeSimple(record, atData, 0);
  if (d.attr && d.attr->NonResident) d.runs.Append(d.attr->RunList(record), d.attr->FirstVcn, volume.Clusters());
  return d;
}

// One volume is built for the whole suite and shared through static members; the tests only read
// it.
class NtfsParseImageTest : public testing::Test {
 protected:
  // The order matters: make the volume, fill it while mounted, note the record numbers, unmount,
  // and only then load the image. Each early return sets skip_ and leaves volume_ null.
  static void SetUpTestSuite() {
    if (!HaveNtfsTools() || !testsupport::HaveProgram("ntfsinfo") || !testsupport::HaveProgram("ntfscat")) {
      skip_ = "ntfs-3g tools missing";
      return;
    }
    dir_ = new testsupport::TempDir();
    image_ = dir_->File("parse.img");
    if (!MakeNtfs(image_, 8)) {
      skip_ = "mkntfs failed";
      return;
    }
    NtfsMount mount(image_, dir_->File("mnt"));
    if (!mount.Mounted()) {
      skip_ = "no FUSE mount";
      return;
    }
    // Two files grown in turns take clusters in turns.
    fragmented_ = Pattern(40 * 4096 + 123, 7);
    // The extra 123 bytes make frag.bin end inside a 4 KiB piece, so its last cluster has slack
    // that the test must cut off.
    GrowInTurns(mount.File("frag.bin"), fragmented_, mount.File("other.bin"), Pattern(40 * 4096, 8));
    WriteSparse(mount.File("sparse.bin"));
    // Files made in a folder marked compressed are compressed.
    mkdir(mount.File("c").c_str(), 0700);
    // The attribute value is big-endian, so these bytes are 0x00000800, the compressed flag. It
    // has to be set before the files are created, since they inherit it from the folder.
    const uint8_t compressed[4] = {0, 0, 0x08, 0};
    if (setxattr(mount.File("c").c_str(), "system.ntfs_attrib_be", compressed, sizeof compressed, 0) != 0) {
      skip_ = "no compression attribute";
      return;
    }
    testsupport::WriteFileBytes(mount.File("c/text.txt"), Text(150000));
    std::vector<uint8_t> mixed = Pattern(70000, 3);  // stored units
    const std::vector<uint8_t> text = Text(90000);
    mixed.insert(mixed.end(), text.begin(), text.end());
    testsupport::WriteFileBytes(mount.File("c/mixed.bin"), mixed);
    for (const char* name : {"frag.bin", "sparse.bin", "c/text.txt", "c/mixed.bin"}) {
      struct stat st {};
      stat(mount.File(name).c_str(), &st);
      // ntfs-3g reports the MFT record number as the inode number, which is how the tests find
      // these files without walking directories.
      records_[name] = st.st_ino;
    }
    // The image is read only after the unmount, when ntfs-3g has written out what it still held.
    if (!mount.Unmount()) {
      skip_ = "unmount failed";
      return;
    }
    volume_ = new RawVolume(testsupport::ReadFileBytes(image_));
  }
  static void TearDownTestSuite() {
    delete volume_;
    delete dir_;
    volume_ = nullptr;
    dir_ = nullptr;
  }
  // Skipping here keeps the test bodies from running, and they use volume_ without a null check.
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
  }

  // Text with repeats near and far, so that references of many lengths and
  // displacements appear.
  static std::vector<uint8_t> Text(size_t size) {
    std::ostringstream s;
    // The first number changes from line to line (0, 919, 838), while the last repeats every 13
    // lines. The loop may overshoot size; substr cuts the excess.
    for (int i = 0; s.tellp() < static_cast<std::streamoff>(size); ++i)
      s << "line " << i << ": the quick brown fox " << (i * 7919 % 1000) << " jumps over " << (i % 13) << "\n";
    const std::string t = s.str().substr(0, size);
    return {t.begin(), t.end()};
  }
  // Writes a and b in pieces of 4 KiB, a piece of one after a piece of the
  // other.
  static void GrowInTurns(const std::string& pathA, const std::vector<uint8_t>& a, const std::string& pathB,
                          const std::vector<uint8_t>& b) {
    const int fa = open(pathA.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fb = open(pathB.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // For 163963 and 163840 bytes this makes 41 rounds, the last writing only the 123 remaining
    // bytes of a. A failed open yields -1, so the write fails and ends the loop.
    for (size_t at = 0; at < std::max(a.size(), b.size()); at += 4096) {
      if (at < a.size() && write(fa, a.data() + at, std::min<size_t>(4096, a.size() - at)) < 0) break;
      if (at < b.size() && write(fb, b.data() + at, std::min<size_t>(4096, b.size() - at)) < 0) break;
    }
    close(fa);
    close(fb);
  }
  // Data at 0 and at 1 MiB, nothing between.
  static void WriteSparse(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    const std::vector<uint8_t> a = Pattern(8192, 11);
    std::fwrite(a.data(), 1, a.size(), f);
    // Seeking past the end before writing leaves bytes 8192 to 1048575 unwritten, which becomes
    // the hole the run-list test expects.
    std::fseek(f, 1 << 20, SEEK_SET);
    std::fwrite(a.data(), 1, a.size(), f);
    std::fclose(f);
  }

  // Empty means the volume is ready; otherwise it is the reason shown for each skipped test.
  static inline std::string skip_;
  static inline testsupport::TempDir* dir_ = nullptr;
  static inline std::string image_;
  static inline std::vector<uint8_t> fragmented_;
  // Keyed by the path below the mount point, as in "c/text.txt".
  static inline std::map<std::string, uint64_t> records_;
  static inline RawVolume* volume_ = nullptr;
};

// The run list ntfsinfo shows for the data attribute of record n.
std::vector<TNTFSExtent> OracleRuns(const std::string& image, uint64_t n) {
  std::string out;
  // The exit status is not checked: output without run lines gives an empty list, which the caller
  // asserts against.
  testsupport::Run({"ntfsinfo", "-i", std::to_string(n), "-v", image}, &out);
  std::vector<TNTFSExtent> runs;
  // Matches lines of VCN, LCN or <HOLE>, and length, all in hex. The second group keeps its 0x,
  // stripped below, so "0x0 0x1a 0x10" becomes VCN 0, LCN 26, length 16.
  const std::regex line(R"(^\s+0x([0-9a-f]+)\s+(0x[0-9a-f]+|<HOLE>)\s+0x([0-9a-f]+)\s*$)");
  std::istringstream lines(out);
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    if (!std::regex_match(l, m, line)) continue;
    TNTFSExtent e;
    e.Vcn = std::stoll(m[1], nullptr, 16);
    e.Lcn = m[2] == "<HOLE>" ? TNTFSExtent::kSparseLcn : std::stoll(m[2].str().substr(2), nullptr, 16);
    e.Length = std::stoll(m[3], nullptr, 16);
    runs.push_back(e);
  }
  return runs;
}

// Comparing run lists as text makes a failed check print both in full, for example {0,26,16}.
std::string Describe(const std::vector<TNTFSExtent>& runs) {
  std::ostringstream s;
  for (const auto& e : runs) s << "{" << e.Vcn << "," << e.Lcn << "," << e.Length << "}";
  return s.str();
}

TEST_F(NtfsParseImageTest, RunListsMatchNtfsinfo) {
  for (const char* name : {"frag.bin", "sparse.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> record = volume_->Record(records_[name]);
    ASSERT_FALSE(record.empty());
    DataRuns d = DecodeData(*volume_, record);
    ASSERT_TRUE(d.attr);
    ASSERT_TRUE(d.attr->NonResident);
    EXPECT_FALSE(d.runs.Bad());
    const std::vector<TNTFSExtent> oracle = OracleRuns(image_, records_[name]);
    ASSERT_FALSE(oracle.empty());
    EXPECT_EQ(Describe(d.runs.Extents()), Describe(oracle));
    // LastVcn is inclusive while EndVcn is one past the last cluster, hence the 1.
    EXPECT_EQ(d.runs.EndVcn(), d.attr->LastVcn + 1);
    const bool holes = std::any_of(d.runs.Extents().begin(), d.runs.Extents().end(),
                                   [](const TNTFSExtent& e) { return e.IsSparse(); });
    EXPECT_EQ(holes, std::string(name) == "sparse.bin");
  }
  // The fragmented file really is in pieces, and its clusters read back
  // through the decoded runs hold its data.
  const std::vector<uint8_t> record = volume_->Record(records_["frag.bin"]);
  DataRuns d = DecodeData(*volume_, record);
  EXPECT_GE(d.runs.Extents().size(), 3u);
  std::vector<uint8_t> data;
  const size_t cluster = volume_->ClusterSize();
  for (int64_t vcn = 0; vcn < d.runs.EndVcn(); ++vcn) {
    const TNTFSExtent* e = d.runs.Find(vcn);
    ASSERT_NE(e, nullptr);
    // An extent maps consecutive clusters, so the LCN is its first LCN plus the distance of vcn
    // from its first VCN.
    const std::vector<uint8_t> c = volume_->Read((e->Lcn + vcn - e->Vcn) * static_cast<int64_t>(cluster), cluster);
    data.insert(data.end(), c.begin(), c.end());
  }
  // Whole clusters were read; with 4096-byte clusters, 41 of them hold 167936 bytes and the last
  // 3973 are slack.
  data.resize(static_cast<size_t>(d.attr->RealSize));
  EXPECT_TRUE(data == fragmented_);
}

TEST_F(NtfsParseImageTest, CompressedUnitsMatchNtfscat) {
  for (const char* name : {"c/text.txt", "c/mixed.bin"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> record = volume_->Record(records_[name]);
    ASSERT_FALSE(record.empty());
    DataRuns d = DecodeData(*volume_, record);
    ASSERT_TRUE(d.attr);
    ASSERT_TRUE(d.attr->NonResident);
    ASSERT_EQ(d.attr->Flags & kAttrCompressed, kAttrCompressed);
    ASSERT_GT(d.attr->CompressionUnit, 0);
    // CompressionUnit is a base-2 logarithm: 4 means 16 clusters, or 65536 bytes with 4096-byte
    // clusters.
    const int64_t unitClusters = int64_t{1} << d.attr->CompressionUnit;
    const size_t cluster = volume_->ClusterSize();
    const size_t unitBytes = static_cast<size_t>(unitClusters) * cluster;

    // A unit whose clusters are all stored is plain data; one that ends
    // in a hole holds LZNT1 chunks in its stored clusters.
    std::vector<uint8_t> data;
    int compressedUnits = 0;
    for (int64_t unit = 0; unit * unitClusters < d.runs.EndVcn(); ++unit) {
      std::vector<uint8_t> stored;
      for (int64_t vcn = unit * unitClusters; vcn < (unit + 1) * unitClusters; ++vcn) {
        const TNTFSExtent* e = d.runs.Find(vcn);
        // The stored clusters come first in a unit, so the first hole, or the end of the run list,
        // ends its data.
        if (e == nullptr || e->IsSparse()) break;
        const auto c = volume_->Read((e->Lcn + vcn - e->Vcn) * static_cast<int64_t>(cluster), cluster);
        stored.insert(stored.end(), c.begin(), c.end());
      }
      // Starts as zeros, so a unit that is all hole reads as zeros, and so does whatever
      // decompression leaves unfilled.
      std::vector<uint8_t> out(unitBytes, 0);
      if (stored.size() == unitBytes) {
        out = stored;
      } else if (!stored.empty()) {
        ++compressedUnits;
        const int64_t n = DecompressLZNT1(stored, out);
        ASSERT_GE(n, 0) << "unit " << unit;
      }
      data.insert(data.end(), out.begin(), out.end());
    }
    data.resize(static_cast<size_t>(d.attr->RealSize));
    std::string cat;
    ASSERT_EQ(testsupport::Run({"ntfscat", "-i", std::to_string(records_[name]), image_}, &cat), 0);
    EXPECT_EQ(cat.size(), data.size());
    EXPECT_TRUE(std::vector<uint8_t>(cat.begin(), cat.end()) == data);
    // Without this the test could pass on files that were stored plain, never calling the
    // decompressor.
    EXPECT_GT(compressedUnits, 0);
  }
}

}  // namespace
