// Files of NTFS volumes made by mkntfs and filled through ntfs-3g: the
// stream, the read context, and saving (plain, compressed, stored bytes of
// compressed files, zero-length) against The Sleuth Kit's bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "core/msgbox.h"
#include "engine/model/savecontext.h"
#include "engine/ntfs/ntfsefs.h"
#include "ntfsitemsfixture.h"
#include "tests/support/scriptedprompts.h"

using namespace ntfstest;

namespace {

// Each test mounts the shared standard volume anew and lists its tree, so changes to the drive or
// to a listed item do not reach the next test. The image itself is only read.
class NtfsStandardFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StandardVolume().Ok()) GTEST_SKIP() << StandardVolume().Why();
    m_ = MountImage(StandardVolume().Image());
    ASSERT_TRUE(m_.mounted);
    listed_ = ListNtfsTree(*m_.drive);
  }
  // SaveContext is global; setting it back here works even when an ASSERT ends a test early.
  void TearDown() override { SaveContext.ReplaceAll = false; }

  // Null when the listed item is not an NTFS file, so tests check the result before using it.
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
    // Filled with zeros beforehand, so sparse extents can simply be skipped.
    std::vector<uint8_t> out(static_cast<size_t>(ctx.Data.DataSize()), 0);
    const int fd = open(StandardVolume().Image().c_str(), O_RDONLY);
    for (const TNTFSExtent& e : ctx.Data.Runs.Extents()) {
      if (e.IsSparse()) continue;
      for (int64_t i = 0; i < e.Length; ++i) {
        // The position in the file follows the Vcn, the position in the image the Lcn; they differ
        // as soon as a file has holes or fragments.
        const int64_t at = (e.Vcn + i) * clusterBytes;
        // Runs cover whole clusters and may reach past the data size; what lies beyond is not part
        // of the file.
        if (at >= static_cast<int64_t>(out.size())) break;
        // Shortens the last cluster: with 4096-byte clusters a file of 200001 bytes takes 3393
        // bytes from cluster 48, which starts at 196608.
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
  // The end of the data is reported as 0 bytes read.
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
  // A move by 0 returns the current position, which shows that the question about the size left it
  // alone.
  EXPECT_EQ(stream->Seek(0, SeekOrigin::Current), 123456);
  // Exactly the size and beyond are refused.
  EXPECT_EQ(stream->Seek(300000, SeekOrigin::Begin), 123456);
  EXPECT_EQ(stream->Seek(5, SeekOrigin::End), 123456);
  // Counts back from the size: 300000 - 10. The ten bytes left are all that the read of 64 below
  // can return.
  EXPECT_EQ(stream->Seek(-10, SeekOrigin::End), 299990);
  std::vector<uint8_t> tail(64);
  ASSERT_EQ(stream->Read(tail.data(), 64), 10);
  EXPECT_TRUE(std::equal(tail.begin(), tail.begin() + 10, expected.end() - 10));
  // The read left the position at 300000, a place that Seek itself refuses. Going back 300001
  // would end at -1, so this is refused as well and the old position comes back.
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
  // Asking for more than the file has is no failure: the call succeeds and read tells how much
  // came.
  EXPECT_TRUE(file->CtxRead(ctx, 400000, true, read, buffer.data()));
  EXPECT_EQ(read, 300000);
  // Exactly at the end the call still succeeds with 0 bytes; only a position past the end, set by
  // hand below, makes it fail.
  EXPECT_TRUE(file->CtxRead(ctx, 10, true, read, buffer.data()));
  EXPECT_EQ(read, 0);
  ctx.Position = 300001;
  EXPECT_FALSE(file->CtxRead(ctx, 10, true, read, buffer.data()));
  // The size itself is no valid target; the last byte, 299999, is the highest one.
  EXPECT_FALSE(file->CtxSeek(ctx, 300000));
  EXPECT_TRUE(file->CtxSeek(ctx, 299999));
}

TEST_F(NtfsStandardFiles, EveryFileSavesWithTheSleuthKitsBytes) {
  if (!HaveSleuthKit()) GTEST_SKIP() << "sleuthkit missing";
  testsupport::TempDir out;
  // All files are saved into one folder without their paths, so equal names from different folders
  // replace each other. Without this the save could stop to ask.
  SaveContext.ReplaceAll = true;
  int compared = 0;
  for (const auto& [path, e] : TskEntries(StandardVolume().Image())) {
    // rfind with position 0 matches only at the start, so this leaves out what is inside the
    // folder many.
    if (e.folder || path.rfind("many/", 0) == 0) continue;
    TNTFSFile* file = File(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_TRUE(file->SaveTo(out.Path() + "/")) << path;
    // Compared right after its own save, before a later file of the same name can replace it.
    EXPECT_EQ(testsupport::ReadFileBytes(out.File(Utf16ToUtf8(file->GetName()))),
              TskBytes(StandardVolume().Image(), e.inode))
        << path;
    ++compared;
  }
  // Keeps the test from passing when the listing is empty or much shorter than expected.
  EXPECT_GE(compared, 16);
}

// Other tests rely on these files being fragmented, sparse, resident or compressed. If the file
// system driver laid them out differently, those tests would still pass without covering the case,
// so it is checked here.
TEST_F(NtfsStandardFiles, TestFilesHaveTheLayoutsTheyStandFor) {
  auto runsOf = [&](const std::string& path) {
    TNTFSReadContext ctx;
    TNTFSFile* file = File(path);
    // The lambda returns a value, so ASSERT cannot be used in it; the && keeps a missing file from
    // being dereferenced.
    EXPECT_TRUE(file && file->OpenCtx(ctx)) << path;
    return ctx.Data;
  };
  const TNTFSAttrData fragmented = runsOf("frag/fragmented.bin");
  int pieces = 0;
  std::string runs;
  for (const TNTFSExtent& e : fragmented.Runs.Extents()) {
    // Holes do not count as pieces: a file is fragmented only with two or more extents that have
    // clusters. The text in runs is there for the failure message.
    pieces += e.IsSparse() ? 0 : 1;
    runs += " " + std::to_string(e.Lcn) + "+" + std::to_string(e.Length);
  }
  EXPECT_GT(pieces, 1) << runs << " size " << fragmented.DataSize();
  const TNTFSAttrData sparse = runsOf("sparse.bin");
  EXPECT_TRUE(std::any_of(sparse.Runs.Extents().begin(), sparse.Runs.Extents().end(),
                          [](const TNTFSExtent& e) { return e.IsSparse(); }));
  EXPECT_FALSE(runsOf("small.txt").NonResident());
  EXPECT_TRUE(runsOf("comp/text.txt").Compressed());
  EXPECT_TRUE(runsOf("comp/holes.bin").Compressed());
}

TEST_F(NtfsStandardFiles, CompressedFilesWithoutDecompressionKeepTheStoredBytes) {
  testsupport::TempDir out;
  // Without decompression a compressed file is saved as it lies on the disk, under its name with
  // .$compressed added, so that nobody takes it for the readable file.
  m_.drive->DecompressAvailable = false;
  for (const char* path : {"comp/text.txt", "comp/mixed.bin", "comp/holes.bin"}) {
    TNTFSFile* file = File(path);
    ASSERT_NE(file, nullptr) << path;
    ASSERT_TRUE(file->SaveTo(out.Path() + "/")) << path;
    const std::string name = Utf16ToUtf8(file->GetName());
    // The plain name must not appear beside it.
    EXPECT_EQ(access(out.File(name).c_str(), F_OK), -1) << path;
    EXPECT_EQ(testsupport::ReadFileBytes(out.File(name + ".$compressed")), StoredClusters(*file)) << path;
  }
  m_.drive->DecompressAvailable = true;
  TNTFSFile* text = File("comp/text.txt");
  ASSERT_TRUE(text->SaveTo(out.Path() + "/"));
  // With decompression back on, the same item saves under its plain name with the full 200001
  // bytes.
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("text.txt")), TextBytes(200001, 6));
}

