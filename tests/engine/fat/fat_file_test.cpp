// FAT files: condition, streams and seeking, and saving with times, safe
// names and without overwriting.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/datetime.h"
#include "engine/fat/fatoptions.h"
#include "fatfixture.h"
#include "tests/support/logcapture.h"

using namespace fattest;

namespace {

// The tests count on 4096-byte clusters: 4096 bytes fill exactly one, while 9000 and 10000 bytes
// take three.
class FatFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    image_ = dir_.File("v.img");
    ASSERT_TRUE(MakeFat(image_, 20000, {"-F", "16", "-s", "8"}));  // 4096-byte clusters
  }
  // Lists the whole tree anew and returns the item at that path, or nullptr if there is none. The
  // cast is unchecked, so the path has to name a file, not a folder.
  TFATFile* Find(MountedImage& m, const std::string& path) {
    listed_ = ListTree(*m.drive);
    for (const Listed& l : listed_)
      if (l.path == path) return static_cast<TFATFile*>(l.item);
    return nullptr;
  }
  testsupport::TempDir dir_;
  std::string image_;
  std::vector<Listed> listed_;
};

TEST_F(FatFileTest, StreamReadsAndSeeksAcrossClusters) {
  ASSERT_TRUE(PutFile(dir_, image_, "::/GAP1", 4096, 1));
  ASSERT_TRUE(PutFile(dir_, image_, "::/DATA.BIN", 10000, 2));
  ASSERT_EQ(Mtools("mdel", image_, {"::/GAP1"}), 0);
  ASSERT_TRUE(PutFile(dir_, image_, "::/FRAG.BIN", 9000, 3));  // fills the gap, then continues after DATA
  MountedImage m = MountImage(image_);
  ASSERT_TRUE(m.mounted);
  TFATFile* file = Find(m, "FRAG.BIN");
  ASSERT_NE(file, nullptr);
  const auto expected = Pattern(9000, 3);
  auto stream = file->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> all(9000);
  EXPECT_EQ(stream->Read(all.data(), 9000), 9000);
  EXPECT_EQ(all, expected);
  EXPECT_EQ(stream->Seek(0, SeekOrigin::End), 9000);
  // 4095 and 4096 lie on both sides of the jump over DATA.BIN, 8191 is the last byte of the second
  // cluster and 8999 the last byte of the file.
  for (int64_t offset : {100, 4095, 4096, 8191, 8999}) {
    EXPECT_EQ(stream->Seek(offset, SeekOrigin::Begin), offset);
    uint8_t b = 0;
    ASSERT_EQ(stream->Read(&b, 1), 1) << offset;
    EXPECT_EQ(b, expected[offset]) << offset;
  }
  uint8_t byte;
  // The loop ended by reading byte 8999, so the stream now stands at 9000, its end, and has
  // nothing more to give.
  EXPECT_EQ(stream->Read(&byte, 1), 0);
  file->UpdateCondition();
  EXPECT_EQ(file->Condition, icGood);
}

TEST_F(FatFileTest, BadNextClusterEndsTheReadInsteadOfRepeating) {
  ASSERT_TRUE(PutFile(dir_, image_, "::/DATA.BIN", 10000, 2));
  auto bytes = testsupport::ReadFileBytes(image_);
  const size_t at = FindRecord(bytes, "DATA    BIN");
  const uint16_t first = Get16(bytes, at + 26);
  // The first FAT starts after the reserved sectors, whose number is the word at 14, and has two
  // bytes per cluster. With one reserved sector and first cluster 2 the entry is at 512 + 4 = 516.
  // Data clusters start at 2, so 1 is no valid link.
  Put16(bytes, 512u * Get16(bytes, 14) + 2u * first, 1);  // first FAT: first cluster -> 1
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  TFATFile* file = Find(m, "DATA.BIN");
  ASSERT_NE(file, nullptr);
  TFATFilePosition pos = file->StartPosition(file->Cluster);
  std::vector<uint8_t> buffer(10000);
  uint32_t read = 0;
  // A broken chain is no read error: the call succeeds and the shorter count, one cluster of 4096
  // bytes, tells where the data ended.
  EXPECT_TRUE(file->ReadAt(pos, 10000, read, 1, buffer.data()));
  EXPECT_EQ(read, 4096u);
  uint8_t best = 0;
  int percent = 0;
  // The second FAT still holds the whole chain.
  EXPECT_TRUE(file->CheckChain(best, percent));
  EXPECT_EQ(best, 2);
}

