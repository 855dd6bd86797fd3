// Attribute reading of the NTFS drive: attribute lists with extension
// records, a data attribute split over several records, named streams,
// sparse and compressed data and bad clusters, against The Sleuth Kit and
// ntfs-3g's own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/textconv.h"
#include "engine/ntfs/ntfsdrive.h"
#include "tests/engine/ntfs/ntfsdrive_images.h"

namespace {

using namespace ntfsdrivetest;

// Each test gets its own mount of the attribute image, so a test may switch off the decompressor
// or replace the bad-cluster list without touching the next one. Tests name a file by path, fetch
// its file record through the drive under test, then open or search attributes in those bytes.
class NtfsAttributes : public testing::Test {
 protected:
  void SetUp() override {
    const auto& images = TheImages();
    if (!images.skip.empty()) GTEST_SKIP() << images.skip;
    image_ = images.attr;
    m_ = ntfstest::MountImage(image_);
    // A fatal failure or a skip in SetUp keeps the test body from running, so Drive() is not
    // dereferenced without a mounted drive.
    ASSERT_TRUE(m_.mounted);
  }
  TNTFSdrive& Drive() { return *m_.drive; }
  // The record of path, read by the drive.
  std::vector<uint8_t> Record(const std::string& path) {
    const int64_t number = RecordOf(image_, path);
    // Non-fatal checks, since googletest's ASSERT macros need a function that returns void; a
    // caller goes on with whatever the record then holds.
    EXPECT_GE(number, 0) << path;
    std::vector<uint8_t> record;
    EXPECT_TRUE(Drive().ReadFileRecord(static_cast<uint64_t>(number), record)) << path;
    return record;
  }
  // istat's attribute lines of a record.
  std::string Istat(const std::string& path) {
    // The exit status is not checked: a failed run shows up when the callers do not find
    // $ATTRIBUTE_LIST in the text.
    std::string out;
    testsupport::Run({"istat", image_, std::to_string(RecordOf(image_, path))}, &out);
    return out;
  }

