// Deleted FAT32 files whose first cluster lost its high word, as Windows
// clears it when it deletes a file: saving and streams find the start
// cluster through the signature database, and the manual tries go through
// the high words one by one as the user answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/devices/deviceoptions.h"
#include "engine/fat/fatoptions.h"
#include "engine/model/savechain.h"
#include "engine/model/savecontext.h"
#include "engine/rawscan/filesigdatabase.h"
#include "fatfixture.h"
#include "tests/support/fakemainform.h"
#include "tests/support/scriptedprompts.h"

using namespace fattest;

namespace {

const std::string kPngHead("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);

// The deleted file's bytes: a PNG header, then data that differs per byte.
std::vector<uint8_t> TargetBytes() {
  std::vector<uint8_t> bytes(kPngHead.begin(), kPngHead.end());
  const auto rest = Pattern(30000, 9);
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  return bytes;
}

// A FAT32 volume of 512-byte clusters whose first 65600 clusters hold a
// filler file, so that TARGET.PNG starts above cluster 65535; the target is
// deleted with mdel and the high word of its record cleared with dd. Made
// once for the test program.
class HighWordVolume {
 public:
  static const HighWordVolume& Get() {
    static const HighWordVolume volume;
    return volume;
  }
  bool ok = false;
  std::vector<uint8_t> bytes;
  uint16_t lowWord = 0;
  uint16_t highWord = 0;

 private:
  HighWordVolume() {
    const std::string image = dir_.File("hw.img");
    if (!MakeFat(image, 40000, {"-F", "32", "-s", "1"})) return;
    if (!PutFile(dir_, image, "::/FILL.BIN", 65600u * 512u, 7)) return;
    testsupport::WriteFileBytes(dir_.File("target.png"), TargetBytes());
    if (Mtools("mcopy", image, {dir_.File("target.png"), "::/TARGET.PNG"}) != 0) return;
    if (Mtools("mdel", image, {"::/TARGET.PNG"}) != 0) return;
    const auto before = testsupport::ReadFileBytes(image);
    const size_t at = FindRecord(before, "\xE5" "ARGET  PNG");
    if (at == std::string::npos) return;
    highWord = Get16(before, at + 20);
    lowWord = Get16(before, at + 26);
    if (testsupport::Run({"dd", "if=/dev/zero", "of=" + image, "bs=1", "seek=" + std::to_string(at + 20), "count=2",
                          "conv=notrunc", "status=none"}) != 0)
      return;
    bytes = testsupport::ReadFileBytes(image);
    ok = highWord > 0 && Get16(bytes, at + 20) == 0;
  }
  testsupport::TempDir dir_;
};

class FatHighWordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFatTools()) GTEST_SKIP() << "dosfstools or mtools missing";
    const HighWordVolume& volume = HighWordVolume::Get();
    ASSERT_TRUE(volume.ok) << "the fixture volume could not be made";
    savedOptions_ = FATOptions;
    TFileSig png;
    png.Extension = "PNG";
    png.Patterns[0].Bytes.assign(kPngHead.begin(), kPngHead.begin() + 8);
    db_.Signatures = {png};
    db_.SortAndIndex();
    mainForm_.FileSigDB = &db_;
    mounted_ = MountBytes(volume.bytes);
    ASSERT_TRUE(mounted_.mounted);
    for (const Listed& l : ListTree(*mounted_.drive))
      if (l.path == "_ARGET.PNG") target_ = static_cast<TFATFile*>(l.item);
    ASSERT_NE(target_, nullptr);
    ASSERT_EQ(target_->Cluster, volume.lowWord) << "the record keeps only the low word";
  }
  void TearDown() override {
    FATOptions = savedOptions_;
    SetDeviceOptions(nullptr);
  }
  // Saves the target the way the saving engine does and returns the bytes
  // written.
  std::vector<uint8_t> Save() {
    ChooseSaveFATCopy(*target_);
    EXPECT_TRUE(target_->SaveTo(out_.Path() + "/"));
    return testsupport::ReadFileBytes(out_.File("_ARGET.PNG"));
  }

  TFileSigDataBase db_;
  testsupport::FakeMainForm mainForm_;
  testsupport::ScopedMainForm scoped_{&mainForm_};
  MountedImage mounted_;
  TFATFile* target_ = nullptr;
  testsupport::TempDir out_;
  TFATOptions savedOptions_;
};

