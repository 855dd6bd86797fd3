// The lost-data search of a CD drive: the raw scan over the whole disc or
// over the data track and sectors chosen in the CD range dialog, with failed
// blocks skipped and repeated searches adding no second copy of a find.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/cdrangedialog.h"
#include "core/statusdlg.h"
#include "engine/cdfs/cdfsdirectory.h"
#include "engine/cdfs/cdfsdrive.h"
#include "engine/model/modelswitches.h"
#include "engine/rawscan/filesigdatabase.h"
#include "engine/rawscan/rawdirectory.h"
#include "engine/rawscan/rawfile.h"
#include "tests/support/fakemainform.h"
#include "tests/support/memorydevice.h"
#include "tests/support/scriptedprompts.h"

namespace {

using testsupport::PromptKind;
using testsupport::ScriptedPrompts;

constexpr uint32_t kSector = 2048;
constexpr int64_t kLostDataDiscSectors = 5000;

class CDLostDataTest : public ::testing::Test {
 protected:
  CDLostDataTest() : scoped_(&form_) {
    TFileSig jpg;
    jpg.Extension = "JPG";
    jpg.Patterns[0] = TFileSigPattern{{0xFF, 0xD8, 0xFF}, 0};
    db_.Signatures.push_back(jpg);
    db_.SortAndIndex();
    form_.FileSigDB = &db_;

    std::vector<uint8_t> image(kLostDataDiscSectors * kSector, 0);
    // One find in the first block of the scan, one in the second (the scan
    // reads 2048 sectors at a time) and one near the end.
    for (int64_t sector : {10, 2500, 4990}) {
      image[sector * kSector] = 0xFF;
      image[sector * kSector + 1] = 0xD8;
      image[sector * kSector + 2] = 0xFF;
    }
    device_ = std::make_unique<testsupport::MemoryDevice>(std::move(image), kSector);
    device_->Name = u"CD-ROM #1";
    drive_.Device = device_.get();
    drive_.PartSectors = kLostDataDiscSectors;
    drive_.OtherLostDir = std::make_unique<TRawDirectory>();
    drive_.OtherLostDir->Drive = &drive_;
    drive_.OtherLostDir->Children = std::make_unique<TItemList>();
    savedAsk_ = AskClusterRange;
    AskClusterRange = false;
  }
  ~CDLostDataTest() override { AskClusterRange = savedAsk_; }

  // Gives the drive a "Root" with one data track folder (without sessions).
  void AddDataTrack(uint32_t first, uint32_t sectors) {
    auto root = std::make_unique<TCDFSDirectory>();
    root->Drive = &drive_;
    auto track = std::make_unique<TCDFSDirectory>();
    track->Drive = &drive_;
    track->SetName(u"Track 1 (Data)");
    track->Kind = kCDTrackFolder;
    track->RecordOffset = 4;
    track->StartSector = first;
    track->DataLength = sectors;
    root->AddChild(std::move(track));
    drive_.RootDir = std::move(root);
    drive_.Tracks = 1;
    drive_.DataTracks = 1;
  }

  // The start sectors of the files in "Other Lost", folder by folder.
  std::vector<std::pair<std::u16string, std::vector<int64_t>>> Finds() const {
    std::vector<std::pair<std::u16string, std::vector<int64_t>>> out;
    const TCustomDirectory& lost = *drive_.OtherLostDir;
    for (size_t i = 0; i < lost.ChildCount(); ++i) {
      const TCustomDirectory* folder = lost.Child(i)->AsDirectory();
      if (!folder) continue;
      std::vector<int64_t> starts;
      for (size_t j = 0; j < folder->ChildCount(); ++j)
        if (const auto* file = dynamic_cast<const TRawFile*>(folder->Child(j))) starts.push_back(file->StartSector);
      out.push_back({folder->GetName(), starts});
    }
    return out;
  }
  std::vector<int64_t> JpgFinds() const {
    const auto finds = Finds();
    return finds.size() == 1 ? finds[0].second : std::vector<int64_t>{-1};
  }

  testsupport::FakeMainForm form_;
  testsupport::ScopedMainForm scoped_;
  TFileSigDataBase db_;
  std::unique_ptr<testsupport::MemoryDevice> device_;
  TCDFSDrive drive_;
  bool savedAsk_ = false;
};

TEST_F(CDLostDataTest, WholeDiscFromTheWizardFilesTheFindsUnderOtherLost) {
  ASSERT_TRUE(drive_.FindLostData());
  EXPECT_EQ(JpgFinds(), (std::vector<int64_t>{10, 2500, 4990}));
  EXPECT_FALSE(StatusDialog.Visible());
  EXPECT_TRUE(form_.Enabled());
}

TEST_F(CDLostDataTest, AFailedBlockIsSkippedAndTheScanGoesOn) {
  device_->FailingSectors = {2500};
  ASSERT_TRUE(drive_.FindLostData());
  EXPECT_EQ(JpgFinds(), (std::vector<int64_t>{10, 4990}));
}

TEST_F(CDLostDataTest, ARepeatedSearchAddsNoSecondCopy) {
  ASSERT_TRUE(drive_.FindLostData());
  const auto first = Finds();
  ASSERT_TRUE(drive_.FindLostData());
  EXPECT_EQ(Finds(), first);
  // A find that is new the second time joins the folder of the first.
  device_->Image[3000 * kSector] = 0xFF;
  device_->Image[3000 * kSector + 1] = 0xD8;
  device_->Image[3000 * kSector + 2] = 0xFF;
  ASSERT_TRUE(drive_.FindLostData());
  EXPECT_EQ(JpgFinds(), (std::vector<int64_t>{10, 2500, 4990, 3000}));
}

TEST_F(CDLostDataTest, FromTheMenuTheDialogChoosesTrackAndSectors) {
  AskClusterRange = true;
  AddDataTrack(2000, 2800);
  {
    ScriptedPrompts prompts;
    prompts.AnswerCancel(PromptKind::CDRange);
    EXPECT_FALSE(drive_.FindLostData());
  }
  EXPECT_TRUE(Finds().empty());
  {
    ScriptedPrompts prompts;
    prompts.AnswerCDRange(0, u"", u"");  // the whole track
    ASSERT_TRUE(drive_.FindLostData());
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, u"Track 1 (Data)");
  }
  EXPECT_EQ(JpgFinds(), (std::vector<int64_t>{2500}));
  EXPECT_EQ(SecDlgCD.StartCaption(), u"Start sector (min. 2000)");
  EXPECT_EQ(SecDlgCD.EndCaption(), u"End sector (max. 4799)");
}

TEST_F(CDLostDataTest, AnEmptyRangeSearchesNothing) {
  AskClusterRange = true;
  struct Case {
    const char* what;
    uint32_t sectors;
  } cases[] = {{"a track of one sector", 1}, {"a track without sectors", 0}};
  for (const Case& c : cases) {
    AddDataTrack(2500, c.sectors);
    ScriptedPrompts prompts;
    prompts.AnswerCDRange(0, u"", u"");
    EXPECT_FALSE(drive_.FindLostData()) << c.what;
    EXPECT_TRUE(Finds().empty()) << c.what;
  }
}

}  // namespace