  std::string image_;
  ntfstest::MountedImage m_;
};

TEST_F(NtfsAttributes, FileNamesInExtensionRecords) {
  // Without an attribute list all names would sit in the base record and the test would prove
  // nothing.
  ASSERT_NE(Istat("cdir/c.bin").find("$ATTRIBUTE_LIST"), std::string::npos);
  const auto record = Record("cdir/c.bin");
  std::set<std::u16string> names;
  std::vector<uint8_t> extension;
  bool inExtension = false;
  // k picks the k-th matching name. The loop normally ends at the first miss; the bound stops it
  // should the search never run out.
  for (int k = 0; k < 2 * kLinks; ++k) {
    const std::vector<uint8_t>* in = nullptr;
    const auto attr = Drive().FindAttribute(record, atFileName, 0, 0, extension, k, u"", &in);
    if (!attr) break;
    ASSERT_NE(in, nullptr);
    // The search reports which buffer holds the attribute, and its value has to be taken from that
    // one. The address tells an extension record from the base record. The name is parsed at once
    // because the next round reuses the buffer.
    if (in == &extension) inExtension = true;
    const auto name = ParseFileName(attr->Value(*in));
    ASSERT_TRUE(name);
    names.insert(name->Name);
  }
  EXPECT_TRUE(inExtension);
  std::set<std::u16string> expected = {u"c.bin"};
  for (int i = 1; i <= kLinks; ++i) expected.insert(Utf8ToUtf16(LinkName(i)));
  EXPECT_EQ(names, expected);
}

TEST_F(NtfsAttributes, CompressedDataAsNtfsCat) {
  const auto record = Record("cdir/c.bin");
  TNTFSAttrData data;
  ASSERT_TRUE(Drive().OpenAttribute(record, atData, u"", data));
  ASSERT_TRUE(data.Compressed());
  // 16 clusters of 4096 bytes make a unit of 65536 bytes, which the offsets below are built
  // around.
  EXPECT_EQ(data.CompressionUnitClusters, 16u);
  const auto plain = CompressedContent();
  // The expected content is first confirmed by an independent reader, so a later mismatch points
  // at the drive.
  ASSERT_EQ(ToolBytes({"ntfscat", image_, "cdir/c.bin"}), plain);
  // Whole, in odd pieces, and from odd offsets across unit borders.
  bool error = false;
  EXPECT_EQ(ReadAll(Drive(), data, true, plain.size(), &error), plain);
  // 10007 does not divide 65536, so pieces straddle unit borders: the seventh covers bytes 60042
  // to 70048.
  EXPECT_EQ(ReadAll(Drive(), data, true, 10007, &error), plain);
  EXPECT_FALSE(error);
  // A read of 70000 bytes is longer than a unit. From 65535, for example, it takes the last byte
  // of unit 0, all of unit 1 and the start of unit 2.
  for (int64_t at : {int64_t{1}, int64_t{65535}, int64_t{65536 + 77}, int64_t{3 * 65536 - 5}, int64_t{5 * 65536 + 1}}) {
    std::vector<uint8_t> piece(70000, 0xEE);
    const int64_t got = Drive().BlockReadAttribute(data, true, false, 70000, at, piece.data(), &error);
    // Near the end of the data the read is cut short, so the expected count is what is left after
    // the offset.
    ASSERT_EQ(got, std::min<int64_t>(70000, static_cast<int64_t>(plain.size()) - at)) << at;
    EXPECT_EQ(std::memcmp(piece.data(), plain.data() + at, static_cast<size_t>(got)), 0) << at;
  }
  // Stored bytes: the units that do not compress are the plain data, the
  // compressed first unit is not.
  const auto stored = ReadAll(Drive(), data, false, 30000);
  ASSERT_EQ(stored.size(), plain.size());
  EXPECT_TRUE(std::equal(plain.begin() + kUnit, plain.begin() + 3 * kUnit, stored.begin() + kUnit));
  EXPECT_FALSE(std::equal(plain.begin(), plain.begin() + kUnit, stored.begin()));
  // Without a decompressor the stored bytes are delivered.
  Drive().DecompressAvailable = false;
  // Decompression is still asked for here, so only the drive's flag makes the difference.
  EXPECT_EQ(ReadAll(Drive(), data, true, 30000), stored);
}

TEST_F(NtfsAttributes, DataSplitOverExtensionRecords) {
  const std::string istat = Istat("sparse.bin");
  ASSERT_NE(istat.find("$ATTRIBUTE_LIST"), std::string::npos);
  // istat lists one line per list entry: the data has several.
  size_t dataEntries = 0;
  for (size_t at = istat.find("Type: 128-"); at != std::string::npos; at = istat.find("Type: 128-", at + 1))
    ++dataEntries;
  ASSERT_GE(dataEntries, 2u);
  const auto record = Record("sparse.bin");
  TNTFSAttrData data;
  ASSERT_TRUE(Drive().OpenAttribute(record, atData, u"", data));
  EXPECT_FALSE(data.Runs.Bad());
  const auto expected = SparseContent();
  ASSERT_EQ(data.DataSize(), static_cast<int64_t>(expected.size()));
  EXPECT_GE(data.Runs.EndVcn() * 4096, data.DataSize());
  bool error = false;
  EXPECT_EQ(ReadAll(Drive(), data, true, expected.size(), &error), expected);
  // The data is sparse but not compressed, so both settings of the decompress argument must give
  // the same bytes. Pieces of 6151 bytes end inside clusters.
  EXPECT_EQ(ReadAll(Drive(), data, false, 6151, &error), expected);
  EXPECT_FALSE(error);
  EXPECT_EQ(ToolBytes({"icat", image_, std::to_string(RecordOf(image_, "sparse.bin"))}), expected);
  // The last extent lies in an extension record and covers the last VCN.
  std::vector<uint8_t> extension;
  const std::vector<uint8_t>* in = nullptr;
  // Holds for a size of whole clusters: 40960 bytes give VCN 9, the last of ten.
  const int64_t lastVcn = data.DataSize() / 4096 - 1;
  const auto last = Drive().FindAttribute(record, atData, 0, lastVcn, extension, 0, u"", &in);
  ASSERT_TRUE(last);
  EXPECT_EQ(in, &extension);
  EXPECT_LE(last->FirstVcn, lastVcn);
  EXPECT_GE(last->LastVcn, lastVcn);
  // A first VCN above 0 shows a continuation of the data, not its first extent.
  EXPECT_GT(last->FirstVcn, 0);
}

TEST_F(NtfsAttributes, ExtensionRecordsMustPointBack) {
  const auto record = Record("sparse.bin");
  TNTFSAttrData whole;
  ASSERT_TRUE(Drive().OpenAttribute(record, atData, u"", whole));
  const int64_t lastVcn = whole.DataSize() / 4096 - 1;
  std::vector<uint8_t> extension;
  ASSERT_TRUE(Drive().FindAttribute(record, atData, 0, lastVcn, extension, 0, u""));
  // Bytes 44 to 47 of a record header hold the record's own number, little-endian.
  const uint32_t extensionNumber = GetLE32(&extension[44]);
  // Takes the record by value, so the caller's bytes stay as they were. 0x1234 is stored as 34 12
  // 00 00.
  auto setOwnNumber = [](std::vector<uint8_t> r, uint32_t number) {
    for (int i = 0; i < 4; ++i) r[44 + i] = static_cast<uint8_t>(number >> (8 * i));
    return r;
  };
  // A list entry that names the record itself is refused.
  EXPECT_FALSE(Drive().FindAttribute(setOwnNumber(record, extensionNumber), atData, 0, lastVcn, extension, 0, u""));
  // Records whose base reference names another record are not used: only
  // the extent in the record itself is left, the rest reads as zeros.
  const auto stranger = setOwnNumber(record, GetLE32(&record[44]) + 1000);
  EXPECT_FALSE(Drive().FindAttribute(stranger, atData, 0, lastVcn, extension, 0, u""));
  TNTFSAttrData part;
  ASSERT_TRUE(Drive().OpenAttribute(stranger, atData, u"", part));
  EXPECT_LT(part.Runs.EndVcn(), whole.Runs.EndVcn());
  // The 0xEE fill proves that the zeros expected below were written by the read, which returns the
  // full count and still sets the error flag.
  std::vector<uint8_t> tail(4096, 0xEE);
  bool error = false;
  EXPECT_EQ(Drive().BlockReadAttribute(part, true, false, 4096, lastVcn * 4096, tail.data(), &error), 4096);
  EXPECT_TRUE(error);
  EXPECT_EQ(tail, std::vector<uint8_t>(4096, 0));
}

TEST_F(NtfsAttributes, NamedStreamAndResidentData) {
  const auto& images = TheImages();
  // This test needs a different image, so it mounts its own and leaves the fixture's drive alone.
  auto m = ntfstest::MountImage(images.byCluster.at(4096));
  ASSERT_TRUE(m.mounted);
  TNTFSdrive& drive = *m.drive;
  std::vector<uint8_t> record;
  ASSERT_TRUE(drive.ReadFileRecord(static_cast<uint64_t>(RecordOf(images.byCluster.at(4096), "data.bin")), record));
  TNTFSAttrData data;
  ASSERT_TRUE(drive.OpenAttribute(record, atData, u"stream", data));
  EXPECT_EQ(ReadAll(drive, data, true, 4096), StreamValue());
  ASSERT_TRUE(drive.OpenAttribute(record, atData, u"", data));
  EXPECT_EQ(ReadAll(drive, data, true, 100000), DataFile());
  EXPECT_FALSE(drive.OpenAttribute(record, atData, u"missing", data));

  ASSERT_TRUE(drive.ReadFileRecord(static_cast<uint64_t>(RecordOf(images.byCluster.at(4096), "small.txt")), record));
  ASSERT_TRUE(drive.OpenAttribute(record, atData, u"", data));
  EXPECT_FALSE(data.NonResident());
  EXPECT_EQ(ReadAll(drive, data, true, 7), SmallText());
  uint8_t byte = 0;
  // A read that starts exactly at the end of the data delivers 0 bytes.
  EXPECT_EQ(drive.BlockReadAttribute(data, true, false, 1, data.DataSize(), &byte), 0);
  std::vector<uint8_t> value;
  // The last argument limits the size: a value longer than 10 bytes is refused, not cut.
  EXPECT_FALSE(drive.ReadAttribute(data, value, 10));
  EXPECT_TRUE(drive.ReadAttribute(data, value, 1000));
  EXPECT_EQ(value, SmallText());
}

TEST_F(NtfsAttributes, BadClusterInsideAFileIsReported) {
  const auto record = Record("sparse.bin");
  TNTFSAttrData data;
  ASSERT_TRUE(Drive().OpenAttribute(record, atData, u"", data));
  const int64_t lcn = data.Runs.FirstAllocatedLcn();
  ASSERT_GT(lcn, 0);
  // The clusters behind the bad one. With 1000 clusters and LCN 300 the list is 300 + 1 + 699,
  // covering the whole volume.
  const int64_t rest = Drive().CountOfClusters - lcn - 1;
  // Header 0x03 is a hole with a three-byte length and no offset; 0x31 is a run with a one-byte
  // length, here 1, and a three-byte LCN. Holes stand for good clusters, the one real run for the
  // bad cluster. The offset is signed, so the LCN must stay below 2^23.
  std::vector<uint8_t> runs = {
      0x03, static_cast<uint8_t>(lcn), static_cast<uint8_t>(lcn >> 8), static_cast<uint8_t>(lcn >> 16), 0x31, 0x01};
  for (int i = 0; i < 3; ++i) runs.push_back(static_cast<uint8_t>(lcn >> (8 * i)));
  runs.insert(runs.end(), {0x03, static_cast<uint8_t>(rest), static_cast<uint8_t>(rest >> 8),
                           static_cast<uint8_t>(rest >> 16), 0x00});
  Drive().BadClusters.Clear();
  ASSERT_TRUE(Drive().BadClusters.Append(runs, 0, Drive().CountOfClusters));
  Drive().SkipBadClusters = 1;
  auto expected = SparseContent();
  // The marked cluster backs the start of the file, so only the first block turns to zeros.
  std::fill(expected.begin(), expected.begin() + kSparseBlock, 0);
  bool error = false;
  // Each piece spans three blocks, so the bad one is read together with good neighbours, which
  // must keep their content.
  EXPECT_EQ(ReadAll(Drive(), data, true, 3 * kSparseBlock, &error), expected);
  EXPECT_TRUE(error);
}

}  // namespace