TEST_F(FatFileTest, SavesEmptyFilesWithTimesAndNeverOverwrites) {
  ASSERT_TRUE(PutFile(dir_, image_, "::/EMPTY.TXT", 0, 1));
  MountedImage m = MountImage(image_);
  ASSERT_TRUE(m.mounted);
  TFATFile* file = Find(m, "EMPTY.TXT");
  ASSERT_NE(file, nullptr);
  // 2001-02-03, and 04:05:00 in the next line. Fixed values make sure the saved file's time comes
  // from these fields and not from the moment of saving.
  file->ModifiedDate = static_cast<uint16_t>(((2001 - 1980) << 9) | (2 << 5) | 3);
  file->ModifiedTime = static_cast<uint16_t>((4 << 11) | (5 << 5));
  testsupport::TempDir out;
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  struct stat st {};
  ASSERT_EQ(stat(out.File("EMPTY.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
  std::time_t expected = 0;
  ASSERT_TRUE(DosDateTimeToUnixTime(file->ModifiedDate, file->ModifiedTime, &expected));
  EXPECT_EQ(st.st_mtime, expected);
  // The four bytes tell the old file from the empty one: a second save that replaced it would
  // leave size 0.
  testsupport::WriteFileText(out.File("EMPTY.TXT"), "keep");
  EXPECT_FALSE(file->SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("EMPTY.TXT")).size(), 4u);
}

TEST_F(FatFileTest, NamesNeverLeaveTheDestination) {
  ASSERT_TRUE(PutFile(dir_, image_, "::/F.TXT", 5, 1));
  MountedImage m = MountImage(image_);
  ASSERT_TRUE(m.mounted);
  TFATFile* file = Find(m, "F.TXT");
  ASSERT_NE(file, nullptr);
  testsupport::TempDir out;
  // The destination is one level below the temporary folder, so a name that climbs out with ".."
  // still lands where the search below can see it.
  ASSERT_EQ(testsupport::Run({"mkdir", out.File("in")}), 0);
  // The names are changed in memory only. Slashes become underscores, ".." becomes "__" and an
  // empty name "_". The four results differ, so no save is refused because its file exists.
  for (const char16_t* name : {u"..", u"", u"../escape", u"a/b"}) {
    file->Name = name;
    EXPECT_TRUE(file->SaveTo(out.File("in") + "/")) << Utf16ToUtf8(name);
  }
  std::string listing;
  testsupport::Run({"find", out.Path(), "-type", "f"}, &listing);
  EXPECT_EQ(listing.find(out.Path() + "/escape"), std::string::npos);
  for (const char* expected : {"/in/__", "/in/_", "/in/.._escape", "/in/a_b"})
    EXPECT_NE(listing.find(out.Path() + expected), std::string::npos) << expected << "\n" << listing;
}

// A live file whose chain breaks in every FAT: its first, a middle or its
// last cluster's entry is free. Its data is not known, so it is rated poor
// (never good from the guess of free clusters that follow each other, which
// is for deleted files), and the log says why.
struct BrokenChainCase {
  const char* name;
  size_t size;
  // The file's clusters from which on `count` get a free entry: 0 the
  // first; -1 none.
  int freed;
  int count;
  int condition;
};
void PrintTo(const BrokenChainCase& c, std::ostream* os) { *os << c.name; }

// Takes the volume and Find from FatFileTest and adds the parameter through WithParamInterface,
// because that fixture has none of its own.
class FatBrokenChainTest : public FatFileTest, public ::testing::WithParamInterface<BrokenChainCase> {};

TEST_P(FatBrokenChainTest, LiveFileIsRatedByItsChain) {
  const BrokenChainCase& c = GetParam();
  ASSERT_TRUE(PutFile(dir_, image_, "::/DATA.BIN", c.size, 2));
  auto bytes = testsupport::ReadFileBytes(image_);
  const size_t at = FindRecord(bytes, "DATA    BIN");
  ASSERT_NE(at, std::string::npos);
  const uint16_t first = Get16(bytes, at + 26);
  const uint16_t reserved = Get16(bytes, 14), fatSize = Get16(bytes, 22);
  // Both FAT copies are cleared, so there is no whole chain left to fall back on. Adding to first
  // relies on the file lying in one run, as it does on a fresh volume: freed 1 with count 1 clears
  // the entry of cluster first + 1 in each copy.
  if (c.freed >= 0)
    for (int copy = 0; copy < 2; ++copy)
      for (int i = 0; i < c.count; ++i) Put16(bytes, 512u * (reserved + copy * fatSize) + 2u * (first + c.freed + i), 0);
  MountedImage m = MountBytes(bytes);
  ASSERT_TRUE(m.mounted);
  TFATFile* file = Find(m, "DATA.BIN");
  ASSERT_NE(file, nullptr);
  // Created after mounting and listing, so that just the messages of the rating are counted.
  testsupport::LogCapture log;
  file->UpdateCondition();
  EXPECT_EQ(file->Condition, c.condition);
  // Checks both directions: a broken chain must be logged, and an intact one must not be.
  EXPECT_EQ(log.Count("TFATFile.CheckChain: the chain of DATA.BIN") > 0, c.freed >= 0);
}

// 10000 bytes take three clusters, so freed 0, 1 and 2 are the first, middle and last, and count 3
// clears them all. 100 bytes take one cluster, whose single entry is the whole chain.
INSTANTIATE_TEST_SUITE_P(Chains, FatBrokenChainTest,
                         ::testing::Values(BrokenChainCase{"intact", 10000, -1, 0, icGood},
                                           BrokenChainCase{"one_cluster_free", 100, 0, 1, icPoor},
                                           BrokenChainCase{"all_free", 10000, 0, 3, icPoor},
                                           BrokenChainCase{"first_free", 10000, 0, 1, icPoor},
                                           BrokenChainCase{"middle_free", 10000, 1, 1, icPoor},
                                           BrokenChainCase{"last_free", 10000, 2, 1, icPoor}),
                         [](const ::testing::TestParamInfo<BrokenChainCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
