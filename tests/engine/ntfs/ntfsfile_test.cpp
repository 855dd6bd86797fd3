// Files of NTFS volumes made by mkntfs and filled through ntfs-3g: the
// stream, the read context, and saving (plain, compressed, stored bytes of
// compressed files, zero-length) against The Sleuth Kit's bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "engine/model/savecontext.h"
#include "ntfsitemsfixture.h"

using namespace ntfstest;

namespace {

class NtfsStandardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StandardVolume().Ok()) GTEST_SKIP() << StandardVolume().Why();
    m_ = MountImage(StandardVolume().Image());
    ASSERT_TRUE(m_.mounted);
    listed_ = ListNtfsTree(*m_.drive);
  }
  void TearDown() override { SaveContext.ReplaceAll = false; }

  TNTFSFile* File(const std::string& path) { return dynamic_cast<TNTFSFile*>(FindListed(listed_, path)); }

  // The Sleuth Kit's bytes of the file at path.
  std::vector<uint8_t> TskBytesOf(const std::string& path) {
    const auto entries = TskEntries(StandardVolume().Image());
    const auto it = entries.find(path);
    return it == entries.end() ? std::vector<uint8_t>{} : TskBytes(StandardVolume().Image(), it->second.inode);
  }

  // The clusters of the file's data attribute as stored (holes as zeros), cut
  // at its size: read from the image directly.
  std::vector<uint8_t> StoredClusters(TNTFSFile& file) {
    TNTFSReadContext ctx;
    EXPECT_TRUE(file.OpenCtx(ctx));
    const int64_t clusterBytes = m_.drive->BytesPerClus;
    std::vector<uint8_t> out(static_cast<size_t>(ctx.Data.DataSize()), 0);
    const int fd = open(StandardVolume().Image().c_str(), O_RDONLY);
    for (const TNTFSExtent& e : ctx.Data.Runs.Extents()) {
      if (e.IsSparse()) continue;
      for (int64_t i = 0; i < e.Length; ++i) {
        const int64_t at = (e.Vcn + i) * clusterBytes;
        if (at >= static_cast<int64_t>(out.size())) break;
        const int64_t n = std::min<int64_t>(clusterBytes, static_cast<int64_t>(out.size()) - at);
        EXPECT_EQ(pread(fd, out.data() + at, static_cast<size_t>(n), (e.Lcn + i) * clusterBytes), n);
      }
    }
    close(fd);
    return out;
  }

  MountedImage m_;
  std::vector<ListedItem> listed_;
};

TEST_F(NtfsStandardFiles, ResidentFileStreamsItsBytesThenNothing) {
  TNTFSFile* file = File("small.txt");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->Size, 100);
  auto stream = file->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> buffer(4096);
  ASSERT_EQ(stream->Read(buffer.data(), 4096), 100);
  buffer.resize(100);
  EXPECT_EQ(buffer, Pattern(100, 1));
  buffer.resize(4096);
  EXPECT_EQ(stream->Read(buffer.data(), 4096), 0);
}

TEST_F(NtfsStandardFiles, StreamSeeksInsideTheDataOnly) {
  TNTFSFile* file = File("big.bin");
  ASSERT_NE(file, nullptr);
  auto stream = file->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  const auto expected = Pattern(300000, 2);
  EXPECT_EQ(stream->Seek(123456, SeekOrigin::Begin), 123456);
  // Asking for the size does not move.
  EXPECT_EQ(stream->Seek(0, SeekOrigin::End), 300000);
  EXPECT_EQ(stream->Seek(0, SeekOrigin::Current), 123456);
  // Exactly the size and beyond are refused.
  EXPECT_EQ(stream->Seek(300000, SeekOrigin::Begin), 123456);
  EXPECT_EQ(stream->Seek(5, SeekOrigin::End), 123456);
  EXPECT_EQ(stream->Seek(-10, SeekOrigin::End), 299990);
  std::vector<uint8_t> tail(64);
  ASSERT_EQ(stream->Read(tail.data(), 64), 10);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, expected.end() - 10));
  EXPECT_EQ(stream->Seek(-300001, SeekOrigin::Current), 300000);
}

TEST_F(NtfsStandardFiles, ReadContextReportsTheEnd) {
  TNTFSFile* file = File("big.bin");
  ASSERT_NE(file, nullptr);
  TNTFSReadContext ctx;
  ASSERT_TRUE(file->OpenCtx(ctx));
  EXPECT_TRUE(ctx.HaveData);
  std::vector<uint8_t> buffer(400000);
  int64_t read = 0;
  EXPECT_TRUE(file->CtxRead(ctx, 400000, true, read, buffer.data()));
  EXPECT_EQ(read, 300000);
  EXPECT_TRUE(file->CtxRead(ctx, 10, true, read, buffer.data()));
  EXPECT_EQ(read, 0);
  ctx.Position = 300001;
  EXPECT_FALSE(file->CtxRead(ctx, 10, true, read, buffer.data()));
  EXPECT_FALSE(file->CtxSeek(ctx, 300000));
  EXPECT_TRUE(file->CtxSeek(ctx, 299999));
}