TEST_F(NtfsStandardFiles, ZeroLengthFileIsCreatedEmpty) {
  TNTFSFile* file = File("empty.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->Size, 0);
  testsupport::TempDir out;
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  struct stat st {};
  // stat tells an empty file from one that was never created.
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
  // A file without an MFT record: drive, name, first cluster and size are all that it has to read
  // by.
  TNTFSFile raw;
  raw.Drive = m_.drive.get();
  raw.Name = u"raw.bin";
  raw.RawClus = first.Lcn;
  // Such a file is read as one consecutive stretch, so the size must stay within the first extent
  // and within the 300000 bytes of data. Taking off another 1000 makes it end before either limit.
  raw.Size = std::min<int64_t>(first.Length * m_.drive->BytesPerClus, 300000) - 1000;
  std::vector<uint8_t> record;
  EXPECT_FALSE(raw.ReadOwnRecord(record));
  auto stream = raw.CreateStream(true);
  std::vector<uint8_t> bytes(static_cast<size_t>(raw.Size) + 100);
  // Pieces that start inside a cluster and cross into the next.
  ASSERT_EQ(stream->Seek(4000, SeekOrigin::Begin), 4000);
  // With 4096-byte clusters, bytes 4000 to 4199 take 96 bytes from the first cluster and 104 from
  // the second.
  ASSERT_EQ(stream->Read(bytes.data(), 200), 200);
  const auto expected = Pattern(300000, 2);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 200, expected.begin() + 4000));
  testsupport::TempDir out;
  ASSERT_TRUE(raw.SaveTo(out.Path() + "/"));
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("raw.bin")),
            std::vector<uint8_t>(expected.begin(), expected.begin() + raw.Size));
}

}  // namespace