TEST_F(FatHighWordTest, SaveFollowsTheAnswers) {
  // The data at the low word alone (high word 0) is the filler's.
  struct Case {
    const char* what;
    bool withDatabase;
    std::vector<int> answers;  // empty: the option IgnoreAllErrors answers Yes
    bool intact;
  } cases[] = {
      {"the database's match, accepted by IgnoreAllErrors", true, {}, true},
      {"the database's match, accepted", true, {mrYes}, true},
      {"the match refused, then high word 0 refused, then high word 1", true, {mrNo, mrNo}, true},
      {"no database, high word 0 accepted", false, {mrYes}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mainForm_.FileSigDB = c.withDatabase ? &db_ : nullptr;
    TDeviceOptionValues deviceOptions;
    deviceOptions.ignoreAllErrors = c.answers.empty();
    SetDeviceOptions(&deviceOptions);
    testsupport::ScriptedPrompts prompts;
    for (int answer : c.answers) prompts.AnswerMessageBox(answer);
    const auto saved = Save();
    EXPECT_EQ(saved == TargetBytes(), c.intact);
    EXPECT_EQ(prompts.asked().size(), c.answers.size());
    std::remove(out_.File("_ARGET.PNG").c_str());
  }
}

// size bytes of the image from the start of cluster on, placed by the boot
// sector's layout (FAT32: the data area follows the FATs).
std::vector<uint8_t> ClusterBytes(const std::vector<uint8_t>& image, uint32_t cluster, size_t size) {
  const size_t bytesPerSector = Get16(image, 11);
  const size_t clusterSize = bytesPerSector * image[13];
  const size_t fatSectors = Get16(image, 36) | (static_cast<size_t>(Get16(image, 38)) << 16);
  const size_t dataStart = (Get16(image, 14) + image[16] * fatSectors) * bytesPerSector;
  const size_t at = dataStart + (cluster - 2) * clusterSize;
  if (at + size > image.size()) return {};
  return std::vector<uint8_t>(image.begin() + at, image.begin() + at + size);
}

TEST_F(FatHighWordTest, WithTheOptionOffOnlyTheLowWordIsTried) {
  FATOptions.tryAllWhenSaving = false;
  testsupport::ScriptedPrompts prompts;
  const HighWordVolume& volume = HighWordVolume::Get();
  // The file's length of the filler's data at the low word alone, without a
  // question.
  const auto atLowWord = ClusterBytes(volume.bytes, volume.lowWord, TargetBytes().size());
  ASSERT_FALSE(atLowWord.empty());
  ASSERT_NE(atLowWord, TargetBytes());
  EXPECT_EQ(Save(), atLowWord);
  EXPECT_TRUE(prompts.asked().empty());
}

TEST_F(FatHighWordTest, StreamStartsAtTheMatchingCluster) {
  const uint32_t expected = (static_cast<uint32_t>(HighWordVolume::Get().highWord) << 16) | target_->Cluster;
  auto& device = static_cast<testsupport::MemoryDevice&>(*mounted_.device);
  const int readsBefore = device.Reads;
  EXPECT_EQ(target_->FindStartClusterBySignature(0, "test"), expected);
  // Each candidate reads the one sector the signatures reach, not a whole
  // save buffer.
  EXPECT_LE(device.Reads - readsBefore, 4);
  auto stream = target_->CreateStream(true);
  ASSERT_NE(stream, nullptr);
  std::vector<uint8_t> data(TargetBytes().size());
  EXPECT_EQ(stream->Read(data.data(), static_cast<int64_t>(data.size())), static_cast<int64_t>(data.size()));
  EXPECT_EQ(data, TargetBytes());
}

}  // namespace