TEST_F(NtfsStandardFiles, EveryFileSavesWithTheSleuthKitsBytes) {
  if (!HaveSleuthKit()) GTEST_SKIP() << "sleuthkit missing";
  testsupport::TempDir out;
  SaveContext.ReplaceAll = true;
  int compared = 0;
  for (const auto& [path, e] : TskEntries(StandardVolume().Image())) {
    if (e.folder || path.rfind("many/", 0) == 0) continue;
    TNTFSFile* file = File(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_TRUE(file->SaveTo(out.Path() + "/")) << path;
    EXPECT_EQ(testsupport::ReadFileBytes(out.File(Utf16ToUtf8(file->GetName()))),
              TskBytes(StandardVolume().Image(), e.inode))
        << path;
    ++compared;
  }
  EXPECT_GE(compared, 20);
}

TEST_F(NtfsStandardFiles, TestFilesHaveTheLayoutsTheyStandFor) {
  auto runsOf = [&](const std::string& path) {
    TNTFSReadContext ctx;
    TNTFSFile* file = File(path);
    EXPECT_TRUE(file && file->OpenCtx(ctx)) << path;
    return ctx.Data;
  };
  const TNTFSAttrData fragmented = runsOf("frag/fragmented.bin");
  int pieces = 0;
  for (const TNTFSExtent& e : fragmented.Runs.Extents()) pieces += e.IsSparse() ? 0 : 1;
  EXPECT_GT(pieces, 1);
  const TNTFSAttrData sparse = runsOf("sparse.bin");
  EXPECT_TRUE(std::any_of(sparse.Runs.Extents().begin(), sparse.Runs.Extents().end(),
                          [](const TNTFSExtent& e) { return e.IsSparse(); }));
  EXPECT_FALSE(runsOf("small.txt").NonResident());
  EXPECT_TRUE(runsOf("comp/text.txt").Compressed());
  EXPECT_TRUE(runsOf("comp/holes.bin").Compressed());
}

TEST_F(NtfsStandardFiles, CompressedFilesWithoutDecompressionKeepTheStoredBytes) {
  testsupport::TempDir out;
  m_.drive->DecompressAvailable = false;
  for (const char* path : {"comp/text.txt", "comp/mixed.bin", "comp/holes.bin"}) {
    TNTFSFile* file = File(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_TRUE(file->SaveTo(out.Path() + "/")) << path;
    const std::string name = Utf16ToUtf8(file->GetName());
    EXPECT_EQ(access(out.File(name).c_str(), F_OK), -1) << path;
    EXPECT_EQ(testsupport::ReadFileBytes(out.File(name + ".$compressed")), StoredClusters(*file)) << path;
  }
  m_.drive->DecompressAvailable = true;
  TNTFSFile* text = File("comp/text.txt");
  ASSERT_TRUE(text->SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("text.txt")), TextBytes(200001, 6));
}

TEST_F(NtfsStandardFiles, ZeroLengthFileIsCreatedEmpty) {
  TNTFSFile* file = File("empty.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, 0);
  testsupport::TempDir out;
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  struct stat st {};
  ASSERT_EQ(stat(out.File("empty.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 0);
}

TEST_F(NtfsStandardFiles, FileKnownByItsFirstClusterReadsConsecutiveClusters) {
  TNTFSFile* big = File("big.bin");
  ASSERT_NE(big, nullptr);
  TNTFSReadContext ctx;
  ASSERT_TRUE(big->OpenCtx(ctx));
  ASSERT_FALSE(ctx.Data.Runs.Empty());
  const TNTFSExtent& first = ctx.Data.Runs.Extents().front();
  TNTFSFile raw;
  raw.Drive = m_.drive.get();
  raw.Name = u"raw.bin";
  raw.RawClus = first.Lcn;
  raw.Size = std::min<int64_t>(first.Length * m_.drive->BytesPerClus, 300000) - 1000;
  std::vector<uint8_t> record;
  EXPECT_FALSE(raw.ReadOwnRecord(record));
  auto stream = raw.CreateStream(true);
  std::vector<uint8_t> bytes(static_cast<size_t>(raw.Size) + 100);
  // Pieces that start inside a cluster and cross into the next.
  ASSERT_EQ(stream->Seek(4000, SeekOrigin::Begin), 4000);
  ASSERT_EQ(stream->Read(bytes.data(), 200), 200);
  const auto expected = Pattern(300000, 2);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 200, expected.begin() + 4000));
  testsupport::TempDir out;
  ASSERT_TRUE(raw.SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("raw.bin")),
            std::vector<uint8_t>(expected.begin(), expected.begin() + raw.Size));
}

}  // namespace