namespace {

// The byte position of MFT record number in the image of a mounted drive.
int64_t RecordPosition(TNTFSdrive& drive, int64_t number) {
  // The byte offset in the MFT is split into a cluster of the MFT and a rest. With 4096-byte
  // clusters and 1024-byte records, number 37 is at byte 37888: cluster 9, rest 1024.
  const int64_t clusterBytes = drive.BytesPerClus, byte = number * drive.BytesPerFileRecord;
  const TNTFSExtent* e = drive.MFTData.Runs.Find(byte / clusterBytes);
  // -1 when no extent covers the record or it lies in a hole. Only the start of the record is
  // looked up, so callers that use all its bytes need them to be consecutive in the image.
  return e && !e->IsSparse() ? (e->Lcn + byte / clusterBytes - e->Vcn) * clusterBytes + byte % clusterBytes : -1;
}

// Appends a resident attribute to the record at recordAt of image bytes
// (fix-up undone and done again around the change).
void AddResidentAttribute(std::vector<uint8_t>& image, int64_t recordAt, size_t recordBytes, uint32_t type,
                          const std::u16string& name, const std::vector<uint8_t>& value) {
  std::vector<uint8_t> r(image.begin() + recordAt, image.begin() + recordAt + static_cast<int64_t>(recordBytes));
  // The fix-up has to be undone first, because inserting bytes shifts the stride ends. A failed
  // ASSERT here returns only from this function and leaves the image unchanged.
  ASSERT_TRUE(ApplyFixup(r.data(), r.size()));
  const uint32_t used = GetLE32(&r[24]);
  // 24 is the length of a resident attribute's header. The name $EFS takes 8 bytes, so the value
  // starts at 32, and 40 bytes of value make a length of 72. Both are rounded up to a multiple of
  // 8.
  const size_t nameAt = 24, valueAt = (nameAt + name.size() * 2 + 7) / 8 * 8;
  const size_t length = (valueAt + value.size() + 7) / 8 * 8;
  ASSERT_LE(used + length, recordBytes);
  std::vector<uint8_t> a(length, 0);
  auto put = [](std::vector<uint8_t>& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(a, 0, type, 4);
  put(a, 4, length, 4);
  a[9] = static_cast<uint8_t>(name.size());
  put(a, 10, nameAt, 2);
  // The new attribute takes the record's next free id; the counter at byte 40 is raised below.
  put(a, 14, GetLE16(&r[40]), 2);
  put(a, 16, value.size(), 4);
  put(a, 20, valueAt, 2);
  for (size_t i = 0; i < name.size(); ++i) put(a, nameAt + 2 * i, name[i], 2);
  std::copy(value.begin(), value.end(), a.begin() + static_cast<std::ptrdiff_t>(valueAt));
  // The used size includes the end marker and its padding, 8 bytes together, so the attribute goes
  // in front of them. NTFS sorts attributes by type, so the new type must not be lower than those
  // already there.
  const size_t endAt = used - 8;  // the end marker
  r.insert(r.begin() + static_cast<std::ptrdiff_t>(endAt), a.begin(), a.end());
  // The insertion made the record longer; this drops the same number of unused bytes at its end,
  // which the check of the used size made sure are there.
  r.resize(recordBytes);
  put(r, 24, used + length, 4);
  put(r, 40, GetLE16(&r[40]) + 1, 2);
  // The fix-up again: the last two bytes of each sector go into the update
  // sequence array, the sequence number in their place.
  const uint16_t usaAt = GetLE16(&r[4]), count = GetLE16(&r[6]);
  // Must come after all other changes. In each stride the real bytes are saved before the sequence
  // number replaces them.
  for (uint16_t i = 1; i < count; ++i) {
    const size_t at = i * 512 - 2;
    r[usaAt + 2 * i] = r[at];
    r[usaAt + 2 * i + 1] = r[at + 1];
    r[at] = r[usaAt];
    r[at + 1] = r[usaAt + 1];
  }
  std::copy(r.begin(), r.end(), image.begin() + recordAt);
}

// The first four bytes hold the value's own size, low byte first. With sound false they say one
// more, 41 for a value of 40 bytes.
std::vector<uint8_t> EfsValue(size_t size, bool sound) {
  std::vector<uint8_t> v(size, 0x5A);
  const auto stored = static_cast<uint32_t>(sound ? size : size + 1);
  for (int i = 0; i < 4; ++i) v[i] = static_cast<uint8_t>(stored >> (8 * i));
  return v;
}

// Encrypted files: a "$EFS" attribute is added to the records of small.txt
// (resident data) and big.bin on a copy of the standard volume.
class NtfsEncryptedFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!StandardVolume().Ok()) GTEST_SKIP() << StandardVolume().Why();
    image_ = dir_.File("efs.img");
    auto bytes = testsupport::ReadFileBytes(StandardVolume().Image());
    {
      // The original is mounted only to find where the two records lie; the changes go to the
      // bytes in memory, so the shared image stays as it was for other tests.
      MountedImage m = MountImage(StandardVolume().Image());
      ASSERT_TRUE(m.mounted);
      const auto listed = ListNtfsTree(*m.drive);
      // small.txt gets a value that states its size correctly, big.bin one that does not.
      for (const auto& [path, sound] : {std::pair<const char*, bool>{"small.txt", true}, {"big.bin", false}}) {
        auto* file = dynamic_cast<TNTFSFile*>(FindListed(listed, path));
        ASSERT_NE(file, nullptr);
        const int64_t at = RecordPosition(*m.drive, file->MFTfileRef);
        ASSERT_GE(at, 0);
        AddResidentAttribute(bytes, at, m.drive->BytesPerFileRecord, atLoggedUtilityStream, u"$EFS",
                             EfsValue(40, sound));
      }
    }
    testsupport::WriteFileBytes(image_, bytes);
    m_ = MountImage(image_);
    ASSERT_TRUE(m_.mounted);
    listed_ = ListNtfsTree(*m_.drive);
  }

  TNTFSFile* Encrypted(const std::string& path) {
    auto* file = dynamic_cast<TNTFSFile*>(FindListed(listed_, path));
    // 0x4000 is the encrypted flag of Windows file attributes. The patch adds only the $EFS
    // attribute to the record, so the flag is set on the listed item in memory.
    if (file) file->Attributes |= 0x4000;
    return file;
  }

  testsupport::TempDir dir_;
  std::string image_;
  MountedImage m_;
  std::vector<ListedItem> listed_;
};

TEST_F(NtfsEncryptedFiles, ResidentFileBecomesOneChunkBackup) {
  TNTFSFile* file = Encrypted("small.txt");
  ASSERT_NE(file, nullptr);
  testsupport::TempDir out;
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  // The backup is the prologue made from the $EFS value, then for each chunk a header and its
  // bytes. Resident data is not padded: the single chunk has exactly 100 bytes.
  std::vector<uint8_t> expected = EfsBackupPrologue(EfsValue(40, true));
  const auto header = EfsBlockHeader(100, 0, 100);
  expected.insert(expected.end(), header.begin(), header.end());
  const auto data = Pattern(100, 1);
  expected.insert(expected.end(), data.begin(), data.end());
  EXPECT_EQ(testsupport::ReadFileBytes(out.File("small.txt.$efs")), expected);
  EXPECT_NE(access(out.File("small.txt").c_str(), F_OK), 0);
}

TEST_F(NtfsEncryptedFiles, NonResidentFileKeepsWholeCipherBlocksInChunks) {
  TNTFSFile* file = Encrypted("big.bin");
  ASSERT_NE(file, nullptr);
  testsupport::TempDir out;
  // The value does not begin with its size: the backup is still written.
  ASSERT_TRUE(file->SaveTo(out.Path() + "/"));
  const auto backup = testsupport::ReadFileBytes(out.File("big.bin.$efs"));
  const auto prologue = EfsBackupPrologue(EfsValue(40, false));
  ASSERT_GT(backup.size(), prologue.size());
  EXPECT_TRUE(std::equal(prologue.begin(), prologue.end(), backup.begin()));
  // 300000 bytes stored as 300032 (whole 512-byte blocks) in five chunks.
  const auto data = Pattern(300000, 2);
  size_t at = prologue.size();
  for (uint64_t chunk = 0; chunk < 5; ++chunk) {
    // The last chunk has 300032 - 262144 = 37888 bytes.
    const uint32_t bytes = chunk < 4 ? 65536 : 300032 - 4 * 65536;
    const auto header = EfsBlockHeader(bytes, chunk, 300000);
    ASSERT_LE(at + header.size() + bytes, backup.size());
    EXPECT_TRUE(std::equal(header.begin(), header.end(), backup.begin() + static_cast<std::ptrdiff_t>(at))) << chunk;
    at += header.size();
    // Only 37856 bytes of the last chunk belong to the file; the other 32 fill up the cipher block
    // and are not compared.
    const size_t valid = std::min<size_t>(bytes, 300000 - chunk * 65536);
    EXPECT_TRUE(std::equal(data.begin() + static_cast<std::ptrdiff_t>(chunk * 65536),
                           data.begin() + static_cast<std::ptrdiff_t>(chunk * 65536 + valid),
                           backup.begin() + static_cast<std::ptrdiff_t>(at)))
        << chunk;
    at += bytes;
  }
  // Nothing may follow the last chunk.
  EXPECT_EQ(at, backup.size());
}

TEST_F(NtfsEncryptedFiles, EncryptionFlagWithoutAttributeSavesNothing) {
  TNTFSFile* file = Encrypted("deep/a/b/inner.txt");
  // This file gets the flag but was not given a $EFS attribute in SetUp.
  ASSERT_NE(file, nullptr);
  testsupport::ScriptedPrompts prompts;
  prompts.AnswerMessageBox(mrOk);
  testsupport::TempDir out;
  EXPECT_FALSE(file->SaveTo(out.Path() + "/"));
  // Exactly one message, and its text is checked, so a failure for another reason does not pass.
  // Neither a backup nor a plain file may be left behind.
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_NE(prompts.asked()[0].text.find(u"File has encryption flag, but attribute not found"), std::u16string::npos);
  EXPECT_NE(access(out.File("inner.txt.$efs").c_str(), F_OK), 0);
  EXPECT_NE(access(out.File("inner.txt").c_str(), F_OK), 0);
}

}  // namespace
